/*
 * Keeps one render state per scene and brings its compiled scene and path tracer up to date with
 * the scene. Prepare and refit share one routine, which updates the compiled scene in place or
 * builds a new one, then makes a new tracer over it and hands that tracer the installed
 * illumination. Where an update needs both, it takes the state's gate first and its lock second.
 * The setters only store values that a later prepare reads.
 */
#include "render/tvk_render_state.h"

#include <algorithm>
#include <mutex>

#include "defs/tvk_options.h"
#include "render/tvk_default_renderer.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_light_illumination.h"
#include "render/tvk_accel.h"
#include "base/tvk_ray.h"
#include "render/tvk_render_calls.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "scene/tvk_light.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

void on_scene_event(tvkScene* scene, int event, void*)
{
    if (event != tvkSCENE_CLEARED || !scene)
        return;
    // Only raises a flag, and only on a state that already exists; the stale compiled scene is
    // dropped by the next prepare, which holds the gate.
    if (tvkRender_state* state = scene->attachment<tvkRender_state>())
        state->scene_cleared.store(true);
}

// Tells the scene's status what the compiled scene holds (nothing once it is gone).
void report_memory(tvkScene* scene, const tvkRender_state& state)
{
    const tvkRender_scene::Memory held =
        state.compiled ? state.compiled->memory_use() : tvkRender_scene::Memory{};
    tvk_memory_report(scene, &state, tvkMEMORY_GEOMETRY, held.geometry);
    tvk_memory_report(scene, &state, tvkMEMORY_ACCELERATION, held.acceleration);
    tvk_memory_report(scene, &state, tvkMEMORY_PICTURES, held.pictures);
}

} // namespace

tvkRender_state& tvk_render_state(tvkScene* scene)
{
    // Lights and the shading layer reach the compiled scene a state keeps.
    tvk_render_install_calls();
    // One flag for the whole process: the observer serves every scene, however often this function
    // runs.
    static std::once_flag observing;
    std::call_once(observing, [] { tvk_scene_add_observer(&on_scene_event); });
    return scene->attach_once<tvkRender_state>([](tvkScene* owner) {
        auto state = std::make_unique<tvkRender_state>();
        tvk_register_default_renderer(owner, *state);
        return state;
    });
}

void tvk_render_state_release(tvkScene* scene)
{
    if (!scene)
        return;
    // Destroyed outside the scene's attachment lock: samplers may still call back into the engine.
    std::unique_ptr<tvkRender_state> state = scene->detach<tvkRender_state>();
    if (state) {
        // Dropped before the report, so that report_memory finds no compiled scene and sends
        // zeros.
        state->compiled.reset();
        report_memory(scene, *state);
        // The image's memory is reported under its own address, not the state's, so it needs its
        // own zero.
        tvk_memory_report(scene, &state->image, tvkMEMORY_FRAME_BUFFERS, 0);
    }
}

namespace
{

// The body of tvk_render_prepare; the caller holds the gate and the state's lock.
bool prepare_locked(tvkScene* scene, tvkRender_state& state, int width, int height)
{
    const tvkOptions* options = scene->options();
    // One unusable dimension replaces both: a request of 0 x 300 with options of 800 x 600 gives
    // 800 x 600, not 800 x 300. Without usable options the size falls back to 640 x 480.
    if (width <= 0 || height <= 0) {
        width = options && options->width > 0 ? options->width : 640;
        height = options && options->height > 0 ? options->height : 480;
    }
    tvkCompile_settings settings;
    settings.width = width;
    settings.height = height;
    settings.scene_folder = state.scene_folder;
    if (options && options->scene_scale > 0.f)
        settings.meter_scale = options->scene_scale;
    if (options) {
        settings.texture_filter = options->texture_filter;
        settings.image_brightness = options->gain;
        settings.image_gamma = options->gamma;
    }
    if (!state.device)
        state.device = tvkAccel_device::create();
    // Meshes replaced by geometry edits stay until a full build: rebuild once they outweigh
    // the meshes in use, and after the scene was cleared (nothing of it is in use).
    const bool cleared = state.scene_cleared.exchange(false);
    // With 1000 live triangles, 1000 retired ones are still kept; 1001 force a full build.
    if (state.compiled &&
        (cleared || state.compiled->retired_triangles() > state.compiled->live_triangles())) {
        // The tracer was made from the compiled scene, so it goes first.
        state.tracer.reset();
        state.compiled.reset();
    }
    if (state.compiled) {
        state.compiled->set_quick_builds(state.quick_build_triangles);
        state.compiled->adopt_full_builds(false); // an update anyway: take what is ready
        if (!tvk_update_compiled_scene(scene, settings, *state.compiled))
            return false;
    } else {
        // Built in a local, so a failed compile leaves the state without a compiled scene instead
        // of with a partial one.
        auto compiled = std::make_unique<tvkRender_scene>(state.device);
        compiled->set_quick_builds(state.quick_build_triangles);
        compiled->set_flatten(state.flatten);
        if (!tvk_compile_scene(scene, settings, *compiled))
            return false;
        state.tracer.reset();
        state.compiled = std::move(compiled);
    }
    // Kept for tvk_render_refit, which prepares again at this size.
    state.width = width;
    state.height = height;
    // A bounce count of 1000 becomes 256; zero or less leaves the depth already in the settings.
    if (options && options->ray_bounces > 0)
        state.settings.max_depth = std::min(options->ray_bounces, 256);
    if (options) {
        state.settings.filter = tvkFilter_sampler(options->filter.c_str(), options->filter_width);
        state.settings.indirect_clamp = options->indirect_clamp; // not positive or NaN: no limit
    }
    state.tracer = std::make_unique<tvkPath_tracer>(*state.compiled, state.settings);
    // The tracer was just replaced, so the installed illumination has to be set on the new one.
    tvk_render_state_illumination_changed(scene, state);
    return true;
}

} // namespace

bool tvk_render_prepare(tvkScene* scene, int width, int height)
{
    if (!scene)
        return false;
    tvkRender_state& state = tvk_render_state(scene);
    // Gate before lock: waiting for tracing threads to leave while holding the lock could block
    // one that needs the lock to finish.
    tvkRender_update_lock update(state.gate);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    const bool prepared = prepare_locked(scene, state, width, height);
    // Reported on failure too, since the old compiled scene may have been dropped by then.
    report_memory(scene, state);
    return prepared;
}

void tvk_render_discard(tvkScene* scene)
{
    if (!scene)
        return;
    tvkRender_state& state = tvk_render_state(scene);
    tvkRender_update_lock update(state.gate);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.tracer.reset();
    state.compiled.reset();
    report_memory(scene, state);
}

void tvk_render_state_illumination_changed(tvkScene* scene, tvkRender_state& state)
{
    // prepare_locked calls this with the lock already held, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!state.tracer)
        return;
    tvkIllum_api* installed = state.installed_illum.load();
    // No installed illumination and the engine's default both count as own, and the tracer then
    // gets null.
    const bool own = installed == nullptr || installed == state.default_illum.get();
    state.tracer->set_external_illumination(own ? nullptr : installed, scene);
}

bool tvk_render_refit(tvkScene* scene)
{
    if (!scene)
        return false;
    tvkRender_state& state = tvk_render_state(scene);
    tvkRender_update_lock update(state.gate);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!state.compiled)
        return false;
    // The stored size is always positive, so the options' size does not replace it here.
    const bool prepared = prepare_locked(scene, state, state.width, state.height);
    report_memory(scene, state);
    return prepared;
}

void tvk_render_set_quick_builds(tvkScene* scene, int min_triangles)
{
    if (!scene)
        return;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Negative counts become 0, which turns quick builds off.
    state.quick_build_triangles = std::max(0, min_triangles);
}

void tvk_render_set_flatten(tvkScene* scene, bool flatten)
{
    if (!scene)
        return;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Read only when a scene is compiled from nothing; one already compiled keeps its form through
    // updates.
    state.flatten = flatten;
}

bool tvk_render_adopt_full_builds(tvkScene* scene, bool wait)
{
    if (!scene)
        return false;
    tvkRender_state& state = tvk_render_state(scene);
    {
        // Most calls find nothing to do: no need to hold tracing back for them.
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        if (!state.compiled)
            return false;
        const tvkAccel& accel = state.compiled->accel();
        // A waiting caller cares about builds still to come, any other only about finished ones.
        if (!(wait ? accel.full_builds_pending() : accel.full_builds_ready()))
            return false;
    }
    tvkRender_update_lock update(state.gate);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // The lock was released before the gate was taken, so the compiled scene may have gone
    // meanwhile and is checked again.
    return state.compiled && state.compiled->adopt_full_builds(wait);
}

bool tvk_pixel_location(tvkScene* scene, const double point[3], double* x, double* y)
{
    if (!scene || !point || !x || !y)
        return false;
    tvkRender_state& state = tvk_render_state(scene);
    {
        // The lock ends with this block, before tvk_render_prepare takes the gate.
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        if (state.compiled)
            return state.compiled->camera().pixel_location({point[0], point[1], point[2]}, *x, *y);
    }
    if (!tvk_render_prepare(scene))
        return false;
    // Enters the gate as a tracing thread does, so no update changes the camera while it is read.
    // Another thread may have discarded the scene since the prepare, hence the second check.
    tvkRender_pass pass(&state.gate);
    return state.compiled && state.compiled->camera().pixel_location({point[0], point[1], point[2]}, *x, *y);
}
