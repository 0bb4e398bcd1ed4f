// The command processor: runs the queued renderer commands on the first realtime worker
// between passes, decides whether the progressive image starts over and keeps the
// scene-modified flag.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "lighting/tvkRT_illum_base.h"
#include "render/tvk_illum_api.h"
#include "math/tvk_matrix.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_obj_export.h"
#include "render_api/tvkRT_scene_writer.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_render.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_edit_commands.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_scene_images.h"

// What a run planned for its end steps, and what it decided. Its guards release both locks
// however the run ends, a command that throws included.
struct tvkRT_context::Run {
    Run(tvkScene* scene, tvkRay* ray, int pass, uint8_t& paused, tvkLock& queue_lock, tvkLock& scene_lock)
        : scene(scene), ray(ray), pass(pass), paused(paused), queue(queue_lock), scene_guard(scene_lock, std::defer_lock)
    {
    }
    ~Run() { tvk_free(backplate_path); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    bool scene_locked() const { return scene_guard.owns_lock(); }

    tvkScene* scene;
    tvkRay* ray;
    int pass;
    uint8_t& paused;
    std::unique_lock<tvkLock> queue;       // held for the whole run but around callbacks
    std::unique_lock<tvkLock> scene_guard; // taken by the first command that needs it
    tvkShader* shader = nullptr;
    bool restart = false;
    bool geometry_changed = false;
    bool plan_lens = false;         // 1
    bool plan_shader_reset = false; // 2
    bool plan_illumination = false; // 3
    bool plan_position = false;     // 4
    bool plan_visibility = false;   // 5
    bool plan_backplate = false;    // 7
    char* backplate_path = nullptr;
    bool plan_gamma = false; // 8
    float gamma = 0.0f;
    bool plan_animation = false; // 9
    float time = 0.0f;
    bool plan_env_lighting = false; // 10
    bool plan_image_adjust = false; // 11
    bool plan_scene_update = false; // the engine compiles the scene again before the next pass
    tvkRT_command* kept = nullptr;
    bool keep = false;
    bool modified_unchanged = false; // this command changed nothing after all
};

namespace
{

enum Modified { SET, KEPT, CLEARED };

Modified modified_rule(int code)
{
    switch (code) {
    case RTC_UPDATE_ACTIVE_CAMERA:
    case RTC_SET_CAMERA:
    case RTC_SEPIA:
    case RTC_FINAL_RENDER_PAUSE:
    case RTC_BACKGROUND_RENDER:
    case RTC_QUEUE_RENDER:
    case RTC_FAST_UPDATES:
    case RTC_RELOAD_BACKPLATE:
    case RTC_RELOAD_ENVIRONMENT:
    case RTC_ENVIRONMENT_LIGHTING:
    case RTC_ANIMATION_TIME:
    case RTC_ALPHA_CHANNEL:
    case RTC_GRAPHICS_EFFECTS:
    case RTC_ROW_REGION:
    case RTC_REGION:
    case RTC_VISIBILITY:
    case RTC_PAUSE:
    case RTC_STEREO:
    case RTC_SECOND_EFFECTS:
    case RTC_STEREO_SEPARATION:
    // Syncs and cache swaps are bookkeeping, not edits: marking them would make every idle
    // pass look like an unsaved change. (Callbacks do edit the scene: they mark it.)
    case RTC_GI_SWAP:
    case RTC_GI_SWAP_WAIT:
    case RTC_SYNC:
        return KEPT;
    case RTC_SAVE_SCENE:
    case RTC_EXPORT_OBJ:
        return CLEARED;
    default:
        return SET;
    }
}

void set_wait_cell(tvkRT_command* command)
{
    if (auto* cell = static_cast<std::atomic<int>*>(command->pointer()))
        cell->store(1, std::memory_order_release);
}

// Whether instance shows object, directly or through one more instance level.
bool shows(const tvkObject* instance, const tvkObject* object)
{
    if (!instance || !(instance->flags & tvkOBJECT_INSTANCE))
        return false;
    const tvkObject* master = instance->reference;
    return master == object || (master && master->reference == object);
}

tvkObject* instance_below(tvkGroup* group, const tvkObject* object)
{
    for (tvkGroup_item* item = group ? group->first : nullptr; item; item = item->next) {
        if (shows(item->object, object))
            return item->object;
        if (tvkObject* found = instance_below(item->group, object))
            return found;
    }
    return nullptr;
}

// The instance that shows object, looked for in the object's group and then in each group
// above it, nearest first; shared geometry is placed nowhere, so then anywhere in the tree.
tvkObject* nearest_instance_of(tvkScene* scene, tvkObject* object)
{
    for (tvkGroup* group = object->holding_group; group; group = group->holding_item ? group->holding_item->owner : nullptr)
        for (tvkGroup_item* item = group->first; item; item = item->next)
            if (shows(item->object, object))
                return item->object;
    return instance_below(scene->root(), object);
}

bool name_matches(const std::string& name, const char* pattern)
{
    const size_t length = std::strlen(pattern);
    if (length > 0 && pattern[length - 1] == '*')
        return name.compare(0, length - 1, pattern, length - 1) == 0;
    return name == pattern;
}

} // namespace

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

int tvkRT_context::materials_named(tvkScene* scene, const char* pattern, bool hide)
{
    int changed = 0;
    if (!pattern)
        return 0;
    for (tvkMaterial* material : scene->materials)
        if (material && name_matches(material->name, pattern)) {
            if (hide)
                material->flags |= 4;
            else
                material->flags &= ~4;
            ++changed;
        }
    return changed;
}

bool tvkRT_context::process_commands(tvkScene* scene, tvkRay* ray, int pass, uint8_t& paused)
{
    if (!entry_checks(scene, pass, paused))
        return false;

    Run run(scene, ray, pass, paused, *m_queue_lock, *m_scene_lock);
    processor_running = 1;
    // Cleared however the run ends, so waiters never wait on a processor that died.
    struct Running_flag {
        std::atomic<uint8_t>& flag;
        ~Running_flag() { flag = 0; }
    } running_flag{processor_running};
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
        const uint8_t remembered = scene_modified;
        scene_modified = 1;
        run.keep = false;
        run.modified_unchanged = false;
        try {
            run_command(run, command);
        } catch (...) {
            tvk_free(command); // its arguments may be half taken: leak those, not the record
            throw;
        }
        switch (run.modified_unchanged ? KEPT : modified_rule(command->code)) {
        case SET:
            break;
        case KEPT:
            scene_modified = remembered;
            break;
        case CLEARED:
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
    run.queue.unlock();

    if (run.plan_image_adjust) {
        if (m_renderer)
            renderer()->set_tone(image_brightness, image_gamma);
        if (!backplate_fixed && run.shader) {
            tvkRT_shader_info(ray, run.shader, 8200, &image_gamma);
            tvkRT_shader_info(ray, run.shader, 8201, &image_brightness);
            if (backplate_visible)
                run.restart = true;
        }
        scene->options()->gain = image_brightness;
        scene->options()->gamma = image_gamma;
        if (m_renderer)
            renderer()->retone_frame(pass);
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
        tvkRT_shader_info(ray, run.shader, 706, nullptr);
    if (m_renderer && renderer()->restart_request) {
        renderer()->restart_request = 0;
        return true;
    }
    return run.restart;
}

void tvkRT_context::end_steps(Run& run)
{
    if (run.plan_env_lighting && run.shader) {
        take_scene_lock(run);
        tvkRT_shader_info(run.ray, run.shader, 745, nullptr);
    }
    if (run.plan_gamma) {
        take_scene_lock(run);
        environment_gamma = run.gamma;
        if (run.shader && run.gamma > 0.0f) {
            tvkRT_shader_info(run.ray, run.shader, 723, &run.gamma);
            run.plan_illumination = run.plan_shader_reset = true;
            run.restart = true;
        }
    }
    if (run.plan_animation) {
        take_scene_lock(run);
        render_parm.animation_set_time = run.time;
        tvk_animation_eval(run.scene, run.time);
        if (!run.plan_position)
            reinit_position_data(run);
    }
    if (run.plan_position) {
        take_scene_lock(run);
        reinit_position_data(run);
    }
    const int update = (run.plan_visibility ? 2 : 0) | (run.geometry_changed ? 0x40 : 0);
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
        tvkRT_shader_info(run.ray, run.shader, 713, run.backplate_path);
        if (run.backplate_path) {
            int size[2] = {0, 0};
            tvkRT_shader_info(run.ray, run.shader, 716, size);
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
    const int code = command->code;
    if ((code >= RTC_ASSIGN_MATERIAL && code <= RTC_SHOW_MATERIALS_NAMED) ||
        (code >= RTC_GROUP_TRANSFORM && code <= RTC_ROUNDED_EDGES) || code == RTC_CLEAR_SCENE ||
        code == RTC_MOVE_NODE || code == RTC_ANIMATION_TIME || code == RTC_VISIBILITY ||
        code == RTC_SCENE_UNITS)
        run_scene_command(run, command);
    else if ((code >= RTC_SET_BACKPLATE && code <= RTC_BACKGROUND_COLOR))
        run_shader_command(run, command);
    else
        run_renderer_command(run, command);
}

void tvkRT_context::run_scene_command(Run& run, tvkRT_command* command)
{
    tvkScene* scene = run.scene;
    const int code = command->code;
    auto object_flag = [&](int flag, bool set) {
        auto* object = static_cast<tvkObject*>(command->target);
        if (!object)
            return;
        take_scene_lock(run);
        if (set)
            object->flags |= flag;
        else
            object->flags &= ~flag;
        run.geometry_changed = true;
        run.plan_shader_reset = true;
        run.restart = true;
    };
    auto material_flags = [&](int flags, bool set) {
        auto* material = static_cast<tvkMaterial*>(command->target);
        if (!material)
            return;
        take_scene_lock(run);
        if (set)
            material->flags |= flags;
        else
            material->flags &= ~flags;
        run.plan_shader_reset = true;
        run.geometry_changed = true;
        run.restart = true;
    };
    switch (code) {
    case RTC_CLEAR_SCENE: {
        take_scene_lock(run);
        int one = 1;
        tvkRT_shader_info(run.ray, run.shader, 740, &one);
        tvk_clear_scene(scene, 1);
        tvkRT_shader_info(run.ray, run.shader, 740, nullptr);
        scene_operation = 0;
        run.plan_lens = run.plan_shader_reset = run.plan_illumination = true;
        run.geometry_changed = true;
        run.restart = true;
        break;
    }
    case RTC_ASSIGN_MATERIAL: {
        auto* object = static_cast<tvkObject*>(command->target);
        auto* material = static_cast<tvkMaterial*>(command->pointer());
        if (!object || !material)
            break;
        take_scene_lock(run);
        tvkObject* geometry = object->geometry();
        auto& slots = !object->materials.empty() || !geometry ? object->materials : geometry->materials;
        if (slots.empty() || slots[0].material_id == material->id)
            break;
        const tvkMaterial* old = tvk_material_get(scene, slots[0].material_id);
        if (old)
            material_mapping.add(old->name, material->name); // what the slot's material became
        if ((old && old->is_light()) || material->is_light())
            run.geometry_changed = true;
        slots[0].material_id = material->id;
        run.plan_shader_reset = true;
        run.geometry_changed = true;
        run.restart = true;
        break;
    }
    case RTC_HIDE_MATERIAL:
        material_flags(4, true);
        break;
    case RTC_HIDE_MATERIAL_LEAVE_OUT:
        material_flags(4 | 8, true);
        break;
    case RTC_SHOW_MATERIAL:
        material_flags(4, false);
        break;
    case RTC_SHOW_MATERIAL_LEAVE_OUT:
        material_flags(4 | 8, false);
        break;
    case RTC_HIDE_MATERIALS_NAMED:
    case RTC_SHOW_MATERIALS_NAMED: {
        take_scene_lock(run);
        if (materials_named(scene, command->string(), code == RTC_HIDE_MATERIALS_NAMED) > 0) {
            run.plan_shader_reset = true;
            run.geometry_changed = true;
            run.restart = true;
        }
        tvk_free(command->string());
        break;
    }
    case RTC_GROUP_TRANSFORM:
    case RTC_GROUP_TRANSFORM_FAST: {
        auto* group = static_cast<tvkGroup*>(command->target);
        if (code == RTC_GROUP_TRANSFORM)
            run.plan_shader_reset = run.plan_illumination = true;
        take_scene_lock(run);
        if (group) {
            group->set_local_transform(command->matrix(0));
            tvk_scene_hierarchy_update_locations(scene);
        }
        run.plan_position = true;
        run.restart = true;
        break;
    }
    case RTC_OBJECT_TRANSFORM:
    case RTC_OBJECT_TRANSFORM_FAST: {
        auto* object = static_cast<tvkObject*>(command->target);
        if (code == RTC_OBJECT_TRANSFORM)
            run.plan_shader_reset = run.plan_illumination = true;
        take_scene_lock(run);
        if (object) {
            // The object itself when it is an instance, else the instance nearest above it
            // that shows it; only an object no instance shows gets a new one (once: later
            // moves find it), so repeated moves never add copies.
            tvkObject* instance = object->flags & tvkOBJECT_INSTANCE ? object : nearest_instance_of(scene, object);
            if (!instance)
                instance = tvk_make_instance(scene, object);
            if (instance) {
                std::memcpy(instance->full, command->matrix(0), sizeof instance->full);
                std::memcpy(instance->local, command->matrix(128), sizeof instance->local);
                instance->has_transform = true;
                // A master whose child carries its own local placement passes the new one on.
                tvkObject* master = instance->reference;
                if (master && (master->flags & tvkOBJECT_CHILD_LOCAL) && master->reference) {
                    std::memcpy(master->reference->local, instance->local, sizeof instance->local);
                    master->reference->has_transform = true;
                }
                tvk_scene_hierarchy_update_locations(scene);
            }
        }
        run.plan_position = true;
        run.restart = true;
        break;
    }
    case RTC_LIGHT_TRANSFORM:
    case RTC_LIGHT_TRANSFORM_FAST: {
        auto* light = static_cast<tvkLight*>(command->target);
        if (code == RTC_LIGHT_TRANSFORM)
            run.plan_shader_reset = run.plan_illumination = true;
        if (light) {
            tvkMatrix product;
            tvkMatrix given, current;
            std::memcpy(given.m, command->matrix(0), sizeof given.m);
            std::memcpy(current.m, light->matrix, sizeof current.m);
            product = given * current;
            std::memcpy(light->matrix, product.m, sizeof light->matrix);
            run.geometry_changed = true;
        }
        run.restart = true;
        break;
    }
    case RTC_HIDE_OBJECT:
        object_flag(tvkOBJECT_HIDDEN, true);
        break;
    case RTC_SHOW_OBJECT:
        object_flag(tvkOBJECT_HIDDEN, false);
        break;
    case RTC_DELETE_OBJECT:
        object_flag(tvkOBJECT_DELETED, true);
        break;
    case RTC_UNDELETE_OBJECT:
        object_flag(tvkOBJECT_DELETED, false);
        break;
    case RTC_ROUNDED_EDGES: {
        auto* object = static_cast<tvkObject*>(command->target);
        if (!object)
            break;
        take_scene_lock(run);
        float values[2] = {command->float_value(0), command->float_value(4)};
        object->info(114, values);
        run.restart = true;
        break;
    }
    case RTC_ANIMATION_TIME:
        take_scene_lock(run);
        run.plan_animation = true;
        run.time = command->float_value(0);
        run.geometry_changed = true;
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_VISIBILITY:
        take_scene_lock(run);
        // Indirect bounces arrive through here: the installed illumination reads them per ray.
        apply_illumination_depth(scene);
        run.plan_visibility = true;
        if (command->byte_value(0))
            run.geometry_changed = true;
        run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_SCENE_UNITS:
        take_scene_lock(run);
        run.plan_position = true;
        run.restart = true;
        break;
    case RTC_MOVE_NODE:
        move_node(run, command);
        break;
    default:
        break;
    }
}

void tvkRT_context::move_node(Run& run, tvkRT_command* command)
{
    tvkScene* scene = run.scene;
    tvkGroup_item* node = tvk_group_item_from_id(scene, command->int_value(0));
    const int parent_id = command->int_value(4);
    // Parent id -1 names the hierarchy root, which has no item of its own.
    tvkGroup* root = parent_id == -1 ? tvk_scene_hierarchy_get(scene) : nullptr;
    tvkGroup_item* parent = root ? nullptr : tvk_group_item_from_id(scene, parent_id);
    if (!node) {
        tvk_critical("Cannot find node to move?\n");
        return;
    }
    if (!parent && !root) {
        tvk_critical("Cannot find parent group with id %d?\n", parent_id);
        return;
    }
    if (parent && node->kind != tvkITEM_ANIMATION && (node->kind != tvkITEM_SUBPART) &&
        (parent->kind != tvkITEM_GROUP || !parent->group)) {
        tvk_critical("Destination parent of a moved part must be a group\n");
        return;
    }
    take_scene_lock(run);
    const int after_id = command->int_value(8);
    tvkGroup_item* after = after_id != -1 ? tvk_group_item_from_id(scene, after_id) : nullptr;
    const char* error = nullptr;
    const bool moved = root ? tvk_group_item_move_to_group(node, root, after, &error)
                            : tvk_group_item_move(node, parent, after, &error);
    if (!moved) {
        if (error)
            tvk_critical("%s", error);
        return;
    }
    // No sibling given: the node goes to the head of its new group's list.
    tvkGroup* group = root ? root : parent->group;
    if (after_id == -1 && group && node->owner == group && group->first != node) {
        group->remove_group_item(node);
        node->owner = group;
        node->next = group->first;
        group->first = node;
        if (!group->last)
            group->last = node;
    }
    tvk_scene_hierarchy_update_locations(scene);
    run.geometry_changed = true;
}

void tvkRT_context::run_shader_command(Run& run, tvkRT_command* command)
{
    tvkShader* shader = run.shader;
    tvkRay* ray = run.ray;
    const int code = command->code;
    if (!shader) {
        // Without a realtime camera shader the command only releases its argument.
        if (code == RTC_SET_BACKPLATE || code == RTC_SET_ENVIRONMENT)
            tvk_free(command->string());
        return;
    }
    switch (code) {
    case RTC_SET_BACKPLATE:
        // A later backplate in the same run replaces an earlier one.
        tvk_free(run.backplate_path);
        run.backplate_path = command->string();
        run.plan_backplate = true;
        run.plan_scene_update = true;
        backplate_visible = 1;
        break;
    case RTC_RELOAD_BACKPLATE:
        tvkRT_shader_info(ray, shader, 743, nullptr);
        run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_BACKPLATE_VISIBLE: {
        const uint8_t value = command->byte_value(0);
        if (value != backplate_visible) {
            backplate_visible = value;
            tvkRT_shader_info(ray, shader, 722, &backplate_visible);
            run.restart = true;
        }
        break;
    }
    case RTC_ADJUST_BACKPLATE: {
        float gamma = command->float_value(0), brightness = command->float_value(4);
        tvkRT_shader_info(ray, shader, 8200, &gamma);
        tvkRT_shader_info(ray, shader, 8201, &brightness);
        run.restart = true;
        break;
    }
    case RTC_SET_ENVIRONMENT: {
        take_scene_lock(run);
        // Owned here: freed however the shader call ends.
        const std::unique_ptr<char, void (*)(void*)> owned(command->string(), tvk_free);
        char* path = owned.get();
        tvkRT_shader_info(ray, shader, 704, path);
        char* name = nullptr;
        if (tvkRT_shader_info(ray, shader, 8198, &name) && name)
            environment_image = name;
        run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_TRANSFORM_FAST:
    case RTC_ENVIRONMENT_TRANSFORM: {
        take_scene_lock(run);
        tvkMatrix stored, given, product;
        std::memcpy(stored.m, environment_orientation, sizeof stored.m);
        std::memcpy(given.m, command->matrix(0), sizeof given.m);
        product = stored * given;
        if (code == RTC_ENVIRONMENT_TRANSFORM) {
            std::memcpy(environment_orientation, product.m, sizeof environment_orientation);
            tvkRT_shader_info(ray, shader, 721, environment_orientation);
            run.plan_shader_reset = run.plan_illumination = true;
        } else {
            tvkRT_shader_info(ray, shader, 720, product.m);
        }
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_BRIGHTNESS:
        take_scene_lock(run);
        environment_brightness = command->float_value(4);
        tvkRT_shader_info(ray, shader, 714, &environment_brightness);
        run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_ENVIRONMENT_SIZE: {
        take_scene_lock(run);
        float block[8] = {};
        block[6] = environment_size;
        tvkRT_shader_info(ray, shader, 727, block);
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_GAMMA:
        take_scene_lock(run);
        run.plan_gamma = true;
        run.gamma = command->float_value(0);
        break;
    case RTC_ENVIRONMENT_VISIBLE: {
        environment_visible = command->byte_value(0);
        int visible = environment_visible;
        tvkRT_shader_info(ray, shader, 705, &visible);
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_HEIGHT:
        tvkRT_shader_info(ray, shader, 734, &environment_height);
        run.restart = true;
        break;
    case RTC_FLAG_80000: {
        int value = flag_80000;
        tvkRT_shader_info(ray, shader, 736, &value);
        run.restart = true;
        break;
    }
    case RTC_RELOAD_ENVIRONMENT:
        take_scene_lock(run);
        tvkRT_shader_info(ray, shader, 735, nullptr);
        run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_ENVIRONMENT_LIGHTING:
        run.plan_env_lighting = run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_SHADOW_QUALITY:
        shadow_quality = std::max(command->float_value(0), 0.5f);
        tvkRT_shader_info(ray, shader, 724, &shadow_quality);
        run.restart = true;
        break;
    case RTC_GROUND_SHADOWS:
        tvkRT_shader_info(ray, shader, 707, &ground_shadows);
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_FLATTEN_GROUND:
        tvkRT_shader_info(ray, shader, 709, &flatten_ground);
        run.restart = true;
        break;
    case RTC_GROUND_REFLECTIONS:
        tvkRT_shader_info(ray, shader, 712, &ground_reflections);
        run.restart = true;
        break;
    case RTC_GROUND_SIZE:
        ground_size = command->float_value(0);
        tvkRT_shader_info(ray, shader, 733, &ground_size);
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_SHARP_SHADOWS: {
        int value = sharp_shadows;
        tvkRT_shader_info(ray, shader, 710, &value);
        run.restart = true;
        break;
    }
    case RTC_SHADOW_COLOR:
        tvkRT_shader_info(ray, shader, 738, shadow_color);
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_GROUND_ILLUMINATION: {
        take_scene_lock(run);
        const uint8_t value = command->byte_value(0);
        m_options->ground_illumination = value;
        run.scene->options()->ground_illumination = value;
        int as_int = value;
        tvkRT_shader_info(ray, shader, 748, &as_int);
        run.restart = true;
        break;
    }
    case RTC_BACKGROUND_COLOR:
        tvkRT_shader_info(ray, shader, 711, background_color);
        run.restart = true;
        break;
    default:
        break;
    }
    if (run.restart) // the command changed what the shader shows
        run.plan_scene_update = true;
}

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
            tvkRT_shader_info(run.ray, run.shader, 8193, nullptr);
            tvkRT_shader_info(run.ray, run.shader, 750, nullptr);
        }
        if (own_environment && run.shader) {
            char* name = nullptr;
            if (tvkRT_shader_info(run.ray, run.shader, 8198, &name) && name)
                environment_image = name;
            if (!backplate_fixed) {
                tvkRT_shader_info(run.ray, run.shader, 8200, &image_gamma);
                tvkRT_shader_info(run.ray, run.shader, 8201, &image_brightness);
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
        char* path = command->string();
        tvkRT_write_job_scene(*this, scene, run.ray, path, command->code == RTC_BACKGROUND_RENDER);
        tvk_free(path);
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
        tvkRT_export_obj(scene, run.ray, path);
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
        tvkRT_shader_info(run.ray, run.shader, 715, scene);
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
        scene->options()->trace_level = std::clamp(bounces, 1, 256);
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
        if (m_renderer)
            renderer()->set_region(0, renderer()->width(), command->int_value(0), command->int_value(4));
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
