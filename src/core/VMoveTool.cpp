/*
 * Starts, refreshes and ends gizmo moves of scene nodes or of a texture placement. Each way of
 * starting fills moved, then startSingleMove or startMultiMove reads the current placement with
 * refresh and keeps it with savePlacements. cancelMove writes the kept state back and drops the
 * move's own undo records before it calls exitMove; exitMove alone leaves the result in place.
 * Both finish with the mode Idle and no node pointers held. While the mode is Idle, refresh,
 * snapToGround and cancelMove return at once.
 */
#include "VMoveTool.h"

#include "VContext.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_pick.h"
#include "tvkScene_manager.h"

#include "defs/tvk_options.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

#include <algorithm>
#include <cmath>

namespace
{

// Groups, objects and instances carry a placement of their own; anything else moves with them.
bool isMovable(const VNode* node)
{
    return node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance;
}

// Walks the whole parent chain, not just the direct parent. With a group and an object inside it
// both selected, the object is left out: the group carries it along, and moving both would shift
// it twice.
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
    // Both signals lead to new_scene, so node pointers do not outlive the scene they came from.
    // The shutdown signal is connected only if the render context already exists at construction.
    connect(context, &VContext::newScene, this, &VMoveTool::new_scene);
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::apiShutdown, this, &VMoveTool::new_scene);
}

void VMoveTool::moveSelection()
{
    textureMoving = false;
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
    } else {
        // startMultiMove does not reset the active handle, unlike startSingleMove, so it is done
        // here.
        active = NoHandle;
        startMultiMove();
    }
    showPanel();
}

void VMoveTool::movePartAt(int x, int y)
{
    textureMoving = false;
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
    // Must be set before startSingleMove: its refresh would otherwise replace hitDistance with the
    // distance from the eye to the pivot.
    keptDistance = true;
    hitDistance = hit.distance;
    moved = {node};
    startSingleMove();
    showPanel();
}

void VMoveTool::moveTexture(int objectId, int target, int sync)
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = scene ? scene->selectable_node_of_object(objectId) : nullptr;
    // Checked before any member changes, so a failed call leaves a move already in progress as it
    // was.
    if (!node) {
        tvk_warning("Cannot find object being moved\n");
        return;
    }
    texture = TextureMove();
    texture.objectId = objectId;
    texture.target = target;
    texture.sync = sync;
    // Has to be set before startSingleMove, because refresh and savePlacements both choose between
    // node and texture by this flag.
    textureMoving = true;
    keptDistance = false;
    moved = {node};
    startSingleMove();
    showPanel();
}

void VMoveTool::startSingleMove()
{
    currentMode = Moving;
    active = NoHandle;
    selectionMoving = false;
    dragTransform = tvkMatrix();
    ownRecords = 0;
    stackAfterOwn = -1;
    // refresh comes first: for a texture, savePlacements copies the placement that refresh has
    // just read.
    refresh();
    savePlacements();
}

void VMoveTool::startMultiMove()
{
    currentMode = Moving;
    textureMoving = false;
    dragTransform = tvkMatrix();
    selectionMoving = true;
    // A selection move starts on global axes. A single node move keeps the last choice instead,
    // and a texture move is forced to local axes in refresh.
    globalAxes = true;
    nodeWorld = tvkMatrix();
    movedWorld.assign(moved.size(), tvkMatrix());
    ownRecords = 0;
    stackAfterOwn = -1;
    refresh();
    savePlacements();
}

// Called after the start functions, since refresh may have changed globalAxes and the panel must
// be told the final value. The layout signal goes out before the axes signal.
void VMoveTool::showPanel()
{
    if (currentMode == Idle)
        return;
    if (textureMoving)
        emit textureModeShown();
    else
        emit objectModeShown();
    emit globalChanged(globalAxes);
    emit gizmoChanged();
}

// What Cancel puts back: the target's placement and the four slots' shifts of a texture move,
// else every moved node's matrices.
void VMoveTool::savePlacements()
{
    saved.clear();
    if (textureMoving) {
        // The target's matrix is kept apart from the shifts, which are saved for all four slots
        // because synchronised maps can be written along with the target.
        texture.saved = texture.refreshed;
        if (tvkMaterial_manager* materials = context->materialManager())
            for (int kind = 0; kind < 4; ++kind) {
                const tvkMaterial_texture* slot = materials->slot(kind);
                texture.shifts[kind][0] = slot->shift_u;
                texture.shifts[kind][1] = slot->shift_v;
            }
        return;
    }
    tvkScene_manager* scene = context->sceneManager();
    for (VNode* node : moved) {
        SavedPlacement placement{node, tvkMatrix(), tvkMatrix()};
        if (scene)
            scene->node_matrices(node, placement.world, placement.local);
        saved.push_back(placement);
    }
}

// Reads placements, pivot and view again for the running move. When idle, without nodes or without
// a scene, it leaves the earlier values alone and emits nothing.
void VMoveTool::refresh()
{
    tvkScene_manager* scene = context->sceneManager();
    if (currentMode == Idle || moved.empty() || !scene)
        return;
    appliedTransform = tvkMatrix();
    if (selectionMoving) {
        movedWorld.resize(moved.size());
        tvkMatrix local;
        for (size_t i = 0; i < moved.size(); ++i)
            scene->node_matrices(moved[i], movedWorld[i], local);
        // The first moved node stands for the whole selection wherever a single node's world
        // matrix is needed.
        nodeWorld = movedWorld.front();
    } else {
        scene->node_matrices(moved.front(), nodeWorld, nodeLocal);
    }
    if (textureMoving) {
        globalAxes = false; // texture placement works in the texture's own axes
        readTexture();
    }
    updatePivot();
    updateView();
    // The drag distance follows the pivot unless the move began on a pixel. An eyeToPivotVector of
    // (3, 4, 0) gives a hitDistance of 5.
    if (!keptDistance) {
        double eyeToPivotLength = 0.0;
        for (double component : eyeToPivotVector)
            eyeToPivotLength += component * component;
        hitDistance = std::sqrt(eyeToPivotLength);
    }
    emit gizmoChanged();
}

void VMoveTool::refreshGizmo()
{
    if (currentMode != Idle)
        refresh();
}

void VMoveTool::setGlobal(bool on)
{
    // A request for global axes is ignored during a texture move. While idle the choice is only
    // stored.
    globalAxes = on && !textureMoving;
    if (currentMode != Idle)
        refresh();
}

void VMoveTool::snapToGround()
{
    tvkScene_manager* scene = context->sceneManager();
    if (currentMode == Idle || !scene)
        return;
    std::vector<VNode*> nodes = moved;
    // A selection move hands over the full current selection, including nodes that moveSelection
    // left out; a single move hands over just its own node.
    if (selectionMoving)
        if (VSelection* selection = context->selection())
            nodes = selection->nodes();
    scene->place_nodes(nodes, true, false);
    // Waits for the API's pending commands so that the refresh below reads the nodes where they
    // landed.
    if (tvkRT_api* api = scene->render_api())
        api->wait_for_commands();
    refresh();
}

void VMoveTool::beginPositionMode()
{
    if (currentMode == Idle)
        return;
    currentMode = TexturePosition;
    active = NoHandle;
    emit gizmoChanged();
}

void VMoveTool::endPositionMode()
{
    if (currentMode == Idle)
        return;
    refresh();
    context->restartFramePoll(5, false);
    currentMode = Moving;
    active = NoHandle;
    emit gizmoChanged();
}

void VMoveTool::setViewportSize(int width, int height)
{
    viewSize[0] = width;
    viewSize[1] = height;
}

void VMoveTool::setImagePixelMapping(std::function<QPoint(const QPoint&)> mapping)
{
    toImagePixel = std::move(mapping);
}

// The coordinates are written even when the result is false; use them only when it is true.
bool VMoveTool::pivotPixel(double& x, double& y) const
{
    x = pivotAt[0];
    y = pivotAt[1];
    return pivotSeen;
}

bool VMoveTool::textureSync() const
{
    // An explicit 0 or 1 from moveTexture wins over the map's own flag. With SyncPerSlot, a label
    // (target 1000 or more) never counts as synchronised.
    if (texture.sync != SyncPerSlot)
        return texture.sync != 0;
    tvkMaterial_manager* materials = context->materialManager();
    const tvkMaterial_texture* record = textureTargetRecord();
    return materials && record && texture.target < 1000 && materials->texture_sync(record);
}

tvkMaterial_texture* VMoveTool::textureTargetRecord() const
{
    tvkMaterial_manager* materials = context->materialManager();
    if (!materials || texture.target < 0)
        return nullptr;
    // Targets 0 to 3 are map slots and 4 to 999 give null. Target 1002 is label 2, and gives null
    // unless at least three labels exist.
    if (texture.target < 1000)
        return texture.target < 4 ? materials->slot(texture.target) : nullptr;
    const size_t label = size_t(texture.target - 1000);
    return label < materials->labels.size() ? &materials->labels[label] : nullptr;
}

// The records a texture drag writes: label i alone, or the target map and, when it is
// synchronised, every other synchronised map (colour, bump, specular, opacity).
std::vector<tvkMaterial_texture*> VMoveTool::writtenRecords() const
{
    std::vector<tvkMaterial_texture*> records;
    tvkMaterial_manager* materials = context->materialManager();
    tvkMaterial_texture* target = textureTargetRecord();
    if (!materials || !target)
        return records;
    if (texture.target >= 1000)
        return {target};
    // The target is written in any case, but another map follows only if its own flag is set too.
    // With target 2 synchronised and slot 0 flagged as well, the records are slots 0 and 2; with
    // target 2 not synchronised, slot 2 alone.
    const bool targetSync = textureSync();
    for (int kind : {0, 2, 1, 3}) {
        tvkMaterial_texture* slot = materials->slot(kind);
        if (kind == texture.target || (targetSync && materials->texture_sync(slot)))
            records.push_back(slot);
    }
    return records;
}

void VMoveTool::exitMove()
{
    // Remembered before the reset, as they decide below whether closed() is emitted and the
    // animation time reset. The state is cleared first, so receivers of closed() already find the
    // tool idle.
    const int wasMode = currentMode;
    const int wasHandle = active;
    currentMode = Idle;
    active = NoHandle;
    hovered = NoHandle;
    undoPending = false;
    texture = TextureMove();
    textureMoving = false;
    // The nodes may go with the scene tree; nothing of them is kept past the move.
    moved.clear();
    saved.clear();
    dragStart.clear();
    movedWorld.clear();
    selectionMoving = false;
    context->setCameraMoving(false);
    if (wasMode != Idle)
        emit closed();
    if (VSelection* selection = context->selection())
        selection->clear(true);
    if (wasMode != Idle || wasHandle != NoHandle)
        resetAnimationTime();
    emit gizmoChanged();
}

// Nodes moved while the scene stood at another time: the engine's hierarchy is laid out again
// at time 0, and the scene put back at its time.
void VMoveTool::resetAnimationTime()
{
    tvkScene_manager* manager = context->sceneManager();
    tvkRT_api* api = manager ? manager->render_api() : nullptr;
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return;
    const auto* options = static_cast<const tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
    // Copied before the time is set to 0, so the scene can be put back; without options the time
    // to return to is 0.
    const float time = options ? options->animation_time : 0.0f;
    api->set_animation_time(0.0f);
    tvk_scene_hierarchy_update_locations(scene);
    api->set_animation_time(time);
}

void VMoveTool::cancelMove()
{
    if (currentMode == Idle)
        return;
    if (textureMoving) {
        restoreTexture();
    } else if (tvkScene_manager* scene = context->sceneManager()) {
        for (const SavedPlacement& placement : saved)
            scene->set_node_matrices(placement.node, placement.world, placement.local);
        // This move's own records go with it: undoing them later would move the nodes to a
        // place the user cancelled. Records under someone else's step stay.
        if (VUndo* undo = context->undo()) {
            VUndoStack* stack = undo->undoStack();
            // Records are popped only while the stack is exactly as this move left it. With two
            // own records and a size of 7, both go and 5 remain; if another step has made it 8,
            // none go. The starting value -1 matches no size.
            if (stack->size() == stackAfterOwn)
                for (; ownRecords > 0 && stack->top() && stack->top()->type == UndoMoveModel; --ownRecords)
                    stack->popTop();
        }
    }
    appliedTransform = tvkMatrix();
    dragTransform = tvkMatrix();
    applyDrag(false);
    // Comes last because exitMove clears the saved matrices, the moved nodes and the texture state
    // that the steps above work from.
    exitMove();
}

// Cancel of a texture move: the placement as it was and every slot's shift.
void VMoveTool::restoreTexture()
{
    // Sets only the tool's copy of the matrix; cancelMove calls applyDrag with a reset drag
    // transform right after.
    texture.refreshed = texture.saved;
    if (tvkMaterial_manager* materials = context->materialManager())
        for (int kind = 0; kind < 4; ++kind) {
            tvkMaterial_texture* slot = materials->slot(kind);
            slot->shift_u = texture.shifts[kind][0];
            slot->shift_v = texture.shifts[kind][1];
        }
}

void VMoveTool::new_scene()
{
    // With the mode already Idle, exitMove emits no closed(), but it still drops the nodes and
    // saved matrices and clears the selection.
    currentMode = Idle;
    exitMove();
}
