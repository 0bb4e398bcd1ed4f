// What the engine keeps per scene for tracing: the compiled render scene, the primary ray of
// every thread slot, the renderers and samplers, and the installed illumination.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/tvk_path_tracer.h"
#include "render/tvk_render_gate.h"
#include "render/tvk_thread_state.h"
#include "scene/tvk_scene_attachment.h"
#include "base/tvk_types.h"

class tvkIllum_api;
class tvkImage_sampler;
class tvkRender_scene;
class tvkAccel_device;

// Updates and tracing. Everything that traces the compiled scene does so inside the state's
// gate: the engine's samplers enter it per worker for a whole render, the realtime renderer's
// workers per pass, and every tracing call of a ray (tvkRay, shadows, photons, the default
// illumination) enters it for the call when its thread is not inside already. An update
// (tvk_render_prepare, tvk_render_refit, tvk_render_discard) takes the gate: it waits until
// no thread is inside, changes the compiled scene in place and lets them in again. So
// updates happen between passes, never under a running one, without callers pausing their
// workers themselves. A thread must not wait for another thread's tracing while inside.
struct tvkRender_state : tvkScene_attachment {
    std::recursive_mutex lock;
    tvkRender_gate gate;
    // The engine's one Embree device, made at the first prepare and kept.
    std::shared_ptr<tvkAccel_device> device;

    // Meshes of at least this many triangles get a quick first build (0: none); see
    // tvk_render_set_quick_builds.
    int quick_build_triangles = 0;
    // Scenes compiled from now on are flattened; see tvk_render_set_flatten.
    bool flatten = false;

    // Built by tvk_render_prepare; nullptr until then.
    std::unique_ptr<tvkRender_scene> compiled;
    // Set when the scene was cleared: the next prepare compiles from nothing. The compiled
    // scene finds meshes and instances by the addresses of the scene's objects and arrays,
    // which a cleared scene's successors may take again.
    std::atomic<bool> scene_cleared{false};
    std::unique_ptr<tvkPath_tracer> tracer;
    tvkPath_settings settings;
    int width = 640, height = 480; // image the primary rays are made for
    std::string scene_folder;

    std::vector<std::unique_ptr<tvkRay>> primary_rays; // one per thread slot
    std::vector<std::unique_ptr<tvkThread_state>> thread_states;

    struct Renderer {
        tvkIllum_api* illum = nullptr;
        tvkImage_sampler* sampler = nullptr;
    };
    std::map<std::string, Renderer> renderers;
    std::vector<tvkImage_sampler*> samplers;
    // Read on every photon without a lock; written under `lock`.
    std::atomic<tvkIllum_api*> installed_illum{nullptr};
    tvkImage_sampler* current_sampler = nullptr;
    std::unique_ptr<tvkIllum_api> default_illum;
    std::unique_ptr<tvkImage_sampler> default_sampler;

    // The last image the default sampler rendered: rgba floats, bottom row first.
    std::vector<float> image;
    int image_width = 0, image_height = 0;
};

// The scene's state, made on first use (with the default renderer "globillum" registered).
tvkRender_state& tvk_render_state(tvkScene* scene);
// Tells the tracer which illumination is installed (the engine's default or the program's).
void tvk_render_state_illumination_changed(tvkScene* scene, tvkRender_state& state);
// Frees the scene's state now (the scene frees it as it ends).
void tvk_render_state_release(tvkScene* scene);

// Compiles the scene for tracing at the given image size (0 = the options' size). Call
// after loading and after every change of geometry, lights, materials, environment or camera.
// A scene prepared before is updated in place: moved and hidden objects only move or hide
// their instances (no mesh copied, no mesh BVH built), changed meshes alone are built again,
// the environment and backplate only when their settings changed; materials, lights and the
// camera are compiled again. False when the scene cannot be rendered (no usable camera).
bool tvk_render_prepare(tvkScene* scene, int width = 0, int height = 0);
// Re-reads transforms and visibility after objects moved or were hidden (update 0x40 / 2):
// the update of tvk_render_prepare at the prepared size; false when nothing was prepared.
bool tvk_render_refit(tvkScene* scene);
// Drops the compiled scene, so the next prepare compiles it from nothing.
void tvk_render_discard(tvkScene* scene);

// Below this size a mesh's full-quality build takes a tenth of a second or less: not worth a
// quick one first.
constexpr int tvkQUICK_BUILD_TRIANGLES = 500'000;
// For interactive rendering: from the next prepare on, meshes of at least min_triangles
// triangles are first built quickly, so the first frames come sooner (their rays are slower,
// and ties between neighbouring triangles may be settled otherwise), and built again at full
// quality in the background; tvk_render_adopt_full_builds swaps those in. 0 (the default)
// builds every mesh at full quality at once.
void tvk_render_set_quick_builds(tvkScene* scene, int min_triangles);
// For renders of a scene as it stands (one image per start): scenes compiled from the next
// full compile on trace objects placed once and not moving in one tree, without the instance
// level. Updates still work, but the first move, hide or show of such an object builds its
// mesh's tree and the flat tree again: not for interactive use.
void tvk_render_set_flatten(tvkScene* scene, bool flatten);
// Swaps in the full builds finished in the background, as an update (it takes the gate;
// cheap when none is ready). With `wait`, waits for every one still to come first, so that
// what follows traces exactly the trees a full build gives: final renders call it before
// they start. True when a tree changed.
bool tvk_render_adopt_full_builds(tvkScene* scene, bool wait);

// View pixel of a world point through the current camera (origin top-left, y down).
bool tvk_pixel_location(tvkScene* scene, const double point[3], double* x, double* y);
