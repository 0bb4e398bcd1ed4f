// The command processor: runs the queued renderer commands on the first realtime worker
// between passes, decides whether the progressive image starts over and keeps the
// scene-modified flag. The handlers of the three command families live in
// tvkRT_scene_commands.cpp, tvkRT_shader_commands.cpp and tvkRT_renderer_commands.cpp.
#include <atomic>
#include <mutex>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_command_run.h"
#include "render_api/tvkRT_command_table.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_renderer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_time.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_camera_shader_codes.h"
#include "shading/tvk_scene_images.h"

void tvkRT_context::reinit_position_data(Run& run)
{
    tvk_image_free_mode(run.scene, true, false);
    tvk_call_exit_shaders_position_dependent(run.scene);
    tvk_image_free_mode(run.scene, false, false);
    run.geometry_changed = true;
}

void tvkRT_context::take_scene_lock(Run& run)
{
    if (!run.scene_locked())
        run.scene_guard.lock();
}

bool tvkRT_context::entry_checks(tvkScene* scene, int pass, uint8_t& paused)
{
    // Posters append under the queue lock; look at the lists under it too.
    bool work, deferred;
    {
        std::lock_guard queue(*m_queue_lock);
        work = has_work();
        deferred = m_deferred_head != nullptr;
    }
    if (idle_limit > 0.0f) {
        const double now = tvk_get_time();
        if (work)
            idle_deadline = now + idle_limit;
        else if (now > idle_deadline) {
            paused = 1;
            automatic_pause = 1;
        } else if (idle_deadline > now + idle_limit) {
            idle_deadline = now + idle_limit;
        }
    }
    if (!paused && !work && !tvk_scene_has_geometry(scene) && pass > 256 && frames_consumed > 4) {
        paused = 1;
        automatic_pause = 1;
    }
    // Image memory that shader edits held on to is released once the edits have settled.
    if (shader_edit_countdown > 0 && --shader_edit_countdown == 0)
        tvk_image_free_mode(scene, false, true);
    if (work) {
        automatic_pause = 0;
        paused = pause_requested;
        return true;
    }
    return deferred && !automatic_pause;
}

bool tvkRT_context::process_commands(tvkScene* scene, tvkRay* ray, int pass, uint8_t& paused)
{
    if (!entry_checks(scene, pass, paused))
        return false;

    Run run(scene, ray, pass, paused, *m_queue_lock, *m_scene_lock);
    processor_running = 1;
    // Cleared however the run ends, so waiters never wait on a processor that died; the count
    // tells a waiter the run that reached its marker has ended.
    struct Running_flag {
        std::atomic<uint8_t>& flag;
        std::atomic<uint64_t>& finished;
        ~Running_flag()
        {
            ++finished;
            flag = 0;
        }
    } running_flag{processor_running, runs_finished};
    run.shader = tvkRT_active_camera_shader(scene);
    if (change_bits & 1)
        run.plan_image_adjust = true;
    if (m_deferred_head) {
        if (m_pending_tail)
            m_pending_tail->next = m_deferred_head;
        else
            m_pending_head = m_deferred_head;
        m_pending_tail = m_deferred_tail;
        m_deferred_head = m_deferred_tail = nullptr;
    }

    while (tvkRT_command* command = m_pending_head) {
        m_pending_head = command->next;
        if (!m_pending_head)
            m_pending_tail = nullptr;
        // The flag changes only once the command has run, as its rule says: the main window
        // reads it at any moment, and a bookkeeping command must never show as an edit.
        run.keep = false;
        run.modified_unchanged = false;
        try {
            run_command(run, command);
        } catch (...) {
            tvk_free(command); // its arguments may be half taken: leak those, not the record
            throw;
        }
        switch (run.modified_unchanged ? tvkRT_modified_rule::kept
                                       : tvkRT_command_lookup(command->code).modified) {
        case tvkRT_modified_rule::set:
            scene_modified = 1;
            break;
        case tvkRT_modified_rule::kept:
            break;
        case tvkRT_modified_rule::cleared:
            scene_modified = 0;
            break;
        }
        if (run.keep) {
            command->next = run.kept;
            run.kept = command;
        } else {
            tvk_free(command);
        }
    }
    end_steps(run);

    // Kept commands run again next time (in the reverse order of keeping).
    m_pending_head = run.kept;
    m_pending_tail = run.kept;
    while (m_pending_tail && m_pending_tail->next)
        m_pending_tail = m_pending_tail->next;
    change_bits = 0;
    // Counted before the queue is free again: a sync that finds the queue empty finds the change
    // counted too, also while this run is still applying it. A sync's request is taken here; one
    // made after this point belongs to the next run.
    const bool sync_restart = m_renderer && renderer()->restart_request.exchange(0);
    if (sync_restart || run.restart || (run.plan_image_adjust && backplate_visible))
        ++image_generation; // frames published from here on show the new image
    run.queue.unlock();

    if (run.plan_image_adjust) {
        if (m_renderer)
            renderer()->set_tone(image_brightness, image_gamma);
        if (!backplate_fixed && run.shader) {
            tvkRT_shader_info(ray, run.shader, tvkCamera_code::BACKPLATE_GAMMA, &image_gamma);
            tvkRT_shader_info(ray, run.shader, tvkCamera_code::BACKPLATE_BRIGHTNESS, &image_brightness);
        }
        scene->options()->gain = image_brightness;
        scene->options()->gamma = image_gamma;
        if (m_renderer)
            renderer()->retone_frame(pass);
        // The backplate is laid out for the image's tone: a fixed one keeps its look, one
        // that follows the image takes the adjustment once. Either way it is laid out again.
        if (backplate_visible) {
            run.restart = true;
            if (m_renderer)
                renderer()->request_scene_update();
        }
    }
    if (run.plan_lens) {
        take_scene_lock(run);
        tvkRT_camera_update_lens(scene); // the active camera's lens follows the new view
    }
    if (run.plan_illumination) {
        take_scene_lock(run);
        reprepare_illumination(scene);
    }
    // A scene edit makes what the GI caches hold stale.
    if (run.scene_locked() && gi_tracing())
        tracer->reset(scene);
    // The tracer reads its pass count under the scene lock.
    if (run.restart && gi_tracing()) {
        take_scene_lock(run);
        tracer->pass = 0;
    }
    if (run.scene_locked())
        run.scene_guard.unlock();
    if (run.plan_shader_reset && run.shader)
        tvkRT_shader_info(ray, run.shader, tvkCamera_code::REFRESH, nullptr);
    if (sync_restart) {
        // A sync starts the image over: the frame published before it shows the old state.
        frame_ready = 0;
        return true;
    }
    return run.restart;
}

void tvkRT_context::end_steps(Run& run)
{
    if (run.plan_env_lighting && run.shader) {
        take_scene_lock(run);
        tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::REBUILD_LIGHTING, nullptr);
    }
    if (run.plan_gamma) {
        take_scene_lock(run);
        environment_gamma = run.gamma;
        if (run.shader && run.gamma > 0.0f) {
            tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::ENVIRONMENT_GAMMA, &run.gamma);
            run.plan_illumination = run.plan_shader_reset = true;
            run.restart = true;
        }
    }
    if (run.plan_animation) {
        take_scene_lock(run);
        render_parm.animation_set_time = run.time;
        if (tvkOptions* options = run.scene ? run.scene->options() : nullptr)
            options->animation_time = run.time; // the engine's time base
        tvk_animation_eval(run.scene, run.time);
        if (!run.plan_position)
            reinit_position_data(run);
    }
    if (run.plan_position) {
        take_scene_lock(run);
        reinit_position_data(run);
    }
    const int update =
        (run.plan_visibility ? tvkUPDATE_VISIBILITY : 0) | (run.geometry_changed ? tvkUPDATE_GEOMETRY : 0);
    if (update) {
        take_scene_lock(run);
        // The engine's update prepares the scene for tracing again; without it the
        // renderer does so itself before the next pass.
        if (scene_render)
            scene_render->update(update);
        else if (m_renderer)
            renderer()->request_scene_update();
    }
    // Shader, environment, backplate and ground edits change what the engine compiled from
    // the shaders: the renderer prepares the scene again before the next pass.
    if (run.plan_scene_update && m_renderer)
        renderer()->request_scene_update();
    if (run.plan_backplate && run.shader) {
        tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::LOAD_BACKPLATE, run.backplate_path);
        if (run.backplate_path) {
            int size[2] = {0, 0};
            tvkRT_shader_info(run.ray, run.shader, tvkCamera_code::BACKPLATE_SIZE, size);
            if (size[0] > 0)
                backplate_width = size[0];
            if (size[1] > 0)
                backplate_height = size[1];
        }
        backplate_image = run.backplate_path ? run.backplate_path : "";
        run.restart = true;
    }
}

void tvkRT_context::run_command(Run& run, tvkRT_command* command)
{
    switch (tvkRT_command_lookup(command->code).family) {
    case tvkRT_command_family::scene:
        run_scene_command(run, command);
        break;
    case tvkRT_command_family::shader:
        run_shader_command(run, command);
        break;
    case tvkRT_command_family::renderer:
        run_renderer_command(run, command);
        break;
    }
}
