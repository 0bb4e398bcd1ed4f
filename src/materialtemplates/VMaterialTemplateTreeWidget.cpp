/*
 * Sets up the two-column tree, keeps its row order and paints the marker for row moves.
 * addMappingItem() and moveItems() uphold one rule: the catch-all row, known by CatchAllRole and
 * not by its text, stays behind the other rows. The current template is reached through the
 * context and its store, and a null at either step gives a null template. Adding and deleting
 * leave as signals, and moveItems() reorders only the widget, then emits updateItems() for the
 * rest. markerShown and markerPosition decide what paintEvent() adds on top of the rows.
 */
#include "VMaterialTemplateTreeWidget.h"

#include "VContext.h"
#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "VMaterialTemplateTreeWidgetDelegate.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

#include <algorithm>

namespace
{

// The catch-all row differs from the others only in lacking ItemIsDragEnabled: it can be edited
// and dropped on, but not picked up.
constexpr Qt::ItemFlags kCatchAllFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags kRowFlags = kCatchAllFlags | Qt::ItemIsDragEnabled;

} // namespace

VMaterialTemplateTreeWidget::VMaterialTemplateTreeWidget(VContext* context, QWidget* parent)
    : QTreeWidget(parent), appContext(context)
{
    setAlternatingRowColors(true);
    setColumnCount(2);
    setHeaderLabels({tr("Source"), tr("New Material")});
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setColumnWidth(0, 150);
    setIndentation(10);
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Qt's own indicator is off; paintEvent() draws the marker instead.
    setDropIndicatorShown(false);
    setItemDelegate(new VMaterialTemplateTreeWidgetDelegate(this));
    setStyleSheet(
        QStringLiteral("QTreeView::item:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, "
                       "y2: 1, stop: 0 #b0c9f1, stop: 1 #7f9ed1); color: white; }\n"));
    auto* shortcut = new QShortcut(QKeySequence::Delete, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Connects signal to signal: the key only requests the deletion, just as the menu entry does.
    connect(shortcut, &QShortcut::activated, this, &VMaterialTemplateTreeWidget::deleteItem);
}

VMaterialTemplateManager* VMaterialTemplateTreeWidget::store() const
{
    return appContext ? appContext->materialTemplates() : nullptr;
}

VMaterialTemplate* VMaterialTemplateTreeWidget::currentTemplate() const
{
    VMaterialTemplateManager* templates = store();
    return templates ? templates->currentTemplate : nullptr;
}

void VMaterialTemplateTreeWidget::saveCurrent() const
{
    // A non-null template can only have come through appContext, so the context needs no test of
    // its own here.
    if (VMaterialTemplate* current = currentTemplate())
        current->save(appContext->realtimeApi());
}

QTreeWidgetItem* VMaterialTemplateTreeWidget::addMappingItem(QTreeWidget* tree, const QString& src,
                                                             const QString& dst, int flag)
{
    auto* item = new QTreeWidgetItem;
    if (src == QLatin1String("*")) {
        item->setText(0, tr("Default"));
        item->setText(1, dst);
        // The role marks the row because its text is a translated word; an ordinary source that
        // happens to be called "Default" gets 0 here.
        item->setData(0, CatchAllRole, 1);
        item->setFlags(kCatchAllFlags);
        QFont bold = item->font(0);
        bold.setWeight(QFont::Bold);
        item->setFont(0, bold);
        item->setFont(1, bold);
        tree->addTopLevelItem(item);
    } else {
        item->setText(0, src);
        item->setText(1, dst);
        item->setData(0, CatchAllRole, 0);
        item->setFlags(kRowFlags);
        // With rows A, B, Default the count is 3 and the new row goes in at index 2, giving A, B,
        // new, Default. Only the last row is tested, so this relies on the catch-all already being
        // last.
        const int count = tree->topLevelItemCount();
        if (count > 0 && isCatchAll(tree->topLevelItem(count - 1)))
            tree->insertTopLevelItem(count - 1, item);
        else
            tree->addTopLevelItem(item);
    }
    item->setData(0, FlagRole, flag);
    return item;
}

bool VMaterialTemplateTreeWidget::isCatchAll(const QTreeWidgetItem* item)
{
    return item && item->data(0, CatchAllRole).toInt() == 1;
}

void VMaterialTemplateTreeWidget::moveItems(QList<QTreeWidgetItem*> rows, int targetIndex)
{
    if (targetIndex < 0)
        return;
    rows.removeIf([this](QTreeWidgetItem* row) { return isCatchAll(row) || indexOfTopLevelItem(row) < 0; });
    // The moved rows go before the first row at or after the target that stays where it is;
    // without one, before the catch-all row (or at the end).
    QTreeWidgetItem* before = nullptr;
    for (int i = targetIndex; i < topLevelItemCount() && !before; ++i)
        if (!rows.contains(topLevelItem(i)))
            before = topLevelItem(i);
    for (QTreeWidgetItem* row : rows)
        takeTopLevelItem(indexOfTopLevelItem(row));
    // Taking rows out shifts the indices, so the target was kept as an item and is looked up
    // again. Moving A to index 2 in A, B, C, D, Default: the target is C, now at index 1, and the
    // result is B, A, C, D, Default.
    int at = before ? indexOfTopLevelItem(before) : topLevelItemCount();
    // With the catch-all last, this applies only to a target index past the end; otherwise the
    // search above stops at the catch-all row at the latest.
    if (at == topLevelItemCount() && at > 0 && isCatchAll(topLevelItem(at - 1)))
        --at;
    for (QTreeWidgetItem* row : rows)
        insertTopLevelItem(at++, row);
    clearSelection();
    for (QTreeWidgetItem* row : rows)
        row->setSelected(true);
    emit updateItems();
}

void VMaterialTemplateTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    connect(menu.addAction(tr("Add Item")), &QAction::triggered, this, &VMaterialTemplateTreeWidget::addItem);
    connect(menu.addAction(tr("Delete Item")), &QAction::triggered, this,
            &VMaterialTemplateTreeWidget::deleteItem);
    VPromptService::menu(&menu, event->globalPos());
}

void VMaterialTemplateTreeWidget::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (!markerShown)
        return;
    // The position may lie on a nested item, so climb to its top-level row.
    QTreeWidgetItem* row = itemAt(markerPosition);
    while (row && row->parent())
        row = row->parent();
    if (!row)
        return;
    const QRect rect = visualItemRect(row);
    if (!rect.isValid() || (rect.left() == 0 && rect.top() == 0))
        return;
    QPainter painter(viewport());
    const QColor colour(20, 25, 80);
    painter.setOpacity(1.0);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawLine(rect.left() + 10, rect.top(), rect.right(), rect.top());
    // The circle is centred on the start of the line: for a row at left 10 and top 40 it covers x
    // 15 to 24 and y 35 to 44, and the line starts at x 20.
    painter.drawEllipse(
        QRect(QPoint(rect.left() + 5, rect.top() - 5), QPoint(rect.left() + 14, rect.top() + 4)));
}

void VMaterialTemplateTreeWidget::hideMarker()
{
    markerShown = false;
    // Without a repaint the marker drawn last would stay on screen.
    viewport()->update();
}
