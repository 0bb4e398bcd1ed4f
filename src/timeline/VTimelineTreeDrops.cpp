// Dragging rows of the timeline tree: the drag image, the drop line, and drops that move bars
// between folders and renumber the rows around the target. A drag carries no data: only this
// tree's own drags act, on the context's selection as it stands.
#include "VTimelineTree.h"

#include "VNode.h"
#include "VTimelineContext.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace
{

// The bands of a row: the middle 40 % drops into a folder.
constexpr double kEdgeBand = 0.3;
const QString kDragFormat = QStringLiteral("application/x-vistrel-timeline-rows");

// A null bar or one without an animation node gives -1, so callers can pass either.
int orderOf(const VTimeline* bar)
{
    const VNode_animation* node = bar ? bar->animationNode() : nullptr;
    return node ? node->timelineOrder() : -1;
}

void setOrder(VTimeline* bar, int order)
{
    if (VNode_animation* node = bar ? bar->animationNode() : nullptr)
        node->setTimelineOrder(order);
}

} // namespace

// ---------------------------------------------------------------- starting a drag

QMimeData* VTimelineTree::makeDragData() const
{
    auto* data = new QMimeData;
    data->setData(kDragFormat, dragMark);
    return data;
}

bool VTimelineTree::isOwnDrag(const QDropEvent* event) const
{
    const QMimeData* data = event->mimeData();
    return data && data->data(kDragFormat) == dragMark;
}

void VTimelineTree::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !itemAt(event->position().toPoint()) ||
        context->selection().isEmpty())
        return;
    startDrag();
    event->accept();
}

// Paints one strip of kRowHeight per selected bar, strip i starting at y = kRowHeight * i, then
// gives the image to a QDrag and runs it. A selected bar without a row leaves its strip
// transparent instead of closing the gap.
void VTimelineTree::startDrag()
{
    const QList<VTimeline*> selection = context->selection();
    QPixmap image(200, kRowHeight * int(selection.size()));
    // A new QPixmap has undefined pixels, so it must be cleared before the labels are drawn over
    // it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter painter(&image);
        for (qsizetype i = 0; i < selection.size(); ++i) {
            QTreeWidgetItem* row = items.value(selection.at(i));
            if (!row)
                continue;
            const int y = kRowHeight * int(i);
            QLabel icon;
            icon.setAttribute(Qt::WA_NoSystemBackground);
            icon.setPixmap(row->icon(0).pixmap(kRowHeight));
            icon.render(&painter, QPoint(10, y), QRegion(), QWidget::DrawChildren);
            QLabel text(row->text(0));
            text.setAttribute(Qt::WA_NoSystemBackground);
            text.render(&painter, QPoint(30, y), QRegion(), QWidget::DrawChildren);
        }
    }
    auto* drag = new QDrag(this);
    drag->setPixmap(image);
    drag->setMimeData(makeDragData());
    drag->exec(Qt::MoveAction);
}

// ---------------------------------------------------------------- feedback

void VTimelineTree::hideDropLine()
{
    dropLineShown = false;
    viewport()->update();
}

void VTimelineTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move events only to a widget that accepted the enter event, so the test for an own
    // drag waits for dragMoveEvent.
    event->accept();
}

void VTimelineTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    hideDropLine();
    event->ignore();
}

// Decides whether the hovered row can take the selection and, if so, sets dropAbove and dropInto.
// dropEvent does not work these out again: its helpers read what the last move left here.
void VTimelineTree::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem* row = itemAt(at);
    if (!row || !isOwnDrag(event)) {
        hideDropLine();
        // Below the last row a drag stays accepted, because dropEvent then uses the root as
        // target. Over a row, a foreign drag is ignored.
        if (row)
            event->ignore();
        else
            event->accept();
        return;
    }
    VTimeline* target = timelineForItem(row);
    bool anyFolder = false;
    bool anyAnimation = false;
    for (VTimeline* bar : context->selection()) {
        if (!bar)
            continue;
        (bar->kind() == VTimeline::FolderBar ? anyFolder : anyAnimation) = true;
    }
    // Folders and animations cannot be dragged together, and each dragged folder must be
    // acceptable to the target. A selection of animations alone is not refused here.
    const bool refused = (anyFolder && anyAnimation) ||
                         (anyFolder && std::any_of(context->selection().cbegin(), context->selection().cend(),
                                                   [target](VTimeline* bar) {
                                                       return bar && (!target || !target->acceptsChild(bar));
                                                   }));
    if (refused) {
        hideDropLine();
        event->ignore();
        return;
    }

    // Counts the visible rows above this one; rows scrolled off the top have a negative y and do
    // not count. With equal row heights, above * h is then the top of the hovered row.
    int above = 0;
    const int h = row->sizeHint(0).height() > 0 ? row->sizeHint(0).height() : kRowHeight;
    for (QTreeWidgetItem* other = itemAbove(row); other; other = itemAbove(other)) {
        const QRect r = visualItemRect(other);
        if (r.x() >= 0 && r.y() >= 0)
            ++above;
    }
    // With h = 20 and two rows above, a cursor at 47 gives y = 7: that is below 10, so dropAbove
    // is true, and it lies between 6 and 14, so dropInto is true as well. The two flags are
    // independent, and dropInto only matters when the target is a folder.
    const int y = at.y() - above * h;
    dropAbove = y < h / 2;
    dropInto = kEdgeBand * h <= y && y <= h - kEdgeBand * h;
    if (dropInto && target && target->kind() == VTimeline::FolderBar) {
        dropLineShown = false;
    } else {
        dropLineShown = true;
        // The line sits on the row's top or bottom edge: 40 or 60 in the example above.
        dropLineY = h * (dropAbove ? above : above + 1);
        // One step of 20 pixels for each folder between the target and the root: a bar directly
        // below the root gives 20, one inside a single folder 40.
        int depth = 0;
        for (VTimeline* folderAbove = target ? target->parent() : nullptr;
             folderAbove && folderAbove != context->rootTimeline(); folderAbove = folderAbove->parent())
            ++depth;
        dropLineX = 20 + 20 * depth;
    }
    viewport()->update();
    event->accept();
}

// ---------------------------------------------------------------- dropping

void VTimelineTree::dropEvent(QDropEvent* event)
{
    // This clears only the visible line; dropAbove and dropInto must survive, as the drop helpers
    // still need them.
    hideDropLine();
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* targetRow = itemAt(event->position().toPoint());
    VTimeline* target = targetRow ? timelineForItem(targetRow) : context->rootTimeline();
    if (!target)
        target = context->rootTimeline();
    // The number the dropped bars are placed next to: the target's folder id or its animation
    // order. It goes to the helpers by reference, so a step made for one bar carries over to the
    // next.
    int key = target->kind() == VTimeline::FolderBar ? ensureFolderId(static_cast<VFolderTimeline*>(target))
                                                     : orderOf(target);
    // Works on a copy, so the loop does not depend on what the moves do to the context's
    // selection.
    const QList<VTimeline*> selection = context->selection();
    for (VTimeline* s : selection) {
        if (!s || s == target)
            continue;
        if (s->kind() == VTimeline::AnimationBar)
            dropAnimation(s, target, targetRow, key);
        else
            dropFolder(s, target, targetRow, key);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    pushSelection();
}

// Renumbers both sides of the target around the dropped bar, whose number is base. Numbers grow
// upwards: dropped above a target with 5, the bar has base 6, the rows above the target get 7, 8
// and so on, and the rows below it get 4, 3 and so on. The target keeps its 5.
void VTimelineTree::dropRenumber(VTimeline* s, QTreeWidgetItem* targetRow, VFolderTimeline* p, int base,
                                 int mode)
{
    renumberSiblings(s, targetRow, dropAbove, base, p, mode);
    renumberSiblings(s, targetRow, !dropAbove, dropAbove ? base - 1 : base + 1, p, mode);
}

void VTimelineTree::dropAnimation(VTimeline* s, VTimeline* target, QTreeWidgetItem* targetRow, int& key)
{
    if (target->kind() == VTimeline::AnimationBar) {
        key = dropAbove ? key + 1 : key - 1;
        setOrder(s, key);
        if (VFolderTimeline* p = target->parent(); p && targetRow)
            dropRenumber(s, targetRow, p, orderOf(s), 0);
        updateSortKey(s);
    } else if (s->parent() != target->parent() && targetRow) {
        if (VFolderTimeline* p = static_cast<VFolderTimeline*>(target))
            dropRenumber(s, targetRow, p, orderOf(s), 0);
    }
    // The path has to be read before addChild, since the parent may differ afterwards and the old
    // folder's check state must be recounted too.
    const QString previousParent = s->parent() ? s->parent()->name() : QString();
    if (target->acceptsChild(s) || target->kind() == VTimeline::AnimationBar)
        target->addChild(s);
    updateFolderCheckState(previousParent);
}

// A drop into a folder makes s its child under a fresh id. Any other drop puts s beside the
// target, in the target's parent or the root, and takes an id next to key. A refused folder
// returns before anything is changed, key included.
void VTimelineTree::dropFolder(VTimeline* s, VTimeline* target, QTreeWidgetItem* targetRow, int& key)
{
    auto* folderBar = static_cast<VFolderTimeline*>(s);
    if (dropInto && target->kind() == VTimeline::FolderBar) {
        if (!target->acceptsChild(s))
            return;
        folderBar->setFolderId(nextFolderId++);
        const QString previousParent = s->parent() ? s->parent()->name() : QString();
        target->addChild(s);
        updateSortKey(s);
        updateFolderCheckState(previousParent);
        return;
    }
    VFolderTimeline* home = target->parent() ? target->parent() : context->rootTimeline();
    if (!home->acceptsChild(s))
        return;
    key = dropAbove ? key + 1 : key - 1;
    folderBar->setFolderId(key);
    if (s->parent() != target->parent()) {
        const QString previousParent = s->parent() ? s->parent()->name() : QString();
        home->addChild(s);
        updateFolderCheckState(previousParent);
    }
    if (VFolderTimeline* p = target->parent(); p && targetRow)
        dropRenumber(s, targetRow, p, folderBar->folderId(), 1);
    updateSortKey(s);
    // The texts stored in the animations contain the folder's path and id, so they are rewritten
    // even when only the id has changed.
    applyFolderPath(s, s->parent() ? s->parent()->name() : rootName());
}

// Walks the rows from start in one direction and hands out base + 1, base + 2 and so on upwards,
// or base - 1, base - 2 and so on downwards. Mode 0 sets animation orders, any other mode folder
// ids. The walk ends at the first row that is not a child of folderBar, such as a row inside an
// expanded folder.
void VTimelineTree::renumberSiblings(VTimeline* dropped, QTreeWidgetItem* start, bool upwards, int base,
                                     VFolderTimeline* folderBar, int mode)
{
    const int step = upwards ? 1 : -1;
    int k = step;
    const QList<VTimeline*> siblings = folderBar->children();
    QList<VTimeline*> numbered;
    for (QTreeWidgetItem* row = upwards ? itemAbove(start) : itemBelow(start); row;
         row = upwards ? itemAbove(row) : itemBelow(row)) {
        VTimeline* bar = timelineForItem(row);
        if (!bar || !siblings.contains(bar))
            break;
        // The dropped bar already has its number, so it is passed over without using one up.
        if (bar == dropped)
            continue;
        if (mode == 0) {
            if (bar->kind() == VTimeline::FolderBar)
                break;
            setOrder(bar, base + k);
        } else {
            // Folder numbering skips animations without leaving a gap, whereas the numbering of
            // animations above stops at a folder.
            if (bar->kind() != VTimeline::FolderBar)
                continue;
            static_cast<VFolderTimeline*>(bar)->setFolderId(base + k);
        }
        numbered.append(bar);
        k += step;
    }
    // Sort keys wait until the walk is over: it steps from neighbour to neighbour, and a re-sort
    // in between would change which row comes next.
    for (VTimeline* bar : numbered) {
        updateSortKey(bar);
        if (bar->kind() == VTimeline::FolderBar)
            applyFolderPath(bar, bar->parent() ? bar->parent()->name() : rootName());
    }
}
