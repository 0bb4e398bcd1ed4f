/*
 * Holds the state that callers and the render side share: the command queue, the scene lock, two
 * GI caches with their tracer, the illuminations and the frame rate. Requests become command nodes
 * in a pending or a deferred list, and each addition raises a counter that sleeping threads watch.
 * A caller that must see its commands done queues an RTC_SYNC marker with the address of a flag on
 * its stack, then polls until the flag is set or the render side is gone. prepare clears the
 * renderer pointer and reads the tone values, so attach_renderer comes after it.
 */
#include "render_api/tvkRT_context.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "defs/tvk_options.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "lighting/tvkRT_illum_realtime.h"
#include "render/tvk_illum_api.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_edit_commands.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

// Frees commands that will not run, together with what their payloads own. A new command code that
// carries an allocated string needs a case here, or the string leaks when the context is destroyed
// with the command still queued.
void free_commands(tvkRT_command* head)
{
    while (head) {
        // Read now, because the node is freed before the loop moves on.
        tvkRT_command* next = head->next;
        switch (head->code) {
        case RTC_QUEUE_RENDER:
            // The job's scene name and its own copy of the queue folder.
            tvk_free(head->get<char*>(sizeof(char*)));
            tvk_free(head->string());
            break;
        case RTC_SET_CAMERA:
        case RTC_USE_CAMERA:
        case RTC_REMOVE_CAMERA:
        case RTC_CAMERA_OWN_ENVIRONMENT:
        case RTC_BACKGROUND_RENDER:
        case RTC_SAVE_SCENE:
        case RTC_EXPORT_OBJ:
        case RTC_HIDE_MATERIALS_NAMED:
        case RTC_SHOW_MATERIALS_NAMED:
        case RTC_SET_BACKPLATE:
        case RTC_SET_ENVIRONMENT:
            tvk_free(head->string());
            break;
        case RTC_FREE_SHADER_EDIT:
        case RTC_FREE_INSTALLER_EDIT:
            // The caller handed the edit over to be deleted: a queue that never ran still does.
            tvkRT_edit_run_command(nullptr, head, nullptr);
            break;
        default:
            break;
        }
        tvk_free(head);
        head = next;
    }
}

// The acquire load lets a waiter that sees a value stored with release order also see everything
// written before that store.
bool wait_cell_set(const std::atomic<int>& cell)
{
    return cell.load(std::memory_order_acquire) != 0;
}

} // namespace

// Lets a thread sleep until something is queued without holding the queue lock. The count only
// grows, so a waiter that remembers an earlier value notices an addition made before it went to
// sleep.
struct tvkRT_context::Queue_signal {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
};

tvkRT_context::tvkRT_context(tvkRT_opt* options, tvkShader** camera_shader_slot)
    : camera_shader_slot(camera_shader_slot), m_options(options), m_queue_lock(std::make_unique<tvkLock>()),
      m_scene_lock(std::make_unique<tvkLock>()), m_queued(std::make_unique<Queue_signal>())
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this is the identity.
    for (int i = 0; i < 16; ++i)
        environment_orientation[i] = i % 5 == 0 ? 1.0 : 0.0;
    constexpr uint32_t kGiCacheSize = 100000;
    m_gi_caches[0] = std::make_unique<tvkRT_gi_cache>(kGiCacheSize);
    m_gi_caches[1] = std::make_unique<tvkRT_gi_cache>(kGiCacheSize);
    set_front(m_gi_caches[0].get());
    set_back(m_gi_caches[1].get());
    // Built last: it receives this context, whose caches are in place by now.
    m_gi_tracer = std::make_unique<tvkRT_gi_tracer>(this);
    tracer = m_gi_tracer.get();
}

tvkRT_context::~tvkRT_context()
{
    // The tracing thread uses the caches and the queue: it ends first.
    stop_gi();
    m_gi_tracer.reset();
    tracer = nullptr;
    // The lists are walked without the queue lock, so no other thread may still be posting at this
    // point.
    free_commands(m_pending_head);
    free_commands(m_deferred_head);
}

// ---------------------------------------------------------------- queue

tvkRT_command* tvkRT_context::new_command(int code)
{
    auto* command = static_cast<tvkRT_command*>(tvk_malloc(sizeof(tvkRT_command)));
    // Zeroing leaves the link and the payload empty until the caller fills them in.
    std::memset(command, 0, sizeof(tvkRT_command));
    command->code = code;
    return command;
}

// Serves both lists and takes no lock, so the caller needs to hold the queue lock. The tail alone
// decides whether the list is empty: code that empties a list must reset its tail too, or the next
// command is linked behind a node that is no longer queued.
void tvkRT_context::append_to(tvkRT_command*& head, tvkRT_command*& tail, tvkRT_command* command)
{
    command->next = nullptr;
    if (tail)
        tail->next = command;
    else
        head = command;
    tail = command;
}

// Queues a finished command and returns the one that was last before it, or null if the list was
// empty. The lock is released on return, so that earlier command may have run by then.
tvkRT_command* tvkRT_context::post_command(tvkRT_command* command)
{
    std::lock_guard queue(*m_queue_lock);
    tvkRT_command* previous = m_pending_tail;
    append_to(m_pending_head, m_pending_tail, command);
    announce_queued();
    return previous;
}

// Unlike post_command, this expects the caller to hold the queue lock already. sync depends on
// that: it fills the payload after linking, and the lock keeps a run from meeting the half-filled
// command.
tvkRT_command* tvkRT_context::append_command(int code)
{
    tvkRT_command* command = new_command(code);
    append_to(m_pending_head, m_pending_tail, command);
    announce_queued();
    return command;
}

// Deferred commands count for queue_idle, but has_work, pending_commands and pause_after_queue
// look at the pending list only.
void tvkRT_context::defer_command(tvkRT_command* command)
{
    std::lock_guard queue(*m_queue_lock);
    append_to(m_deferred_head, m_deferred_tail, command);
    announce_queued();
}

void tvkRT_context::announce_queued()
{
    {
        // Taken while the queue lock is held, so code that holds this mutex must not ask for the
        // queue lock. It is released before the notification, so a woken thread doesn't run
        // straight into it.
        std::lock_guard guard(m_queued->mutex);
        ++m_queued->count;
    }
    m_queued->changed.notify_all();
}

// Read the count before looking at the queue and hand it to wait_for_queued; a command added
// between the two then ends the wait at once.
uint64_t tvkRT_context::queued_count() const
{
    std::lock_guard guard(m_queued->mutex);
    return m_queued->count;
}

void tvkRT_context::wait_for_queued(uint64_t seen, int ms)
{
    std::unique_lock guard(m_queued->mutex);
    // The predicate is tested before sleeping and after each wake-up. With seen at 7 and the count
    // already 8, the call returns immediately. It doesn't report whether a command or the timeout
    // ended it, so the caller looks again.
    m_queued->changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_queued->count != seen; });
}

// A command run can take this lock while it holds the queue lock, so code that needs both should
// take them in that order.
void tvkRT_context::lock_scene()
{
    m_scene_lock->lock();
}
void tvkRT_context::unlock_scene()
{
    m_scene_lock->unlock();
}

// The copies are shallow: their next links and payload pointers still refer to the live queue,
// whose nodes may be gone once the lock is released.
std::vector<tvkRT_command> tvkRT_context::pending_commands()
{
    std::vector<tvkRT_command> copies;
    std::lock_guard queue(*m_queue_lock);
    for (const tvkRT_command* command = m_pending_head; command; command = command->next)
        copies.push_back(*command);
    return copies;
}

bool tvkRT_context::queue_idle() const
{
    return !m_pending_head && !m_deferred_head;
}

// Tells whether rendering will be paused once the pending commands have run. The last RTC_PAUSE
// wins: a queued pause of 1 followed by one of 0 gives false. With none queued, the present
// request counts.
bool tvkRT_context::pause_after_queue(bool* queued) const
{
    const tvkRT_command* last = nullptr;
    for (const tvkRT_command* command = m_pending_head; command; command = command->next)
        if (command->code == RTC_PAUSE)
            last = command;
    if (queued)
        *queued = last != nullptr;
    return last ? last->byte_value(0) != 0 : pause_requested != 0;
}

// A renderer that isn't attached or hasn't started yet counts as alive, since it may still drain
// the queue. Only one that started and no longer runs counts as gone.
bool tvkRT_context::render_side_alive() const
{
    if (!rendering)
        return false;
    return !m_renderer || !renderer()->started() || renderer()->running();
}

bool tvkRT_context::has_work() const
{
    return change_bits != 0 || m_pending_head != nullptr;
}

void tvkRT_context::sync(bool wait)
{
    std::atomic<int> cell{0};
    tvkRT_command* marker = nullptr;
    {
        std::lock_guard queue(*m_queue_lock);
        // Both lists count here, so a deferred cache swap is enough to make sync queue a marker.
        const bool pending = (change_bits & 1) || !queue_idle();
        if (!pending) {
            // The renderer took the change already (it runs commands while paused too): a frame
            // still ready from before it shows the old image.
            if (published_generation != image_generation) {
                // Cleared before the second comparison: the other way round, a frame published
                // between the test and the clearing would be lost.
                frame_ready = 0;
                // The render thread publishes without this lock: a frame of the new image
                // published meanwhile stays ready.
                if (published_generation == image_generation)
                    frame_ready = 1;
            }
            return;
        }
        marker = append_command(RTC_SYNC);
        // Filling the payload after linking works because the queue lock is still held. Without a
        // wait the cell dies when this function returns, so the marker gets null.
        marker->put<void*>(0, wait ? &cell : nullptr);
        if (m_renderer)
            renderer()->restart_request = 1;
        drop_next_frame = 1;
    }
    // Waits outside the locked block, since a run needs the queue lock to reach the marker.
    if (wait)
        wait_for_marker(marker, cell);
}

// Queues a marker even when nothing else is pending and, unlike sync, neither asks the renderer to
// restart nor drops a frame.
void tvkRT_context::wait_for_commands()
{
    std::atomic<int> cell{0};
    tvkRT_command* marker = new_command(RTC_SYNC);
    // Set before posting, because the render side may run the marker as soon as it is linked.
    marker->put<void*>(0, &cell);
    post_command(marker);
    wait_for_marker(marker, cell);
}

void tvkRT_context::wait_for_marker(tvkRT_command* marker, const std::atomic<int>& cell)
{
    // Only a render side drains the queue: without one the wait would never end.
    while (render_side_alive() && !wait_cell_set(cell))
        tvk_sleep(5);
    // The marker wakes its waiter in the middle of its run; what the run decides at its end (the
    // image starting over, the old frame withdrawn) is done once that run has ended. A run
    // begun since ends too before this returns, which is harmless.
    if (wait_cell_set(cell)) {
        // Either condition ends the wait: with seen at 41, the loop stops once the count reaches
        // 42, or at once if no run is active any more.
        const uint64_t seen = runs_finished;
        while (render_side_alive() && processor_running && runs_finished == seen)
            tvk_sleep(1);
    }
    // The marker is looked up by address instead of being written to directly, because one that
    // has left the list may no longer exist.
    std::lock_guard queue(*m_queue_lock);
    // A marker still queued must not point at the caller's stack once it returns.
    if (!wait_cell_set(cell))
        for (tvkRT_command* c = m_pending_head; c; c = c->next)
            if (c == marker)
                marker->put<void*>(0, nullptr);
}

// ---------------------------------------------------------------- renderer and frame rate

void tvkRT_context::attach_renderer(tvkRT_renderer* renderer)
{
    m_renderer = renderer;
    if (!renderer)
        return;
    renderer->fast_updates = uint8_t(m_options ? m_options->fast_updates_at_start : 1);
    // Keeps the context's copy equal to the renderer's, since prepare had set it to 0.
    fast_updates = renderer->fast_updates;
    renderer->owner = this;
    renderer->set_tone(image_brightness, image_gamma);
}

void tvkRT_context::frame_rate_update(int frames)
{
    const double now = tvk_get_time();
    // The first call after a reset has no earlier time to measure from and only records the
    // present one.
    if (m_frames_timed > 0) {
        const float interval = float(now - m_last_frame_time);
        const int k = m_frames_timed;
        // The first 16 intervals form a plain average, later ones a moving average with weights
        // 1/16 and 15/16. Intervals of 0.02 and 0.04 s give means of 0.02 and then 0.03, so one
        // frame per call reads as about 33 per second. At k = 1 the old mean is multiplied by 0,
        // which drops whatever was left from before a reset.
        if (k <= 16)
            m_mean_frame_time = (interval + float(k - 1) * m_mean_frame_time) / float(k);
        else
            m_mean_frame_time = interval * 0.0625f + m_mean_frame_time * 0.9375f;
        if (m_mean_frame_time > 0.0f)
            m_frame_rate.store(float(frames) / m_mean_frame_time, std::memory_order_relaxed);
    }
    m_last_frame_time = now;
    ++m_frames_timed;
}

// The published rate stays readable until the second update after this, the first that has an
// interval.
void tvkRT_context::reset_frame_rate()
{
    m_frames_timed = 0;
    m_last_frame_time = 0.0;
}

void tvkRT_context::set_version_code(int major, int minor, int build)
{
    // The factors are 2^24 and 2^12, so minor and build must each stay below 4096 or they spill
    // into the next field. Version 2.3.4 becomes 33554432 + 12288 + 4 = 33566724.
    version_code = major * 16777216 + minor * 4096 + build;
}

tvkShader* tvkRT_context::camera_shader(tvkScene* scene) const
{
    (void)scene;
    // The slot is read on each call, so the result follows whatever shader its owner puts there.
    return camera_shader_slot ? *camera_shader_slot : nullptr;
}

// ---------------------------------------------------------------- scene set-up

void tvkRT_context::prepare(tvkScene* scene)
{
    m_renderer = nullptr;
    tvkOptions* engine = scene->options();
    image_brightness = engine->gain;
    image_gamma = engine->gamma;
    fast_updates = 0;
    scene_render = scene->render();
    tvkRT_opt& o = *m_options;
    // Fills in only a missing version, so set_version_code has to run before this.
    if (o.version == 0)
        o.version = version_code;
    frames_per_second = o.frames_per_second;
    engine->ground_illumination = uint8_t(o.ground_illumination != 0);
    engine->animation_ordering = uint8_t(o.animation_respect_ordering != 0);
    // The pairs a loaded scene stored go in first, through the same rules as new ones.
    material_mapping.add_pairs(o.material_mapping);
    output_path.clear();
    render_parm.anti_aliasing = std::max(render_parm.anti_aliasing, 4);
    render_parm.samples = std::max(render_parm.samples, 1);
    const int bounces = o.ray_bounces;
    engine->bounce_values[0] = engine->bounce_values[1] = bounces;
    // Only the traced depth is clamped: an option of 0 traces 1 and 1000 traces 256, while
    // bounce_values keep the raw number.
    engine->ray_bounces = std::clamp(bounces, 1, 256); // the depth the realtime view traces
    backplate_fixed = uint8_t(o.backplate_fixed != 0);
    // The list holds pairs, and an odd entry at the end is ignored: five entries make two
    // assignments.
    for (size_t i = 0; i + 1 < o.render_layer_assignments.size(); i += 2)
        tvk_object_render_layer_set(scene, o.render_layer_assignments[i], o.render_layer_assignments[i + 1]);
    engine->nurbs = uint8_t(o.nurbs != 0);
    // A height out of range falls back to 0 instead of the nearest limit: 1.5 becomes 0, not 1.
    environment_height =
        o.environment_height < -1.0f || o.environment_height > 1.0f ? 0.0f : o.environment_height;
    if (idle_limit > 0.0f)
        idle_deadline = tvk_get_time() + idle_limit;
    environment_image = "none";
}

namespace
{

// Walks the group tree and hides each object that uses at least one hidden material, even if its
// other slots are visible. A null group is an empty walk.
void mark_hidden_objects(tvkScene* scene, tvkGroup* group)
{
    for (tvkGroup_item* item = group ? group->first : nullptr; item; item = item->next) {
        if (item->group)
            mark_hidden_objects(scene, item->group);
        tvkObject* object = item->object;
        if (!object)
            continue;
        const tvkObject* geometry = object->geometry();
        // The object's own materials take precedence; those of its geometry count only when it has
        // none.
        const auto& slots = !object->materials.empty() || !geometry ? object->materials : geometry->materials;
        for (const tvkMaterial_slot& slot : slots) {
            const tvkMaterial* material = tvk_material_get(scene, slot.material_id);
            if (material && (material->flags & tvkMATERIAL_HIDDEN)) {
                object->flags |= tvkOBJECT_HIDDEN;
                break;
            }
        }
    }
}

} // namespace

// Flags the listed materials for the length of one tree walk, so that the objects using them get
// hidden, then takes the material flags away again. The objects stay hidden.
void tvkRT_context::hide_materials_on_setup(tvkScene* scene)
{
    std::vector<tvkMaterial*> marked;
    for (const std::string& name : m_options->hidden_materials)
        if (tvkMaterial* material = tvk_material_find(scene, name.c_str());
            material && !(material->flags & tvkMATERIAL_HIDDEN)) {
            // Only materials that weren't hidden before are recorded, so the last loop can't
            // reveal one that was. A name listed twice is recorded once.
            material->flags |= tvkMATERIAL_HIDDEN;
            marked.push_back(material);
        }
    if (marked.empty())
        return;
    mark_hidden_objects(scene, scene->root());
    for (tvkMaterial* material : marked)
        material->flags &= ~tvkMATERIAL_HIDDEN;
}

// Looks at the root's direct items only. With no active set, unnamed groups and loose items show;
// with set A active, only groups named A do. Flags are written both ways, so a second call after a
// change of set undoes the first.
void tvkRT_context::apply_scene_set(tvkScene* scene)
{
    const std::string& active = m_options->active_scene_set;
    for (tvkGroup_item* item = scene->root() ? scene->root()->first : nullptr; item; item = item->next) {
        tvkGroup* group = item->group;
        const bool named = group && !group->scene_set.empty();
        const bool show = active.empty() ? !named : (named && group->scene_set == active);
        if (group) {
            if (show)
                group->flags &= ~tvkGROUP_HIDDEN;
            else
                group->flags |= tvkGROUP_HIDDEN;
        } else if (!active.empty()) {
            item->flags &= ~tvkITEM_VISIBLE;
        } else {
            item->flags |= tvkITEM_VISIBLE;
        }
    }
}

void tvkRT_context::shutdown()
{
    // Ends the tracing thread before the renderer is released, so no tracing goes on during the
    // release.
    stop_gi();
    if (m_renderer)
        renderer()->release();
}

// ---------------------------------------------------------------- realtime GI

void tvkRT_context::create_illuminations(tvkIllum_api* view_inner, tvkIllum_api* final_inner,
                                         tvkShader* environment)
{
    m_illuminations[int(Illumination::fast)] =
        std::make_unique<tvkRT_illum_fast>(view_inner, environment, this);
    m_illuminations[int(Illumination::gi)] = std::make_unique<tvkRT_illum_gi>(view_inner, environment, this);
    m_illuminations[int(Illumination::diffuse)] =
        std::make_unique<tvkRT_illum_diffuse>(view_inner, environment, this);
    m_illuminations[int(Illumination::interior)] =
        std::make_unique<tvkRT_illum_interior>(view_inner, environment, this);
    m_illuminations[int(Illumination::sharp)] =
        std::make_unique<tvkRT_illum_sharp>(final_inner, environment, this);
    m_illuminations[int(Illumination::advanced)] =
        std::make_unique<tvkRT_illum_advanced>(final_inner, environment, this);
    // Assigning new objects destroyed any earlier ones, so the old pointer can't be kept.
    // install_illumination has to run again before the new ones are used.
    m_current_illumination = nullptr;
}

tvkRT_illum_base* tvkRT_context::illumination(Illumination which) const
{
    return m_illuminations[int(which)].get();
}

void tvkRT_context::install_illumination(tvkScene* scene, Illumination which)
{
    tvkRT_illum_base* chosen = illumination(which);
    if (!chosen)
        return; // no realtime set-up yet
    // The depth is set first, so it is in place when the scene gets the new illumination.
    apply_illumination_depth(scene);
    tvk_install_illum_api(scene, chosen);
    m_current_illumination = chosen;
}

void tvkRT_context::apply_illumination_depth(tvkScene* scene)
{
    // The realtime illuminations add their estimate and cache light down to this depth: as
    // deep as the indirect bounces the user set (the mode's own depth while unset), and
    // always at the camera hit.
    tvkOptions* options = scene->options();
    if (!options)
        return;
    // Only a negative value counts as unset. With indirect_bounces at -1 and bounce_values[1] at 2
    // the depth is 2; an explicit 0 stays 0 and is raised to 1 below.
    const int depth = options->indirect_bounces >= 0 ? options->indirect_bounces : options->bounce_values[1];
    options->thread_values[1] = std::max(1, depth);
}

tvkRT_context::Illumination tvkRT_context::realtime_illumination() const
{
    return gi_enabled() ? Illumination::gi : Illumination::fast;
}

// Reports the user's option, whereas gi_tracing reports whether the tracer is running; the two can
// differ.
bool tvkRT_context::gi_enabled() const
{
    return m_options && m_options->detailed_indirect_illumination != 0;
}

bool tvkRT_context::gi_tracing() const
{
    return m_gi_tracer && m_gi_tracer->running.load() != 0;
}

void tvkRT_context::start_gi(tvkScene* scene)
{
    if (!scene || !m_gi_tracer || gi_tracing())
        return;
    // Copied before the tracer starts, so its thread begins with the new value.
    if (tvkOptions* options = scene->options())
        options->thread_values[2] = options->thread_values[0];
    m_gi_tracer->start(scene, true);
}

void tvkRT_context::stop_gi()
{
    if (!m_gi_tracer)
        return;
    // The request comes first, since join would otherwise wait for a thread that nobody told to
    // end.
    m_gi_tracer->request_stop();
    m_gi_tracer->join();
}

void tvkRT_context::queue_swap_caches()
{
    defer_command(new_command(RTC_GI_SWAP));
}

// The flag must outlive the marker: nothing here withdraws the pointer later, as wait_for_marker
// does for its own callers.
void tvkRT_context::queue_sync(std::atomic<int32_t>* flag)
{
    tvkRT_command* marker = new_command(RTC_SYNC);
    marker->put<void*>(0, flag);
    post_command(marker);
}
