// Reorganisation of the node tree, matrix reloads and the engine's animation chains.
#include "VContext.h"
#include "VNode.h"
#include "VNodeMatrix.h"
#include "VNodeReach.h"
#include "VUndo.h"
#include "tvkScene_manager.h"
#include "VSceneTreeModel.h"

#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <algorithm>

namespace
{

void pause(bool on, bool wait)
{
    if (tvkRT_api* api = nodeApi())
        api->set_paused(on, wait);
}

// The node whose row stands for node: the top-most of the unbroken chain of row-less
// ancestors above it (animations stand for themselves).
VNode* rowStandIn(VNode* node, bool stopBelowSceneSet)
{
    // The root is never returned for a node below it, because the loop needs up->parent. For a
    // part in row-less G2, itself in row-less G1 below a shown group, the result is G1.
    if (!node || node->type == NodeAnimation)
        return node;
    VNode* result = node;
    for (VNode* up = node->parent; up && up->parent && !up->shown; up = up->parent) {
        // Stops short of a scene set's group, so that a move takes the content out of the set and
        // not the set itself.
        if (stopBelowSceneSet && up->sceneSetGroup)
            break;
        result = up;
    }
    return result;
}

int itemId(const VNode* node)
{
    return node && node->item ? tvk_group_item_get_id(node->item) : -1;
}

// Takes node out of its parent's children and puts it among newParent's: first without after,
// right after it otherwise (last when after is not a child there). The model hears of it.
void placeChild(VNode* node, VNode* newParent, const VNode* after)
{
    // The position is worked out on a copy without node, since node may already be a child of
    // newParent. Moving A after C in A, B, C leaves B, C, so the position is 2 and the result B,
    // C, A.
    std::vector<VNode*> remaining = newParent->children;
    remaining.erase(std::remove(remaining.begin(), remaining.end(), node), remaining.end());
    std::size_t position = 0;
    if (after) {
        const auto found = std::find(remaining.begin(), remaining.end(), after);
        position = found == remaining.end() ? remaining.size() : std::size_t(found - remaining.begin()) + 1;
    }
    // Created while the tree still has its old order and kept until the function returns, so it
    // spans both the removal and the insertion.
    const VSceneTreeModel::Move move(nodeTreeModel(), node, newParent, int(position));
    if (node->parent) {
        auto& from = node->parent->children;
        from.erase(std::remove(from.begin(), from.end(), node), from.end());
    }
    auto& to = newParent->children;
    to.insert(to.begin() + std::ptrdiff_t(position), node);
    node->parent = newParent;
}

// Also guarantees a non-null animation, which the sort in orderFadeAnimations relies on when it
// reads the start times.
bool isFade(const tvkGroup_item* item)
{
    return item->kind == tvkITEM_ANIMATION && item->animation && item->animation->installer_name == "fade";
}

} // namespace

// Moves in terms of visible rows: both node and after are first replaced by the nodes whose rows
// stand for them. The tree is changed first, then the engine, and the matrices are read back last.
void VNode::moveTo(VNode* node, VNode* newParent, VNode* after)
{
    if (!node || !newParent)
        return;
    if (!node->parent) {
        tvk_critical("Cannot move root node\n");
        return;
    }
    for (VNode* previous = nullptr; previous != node;) {
        previous = node;
        node = rowStandIn(node, true);
    }
    for (VNode* previous = nullptr; after && previous != after;) {
        previous = after;
        after = rowStandIn(after, false);
    }
    if (!node->parent) {
        tvk_critical("Cannot move root node\n");
        return;
    }
    // A node cannot go below itself: the tree would lose the subtree in a cycle.
    for (const VNode* up = newParent; up; up = up->parent) {
        if (up == node) {
            tvk_critical("Cannot move a node below itself\n");
            return;
        }
    }

    placeChild(node, newParent, after);

    if (tvkRT_api* api = nodeApi()) {
        // A sibling the new parent does not hold puts the engine item last, as in the tree.
        api->move_node(itemId(node), itemId(newParent), after ? itemId(after) : -1);
        // The matrices read back below come from the engine, so the queued move has to be finished
        // first.
        api->wait_for_commands();
    }
    node->reloadMatrices(true);
}

// Creates the engine group first and the tree node from it, so a failed creation leaves the tree
// unchanged. The new node becomes the first child of its target, and null is returned on failure.
VNode* VNode::addGroup(const QByteArray& groupName)
{
    if (type != NodeGroup) {
        tvk_critical("Can only add a group to a group\n");
        return nullptr;
    }
    tvkScene_manager* manager = nodeManager();
    // A sub-group goes below the group it is asked of; on the model root it goes into the
    // active scene set's group (the root itself when no set is active).
    VNode* target = !parent && manager ? manager->active_scene_set_group() : nullptr;
    if (!target)
        target = this;
    tvkGroup* parentGroup = target->type == NodeGroup ? target->engineGroup() : nullptr;
    if (!parentGroup) {
        tvk_critical("Can only add a group to a group\n");
        return nullptr;
    }
    pause(true, true);
    tvkGroup* group = tvk_group_add(parentGroup, groupName.constData());
    // Resumes before the null check, so rendering does not stay paused when no group was made.
    pause(false, false);
    if (!group)
        return nullptr;

    auto* node = new VNode;
    node->type = NodeGroup;
    node->name = groupName;
    node->item = group->holding_item;
    node->parent = target;
    // Directly below the root the new group is a model of its own, which also keeps
    // deleteEmptyAncestors from marking it.
    node->isModel = target->parent ? 0 : 1;
    VNodeMatrix::copy(node->matrix, group->full);
    VNodeMatrix::copy(node->localMatrix, group->local);
    if (group->has_reference)
        VNodeMatrix::copy(node->referenceMatrix, group->reference);
    group->flags |= 0x201;
    node->noCollapse = 1;
    {
        // The inner block ends the insertion object's life right after the vector changes, before
        // the node is registered and recorded for undo.
        const VSceneTreeModel::Insertion insertion(nodeTreeModel(), target, 0);
        target->children.insert(target->children.begin(), node);
    }
    if (manager && node->item)
        manager->register_item_node(tvk_group_item_get_id(node->item), node);

    VContext* context = VNode::context();
    if (context && context->undo())
        context->undo()->push(UndoNewGroup, 0, node)->node = node;
    return node;
}

// Reorders within this node only. A null after puts child first; false means that child or after
// is not a direct child, or that both are the same node, and nothing has changed.
bool VNode::reorderChild(VNode* child, VNode* after)
{
    const auto holds = [this](const VNode* node) {
        return std::find(children.begin(), children.end(), node) != children.end();
    };
    if (!child || !holds(child) || (after && (after == child || !holds(after))))
        return false;
    placeChild(child, this, after);
    relinkEngineItems(this, 0);
    return true;
}

// Asks the item first, so the answer may be null for an item that holds no group. Only a
// parentless NodeGroup falls back to the scene's hierarchy root.
tvkGroup* VNode::engineGroup() const
{
    if (item)
        return item->group;
    // The root stands for the hierarchy root, which has no item of its own.
    if (!parent && type == NodeGroup) {
        tvkRT_api* api = nodeApi();
        return api && api->scene() ? tvk_scene_hierarchy_get(api->scene()) : nullptr;
    }
    return nullptr;
}

// Rebuilds the engine's linked lists from the order of the tree, deepest levels first. Only the
// call with depth 0 pauses and resumes, so the whole recursion runs within one pause; other
// callers must therefore start at 0.
void VNode::relinkEngineItems(VNode* node, int depth)
{
    if (!node)
        return;
    if (depth == 0)
        pause(true, true);
    for (VNode* child : node->children) {
        relinkEngineItems(child, depth + 1);
        child->parent = node;
    }
    if (!node->children.empty()) {
        std::vector<tvkGroup_item*> order;
        for (VNode* child : node->children)
            if (child->item)
                order.push_back(child->item);
        tvkGroup* group = node->type == NodeGroup ? node->engineGroup() : nullptr;
        // Items the tree does not mirror (left-out groups, invisible items) keep their place
        // in the chain after the mirrored ones instead of falling out of it.
        if (group)
            for (tvkGroup_item* entry = group->first; entry; entry = entry->next)
                if (std::find(order.begin(), order.end(), entry) == order.end())
                    order.push_back(entry);
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            order[i]->next = order[i + 1];
        // Ends the list explicitly; the new last item may still point to an item that now comes
        // before it, which would make a cycle.
        if (!order.empty())
            order.back()->next = nullptr;
        VNode* first = node->children.front();
        if (group && !order.empty()) {
            group->first = order.front();
            group->last = order.back();
        }
        // Objects and cameras keep their animations in a vector instead of a linked list, so the
        // first animation child is brought to the front there.
        if (first->type == NodeAnimation && first->item && node->item) {
            if (node->item->object) {
                auto& chain = node->item->object->animations;
                auto found = std::find(chain.begin(), chain.end(), first->item);
                // Rotating this range moves one entry to the front and keeps the order of the
                // others: a, b, c with c found becomes c, a, b.
                if (found != chain.end())
                    std::rotate(chain.begin(), found, found + 1);
            } else if (tvkCamera* camera = node->item->camera) {
                auto& chain = camera->animations;
                // A camera's chain holds the animations themselves, whereas an object's holds
                // their items, hence the different value searched for.
                auto found = std::find(chain.begin(), chain.end(), first->item->animation);
                if (found != chain.end())
                    std::rotate(chain.begin(), found, found + 1);
            }
        }
    }
    if (depth == 0)
        pause(false, false);
}

// Copies placements from the engine into the tree, never the other way. Nodes that are neither
// groups nor geometry keep their matrices but still announce a change; alone limits all this to
// the one node.
void VNode::reloadMatrices(bool alone)
{
    if (type == NodeGroup) {
        if (tvkGroup* group = engineGroup()) {
            VNodeMatrix::copy(matrix, group->full);
            VNodeMatrix::copy(localMatrix, group->local);
            // Reset first, so a reference matrix from an earlier load does not survive when the
            // group no longer has one.
            referenceMatrix = tvkMatrix();
            if (group->has_reference)
                VNodeMatrix::copy(referenceMatrix, group->reference);
        }
    } else if ((type == NodeInstance || type == NodeObject) && item && item->object) {
        // The world matrix holds the groups above, whether or not the object has its own.
        const tvkObject* object = item->object;
        matrix = localMatrix = referenceMatrix = tvkMatrix();
        // Without a transform of its own the object is read only if all 16 world values are
        // finite; a single NaN leaves the three matrices at their default.
        if (object->has_transform || VNodeMatrix::isFinite(object->full)) {
            VNodeMatrix::copy(matrix, object->full);
            VNodeMatrix::copy(localMatrix, object->local);
        }
    }
    notifyTransformChanged();
    if (alone)
        return;
    for (VNode* child : children)
        child->reloadMatrices(false);
}

void VNode::notifyTransformChanged()
{
    if (tvkScene_manager* manager = nodeManager())
        emit manager->transformationUpdated(this);
}

// Puts the fades at the head of the group's chain by start time, with the other items behind in
// their old order. A chain X, fade at 30, fade at 10 becomes fade at 10, fade at 30, X. The tree's
// children vector is not changed.
void VNode::orderFadeAnimations()
{
    if (!item || item->kind != tvkITEM_GROUP || !item->group)
        return;
    tvkGroup* group = item->group;
    std::vector<tvkGroup_item*> fades;
    std::vector<tvkGroup_item*> others;
    for (tvkGroup_item* entry = group->first; entry; entry = entry->next)
        (isFade(entry) ? fades : others).push_back(entry);
    if (fades.size() < 2)
        return;
    std::vector<tvkGroup_item*> sorted = fades;
    // A stable sort keeps fades with equal start times in their present order, so repeated calls
    // do not swap them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const tvkGroup_item* a, const tvkGroup_item* b) {
        return a->animation->start < b->animation->start;
    });
    // Already in order when the fades lead the chain sorted.
    std::vector<tvkGroup_item*> chain;
    for (tvkGroup_item* entry = group->first; entry; entry = entry->next)
        chain.push_back(entry);
    std::vector<tvkGroup_item*> wanted = sorted;
    wanted.insert(wanted.end(), others.begin(), others.end());
    // Returning here avoids pausing the renderer when there is nothing to relink.
    if (sorted == fades && chain == wanted)
        return;
    pause(true, true);
    for (std::size_t i = 0; i + 1 < wanted.size(); ++i)
        wanted[i]->next = wanted[i + 1];
    // At least two fades are present at this point, so wanted is not empty and back and front are
    // valid.
    wanted.back()->next = nullptr;
    group->first = wanted.front();
    group->last = wanted.back();
    pause(false, false);
}

// Adds only to the engine's chain, without creating a tree node. The item takes over the camera
// item's owner, and nothing checks whether the animation is already in the chain.
void VNode::appendCameraAnimation(tvkScene*, tvkGroup_item* animationItem)
{
    if (type != NodeCamera || !item || !item->camera || !animationItem || !animationItem->animation)
        return;
    tvkAnimation* animation = animationItem->animation;
    if (tvkScene_manager* manager = nodeManager())
        manager->increment_kind_counter(animation->installer_name.c_str());
    animationItem->owner = item->owner;
    tvkCamera* camera = item->camera;
    camera->animations.push_back(animation);
    // The scene's current camera carries its own copy of the active camera's chain.
    if (camera->flags & tvkCAMERA_ACTIVE) {
        tvkRT_api* api = nodeApi();
        tvkCamera* current = api && api->scene() ? tvk_camera_get(api->scene()) : nullptr;
        // The whole chain is copied, not just the new entry, so both cameras hold the same list
        // afterwards.
        if (current && current != camera)
            current->animations = camera->animations;
    }
}

// Hides through the engine flags alone; the node's hidden field stays as it was, so the tree keeps
// the user's own choice.
void VNode::hideAnimationsForVR()
{
    if (tvkAnimation* animation = engineAnimation()) {
        // The second flag marks what this pass has hidden. An animation that was already hidden
        // does not get it, so restoreAnimationsAfterVR leaves that one hidden.
        if (animation->name != "__vrc__" && animation->name != "__vro__" &&
            !(animation->flags & tvkANIMATION_HIDDEN))
            setEngineFlags(animation->flags, tvkANIMATION_HIDDEN | tvkANIMATION_TURNTABLE_HIDDEN, true);
    }
    for (VNode* child : children)
        child->hideAnimationsForVR();
}

void VNode::restoreAnimationsAfterVR()
{
    if (tvkAnimation* animation = engineAnimation()) {
        // Clears both flags together, so no mark is left over that a later restore could mistake
        // for its own.
        if (animation->flags & tvkANIMATION_TURNTABLE_HIDDEN)
            setEngineFlags(animation->flags, tvkANIMATION_HIDDEN | tvkANIMATION_TURNTABLE_HIDDEN, false);
    }
    for (VNode* child : children)
        child->restoreAnimationsAfterVR();
}
