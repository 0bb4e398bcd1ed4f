// The scene manager's transforms: deltas to the engine, components, reset, placement,
// scene scaling and object bounds.
#include "tvkScene_manager.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VUndo.h"

#include "VMoveTool.h"
#include "tvkRT_api.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

#include <algorithm>
#include <cmath>

namespace
{

// 180 divided by pi: a turn of 1.5708 radians comes out as 90 degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

tvkMatrix inverted(tvkMatrix m)
{
    m.invert();
    return m;
}

bool carriesTransform(const VNode* node)
{
    return node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance;
}

void refreshMoveTool(VContext* context)
{
    if (context && context->moveTool())
        context->moveTool()->refresh();
}

// Records the node's placement before a reset or move, for undo.
void recordPlacement(VUndo* undo, int type, VNode* node)
{
    if (!undo)
        return;
    // Both matrices are copied by value here, so this must run before the node is changed.
    VUndo_elem* element = undo->push(type, 0, node);
    element->node = node;
    element->matrix = node->matrix;
    element->localMatrix = node->localMatrix;
}

} // namespace

// The caller has already changed the node's own matrices and passes toEngine as true. Below a
// group the call recurses with toEngine false, where m is no longer a delta but the parent's world
// matrix, and each group or object rebuilds its matrix from it.
void tvkScene_manager::apply_node_transform(VNode* node, const tvkMatrix& m, bool toEngine, bool fast)
{
    if (!node)
        return;
    switch (node->type) {
    case NodeGroup:
        if (toEngine) {
            // The engine takes a group's own local transform as it now stands, not the delta:
            // the node's local matrix already has the delta folded in.
            if (renderApi && node->engineGroup())
                renderApi->set_group_transform(node->engineGroup(), node->localMatrix.data(), fast);
            node->notifyTransformChanged();
        } else {
            // Factors act from left to right: the local transform first, then the reference, then
            // the parent's placement. A delta therefore multiplies localMatrix from the left.
            node->matrix = node->localMatrix * node->referenceMatrix * m;
        }
        // Runs after the group's own matrix is up to date, since the children build on it. Groups
        // and objects below make no engine call of their own: the group's transform already covers
        // them.
        for (VNode* child : node->children)
            apply_node_transform(child, node->matrix, false, fast);
        break;
    case NodeInstance:
        for (VNode* child : node->children)
            apply_node_transform(child, m, false, fast);
        [[fallthrough]];
    case NodeObject:
        if (toEngine) {
            if (renderApi)
                renderApi->set_object_transform(node->objectId, node->matrix.data(), node->localMatrix.data(),
                                                fast);
            node->notifyTransformChanged();
        } else {
            node->matrix = node->localMatrix * node->referenceMatrix * m;
        }
        break;
    case NodeLight:
        if (renderApi && node->item && node->item->light)
            renderApi->transform_light(node->item->light, m.data(), fast);
        break;
    default:
        for (VNode* child : node->children)
            apply_node_transform(child, m, false, fast);
        break;
    }
}

// Multiplies both matrices by the same delta, which keeps matrix equal to localMatrix *
// referenceMatrix * parent: the product only gains the delta at its left end. An identity delta
// changes neither matrix but sends the transform again, which duplicate_nodes relies on.
bool tvkScene_manager::transform_node(VNode* node, const tvkMatrix& delta, bool fast)
{
    if (!node)
        return false;
    node = node->transformNode();
    node->matrix = delta * node->matrix;
    node->localMatrix = delta * node->localMatrix;
    apply_node_transform(node, delta, true, fast);
    return true;
}

void tvkScene_manager::node_matrices(VNode* node, tvkMatrix& world, tvkMatrix& local) const
{
    if (!node)
        return;
    node = node->transformNode();
    world = node->matrix;
    local = node->localMatrix;
}

void tvkScene_manager::set_node_matrices(VNode* node, const tvkMatrix& world, const tvkMatrix& local)
{
    if (!node)
        return;
    node = node->transformNode();
    // Saved before the overwrite, because the delta is worked out from the old and new local
    // matrices: delta * previousLocal gives local.
    const tvkMatrix previousLocal = node->localMatrix;
    node->matrix = world;
    node->localMatrix = local;
    apply_node_transform(node, local * inverted(previousLocal), true, false);
}

// Splits the placement relative to the parent into the values that set_node_transform_components
// takes back. The smallest axis scale becomes uniformScale and the ratios are measured against it:
// scales 2, 4, 6 give 2 and the ratios 1, 2, 3.
bool tvkScene_manager::node_transform_components(VNode* node, double scaleRatios[3], double rotation[3],
                                                 double translation[3], float& uniformScale) const
{
    if (!node)
        return false;
    node = node->transformNode();
    const tvkMatrix x = node->localMatrix * node->referenceMatrix;
    tvkVector t, r, s;
    x.get_transformation(t, r, s);
    const double moves[3] = {t.x, t.y, t.z};
    const double turns[3] = {r.x, r.y, r.z};
    const double scales[3] = {s.x, s.y, s.z};
    // Magnitudes only, so a mirrored axis keeps its sign in the ratio: scales -2, 4, 4 give 2 and
    // -1, 2, 2. A NaN in smallest fails the test below and so counts as degenerate too.
    float smallest = std::min({std::fabs(float(s.x)), std::fabs(float(s.y)), std::fabs(float(s.z))});
    // A degenerate transform (an axis scaled to nothing) has no meaningful ratios.
    const bool degenerate = !(smallest >= 1e-12f);
    for (int i = 0; i < 3; ++i) {
        translation[i] = std::fabs(moves[i]) < 1e-5 ? 0.0 : moves[i];
        rotation[i] = turns[i] * kDegreesPerRadian;
        scaleRatios[i] = degenerate ? 1.0 : scales[i] / smallest;
    }
    uniformScale = smallest;
    return true;
}

// Checks its input and both inversions before writing, so a false result leaves the node as it
// was.
bool tvkScene_manager::set_node_transform_components(VNode* node, const double scaleRatios[3],
                                                     const double rotation[3], const double translation[3],
                                                     float uniformScale)
{
    if (!node)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(scaleRatios[i]) || !std::isfinite(rotation[i]) || !std::isfinite(translation[i]))
            return false;
    if (!std::isfinite(uniformScale))
        return false;
    node = node->transformNode();
    tvkMatrix m;
    // Scale, then rotation in degrees, then translation, the parts that node_transform_components
    // reports. A uniformScale of 2 with ratios 1, 2, 3 scales the axes by 2, 4, 6.
    m.scale(uniformScale * scaleRatios[0], uniformScale * scaleRatios[1], uniformScale * scaleRatios[2]);
    m.rotate_deg(rotation[0], rotation[1], rotation[2]);
    m.translate(translation[0], translation[1], translation[2]);
    tvkMatrix reference = node->referenceMatrix;
    tvkMatrix local = node->localMatrix;
    // A singular current transform cannot be divided out: refuse rather than write garbage.
    if (!reference.invert() || !local.invert())
        return false;
    // m is the wanted value of localMatrix * referenceMatrix. Taking off the reference gives the
    // new local matrix, and taking off the old local leaves the delta. With plain scales: m 12,
    // reference 2 and local 3 give delta 2, so local becomes 6 and 6 * 2 is 12 again.
    const tvkMatrix delta = m * reference * local;
    node->matrix = delta * node->matrix;
    node->localMatrix = delta * node->localMatrix;
    apply_node_transform(node, delta, true, false);
    return true;
}

// Clears localMatrix and keeps what comes from the reference and the parent. Nodes with no
// transform pass the reset to their children; the descent ends at the first node that carries one.
void tvkScene_manager::reset_node_transform(VNode* node)
{
    if (!node)
        return;
    if (!carriesTransform(node)) {
        for (VNode* child : node->children)
            reset_node_transform(child);
        return;
    }
    // Must be taken before localMatrix is cleared. On the left of matrix it cancels the local
    // part: inverse * local * reference * parent leaves reference * parent.
    const tvkMatrix inverse = inverted(node->localMatrix);
    node->localMatrix = tvkMatrix();
    node->matrix = inverse * node->matrix;
    apply_node_transform(node, inverse, true, false);
}

void tvkScene_manager::reset_transforms(const std::vector<VNode*>& nodes)
{
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    for (VNode* node : nodes) {
        if (!node)
            continue;
        node = node->transformNode();
        recordPlacement(undo, UndoReset, node);
        reset_node_transform(node);
    }
    if (undo)
        undo->endGroup();
    refreshMoveTool(context);
}

bool tvkScene_manager::place_nodes(const std::vector<VNode*>& nodes, bool snapToGround, bool centre)
{
    double low[3] = {1e20, 1e20, 1e20};
    double high[3] = {-1e20, -1e20, -1e20};
    bool any = false;
    // bounds() stands on the left of ||, so it runs for each node even once any is true; low and
    // high gather the joint box.
    for (VNode* node : nodes)
        if (node)
            any = node->bounds(low, high) || any;
    if (!any)
        return false;
    // One shift is worked out from the joint box, not one for each node. A box over x 2 to 6 with
    // its bottom at y 3 moves by -4 in x when centred and by -3 in y when put on the ground.
    tvkMatrix shift;
    if (centre)
        shift.translate(-(low[0] + high[0]) / 2.0, 0.0, -(low[2] + high[2]) / 2.0);
    if (snapToGround)
        shift.translate(0.0, -low[1], 0.0);
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    for (VNode* node : nodes) {
        if (!node)
            continue;
        node = node->transformNode();
        recordPlacement(undo, UndoMoveModel, node);
        const tvkMatrix world = node->matrix;
        // The delta that, applied in the node's own frame, moves its placement by the shift.
        const tvkMatrix delta = world * shift * inverted(world);
        node->localMatrix = delta * node->localMatrix;
        node->matrix = delta * node->matrix;
        apply_node_transform(node, delta, true, false);
    }
    if (undo)
        undo->endGroup();
    refreshMoveTool(context);
    return true;
}

// Scales the engine groups first and lets the nodes read the result back, then scales the viewing
// camera and the camera items. A factor of 0 or a non-finite one is refused before the renderer is
// paused.
void tvkScene_manager::scale_scene(float factor)
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!scene || !std::isfinite(factor) || factor == 0.0f)
        return;
    tvkMatrix uniform;
    uniform.scale(factor, factor, factor);
    renderApi->set_paused(true, true);
    if (!topNodes.empty()) {
        // Only the groups directly under the first top node are scaled; what lies deeper follows
        // through its parents. The factor stands on the right, so it also scales the offset: with
        // factor 2 a group at x 5 moves to x 10 and doubles in size.
        for (VNode* child : topNodes.front()->children) {
            tvkGroup* group = child->type == NodeGroup ? child->engineGroup() : nullptr;
            if (!group)
                continue;
            tvkMatrix local;
            std::copy(group->local, group->local + 16, local.data());
            group->set_local_transform((local * uniform).data());
            tvkMatrix texture;
            std::copy(group->texture, group->texture + 16, texture.data());
            group->set_texture_transform((texture * uniform).data());
        }
    }
    if (tvkRender* render = tvk_get_scene_render(scene))
        render->update(tvkUPDATE_GEOMETRY);
    // The nodes stay (the tree's rows, the selection and the undo steps keep pointing at
    // them): they take the engine's new placements.
    tvk_scene_hierarchy_update_locations(scene);
    for (VNode* top : topNodes)
        top->reloadMatrices(false);
    renderApi->set_paused(false, true);
    // The root's placement is unchanged; setting it again makes the engine take up the new scale.
    if (!topNodes.empty() && topNodes.front()->engineGroup())
        renderApi->set_group_transform(topNodes.front()->engineGroup(), topNodes.front()->localMatrix.data(),
                                       false);

    if (VCameraContext* camera = context ? context->camera() : nullptr) {
        const float* position = camera->position();
        camera->setPosition(tvkVector(position[0] * factor, position[1] * factor, position[2] * factor));
        const float* lookAt = camera->record().lookAt;
        camera->setLookAtPoint(lookAt[0] * factor, lookAt[1] * factor, lookAt[2] * factor);
    }
    for (VNode* node : cameraNodes) {
        tvkCamera* engineCamera = node->item ? node->item->camera : nullptr;
        if (!engineCamera)
            continue;
        tvkMatrix m;
        std::copy(engineCamera->matrix, engineCamera->matrix + 16, m.data());
        m *= uniform;
        std::copy(m.data(), m.data() + 16, engineCamera->matrix);
    }
}

bool tvkScene_manager::node_center(VNode* node, double centre[3]) const
{
    double low[3] = {1e20, 1e20, 1e20};
    double high[3] = {-1e20, -1e20, -1e20};
    if (!node || !node->bounds(low, high))
        return false;
    for (int i = 0; i < 3; ++i)
        centre[i] = (low[i] + high[i]) / 2.0;
    return true;
}

namespace
{

// The instance object that owns an object: itself when it is one, else an instance showing it.
tvkObject* ownerInstance(tvkScene* scene, tvkObject* object)
{
    // Null comes back as null, so callers test the object before they read an id from the result.
    if (!object || (object->flags & tvkOBJECT_INSTANCE))
        return object;
    // Climbs from the object's item to the group that owns it and on to the item holding that
    // group, so the nearest instance wins.
    for (tvkGroup_item* item = object->item; item && item->owner; item = item->owner->holding_item)
        if (item->object && (item->object->flags & tvkOBJECT_INSTANCE))
            return item->object;
    (void)scene;
    return object;
}

} // namespace

// False means there is no scene or the id names no object. An object for which the engine has no
// box gives a zero box and true, so callers such as export_bounds still count it.
bool tvkScene_manager::object_bounds(int objectId, double min[3], double max[3]) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    if (!object)
        return false;
    double ownLow[3], ownHigh[3];
    if (!renderApi->get_object_bounds(objectId, ownLow, ownHigh)) {
        std::fill(min, min + 3, 0.0);
        std::fill(max, max + 3, 0.0);
        return true;
    }
    // The engine answers with the geometry's own box: the world matrix of the instance that
    // places the object carries it into the scene. Its node has it at once; the engine's object
    // only once the render thread has run the move.
    const tvkObject* placing = ownerInstance(scene, object);
    tvkMatrix world;
    if (const VNode* node = node_by_object_id(placing->id))
        world = node->matrix;
    else if (placing->has_transform)
        std::copy(placing->full, placing->full + 16, world.data());
    VNode::worldBox(world, ownLow, ownHigh, min, max);
    return true;
}

// An object inside an instance answers with the box of the instance object, not its own.
bool tvkScene_manager::owner_object_bounds(int objectId, double min[3], double max[3]) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    if (!object)
        return false;
    return object_bounds(ownerInstance(scene, object)->id, min, max);
}

// Gives the engine's box as it is, with no world matrix applied, and false where the engine has
// none.
bool tvkScene_manager::owner_object_own_bounds(int objectId, double min[3], double max[3]) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    return object && renderApi->get_object_bounds(ownerInstance(scene, object)->id, min, max);
}

VNode* tvkScene_manager::selectable_node_of_object(int objectId) const
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    if (!object)
        return nullptr;
    VNode* node = node_by_object_id(ownerInstance(scene, object)->id);
    if (node && node->parent && node->parent->isOneUnit())
        return node->parent;
    return node;
}

bool tvkScene_manager::apply_object_matrix(int objectId, const tvkMatrix& world)
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    tvkObject* object = scene ? tvk_object_from_id(scene, objectId) : nullptr;
    VNode* node = object ? node_by_object_id(ownerInstance(scene, object)->id) : nullptr;
    if (!node)
        return true;
    // The whole placement goes into matrix and the local part becomes identity, for the node and
    // the engine alike.
    node->localMatrix = tvkMatrix();
    node->matrix = world;
    renderApi->set_object_transform(objectId, world.data(), tvkMatrix().data(), false);
    node->notifyTransformChanged();
    return true;
}
