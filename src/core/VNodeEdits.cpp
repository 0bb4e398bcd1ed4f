// Visibility, deletion, bounds and statistics of scene nodes.
#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VNodeReach.h"
#include "VSceneTreeModel.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "VTimelineContext.h"

#include <algorithm>

namespace
{

// Stores the node in the pushed element as well as passing it to push; without a context or an
// undo stack the edit goes through unrecorded.
void recordNode(int type, VNode* node)
{
    VContext* context = VNode::context();
    if (context && context->undo())
        context->undo()->push(type, 0, node)->node = node;
}

bool isGeometry(const VNode* node)
{
    return node->type == NodeInstance || node->type == NodeObject;
}

// Null for a node of another type or without an item, so callers use the result both as the type
// test and as the pointer. The root has no item and gives null here too; VNode::engineGroup is
// what reaches its group.
tvkGroup* groupOf(const VNode* node)
{
    return (node->type == NodeGroup || node->type == NodeGroupLike) && node->item ? node->item->group
                                                                                  : nullptr;
}

tvkLight* lightOf(const VNode* node)
{
    return node->type == NodeLight && node->item ? node->item->light : nullptr;
}

tvkCamera* cameraOf(const VNode* node)
{
    return node->type == NodeCamera && node->item ? node->item->camera : nullptr;
}

// The hide table: the engine mark of a hidden node, set or cleared.
void setEngineHidden(VNode* node, bool on)
{
    tvkRT_api* api = nodeApi();
    if (node->type == NodeAnimation) {
        if (tvkAnimation* animation = node->engineAnimation())
            setEngineFlags(animation->flags, tvkANIMATION_HIDDEN, on);
    } else if (tvkGroup* group = groupOf(node)) {
        // Groups and lights only change a flag word, so the API is told to update visibility
        // afterwards, while geometry is hidden or shown by a direct call with its object id.
        setEngineFlags(group->flags, tvkGROUP_HIDDEN, on);
        if (api)
            api->update_visibility(true);
    } else if (isGeometry(node)) {
        // An objectId of -1 means there is no engine object to address; the node's own hidden
        // field is still kept by hide and show.
        if (api && node->objectId != -1)
            on ? api->hide_object(node->objectId) : api->show_object(node->objectId);
    } else if (tvkLight* light = lightOf(node)) {
        setEngineFlags(light->flags, tvkLIGHT_HIDDEN, on);
        if (api)
            api->update_visibility(false);
    }
}

int objectPolygons(const VNode* node)
{
    return node->item && node->item->object ? node->item->object->polygon_count() : 0;
}

// The timeline hand-over of a deleted animation: the entry goes, and when other live
// animations share its group id and the drop flag is not set, the first of them takes it.
void removeAnimationEntry(VNode* node, bool dropTimelineEntry)
{
    VTimelineContext* timeline = nodeTimeline();
    if (!timeline)
        return;
    std::vector<VNode*> linked;
    const int groupId = node->animationGroupId();
    if (tvkScene_manager* manager = nodeManager(); manager && groupId >= 0)
        manager->collect_animations(linked, groupId, false);
    // Takes the node itself out of the candidates, so it cannot inherit its own entry. If A is
    // deleted while B and C share its group id, A, B, C becomes B, C and B takes over.
    linked.erase(std::remove(linked.begin(), linked.end(), node), linked.end());
    if (dropTimelineEntry || linked.empty()) {
        timeline->removeAnimation(VNode_animation::from(node), true);
        return;
    }
    timeline->removeAnimation(VNode_animation::from(node), false);
    timeline->addAnimation(VNode_animation::from(linked.front()));
}

void removeCamera(VNode* node, tvkCamera* camera)
{
    setEngineFlags(camera->flags, tvkCAMERA_DELETED, true);
    tvkScene_manager* manager = nodeManager();
    if (!manager)
        return;
    // The deleted camera must not stay the active one, so the free camera takes its place; this is
    // done after the engine flag is set.
    if (manager->active_camera() == node)
        manager->set_active_camera(manager->free_camera_node(), true);
    manager->clear_camera_switch_target(node->name);
}

// The delete table, per node.
void deleteInEngine(VNode* node, bool dropTimelineEntry)
{
    tvkRT_api* api = nodeApi();
    if (node->type == NodeAnimation) {
        if (tvkAnimation* animation = node->engineAnimation())
            setEngineFlags(animation->flags, tvkANIMATION_DELETED, true);
        // Set here, before the timeline hand-over; for the other types remove sets it only after
        // this function has returned.
        node->deleted = 1;
        removeAnimationEntry(node, dropTimelineEntry);
    } else if (tvkGroup* group = groupOf(node)) {
        setEngineFlags(group->flags, tvkGROUP_DELETED, true);
    } else if (isGeometry(node)) {
        // The polygon total must drop once per part. Deleting a 500-triangle part takes 500 off,
        // and deleting it again, when deleted is already 1, takes off nothing. This is why remove
        // sets the flag after this call.
        if (!node->deleted) {
            if (tvkScene_manager* manager = nodeManager())
                manager->adjust_polygon_total(-objectPolygons(node));
        }
        if (api && node->objectId != -1)
            api->delete_object(node->objectId);
    } else if (tvkCamera* camera = cameraOf(node)) {
        removeCamera(node, camera);
    } else if (tvkLight* light = lightOf(node)) {
        setEngineFlags(light->flags, tvkLIGHT_DELETED, true);
        if (api)
            api->update_visibility(false);
    }
}

void undeleteInEngine(VNode* node)
{
    tvkRT_api* api = nodeApi();
    if (node->type == NodeAnimation) {
        if (tvkAnimation* animation = node->engineAnimation())
            setEngineFlags(animation->flags, tvkANIMATION_DELETED, false);
        node->deleted = 0;
        if (VTimelineContext* timeline = nodeTimeline())
            timeline->addAnimation(VNode_animation::from(node));
    } else if (tvkGroup* group = groupOf(node)) {
        setEngineFlags(group->flags, tvkGROUP_DELETED, false);
    } else if (isGeometry(node)) {
        // The mirror of the deletion: only a part that still counts as deleted adds its polygons
        // back and reaches the API, so undeleting a live part changes neither. The caller must
        // clear the flag afterwards, not before.
        if (node->deleted) {
            if (tvkScene_manager* manager = nodeManager())
                manager->adjust_polygon_total(objectPolygons(node));
            if (api && node->objectId != -1)
                api->undelete_object(node->objectId);
        }
    } else if (tvkCamera* camera = cameraOf(node)) {
        setEngineFlags(camera->flags, tvkCAMERA_DELETED, false);
        // Cleared before the notification, so the camera no longer counts as deleted when the list
        // update is announced.
        node->deleted = 0;
        VContext* context = VNode::context();
        if (context && context->camera())
            context->camera()->notifyCameraListUpdated();
    } else if (tvkLight* light = lightOf(node)) {
        setEngineFlags(light->flags, tvkLIGHT_DELETED, false);
        if (api)
            api->update_visibility(false);
    }
}

void announceVisibility(const VNode* node)
{
    if (VSceneTreeModel* model = nodeTreeModel())
        model->visibilityChanged(node);
}

void announcePresence(const VNode* node)
{
    if (VSceneTreeModel* model = nodeTreeModel())
        model->presenceChanged(node);
}

} // namespace

// Marks the node in the engine and in the tree, then repeats this for each child unless alone is
// set. An excluded node ends the descent, so nothing below it is touched. Nodes already hidden are
// processed again and, with recordUndo, recorded again.
void VNode::hide(bool alone, bool recordUndo)
{
    if (flags & kNodeExcluded)
        return;
    setEngineHidden(this, true);
    hidden = 1;
    if (recordUndo)
        recordNode(UndoNodeHide, this);
    announceVisibility(this);
    if (alone)
        return;
    for (VNode* child : children)
        child->hide(false, recordUndo);
}

// Works in two directions: down through the children unless alone is set, and up through the
// parents in either case, because a part below a hidden group would otherwise stay out of sight.
void VNode::show(bool alone, bool recordUndo)
{
    VNode* node = this;
    bool nodeAlone = alone;
    // The climb ends at the first excluded or deleted node, so hidden ancestors above such a node
    // keep their state.
    while (node && !(node->flags & kNodeExcluded) && !node->deleted) {
        // Only a real change is recorded and announced. This matters because each child shown
        // below climbs through the same ancestors again and then finds them visible already.
        if (node->hidden) {
            setEngineHidden(node, false);
            node->hidden = 0;
            if (recordUndo)
                recordNode(UndoNodeShow, node);
            announceVisibility(node);
        }
        if (!nodeAlone)
            for (VNode* child : node->children)
                child->show(false, recordUndo);
        // The climb shows each hidden ancestor without touching its other children.
        node = node->parent;
        // From the second round on the loop is at an ancestor, where going down would show
        // siblings nobody asked for.
        nodeAlone = true;
    }
}

// Deletion only marks: the node stays in its parent's children, which is what lets undelete bring
// it back. Each node of the subtree gets its own undo element, parents before children.
void VNode::remove(bool dropTimelineEntry, bool recordUndo)
{
    // Must come before deleted is set, since the polygon total is corrected only for a node not
    // yet marked.
    deleteInEngine(this, dropTimelineEntry);
    deleted = 1;
    if (recordUndo)
        recordNode(UndoNodeDelete, this);
    announcePresence(this);
    for (VNode* child : children)
        child->remove(dropTimelineEntry, recordUndo);
    // Within the recursion the parent is already marked, so only the node on which the removal
    // started climbs. The ancestors marked by the climb get no undo element; undelete clears them
    // again through clearDeletedUpwards.
    if (parent && !parent->deleted)
        deleteEmptyAncestors(parent);
    if (materialId != -1)
        if (tvkMaterial_manager* materials = nodeMaterials())
            emit materials->materialDeleted(materialId);
}

void VNode::undelete(bool)
{
    // Groups that went with their last part come back before the part: the renderer updates
    // its scene as soon as it takes the part's command, and a group still marked deleted then
    // would keep the part out of the picture and the picks until the next change.
    if (type != NodeAnimation && parent && parent->deleted)
        clearDeletedUpwards(parent);
    // Must run while deleted is still 1, because the geometry branch takes that flag as its sign
    // to restore the object and its polygons.
    undeleteInEngine(this);
    deleted = 0;
    recordNode(UndoNodeUndelete, this);
    announcePresence(this);
    // This node's flag is already clear at this point, so the children do not start another climb
    // through clearDeletedUpwards.
    for (VNode* child : children)
        child->undelete(true);
    if (type != NodeAnimation && type != NodeCamera)
        if (tvkMaterial_manager* materials = nodeMaterials())
            emit materials->refreshInprojectMaterialsSignal();
}

// Marks the ancestors that held nothing but the removed branch. With A holding only B and B
// holding only the part, removing the part marks B and then A, provided A is neither a model nor
// the root.
void VNode::deleteEmptyAncestors(VNode* node)
{
    for (; node; node = node->parent) {
        // Children marked as deleted still count, because they remain in the vector. A group with
        // two children therefore ends the climb even if the other one was deleted earlier.
        if (node->children.size() != 1)
            return;
        if (isGeometry(node) || node->type == NodeCamera || node->type == NodeLight)
            return;
        // A top-level row (the root or a model) stays.
        if (!node->parent || node->isModel)
            return;
        node->deleted = 1;
        if (tvkGroup* group = groupOf(node))
            setEngineFlags(group->flags, tvkGROUP_DELETED, true);
        announcePresence(node);
    }
}

// Runs up to the root without a stop condition and announces each node passed, including those
// that were not marked.
void VNode::clearDeletedUpwards(VNode* node)
{
    for (; node; node = node->parent) {
        node->deleted = 0;
        if (tvkGroup* group = groupOf(node))
            setEngineFlags(group->flags, tvkGROUP_DELETED, false);
        announcePresence(node);
    }
}

void VNode::worldBox(const tvkMatrix& matrix, const double ownLow[3], const double ownHigh[3], double low[3],
                     double high[3])
{
    // Starts inverted, so the first corner replaces both limits on each axis.
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = 1e300;
        high[axis] = -1e300;
    }
    // The three bits of corner choose low or high per axis: 5 is binary 101 and gives high x, low
    // y, high z.
    for (int corner = 0; corner < 8; ++corner) {
        const tvkVector p = matrix.transform_pos(tvkVector{(corner & 1) ? ownHigh[0] : ownLow[0],
                                                           (corner & 2) ? ownHigh[1] : ownLow[1],
                                                           (corner & 4) ? ownHigh[2] : ownLow[2]});
        const double at[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], at[axis]);
            high[axis] = std::max(high[axis], at[axis]);
        }
    }
}

// Widens min and max instead of setting them, so the caller must start them with an empty
// (inverted) box or one to extend. False means that nothing in the subtree had a box and both
// arrays are unchanged. Hidden and deleted nodes are not filtered out.
bool VNode::bounds(double min[3], double max[3]) const
{
    double low[3], high[3];
    bool added = false;
    if (const tvkGroup* group = groupOf(this)) {
        std::copy(group->box_min, group->box_min + 3, low);
        std::copy(group->box_max, group->box_max + 3, high);
        // A group box with low above high on some axis holds nothing and is left out; merging it
        // would pull the limits towards meaningless values.
        added = low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2];
    } else if (isGeometry(this) && item && item->object) {
        // The engine answers with the geometry's own box: its corners go through the node's
        // world matrix, so a turned part gets the box that encloses it as placed.
        tvkRT_api* api = nodeApi();
        double ownLow[3], ownHigh[3];
        added = api ? api->get_object_bounds(objectId, ownLow, ownHigh) : false;
        if (added)
            worldBox(matrix, ownLow, ownHigh, low, high);
    }
    // low and high are filled only when added is true, so they must not be read otherwise.
    if (added) {
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = std::min(min[axis], low[axis]);
            max[axis] = std::max(max[axis], high[axis]);
        }
    }
    // The call stands left of the || on purpose: with added first, short-circuiting would skip the
    // remaining children once one box had been found.
    for (const VNode* child : children)
        added = child->bounds(min, max) || added;
    return added;
}

void VNode::selectByMaterial(int id)
{
    VContext* context = VNode::context();
    if (type == NodeInstance && materialId == id && context && context->selection()) {
        tvkScene_manager* manager = context->sceneManager();
        // The scene manager may name another node to be selected in place of the instance; without
        // a manager the instance itself is added.
        context->selection()->add(manager ? manager->selection_target(this) : this, true);
    }
    for (VNode* child : children)
        child->selectByMaterial(id);
}

// For an instance this is the id of the object it refers to, so instances of one mesh give the
// same id; a plain object gives its own. The result is -1 without an engine object, or for an
// instance with no reference.
int VNode::meshObjectId() const
{
    if (!isGeometry(this) || !item || !item->object)
        return -1;
    const tvkObject* object = item->object;
    if (type == NodeInstance)
        object = object->reference;
    return object ? object->id : -1;
}

// Returns the triangles of the subtree and adds to the four counters without resetting them, so
// the caller must zero them before the first call. An excluded node cuts off everything below it.
qint64 VNode::countGeometry(qint64& polygons, qint64& secondary, int& special, int& instances) const
{
    if (flags & kNodeExcluded)
        return 0;
    if (!isGeometry(this)) {
        qint64 sum = 0;
        for (const VNode* child : children)
            sum += child->countGeometry(polygons, secondary, special, instances);
        return sum;
    }
    // Checked on geometry only: a group marked as deleted is still descended into, and its parts
    // are judged by their own flags.
    if (deleted || !item || !item->object)
        return 0;
    const tvkObject* object = item->object;
    const tvkObject* source = object->reference;
    // A flag counts whether it is set on the object or on the object it refers to, so an instance
    // inherits the kind of its source.
    auto carries = [&](int32_t bit) { return (object->flags & bit) || (source && (source->flags & bit)); };
    // A NURBS part is also counted as special when it carries its tessellation as a mesh.
    if (carries(tvkOBJECT_NURBS))
        ++special;
    // With 500 triangles and the no-secondary flag, polygons grows by 500, secondary by 0 and
    // instances by 1, and 500 is returned.
    if (carries(tvkOBJECT_TRIANGLES)) {
        ++instances;
        const qint64 triangles = object->polygon_count();
        polygons += triangles;
        if (!carries(tvkOBJECT_NO_SECONDARY))
            secondary += triangles;
        return triangles;
    }
    // A NURBS part without a mesh still counts as one instance, but adds no triangles.
    if (carries(tvkOBJECT_NURBS))
        ++instances;
    return 0;
}
