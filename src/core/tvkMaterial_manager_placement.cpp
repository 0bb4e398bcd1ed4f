// Placement of maps and labels on the edited object: the aspect of a newly loaded image, a
// point picked in the realtime view, and a reset that fits a map to the object.
// Engine render headers first: they use names Qt defines as macros ("slots").
#include "render/tvk_render_state.h"

#include "VContext.h"
#include "tvkMaterial_edit_values.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "math/tvk_matrix.h"
#include "math/tvk_vector.h"
#include "base/tvk_ray.h"
#include "tvkRT_api.h"
#include "tvkRT_pick.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "shading/tvk_info_shader.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace edit_values;

namespace
{

tvkMatrix matrixFromValues(const double values[16])
{
    tvkMatrix matrix;
    std::memcpy(matrix.m, values, sizeof matrix.m);
    return matrix;
}

tvkVector vector_of(const double values[3])
{
    return {values[0], values[1], values[2]};
}

} // namespace

void load_texture_map_image(tvkMaterial_texture* record, const QString& path, VContext* /*context*/,
                            bool reset)
{
    if (!record)
        return;
    const QByteArray utf8 = path.toUtf8();
    char found[1024];
    const char* file = tvk_fpath(utf8.constData(), found, sizeof found) ? found : utf8.constData();
    std::unique_ptr<tvkImage> image = utf8.isEmpty() ? nullptr : tvk_image_read(file);
    if (image && image->width > 0 && image->height > 0) {
        record->image_width = image->width;
        record->image_height = image->height;
        if (reset || record->path.isEmpty()) {
            record->scale_u = 1.0f;
            record->scale_v = float(image->height) / float(image->width);
            record->scale_locked = true;
        }
    } else {
        record->scale_u = record->scale_v = 1.0f;
        record->image_width = record->image_height = 1;
    }
    record->path = path;
}

bool tvkMaterial_manager::place_texture_at_pixel(tvkMaterial_texture* record, int x, int y)
{
    if (!record || !record->edit)
        return false;
    if (record->projection == ProjectionPlanar) {
        place_texture_at_hit(record, x, y, false);
        return false;
    }
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    tvkRT_pick pick;
    if (!scene || !scene->pick_hit(x, y, &pick) || !pick.ray || !pick.ray->hit_object)
        return false;
    tvkMaterial* hit = tvkRT_picked_material(pick.ray);
    if (!hit || hit->id != material_id())
        return false;
    float uv[2] = {0.0f, 0.0f};
    if (tvk_call_info_shader(pick.ray, record->edit->shader, tvkINFO_TEXTURE_UV, uv)) {
        if (!record->procedural) {
            const float u = uv[0] + (record->projection == ProjectionCylindrical ? record->shift_u : 0.0f);
            record->shift_u = u - 0.5f;
            record->shift_v = uv[1] - 0.5f;
            emit texturePositionChanged(record);
            return true;
        }
        double projection = 0.0, shiftU = 0.0, shiftV = 0.0;
        if (!read_number(record->edit, "uvmap_projection", projection) ||
            !read_number(record->edit, "uvmap_shift_u", shiftU) ||
            !read_number(record->edit, "uvmap_shift_v", shiftV))
            return false;
        write_number(record->edit, "uvmap_shift_u",
                     uv[0] + (std::lround(projection) == long(ProjectionCylindrical) ? shiftU : 0.0) - 0.5);
        write_number(record->edit, "uvmap_shift_v", uv[1] - 0.5);
        return true;
    }
    // No UV here: a planar placement through the hit point, keeping the map's rotation.
    tvkVector translation, rotation, scale;
    record->placement.get_transformation(translation, rotation, scale);
    const tvkObject* object = pick.ray->hit_object;
    tvkMatrix turn;
    turn.rotate(rotation.x, rotation.y, rotation.z);
    tvkMatrix stored = matrixFromValues(object->local);
    stored.invert();
    const tvkVector q =
        stored.transform_pos(turn.transform_pos(matrixFromValues(object->full).transform_pos(pick.ray->P)));
    record->placement = turn;
    record->placement.translate(-q);
    tvk_warning("Could not extract texture location for %s\n", record->path.toLatin1().constData());
    return false;
}

bool tvkMaterial_manager::place_texture_at_hit(tvkMaterial_texture* record, int x, int y, bool force)
{
    if (!record || !record->edit)
        return false;
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    tvkRT_pick pick;
    if (!scene || !scene->pick_hit(x, y, &pick) || !pick.ray || !pick.ray->hit_object)
        return false;
    const tvkRay& ray = *pick.ray;
    if (!force) {
        const tvkMaterial* hit = tvkRT_picked_material(pick.ray);
        if (!hit || hit->id != material_id())
            return false;
    }
    // The frame the placement lives in: the instance's when the object carries its own
    // transform, else the world.
    tvkMatrix frame;
    if (ray.hit_instance && ray.hit_instance_transform &&
        (ray.hit_object->flags & (tvkOBJECT_CHILD_LOCAL | tvkOBJECT_INSTANCE)))
        frame = *ray.hit_instance_transform * matrixFromValues(ray.hit_instance->local);
    tvkMatrix inverse = frame;
    inverse.invert();

    const tvkVector p = frame.transform_pos(ray.P);
    record->placement = tvkMatrix();
    record->placement.translate(-p);
    tvkVector facing = ray.N;
    if (dot(facing, ray.direction) > 0.0)
        facing = -facing;
    const tvkVector n = inverse.transform_normal(facing);
    if (tvkCamera* camera = tvk_camera_get(api ? api->scene() : nullptr)) {
        double position[3], direction[3], up[3];
        camera->get_position_direction_up(position, direction, up);
        const tvkVector d = frame.transform_dir(vector_of(up));
        const tvkVector u = cross(d, n).normalized();
        const tvkVector nn = n.normalized();
        const tvkVector v = cross(nn, u);
        tvkMatrix basis;
        basis.set_basis(nn, u, v);
        const double s = 1.0 / double(float(inverse.largest_scale_factor()));
        basis.scale(s, s, s);
        basis.invert();
        basis.translate(0.0, 0.5, 0.5);
        record->placement = record->placement * basis;
    } else {
        const tvkVector unflipped = inverse.transform_normal(ray.N).normalized();
        if (unflipped.x < 1.0)
            record->placement.rotate_around_axis(std::acos(unflipped.x),
                                                 tvkVector{0.0, unflipped.z, -unflipped.y});
    }
    record->shift_u = record->shift_v = 0.0f;
    record->projection = ProjectionPlanar;
    emit texturePositionChanged(record);
    return true;
}

void tvkMaterial_manager::fit_texture_to_object(tvkMaterial_texture* record)
{
    tvkScene* scene = api ? api->scene() : nullptr;
    tvkObject* object = scene && object_id != -1 ? tvk_object_from_id(scene, object_id) : nullptr;
    if (!record || !object)
        return;
    record->placement = tvkMatrix();
    // The owning instance's geometry box, or the object's own, in the space `world` places.
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    if (!manager || !manager->owner_object_own_bounds(object_id, low, high))
        object->get_bounds(low, high);
    const tvkVector boxLow = vector_of(low);
    const tvkVector boxHigh = vector_of(high);
    const tvkVector centre = (boxLow + boxHigh) * 0.5;
    const tvkMatrix world = matrixFromValues(object->full);
    int projection = record->projection;
    if (projection == ProjectionUV) {
        record->shift_u = record->shift_v = 0.0f;
        projection = -1;
    }
    switch (projection) {
    case ProjectionBox:
    case ProjectionSpherical:
    case ProjectionCylindrical: {
        double local[3];
        const tvkVector inner =
            object->item && object->item->get_local_center(local) ? vector_of(local) : centre;
        const tvkVector l = matrixFromValues(object->local).transform_pos(inner);
        record->placement.translate(l - world.transform_pos(centre));
        record->two_sided = true;
        if (projection == ProjectionSpherical) {
            record->shift_u = record->shift_v = 0.0f;
            record->scale_u = record->scale_v;
        } else {
            record->shift_u = record->shift_v = -0.5f;
        }
        if (projection == ProjectionCylindrical) {
            const double diagonal = (boxHigh - boxLow).length();
            record->scale_v =
                float(diagonal * (std::numbers::pi / double(std::sqrt(3.0f)))) * record->scale_u;
        }
        break;
    }
    default: {
        // Centre the map on the object as seen in the view.
        double objectLow[3], objectHigh[3];
        tvkVector worldCentre = world.transform_pos(centre);
        if (manager && manager->object_bounds(object_id, objectLow, objectHigh))
            worldCentre = (vector_of(objectLow) + vector_of(objectHigh)) * 0.5;
        double point[3] = {worldCentre.x, worldCentre.y, worldCentre.z};
        double px = 0.0, py = 0.0;
        if (tvk_pixel_location(scene, point, &px, &py))
            place_texture_at_pixel(record, int(px), int(py));
        break;
    }
    }
    rebuild_composite();
    api->wait_for_commands();
}
