#include "render_api/tvkRT_final_render.h"
#include "shading/tvk_camera_shader_codes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#include "defs/tvk_options.h"
#include "output/tvk_output.h"
#include "output/tvk_output_driver.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_frame_outputs.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_output_declarations.h"
#include "render_api/tvkRT_output_naming.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_camera.h"
#include "api/tvk_render.h"
#include "render/tvk_render_state.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_info_shader.h"

namespace
{

constexpr int kMaxRenderThreads = 1024;
constexpr int kWaitPolls = 3000; // 100 ms each: at most 300 s for the window's answer

int clamp_int(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

struct tvkRT_final_render::Kept {
    int width, height, threads, ambient_trace_level, max_diffuse_depth, texture_filter;
    std::string output_path;
    // The scene's own photon and motion-blur settings (a job's, or a loaded scene's), which
    // the render adds the user's choices to.
    uint8_t photons = 0, caustics = 0, motion_blur = 0;
    int32_t caustic_photons = 0;
    float shutter_open = 0.f, shutter_close = 1.f;
};

tvkRT_final_render::tvkRT_final_render(tvkRT_context* context, tvkScene* scene, bool direct)
    : m_context(context), m_scene(scene), m_direct(direct), m_gain(scene->options()->gain),
      m_gamma(scene->options()->gamma)
{
}

float tvkRT_final_render::ambient_quality(float quality)
{
    // 0 or less would make the feature size infinite; the GI tracer takes the same range.
    return std::isfinite(quality) ? std::clamp(quality, 0.01f, kMaxAmbientQuality) : 1.0f;
}

int tvkRT_final_render::default_ambient_level(bool progressive, bool sharp_shadows)
{
    // The realtime GI switch does not raise it: with the realtime cache's lookup at the hits of
    // the records' gathering rays the image came out a few per cent too dark or too bright
    // (the lookup's density estimate blurs over edges and corners), and the records cost tens
    // of times the path tracer's time for the same error. The engine's path at the camera hit
    // is unbiased and the cheapest for a given error; a trace level set by the user (the
    // realtime "indirect_trace_level") still has the caches gather that many bounces.
    if (progressive)
        return 1;
    return sharp_shadows ? 0 : 1;
}

int tvkRT_final_render::block_size(int width, int height)
{
    const long long pixels = (long long)std::max(width, 1) * std::max(height, 1);
    int size = 16;
    while (size <= 64 && pixels / ((long long)size * size) > 65536)
        size *= 2;
    return std::min(size, 64);
}

bool tvkRT_final_render::keep_outputs() const
{
    return m_context->render_parm.standalone;
}

void tvkRT_final_render::update_scene()
{
    if (tvkRender* render = m_scene->render())
        render->update(tvkUPDATE_GEOMETRY);
}

// ---------------------------------------------------------------- dispatcher

bool tvkRT_final_render::render(tvkRay* ray)
{
    // A final image is traced on full-quality trees only, never on the quick first ones the
    // interactive view may still use.
    tvk_render_adopt_full_builds(m_scene, true);
    tvk_set_render_time(m_scene, 0.0f);
    tvk_rendering_done(m_scene, false);
    m_images_failed = false;
    return m_context->render_parm.animation_rendering ? render_animation(ray) : render_still(ray);
}

bool tvkRT_final_render::render_still(tvkRay* ray)
{
    const VRender_parm& parm = m_context->render_parm;
    if (parm.animation_set_time != 0.0f && keep_outputs()) {
        tvk_animation_eval(m_scene, 0.0f);
        update_scene();
        tvk_animation_eval(m_scene, parm.animation_set_time);
        tvkRT_shader_info(ray, tvkRT_active_camera_shader(m_scene), tvkCamera_code::REFRESH, nullptr);
        tvk_call_exit_shaders_position_dependent(m_scene);
        update_scene();
    }
    const std::string title = tvkRT_image_title(m_context->output_path, parm, -1, parm.last_frame);
    bool result = render_one(ray, title, true, false, false, false);
    // A progressive image ends when the user stops it: that is its normal end, but only once
    // it rendered at all.
    if (parm.use_realtime_renderer)
        result = m_rendered;
    tvk_call_exit_shaders(m_scene);
    return result;
}

bool tvkRT_final_render::render_animation(tvkRay* ray)
{
    const VRender_parm parm = m_context->render_parm; // frames may not see it change under them
    const std::string kept_path = m_context->output_path;
    tvkOptions* options = m_scene->options();
    const float step = parm.frame_count != 0
                           ? (parm.animation_end_time - parm.animation_begin_time) / float(parm.frame_count)
                           : 0.0f;
    tvkShader* realtime = tvkRT_active_camera_shader(m_scene);
    options->animation_in_progress = 1;
    tvk_animation_eval(m_scene, 0.0f);
    update_scene();
    // A job scene's outputs are named for each frame, as the program names its own frames.
    std::optional<tvkRT_frame_outputs> declared;
    if (keep_outputs()) {
        options->keep_outputs_per_frame = 1;
        declared.emplace(m_scene);
    }
    // The title of a frame being rendered has its number, whatever kind of job it is.
    VRender_parm naming = parm;
    naming.standalone = naming.add_to_queue = false;

    bool result = true;
    for (int frame = parm.first_frame; frame <= parm.last_frame; ++frame) {
        std::atomic_ref<int32_t>(options->frame_number).store(frame, std::memory_order_release);
        // The frame's time is the engine's time base: motion blur within it counts from there.
        options->animation_time = float(frame) * step + parm.animation_begin_time;
        tvk_animation_eval(m_scene, options->animation_time);
        tvkRT_shader_info(ray, realtime, tvkCamera_code::REFRESH, nullptr);
        tvk_call_exit_shaders_position_dependent(m_scene);
        update_scene();
        m_context->output_path = tvkRT_frame_output_path(parm, frame);
        const std::string title = tvkRT_image_title(m_context->output_path, naming, frame, parm.last_frame);
        m_reopen_outputs = declared && declared->name_for_frame(frame, title);
        const bool last = frame == parm.last_frame;
        if (!render_one(ray, title, last, true, last, frame == parm.first_frame)) {
            result = false;
            break;
        }
        if (parm.first_frame_only)
            break;
    }

    options->animation_time = parm.animation_begin_time;
    tvk_animation_eval(m_scene, parm.animation_begin_time);
    tvkRT_shader_info(ray, realtime, tvkCamera_code::REFRESH, nullptr);
    update_scene();
    options->animation_in_progress = 0;
    options->keep_outputs_per_frame = 0;
    m_reopen_outputs = false;
    m_context->output_path = kept_path;
    return result;
}

// ---------------------------------------------------------------- one image

void tvkRT_final_render::set_options(bool animation_mode, bool last_frame, Kept& kept)
{
    tvkOptions* options = m_scene->options();
    VRender_parm& parm = m_context->render_parm;
    const tvkRT_opt* realtime = m_context->options();
    const bool progressive = parm.use_realtime_renderer;
    kept = {options->width,
            options->height,
            options->threads,
            options->ambient_trace_level,
            options->max_diffuse_depth,
            options->texture_filter,
            m_context->output_path};

    options->width = std::max(parm.width, 16);
    options->height = std::max(parm.height, 16);
    // The count comes from a scene file or the command line: bounded as the command line's is.
    if (parm.render_threads != 0)
        options->threads = std::min(parm.render_threads, kMaxRenderThreads);

    const float level = std::clamp(float(parm.anti_aliasing), 0.01f, 10.0f);
    if (progressive) {
        options->samples = parm.max_samples;
    } else {
        const int from_level = int((level / 2.0f) * (level / 2.0f));
        options->samples = std::max({std::min(parm.samples, 256), from_level, 1});
    }
    options->realtime_floats[1] = progressive ? 0.2f : 1.0f;
    options->feature_size = 2.0f / level;
    if (parm.region_rendering) {
        options->region[0] = parm.region_sx;
        options->region[1] = parm.region_sy;
        options->region[2] = parm.region_ex;
        options->region[3] = parm.region_ey;
    }
    options->filter = "gauss";
    if (parm.pixel_blur < 1.0f) {
        tvk_warning("Cannot use a filter size smaller than 1.0 (using 1.0)\n");
        parm.pixel_blur = 1.0f;
    }
    options->filter_width = parm.pixel_blur;
    std::fill(options->contrast, options->contrast + 3, 0.01f);
    options->gain = m_gain;
    options->gamma = m_gamma;
    options->block_size = block_size(options->width, options->height);

    const float quality = ambient_quality(parm.gi_quality);
    const float root = std::sqrt(quality);
    options->ambient_precision = root;
    options->ambient_complexity = parm.no_gi_cache ? quality : root;
    options->ambient_feature_size = 3.0f / root;
    options->ambient_no_cache = parm.no_gi_cache ? 1 : 0;
    options->ray_bounces = clamp_int(parm.ray_bounces, 0, 256);
    if (realtime)
        options->time_limit = realtime->render.max_render_time;

    options->ambient_trace_level = parm.indirect_bounces >= 0
                                       ? parm.indirect_bounces
                                       : default_ambient_level(progressive, parm.sharp_shadows);
    // The ambient trace level is how many diffuse bounces the GI's caches gather; past it the
    // engine's own path brings the rest. At 0 camera hits take the engine's path directly: no
    // ambient records, whose gathering paths cost several times the render they serve at the
    // sample counts of a final render.
    options->max_diffuse_depth = options->ambient_trace_level;
    options->ambient = 1;
    options->ambient_cache = 1;
    set_photons(progressive, kept);
    set_motion_blur(progressive, kept);
    options->jitter = 0.5f;
    options->jitter_offset = 0.0f;
    options->texture_filter = parm.sharper_texture_filtering ? 4 : 3;
    options->animation_mode = animation_mode ? 1 : 0;
    options->animation_end = last_frame ? 1 : 0;
}

void tvkRT_final_render::set_photons(bool progressive, Kept& kept)
{
    tvkOptions* options = m_scene->options();
    const tvkRT_opt* realtime = m_context->options();
    kept.photons = options->photons;
    kept.caustics = options->caustics;
    kept.caustic_photons = options->caustic_photons;
    // A progressive render takes its caustics from the realtime GI's tracing, pass by pass.
    if (progressive) {
        options->photons = 0;
        return;
    }
    // The scene's own "photons" (a job's options) stand; focused caustics (the render dialog's
    // switch, a job's "render_focused_caustics") add caustic photons, as many more as the
    // dialog's caustics quality asks.
    if (realtime && realtime->focused_caustics) {
        const float quality = std::isfinite(m_context->render_parm.caustics_quality)
                                  ? std::clamp(m_context->render_parm.caustics_quality, 1.0f, 10.0f)
                                  : 1.0f;
        options->photons = 1;
        options->caustics = 1;
        const double count = double(std::max(kept.caustic_photons, 1)) * double(quality);
        options->caustic_photons = int32_t(std::min(count, double(kMaxCausticPhotons)));
    }
}

void tvkRT_final_render::set_motion_blur(bool progressive, Kept& kept)
{
    tvkOptions* options = m_scene->options();
    const tvkRT_opt* realtime = m_context->options();
    kept.motion_blur = options->motion_blur;
    kept.shutter_open = options->shutter_open;
    kept.shutter_close = options->shutter_close;
    // A progressive render blurs pass by pass (each at its own instant of the frame); the
    // others through the engine's motion blur: objects move over the shutter within the
    // acceleration structure, and each traced sample takes its own time in it. A scene's own
    // "motion blur" keeps its own shutter.
    if (progressive || !realtime || !realtime->motion_blur || options->motion_blur)
        return;
    // The shutter stays open for one frame at the render's frame rate.
    const float fps = m_context->render_parm.fps;
    const bool usable = std::isfinite(fps) && fps > 0.0f && fps <= tvkRT_opt::kMaxFramesPerSecond;
    options->motion_blur = 1;
    options->shutter_open = 0.0f;
    options->shutter_close = 1.0f / (usable ? fps : kDefaultFramesPerSecond);
}

void tvkRT_final_render::restore_options(const Kept& kept)
{
    tvkOptions* options = m_scene->options();
    const tvkRT_opt* realtime = m_context->options();
    options->width = kept.width;
    options->height = kept.height;
    options->threads = kept.threads;
    options->samples = 1;
    options->realtime_floats[1] = 0.2f;
    std::fill(options->region, options->region + 4, -1);
    if (realtime) {
        options->ray_bounces = realtime->ray_bounces;
        options->ray_bounces2 = realtime->ray_bounces;
    }
    options->ambient_trace_level = kept.ambient_trace_level;
    options->max_diffuse_depth = kept.max_diffuse_depth;
    options->ambient = 1;
    options->photons = kept.photons;
    options->caustics = kept.caustics;
    options->caustic_photons = kept.caustic_photons;
    options->motion_blur = kept.motion_blur;
    options->shutter_open = kept.shutter_open;
    options->shutter_close = kept.shutter_close;
    options->jitter = 0.0f;
    options->jitter_offset = 0.0f;
    options->texture_filter = kept.texture_filter;
    options->progressive = 1;
    options->progressive_next = 1;
}

void tvkRT_final_render::set_depth_of_field(tvkRay* ray, tvkShader* realtime, bool progressive)
{
    tvkCamera* camera = tvk_camera_get(m_scene);
    if (!camera || !camera->lens)
        return;
    tvkLens_block lens{1.4f, 5.0f, 0.0f, 1, 0};
    tvkRT_shader_info(ray, camera->lens, tvkINFO_LENS_GET, &lens);
    const float quality = m_context->render_parm.dof_quality;
    const float squared = quality * quality;
    int samples = squared < 1.0f || progressive ? 1 : int(squared);
    lens.samples = samples;
    tvkRT_shader_info(ray, camera->lens, tvkINFO_LENS_SET, &lens);
    tvkRT_shader_info(ray, realtime, tvkCamera_code::LENS_SAMPLES, &samples);
}

bool tvkRT_final_render::install_renderer(bool progressive)
{
    tvk_vnote("Install renderer\n");
    tvkOptions* options = m_scene->options();
    options->progressive = 0;
    const char* name =
        progressive ? (m_context->gi_enabled() ? "rtrt_realtime_render" : "rtrt_realtime_render_direct")
                    : (m_context->render_parm.sharp_shadows ? "rtrt_advanced_render_sharp_shadows"
                                                            : "rtrt_advanced_render");
    if (tvk_use_renderer(m_scene, name)) {
        if (progressive)
            options->progressive = 1;
        return true;
    }
    tvk_warning("Could not install offline rendering module\n");
    if (tvk_use_renderer(m_scene, "globillum"))
        return true;
    tvk_warning("Missing default rendering module (cannot render)\n");
    return false;
}

void tvkRT_final_render::tell_camera_shader(tvkRay* ray, tvkShader* realtime)
{
    if (!realtime)
        return;
    VRender_parm& parm = m_context->render_parm;
    const tvkRT_opt* options = m_context->options();
    tvkRT_shader_info(ray, realtime, tvkCamera_code::RESOLUTION_CHANGED, m_scene);
    tvkRT_shader_info(ray, realtime, tvkCamera_code::ENVIRONMENT_HEIGHT, &m_context->environment_height);
    int ground = options ? options->ground_illumination : 0;
    tvkRT_shader_info(ray, realtime, tvkCamera_code::GROUND_ILLUMINATION, &ground);
    if (parm.shadow_quality != m_context->shadow_quality) {
        float quality = std::clamp(parm.shadow_quality, 1.0f, 10.0f);
        tvkRT_shader_info(ray, realtime, tvkCamera_code::SHADOW_QUALITY, &quality);
    }
    int sharp = parm.sharp_shadows ? m_context->sharp_shadows : 0;
    int mode = parm.sharp_shadows ? 1 : 0;
    tvkRT_shader_info(ray, realtime, tvkCamera_code::SHARP_SHADOWS, &sharp);
    tvkRT_shader_info(ray, realtime, tvkCamera_code::RENDER_MODE, &mode);
}

bool tvkRT_final_render::run_sampler(const std::string& title, bool animation_mode, bool first_frame,
                                     bool* stopped)
{
    tvkImage_sampler* sampler = tvk_get_image_sampler(m_scene);
    if (!sampler) {
        tvk_warning("No image rendering module installed???\n");
        return false;
    }
    tvk_vnote("Render image %p\n", static_cast<void*>(sampler));
    // A job's later frames continue its outputs, unless they took new names for the frame.
    const bool opened = keep_outputs() && animation_mode && !first_frame && !m_reopen_outputs
                            ? tvk_output_begin(m_scene)
                            : tvk_output_init(m_scene);
    // A job scene rendered on its own delivers to the outputs it declared alone: with none of
    // them open (none declared, none usable, no memory for its image) it would render for
    // nothing and write nothing.
    if (!opened && keep_outputs()) {
        tvk_error("None of the scene's outputs could be opened: nothing would be written\n");
        m_images_failed = true;
        return false;
    }
    // An image too large for memory keeps none of its files: not worth rendering for a window.
    if (tvk_output_files_dropped(m_scene)) {
        tvk_error("The image is too large to render\n");
        m_images_failed = true;
        return false;
    }

    tvkIllum_api* illumination = tvk_installed_illum_api(m_scene);
    tvk_mode_set(m_scene, "Rendering Caustics");
    tvk_progress_set(m_scene, 0.0f);
    illumination->build_photon_maps(m_scene);
    tvk_mode_set(m_scene, "Rendering");
    tvk_progress_set(m_scene, 0.0f);
    tvk_info("Begin rendering\n");
    tvk_begin_timing();
    const std::string path = m_context->output_path;
    *stopped = sampler->render(m_scene) != 0;
    m_context->output_path = path;

    const double t = tvk_end_timing(false);
    tvk_set_render_time(m_scene, float(t));
    tvk_info("End of rendering\n");
    tvk_print_timing("rendering");
    const int minutes = int(t / 60.0);
    if (minutes < 1)
        tvk_important("%s: %.2f secs\n", title.c_str(), t - 60.0 * minutes);
    else
        tvk_important("%s: %d min %.2f secs\n", title.c_str(), minutes, t - 60.0 * minutes);
    return true;
}

void tvkRT_final_render::save_images(bool stopped, bool middle_frame)
{
    bool save = true;
    if (stopped) {
        tvk_mode_set(m_scene, "Rendering stopped");
        tvk_rendering_done(m_scene, true);
        save = tvk_save_requested(m_scene);
    } else if (middle_frame) {
        tvk_stop_request_clear(m_scene);
    } else {
        tvk_mode_set(m_scene, "Rendering done");
        tvk_rendering_done(m_scene, true);
        tvk_stop_request_clear(m_scene);
    }
    if (!save)
        return;
    if (!tvk_output_save_images(m_scene))
        m_images_failed = true;
    tvk_saved_images(m_scene, true);
}

void tvkRT_final_render::wait_for_answer()
{
    // Only an open window driver can answer; without one nothing would ever end the wait.
    for (int poll = 0; poll < kWaitPolls && tvk_output_driver_count(m_scene) > 0 &&
                       tvk_output_check_input(m_scene) == tvkOUTPUT_NO_EVENT;
         ++poll)
        tvk_sleep(100);
}

void tvkRT_final_render::close_outputs(bool stopped, bool middle_frame)
{
    tvkOptions* options = m_scene->options();
    if (!keep_outputs()) {
        options->output_flags &= ~(0x2u | 0x4u | 0x8u);
        tvk_output_exit(m_scene);
    } else if (!stopped && middle_frame) {
        tvk_output_end(m_scene);
    } else {
        tvk_output_exit(m_scene);
    }
    tvk_saved_images(m_scene, false);
    tvk_options_update(options);
    tvk_render_update(m_scene);
}

void tvkRT_final_render::reinstall_realtime(tvkRay* ray, tvkShader* realtime)
{
    if (!keep_outputs() && !m_direct) {
        int zero = 0;
        tvkRT_shader_info(ray, realtime, tvkCamera_code::RENDER_MODE, &zero);
        tvkIllum_api* illumination = tvk_installed_illum_api(m_scene);
        illumination->delete_photon_maps(m_scene);
        illumination->release(m_scene);
        const tvkRT_context::Illumination chosen = m_context->realtime_illumination();
        tvk_use_renderer(m_scene, chosen == tvkRT_context::Illumination::gi ? "rtrt_gi" : "rtrt_fast");
        m_context->install_illumination(m_scene, chosen);
    }
    if (realtime) {
        tvkRT_shader_info(ray, realtime, tvkCamera_code::RESOLUTION_CHANGED, m_scene);
        if (m_context->render_parm.shadow_quality != m_context->shadow_quality) {
            float quality = m_context->shadow_quality;
            tvkRT_shader_info(ray, realtime, tvkCamera_code::SHADOW_QUALITY, &quality);
        }
        int sharp = m_context->sharp_shadows;
        tvkRT_shader_info(ray, realtime, tvkCamera_code::SHARP_SHADOWS, &sharp);
    }
    tvkCamera* camera = tvk_camera_get(m_scene);
    if (camera && camera->lens) {
        tvkLens_block lens{1.4f, 5.0f, 0.0f, 1, 0};
        tvkRT_shader_info(ray, camera->lens, tvkINFO_LENS_GET, &lens);
        lens.samples = 1;
        tvkRT_shader_info(ray, camera->lens, tvkINFO_LENS_SET, &lens);
        int one = 1;
        tvkRT_shader_info(ray, realtime, tvkCamera_code::LENS_SAMPLES, &one);
    }
}

bool tvkRT_final_render::render_one(tvkRay* ray, const std::string& title, bool wait, bool animation_mode,
                                    bool last_frame, bool first_frame)
{
    tvk_vnote("Begin render image\n");
    VRender_parm& parm = m_context->render_parm;
    if (parm.no_wait)
        wait = false;
    tvkOptions* options = m_scene->options();
    tvk_save_request_clear(m_scene);
    tvk_rendering_done(m_scene, false);
    tvkCamera* camera = tvk_camera_get(m_scene);
    tvkShader* realtime = tvkRT_active_camera_shader(m_scene);
    parm.shadow_quality = std::min(parm.shadow_quality, 10.0f);
    tvk_stop_request_clear(m_scene);

    Kept kept;
    set_options(animation_mode, last_frame, kept);
    const bool progressive = parm.use_realtime_renderer;

    bool pixel_buffer = false;
    m_driver_declared = false;
    if (keep_outputs()) {
        // A job scene rendered on its own: the outputs it declared are the render's.
        options->output_flags = (options->output_flags | 0x2u) & ~(0x4u | 0x40u);
    } else {
        const tvkRT_layer_set layers = tvkRT_scene_layers(m_scene, m_context->options());
        tvkScene_api* declarations = tvk_output_declaration_api(m_scene);
        if (camera && tvkRT_declare_pixel_buffer(declarations, parm, layers)) {
            camera->pixel_buffer = declarations->pixel_buffer_handle();
            pixel_buffer = true;
        }
        tvkRT_final_outputs outputs;
        outputs.driver = m_context->output_driver.c_str();
        outputs.title = title;
        outputs.image_path = m_context->output_path;
        outputs.animation_mode = animation_mode;
        outputs.last_frame = last_frame;
        m_driver_declared = tvkRT_declare_final_outputs(m_scene, outputs, parm, m_context->output_format,
                                                        *m_context->options());
    }

    tvk_vnote("Prepare renderer\n");
    tvk_options_update(options);
    tvk_render_update(m_scene);
    set_depth_of_field(ray, realtime, progressive);

    bool stopped = true;
    bool rendered = false;
    const bool middle_frame = animation_mode && !last_frame;
    try {
        if (install_renderer(progressive)) {
            tvkIllum_api* illumination = tvk_installed_illum_api(m_scene);
            illumination->release(m_scene);
            illumination->initialise(m_scene);
            tell_camera_shader(ray, realtime);
            if (!progressive)
                tvk_call_exit_shaders(m_scene);
            rendered = run_sampler(title, animation_mode, first_frame, &stopped);
            if (rendered) {
                save_images(stopped, middle_frame);
                if (!stopped && wait)
                    wait_for_answer();
            }
        }
    } catch (...) {
        // The realtime view must get its options, outputs and renderer back all the same.
        tvk_critical("Critical error rendering image\n");
        rendered = false;
        stopped = true;
    }

    tvk_stop_request_clear(m_scene);
    tvk_vnote("Restore realtime settings\n");
    restore_options(kept);
    if (pixel_buffer && camera)
        camera->pixel_buffer = nullptr;
    close_outputs(stopped, middle_frame);
    reinstall_realtime(ray, realtime);
    tvk_stop_request_clear(m_scene);
    m_context->reset_frame_rate();
    m_context->output_path = kept.output_path;
    tvk_vnote("Done rendering frame\n");
    m_rendered = rendered;
    return rendered && !stopped;
}
