/*
 * Keeps a scene's cameras as a singly linked chain whose head is the current camera, so choosing a
 * camera means relinking it to the front. Lookup, removal and reordering walk the chain from
 * scene->cameras; when it is empty, the lookup without a name falls back to the scene's default
 * camera, while the count is 0. The frame functions work on one camera: they apply its matrix,
 * check that direction and up span a view, or slide its position sideways.
 */
#include "scene/tvk_camera.h"

#include <cmath>
#include <cstring>

#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

tvkCamera::tvkCamera()
{
    // The class gives matrix no initial values, so the world-space frame would otherwise be
    // computed from undefined numbers.
    tvk_m16_identity(matrix);
}

tvkCamera& tvkCamera::operator=(const tvkCamera& other)
{
    if (this == &other)
        return *this;
    // Name and chain link stay: the program copies cameras over each other in place.
    std::memcpy(position, other.position, sizeof position);
    std::memcpy(direction, other.direction, sizeof direction);
    std::memcpy(up, other.up, sizeof up);
    std::memcpy(look_at, other.look_at, sizeof look_at);
    std::memcpy(half_angles, other.half_angles, sizeof half_angles);
    orthographic = other.orthographic;
    std::memcpy(window, other.window, sizeof window);
    changed = other.changed;
    flags = other.flags;
    tvk_m16_copy(matrix, other.matrix);
    // Shaders, pixel buffer and animations are copied as pointers: afterwards both cameras refer
    // to the same objects.
    lens = other.lens;
    environment = other.environment;
    pixel = other.pixel;
    pixel_buffer = other.pixel_buffer;
    std::memcpy(pivot, other.pivot, sizeof pivot);
    has_pivot = other.has_pivot;
    animations = other.animations;
    std::memcpy(further, other.further, sizeof further);
    extra = other.extra;
    return *this;
}

void tvkCamera::get_position_direction_up(double p[3], double d[3], double u[3]) const
{
    tvk_m16_transform_point(matrix, position, p);
    // Directions: the 3 x 3 part only.
    const double zero[3] = {0.0, 0.0, 0.0};
    // Subtracting the transformed origin cancels the matrix's translation. The results are not
    // normalized, so a scale in the matrix shows up in their lengths.
    double origin[3], tip[3];
    tvk_m16_transform_point(matrix, zero, origin);
    tvk_m16_transform_point(matrix, direction, tip);
    for (int i = 0; i < 3; ++i)
        d[i] = tip[i] - origin[i];
    tvk_m16_transform_point(matrix, up, tip);
    for (int i = 0; i < 3; ++i)
        u[i] = tip[i] - origin[i];
}

tvkCamera* tvk_camera_get(tvkScene* scene)
{
    if (!scene)
        return nullptr;
    return scene->cameras ? scene->cameras : scene->default_camera();
}

tvkCamera* tvk_camera_get(tvkScene* scene, const char* name)
{
    if (!scene || !name)
        return nullptr;
    for (tvkCamera* c = scene->cameras; c; c = c->next)
        if (c->name == name)
            return c;
    return nullptr;
}

tvkCamera* tvk_camera_default(tvkScene* scene)
{
    return scene ? scene->default_camera() : nullptr;
}

void tvk_camera_add(tvkScene* scene, tvkCamera* camera, bool make_current)
{
    if (!scene || !camera)
        return;
    // The camera must not be in a chain already: clearing its link would cut off whatever follows
    // it.
    camera->next = nullptr;
    tvkCamera** link = &scene->cameras;
    while (*link)
        link = &(*link)->next;
    *link = camera;
    if (make_current)
        tvk_camera_use(scene, camera);
}

bool tvk_camera_use(tvkScene* scene, tvkCamera* camera)
{
    if (!scene || !camera)
        return false;
    // Walking the address of each link lets the head be unlinked like any other camera. With the
    // chain A, B, C, using C gives C, A, B; a camera that is not in the chain changes nothing and
    // yields false.
    for (tvkCamera** link = &scene->cameras; *link; link = &(*link)->next) {
        if (*link != camera)
            continue;
        *link = camera->next;
        camera->next = scene->cameras;
        scene->cameras = camera;
        return true;
    }
    return false;
}

bool tvk_camera_use(tvkScene* scene, const char* name)
{
    return tvk_camera_use(scene, tvk_camera_get(scene, name));
}

bool tvk_camera_remove(tvkScene* scene, const char* name)
{
    if (!scene || !name)
        return false;
    for (tvkCamera** link = &scene->cameras; *link; link = &(*link)->next) {
        tvkCamera* camera = *link;
        if (camera->name != name)
            continue;
        *link = camera->next;
        // Pointers to this camera held elsewhere dangle from here on. If it was the head, the next
        // camera has already become current; of several cameras with the same name, just the first
        // is removed.
        delete camera;
        return true;
    }
    return false;
}

void tvk_camera_shift(tvkCamera* camera, double dx)
{
    if (!camera)
        return;
    // right = direction x up, the image's right as the camera rays make it.
    const double* d = camera->direction;
    const double* u = camera->up;
    // With the default direction (0, 0, 1) and up (0, 1, 0) this is (-1, 0, 0), so dx = 0.5 lowers
    // position x by 0.5. Dividing by the length below makes dx a distance whatever the lengths of
    // direction and up; direction and look_at stay as they are.
    double right[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const double length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    if (length <= 0.0)
        return;
    for (int i = 0; i < 3; ++i)
        camera->position[i] += dx * right[i] / length;
    camera->changed = 1;
}

void tvk_camera_update_transform(tvkCamera* camera)
{
    // Computes nothing here: it just marks the camera as changed.
    if (camera)
        camera->changed = 1;
}

namespace
{

double length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

bool finite3(const double v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

const char* tvk_camera_frame_fault(const tvkCamera& camera)
{
    if (!finite3(camera.position) || !finite3(camera.direction) || !finite3(camera.up))
        return "its position, direction or up is not a finite number";
    // Finite components can still overflow when squared, hence the extra finite tests on both
    // lengths.
    const double d = length(camera.direction);
    const double u = length(camera.up);
    if (!(d > 0.0) || !std::isfinite(d))
        return "its direction is zero";
    // The view's side axis is up x direction: with the two along one line there is none.
    const double side[3] = {camera.up[1] * camera.direction[2] - camera.up[2] * camera.direction[1],
                            camera.up[2] * camera.direction[0] - camera.up[0] * camera.direction[2],
                            camera.up[0] * camera.direction[1] - camera.up[1] * camera.direction[0]};
    // The side axis is d * u * sine of the angle between the two, so the limit asks for a sine
    // above 1e-6 at any vector length. Direction (0, 0, 1) with up (0, 2, 0) gives a side of
    // length 2 against a limit of 2e-6 and passes.
    if (!(u > 0.0) || !std::isfinite(u) || !(length(side) > 1e-6 * d * u))
        return "its up is zero or along its direction";
    return nullptr;
}

int tvk_camera_count(tvkScene* scene)
{
    int n = 0;
    for (tvkCamera* c = scene ? scene->cameras : nullptr; c; c = c->next)
        ++n;
    return n;
}
