/*
 * Sets up the two-column scene tree, ties it to its two sources of change and turns mouse input
 * into signals. The tree's own item model reports rows that come and go, which keeps the
 * node-to-row table and any running drag current. The scene manager's tree model reports changes
 * of the nodes, and a new manager is followed through the context's signal. The destructor undoes
 * this in order: rows first, then both sets of connections.
 */
#include "VSceneTreeWidget.h"

#include "VContext.h"
#include "VSceneTreeWidgetItem.h"
#include "VTickKeepingItemDelegate.h"
#include "tvkScene_manager.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>

namespace
{

// The closed and open rules also match rows with siblings, so they reset border-image to none;
// otherwise the line picture would be drawn along with the arrow.
const char* const kTreeStyle =
    "QTreeView::branch:has-siblings:!adjoins-item { border-image: url(:ui/vline.png) 0; }\n"
    "QTreeView::branch:has-siblings:adjoins-item { border-image: url(:ui/branch-more.png) 0; }\n"
    "QTreeView::branch:!has-children:!has-siblings:adjoins-item { border-image: url(:ui/branch-end.png) 0; "
    "}\n"
    "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings "
    "\n"
    "{ border-image: none; image: url(:ui/branch-closed.png) 0; }\n"
    "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings \n"
    "{ border-image: none; image: url(:ui/branch-open.png) 0; }\n"
    "QTreeView::item:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #b0c9f1, "
    "stop: 1 "
    "#7f9ed1); color: white; }\n";

} // namespace

VSceneTreeWidget::VSceneTreeWidget(VContext* owner, QWidget* parent) : QTreeWidget(parent), context(owner)
{
    setHeaderHidden(false);
    setObjectName(QStringLiteral("SceneTree"));
    setColumnCount(2);
    setHeaderLabels({tr("Parts"), tr("Materials")});
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIndentation(10);
    setAutoExpandDelay(200);
    setAutoScroll(true);
    setIconSize(QSize(12, 12));
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    setColumnWidth(0, 250);
    setAlternatingRowColors(true);
    setStyleSheet(QString::fromLatin1(kTreeStyle));
    // The view does not take ownership of a delegate, so the tree is passed as its parent to have
    // it deleted.
    setItemDelegate(new VTickKeepingItemDelegate(this));
    // A running drag lets go of the rows that leave the tree (a rebuild inside its event loop).
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &VSceneTreeWidget::forgetRows);
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, &VSceneTreeWidget::forgetAllRows);
    // The rows of nodes come and go with the tree's own rows.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &VSceneTreeWidget::bindInsertedRows);
    // Rows taken out without being destroyed are unbound here, and bindInsertedRows binds them
    // again if they are put back.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &VSceneTreeWidget::unbindLeavingRows);
    // Only the table is emptied; the rows keep their home pointer. When clear() then deletes them,
    // each destructor still calls unbindRow, which finds no entry and just resets that pointer.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { nodeRows.clear(); });
    // Without a context, or before it has a scene manager, the tree simply follows no model.
    if (tvkScene_manager* scene = context ? context->sceneManager() : nullptr)
        followModel(scene->tree_model());
    if (context)
        connect(context, &VContext::sceneManagerChanged, this, &VSceneTreeWidget::followSceneManager);
}

VSceneTreeWidget::~VSceneTreeWidget()
{
    // The rows go while this tree is still whole: each one lets go of it on its way.
    const QSignalBlocker blocker(this);
    // Row destructors call unbindRow on this tree, so they have to run while nodeRows still
    // exists.
    clear();
    // The base class tears down its model after this part is gone: nothing may call back into it.
    disconnect(model(), nullptr, this, nullptr);
    if (sceneModel)
        disconnect(sceneModel, nullptr, this, nullptr);
}

VSceneTreeWidgetItem* VSceneTreeWidget::sceneItemAt(const QPoint& position) const
{
    // The cast turns both an empty spot and a row of another class into null.
    return dynamic_cast<VSceneTreeWidgetItem*>(itemAt(position));
}

VSceneTreeWidgetItem* VSceneTreeWidget::currentSceneItem() const
{
    return dynamic_cast<VSceneTreeWidgetItem*>(currentItem());
}

QList<VSceneTreeWidgetItem*> VSceneTreeWidget::selectedSceneItems() const
{
    QList<VSceneTreeWidgetItem*> items;
    for (QTreeWidgetItem* item : selectedItems())
        if (auto* row = dynamic_cast<VSceneTreeWidgetItem*>(item))
            items << row;
    return items;
}

void VSceneTreeWidget::mousePressEvent(QMouseEvent* event)
{
    leftButtonDown = event->buttons().testFlag(Qt::LeftButton);
    QTreeView::mousePressEvent(event);
}

void VSceneTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    leftButtonDown = false;
    QTreeView::mouseReleaseEvent(event);
}

void VSceneTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Listeners run before the base class handles the double click. Off the rows no signal goes
    // out, but the base handling still runs.
    if (VSceneTreeWidgetItem* item = sceneItemAt(event->position().toPoint()))
        emit itemDoubleClick(item);
    QTreeView::mouseDoubleClickEvent(event);
}

void VSceneTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt owns the event and it lives only for this call, so receivers must use it directly, not
    // through a queued connection.
    emit popupMenu(event);
}
