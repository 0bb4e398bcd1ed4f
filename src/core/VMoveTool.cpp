#include "VMoveTool.h"

#include "VContext.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "tvkRT_pick.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "runtime/tvk_messages.h"

#include <algorithm>

namespace
{

// Groups, objects and instances carry a placement of their own; anything else moves with them.
bool isMovable(const VNode* node)
{
    return node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance;
}

bool hasMovableAncestorIn(const VNode* node, const std::vector<VNode*>& selected)
{
    for (const VNode* parent = node->parent; parent; parent = parent->parent)
        if (isMovable(parent) && std::find(selected.begin(), selected.end(), parent) != selected.end())
            return true;
    return false;
}

} // namespace

VMoveTool::VMoveTool(VContext* owner) : context(owner)
{
    connect(context, &VContext::newScene, this, &VMoveTool::new_scene);
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::apiShutdown, this, &VMoveTool::new_scene);
}

void VMoveTool::moveSelection()
{
    keptDistance = false;
    VSelection* selection = context->selection();
    const std::vector<VNode*> selected = selection ? selection->nodes() : std::vector<VNode*>();
    std::vector<VNode*> collected;
    for (VNode* node : selected)
        if (node && isMovable(node) && !hasMovableAncestorIn(node, selected))
            collected.push_back(node);
    if (collected.empty()) {
        currentMode = Idle;
        return;
    }
    moved = collected;
    if (moved.size() == 1) {
        startSingleMove();
        return;
    }
    startMultiMove();
}

void VMoveTool::movePartAt(int x, int y)
{
    tvkScene_manager* scene = context->sceneManager();
    tvkRT_pick hit;
    if (!scene || !scene->pick_hit(x, y, &hit)) {
        currentMode = Idle;
        return;
    }
    pressPixel[0] = x;
    pressPixel[1] = y;
    VNode* node = scene->selectable_node_of_object(hit.object_id);
    if (!node)
        return;
    keptDistance = true;
    hitDistance = hit.distance;
    moved = {node};
    startSingleMove();
}

void VMoveTool::startSingleMove()
{
    currentMode = Moving;
    selectionMoving = false;
    refresh();
    savePlacements();
}

void VMoveTool::startMultiMove()
{
    currentMode = Moving;
    selectionMoving = true;
    globalAxes = true;
    nodeWorld = tvkMatrix();
    refresh();
    savePlacements();
}

void VMoveTool::savePlacements()
{
    saved.clear();
    tvkScene_manager* scene = context->sceneManager();
    for (VNode* node : moved) {
        SavedPlacement placement{node, tvkMatrix(), tvkMatrix()};
        if (scene)
            scene->node_matrices(node, placement.world, placement.local);
        saved.push_back(placement);
    }
}

void VMoveTool::refresh()
{
    tvkScene_manager* scene = context->sceneManager();
    if (currentMode == Idle || moved.empty() || !scene)
        return;
    if (selectionMoving) {
        tvkMatrix local;
        scene->node_matrices(moved.front(), nodeWorld, local);
    } else {
        scene->node_matrices(moved.front(), nodeWorld, nodeLocal);
    }
    updatePivot();
}

void VMoveTool::refreshGizmo()
{
    if (currentMode != Idle)
        refresh();
}

void VMoveTool::updatePivot()
{
    if (selectionMoving) {
        // The centre of the moved nodes' common bounding box.
        double low[3] = {1e20, 1e20, 1e20};
        double high[3] = {-1e20, -1e20, -1e20};
        bool any = false;
        for (const VNode* node : moved)
            any = node->bounds(low, high) || any;
        if (any)
            for (int axis = 0; axis < 3; ++axis)
                worldPivot[axis] = (low[axis] + high[axis]) / 2.0;
        return;
    }
    if (tvkScene_manager* scene = context->sceneManager())
        scene->node_center(moved.front(), worldPivot);
}

void VMoveTool::moveTexture(int objectId, int target, bool sync)
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = scene ? scene->selectable_node_of_object(objectId) : nullptr;
    if (!node) {
        tvk_warning("Cannot find object being moved\n");
        return;
    }
    texture = TextureMove();
    texture.objectId = objectId;
    texture.target = target;
    texture.sync = sync;
    if (const tvkMaterial_texture* record = textureTargetRecord())
        texture.placement = record->placement;
    if (tvkMaterial_manager* materials = context->materialManager())
        for (int kind = 0; kind < 4; ++kind) {
            const tvkMaterial_texture* slot = materials->slot(kind);
            texture.shifts[kind][0] = slot->shift_u;
            texture.shifts[kind][1] = slot->shift_v;
        }
    moved = {node};
    saved.clear();
    selectionMoving = false;
    globalAxes = false; // texture placement works in the object's own axes
    currentMode = TexturePosition;
    refresh();
}

tvkMaterial_texture* VMoveTool::textureTargetRecord() const
{
    tvkMaterial_manager* materials = context->materialManager();
    if (!materials || texture.target < 0)
        return nullptr;
    if (texture.target < 1000)
        return materials->slot(texture.target);
    const size_t label = size_t(texture.target - 1000);
    return label < materials->labels.size() ? &materials->labels[label] : nullptr;
}

// Cancel of a texture move: the target's placement and every slot's shift as they were.
void VMoveTool::restoreTexture()
{
    tvkMaterial_manager* materials = context->materialManager();
    tvkMaterial_texture* record = textureTargetRecord();
    if (!materials || !record)
        return;
    record->placement = texture.placement;
    for (int kind = 0; kind < 4; ++kind) {
        tvkMaterial_texture* slot = materials->slot(kind);
        slot->shift_u = texture.shifts[kind][0];
        slot->shift_v = texture.shifts[kind][1];
    }
    materials->rebuild_composite();
}

void VMoveTool::exitMove()
{
    const bool wasMoving = currentMode != Idle;
    currentMode = Idle;
    texture = TextureMove();
    // The nodes may go with the scene tree; nothing of them is kept past the move.
    moved.clear();
    saved.clear();
    selectionMoving = false;
    if (VSelection* selection = context->selection())
        selection->clear(true);
    if (wasMoving)
        emit closed();
}

void VMoveTool::cancelMove()
{
    if (currentMode == TexturePosition) {
        restoreTexture();
        exitMove();
        return;
    }
    if (tvkScene_manager* scene = context->sceneManager())
        for (const SavedPlacement& placement : saved)
            scene->set_node_matrices(placement.node, placement.world, placement.local);
    exitMove();
}

void VMoveTool::new_scene()
{
    currentMode = Idle;
    exitMove();
}
