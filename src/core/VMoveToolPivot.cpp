// The move tool's pivot, its gizmo frame, the texture placement it edits, and where the engine
// camera sees the pivot.
// The engine's render-state header goes before any Qt header (its fields are named like Qt's
// keywords).
#include "render/tvk_render_state.h"

#include "VMoveTool.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VMoveGizmoPicker.h"
#include "VNode.h"
#include "tvkMaterial_manager.h"
#include "tvkMaterial_texture.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <cmath>
#include <cstring>

namespace
{

tvkMatrix matrixOf(const double values[16])
{
    tvkMatrix matrix;
    std::memcpy(matrix.m, values, sizeof matrix.m);
    return matrix;
}

tvkMatrix pivotInverse(tvkMatrix matrix)
{
    matrix.invert();
    return matrix;
}

void store(const tvkVector& v, double out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

tvkScene* managedEngineScene(VContext* context)
{
    tvkScene_manager* manager = context->sceneManager();
    tvkRT_api* api = manager ? manager->render_api() : nullptr;
    return api ? api->scene() : nullptr;
}

// The world matrix a texture of the object is placed in: that of the first enclosing group
// treated as one unit (its parts take one placement together), else the object's own.
tvkMatrix placementWorld(const tvkObject* object)
{
    const tvkGroup* first = object->item && object->item->owner ? object->item->owner : object->holding_group;
    for (const tvkGroup* group = first; group; group = group->parent)
        if (group->flags & tvkGROUP_ONE_UNIT)
            return matrixOf(group->full);
    return matrixOf(object->full);
}

} // namespace

// The object's world matrix and the target's placement and projection; a label index outside
// the list leaves both as they were.
void VMoveTool::readTexture()
{
    tvkScene* scene = managedEngineScene(context);
    if (tvkObject* object = scene ? tvk_object_from_id(scene, texture.objectId) : nullptr)
        texture.objectWorld = placementWorld(object);
    if (const tvkMaterial_texture* record = textureTargetRecord()) {
        texture.refreshed = record->placement;
        texture.projection = record->projection;
    }
    texture.edited = texture.refreshed;
}

void VMoveTool::updatePivot()
{
    angles[0] = angles[1] = angles[2] = 0.0f;
    dragTransform = tvkMatrix();
    updateFrame(frameSource());
    if (textureMoving) {
        updateTexturePivot();
        return;
    }
    if (selectionMoving) {
        // The centre of the moved nodes' common bounding box.
        double low[3] = {1e20, 1e20, 1e20};
        double high[3] = {-1e20, -1e20, -1e20};
        bool any = false;
        for (const VNode* node : moved)
            any = node->bounds(low, high) || any;
        if (any)
            for (int axis = 0; axis < 3; ++axis)
                worldPivot[axis] = ownPivot[axis] = (low[axis] + high[axis]) / 2.0;
        return;
    }
    tvkScene_manager* scene = context->sceneManager();
    if (!scene || !scene->node_center(moved.front(), worldPivot))
        return;
    const tvkVector own =
        pivotInverse(nodeWorld).transform_pos(tvkVector{worldPivot[0], worldPivot[1], worldPivot[2]});
    store(own, ownPivot);
}

// Box, spherical and cylindrical maps turn about the object's centre, the others about the
// origin of the texture space.
void VMoveTool::updateTexturePivot()
{
    tvkScene* scene = managedEngineScene(context);
    tvkObject* object = scene ? tvk_object_from_id(scene, texture.objectId) : nullptr;
    if (!object) {
        tvk_critical("Cannot find object with id %d\n", texture.objectId);
        return;
    }
    const tvkMatrix toTexture = placementWorld(object) * texture.edited;
    texture.toTextureScale = toTexture.largest_scale_factor();
    tvkVector point{0.0, 0.0, 0.0};
    const int projection = texture.projection;
    double centre[3];
    if ((projection == ProjectionBox || projection == ProjectionSpherical ||
         projection == ProjectionCylindrical) &&
        object->item && object->item->get_local_center(centre))
        point = matrixOf(object->local).transform_pos(tvkVector{centre[0], centre[1], centre[2]});
    store(point, texture.texturePivot);
    store(point, ownPivot);
    store(pivotInverse(toTexture).transform_pos(point), worldPivot);
}

// The matrix the gizmo's axes come from: the moved node as the drag so far placed it, or the
// texture space as seen from the world.
tvkMatrix VMoveTool::frameSource() const
{
    if (textureMoving)
        return dragTransform * pivotInverse(texture.objectWorld * texture.refreshed);
    if (!globalAxes && !selectionMoving)
        return dragTransform * nodeWorld; // a local drag acts in the node's own coordinates
    return nodeWorld * dragTransform;
}

void VMoveTool::updateFrame(const tvkMatrix& from)
{
    gizmoFrame = tvkMatrix();
    double shortest = 0.0;
    for (int row = 0; row < 3; ++row) {
        const double length = std::sqrt(from.m[row][0] * from.m[row][0] + from.m[row][1] * from.m[row][1] +
                                        from.m[row][2] * from.m[row][2]);
        if (length > 0.0)
            for (int column = 0; column < 3; ++column)
                gizmoFrame.m[row][column] = from.m[row][column] / length;
        if (row == 0 || length < shortest)
            shortest = length;
    }
    compensation = selectionMoving || textureMoving || !(shortest > 0.0) ? 1.0 : 1.0 / shortest;
}

void VMoveTool::updateView()
{
    double eye[3] = {0.0, 0.0, 0.0};
    pivotSeen = viewOfPivot(worldPivot, eye, pivotAt);
    for (int axis = 0; axis < 3; ++axis)
        eyeToPivotVector[axis] = worldPivot[axis] - eye[axis];
}

bool VMoveTool::viewOfPivot(const double pivot[3], double eye[3], double pixel[2]) const
{
    tvkScene* scene = managedEngineScene(context);
    tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    if (!camera)
        return false;
    double direction[3], up[3];
    camera->get_position_direction_up(eye, direction, up);
    return tvk_pixel_location(scene, pivot, &pixel[0], &pixel[1]);
}

void VMoveTool::frameAngles(double degrees[3]) const
{
    tvkVector translation, rotation, scale;
    gizmoFrame.get_transformation(translation, rotation, scale);
    constexpr double kDegreesPerRadian = 57.29577951308232;
    degrees[0] = rotation.x * kDegreesPerRadian;
    degrees[1] = rotation.y * kDegreesPerRadian;
    degrees[2] = rotation.z * kDegreesPerRadian;
}

bool VMoveTool::gizmoCamera(VMoveGizmoCamera& out) const
{
    tvkScene* scene = managedEngineScene(context);
    tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    if (!camera)
        return false;
    camera->get_position_direction_up(out.eye, out.direction, out.up);
    out.orthographic = camera->orthographic != 0;
    for (int i = 0; i < 4; ++i)
        out.window[i] = camera->window[i];
    if (const VCameraContext* view = context->camera())
        out.fieldOfView = view->fieldOfView();
    else
        out.fieldOfView = double(camera->half_angles[0]) + double(camera->half_angles[1]);
    return true;
}
