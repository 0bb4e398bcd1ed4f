/*
 * Lets the user choose a pivot node from a tree or by clicking in the realtime view, and reports
 * it through nodeSelected. Both ways meet in the tree's selection, which is mirrored into the
 * scene selection and read when the dialog is accepted. While open, the dialog holds the view's
 * click mode and the context's pivot selection state, and finish() gives both back. Buttons, the
 * closing of the view's done control and the loss of the scene's nodes all end in finish().
 */
#include "VElementSelectionDialog.h"

#include "VContext.h"
#include "VNode.h"
#include "VNodePickerTree.h"
#include "VPromptService.h"
#include "VSceneTreeModel.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

} // namespace

// Centres the widget on the reference in global coordinates; a null argument moves nothing. For an
// 800 x 600 reference the centre is (399, 299), so a 300 x 500 widget lands 249 right of and 49
// below its top left corner.
void center_widget_over(QWidget* widget, const QWidget* reference)
{
    if (!widget || !reference)
        return;
    const QRect area = reference->rect();
    const QPoint centre =
        reference->mapToGlobal(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
    widget->move(centre.x() - widget->width() / 2, centre.y() - widget->height() / 2);
}

VElementSelectionDialog::VElementSelectionDialog(VContext* context, VNode* current, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), context(context),
      tree(new VNodePickerTree), buttonBox(new QDialogButtonBox(Qt::Horizontal)), node(current)
{
    setWindowTitle(tr("Pivot Selection"));
    tree->setHeaderHidden(true);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select an element from the tree")));
    layout->addWidget(tree);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::clicked, this, &VElementSelectionDialog::clicked);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VElementSelectionDialog::itemSelectionChanged);

    tvkScene_manager* scene = context->sceneManager();
    if (scene) {
        fillTree();
        // The rows refer to scene nodes, so the dialog has to let go of them before they are
        // rebuilt or replaced by a new scene.
        connect(scene, &tvkScene_manager::nodesAboutToBeRebuilt, this, &VElementSelectionDialog::nodesGone);
    }
    connect(context, &VContext::newScene, this, &VElementSelectionDialog::nodesGone);
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (!selected.isEmpty()) {
        tree->scrollToItem(selected.constFirst());
        showInSelection(VNodePickerTree::nodeOf(selected.constFirst()));
    }
    context->setPivotSelectionActive(true);
    resize(300, 500);
    if (VRealtimeContext* realtime = context->realtime()) {
        // From here on image clicks arrive in pickPivot() until the mode is cleared.
        realtime->setClickMode(ClickModeHelperObject);
        connect(realtime, &VRealtimeContext::imageClicked, this, &VElementSelectionDialog::pickPivot);
        connect(realtime, &VRealtimeContext::doneControlClosed, this,
                &VElementSelectionDialog::pickPivotClosed);
    }
}

// A dialog destroyed without passing through finish() still has to release the click mode.
VElementSelectionDialog::~VElementSelectionDialog()
{
    if (!ended)
        if (VRealtimeContext* realtime = context->realtime())
            realtime->clearClickMode();
}

void VElementSelectionDialog::fillTree()
{
    // A model root gets a row whatever its kind (an animation hands its place on); below it
    // models, groups and parts do, and other nodes hand their place on.
    const auto offer = [](const QModelIndex& shown) {
        const bool listed = shown.parent().isValid()
                                ? VNodePickerTree::isElement(shown)
                                : shown.data(VSceneTreeModel::NodeTypeRole).toInt() != NodeAnimation;
        return listed ? VNodePickerTree::Offer::Row : VNodePickerTree::Offer::Through;
    };
    tree->addRows(nullptr, context->sceneManager()->tree_model(), QModelIndex(), offer);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
    // Preselects the node the dialog was opened with, if it has a row.
    if (QTreeWidgetItem* current = tree->rowOf(node))
        current->setSelected(true);
}

QTreeWidget* VElementSelectionDialog::elementTree() const
{
    return tree;
}

// Searches depth first, testing the start row before its children, and returns null when neither
// it nor its descendants hold the node.
QTreeWidgetItem* VElementSelectionDialog::findItem(const VNode* wanted, QTreeWidgetItem* start)
{
    if (!start)
        return nullptr;
    if (VNodePickerTree::nodeOf(start) == wanted)
        return start;
    for (int i = 0; i < start->childCount(); ++i)
        if (QTreeWidgetItem* found = findItem(wanted, start->child(i)))
            return found;
    return nullptr;
}

// Replaces the whole scene selection with one node; null leaves it empty.
void VElementSelectionDialog::showInSelection(VNode* shown)
{
    VSelection* selection = context->selection();
    if (!selection)
        return;
    selection->clear(false);
    if (shown)
        selection->add(shown, false);
}

void VElementSelectionDialog::itemSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // pickPivot() clears the tree before it selects the new row. Ignoring that empty state leaves
    // the scene selection alone until the pick is settled.
    if (selected.isEmpty())
        return;
    showInSelection(VNodePickerTree::nodeOf(selected.constFirst()));
    context->restartFramePoll(5, false);
}

// Turns a click in the view into a tree selection. A click that hits no node keeps the present
// choice.
void VElementSelectionDialog::pickPivot(RealtimeImageClickMode, VRealtimeImageClickData& data)
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* picked = scene ? scene->node_at_pixel(data.position.x(), data.position.y()) : nullptr;
    if (!picked)
        return;
    tree->clearSelection();
    auto selectRowOf = [this](const VNode* wanted) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (QTreeWidgetItem* found = findItem(wanted, tree->topLevelItem(i))) {
                found->setSelected(true);
                tree->scrollToItem(found);
                return true;
            }
        }
        // False tells the caller to try the parent instead.
        return false;
    };
    // A part the tree does not list stands for its parent, one level up.
    if (!selectRowOf(picked)) {
        picked = picked->parent;
        if (picked)
            selectRowOf(picked);
    }
    showInSelection(picked);
    if (picked)
        context->restartFramePoll(5, false);
}

// Closing the view's done control counts as pressing Ok.
void VElementSelectionDialog::pickPivotClosed()
{
    finish(Ending::Accept);
}

void VElementSelectionDialog::clicked(QAbstractButton* button)
{
    switch (buttonBox->standardButton(button)) {
    case QDialogButtonBox::Ok:
        finish(Ending::Accept);
        break;
    case QDialogButtonBox::Cancel:
        finish(Ending::Cancel);
        break;
    case QDialogButtonBox::Reset:
        finish(Ending::Reset);
        break;
    default:
        break;
    }
}

// Accept takes the selected row's node, or null without a selection, and Reset takes null; both
// clear the scene selection and emit. Cancel emits nothing, so receivers keep the pivot they had.
void VElementSelectionDialog::finish(Ending ending)
{
    if (ending == Ending::Accept) {
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        node = selected.isEmpty() ? nullptr : VNodePickerTree::nodeOf(selected.constFirst());
    } else if (ending == Ending::Reset) {
        node = nullptr;
    }
    if (ending != Ending::Cancel)
        showInSelection(nullptr);
    context->setPivotSelectionActive(false);
    close();
    // Set before the signal, so that a receiver causing nodesGone() does not end the dialog a
    // second time. Receivers must not delete the dialog directly, as its members are still used
    // below.
    ended = true;
    if (ending != Ending::Cancel)
        emit nodeSelected(node);
    // Later clicks in the view belong to whoever sets the next click mode.
    if (VRealtimeContext* realtime = context->realtime()) {
        disconnect(realtime, nullptr, this, nullptr);
        realtime->clearClickMode();
    }
}

// Also runs after the dialog has ended, to drop rows that would otherwise outlive their nodes.
void VElementSelectionDialog::nodesGone()
{
    // The rows name nodes about to be freed: they go first, then the dialog ends as Cancel.
    tree->clear();
    node = nullptr;
    if (!ended)
        finish(Ending::Cancel);
}

void VElementSelectionDialog::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    QAction* collapse = menu.addAction(tr("Collapse All"));
    if (VPromptService::menu(&menu, event->globalPos()) != collapse)
        return;
    // Folds the top rows only; deeper rows keep their own expanded state.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(false);
}

void VElementSelectionDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Remembers the setting before forcing it on, so that hideEvent() can put it back. The choice
    // must be visible in the scene while the dialog is open.
    savedSceneSelectionShown = context->sceneSelectionShown();
    context->setSceneSelectionShown(true);
}

void VElementSelectionDialog::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    context->setSceneSelectionShown(savedSceneSelectionShown);
}
