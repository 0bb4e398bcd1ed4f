#include "render_api/tvkRT_local_api.h"
#include "lighting/tvkRender_gi.h"
#include "lighting/tvkTrimesh_mesh_loader.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api/tvkRT_material_preview.h"

#include "render_api/tvkRT_camera_ops.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "defs/tvk_options.h"
#include "lighting/tvkRT_illum_base.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_final_render.h"
#include "render_api/tvkRT_settings_texts.h"
#include "render_api/tvkRT_image_sampler.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_progressive_sampler.h"
#include "render_api/tvkRT_renderer.h"
#include "render_api/tvkRT_scene_probe.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "api/tvk_render.h"
#include "render/tvk_render_state.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"
#include "shading/tvk_camera_shader_codes.h"

namespace
{

// The engine build this program is made for, offered with the interface version.
constexpr const char* kEngineBanner = "tvkrender 5.0";

bool processor_has_sse2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return true;
#endif
}

} // namespace

tvkRT_api* tvkRT_create_api()
{
    try {
        return new tvkRT_local_api;
    } catch (...) {
        return nullptr;
    }
}

void tvkRT_free_api(tvkRT_api* api)
{
    if (!api)
        return;
    if (auto* local = dynamic_cast<tvkRT_local_api*>(api); local && !local->exited())
        local->exit();
    delete api;
}

tvkRT_local_api::tvkRT_local_api() : m_settings_texts(std::make_unique<tvkRT_settings_texts>())
{
    set_version(4, 1, 0);
}

tvkRT_local_api::~tvkRT_local_api()
{
    if (!m_exited)
        exit();
    tvkRT_free_material_files(m_material_files);
}

bool tvkRT_local_api::guard() const
{
    if (m_context)
        return true;
    tvk_warning("API not initialized\n");
    return false;
}

void tvkRT_local_api::not_available(const char* operation) const
{
    tvk_warning("tvkRT_api::%s is not available yet\n", operation);
}

// ---------------------------------------------------------------- start-up

void tvkRT_local_api::set_version(int major, int minor, int build)
{
    m_major = major;
    m_minor = minor;
    m_build = build;
    std::snprintf(m_version_text, sizeof m_version_text, "Vistrel %sv%d.%d.%d", "[64 bit] ", major, minor,
                  build);
}

int tvkRT_local_api::start_engine()
{
    if (!processor_has_sse2())
        return 6;
    m_render_thread = nullptr;
    m_scene_name_set = false;
    m_initialised = false;
    m_engine = tvk_init(0);
    if (!m_engine)
        return 2;
    char from_environment[4096];
    if (tvk_getenv("VISTREL", from_environment, sizeof from_environment) && from_environment[0])
        tvk_add_path(from_environment);
    m_home = ".";
    char home[1024] = {};
    if (m_parm.locator_path && tvk_find_directory_of_executable(m_parm.locator_path, home, sizeof home)) {
        m_home = home;
    } else if (m_parm.fallback_home) {
        m_home.assign(m_parm.fallback_home, strnlen(m_parm.fallback_home, 1024));
    } else {
        tvk_warning("Assuming . is the home directory\n");
        return 0;
    }
    tvk_add_path(m_home.c_str());
    return 0;
}

int tvkRT_local_api::init(const tvkRT_init_parm* parm)
{
    if (m_context)
        return 0;
    // Started again after an exit (a scene reloaded): this engine needs its own exit.
    m_exited = false;
    m_parm = parm ? *parm : tvkRT_init_parm{};
    m_image_sampler.reset();
    m_progressive_sampler.reset();
    if (const int code = start_engine(); code != 0)
        return code;
    // Scenes may name "tvkT" mesh files for their geometry; the engine reads them through this.
    tvkTrimesh_register_mesh_loader();
    m_parm.home_folder = m_home.c_str();
    if (parm)
        const_cast<tvkRT_init_parm*>(parm)->home_folder = m_home.c_str();

    m_render = tvk_get_render(m_engine);
    if (!m_render || !m_render->accept_version(tvkRender::kInterfaceVersion, kEngineBanner)) {
        const char* error = m_render ? m_render->error_text() : "";
        const bool incompatible = error && (std::strstr(error, "Incorrect tvkrender version") ||
                                            std::strstr(error, "Incompatible version"));
        return incompatible ? 3 : 2;
    }
    tvk_verbosity_set(m_parm.verbosity);
    tvk_info("%s\n", m_version_text);

    m_scene = m_render->scene();
    tvk_application_path_set(m_scene, m_home.c_str());
    tvkRender_gi_install(m_scene); // "globillum" becomes the final render's GI
    tvkOptions* options = m_render->options();
    open_options(m_scene);
    if (!m_parm.direct_mode) {
        options->flags &= ~(0x2u | 0x8u);
        options->flags |= 0x40u;
    }
    m_context->api = this;
    m_context->product_text = m_version_text;
    m_initialised = true;

    options->no_resolution_clamp = m_parm.option_flag_b;
    if (m_parm.option_flag_b) {
        options->flags &= ~(0x1u | 0x2u | 0x8u);
        m_render->set_option_byte(false);
    }
    if (m_parm.option_flag_a)
        options->flags |= 0x100u | 0x40u;
    for (const char* module :
         {"ostrid.so", "brevanshaders.so", "tvkrtrt.so", "tvkoutput_wx.so", "tvkoutput_qt.so"})
        m_render->add_no_load_module(module);
    if (m_parm.scene_path) {
        m_scene_path = m_parm.scene_path;
        m_render->set_scene_path(m_parm.scene_path);
    }
    if (m_parm.thread_count > 0)
        m_render->set_thread_count(m_parm.thread_count);
    set_scene_name(m_parm.scene_path);
    tvk_verbosity_set(m_parm.verbosity);
    if (!m_render->initialise(1, 0, 1)) {
        tvk_warning("Initialization failed...\n");
        return 7;
    }
    return 0;
}

void tvkRT_local_api::open_options(tvkScene* scene)
{
    m_options = tvkRT_open_options(scene);
    m_camera_shader_slot = new tvkShader*(nullptr);
    m_context = new tvkRT_context(m_options, m_camera_shader_slot);
    m_context->set_version_code(m_major, m_minor, m_build);
    m_context->locator_path = m_parm.locator_path ? m_parm.locator_path : "";
    m_context->fallback_home = m_parm.fallback_home ? m_parm.fallback_home : "";
    m_context->final_gain = scene->options()->gain;
    m_context->final_gamma = scene->options()->gamma;
    m_final_render = std::make_unique<tvkRT_final_render>(m_context, scene, m_parm.direct_mode);
}

bool tvkRT_local_api::set_scene_name(const char* path)
{
    if (!path || m_scene_name_set)
        return false;
    m_scene_name_set = true;
    std::string name = path;
    for (const char* suffix : {".bip", ".tsk", ".tesk"}) {
        const size_t length = std::strlen(suffix);
        if (name.size() >= length && name.compare(name.size() - length, length, suffix) == 0) {
            name.resize(name.size() - length);
            break;
        }
    }
    if (m_render) {
        if (m_parm.render_object_name)
            m_render->set_name(name.c_str(), int(name.size()));
        m_render->set_base_name(name.c_str(), int(name.size()));
    }
    return true;
}

// ---------------------------------------------------------------- scene

int tvkRT_local_api::load_scene(const char* path)
{
    if (!guard())
        return 2;
    m_render->take_path_options(path);
    if (path)
        m_scene_path = path;
    // A relative name that is not in the current folder is looked for along the search path,
    // which starts with the program's folder (where "startup.bip" lives).
    if (!m_scene_path.empty() && m_scene_path.front() != '/' && !std::filesystem::exists(m_scene_path)) {
        char found[4096];
        if (tvk_fpath(m_scene_path.c_str(), found, sizeof found))
            m_scene_path = found;
    }
    m_render->set_scene_path(m_scene_path.c_str());
    set_scene_name(m_scene_path.c_str());

    FILE* file = tvk_fopen(m_scene_path.c_str(), "r");
    if (!file) {
        tvk_critical("Cannot open \"%s\"\n", m_scene_path.c_str());
        return 4;
    }
    fclose(file);
    if (m_options->meter_scale != 0.0f)
        m_render->options()->scene_scale = m_options->meter_scale;
    if (const int code = tvkRT_check_scene_version(m_render->scene_path()); code != 0)
        return code;
    if (const int code = tvkRT_check_loader_header(m_render->scene_path()); code != 0)
        return code;

    // The options block sets the final-render values the scene carries; values of a scene
    // loaded before must not survive (a job scene's keep-outputs state above all).
    VRender_parm fresh;
    fresh.width = 800;
    fresh.height = 600;
    m_options->render = fresh;
    // A job without a "trace level" renders at the record's default depth, not at the one a
    // scene loaded before left in the engine.
    m_render->options()->ray_bounces = fresh.ray_bounces;
    m_render->set_flags(0x12000, -1);
    tvk_info("Begin parsing\n");
    tvk_begin_timing();
    bool parsed = false;
    try {
        parsed = m_render->parse();
    } catch (...) {
        tvk_critical("Critical parse errors\n");
    }
    tvk_end_timing(false);
    tvk_info("End of parsing\n");
    tvk_print_timing("parsing");
    const char* errors = m_render->scene_error_text();
    if (errors && errors[0])
        return 10;
    if (!parsed)
        return 9;
    // The final-render settings the scene's options block carries become the current record,
    // so get_render_parm answers them (a job scene's size, format and keep-outputs state). A
    // job carries the render's depth as its "trace level" too (a saved scene has the view's
    // there): taken now, since the set-up below gives the engine's depth to the realtime view.
    if (m_options->render.standalone)
        m_options->render.ray_bounces = m_render->options()->ray_bounces;
    store_render_parm(m_options->render);
    return 0;
}

int tvkRT_local_api::setup_scene(bool build_acceleration)
{
    if (!guard())
        return 5;
    tvkGroup* root = m_scene->root();
    if (build_acceleration && root && root->accel_name != "auto2" && !root->is_empty()) {
        m_render->set_flags(tvkBUILD_PROGRAMMATIC, tvkBUILD_PROGRAMMATIC);
        root->set_accel(nullptr, "auto2");
        m_render->set_flags(0, tvkBUILD_PROGRAMMATIC);
    }
    tvk_mode_set(m_scene, "Setup");
    tvkOptions* options = m_render->options();
    options->flags &= m_parm.direct_mode ? ~(0x1u | 0x2u) : ~(0x1u | 0x2u | 0x4u | 0x8u);
    m_context->hide_materials_on_setup(m_scene);
    m_context->apply_scene_set(m_scene);
    apply_resolution();
    add_search_paths();
    m_context->prepare(m_scene);
    // An interactive view shows large meshes sooner on quick first trees; an API that only
    // renders final images builds them at full quality at once.
    tvk_render_set_quick_builds(m_scene, m_parm.direct_mode ? 0 : tvkQUICK_BUILD_TRIANGLES);
    // Such an API renders the scene as it stands: objects placed once and not moving are
    // traced in one tree (an animation's first move of one builds its own tree then).
    tvk_render_set_flatten(m_scene, m_parm.direct_mode != 0);
    if (m_render->setup(-1) != 0)
        return 5;
    if (!m_ray) {
        m_thread_slot = m_render->thread_count() + 1;
        tvk_scene_thread_init(m_scene, m_thread_slot);
        m_ray = tvk_get_primary_ray(m_scene, m_thread_slot, tvkRAY_CAMERA);
    }
    setup_realtime();
    tvkShader* shader = *m_camera_shader_slot;
    if (m_parm.direct_mode) {
        if (shader && !m_options->backplate_fixed) {
            tvkRT_shader_info(m_ray, shader, tvkCamera_code::BACKPLATE_GAMMA, &options->gamma);
            tvkRT_shader_info(m_ray, shader, tvkCamera_code::BACKPLATE_BRIGHTNESS, &options->gain);
        }
    } else if (shader) {
        int zero = 0;
        tvkRT_shader_info(m_ray, shader, tvkCamera_code::RENDER_MODE, &zero);
    }
    m_context->apply_camera_shader(m_ray);
    return 0;
}

void tvkRT_local_api::apply_resolution()
{
    tvkOptions* options = m_render->options();
    if (!options->no_resolution_clamp) {
        tvkRT_clamp_resolution(&options->realtime_width, &options->realtime_height);
        options->resolution_changed = 0;
    }
    tvk_options_update(options);
}

void tvkRT_local_api::add_search_paths()
{
    for (const std::string& folder : m_options->search_folders) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            tvk_add_path(folder.c_str());
        else
            tvk_note("Ignore path \"%s\"\n", folder.c_str());
    }
}

void tvkRT_local_api::setup_realtime()
{
    // The view starts from "last_active" when the scene kept one; the shared slot takes the
    // view's realtime camera shader.
    const tvkRT_camera_env env{m_scene, m_ray, m_camera_shader_slot};
    tvkCamera* camera = tvkRT_camera_restore_last(env) ? tvk_camera_get(m_scene) : nullptr;
    if (!camera) {
        tvk_critical("No camera available?\n");
        return;
    }
    if (!camera->environment ||
        !tvkRT_shader_info(m_ray, camera->environment, tvkCamera_code::SUPPORTS_REALTIME, nullptr))
        tvk_critical("Environment shader is not optimized for realtime\n");
    using Illumination = tvkRT_context::Illumination;
    if (!m_image_sampler) {
        m_image_sampler = std::make_unique<tvkRT_image_sampler>(m_context, m_scene);
        tvk_add_image_sampler(m_scene, m_image_sampler.get());
        // The realtime illuminations wrap an illumination of the engine's, never one of
        // themselves, and start with the camera's environment shader: at a hit it answers the
        // sky's irradiance with what blocks it, the diffuse share of the environment the engine
        // leaves to them. The view's wrap the engine's default; the final render's wrap
        // "globillum" (the program's final-render GI with its photon maps and caches), else the
        // default when it could not be installed.
        tvkIllum_api* final_gi = nullptr;
        tvkImage_sampler* unused = nullptr;
        if (!tvk_find_renderer(m_scene, "globillum", &final_gi, &unused) || !final_gi)
            final_gi = tvk_default_illum_api(m_scene);
        m_context->create_illuminations(tvk_default_illum_api(m_scene), final_gi, camera->environment);
    }
    tvk_add_renderer(m_scene, "rtrt_fast", m_context->illumination(Illumination::fast),
                     m_image_sampler.get());
    tvk_add_renderer(m_scene, "rtrt_gi", m_context->illumination(Illumination::gi), m_image_sampler.get());
    if (!tvk_use_renderer(m_scene, "globillum")) {
        tvk_warning("No illumination api installed\n");
        return;
    }
    tvkImage_sampler* scene_sampler = tvk_get_image_sampler(m_scene);
    if (!scene_sampler)
        tvk_warning("No image rendering module installed???\n");
    if (!m_progressive_sampler) {
        m_progressive_sampler = std::make_unique<tvkRT_progressive_sampler>(m_context);
        tvk_add_image_sampler(m_scene, m_progressive_sampler.get());
    }
    tvk_add_renderer(m_scene, "rtrt_advanced_render_sharp_shadows",
                     m_context->illumination(Illumination::sharp), scene_sampler);
    tvk_add_renderer(m_scene, "rtrt_advanced_render", m_context->illumination(Illumination::advanced),
                     scene_sampler);
    tvk_add_renderer(m_scene, "rtrt_realtime_render", m_context->illumination(Illumination::gi),
                     m_progressive_sampler.get());
    tvk_add_renderer(m_scene, "rtrt_realtime_render_direct", m_context->illumination(Illumination::fast),
                     m_progressive_sampler.get());
    if (!m_parm.direct_mode) {
        const Illumination chosen = m_context->realtime_illumination();
        tvk_use_renderer(m_scene, chosen == Illumination::gi ? "rtrt_gi" : "rtrt_fast");
        m_context->install_illumination(m_scene, chosen);
    }
}

// ---------------------------------------------------------------- rendering

int tvkRT_local_api::render_thread_main(void* api)
{
    return static_cast<tvkRT_local_api*>(api)->render_direct();
}

int tvkRT_local_api::render_direct()
{
    try {
        if (m_parm.direct_mode) {
            if (m_context->render_parm.render_immediately)
                return 1;
            const bool rendered = render_final();
            // Rendered to its end but not (all) written: the render failed.
            if (m_final_render->images_failed())
                return -1;
            return rendered ? 1 : 0;
        }
        tvkImage_sampler* sampler = tvk_get_image_sampler(m_scene);
        if (!sampler) {
            tvk_critical("No image rendering module installed???\n");
            m_context->rendering = 0;
            return 0;
        }
        tvkIllum_api* illumination = tvk_installed_illum_api(m_scene);
        illumination->build_photon_maps(m_scene);
        tvk_mode_set(m_scene, "Rendering");
        if (sampler->start(m_scene) != 0) {
            // No worker runs: nothing will drain the queue, so waits must not wait.
            m_context->rendering = 0;
            return 0;
        }
        return 1;
    } catch (...) {
        tvk_critical("Critical error rendering frame\n");
        m_context->final_render_active = 0;
        m_context->rendering = 0;
        return -1;
    }
}

int tvkRT_local_api::start_rendering()
{
    if (!guard())
        return 0;
    try {
        if (m_parm.direct_mode)
            return render_direct();
        if (m_render_thread) {
            // A second set of workers would share the first one's frame buffers and queue.
            tvk_warning("Realtime rendering has already started: stop it first\n");
            return 0;
        }
        m_context->render_parm.animation_set_time = 0.0f;
        m_context->rendering = 1;
        // Tracing ends with each realtime render; a new one takes it up again.
        if (m_options->focused_caustics && !m_options->gi_hold)
            m_context->start_gi(m_scene);
        if (tvk_thread_start(&tvkRT_local_api::render_thread_main, this, &m_render_thread, 0) != 0) {
            m_render_thread = nullptr;
            m_context->rendering = 0;
            tvk_critical("Could not initialize rendering engine\n");
            return 0;
        }
        return 1;
    } catch (...) {
        tvk_critical("Critical error rendering image\n");
        return -1;
    }
}

void tvkRT_local_api::stop_rendering()
{
    if (!m_context)
        return;
    if (m_parm.direct_mode) {
        while (m_context->final_render_active) {
            tvk_stop_request(m_scene);
            tvk_sleep(100);
        }
        return;
    }
    if (!m_render_thread) {
        tvk_error("Cannot stop rendering (not started yet)\n");
        return;
    }
    // The tracing thread hands its caches over through the queue the workers drain: it
    // ends before they do.
    m_context->stop_gi();
    // The render thread only starts the workers; once it has ended they all exist.
    tvk_thread_join(m_render_thread);
    m_render_thread = nullptr;
    tvkRT_renderer* renderer = m_context->renderer();
    if (!renderer) {
        m_context->rendering = 0;
        tvk_warning("Rendering threads not started!?\n");
        return;
    }
    renderer->stop_threads(m_scene);
    m_context->rendering = 0;
}

void tvkRT_local_api::exit()
{
    if (m_exited)
        return;
    m_exited = true;
    try {
        if (m_context && m_render_thread)
            stop_rendering();
        if (m_ray) {
            tvk_release_ray(m_ray);
            m_ray = nullptr;
            tvk_scene_thread_exit(m_scene, m_thread_slot);
        }
        if (m_context) {
            if (tvkRT_renderer* renderer = m_context->renderer())
                renderer->stop_threads(m_scene);
            m_context->shutdown();
            if (m_scene)
                tvk_use_renderer(m_scene, "globillum");
            m_image_sampler.reset();
            m_final_render.reset();
            m_progressive_sampler.reset();
            delete m_camera_shader_slot;
            m_camera_shader_slot = nullptr;
            delete m_context;
            m_context = nullptr;
        }
        if (m_engine) {
            tvk_note("Cleanup\n");
            // This object's engine ends here, so no other API object can share the record.
            if (m_scene && m_options)
                tvkRT_close_options(m_scene, m_options);
            m_options = nullptr;
            if (m_render) {
                m_render->close(3);
                tvk_free_render(m_render);
            }
            tvk_exit(m_engine, 0);
            m_engine = nullptr;
            m_render = nullptr;
            m_scene = nullptr;
        }
    } catch (...) {
        std::fputs("Critical error in exit!\n", stderr);
    }
}

// ---------------------------------------------------------------- stop request and states

void tvkRT_local_api::request_stop()
{
    if (m_context && m_scene)
        tvk_stop_request(m_scene);
}

bool tvkRT_local_api::stop_requested()
{
    return m_context && m_scene && tvk_stop_requested(m_scene);
}

void tvkRT_local_api::clear_stop_request()
{
    if (m_context && m_scene)
        tvk_stop_request_clear(m_scene);
}

tvkScene* tvkRT_local_api::scene()
{
    return m_scene;
}

bool tvkRT_local_api::is_busy()
{
    if (!guard())
        return false;
    return m_context->scene_operation || m_context->scene_write_pending || m_busy ||
           m_context->final_render_active;
}

bool tvkRT_local_api::set_busy(bool busy)
{
    return m_busy.exchange(busy);
}

void tvkRT_local_api::set_paused(bool pause, bool wait)
{
    if (!guard())
        return;
    if (wait && batch_open()) {
        // The render thread could not run the pause while this thread holds the queue.
        tvk_warning("Cannot wait for a pause inside a locked batch: unlock first\n");
        return;
    }
    bool settled = false;
    {
        // Decided from what the queue will leave, not from the state the render thread has
        // reached: a resume still queued must not make a pause look done already.
        std::lock_guard queue(m_context->queue_lock());
        bool queued = false;
        const bool will_be = m_context->pause_after_queue(&queued);
        settled = !queued && will_be == pause;
        if (will_be != pause)
            m_context->append_command(RTC_PAUSE)->put<uint8_t>(0, pause ? 1 : 0);
    }
    if (!wait)
        return;
    // Only a render side drains the queue; without one the waits would never end. The
    // marker behind the pause runs in the same pass of the processor, and the pass is over
    // once the processor no longer runs: then the render side has taken the new state.
    if (!settled)
        m_context->wait_for_commands();
    while (m_context->render_side_alive() && m_context->processor_running)
        tvk_sleep(5);
}

bool tvkRT_local_api::is_paused()
{
    if (!guard())
        return false;
    return m_context->pause_requested || m_context->automatic_pause;
}

// A batch is the caller's own pairing of lock and unlock across calls, so these two hold the
// queue lock by hand; everything else holds it through guards.
void tvkRT_local_api::lock()
{
    if (!guard())
        return;
    m_context->queue_lock().lock();
    if (m_batch_depth++ == 0)
        m_batch_owner = std::this_thread::get_id();
}

void tvkRT_local_api::unlock()
{
    if (!guard())
        return;
    if (!batch_open()) {
        tvk_warning("Unlock without a batch of this thread refused\n");
        return;
    }
    if (--m_batch_depth == 0)
        m_batch_owner = std::thread::id();
    m_context->queue_lock().unlock();
}

bool tvkRT_local_api::batch_open() const
{
    return m_batch_owner.load() == std::this_thread::get_id();
}

bool tvkRT_local_api::wait_for_commands()
{
    if (!guard())
        return false;
    if (batch_open()) {
        // The render thread could not run the queue while this thread holds it.
        tvk_warning("Cannot wait for commands inside a locked batch: unlock first\n");
        return false;
    }
    m_context->wait_for_commands();
    return true;
}

void tvkRT_local_api::sync(bool wait)
{
    if (!guard())
        return;
    if (wait && batch_open()) {
        tvk_warning("Cannot wait for commands inside a locked batch: unlock first\n");
        wait = false;
    }
    m_context->sync(wait);
}

void tvkRT_local_api::update_visibility(bool objects_changed)
{
    if (!guard())
        return;
    tvkRT_command* command = tvkRT_context::new_command(RTC_VISIBILITY);
    command->put<uint8_t>(0, objects_changed ? 1 : 0);
    m_context->post_command(command);
}

void tvkRT_local_api::run_in_render_thread(int (*callback)(void*), void* argument)
{
    if (!guard())
        return;
    tvkRT_command* command = tvkRT_context::new_command(RTC_RUN_CALLBACK);
    command->put<void*>(0, reinterpret_cast<void*>(callback));
    command->put<void*>(8, argument);
    m_context->post_command(command);
}

bool tvkRT_local_api::check_modified(bool clear, bool set)
{
    if (!guard())
        return false;
    const bool modified = m_context->scene_modified != 0;
    if (clear)
        m_context->scene_modified = 0;
    if (set)
        m_context->scene_modified = 1;
    return modified;
}

// ---------------------------------------------------------------- frames and resolution

const unsigned char* tvkRT_local_api::get_frame(bool consume)
{
    if (!guard() || !m_context->frame_ready || !m_context->renderer())
        return nullptr;
    if (consume) {
        m_context->frame_ready = 0;
        ++m_context->frames_consumed;
    }
    const tvkRT_renderer::Held_frame frame = m_context->renderer()->hold_published();
    m_held_frame_size = {frame.width,  frame.height,    frame.channels,    frame.views,
                         frame.passes, frame.first_row, frame.image_height};
    return frame.bytes;
}

const float* tvkRT_local_api::get_float_frame(bool consume)
{
    if (!guard() || !m_context->frame_ready || !m_context->renderer())
        return nullptr;
    if (consume) {
        m_context->frame_ready = 0;
        ++m_context->frames_consumed;
    }
    const tvkRT_renderer::Held_frame frame = m_context->renderer()->hold_published();
    m_held_frame_size = {frame.width,  frame.height,    frame.channels,    frame.views,
                         frame.passes, frame.first_row, frame.image_height};
    return frame.floats;
}

void tvkRT_local_api::set_pass_limit(int passes)
{
    if (!guard())
        return;
    m_context->pass_limit = passes > 0 ? passes : 0;
}

float tvkRT_local_api::frame_rate()
{
    if (!guard())
        return 0.0f;
    return m_context->frame_rate();
}

void tvkRT_local_api::get_resolution(int* width, int* height)
{
    if (!guard()) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return;
    }
    const tvkOptions* options = m_render->options();
    if (width)
        *width = options->realtime_width;
    if (height)
        *height = options->realtime_height;
}

void tvkRT_local_api::set_resolution(int width, int height)
{
    if (!guard())
        return;
    // The pass running at the change was rendered at the old size.
    m_context->drop_next_frame = 1;
    m_context->frame_ready = 0;
    tvkRT_command* command = tvkRT_context::new_command(RTC_RESOLUTION);
    command->put<int>(0, width);
    command->put<int>(4, height);
    m_context->post_command(command);
}

int tvkRT_local_api::reserved_27()
{
    return 0;
}
