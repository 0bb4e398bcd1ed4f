// Visibility, deletion, statistics and render layers of scene nodes.
#include "VContext.h"
#include "VNode.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_api.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

namespace {

// Reaches the render API through the shared node context and its scene manager. The result is null
// when a link of that chain is missing, so callers test it before use.
tvkRT_api* nodeApi()
{
    VContext* context = VNode::context();
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    return manager ? manager->render_api() : nullptr;
}

// Pushes an undo element that points at the node. Without a context or undo manager nothing is
// recorded, yet the caller's edit still goes ahead.
void recordNode(int type, VNode* node)
{
    VContext* context = VNode::context();
    if (context && context->undo())
        context->undo()->push(type, 0, node)->node = node;
}

// Sets or clears the hidden mark of the node's engine thing.
void setEngineHidden(VNode* node, bool on)
{
    tvkRT_api* api = nodeApi();
    // An instance is addressed by its engine object id, and -1 means it has none. Types without a
    // branch here, such as groups, change only their own hidden field.
    if (node->type == NodeInstance && node->objectId != -1) {
        if (api)
            on ? api->hide_object(node->objectId) : api->show_object(node->objectId);
    } else if (node->type == NodeLight && node->item && node->item->light) {
        tvkLight* light = node->item->light;
        // The light's hidden bit is flipped directly in the scene data, so the API has to be told
        // afterwards to update visibility.
        light->flags = on ? (light->flags | 0x4000) : (light->flags & ~0x4000);
        if (api)
            api->update_visibility(false);
    } else if (node->type == NodeAnimation && node->item && node->item->animation) {
        tvkAnimation* animation = node->item->animation;
        animation->flags = on ? (animation->flags | tvkANIMATION_HIDDEN) : (animation->flags & ~tvkANIMATION_HIDDEN);
    }
}

// Works like setEngineHidden() but also covers groups. Lights use a different bit here, so the two
// marks are independent: a hidden light that is deleted carries 0xC000, and undeleting it leaves
// 0x4000, still hidden.
void setEngineDeleted(VNode* node, bool on)
{
    tvkRT_api* api = nodeApi();
    if (node->type == NodeInstance && node->objectId != -1) {
        if (api)
            on ? api->delete_object(node->objectId) : api->undelete_object(node->objectId);
    } else if (node->type == NodeGroup && node->item && node->item->group) {
        tvkGroup* group = node->item->group;
        group->flags = on ? (group->flags | tvkGROUP_DELETED) : (group->flags & ~tvkGROUP_DELETED);
    } else if (node->type == NodeLight && node->item && node->item->light) {
        tvkLight* light = node->item->light;
        light->flags = on ? (light->flags | 0x8000) : (light->flags & ~0x8000);
    } else if (node->type == NodeAnimation && node->item && node->item->animation) {
        tvkAnimation* animation = node->item->animation;
        animation->flags =
            on ? (animation->flags | tvkANIMATION_DELETED) : (animation->flags & ~tvkANIMATION_DELETED);
    }
}

// Overwrites the state of the whole subtree unless alone is set. A child that was hidden by itself
// therefore becomes visible when its parent is shown with its subtree.
void markHidden(VNode* node, bool on, bool alone)
{
    node->hidden = on ? 1 : 0;
    setEngineHidden(node, on);
    if (!alone)
        for (VNode* child : node->children)
            markHidden(child, on, false);
}

} // namespace

void VNode::hide(bool alone, bool recordUndo)
{
    // Recorded before the marks change, as one element for this node even when the whole subtree
    // follows.
    if (recordUndo)
        recordNode(UndoNodeHide, this);
    markHidden(this, true, alone);
}

void VNode::show(bool alone, bool recordUndo)
{
    if (recordUndo)
        recordNode(UndoNodeShow, this);
    markHidden(this, false, alone);
}

// Sets the deleted field on this node only; direct instance children get just the engine mark.
// undelete() relies on that difference to recognise children that were deleted on their own.
void VNode::remove(bool, bool recordUndo)
{
    if (recordUndo)
        recordNode(UndoNodeDelete, this);
    deleted = 1;
    setEngineDeleted(this, true);
    for (VNode* child : children)
        if (child->type == NodeInstance)
            setEngineDeleted(child, true);
}

void VNode::undelete(bool recordUndo)
{
    if (recordUndo)
        recordNode(UndoNodeUndelete, this);
    deleted = 0;
    setEngineDeleted(this, false);
    // If instance A was deleted by itself and B only along with this node, A still has its deleted
    // field set and stays deleted, while B comes back.
    for (VNode* child : children)
        if (child->type == NodeInstance && !child->deleted)
            setEngineDeleted(child, false);
}

void VNode::selectByMaterial(int id)
{
    VContext* context = VNode::context();
    if (type == NodeInstance && materialId == id && context && context->selection()) {
        tvkScene_manager* manager = context->sceneManager();
        // The scene manager may name another node as the one to select; without a manager the node
        // itself is added.
        context->selection()->add(manager ? manager->selection_target(this) : this, true);
    }
    for (VNode* child : children)
        child->selectByMaterial(id);
}

// Adds to the caller's counters without resetting them, so they must be zeroed before the first
// call. A deleted node cuts off its whole subtree, including children that are not marked deleted
// themselves.
void VNode::countGeometry(qint64& polygons, qint64& secondary, int& special, int& instances) const
{
    if (deleted)
        return;
    if (type == NodeInstance && item && item->object) {
        const tvkObject* object = item->object;
        const qint64 triangles = object->polygon_count();
        // Counted per instance: two instances of one 100-triangle object add 200.
        polygons += triangles;
        secondary += triangles;
        ++instances;
        const tvkObject* geometry = object->geometry();
        // The NURBS flag may sit on the object or on the geometry it refers to; either way the
        // instance counts once.
        if ((object->flags & tvkOBJECT_NURBS) || (geometry && (geometry->flags & tvkOBJECT_NURBS)))
            ++special;
    }
    for (const VNode* child : children)
        child->countGeometry(polygons, secondary, special, instances);
}

// Searches depth first and stops at the first instance on that layer.
bool VNode::usesRenderLayer(int layer) const
{
    if (type == NodeInstance && objectId != -1 && item && item->scene &&
        tvk_object_render_layer_get(item->scene, objectId) == layer)
        return true;
    for (const VNode* child : children)
        if (child->usesRenderLayer(layer))
            return true;
    return false;
}

// Closes the gap a deleted layer leaves in the numbering. Run it once per deleted layer, since a
// second pass would shift the objects again.
void VNode::shiftRenderLayerAfterDelete(int layer)
{
    if (type == NodeInstance && objectId != -1 && item && item->scene) {
        const int current = tvk_object_render_layer_get(item->scene, objectId);
        // With layer 2 deleted, an object on 2 goes to -1, one on 3 moves to 2, and one on 1
        // stays.
        if (current == layer)
            tvk_object_render_layer_set(item->scene, objectId, -1);
        else if (current > layer)
            tvk_object_render_layer_set(item->scene, objectId, current - 1);
    }
    for (VNode* child : children)
        child->shiftRenderLayerAfterDelete(layer);
}
