/*
 * Supplies the do-nothing base of the illumination interface and the functions that choose which
 * illumination a scene uses. Installing swaps a pointer in the scene's render state, and photon
 * queries go through whichever one is installed at that moment.
 */
#include "render/tvk_illum_api.h"

#include "base/tvk_ray.h"
#include "render/tvk_render_state.h"

// The base answers "no light": the program's subclasses override what they provide.
int tvkIllum_api::illuminate(float colour[3], tvkRay*, void*)
{
    colour[0] = colour[1] = colour[2] = 0.f;
    return 0;
}
int tvkIllum_api::ambient(float colour[3], tvkRay*, void*)
{
    colour[0] = colour[1] = colour[2] = 0.f;
    return 0;
}
int tvkIllum_api::locate_photons(tvkRay*, int, float, int, float*, tvkPhoton**)
{
    return 0;
}
void tvkIllum_api::store_photon(const float*, tvkRay*) {}
void tvkIllum_api::initialise(tvkScene*) {}
void tvkIllum_api::release(tvkScene*) {}
bool tvkIllum_api::build_photon_maps(tvkScene*)
{
    return true;
}
void tvkIllum_api::delete_photon_maps(tvkScene*) {}
bool tvkIllum_api::engine_shades_camera_hits() const
{
    return false;
}
tvkIllum_api::~tvkIllum_api() = default;

// Stores the bare pointer, so api has to stay alive while it is installed. The change is announced
// under the same lock as the swap.
void tvk_install_illum_api(tvkScene* scene, tvkIllum_api* api)
{
    if (!scene)
        return;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.installed_illum.store(api ? api : state.default_illum.get());
    tvk_render_state_illumination_changed(scene, state);
}

tvkIllum_api* tvk_installed_illum_api(tvkScene* scene)
{
    if (!scene)
        return nullptr;
    // Read without the lock: the pointer is atomic, and acquire makes what was written before the
    // store visible here.
    return tvk_render_state(scene).installed_illum.load(std::memory_order_acquire);
}

tvkIllum_api* tvk_default_illum_api(tvkScene* scene)
{
    return scene ? tvk_render_state(scene).default_illum.get() : nullptr;
}

int tvk_locate_photons(tvkRay* hit, int map, float radius, int count, float* distances, tvkPhoton** photons)
{
    // Unusable arguments end here, so implementations get a hit with a scene, a positive count and
    // both output arrays. The radius is passed on unchecked.
    if (!hit || !hit->scene || count <= 0 || !distances || !photons)
        return 0;
    tvkIllum_api* illum = tvk_installed_illum_api(hit->scene);
    return illum ? illum->locate_photons(hit, map, radius, count, distances, photons) : 0;
}
