// The timeline tree: construction, rows following the context, selection both ways, clicks,
// keys, painting and scrolling.
#include "VTimelineTree.h"

#include "VContext.h"
#include "VNode.h"
#include "VTimelineAxis.h"
#include "VTimelineContext.h"
#include "VTimelineEditor.h"
#include "VTimelinePaths.h"
#include "VTimelineTreeHeaderView.h"
#include "VTimelineTreeItemDelegate.h"
#include "tvkScene_manager.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUuid>

#include <cmath>

namespace
{

// Numbers animations that have no order number yet, for the whole process.
int nextOrder = VTimelineTree::kFirstAnimationOrder;

} // namespace

// Only reads the counter. onNewTimeline advances it when it hands a number out, so two calls in a
// row can return the same value.
int VTimelineTree::nextAnimationOrder()
{
    return nextOrder;
}

VTimelineTree::VTimelineTree(VTimelineContext* context)
    : context(context), dragMark(QUuid::createUuid().toByteArray())
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setAutoScroll(true);
    setColumnCount(3);
    setHeader(new VTimelineTreeHeaderView(context));
    setHeaderLabels({QStringLiteral("00:00:000"), QString(), QString()});
    setSortingEnabled(true);
    // Rows are ordered by the text of column 2, highest first, so rewriting that text in
    // updateSortKey is enough to move a row. The column itself stays hidden.
    sortByColumn(2, Qt::DescendingOrder);
    setColumnHidden(2, true);
    delegate = new VTimelineTreeItemDelegate(this);
    setItemDelegate(delegate);
    setFocusPolicy(Qt::StrongFocus);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &VTimelineTree::onVerticalScrollChanged);
    connect(context, &VTimelineContext::currentSecChanged, this, &VTimelineTree::onCurrentSecChanged);
    // A new scale or offset moves the current time line painted over the rows just as a new time
    // does, so these signals share one slot.
    connect(context, &VTimelineContext::timelineSecsPrPixelChanged, this,
            &VTimelineTree::onCurrentSecChanged);
    connect(context, &VTimelineContext::timelineOffsetChanged, this, &VTimelineTree::onCurrentSecChanged);
    connect(context, &VTimelineContext::timelineSelectionChanged, this,
            &VTimelineTree::onTimelineSelectionChanged);
    connect(context, &VTimelineContext::fpsUpdated, this, &VTimelineTree::fpsUpdated);
    connect(context, &VTimelineContext::newTimeline, this, &VTimelineTree::onNewTimeline);
    connect(context, &VTimelineContext::moveTimeline, this, &VTimelineTree::onMoveTimeline);
    connect(context, &VTimelineContext::removeTimeline, this, &VTimelineTree::onRemoveTimeline);
    connect(context, &VTimelineContext::timelineChanged, this, &VTimelineTree::onTimelineChanged);
    connect(context, &VTimelineContext::clearTimeline, this, &VTimelineTree::clearTimeline);
    connect(this, &QTreeWidget::itemClicked, this, &VTimelineTree::onItemClicked);
}

VTimelineTree::~VTimelineTree()
{
    // The bars belong to the context, which may outlive the tree: no more signals here.
    disconnect(context, nullptr, this, nullptr);
}

QString VTimelineTree::rootName() const
{
    return context->rootTimeline()->name();
}

// The bar editor in column 1 answers first; a row without one is looked up among the folders by
// its column 0 text. The result is null when neither finds a bar.
VTimeline* VTimelineTree::timelineForItem(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    if (VTimelineEditor* editor = barEditor(item))
        return editor->timeline();
    return folders.value(item->text(0));
}

VTimelineEditor* VTimelineTree::barEditor(QTreeWidgetItem* item) const
{
    return item ? qobject_cast<VTimelineEditor*>(itemWidget(item, 1)) : nullptr;
}

VTimelineEditor* VTimelineTree::createBarEditor(VTimeline* bar)
{
    auto* editor = new VTimelineEditor(this, bar, context);
    connect(editor, &VTimelineEditor::editingFinished, this, &VTimelineTree::onEditorEditFinished);
    return editor;
}

void VTimelineTree::recreateBarEditors()
{
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        // onRemoveTimeline can leave a folder in the map with a null row, so the row has to be
        // tested before its widget is replaced.
        if (!it.value())
            continue;
        removeItemWidget(it.value(), 1);
        setItemWidget(it.value(), 1, createBarEditor(it.key()));
    }
}

void VTimelineTree::repaintAll()
{
    // Starting from the parent also repaints the widgets beside the tree. update() only schedules
    // the painting, so several calls in a row stay cheap.
    QWidget* top = parentWidget() ? parentWidget() : this;
    top->update();
    for (QWidget* widget : top->findChildren<QWidget*>())
        widget->update();
}

// Carries the selection from the rows to the context; onTimelineSelectionChanged carries it the
// other way. A row without a bar is passed on as null, so code that reads the selection tests each
// entry.
void VTimelineTree::pushSelection()
{
    QList<VTimeline*> selected;
    for (QTreeWidgetItem* row : selectedItems())
        selected.append(timelineForItem(row));
    context->setSelectedTimelines(selected);
    repaintAll();
}

// Builds a twelve-character key, since the column compares as text and needs equal lengths to sort
// by number. Folder id 100000 gives "900000100000" and animation order 100000 gives
// "000000100000". The leading 9 puts folders ahead in the descending sort.
void VTimelineTree::updateSortKey(VTimeline* bar)
{
    QTreeWidgetItem* row = items.value(bar);
    if (!row)
        return;
    if (bar->kind() == VTimeline::FolderBar) {
        const int id = static_cast<VFolderTimeline*>(bar)->folderId();
        row->setText(2, QLatin1Char('9') + QStringLiteral("%1").arg(id, 11, 10, QLatin1Char('0')));
        return;
    }
    const VNode_animation* node = bar->animationNode();
    // A bar without an engine animation gets order 0 and so sorts below the numbered ones.
    const int order = node && node->engineAnimation() ? node->timelineOrder() : 0;
    row->setText(2, QStringLiteral("%1").arg(order, 12, 10, QLatin1Char('0')));
}

// ---------------------------------------------------------------- rows following the context

QTreeWidgetItem* VTimelineTree::newRow(VFolderTimeline* parent)
{
    auto* row = new QTreeWidgetItem(0);
    // A null parent, or one that has no row, puts the new row at the top level.
    if (QTreeWidgetItem* parentRow = items.value(parent))
        parentRow->addChild(row);
    else
        addTopLevelItem(row);
    return row;
}

void VTimelineTree::setAnimationRow(QTreeWidgetItem* row, VTimeline* bar)
{
    row->setText(0, bar->name());
    const VNode_animation* node = bar->animationNode();
    // A bar without a node counts as visible. Setting the check from code does not emit
    // itemClicked, so it does not show or hide the animation again.
    row->setCheckState(0, node && node->hidden ? Qt::Unchecked : Qt::Checked);
    row->setSizeHint(0, QSize(1, kRowHeight));
}

void VTimelineTree::onNewTimeline(VTimeline* bar, VFolderTimeline* parent)
{
    // The tree makes the folder bars itself, so a folder reported here gets no second row.
    if (!bar || bar->kind() == VTimeline::FolderBar)
        return;
    QTreeWidgetItem* row = newRow(parent);
    // The row has to be in the tree before this call, because the view can hold a widget only for
    // an item it contains.
    setItemWidget(row, 1, createBarEditor(bar));
    items.insert(bar, row);
    setAnimationRow(row, bar);
    // -1 marks an animation that has no number yet; one that already has a number keeps it. With
    // the counter at 100000, two new animations get 100000 and 100001, and the later one sorts
    // above. This must precede updateSortKey, which reads the number.
    if (VNode_animation* node = bar->animationNode();
        node && node->engineAnimation() && node->timelineOrder() == -1)
        node->setTimelineOrder(nextOrder++);
    updateSortKey(bar);
    restoreFolder(bar);
    context->setWorkAreaEnd(context->endTime());
}

void VTimelineTree::onMoveTimeline(VTimeline* bar, VFolderTimeline* parent)
{
    QTreeWidgetItem* row = items.value(bar);
    if (!row)
        return;
    // The view's cell widget does not travel with a row that is taken out, so the editor is
    // dropped first and a new one is made once the row is back in the tree.
    removeItemWidget(row, 1);
    // Both calls hand the row back without deleting it, so its texts, check state and child rows
    // survive the move.
    if (QTreeWidgetItem* oldParent = row->parent())
        oldParent->removeChild(row);
    else
        takeTopLevelItem(indexOfTopLevelItem(row));
    if (parent == context->rootTimeline()) {
        insertTopLevelItem(parent->indexOfChild(bar), row);
    } else if (QTreeWidgetItem* parentRow = items.value(parent)) {
        scrollToItem(parentRow);
        parentRow->insertChild(parent->indexOfChild(bar), row);
    }
    setItemWidget(row, 1, createBarEditor(bar));
    if (parent)
        applyFolderPath(bar, parent->name());
}

void VTimelineTree::onRemoveTimeline(VTimeline* bar, VFolderTimeline* parent)
{
    if (!bar || !items.contains(bar))
        return;
    // A folder whose row went with its last child only leaves the maps.
    if (QTreeWidgetItem* row = items.value(bar)) {
        if (QTreeWidgetItem* parentRow = items.value(parent)) {
            parentRow->removeChild(row);
            delete row;
            // When the last child leaves a top-level folder, the folder's row goes too, but its
            // key stays with a null row. The later removal of the folder itself then still passes
            // the contains() test above and reaches forgetBar. A nested folder keeps its row even
            // when empty.
            if (parentRow->childCount() == 0 && !parentRow->parent()) {
                delete takeTopLevelItem(indexOfTopLevelItem(parentRow));
                items[parent] = nullptr;
            }
        } else {
            delete takeTopLevelItem(indexOfTopLevelItem(row));
        }
    }
    // forgetBar reads the bar's kind, name and children, so the bar must still exist while this
    // slot runs.
    forgetBar(bar);
}

void VTimelineTree::forgetBar(VTimeline* bar)
{
    // Only map entries go here. The rows of a folder's contents were already deleted together with
    // the folder's row, which owns them.
    items.remove(bar);
    if (bar->kind() != VTimeline::FolderBar)
        return;
    // The path may by now belong to another folder, so the entry is removed only if it still
    // points to this bar.
    if (folders.value(bar->name()) == bar)
        folders.remove(bar->name());
    // A folder leaves with what it holds (the context removes only emptied folders).
    for (VTimeline* child : bar->children())
        forgetBar(child);
}

void VTimelineTree::onTimelineChanged(VTimeline* bar)
{
    // A bar without a row skips the row update but still causes the repaint and the new work area
    // end.
    QTreeWidgetItem* row = items.value(bar);
    if (row) {
        row->setText(0, timelinePathLast(bar->name()));
        if (const VNode_animation* node = bar->animationNode())
            row->setCheckState(0, node->hidden ? Qt::Unchecked : Qt::Checked);
        if (VTimelineEditor* editor = barEditor(row))
            editor->update();
    }
    repaintAll();
    context->setWorkAreaEnd(context->endTime());
}

void VTimelineTree::clearTimeline()
{
    // clear() deletes the rows, so the maps must be emptied with it or they would keep pointers to
    // deleted items. The folder id and order counters run on.
    clear();
    items.clear();
    folders.clear();
}

// ---------------------------------------------------------------- the time in the header

void VTimelineTree::onCurrentSecChanged()
{
    QString text;
    if (context->unit() == 0) {
        const double t = context->currentSec();
        // For t = 75.25 this gives 1 minute, 15 seconds and 250 milliseconds, shown as
        // "01:15:250". Minutes wrap at 100 to keep two digits, so 6000 seconds shows 00 minutes.
        // Milliseconds are cut off, not rounded.
        const int minutes = int(std::trunc(t / 60.0)) % 100;
        const int seconds = int(std::fmod(std::trunc(t), 60.0));
        const int millis = int((t - std::trunc(t)) * 1000.0);
        text = QStringLiteral("%1:%2:%3")
                   .arg(minutes, 2, 10, QLatin1Char('0'))
                   .arg(seconds, 2, 10, QLatin1Char('0'))
                   .arg(millis, 3, 10, QLatin1Char('0'));
    } else if (context->unit() == 1) {
        text = tr("Frame") + QLatin1Char(' ') + QString::number(context->currentFrame());
    }
    headerItem()->setText(0, text);
    repaintAll();
}

void VTimelineTree::fpsUpdated()
{
    onCurrentSecChanged();
}

// ---------------------------------------------------------------- selection and clicks

void VTimelineTree::onTimelineSelectionChanged()
{
    // Selecting rows from code does not emit itemClicked, so this does not send the selection back
    // to the context. Bars without a row are passed over.
    clearSelection();
    for (VTimeline* bar : context->selection())
        if (QTreeWidgetItem* row = items.value(bar))
            row->setSelected(true);
}

void VTimelineTree::selectWithoutEcho(VTimeline* bar)
{
    // Only this tree's slot is taken off for the call, so other listeners still hear the change.
    // Without this the slot would clear the rows the user has just selected and leave only the one
    // bar's row.
    disconnect(context, &VTimelineContext::timelineSelectionChanged, this,
               &VTimelineTree::onTimelineSelectionChanged);
    context->setSelectedTimeline(bar);
    connect(context, &VTimelineContext::timelineSelectionChanged, this,
            &VTimelineTree::onTimelineSelectionChanged);
}

void VTimelineTree::setAnimationVisible(VNode_animation* node, bool visible)
{
    auto apply = [this, visible](VNode_animation* animation) {
        if (visible)
            animation->show(false, true);
        else
            animation->hide(false, true);
        context->notifyAnimationHidden(animation, !visible);
    };
    apply(node);
    // Animations that share a group id are shown or hidden together; -1 means no group. The
    // clicked node was handled above, so the loop leaves it out to avoid a second change and
    // notice.
    const int groupId = node->animationGroupId();
    VContext* application = context->applicationContext();
    tvkScene_manager* scene = application ? application->sceneManager() : nullptr;
    if (groupId == -1 || !scene)
        return;
    std::vector<VNode*> members;
    scene->collect_animations(members, groupId, true);
    for (VNode* member : members)
        if (VNode_animation* linked = VNode_animation::from(member); linked && linked != node)
            apply(linked);
}

// Runs for a click in whichever column and applies the check state as it now stands, whether or
// not the click changed it.
void VTimelineTree::onItemClicked(QTreeWidgetItem* item, int)
{
    if (VTimeline* bar = timelineForItem(item)) {
        const bool checked = item->checkState(0) != Qt::Unchecked;
        if (VNode_animation* node = bar->animationNode()) {
            setAnimationVisible(node, checked);
            if (VFolderTimeline* parent = bar->parent())
                updateFolderCheckState(parent->name());
            selectWithoutEcho(bar);
        } else if (bar->kind() == VTimeline::FolderBar) {
            setFolderChecked(bar->name(), checked);
        }
    }
    // Nested rows are cleared first so that the context does not receive a folder along with its
    // contents. pushSelection then replaces the single bar set above with the full row selection,
    // which keeps the other rows of a Ctrl-click.
    deselectNestedRows();
    pushSelection();
}

void VTimelineTree::deselectNestedRows()
{
    // The inner row wins: with a folder and an animation inside it both selected, only the
    // animation stays selected. selectedItems() returns a copy, so deselecting during the loop is
    // allowed.
    for (QTreeWidgetItem* row : selectedItems())
        for (QTreeWidgetItem* above = row->parent(); above; above = above->parent())
            if (above->isSelected())
                above->setSelected(false);
}

void VTimelineTree::mousePressEvent(QMouseEvent* event)
{
    // The base class updates the selected rows first; pushSelection would otherwise send the old
    // ones. The menu comes last because it is built from the context's selection.
    QTreeWidget::mousePressEvent(event);
    pushSelection();
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    if (!row)
        context->clearSelection();
    if (event->button() == Qt::RightButton)
        showContextMenu(event->globalPosition().toPoint(), row);
}

void VTimelineTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    emit context->showSceneTree();
    VTimeline* bar = timelineForItem(itemAt(event->position().toPoint()));
    if (bar && bar->kind() == VTimeline::AnimationBar)
        selectWithoutEcho(bar);
}

void VTimelineTree::wheelEvent(QWheelEvent* event)
{
    QAbstractScrollArea::wheelEvent(event);
}

void VTimelineTree::keyPressEvent(QKeyEvent* event)
{
    // The base class moves the current row on an arrow key, so the selection can be sent on only
    // after this call.
    QTreeWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteAnimations();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        pushSelection();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- painting and scrolling

void VTimelineTree::paintEvent(QPaintEvent* event)
{
    // The rows are painted first so that the lines below lie on top of them.
    QTreeWidget::paintEvent(event);
    QPainter painter(viewport());
    const int nameWidth = columnWidth(0);
    // 10 pixels of margin plus the distance from the visible start. At 3 s with offset 0.5 and
    // 0.25 s per pixel, x is 10 + 10 = 20. A result of 0 or less would fall on the name column and
    // is not drawn. secsPerPixel() must not be 0.
    const int x = int(10.0f + (context->currentSec() - context->timelineOffset()) / context->secsPerPixel());
    if (x > 0) {
        painter.setPen(Qt::darkGray);
        painter.drawLine(nameWidth + x, 0, nameWidth + x, height());
    }
    painter.setPen(Qt::lightGray);
    painter.drawLine(nameWidth - 1, 0, nameWidth - 1, height());
    if (dropLineShown) {
        QPen pen(Qt::darkBlue);
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawEllipse(
            QRect(QPoint(dropLineX - 2, dropLineY - 2), QPoint(dropLineX + 1, dropLineY + 1)));
        painter.drawLine(dropLineX, dropLineY, nameWidth, dropLineY);
        pen.setWidth(1);
        painter.setPen(pen);
    }
}

void VTimelineTree::onVerticalScrollChanged(int)
{
    // Scrolling replaces the editor of each bar that has a row, so a pointer from barEditor() must
    // not be kept across a scroll.
    recreateBarEditors();
}

void VTimelineTree::onEditorEditFinished() {}
