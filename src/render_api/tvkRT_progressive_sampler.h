// The image sampler "random_progressive": renders the image in whole passes, one primary
// ray per pixel per pass, and keeps the running average, so a render can stop after any
// pass or a time limit. Renders into one float block, or into the engine's tiles when the
// tile switches ask for them or a side is above 10000 pixels.
#pragma once
#include <atomic>
#include <cstdint>

#include "render/tvk_image_sampler.h"
#include "base/tvk_types.h"
#include "render_api/tvkRT_xorshift128.h"

class tvkRT_context;

// Sub-pixel offsets of the passes: entry 0 is the pixel centre; every entry lies in [0, 1).
extern const float tvkRT_subpixel_offsets[256][2];

// Seed of the ray's random numbers at pixel (x, y) from the pass's 16 numbers.
uint32_t tvkRT_progressive_pixel_seed(int x, int y, const uint32_t numbers[16]);

class tvkRT_progressive_sampler : public tvkImage_sampler
{
  public:
    // One camera sample: colour into rgb (the ray keeps alpha, depth and normal); false when
    // there is nothing to trace. Tests replace it.
    using Trace_fn = bool (*)(tvkRay* ray, float* rgb, double x, double y, double ox, double oy);

    explicit tvkRT_progressive_sampler(tvkRT_context* context);

    const char* name() const override { return "random_progressive"; }
    // Renders the scene's image; non-zero when it was stopped.
    int render(tvkScene* scene) override;

    // What the last render did: passes finished by worker 0 and whether it used tiles.
    int last_passes() const { return m_last_passes.load(); }
    bool last_tiled() const { return m_last_tiled; }

    Trace_fn trace_fn;

  private:
    struct Shared;
    struct Worker;
    static int worker_main(void* data);
    static void run_worker(Worker& worker);
    static void render_pass(Worker& worker, tvkRay* ray, int pass, const uint32_t numbers[16], float* pixels,
                            int x0, int y0, int width, int height, int row_step, int first_row);
    static void between_passes(Worker& worker, tvkRay* ray, int pass);
    static bool end_of_pass(Worker& worker, int pass, uint64_t round);
    static void start_workers(Shared& shared);
    static void join_workers(Shared& shared);
    static void show_frame(Shared& shared);
    static void report_progress(Worker& worker, float value);
    int render_untiled(Shared& shared);
    int render_tiled(Shared& shared);

    tvkRT_context* m_context;
    std::atomic<int> m_last_passes{0};
    bool m_last_tiled = false;
};
