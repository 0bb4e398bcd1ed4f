#include "render_api/tvkRT_renderer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_thread_state.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_xorshift128.h"
#include "runtime/tvk_barrier.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"

struct tvkRT_renderer::Worker {
    tvkRT_renderer* renderer = nullptr;
    int index = 0;
    tvk_thread thread = nullptr;
};

struct tvkRT_renderer::Frame_block {
    int width = 0, height = 0, channels = 0, views = 0; // height: the rows of the band
    int first_row = 0, image_height = 0;
    std::vector<float> work_float;
    std::vector<unsigned char> work_bytes;
    std::vector<float> shown_float[3];
    std::vector<unsigned char> shown_bytes[3];
    int shown_passes[3] = {0, 0, 0}; // passes since the last change in each published copy
};

tvkRT_renderer::tvkRT_renderer(tvkScene* scene) : m_scene(scene)
{
    if (scene && scene->options())
        set_tone(scene->options()->gain, scene->options()->gamma);
    else
        set_tone(1.0f, 2.2f);
}

tvkRT_renderer::~tvkRT_renderer()
{
    stop_threads(m_scene);
    release();
}

// ---------------------------------------------------------------- threads

bool tvkRT_renderer::start_threads(tvkScene* scene)
{
    m_scene = scene;
    tvkOptions* options = scene->options();
    // The size comes from the scene file: bound it as a resolution command is bounded (both
    // stereo views of four floats a pixel), or the frame buffers could be of any size.
    const int width = options->realtime_width, height = options->realtime_height;
    if (width < 1 || height < 1 || !tvk_image_size_ok(int64_t(width) * 2, height, 4 * sizeof(float))) {
        tvk_error("Realtime resolution %d x %d refused\n", width, height);
        return false;
    }
    options->realtime_ints[0] = options->realtime_ints[1] = 1;
    options->realtime_floats[0] = 1.0f;
    options->realtime_floats[1] = 0.2f;
    std::fill(std::begin(options->realtime_bytes), std::end(options->realtime_bytes), uint8_t(1));
    exit = 0;
    int threads = scene->render() ? scene->render()->thread_count() : 0;
    if (threads <= 0)
        threads = tvk_hardware_threads();
    m_started_threads = threads;
    active_threads = threads;
    tvk_options_update(options);
    set_tone(options->gain, options->gamma);

    set_frame_size(options->realtime_width, options->realtime_height);
    allocate_frame_buffers();

    // A restart (after stop_threads joined the last run's workers): that run's barriers go.
    tvk_barrier_free(m_start_barrier);
    tvk_barrier_free(m_end_barrier);
    m_workers.assign(size_t(threads), Worker{});
    m_start_barrier = tvk_barrier_alloc();
    m_end_barrier = tvk_barrier_alloc();
    m_waiting = 0;
    m_released_for_good = false;
    m_go = false;
    int running = 0;
    for (int i = 0; i < threads; ++i) {
        m_workers[size_t(i)].renderer = this;
        m_workers[size_t(i)].index = running;
        if (tvk_thread_start(&tvkRT_renderer::worker_main, &m_workers[size_t(i)],
                             &m_workers[size_t(i)].thread, 0) != 0) {
            tvk_critical("Creating rendering thread %d failed\n", i + 1);
            continue;
        }
        ++running;
    }
    // Workers meet in barriers of the threads that actually run.
    m_started_threads = running;
    active_threads = std::min(active_threads.load(), std::max(running, 1));
    m_tiles.build(0, m_width, first_row, last_row, running);
    m_stopped = false;
    m_live = running;
    m_started = true;
    m_go = true;
    m_go.notify_all();
    tvk_info("Started %d threads\n", threads);
    return true;
}

void tvkRT_renderer::stop_threads(tvkScene* scene)
{
    if (m_stopped)
        return;
    exit = 1;
    if (scene)
        tvk_stop_request(scene);
    for (int tries = 0; !m_started && tries < 19; ++tries)
        tvk_sleep(100);
    if (!m_started) {
        tvk_warning("Could not stop rendering threads (not started?)\n");
        return;
    }
    for (Worker& worker : m_workers)
        if (worker.thread) {
            tvk_thread_join(worker.thread);
            worker.thread = nullptr;
        }
    m_stopped = true;
}

void tvkRT_renderer::release()
{
    std::lock_guard frames(m_frame_mutex);
    m_shown_block = nullptr;
    m_reader_block = nullptr;
    m_frame.reset();
    m_retired.clear();
    m_float = nullptr;
    m_bytes = nullptr;
    m_published_float = nullptr;
    if (m_started) {
        tvk_barrier_free(m_start_barrier);
        tvk_barrier_free(m_end_barrier);
        m_start_barrier = m_end_barrier = nullptr;
        m_workers.clear();
    }
    m_started = false;
    m_stopped = true;
}

int tvkRT_renderer::worker_main(void* data)
{
    Worker& worker = *static_cast<Worker*>(data);
    tvkRT_renderer& renderer = *worker.renderer;
    try {
        renderer.worker_loop(worker);
    } catch (...) {
        // A worker that cannot go on must not leave the others parked forever.
        tvk_critical("Realtime thread %d failed\n", worker.index);
        renderer.stop = 1;
        renderer.m_failed = true;
        renderer.release_for_good();
        --renderer.m_live;
        return -1;
    }
    return 0;
}

namespace
{

tvkRay* new_ray(tvkScene* scene, int slot)
{
    tvk_scene_thread_init(scene, slot);
    return tvk_get_primary_ray(scene, slot, tvkRAY_CAMERA);
}

void drop_ray(tvkScene* scene, int slot, tvkRay*& ray)
{
    tvk_release_ray(ray);
    ray = nullptr;
    tvk_scene_thread_exit(scene, slot);
}

} // namespace

void tvkRT_renderer::worker_loop(Worker& worker)
{
    m_go.wait(false);
    const int index = worker.index;
    const int threads = m_started_threads;
    tvkRay* ray = new_ray(m_scene, index);
    if (index == 0) {
        m_tiles.reset_counter();
        stop = 0;
        pause = 0;
        restart = 0;
        if (owner)
            owner->process_commands(m_scene, ray, 0, m_paused);
        rebuild_scene();
    }
    tvk_barrier(m_start_barrier, threads);
    first_pass = 1;

    tvkRT_xorshift128 seeds; // every worker draws the same pass seeds
    int pass = 0;
    while (!stop) {
        pass = restart ? 1 : pass + 1;
        const uint32_t seed = seeds.next();
        if (index < active_threads)
            render_pass(ray, index, pass, seed);
        if (index != 0) {
            wait_release();
            if (stop && !pause)
                break;
            if (pause)
                pause_for_final_render(index, ray);
            continue;
        }
        wait_for_parked_workers();
        publish(pass);
        command_step(ray, pass);
        release_workers();
        if (pause)
            pause_for_final_render(index, ray);
    }
    // Worker 0 can see the stop that the others missed when they last looked: they are then
    // parked for a release that no further pass brings, and the stop's join would wait for ever.
    if (index == 0 && threads > 1)
        release_for_good();
    tvk_note("Stopped realtime thread %d\n", index);
    drop_ray(m_scene, index, ray);
    --m_live;
}

void tvkRT_renderer::render_pass(tvkRay* ray, int index, int pass, uint32_t seed)
{
    // Inside the engine's gate for the whole pass: scene updates wait until it is done.
    tvkRender_pass inside(m_scene ? &tvk_render_state(m_scene).gate : nullptr);
    ray->pass = fast_updates ? (pass + 15) / 16 : pass;
    const int count = m_tiles.count();
    const int total = count * views();
    const int active = std::max(1, active_threads.load());
    // A tile begun after the pass was given up would only delay the change that gave it up.
    for (int t = m_tiles.next(index, active, -1, total); t < total && !pass_abandoned();
         t = m_tiles.next(index, active, t, total)) {
        const bool first_call = t == index;
        if (fast_updates)
            render_tile_fast(ray, m_tiles.tile(t % count), first_call, pass, seed, t / count);
        else
            render_tile_full(ray, m_tiles.tile(t % count), first_call, pass, seed, t / count);
    }
}

void tvkRT_renderer::wait_release()
{
    // The count is read before the worker counts itself parked: a release made once worker 0
    // has seen it parked moves the count on from this value.
    const uint32_t seen = m_releases.load();
    m_waiting.fetch_add(1);
    while (m_releases.load() == seen && !m_released_for_good.load())
        m_releases.wait(seen);
}

void tvkRT_renderer::wait_for_parked_workers()
{
    // A worker that saw the stop has left the loop and parks no more: wait for the live ones.
    for (int tries = 0; m_waiting.load() < m_live.load() - 1 && !m_failed; ++tries)
        std::this_thread::yield();
}

void tvkRT_renderer::release_workers()
{
    m_tiles.reset_counter();
    m_waiting.store(0, std::memory_order_release);
    m_releases.fetch_add(1);
    m_releases.notify_all();
}

void tvkRT_renderer::release_for_good()
{
    m_released_for_good = true;
    m_releases.fetch_add(1);
    m_releases.notify_all();
}

void tvkRT_renderer::publish(int pass)
{
    // Other threads read the pass number (the frame-number setting) while passes go on.
    if (m_scene && m_scene->options())
        std::atomic_ref<int32_t>(m_scene->options()->frame_number).store(pass, std::memory_order_release);
    m_published_pass = pass;
    if (owner) {
        const float rate = owner->frame_rate();
        if (rate < 16.0f)
            owner->frame_rate_update(1);
        else if (pass % 8 == 7)
            owner->frame_rate_update(rate > 16.0f ? 8 : 1);
    }
    const bool drop = owner && owner->drop_next_frame.exchange(0);
    if (!drop && m_frame) {
        // Copy into a published buffer that is neither the current one nor one a reader holds.
        const int published = m_published_slot.load(), held = m_held_slot.load();
        int slot = 0;
        while (slot == published || slot == held)
            ++slot;
        std::memcpy(m_frame->shown_bytes[slot].data(), m_bytes, m_frame->shown_bytes[slot].size());
        std::memcpy(m_frame->shown_float[slot].data(), m_float,
                    m_frame->shown_float[slot].size() * sizeof(float));
        m_frame->shown_passes[slot] = pass;
        m_published_float = m_frame->shown_float[slot].data();
        m_published_slot = slot;
        if (owner) {
            owner->published_frame = m_frame->shown_bytes[slot].data();
            owner->published_generation = owner->image_generation.load();
            owner->frame_ready = 1;
        }
    }
    restart = 0;
}

void tvkRT_renderer::command_step(tvkRay* ray, int pass)
{
    bool parked_at_limit = false;
    for (;;) {
        // Read before the queue is looked at: a command queued after the look ends the wait.
        const uint64_t queued = owner ? owner->queued_count() : 0;
        if (owner && owner->process_commands(m_scene, ray, fast_updates ? pass : 0, m_paused))
            restart = 1;
        if (tvk_stop_requested(m_scene))
            stop = 1;
        if (owner && owner->final_render_pause_request)
            pause = 1;
        // Enough passes since the last change: parked like an automatic pause until a command
        // comes, which starts the image over.
        if (!m_paused && !restart && owner && owner->pass_limit_reached(pass)) {
            m_paused = 1;
            owner->automatic_pause = 1;
            parked_at_limit = true;
        }
        if (!m_paused || stop || pause)
            break;
        if (owner)
            owner->wait_for_queued(queued, 150);
        else
            tvk_sleep(150);
    }
    // No pass was in flight while parked: the next one already shows the change.
    if (parked_at_limit && restart && owner)
        owner->drop_next_frame = 0;
    if (m_scene_update) {
        rebuild_scene();
        restart = 1;
    } else if (m_scene && tvk_render_adopt_full_builds(m_scene, false)) {
        // A large mesh's full-quality tree replaced its quick first one (the others are
        // parked outside the gate): start the frame over on it.
        restart = 1;
    }
    first_pass = 0;
    if (!restart && ray && ray->pass != 0)
        motion_blur_step(ray->pass);
}

void tvkRT_renderer::motion_blur_step(int pass_value)
{
    const tvkRT_opt* options = owner ? owner->options() : nullptr;
    if (!options || !options->motion_blur || owner->frames_per_second <= 0.0f)
        return;
    // Each pass sees the scene at its own instant of the frame, so the accumulated image
    // blurs what moves during it.
    const int64_t mixed = (817401374LL - int64_t(pass_value) * 886363608LL) % 2147483648LL;
    const double u = double(mixed < 0 ? mixed + 2147483648LL : mixed) / 2147483648.0;
    bool updated;
    {
        std::scoped_lock locks(owner->queue_lock(), owner->scene_lock());
        tvk_animation_eval(m_scene,
                           float(owner->render_parm.animation_set_time + u / owner->frames_per_second));
        tvk_call_exit_shaders_position_dependent(m_scene);
        updated = owner->scene_render != nullptr;
        if (updated)
            owner->scene_render->update(tvkUPDATE_GEOMETRY); // prepares the moved scene for tracing
    }
    // Geometry moved within the frame: trace the new placement, keep accumulating.
    if (!updated)
        rebuild_scene();
}

void tvkRT_renderer::pause_for_final_render(int index, tvkRay*& ray)
{
    const int threads = m_started_threads;
    tvk_barrier(m_end_barrier, threads);
    drop_ray(m_scene, index, ray);
    if (index == 0 && owner) {
        {
            std::lock_guard queue(owner->queue_lock());
            if (owner->final_render_active)
                owner->final_render_acknowledged = 1;
        }
        while (owner->final_render_active && !exit)
            tvk_sleep(100);
        {
            std::lock_guard queue(owner->queue_lock());
            pause = 0;
            owner->final_render_pause_request = 0;
        }
        if (!exit)
            tvk_stop_request_clear(m_scene);
        // The final render prepared the scene for its own image size: prepare it for the
        // realtime frame again (the others wait at the start barrier) and start over.
        rebuild_scene();
        restart = 1;
    } else if (index == 0) {
        pause = 0;
    }
    tvk_barrier(m_start_barrier, threads);
    ray = new_ray(m_scene, index);
}

void tvkRT_renderer::rebuild_scene()
{
    m_scene_update = false;
    if (!m_scene)
        return;
    // Queue first, then scene, as everywhere; no owner (tests of the renderer alone): no locks.
    std::unique_lock<tvkLock> queue, scene;
    if (owner) {
        queue = std::unique_lock(owner->queue_lock());
        scene = std::unique_lock(owner->scene_lock());
    }
    if (tvk_render_prepare(m_scene, std::max(m_width, 1), std::max(m_height, 1))) {
        const tvkCamera_rays& camera = tvk_render_state(m_scene).compiled->camera();
        tvkVector origin, left, right;
        camera.generate(0.5 * m_width, 0.5 * m_height, 0.5f, 0.5f, origin, left);
        camera.generate(0.5 * m_width + 1.0, 0.5 * m_height, 0.5f, 0.5f, origin, right);
        m_pixel_width = (right + left * -1.0).length();
        m_right[0] = camera.right().x;
        m_right[1] = camera.right().y;
        m_right[2] = camera.right().z;
    }
}

// ---------------------------------------------------------------- frame

void tvkRT_renderer::set_frame_size(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    if (m_separation_given)
        eye_shift = float(m_width) * stereo_separation * 0.5f;
    first_row = 0;
    last_row = m_height;
    m_band_first = 0;
    m_band_end = m_height;
}

void tvkRT_renderer::allocate_frame_buffers()
{
    make_frame_block();
    m_scene_update = true;
}

bool tvkRT_renderer::set_row_band(int y0, int y1)
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, m_height);
    if (y0 >= y1) {
        y0 = 0;
        y1 = m_height;
    }
    if (y0 == m_band_first && y1 == m_band_end)
        return false;
    m_band_first = y0;
    m_band_end = y1;
    // The view is unchanged: the scene needs no preparing again, only buffers of the band.
    make_frame_block();
    return true;
}

void tvkRT_renderer::make_frame_block()
{
    const int rows = m_band_end - m_band_first;
    tvk_note("Allocate new frame buffers %d x %d (rows %d to %d of %d)\n", m_width, rows, m_band_first,
             m_band_end, m_height);
    const size_t values = size_t(m_width) * size_t(std::max(rows, 0)) * size_t(views()) * size_t(channels());
    auto block = std::make_unique<Frame_block>();
    block->width = m_width;
    block->height = rows;
    block->first_row = m_band_first;
    block->image_height = m_height;
    block->channels = channels();
    block->views = views();
    block->work_float.assign(values, 0.0f);
    block->work_bytes.assign(values, 0);
    for (int i = 0; i < 3; ++i) {
        block->shown_float[i].assign(values, 0.0f);
        block->shown_bytes[i].assign(values, 0);
    }
    // The reader may hold a frame of an older block: that one stays until it takes a newer
    // frame; every other given-up block goes now.
    std::lock_guard frames(m_frame_mutex);
    if (m_frame)
        m_retired.push_back(std::move(m_frame));
    std::erase_if(m_retired,
                  [&](const std::unique_ptr<Frame_block>& old) { return old.get() != m_reader_block; });
    m_frame = std::move(block);
    m_float = m_frame->work_float.data();
    m_bytes = m_frame->work_bytes.data();
    m_published_float = m_frame->shown_float[0].data();
    m_published_slot = 0;
    m_held_slot = -1;
    m_shown_block = m_frame.get();
    if (owner) {
        owner->published_frame = m_frame->shown_bytes[0].data();
        owner->frame_ready = 0;
    }
    first_row = m_band_first;
    last_row = m_band_end;
    build_full_tiles();
}

void tvkRT_renderer::build_full_tiles()
{
    m_tiles.build(0, m_width, first_row, last_row, std::max(1, m_started_threads));
}

void tvkRT_renderer::set_region(int x0, int x1, int y0, int y1)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, m_width);
    if (x0 >= x1)
        return;
    // Only rows the frame buffers hold can be rendered.
    y0 = std::max(y0, m_band_first);
    y1 = std::min(y1, m_band_end);
    if (y0 < y1) {
        first_row = y0;
        last_row = y1;
        m_tiles.build(x0, x1, y0, y1, std::max(1, m_started_threads));
    }
}

void tvkRT_renderer::set_stereo(bool on)
{
    if (m_stereo == on)
        return;
    m_stereo = on;
    allocate_frame_buffers();
}

void tvkRT_renderer::set_stereo_separation(float value)
{
    stereo_separation = value;
    m_separation_given = true;
    eye_shift = float(m_width) * value * 0.5f;
}

void tvkRT_renderer::set_alpha(bool on)
{
    if (m_alpha == on)
        return;
    m_alpha = on;
    allocate_frame_buffers();
}

size_t tvkRT_renderer::pixel_index(int x, int y, int view) const
{
    const size_t rows = size_t(m_band_end - m_band_first), row = size_t(y - m_band_first);
    return ((size_t(view) * rows + row) * size_t(m_width) + size_t(x)) * size_t(channels());
}

void tvkRT_clamp_resolution(int* width, int* height)
{
    const int requested_w = *width, requested_h = *height;
    if (requested_w <= 0 || requested_h <= 0) {
        *width = std::max(*width, 32);
        *height = std::max(*height, 32);
        return;
    }
    const float ratio = float(requested_w) / float(requested_h);
    int w = std::max(requested_w, 32), h = std::max(requested_h, 32);
    const float implied_h = float(w) * (1.0f / ratio);
    if (implied_h > float(h))
        w = int(float(h) * ratio);
    else
        h = int(implied_h);
    *width = w;
    *height = h;
}

void tvkRT_renderer::trace_sample(tvkRay* ray, double x, double y, double eye_shift, float rgb[3]) const
{
    // The pixel and the pass tell the illumination where in its sampling pattern this is.
    if (ray->thread) {
        ray->thread->x = int(x);
        ray->thread->y = int(y);
        ray->thread->s = ray->pass;
        // Pass i of a pixel is sample i of the engine's point set, so passes add up to one sequence.
        ray->thread->pixel_sample = true;
    }
    bool traced;
    if (eye_shift == 0.0) {
        traced = ray->trace_primary(rgb, x, y, 0.0, 0.0);
    } else {
        ray->make_primary_ray(x, y, 0.0, 0.0);
        const double d = eye_shift * m_pixel_width;
        ray->origin = ray->origin + tvkVector{m_right[0] * d, m_right[1] * d, m_right[2] * d};
        ray->trace(rgb);
        traced = true;
    }
    if (!traced)
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
}

tvkRT_renderer::Held_frame tvkRT_renderer::hold_published()
{
    std::lock_guard frames(m_frame_mutex);
    Frame_block* block = m_shown_block.load();
    // The writer never picks the held slot; re-check so the slot was still the published
    // one once the hold became visible.
    int slot;
    for (;;) {
        slot = m_published_slot.load();
        if (slot < 0 || !block)
            return {};
        m_held_slot.store(slot);
        if (m_published_slot.load() == slot)
            break;
    }
    // Taking a frame of the current block lets go of every older one.
    m_reader_block = block;
    std::erase_if(m_retired, [&](const std::unique_ptr<Frame_block>& old) { return old.get() != block; });
    return {block->shown_bytes[slot].data(),
            block->shown_float[slot].data(),
            block->width,
            block->height,
            block->channels,
            block->views,
            block->shown_passes[slot],
            block->first_row,
            block->image_height};
}

int tvkRT_renderer::retired_blocks() const
{
    std::lock_guard frames(m_frame_mutex);
    return int(m_retired.size());
}
