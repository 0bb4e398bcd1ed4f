/*
 * Borrows the scene from the realtime view for one pick: begin pauses the API, saves the bounce
 * count and illumination, installs its own and picks; end restores both and resumes. The saved
 * values sit in one process-wide state behind a lock, so a successful begin needs its end before
 * another can start.
 */
#include "render_api/tvkRT_probe_ray.h"

#include <mutex>
#include <numbers>

#include "defs/tvk_options.h"
#include "render/tvk_illum_api.h"
#include "tvkRT_api.h"
#include "tvkRT_pick.h"
#include "scene/tvk_scene.h"

namespace
{

class Probe_illumination : public tvkIllum_api
{
  public:
    int illuminate(float colour[3], tvkRay*, void*) override
    {
        colour[0] = colour[1] = colour[2] = 0.0f;
        return 0;
    }
    int ambient(float colour[3], tvkRay*, void*) override
    {
        // A diffuse surface reflects reflectance / π times the irradiance, so 0.5 comes out as 0.5
        // / π * π = 0.5.
        colour[0] = colour[1] = colour[2] = std::numbers::pi_v<float>;
        return 1;
    }
};

Probe_illumination g_probe_illum_api;

struct Probe_state {
    std::mutex lock;
    bool open = false;
    tvkScene* scene = nullptr;
    int ray_bounces = 0;
    tvkIllum_api* illumination = nullptr;
};

Probe_state& probe()
{
    static Probe_state state;
    return state;
}

} // namespace

tvkIllum_api* tvkRT_probe_illumination()
{
    return &g_probe_illum_api;
}

tvkRay* tvkRT_begin_probe_ray(tvkRT_api* api)
{
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return nullptr;
    Probe_state& state = probe();
    {
        std::lock_guard guard(state.lock);
        if (state.open)
            return nullptr;
        // Claimed before pausing, so a second caller is turned away without touching the saved
        // values.
        state.open = true;
    }
    api->set_paused(true, true);
    std::lock_guard guard(state.lock);
    state.scene = scene;
    state.ray_bounces = scene->options()->ray_bounces;
    scene->options()->ray_bounces = 0;
    state.illumination = tvk_installed_illum_api(scene);
    tvk_install_illum_api(scene, &g_probe_illum_api);
    tvkRT_pick pick;
    api->pick(0, 0, &pick);
    return pick.ray;
}

int tvkRT_end_probe_ray(tvkRT_api* api)
{
    Probe_state& state = probe();
    {
        std::lock_guard guard(state.lock);
        if (!state.open)
            return 0;
        // Null while a begin has claimed the probe but has saved nothing yet.
        if (state.scene) {
            state.scene->options()->ray_bounces = state.ray_bounces;
            tvk_install_illum_api(state.scene, state.illumination);
        }
        state.open = false;
        state.scene = nullptr;
    }
    if (api)
        api->set_paused(false, false);
    return 1;
}
