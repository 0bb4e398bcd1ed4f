// Drag and drop inside the scene tree: starting node and animation drags, the drop place
// and its marker, and the two drops with their undo records.
#include "VContext.h"
#include "VHierarchyWarningDialog.h"
#include "VNode.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QDataStream>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <map>

namespace formats = scene_tree_formats;

namespace
{

constexpr int kRowHeight = 20;
constexpr int kPixmapWidth = 200;
constexpr int kMaxPixmapRows = 20;

bool isAnimation(const VNode* node)
{
    return node && node->type == NodeAnimation;
}

bool isCamera(const VNode* node)
{
    return node && node->type == NodeCamera;
}

// A camera, or an animation of a camera.
bool isCameraKind(const VNode* node)
{
    return isCamera(node) || (isAnimation(node) && isCamera(node->parent));
}

bool holdsNodeDrag(const QMimeData* data)
{
    return data && data->hasFormat(QLatin1String(formats::kNodeMove));
}

bool holdsAnimationDrag(const QMimeData* data)
{
    return data && (data->hasFormat(QLatin1String(formats::kAnimationCopy)) ||
                    data->hasFormat(QLatin1String(formats::kAnimationLink)));
}

bool holdsMaterial(const QMimeData* data)
{
    return data && (data->hasFormat(QLatin1String(formats::kMaterial)) ||
                    data->hasFormat(QLatin1String(formats::kProjectMaterial)));
}

bool holdsColor(const QMimeData* data)
{
    return data && data->hasFormat(QLatin1String(formats::kColor));
}

QPixmap dragPixmap(const QList<VSceneTreeWidgetItem*>& items, const QFont& font, const QColor& textColor)
{
    const int rows = std::min<int>(items.size(), kMaxPixmapRows);
    // At most 20 rows are drawn, which keeps the picture within 400 pixels; three rows give 60.
    // The height is never below one row, because a painter cannot work on an empty pixmap.
    QPixmap pixmap(kPixmapWidth, kRowHeight * std::max(rows, 1));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(textColor);
    for (int k = 0; k < rows; ++k) {
        const int top = kRowHeight * k;
        painter.drawPixmap(0, top, items[k]->icon(0).pixmap(kRowHeight, kRowHeight));
        painter.drawText(QRect(kRowHeight, top, kPixmapWidth - kRowHeight, kRowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, items[k]->text(0));
    }
    return pixmap;
}

// The rows' nodes as numbers, the format's payload; a reader finds them among the live nodes.
QByteArray nodeMovePayload(const QList<VSceneTreeWidgetItem*>& items)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // A fixed stream version keeps the payload's encoding the same whichever Qt version the
    // program is built with.
    stream.setVersion(QDataStream::Qt_4_8);
    for (const VSceneTreeWidgetItem* item : items)
        stream << quint64(VSceneTreeModel::dragIdentity(item->node));
    return payload;
}

// The topmost of the chain of row-less ancestors above a node: the node whose place in its
// parent's children the node's row stands for (an animation stands for itself).
VNode* placedNode(const VSceneTreeWidget& tree, VNode* node)
{
    if (isAnimation(node))
        return node;
    VNode* placed = node;
    // The climb ends below a parent that has a row, or below the root. With root > A > B > C and a
    // row only for C, it goes from C to B to A and answers A.
    while (placed->parent && placed->parent->parent && !tree.rowOf(placed->parent))
        placed = placed->parent;
    return placed;
}

// The nearest ancestor of the placed node that has a row, where an undo puts it back.
VNode* rowParentOf(const VSceneTreeWidget& tree, VNode* placed)
{
    // The root ends the search even without a row, so the answer can be a node that has none; it
    // is null when placed has no parent.
    VNode* up = placed->parent;
    while (up && up->parent && !tree.rowOf(up))
        up = up->parent;
    return up;
}

// The row index under parentRow that follows the rows of the siblings before placed.
int rowIndexFor(const VSceneTreeWidget& tree, const VNode* placed, QTreeWidgetItem* parentRow)
{
    // Siblings without a row under parentRow do not count. If the siblings before placed are a
    // (row 0), b (no row) and c (row 1), the index ends at 2; with no such row it stays 0. The
    // placed node must have a parent.
    int index = 0;
    for (const VNode* sibling : placed->parent->children) {
        if (sibling == placed)
            break;
        QTreeWidgetItem* row = tree.rowOf(sibling);
        if (row && row->parent() == parentRow)
            index = parentRow->indexOfChild(row) + 1;
    }
    return index;
}

// Null stands for a missing parent, for a first child and for a child that is not directly in this
// parent's list.
VNode* previousSibling(const VNode* parent, const VNode* child)
{
    if (!parent)
        return nullptr;
    const auto found = std::find(parent->children.begin(), parent->children.end(), child);
    return found == parent->children.end() || found == parent->children.begin() ? nullptr : *(found - 1);
}

bool isAtOrBelow(const VNode* node, const VNode* ancestor)
{
    for (const VNode* up = node; up; up = up->parent)
        if (up == ancestor)
            return true;
    return false;
}

} // namespace

// Groups the rows by parent, sorts each group by its place in the tree and reverses the whole.
// Rows 3 and 1 of P and row 2 of Q become P1, P3, Q2 and then Q2, P3, P1. Bottom first suits
// dropNodes, which names the same node to follow for each row: a row placed later comes to stand
// above those placed earlier.
QList<VSceneTreeWidgetItem*> order_items_by_tree(const QList<VSceneTreeWidgetItem*>& items)
{
    QList<QTreeWidgetItem*> parents;
    std::map<QTreeWidgetItem*, QList<VSceneTreeWidgetItem*>> groups;
    for (VSceneTreeWidgetItem* item : items) {
        // The separate list keeps the parents in order of first appearance; the map alone would
        // order them by pointer value.
        if (!groups.count(item->parent()))
            parents << item->parent();
        groups[item->parent()] << item;
    }
    QList<VSceneTreeWidgetItem*> ordered;
    for (QTreeWidgetItem* parent : parents) {
        QList<VSceneTreeWidgetItem*>& group = groups[parent];
        std::stable_sort(group.begin(), group.end(), [parent](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            // Top-level rows have no parent to ask, so their index comes from the tree itself.
            return parent ? parent->indexOfChild(a) < parent->indexOfChild(b)
                          : a->treeWidget()->indexOfTopLevelItem(a) < b->treeWidget()->indexOfTopLevelItem(b);
        });
        ordered << group;
    }
    std::reverse(ordered.begin(), ordered.end());
    return ordered;
}

// ---------------------------------------------------------------- starting a drag

void VSceneTreeWidget::setDragRunner(DragRunner runner)
{
    // An empty runner makes runDrag use QDrag::exec again.
    dragRunner = std::move(runner);
}

// Collects the rows to drag and packs them as one of two kinds of drag: Alt or Ctrl+Alt takes a
// single animation to copy or link, anything else moves nodes. A result without mimeData means
// that no drag starts; passOn then tells the caller whether the base class may still handle the
// mouse move.
VSceneTreeDrag VSceneTreeWidget::prepareDrag(const QPoint& position, Qt::KeyboardModifiers modifiers,
                                             bool& passOn)
{
    passOn = true;
    QList<VSceneTreeWidgetItem*> items = selectedSceneItems();
    // Nodes can be selected in the context without their rows being selected in the tree; their
    // rows join the drag, each once.
    if (VSelection* selection = context ? context->selection() : nullptr)
        for (VNode* node : selection->nodes())
            if (VSceneTreeWidgetItem* row = rowOf(node); row && !items.contains(row))
                items << row;
    // Only without any selection does the row under the pointer count.
    if (items.isEmpty())
        if (VSceneTreeWidgetItem* under = sceneItemAt(position))
            items << under;
    for (auto it = items.begin(); it != items.end();) {
        if ((*it)->node && (*it)->node->displayKind() == DisplayCameraSwitch) {
            qWarning("Removing camera switch event from drag and drop item list.");
            it = items.erase(it);
        } else {
            ++it;
        }
    }
    if (items.isEmpty()) {
        // With nothing left to drag, the button counts as released, so mouseMoveEvent returns at
        // once for the moves that follow.
        leftButtonDown = false;
        return {};
    }

    VSceneTreeDrag drag;
    const QColor textColor = palette().color(QPalette::Text);
    // The modifiers must match exactly: Alt with Shift, for example, goes on to the node move
    // below.
    if (modifiers == Qt::AltModifier || modifiers == (Qt::ControlModifier | Qt::AltModifier)) {
        passOn = false;
        if (items.size() != 1 || !isAnimation(items.front()->node))
            return {};
        tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
        // The animation is copied when the drag starts, not at the drop; animationDragAccepted and
        // dropAnimation later work from the scene manager's copy.
        if (!scene || !scene->copy_animation(items.front()->node)) {
            qWarning("Failed to copy animation node. Drag is cancelled.");
            passOn = true;
            return {};
        }
        drag.mimeData = std::make_unique<QMimeData>();
        // The format name alone tells copy from link, so the payload can stay empty.
        drag.mimeData->setData(
            QLatin1String(modifiers == Qt::AltModifier ? formats::kAnimationCopy : formats::kAnimationLink),
            QByteArray());
        drag.pixmap = dragPixmap({items.front()}, font(), textColor);
        drag.actions = Qt::CopyAction;
        return drag;
    }

    // Only the topmost rows move; their subtrees go with them.
    QList<VSceneTreeWidgetItem*> top;
    for (VSceneTreeWidgetItem* item : items)
        if (std::none_of(items.begin(), items.end(),
                         [item](VSceneTreeWidgetItem* other) { return is_descendant_item(other, item); }))
            top << item;
    // Cameras and their animations count as one kind, everything else as the other, and a drag may
    // hold only one of them. One top row without a parent cancels the whole drag, not just that
    // row.
    bool cameraKind = false;
    bool objectKind = false;
    for (VSceneTreeWidgetItem* item : top) {
        if (!item->parent()) {
            qDebug("Cannot move any items without parents in the hierarchy.");
            return {};
        }
        if (item->node)
            (isCameraKind(item->node) ? cameraKind : objectKind) = true;
    }
    if (cameraKind && objectKind) {
        qDebug("Can only move nodes of the same type");
        return {};
    }
    drag.mimeData = std::make_unique<QMimeData>();
    drag.mimeData->setData(QLatin1String(formats::kNodeMove), nodeMovePayload(top));
    drag.pixmap = dragPixmap(top, font(), textColor);
    drag.actions = Qt::MoveAction;
    // The drop works on these row pointers and not on the numbers in the payload, which is why
    // forgetRows has to watch them.
    drag.items = top;
    return drag;
}

void VSceneTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!leftButtonDown)
        return;
    bool passOn = true;
    // The base class sees the move only when no drag ran and passOn stayed true; an Alt drag that
    // finds no single animation is swallowed.
    if (!beginDrag(event->position().toPoint(), event->modifiers(), passOn) && passOn)
        QTreeView::mouseMoveEvent(event);
}

// With QDrag::exec the drag is already over when this returns true.
bool VSceneTreeWidget::beginDrag(const QPoint& position, Qt::KeyboardModifiers modifiers, bool& passOn)
{
    VSceneTreeDrag drag = prepareDrag(position, modifiers, passOn);
    if (!drag.mimeData)
        return false;
    runDrag(std::move(drag));
    return true;
}

void VSceneTreeWidget::runDrag(VSceneTreeDrag prepared)
{
    // The drag object may be deleted while its event loop runs; the QPointer then turns null and
    // the deleteLater below is skipped.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setPixmap(prepared.pixmap);
    // QDrag takes ownership of the data, so the unique pointer has to let go of it.
    drag->setMimeData(prepared.mimeData.release());
    // These fields must be set before the loop starts: the drag events arriving inside it use them
    // to recognise the drag and find its rows.
    ownDragData = drag->mimeData();
    draggedItems = prepared.items;
    draggedRowsGone = false;
    if (dragRunner)
        dragRunner(drag, prepared.actions);
    else
        drag->exec(prepared.actions);
    // Clearing the pointer ends the drag for isOwnDrag, so later events cannot match data that may
    // be gone.
    ownDragData = nullptr;
    draggedItems.clear();
    clearDropPlace();
    if (drag)
        drag->deleteLater();
}

// ---------------------------------------------------------------- checks of a running drag

bool VSceneTreeWidget::isOwnDrag(const QDropEvent* event) const
{
    // Drags of other programs and widgets carry data of their own; bytes are never rows.
    return ownDragData && (event->source() == this || event->mimeData() == ownDragData);
}

bool VSceneTreeWidget::draggedRowsAlive() const
{
    // These tests come before any row is touched. When a dragged row is removed, forgetRows
    // empties the list and sets the flag, so the pointers followed below are not those of deleted
    // rows.
    if (draggedRowsGone || draggedItems.isEmpty())
        return false;
    // A rebuild inside the drag's event loop takes the rows away; forgetRows saw it.
    return std::all_of(draggedItems.begin(), draggedItems.end(),
                       [this](VSceneTreeWidgetItem* item) { return item->treeWidget() == this; });
}

void VSceneTreeWidget::forgetRows(const QModelIndex& parent, int first, int last)
{
    // The rows are looked up by index, so this has to run while they are still in the tree.
    QTreeWidgetItem* parentRow = parent.isValid() ? itemFromIndex(parent) : nullptr;
    for (int r = first; r <= last; ++r) {
        QTreeWidgetItem* row = parentRow ? parentRow->child(r) : topLevelItem(r);
        if (!row)
            continue;
        const auto goes = [row](const QTreeWidgetItem* item) {
            return item == row || is_descendant_item(row, item);
        };
        // One vanished row gives up the whole list, even if other dragged rows stay. A dragged row
        // also counts when it lies anywhere below the row that goes.
        if (std::any_of(draggedItems.begin(), draggedItems.end(), goes)) {
            draggedItems.clear();
            draggedRowsGone = true;
        }
        // The two pointers describe one place together, so losing either drops both.
        if ((dropTargetItem && goes(dropTargetItem)) || (dropAfterItem && goes(dropAfterItem)))
            dropTargetItem = dropAfterItem = nullptr;
    }
}

void VSceneTreeWidget::forgetAllRows()
{
    // The flag is raised only when rows were held, so a rebuild outside a drag leaves it alone.
    if (!draggedItems.isEmpty())
        draggedRowsGone = true;
    draggedItems.clear();
    dropTargetItem = dropAfterItem = nullptr;
}

void VSceneTreeWidget::clearDropPlace()
{
    if (!dropTargetItem && !dropAfterItem)
        return;
    dropTargetItem = dropAfterItem = nullptr;
    viewport()->update();
}

// ---------------------------------------------------------------- the drop place

void VSceneTreeWidget::updateDropTarget(const QPoint& point)
{
    VSceneTreeWidgetItem* item = sceneItemAt(point);
    // The place is a pair: dropTargetItem is the row that becomes the parent, and dropAfterItem is
    // the row to follow inside it, or null for a drop into the target itself.
    dropTargetItem = item;
    dropAfterItem = nullptr;
    if (!item || !item->node)
        return;
    const VNode* node = item->node;
    // For a top-level row the parent is null, so there is no target: paintEvent draws no marker
    // and dropNodes ignores the drop.
    const auto after = [this, item] {
        dropAfterItem = item;
        dropTargetItem = static_cast<VSceneTreeWidgetItem*>(item->parent());
    };
    // When only animations are dragged, a row of any other kind takes them inside, wherever the
    // pointer is on it.
    if (dragOnlyAnimations && !isAnimation(node))
        return;
    if (isAnimation(node) || node->type == NodeObject || node->type == NodeInstance) {
        after();
        return;
    }
    // Groups, models, lights and cameras: the upper 60 % of the row goes inside.
    const QRect row = visualItemRect(item);
    // QRect::bottom is the last pixel inside, hence the + 1. A row from 100 to 119 is 20 high, so
    // y 100 to 111 goes inside and 112 to 119 goes after it.
    const bool upper = point.y() >= row.top() && point.y() < row.top() + 0.6 * (row.bottom() - row.top() + 1);
    // Below an expanded row come its own children, so its lower part means inside as well.
    if (!upper && !item->isExpanded())
        after();
}

void VSceneTreeWidget::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the marker lies on top of the rows.
    QTreeWidget::paintEvent(event);
    if (!dropTargetItem)
        return;
    QPainter painter(viewport());
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(highlight);
    // A place after a row is a line along its bottom edge; a place inside a row is a frame around
    // it. Both have a dot 10 pixels wide just left of the row.
    if (dropAfterItem) {
        const QRect row = visualItemRect(dropAfterItem);
        painter.drawLine(row.left() - 10, row.bottom(), row.right(), row.bottom());
        painter.setBrush(highlight);
        painter.drawEllipse(
            QRect(QPoint(row.left() - 10, row.bottom() - 5), QPoint(row.left() - 1, row.bottom() + 4)));
        return;
    }
    const QRect row = visualItemRect(dropTargetItem);
    painter.setBrush(Qt::transparent);
    painter.drawRect(row);
    const int middle = row.top() + (row.bottom() - row.top() + 1) / 2;
    painter.setBrush(highlight);
    painter.drawEllipse(QRect(QPoint(row.left() - 10, middle - 5), QPoint(row.left() - 1, middle + 4)));
}

// ---------------------------------------------------------------- drag events

void VSceneTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Node and animation drags count only when this tree started them, because their drop needs
    // the rows or the copied animation behind them. Materials and colours may come from elsewhere.
    const bool ours = (holdsNodeDrag(data) || holdsAnimationDrag(data)) && isOwnDrag(event);
    if (ours || holdsMaterial(data) || holdsColor(data)) {
        // The tree's auto-expansion of the row under the pointer runs while dragging.
        setState(DraggingState);
        event->accept();
    } else {
        event->ignore();
    }
}

void VSceneTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first for its scrolling and expanding; the branches below then settle
    // the answer to the event themselves or leave it to the signal's receivers.
    QTreeWidget::dragMoveEvent(event);
    const QMimeData* data = event->mimeData();
    if (holdsMaterial(data)) {
        emit dragMaterialMove(event);
        return;
    }
    if (holdsColor(data)) {
        emit dragColorMove(event);
        return;
    }
    if (holdsNodeDrag(data) && isOwnDrag(event)) {
        if (nodeDragAccepted(event))
            return;
    } else if (holdsAnimationDrag(data) && isOwnDrag(event)) {
        if (animationDragAccepted(event))
            return;
    }
    // A refused drag ends here, which also removes a marker that the checks may have just set.
    event->ignore();
    clearDropPlace();
}

// True when the event was answered (accepted, or ignored with the marker left as it was).
bool VSceneTreeWidget::nodeDragAccepted(QDragMoveEvent* event)
{
    const QPoint position = event->position().toPoint();
    VSceneTreeWidgetItem* target = sceneItemAt(position);
    if (!target || !target->node || !draggedRowsAlive())
        return false;
    // Starts true and falls at the first row that is no animation. The loop has to finish before
    // updateDropTarget, which reads the flag.
    dragOnlyAnimations = true;
    for (VSceneTreeWidgetItem* item : draggedItems) {
        if (!item->node) {
            event->ignore();
            return true;
        }
        // Rows cannot go onto themselves or into their own subtree, and a camera itself cannot be
        // moved, though its animations can.
        if (target == item || is_descendant_item(item, target) || isCamera(item->node))
            return false;
        if (!isAnimation(item->node))
            dragOnlyAnimations = false;
    }
    updateDropTarget(position);
    viewport()->update();
    event->accept();
    return true;
}

bool VSceneTreeWidget::animationDragAccepted(QDragMoveEvent* event)
{
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    const QPoint position = event->position().toPoint();
    VSceneTreeWidgetItem* target = sceneItemAt(position);
    bool cameraMotion = false;
    bool modelMotion = false;
    // The call also fills the two flags with the kinds of motion that the copied animation holds.
    if (!scene || !scene->copied_animation_motion_flags(cameraMotion, modelMotion))
        return false;
    if (!target || !target->node)
        return false;
    // The marker is set before the verdict; on a refusal dragMoveEvent clears it again.
    updateDropTarget(position);
    viewport()->update();
    const VNode* copied = scene->copied_animation();
    const bool turntable = copied && copied->displayKind() == DisplayTurntable;
    // True for a top-level row and for its direct children; one level deeper it is false.
    const bool nearTop = !target->parent() || !target->parent()->parent();
    const bool onCamera = isCamera(target->node);
    // A camera takes only camera motion and any other node only model motion. A turntable is
    // further limited to rows near the top.
    if ((cameraMotion && onCamera) || (modelMotion && !onCamera && (!turntable || nearTop))) {
        event->accept();
        return true;
    }
    return false;
}

void VSceneTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTreeWidget::dragLeaveEvent(event);
    dropTargetItem = dropAfterItem = nullptr;
    viewport()->update();
    event->accept();
}

void VSceneTreeWidget::dropEvent(QDropEvent* event)
{
    // The base class's dropEvent is not called, so the scrolling and the state set by
    // dragEnterEvent are ended here.
    stopAutoScroll();
    setState(NoState);
    const QMimeData* data = event->mimeData();
    if (holdsMaterial(data)) {
        emit dropMaterial(event);
        return;
    }
    if (holdsColor(data))
        emit dropColor(event);
    else if (holdsNodeDrag(data) && isOwnDrag(event))
        dropNodes(event);
    else if (holdsAnimationDrag(data) && isOwnDrag(event))
        dropAnimation(event, data->hasFormat(QLatin1String(formats::kAnimationLink)));
    else
        event->ignore();
    // Cleared only now, because dropNodes reads the place.
    clearDropPlace();
}

// ---------------------------------------------------------------- the drops

void VSceneTreeWidget::dropNodes(QDropEvent* event)
{
    // The place comes from the last drag move, not from the drop's position. The local copies also
    // let the check after the dialog notice that the place has changed.
    VSceneTreeWidgetItem* target = dropTargetItem;
    VSceneTreeWidgetItem* after = dropAfterItem;
    if (!target || !target->node || !draggedRowsAlive()) {
        event->ignore();
        return;
    }
    // Removing rows below makes forgetRows drop the drag's list: the rows are taken first.
    const QList<VSceneTreeWidgetItem*> items = order_items_by_tree(draggedItems);
    // Moving animations alone needs no confirmation; one row of another kind is enough to ask.
    const bool onlyAnimations = std::all_of(
        items.begin(), items.end(), [](VSceneTreeWidgetItem* item) { return isAnimation(item->node); });
    if (!onlyAnimations && !confirm_hierarchy_change(this)) {
        event->ignore();
        return;
    }
    // The dialog ran an event loop: the rows must still be there.
    if (!draggedRowsAlive() || dropTargetItem != target) {
        event->ignore();
        return;
    }
    VUndo* undo = context ? context->undo() : nullptr;
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    // The dropped rows are placed here.
    const OwnChanges own(this);
    // One group makes the whole drop a single undo step, however many rows it moves.
    if (undo)
        undo->beginGroup();
    for (VSceneTreeWidgetItem* item : items) {
        VNode* node = item->node;
        if (!node || !node->parent)
            continue;
        // Taken afresh for each row, since the climb below may change both.
        VNode* newParent = target->node;
        VNode* afterNode = after ? after->node : nullptr;
        // An animation dropped on an object, instance or light goes to exactly that node. In the
        // other cases the parent climbs to the nearest ancestor that has a row, and so does a node
        // to follow that is no animation.
        const bool intoCarrier =
            isAnimation(node) && (newParent->type == NodeObject || newParent->type == NodeInstance ||
                                  newParent->type == NodeLight);
        if (!intoCarrier) {
            while (newParent->parent && !rowOf(newParent))
                newParent = newParent->parent;
            if (afterNode && !isAnimation(afterNode))
                while (afterNode->parent && !rowOf(afterNode))
                    afterNode = afterNode->parent;
        }
        // The row may stand for a node higher up than its own, so the cycle check, the sibling
        // lookup and the new row index all use the placed node.
        VNode* placed = placedNode(*this, node);
        // A node never goes below itself.
        if (isAtOrBelow(newParent, placed))
            continue;
        // The view forgets the expansion once the row leaves the tree, so it is read here and set
        // again after the insertion.
        const bool expanded = item->isExpanded();
        VNode* oldParent = isAnimation(node) && item->parent()
                               ? static_cast<VSceneTreeWidgetItem*>(item->parent())->node
                               : rowParentOf(*this, placed);
        // Recorded before the move, while the old parent's list still holds the node in its old
        // place.
        if (undo) {
            VUndo_elem* element = undo->push(UndoReorganize, -1, nullptr);
            element->node = node;
            element->previousParent = oldParent;
            element->previousSibling = previousSibling(oldParent, placed);
        }
        // removeChild only detaches the row; from here it belongs to this function until it is
        // inserted again or deleted.
        if (QTreeWidgetItem* parentRow = item->parent())
            parentRow->removeChild(item);
        VNode::moveTo(node, newParent, afterNode);

        VSceneTreeWidgetItem* newParentRow = rowOf(newParent);
        const auto& children = newParent->children;
        // The row is used again only if the placed node really became a direct child of a node
        // with a row.
        if (newParentRow && std::find(children.begin(), children.end(), placed) != children.end()) {
            // The index follows from the nodes' new order, not from the marker, so siblings
            // without rows do not shift it.
            newParentRow->insertChild(rowIndexFor(*this, placed, newParentRow), item);
            item->setExpanded(expanded);
            hide_removed_items(item);
            scrollToItem(item);
        } else {
            delete item; // the row lets go of its node
        }
        // An animation moved onto another camera makes that camera the active one.
        if (scene && isCamera(newParent) && newParent != scene->active_camera())
            scene->set_active_camera(newParent, true);
    }
    if (undo)
        undo->endGroup();
    event->acceptProposedAction();
}

void VSceneTreeWidget::dropAnimation(QDropEvent* event, bool linked)
{
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    // Unlike dropNodes, this uses the row under the pointer and not the marker's place.
    VSceneTreeWidgetItem* item = sceneItemAt(event->position().toPoint());
    if (!scene || !item || !item->node) {
        event->ignore();
        return;
    }
    VUndo* undo = context->undo();
    // The pasted animation's row is placed here.
    const OwnChanges own(this);
    if (undo)
        undo->beginGroup();
    // Dropping on an animation means pasting beside it, so its parent becomes the owner; on any
    // other row the row's own node does.
    VNode* owner = isAnimation(item->node) && item->node->parent ? item->node->parent : item->node;
    VNode* pasted = scene->paste_animation(owner, linked, false);
    if (!pasted) {
        qWarning("Pasted animation node is NULL?!?");
        // The group is already open, so this early return has to close it too.
        if (undo)
            undo->endGroup();
        event->ignore();
        return;
    }
    // The new node goes first under the row it was dropped on, or right after the animation
    // row it was dropped on. (A linked paste shows on the source's row through the model.)
    if (item->node == owner && owner->reorderChild(pasted, nullptr)) {
        // A null first child index matches the null passed to reorderChild: nodes and rows both
        // put the new animation first.
        item->insertChild(0, new VSceneTreeWidgetItem(nullptr, pasted));
        item->setExpanded(true);
        item->setSelected(true);
    } else if (item->node != owner && owner->reorderChild(pasted, item->node)) {
        if (QTreeWidgetItem* parentRow = item->parent()) {
            // The new row follows the animation it was dropped on: with that one at index 2 it
            // gets 3. If reorderChild refuses, no row is added, yet the drop is still accepted.
            parentRow->insertChild(parentRow->indexOfChild(item) + 1,
                                   new VSceneTreeWidgetItem(nullptr, pasted));
            parentRow->setExpanded(true);
            parentRow->setSelected(true);
        }
    }
    if (undo)
        undo->endGroup();
    event->acceptProposedAction();
}
