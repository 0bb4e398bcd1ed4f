#include "lighting/tvkBlock_sampling_module.h"

#include <algorithm>
#include <new>
#include <vector>

#include "defs/tvk_options.h"
#include "lighting/tvkBlock_sampler.h"
#include "lighting/tvkPixel_sampler.h"
#include "output/tvk_image_tile.h"
#include "output/tvk_image_tiles.h"
#include "output/tvk_pixel_filter.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "render/tvk_render_thread.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

constexpr int kMaxSupersampling = 32;

// What every worker of one render shares (read only while they run).
struct Render_job {
    tvkScene* scene = nullptr;
    tvkBlock_sampling_module* module = nullptr;
    tvkBlock_sampler::Settings settings;
    std::vector<float> taps;
    bool multi = false;
    bool preview = false;
    int block_width = 0; // largest block, in sub-pixels
    int block_height = 0;
};

struct Worker_arg {
    Render_job* job;
    int thread;
};

void report_buffer_failure(const Render_job& job, int thread, tvkBlock_sampler::Allocation failure)
{
    const unsigned kb = unsigned(size_t(job.block_width) * size_t(job.block_height) / 256 + 32);
    if (failure == tvkBlock_sampler::tvkBLOCK_NO_FRAME_BUFFER) {
        if (job.multi)
            tvk_error("Out of memory allocating framebuffer element for thread %d allocating %u kB\n", thread,
                      kb);
        else
            tvk_critical("Out of memory allocating frame buffer\n");
    } else {
        if (job.multi)
            tvk_error("Out of memory in image sampler (allocating %u kB)\n", kb);
        else
            tvk_critical("Out of memory allocating image buffer\n");
    }
}

// Hands the tile back unrendered and stops the render, so the collector does not wait for
// pixels that will never come.
void give_up(tvkScene* scene, tvkImage_tile* tile, int thread)
{
    if (tile) {
        tile->thread = thread;
        tvk_image_tiles_put(tile);
    }
    tvk_stop_request(scene);
}

void sample_preview(const Render_job& job, tvkPixel_sampler* sampler, tvkImage_tile* tile,
                    std::vector<float>& value)
{
    const int g = job.settings.supersampling, b = job.settings.border;
    sampler->sample(value.data(), g * tile->x - b, g * tile->y - b);
    if (tile->preview) {
        const int copy = std::min(int(value.size()), tile->channels);
        std::copy(value.data(), value.data() + copy, tile->preview);
        std::fill(tile->preview + copy, tile->preview + tile->channels, 0.f);
    }
    tile->state = tvkTILE_PREVIEW_DONE;
}

// Renders tiles until none is left or a stop is requested.
void render_tiles(const Render_job& job, int t, tvkBlock_sampler& block, tvkPixel_sampler* sampler)
{
    tvkScene* scene = job.scene;
    const int g = job.settings.supersampling, b = job.settings.border;
    std::vector<float> preview_value(size_t(std::max(job.settings.channels, sampler->channels())), 0.f);
    tvkRender_gate& gate = tvk_render_state(scene).gate;
    while (!tvk_stop_requested(scene)) {
        tvkImage_tile* tile = tvk_image_tiles_get(scene);
        if (!tile)
            break;
        tile->thread = t;
        if (tile->state == tvkTILE_PREVIEW) {
            sample_preview(job, sampler, tile, preview_value);
            tvk_image_tiles_put(tile);
            continue;
        }
        const int width = g * tile->width + 2 * b, height = g * tile->height + 2 * b;
        if ((width > block.capacity_width() || height > block.capacity_height()) &&
            block.allocate(std::max(width, block.capacity_width()),
                           std::max(height, block.capacity_height())) !=
                tvkBlock_sampler::tvkBLOCK_ALLOCATED) {
            tvk_error("Out of memory allocating framebuffer element\n");
            give_up(scene, tile, t);
            break;
        }
        tvkImage_tile* element = nullptr;
        try {
            element = tvk_image_tile_element(tile);
        } catch (const std::bad_alloc&) {
            tvk_error("Out of memory allocating framebuffer element\n");
            give_up(scene, tile, t);
            break;
        }
        const float* preview = nullptr;
        if (job.preview && tile->preview) {
            std::fill(preview_value.begin(), preview_value.end(), 0.f);
            std::copy(tile->preview, tile->preview + std::min(tile->channels, int(preview_value.size())),
                      preview_value.begin());
            preview = preview_value.data();
        }
        bool finished = false;
        try {
            // The whole block in one stay inside the gate: every traced ray would enter it
            // anyway, and entering anew per camera ray cost a full memory barrier each.
            const tvkRender_pass pass(&gate);
            finished = block.sample(t, tile->x, tile->y, tile->width, tile->height, preview,
                                    element->pixels(), tile->channels);
        } catch (...) {
            tvk_free(element);
            give_up(scene, tile, t);
            throw;
        }
        if (!finished) {
            tvk_free(element); // stopped: the tile goes back without pixels
            give_up(scene, tile, t);
            continue;
        }
        element->thread = t;
        if (!tvk_image_tiles_put(element))
            tvk_free(element); // refused: still ours
    }
}

int run_worker(Render_job& job, int t)
{
    tvkScene* scene = job.scene;
    tvk_render_thread_setup(); // denormals flushed, as on every engine render thread
    tvk_scene_thread_init(scene, t);
    tvkRay* ray = tvk_get_primary_ray(scene, t, tvkRAY_CAMERA);
    tvkPixel_sampler* sampler = nullptr;
    int result = 0;
    try {
        tvkBlock_sampler block(job.settings, job.taps.data());
        const tvkBlock_sampler::Allocation allocation = block.allocate(job.block_width, job.block_height);
        if (!ray) {
            tvk_error("Cannot allocate ray for thread %u\n", unsigned(t));
            result = -1;
        } else if (allocation != tvkBlock_sampler::tvkBLOCK_ALLOCATED) {
            report_buffer_failure(job, t, allocation);
            result = -1;
        } else if (!(sampler = job.module->create_pixel_sampler(ray))) {
            // No sampler is no memory for one: the same failure as the buffers.
            report_buffer_failure(job, t, tvkBlock_sampler::tvkBLOCK_NO_IMAGE_BUFFER);
            result = -1;
        } else {
            block.set_pixel_sampler(sampler);
            block.set_scene(scene);
            render_tiles(job, t, block, sampler);
        }
    } catch (const std::bad_alloc&) {
        report_buffer_failure(job, t, tvkBlock_sampler::tvkBLOCK_NO_IMAGE_BUFFER);
        result = -1;
    } catch (...) {
        tvk_error("Rendering thread %d failed\n", t);
        result = -1;
    }
    if (result != 0)
        tvk_stop_request(scene); // a worker short means tiles nobody renders
    tvk_pixel_sampler_free(sampler);
    tvk_release_ray(ray);
    tvk_scene_thread_exit(scene, t);
    return result;
}

// Border sub-pixels the filter gives no weight add nothing to the image. Where every sub-pixel
// of a block is a lattice position (a lattice step of one) they steer no refinement either, so
// the blocks leave them out: the final render's filter, one and a half pixels wide, weighs no
// neighbouring pixel, and a one-pixel border around its 16-pixel tiles was a quarter more
// traces for nothing.
void drop_unweighted_border(Render_job& job)
{
    tvkBlock_sampler::Settings& s = job.settings;
    // tvkBlock_sampler::sample's lattice step is int(step), at least one.
    const double step = double(s.supersampling) * double(s.spacing) + 0.5;
    if (!(step < 2.0))
        return;
    std::vector<float>& taps = job.taps;
    while (s.border > 0 && taps.front() == 0.f && taps.back() == 0.f) {
        taps.erase(taps.begin());
        taps.pop_back();
        --s.border;
    }
}

int worker_entry(void* p)
{
    auto* arg = static_cast<Worker_arg*>(p);
    return run_worker(*arg->job, arg->thread);
}

int collector_entry(void* p)
{
    tvk_image_tiles_collect(static_cast<tvkScene*>(p));
    return 0;
}

void run_profiled(Render_job& job)
{
    tvk_warning("Profile mode\n");
    tvk_thread collector = nullptr;
    if (tvk_thread_start(collector_entry, job.scene, &collector, 0) != 0) {
        tvk_warning("Creating extra rendering thread %d failed\n", 1);
        collector = nullptr;
    }
    run_worker(job, 0);
    if (collector)
        tvk_thread_join(collector);
    else
        tvk_image_tiles_collect(job.scene); // the finished tiles wait in the queue
}

void run_threads(Render_job& job, int threads, int priority)
{
    std::vector<Worker_arg> args(static_cast<size_t>(threads));
    std::vector<tvk_thread> handles;
    for (int t = 0; t < threads; ++t) {
        args[size_t(t)] = {&job, t};
        tvk_thread handle = nullptr;
        if (tvk_thread_start(worker_entry, &args[size_t(t)], &handle, 0) != 0) {
            tvk_warning("Creating extra rendering thread %d failed\n", t + 1);
            continue;
        }
        tvk_thread_priority(handle, priority);
        handles.push_back(handle);
    }
    // With no thread at all the calling thread renders first; the tiles wait for collection.
    if (handles.empty())
        run_worker(job, 0);
    tvk_image_tiles_collect(job.scene);
    for (tvk_thread handle : handles)
        tvk_thread_join(handle);
}

} // namespace

bool tvk_prepare_for_image(tvkScene* scene, int width, int height)
{
    tvk_render_adopt_full_builds(scene, true);
    tvkRender_state& state = tvk_render_state(scene);
    if (state.tracer && state.width == width && state.height == height)
        return true;
    return tvk_render_prepare(scene, width, height);
}

tvkPixel_sampler* tvkBlock_sampling_module::default_pixel_sampler(tvkRay* ray)
{
    return tvkPixel_sampler::create(ray);
}

int tvkBlock_sampling_module::render(tvkScene* scene)
{
    auto* options = scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    if (!options)
        return 1;
    const tvkOptions& o = *options;
    Render_job job;
    job.scene = scene;
    job.module = this;
    job.multi = !tvk_pixel_sampler_rgb_only(o);
    job.preview = o.bsm_preview != 0;
    // Scene files set these; bounded so block sizes stay representable.
    job.settings.supersampling = std::clamp(o.bsm_supersampling, 1, kMaxSupersampling);
    job.settings.border = std::clamp(o.bsm_filter_border, 0, kMaxSupersampling);
    job.settings.spacing = o.bsm_sample_spacing;
    std::copy(o.contrast, o.contrast + 3, job.settings.thresholds);
    job.settings.channels = job.multi ? std::max(o.channel_count, 3) : 3;
    const int threads = o.threads > 0 ? o.threads : tvk_hardware_threads();
    const int n = job.settings.supersampling + 2 * job.settings.border;
    job.taps.assign(size_t(n), 0.f);
    tvk_pixel_filter_eval1d(scene, n, job.taps.data());
    drop_unweighted_border(job);
    const int g = job.settings.supersampling, b = job.settings.border;

    int width = 0, height = 0;
    if (!tvk_image_tiles_init(scene, job.preview, false, &width, &height)) {
        // Nothing was rendered: that is a failure, not a finished image.
        tvk_error("Could not initialise the image tiles\n");
        return 1;
    }
    // Fake pixel samplers (tests) trace nothing of the scene's. A final image of another size
    // than the scene was compiled for (or a scene never compiled) is compiled for it first.
    if (create_pixel_sampler == default_pixel_sampler && !tvk_prepare_for_image(scene, width, height)) {
        tvk_error("Could not prepare the scene for rendering\n");
        tvk_image_tiles_exit(scene);
        return 1;
    }
    int tile = 0;
    if (!tvk_info(scene, tvkINFO_TILE_SIZE, &tile) || tile < 1) {
        tvk_warning("Could not determine max tile size?\n");
        tile = std::max(o.bsm_fallback_tile, 1);
    }
    job.block_width = job.block_height = o.bsm_double_block ? 2 * (g * tile + b) : g * tile + 2 * b;

    if (job.multi) {
        tvk_note("Starting %d rendering thread%s with multiple outputs\n", threads, threads < 2 ? "" : "s");
        run_threads(job, threads, o.render_thread_priority);
    } else {
        tvk_note("Starting %d rendering thread%s\n", threads, threads < 2 ? "" : "s");
        if (o.bsm_profile)
            run_profiled(job);
        else
            run_threads(job, threads, o.render_thread_priority);
    }
    tvk_image_tiles_exit(scene);
    return tvk_stop_requested(scene) ? 1 : 0;
}

void tvkRT_register_image_sampler(tvkScene* scene)
{
    static tvkBlock_sampling_module module;
    tvk_add_image_sampler(scene, &module);
}
