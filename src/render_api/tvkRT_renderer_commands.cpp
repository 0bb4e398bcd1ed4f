// Renderer commands of the command processor: cameras, image and renderer settings, scene
// files, shader and installer edits, realtime GI, callbacks and the queue's markers.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "render/tvk_illum_api.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_command_run.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_edit_commands.h"
#include "render_api/tvkRT_obj_export.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "render_api/tvkRT_scene_writer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_camera_shader_codes.h"
#include "shading/tvk_scene_images.h"

namespace
{

void set_wait_cell(tvkRT_command* command)
{
    if (auto* cell = static_cast<std::atomic<int>*>(command->pointer()))
        cell->store(1, std::memory_order_release);
}

} // namespace

void tvkRT_context::run_renderer_command(Run& run, tvkRT_command* command)
{
    tvkScene* scene = run.scene;
    switch (command->code) {
    case RTC_UPDATE_ACTIVE_CAMERA:
    case RTC_SET_CAMERA:
    case RTC_USE_CAMERA:
    case RTC_REMOVE_CAMERA:
    case RTC_CAMERA_OWN_ENVIRONMENT: {
        take_scene_lock(run);
        const tvkRT_camera_env env{scene, run.ray, camera_shader_slot};
        // A camera with an environment of its own brings that environment's settings along.
        const tvkCamera* named = command->code == RTC_USE_CAMERA && command->string()
                                     ? tvk_camera_get(scene, command->string())
                                     : nullptr;
        const bool own_environment = named && (named->flags & tvkCAMERA_VIEWSET) && named->environment;
        tvkRT_camera_run_command(env, command); // frees the command's name
        if (own_environment) {
            // The view's own shader is the run's shader from now on: the calls below and
            // the end steps go to it, not to the one the run started with.
            if (tvkShader* active = tvkRT_active_camera_shader(scene))
                run.shader = active;
            tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::PREPARE_OWN, nullptr);
            tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::BECOMES_ACTIVE, nullptr);
        }
        if (own_environment && run.shader) {
            char* name = nullptr;
            if (tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::ENVIRONMENT_NAME, &name) && name)
                environment_image = name;
            if (!backplate_fixed) {
                tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::BACKPLATE_GAMMA, &image_gamma);
                tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::BACKPLATE_BRIGHTNESS,
                                  &image_brightness);
            }
            read_camera_shader(run.ray);
            run.plan_shader_reset = run.plan_illumination = true;
        }
        if (command->code != RTC_CAMERA_OWN_ENVIRONMENT) {
            run.plan_lens = true;
            run.restart = true;
            if (m_renderer)
                renderer()->request_scene_update();
        }
        break;
    }
    case RTC_SEPIA:
        // The command carries the wanted value: a toggle would let the stored setting and
        // the display drift apart when two commands meet in one run.
        if (m_renderer)
            renderer()->sepia = command->byte_value(0);
        run.plan_image_adjust = true;
        break;
    case RTC_FINAL_RENDER_PAUSE:
        take_scene_lock(run);
        final_render_pause_request = 1;
        final_render_active = 1;
        break;
    case RTC_BACKGROUND_RENDER:
    case RTC_QUEUE_RENDER: {
        take_scene_lock(run);
        const bool background = command->code == RTC_BACKGROUND_RENDER;
        scene_operation = 1;
        if (background) {
            // The background render needs the processors: the realtime view rests until
            // it is resumed.
            pause_requested = 1;
            paused_state = 1;
            run.paused = 1;
        }
        char* path = command->string();
        if (!background) {
            char* folder = command->get<char*>(sizeof(char*));
            queue_folder = folder ? folder : "";
            tvk_free(folder);
        }
        tvkRT_write_job_scene(*this, scene, run.ray, path, background);
        tvk_free(path);
        scene_operation = 0;
        scene_write_pending = 0;
        break;
    }
    case RTC_SAVE_SCENE: {
        take_scene_lock(run);
        char* path = command->string();
        // A failed save leaves the scene as modified as it was.
        const bool written = tvkRT_write_scene(*this, scene, path);
        if (!written)
            run.modified_unchanged = true;
        scene_written = written ? 1 : 0;
        tvk_free(path);
        scene_operation = 0;
        scene_write_pending = 0;
        break;
    }
    case RTC_EXPORT_OBJ: {
        take_scene_lock(run);
        char* path = command->string();
        // A failed export leaves the scene as modified as it was: the quit question still
        // asks for the edits.
        if (!tvkRT_export_obj(scene, run.ray, path))
            run.modified_unchanged = true;
        tvk_free(path);
        scene_operation = 0;
        scene_write_pending = 0;
        break;
    }
    case RTC_APPLY_INSTALLER_EDIT:
    case RTC_FREE_INSTALLER_EDIT:
    case RTC_APPLY_SHADER_EDIT:
    case RTC_FREE_SHADER_EDIT: {
        take_scene_lock(run);
        const bool shader_edit = command->code == RTC_APPLY_SHADER_EDIT && command->pointer();
        // Images the edited shaders hold stay loaded through the edit; freed once edits settle.
        if (shader_edit)
            tvk_image_free_mode(scene, true, false);
        bool lighting_changed = false;
        tvkRT_edit_run_command(run.ray, command, &lighting_changed); // writes back or frees the edit
        if (command->code == RTC_APPLY_SHADER_EDIT) {
            run.plan_shader_reset = true;
            run.restart = true;
            if (shader_edit) {
                shader_edit_countdown = 10;
                // What the engine compiled from the old parameters must go.
                run.plan_scene_update = true;
            }
            if (lighting_changed)
                run.plan_illumination = run.geometry_changed = true;
        } else if (command->code == RTC_APPLY_INSTALLER_EDIT) {
            run.restart = true;
        }
        break;
    }
    case RTC_FAST_UPDATES:
        if (m_renderer)
            renderer()->fast_updates = command->byte_value(0);
        fast_updates = command->byte_value(0);
        break;
    case RTC_ILLUMINATION_MODE:
    case RTC_GLOBAL_ILLUMINATION:
    case RTC_FOCUSED_CAUSTICS:
    case RTC_GI_SWAP:
    case RTC_GI_SWAP_WAIT:
        run_gi_command(run, command);
        break;
    case RTC_RESOLUTION: {
        const int width = command->int_value(0), height = command->int_value(4);
        if (!m_renderer) {
            tvk_critical("Cannot set resolution before renderer is initialized!\n");
            run.modified_unchanged = true;
            break;
        }
        if (width == renderer()->width() && height == renderer()->height()) {
            run.modified_unchanged = true;
            break;
        }
        // Both stereo views of four floats a pixel must fit, or the workers could not go on.
        if (width < 1 || height < 1 || !tvk_image_size_ok(int64_t(width) * 2, height, 4 * sizeof(float))) {
            tvk_error("Realtime resolution %d x %d refused\n", width, height);
            run.modified_unchanged = true;
            break;
        }
        tvk_note("Change realtime resolution to %d x %d from %d x %d \n", width, height, renderer()->width(),
                 renderer()->height());
        tvkOptions* options = scene->options();
        options->realtime_width = width;
        options->realtime_height = height;
        options->resolution_changed = 0;
        renderer()->set_frame_size(width, height);
        tvkRT_camera_fit_ortho(scene, width, height); // an orthographic view keeps its width
        tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::RESOLUTION_CHANGED, scene);
        tvk_options_update(options);
        renderer()->allocate_frame_buffers();
        // The pass running at the change was rendered at the old size.
        drop_next_frame = 1;
        run.restart = true;
        break;
    }
    case RTC_RAY_BOUNCES: {
        const int bounces = command->int_value(0);
        m_options->ray_bounces = bounces;
        scene->options()->bounce_values[0] = scene->options()->bounce_values[1] = bounces;
        // The path tracer's depth is the trace level: without it the setting changed nothing.
        scene->options()->ray_bounces = std::clamp(bounces, 1, 256);
        if (m_renderer)
            renderer()->request_scene_update();
        run.restart = true;
        break;
    }
    case RTC_ALPHA_CHANNEL:
        if (m_renderer && (command->byte_value(0) != 0) != (renderer()->channels() == 4)) {
            renderer()->set_alpha(command->byte_value(0) != 0);
            run.restart = true;
        }
        break;
    case RTC_GRAPHICS_EFFECTS:
        if (m_renderer)
            renderer()->graphics_effects = command->byte_value(0);
        break;
    case RTC_ROW_REGION:
        // The rows a render slave is given: only they are rendered and held from the next pass.
        if (m_renderer && renderer()->set_row_band(command->int_value(0), command->int_value(4)))
            run.restart = true;
        break;
    case RTC_REGION:
        if (m_renderer)
            renderer()->set_region(command->int_value(8), command->int_value(12), command->int_value(0),
                                   command->int_value(4));
        break;
    case RTC_PAUSE:
        pause_requested = command->byte_value(0);
        paused_state = command->byte_value(0);
        run.paused = command->byte_value(0);
        break;
    case RTC_STEREO:
        if (m_renderer)
            renderer()->set_stereo(command->byte_value(0) != 0);
        run.restart = true;
        break;
    case RTC_SECOND_EFFECTS:
        if (m_renderer)
            renderer()->second_effects = command->byte_value(0);
        break;
    case RTC_STEREO_SEPARATION:
        if (m_renderer)
            renderer()->set_stereo_separation(command->float_value(0));
        run.restart = true;
        break;
    case RTC_THREADS: {
        const int threads = command->int_value(0);
        if (m_renderer && threads >= 1 && threads <= renderer()->started_threads())
            renderer()->active_threads = threads;
        break;
    }
    case RTC_RUN_CALLBACK: {
        auto callback = reinterpret_cast<int (*)(void*)>(command->pointer(0));
        void* argument = command->pointer(8);
        // Callbacks post commands and edit the scene themselves: both locks are free meanwhile.
        const bool scene_locked = run.scene_locked();
        if (scene_locked)
            run.scene_guard.unlock();
        run.queue.unlock();
        const int result = callback ? callback(argument) : 0;
        run.queue.lock();
        if (scene_locked)
            run.scene_guard.lock();
        run.keep = result != 0;
        break;
    }
    case RTC_SYNC:
        set_wait_cell(command);
        break;
    case RTC_ANIMATION_UPDATE:
        animation_update = command->byte_value(0);
        break;
    default:
        break;
    }
}

void tvkRT_context::run_gi_command(Run& run, tvkRT_command* command)
{
    tvkScene* scene = run.scene;
    switch (command->code) {
    case RTC_ILLUMINATION_MODE: {
        const int mode = command->int_value(0);
        // The tracing thread reads the gates and the installed illumination under the lock.
        take_scene_lock(run);
        tracer->interior = 0;
        front()->store_gate = back()->store_gate = 0;
        if (mode == 1 || mode == 2) {
            if (mode == 2) {
                tracer->interior = 1;
                front()->store_gate = back()->store_gate = -1;
            }
            scene->options()->bounce_values[1] = 8; // before the install, which reads it
            install_illumination(scene, mode == 1 ? Illumination::diffuse : Illumination::interior);
            reprepare_illumination(scene);
        } else {
            scene->options()->bounce_values[1] = 1;
            install_illumination(scene, realtime_illumination());
        }
        run.restart = true;
        break;
    }
    case RTC_GLOBAL_ILLUMINATION:
        take_scene_lock(run);
        m_options->detailed_indirect_illumination = command->byte_value(0);
        install_illumination(scene, realtime_illumination());
        run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_FOCUSED_CAUSTICS: {
        take_scene_lock(run);
        const int value = command->byte_value(0);
        if (value != m_options->focused_caustics)
            run.restart = true;
        m_options->focused_caustics = value;
        if (value && !gi_tracing()) {
            start_gi(scene);
        } else if (!value && gi_tracing()) {
            // The thread traces only under the scene lock, which this run holds: once asked
            // to stop it stores nothing more, so the caches can be emptied now.
            tracer->request_stop();
            front()->clear();
            back()->clear();
        }
        break;
    }
    case RTC_GI_SWAP_WAIT:
        if (run.pass > 3 && run.pass % 16 != 0) {
            run.keep = true;
            break;
        }
        [[fallthrough]];
    case RTC_GI_SWAP:
        // Held only for the exchange: a swap is not a scene edit and must not reset the tracer.
        {
            std::lock_guard scene_guard(*m_scene_lock); // re-entrant if the run holds it
            if (gi_tracing())
                tracer->swap_caches();
        }
        if (command->code == RTC_GI_SWAP_WAIT)
            set_wait_cell(command);
        break;
    default:
        break;
    }
}

void tvkRT_context::reprepare_illumination(tvkScene* scene)
{
    tvkIllum_api* installed = tvk_installed_illum_api(scene);
    if (!installed)
        return;
    installed->release(scene);
    installed->initialise(scene);
    installed->build_photon_maps(scene);
}
