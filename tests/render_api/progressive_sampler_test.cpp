// "random_progressive" through the engine's real outputs and tiles, with a stand-in for the
// camera sample so every pixel's value says which offsets, times and passes it received.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "capture_sink.h"
#include "output_test_support.h"
#include "defs/tvk_installer.h"
#include "defs/tvk_options.h"
#include "output/tvk_image_block.h"
#include "output/tvk_output.h"
#include "output/tvk_output_driver.h"
#include "base/tvk_ray.h"
#include "render/tvk_render_state.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_progressive_sampler.h"
#include "runtime/tvk_time.h"
#include "api/tvk_engine.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

// Shared by all render threads, so it is atomic. It holds the sample traces since the last reset,
// which the checks compare with pixels times passes.
std::atomic<long> g_traces{0};
// The trace count at which a stop is requested. 0 means never: the count is incremented before the
// comparison, so it is at least 1 there.
std::atomic<long> g_stop_after{0};

void count_trace(tvkRay* ray)
{
    // Comparing the incremented value for equality lets exactly one trace request the stop,
    // however many threads are counting.
    if (++g_traces == g_stop_after.load())
        tvk_stop_request(ray->scene);
}

// The sample's colour is its sub-pixel offset.
bool offset_trace(tvkRay* ray, float* rgb, double, double, double ox, double oy)
{
    // Averaged over the passes, red and green become the mean offset of the passes a pixel
    // received. Blue is a constant 1, which tells a traced pixel from one left at 0.
    rgb[0] = float(ox);
    rgb[1] = float(oy);
    rgb[2] = 1.0f;
    ray->alpha = 1.0f;
    count_trace(ray);
    return true;
}

// The sample's colour is the ray's time.
bool time_trace(tvkRay* ray, float* rgb, double, double, double, double)
{
    rgb[0] = ray->time;
    rgb[1] = rgb[2] = 0.0f;
    ray->alpha = 1.0f;
    count_trace(ray);
    return true;
}

std::atomic<long> g_clock_calls{0};
// Time moves by readings, not by the machine's speed, so the elapsed time a render sees depends
// only on how often it asks.
double one_second_per_call()
{
    return double(++g_clock_calls);
}

// The defaults give a 6 x 5 image, 30 samples a pass. A region of all -1 leaves the whole image to
// be traced.
struct SamplerSettings {
    int width = 6, height = 5, threads = 2, samples = 1;
    int region[4] = {-1, -1, -1, -1};
    float time_limit = 0.0f;
    bool motion_blur = false, tile_switch = false;
};

class Progressive : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_traces = 0;
        g_stop_after = 0;
    }
    void TearDown() override
    {
        // Some tests call TearDown themselves between two renders. Clearing the pointer afterwards
        // keeps an engine from being closed twice, and a test that never rendered has none to
        // close.
        if (engine) {
            // The render state and the outputs belong to the scene, which was reached through the
            // engine, so they go before the engine does.
            tvk_render_state_release(scene);
            tvk_output_release(scene);
            tvk_exit(engine, 0);
        }
        engine = nullptr;
    }
    // Each call creates a new engine and overwrites the pointers, so a second render in one test
    // needs TearDown and SetUp in between. Returns the sampler's result: 0 for a finished render,
    // 1 for a stopped one.
    int render(const SamplerSettings& s, tvkRT_progressive_sampler::Trace_fn trace)
    {
        engine = tvk_init(0);
        scene = engine->scene();
        tvkOptions& o = *scene->options();
        o.width = s.width;
        o.height = s.height;
        o.threads = s.threads;
        o.samples = s.samples;
        o.time_limit = s.time_limit;
        o.motion_blur = s.motion_blur;
        o.tile_switch_a = s.tile_switch;
        std::copy(s.region, s.region + 4, o.region);
        o.block_size = 16;
        o.output_mask = 0x3;
        o.output_flags = 0x4;
        tvk_options_update(&o);
        tvk_register_output(scene, "progressive_capture", &installer);
        EXPECT_TRUE(tvk_output_declare(scene, "image", "progressive_capture", "rgba"));
        EXPECT_TRUE(tvk_output_init(scene));
        sampler.trace_fn = trace;
        o.samples = s.samples; // after the updates, which keep it at 1 or more (0: until stopped)
        const int result = sampler.render(scene);
        tvk_output_end(scene);
        return result;
    }
    float at(int x, int y, int c) const
    {
        // Rows follow each other and a pixel's channels lie together. With width 6 and a stride of
        // 4, at(3, 2, 1) reads index (2 * 6 + 3) * 4 + 1 = 61.
        return captured
            .pixels[(size_t(y) * size_t(captured.width) + size_t(x)) * size_t(captured.stride) + size_t(c)];
    }
    bool complete() const
    {
        for (float v : captured.pixels)
            if (std::isnan(v))
                return false;
        // An empty buffer would pass the NaN loop without a single test, so it is refused here.
        return !captured.pixels.empty();
    }

    // Declared before the installer, which keeps its address, and so destroyed after it.
    Captured_image captured;
    Image_capture_installer installer{"progressive_capture", &captured};
    tvkRT_progressive_sampler sampler{nullptr};
    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
};

// Mean of the offsets of passes 1..n (pass 1 is the centre, pass p >= 2 takes entry p; the
// entries up to 3 are fixed values, later ones the table's own choice).
std::pair<double, double> mean_offset(int n)
{
    // The row number is the pass number. These are literals rather than reads of the table, so a
    // changed early entry shows up as a wrong mean.
    const double given[4][2] = {
        {0.5, 0.5}, {0.8701710, 0.9802280}, {0.000648496, 0.4505890}, {0.3644740, 0.000526514}};
    // Pass 1 is already in the sum. For n = 2, x is (0.5 + 0.000648496) / 2 = 0.250324.
    double x = 0.5, y = 0.5;
    for (int p = 2; p <= n; ++p) {
        x += p < 4 ? given[p][0] : double(tvkRT_subpixel_offsets[p][0]);
        y += p < 4 ? given[p][1] : double(tvkRT_subpixel_offsets[p][1]);
    }
    return {x / n, y / n};
}

} // namespace

TEST(ProgressiveNumbers, XorshiftSeedsAndTable)
{
    tvkRT_xorshift128 generator;
    const uint32_t expected[5] = {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u};
    for (uint32_t value : expected)
        EXPECT_EQ(generator.next(), value);
    uint32_t numbers[16];
    for (uint32_t i = 0; i < 16; ++i)
        numbers[i] = 100 + i;
    EXPECT_EQ(tvkRT_progressive_pixel_seed(5, 7, numbers), 3252372u);
    EXPECT_EQ(tvkRT_progressive_pixel_seed(1234, 3000, numbers), 627484246u); // wraps at 32 bits
    EXPECT_FLOAT_EQ(tvkRT_subpixel_offsets[1][0], 0.8701710f);
    EXPECT_FLOAT_EQ(tvkRT_subpixel_offsets[3][1], 0.000526514f);
    for (const auto& entry : tvkRT_subpixel_offsets)
        for (float v : entry) {
            // The range is half-open because an offset of 1 would already lie in the next pixel.
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
}

TEST_F(Progressive, OnePassTracesEveryPixelCentreOnce)
{
    CaptureSink sink;
    ASSERT_EQ(render(SamplerSettings{}, offset_trace), 0);
    EXPECT_EQ(g_traces.load(), 30);
    ASSERT_TRUE(complete());
    EXPECT_FALSE(sampler.last_tiled());
    EXPECT_EQ(sampler.last_passes(), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(at(x, y, 0), 0.5f);
            EXPECT_EQ(at(x, y, 1), 0.5f);
            EXPECT_EQ(at(x, y, 3), 1.0f);
        }
    EXPECT_NE(sink.texts("info").find("Using 2 rendering threads\n"), std::string::npos);
    EXPECT_NE(sink.texts("info").find("Done rendering image\n"), std::string::npos);
}

TEST_F(Progressive, AnUntiledRegionTracesOnlyItsRectangle)
{
    SamplerSettings s;
    // The order is left, top, right, bottom, with the right and bottom edges excluded: 3 columns
    // by 2 rows, 6 traces. Pixels outside must still be delivered, as 0.
    const int region[4] = {1, 2, 4, 4}; // x 1..3, y 2..3
    std::copy(region, region + 4, s.region);
    ASSERT_EQ(render(s, offset_trace), 0);
    EXPECT_EQ(g_traces.load(), 3 * 2);
    ASSERT_TRUE(complete());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(at(x, y, 2), inside ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST_F(Progressive, PassesAverageTheOffsetTableAlikeForAnyThreadCount)
{
    const auto [mx, my] = mean_offset(3);
    std::vector<float> images[2];
    const int threads[2] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        SamplerSettings s;
        s.samples = 3;
        s.threads = threads[i];
        ASSERT_EQ(render(s, offset_trace), 0);
        ASSERT_TRUE(complete());
        EXPECT_NEAR(at(3, 2, 0), mx, 1e-6);
        EXPECT_NEAR(at(3, 2, 1), my, 1e-6);
        EXPECT_NEAR(at(5, 4, 2), 1.0, 1e-6);
        // Copied now because the next render captures into the same buffer.
        images[i] = captured.pixels;
        TearDown();
        SetUp();
    }
    // Exact equality, not a tolerance: the sums of a pixel may not depend on which thread adds its
    // samples or in what order.
    EXPECT_EQ(images[0], images[1]);
}

TEST_F(Progressive, TilesWhenSwitchedOnOrForVeryWideImages)
{
    const auto [mx, my] = mean_offset(2);
    SamplerSettings s;
    s.width = 40;
    s.height = 20;
    s.samples = 2;
    s.tile_switch = true;
    ASSERT_EQ(render(s, offset_trace), 0);
    EXPECT_TRUE(sampler.last_tiled());
    ASSERT_TRUE(complete());
    // Partial tiles count too: 40 / 16 rounds up to 3 and 20 / 16 to 2. Pixel (39, 19) below lies
    // in the smallest corner tile.
    EXPECT_EQ(captured.blocks, 3 * 2); // 16-pixel tiles
    EXPECT_NEAR(at(39, 19, 0), mx, 1e-6);
    EXPECT_NEAR(at(0, 0, 1), my, 1e-6);
    TearDown();
    SetUp();

    // Back to the defaults, so the tile switch is off and only the width can cause tiling.
    s = SamplerSettings{};
    s.width = 12000;
    s.height = 3;
    ASSERT_EQ(render(s, offset_trace), 0);
    EXPECT_TRUE(sampler.last_tiled());
    ASSERT_TRUE(complete());
    EXPECT_EQ(g_traces.load(), 36000);
}

TEST_F(Progressive, AStopDuringPassFiveLeavesFourOrFivePasses)
{
    SamplerSettings s;
    s.width = s.height = 4;
    // One thread makes the cut exact. A pass is 16 traces, so the stop comes with trace 72, the
    // eighth of pass 5, and that sample still counts.
    s.threads = 1;
    s.samples = 10;
    g_stop_after = 4 * 16 + 8; // half of pass 5
    EXPECT_EQ(render(s, offset_trace), 1);
    EXPECT_EQ(sampler.last_passes(), 5);
    ASSERT_TRUE(complete());
    const auto four = mean_offset(4), five = mean_offset(5);
    int with_five = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each pixel has to be divided by the number of samples it really got. Dividing all by
            // 5 would darken the half that pass 5 never reached and match neither mean.
            const bool is_five = std::fabs(at(x, y, 0) - five.first) < 1e-6;
            const bool is_four = std::fabs(at(x, y, 0) - four.first) < 1e-6;
            EXPECT_TRUE(is_four || is_five) << x << "," << y;
            with_five += is_five;
        }
    EXPECT_EQ(with_five, 8);
}

TEST_F(Progressive, SaveAndStopFromTheWindowEndsAnEndlessRender)
{
    SamplerSettings s;
    s.samples = 0; // passes until stopped
    // Must be set before rendering: with no pass count, time limit or trace count to stop at, this
    // is what ends the render.
    captured.stop_status = 5;
    EXPECT_EQ(render(s, offset_trace), 1);
    EXPECT_TRUE(tvk_save_requested(scene));
    EXPECT_GE(sampler.last_passes(), 1);
    EXPECT_TRUE(complete());
}

TEST_F(Progressive, TimeLimitEndsAfterThePassThatExceededIt)
{
    g_clock_calls = 0;
    tvk_set_clock(&one_second_per_call);
    SamplerSettings s;
    s.samples = 50;
    s.time_limit = 0.5f; // every reading is a second later: the first pass already exceeds it
    const int result = render(s, offset_trace);
    // The clock is global, so it is put back before any check; a failing ASSERT would otherwise
    // leave it to the tests that follow.
    tvk_set_clock(nullptr);
    // Running out of time is a normal end and returns 0, unlike a requested stop. The pass in
    // progress is completed, hence all 30 traces.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sampler.last_passes(), 1);
    EXPECT_EQ(g_traces.load(), 30);
    ASSERT_TRUE(complete());
    EXPECT_EQ(at(2, 2, 0), 0.5f);
}

TEST_F(Progressive, MotionBlurGivesEachPassItsOwnInstant)
{
    SamplerSettings s;
    s.samples = 3;
    s.threads = 3;
    s.motion_blur = true;
    ASSERT_EQ(render(s, time_trace), 0);
    ASSERT_TRUE(complete());
    // ((817401374 - p * 886363608) mod 2^31) / 2^31 for p = 1, 2, 3, over 25 frames a second.
    const double expected = (0.9678869573399425 + 0.5551417386159301 + 0.1423965198919177) / 3.0 / 25.0;
    // The mean is about 0.0222 seconds. Checking every row shows that the instant belongs to the
    // pass and not to the thread that traced the row.
    for (int y = 0; y < 5; ++y)
        EXPECT_NEAR(at(1, y, 0), expected, 1e-6);
}

TEST(ProgressiveGi, EveryPassTracesPhotonsAndEndsATracingPass)
{
    CaptureSink sink;
    tvkEngine* engine = tvk_init(0);
    tvkScene* scene = engine->scene();
    tvkRT_opt* options = tvkRT_open_options(scene);
    options->detailed_indirect_illumination = 1;
    tvkShader* slot = nullptr;
    {
        // The context uses the options, so this block ends the sampler and then the context before
        // the options are closed below.
        tvkRT_context context(options, &slot);
        tvkRT_progressive_sampler sampler(&context);
        sampler.trace_fn = offset_trace;
        tvkOptions& o = *scene->options();
        o.width = 4;
        o.height = 3;
        o.threads = 2;
        o.samples = 3;
        tvk_options_update(&o);
        // This test does not use the fixture, so counts left by earlier tests have to be cleared
        // here.
        g_traces = 0;
        g_stop_after = 0;
        EXPECT_EQ(sampler.render(scene), 0);
        EXPECT_EQ(sampler.last_passes(), 3);
        // Preparing the tracing for a render runs one pass of its own, then one per image pass.
        EXPECT_EQ(context.tracer->pass, 1 + 3);
        // 4 x 3 pixels in 3 passes make 36. Photon tracing does not go through trace_fn and adds
        // nothing.
        EXPECT_EQ(g_traces.load(), 3 * 12);
    }
    tvkRT_close_options(scene, options);
    tvk_render_state_release(scene);
    tvk_exit(engine, 0);
}
