// "bsm" through the engine's real image tiles and outputs: threads, output variants,
// preview pass, profile mode, stops and failures, and a real render against the engine's
// own sampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "output_test_support.h"
#include "defs/tvk_installer.h"
#include "defs/tvk_options.h"
#include "lighting/tvkBlock_sampling_module.h"
#include "output/tvk_image_block.h"
#include "output/tvk_output.h"
#include "output/tvk_output_driver.h"
#include "render/tvk_image_sampler.h"
#include "base/tvk_ray.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_memory.h"
#include "sampler_fakes.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

// The fake pixel samplers the module builds: one image for all, every sample counted.
Subpixel_image g_image;
// Sampler callbacks run on the render threads, several at once, so the counters have to be atomic.
std::atomic<long> g_traces{0};
// Number of the sample, counted over all threads, at which a stop is requested; g_fail_after works
// the same way for a throw. Zero never triggers, because the first sample is number 1.
std::atomic<long> g_stop_after{0};
std::atomic<long> g_fail_after{0};
bool g_no_sampler = false;

// Takes the place of the module's create_pixel_sampler. The object is built by placement new in
// tvk_malloc memory, so its release has to match that allocator.
tvkPixel_sampler* fake_factory(tvkRay* ray)
{
    if (g_no_sampler)
        return nullptr;
    const int channels = ray->scene->options()->channel_count;
    auto* fake = new (tvk_malloc(sizeof(Fake_pixel_sampler))) Fake_pixel_sampler(
        [channels](float* out, int x, int y) {
            // The fill comes first so that g_image can overwrite the colour. g_image also runs on
            // a three-float buffer below, so it leaves a fourth channel at 1.
            std::fill(out, out + channels, 1.f); // alpha and further channels: 1
            g_image(out, x, y);
        },
        channels);
    tvkScene* scene = ray->scene;
    fake->on_sample = [scene](long) {
        // The increment hands each sample its own number. Comparing that local copy, not g_traces
        // read again, lets exactly one sample match a trigger even with four threads.
        const long n = ++g_traces;
        if (n == g_stop_after.load())
            tvk_stop_request(scene);
        // Imitates running out of memory in the middle of a block, after other samples have
        // already succeeded.
        if (n == g_fail_after.load())
            throw std::bad_alloc();
    };
    return fake;
}

// The defaults give 40 / 8 = 5 tiles across and 28 / 8 = 3.5, rounded up to 4, down. The tests'
// block count of 20 rests on these numbers, so change them together.
struct Render_settings {
    int width = 40, height = 28, tile = 8, threads = 1;
    // At 2 sub-pixels per pixel and a border of 1 on either side, a tile spans 8 * 2 + 2 = 18
    // sub-pixels, which is the 18 x 18 in the thread test's trace limit.
    int g = 2, b = 1;
    float spacing = 1.f;
    float filter_width = 2.f; // the engine's default: no weight on a neighbouring pixel
    uint32_t mask = 0x1;
    bool preview = false, profile = false;
};

// A test renders through render() or opens its own engine in the same members, and the capturing
// output fills captured. To render twice, a test calls TearDown() and SetUp() in between;
// otherwise the first engine pointer is overwritten and the counts add up.
class BsmModule : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The triggers and counters below are globals that outlive a fixture, so all are reset
        // here; a leftover stop number would fire in the next render.
        captured.blocks = captured.constant_blocks = 0;
        captured.pixels.clear();
        g_image = diagonal_edge(30.0, 0.8);
        g_traces = 0;
        g_stop_after = 0;
        g_fail_after = 0;
        g_no_sampler = false;
        module.create_pixel_sampler = fake_factory;
    }
    void TearDown() override
    {
        // Tests that call TearDown() themselves get another call from GoogleTest at the end. With
        // the pointers cleared below, that call does nothing unless an engine was opened since.
        if (engine) {
            // The engine keeps a scene's render state until told; a later scene at the same
            // address must not find this one's renderers.
            tvk_render_state_release(scene);
            tvk_output_release(scene);
            // Comes last because both releases above still need the scene, which came from this
            // engine.
            tvk_exit(engine, 0);
        }
        engine = nullptr;
        scene = nullptr;
    }

    // Opens a capturing output on a fresh engine scene and renders with "bsm".
    int render(const Render_settings& s)
    {
        engine = tvk_init(0);
        scene = engine->scene();
        tvkOptions& o = *scene->options();
        o.width = s.width;
        o.height = s.height;
        o.block_size = s.tile;
        o.threads = s.threads;
        o.bsm_supersampling = s.g;
        o.bsm_filter_border = s.b;
        o.bsm_sample_spacing = s.spacing;
        o.filter_width = s.filter_width;
        o.bsm_preview = s.preview;
        o.bsm_profile = s.profile;
        o.output_mask = s.mask;
        o.output_flags = 0x4;
        // The declaration below finds the driver by this name, so registration comes first; then
        // follow init, the render and the end of the output.
        tvk_register_output(scene, "bsm_capture", &installer);
        // & binds tighter than ?:, so this tests one bit: mask 0x1 declares "rgb", 0x3 declares
        // "rgba". EXPECT is used because ASSERT cannot return from a function that yields an int.
        EXPECT_TRUE(tvk_output_declare(scene, "image", "bsm_capture", s.mask & 0x2 ? "rgba" : "rgb"));
        EXPECT_TRUE(tvk_output_init(scene));
        const int result = module.render(scene);
        // Also runs after a stopped or failed render, so the tests can inspect what was delivered
        // until then.
        tvk_output_end(scene);
        return result;
    }

    // Picks one channel out of the interleaved pixels: with a stride of 4, channel 3 reads indices
    // 3, 7, 11 and so on. c must be below the stride, or the first pixel is skipped.
    std::vector<float> channel(int c)
    {
        std::vector<float> out;
        for (size_t i = size_t(c); i < captured.pixels.size(); i += size_t(captured.stride))
            out.push_back(captured.pixels[i]);
        return out;
    }

    // NaN marks a value no block has delivered. An empty pixel vector also counts as complete, so
    // the answer means something only once an output has been opened.
    bool complete() const
    {
        return std::none_of(captured.pixels.begin(), captured.pixels.end(),
                            [](float v) { return std::isnan(v); });
    }

    // Declared before the installer, which keeps its address, so it is built first and destroyed
    // last.
    Captured_image captured;
    Image_capture_installer installer{"bsm_capture", &captured};
    tvkBlock_sampling_module module;
    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
};

TEST_F(BsmModule, OneThreadAndFourThreadsRenderTheSameImage)
{
    std::vector<float> images[2];
    long traces[2];
    const int thread_counts[2] = {1, 4};
    const char* notes[2] = {"Starting 1 rendering thread\n", "Starting 4 rendering threads\n"};
    for (int i = 0; i < 2; ++i) {
        // A sink for each pass keeps the notes apart; the exact comparison below would fail on
        // text left from the first pass.
        CaptureSink sink;
        g_traces = 0;
        Render_settings s;
        s.threads = thread_counts[i];
        EXPECT_EQ(render(s), 0);
        EXPECT_EQ(sink.texts("note"), notes[i]);
        EXPECT_EQ(captured.stride, 3);
        EXPECT_TRUE(complete()) << "every pixel delivered";
        EXPECT_EQ(captured.blocks, 5 * 4);
        // Image and trace count are copied out before SetUp() clears them.
        images[i] = captured.pixels;
        traces[i] = g_traces;
        TearDown();
        SetUp();
    }
    // Exact float equality: the spread of tiles over threads may not change a single bit, nor
    // cause a sample to be traced twice or left out.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(traces[0], traces[1]);
    // Far fewer traces than sampling every sub-pixel of every block.
    EXPECT_LT(traces[0], long(20) * 18 * 18 / 2);
    // Left of the edge black, right of it white.
    EXPECT_EQ(images[0][0], 0.f);
    // Pixel 39 is the last of the first row, at index 39 * 3 = 117.
    EXPECT_NEAR(images[0][size_t(39) * 3], 1.f, 1e-5f);
}

TEST_F(BsmModule, MultipleOutputsCarryEveryChannel)
{
    Render_settings s;
    s.threads = 2;
    ASSERT_EQ(render(s), 0);
    const std::vector<float> rgb_red = channel(0);
    TearDown();
    SetUp();

    // Created after the first render, so only the second one's note is compared.
    CaptureSink sink;
    s.mask = 0x3;
    ASSERT_EQ(render(s), 0);
    EXPECT_EQ(sink.texts("note"), "Starting 2 rendering threads with multiple outputs\n");
    EXPECT_EQ(captured.stride, 4);
    ASSERT_TRUE(complete());
    EXPECT_EQ(channel(0), rgb_red) << "the colour is the single-output variant's";
    for (float alpha : channel(3))
        EXPECT_NEAR(alpha, 1.f, 1e-5f);
}

// Renders once without and once with the preview pass. Equal pixels and equal trace counts
// together show that the preview's samples are reused, not added.
TEST_F(BsmModule, PreviewPassShowsEveryTileAndItsValueIsNotTracedAgain)
{
    Render_settings s;
    ASSERT_EQ(render(s), 0);
    const std::vector<float> plain = captured.pixels;
    const long plain_traces = g_traces;
    TearDown();
    SetUp();

    s.preview = true;
    ASSERT_EQ(render(s), 0);
    // One block of a single value for each of the 5 x 4 tiles.
    EXPECT_EQ(captured.constant_blocks, 20);
    EXPECT_EQ(captured.pixels, plain);
    EXPECT_EQ(g_traces, plain_traces);
}

// Border sub-pixels the filter gives no weight are not traced where the lattice takes every
// sub-pixel: without supersampling and with a filter at most two pixels wide each pixel is
// traced once, and shows its own value. A wider filter, or a sparser lattice, keeps the border
// (40 x 28 pixels in 8-pixel tiles: 5 x 4 tiles, the last row 4 high; with a one-pixel border
// 5 x (3 x 10 x 10 + 10 x 6) = 1800 traces at a lattice step of one).
TEST_F(BsmModule, BorderSubpixelsTheFilterDoesNotWeighAreNotTraced)
{
    struct Case {
        float filter_width, spacing;
        int border;
        long traces; // 0: more than without the border
        const char* what;
    } const cases[] = {
        {1.5f, 1.f, 1, 40 * 28, "the final render's filter"},
        {2.f, 1.f, 2, 40 * 28, "the engine's default filter, a wider border asked"},
        {3.f, 1.f, 1, 1800, "a filter reaching the neighbours"},
        {1.5f, 3.f, 1, 0, "a sparser lattice"},
    };
    for (const Case& c : cases) {
        Render_settings s;
        // One sub-pixel per pixel, so a render that skips the border traces 40 * 28 = 1120
        // samples.
        s.g = 1;
        s.b = c.border;
        s.filter_width = c.filter_width;
        s.spacing = c.spacing;
        long without_border = 0;
        // This case has no fixed count, so an extra render without a border supplies the baseline.
        // It is read before SetUp() sets g_traces back to zero.
        if (c.traces == 0) {
            s.b = 0;
            ASSERT_EQ(render(s), 0) << c.what;
            without_border = g_traces;
            TearDown();
            SetUp();
            s.b = c.border;
        }
        ASSERT_EQ(render(s), 0) << c.what;
        ASSERT_TRUE(complete()) << c.what;
        if (c.traces == 0)
            EXPECT_GT(g_traces, without_border) << c.what;
        else
            EXPECT_EQ(g_traces, c.traces) << c.what;
        // Both count pixels by adding a comparison's 0 or 1; only the first channel is compared.
        int blended = 0, own = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 40; ++x) {
                float expected[3];
                g_image(expected, x, y);
                const float shown = captured.pixels[(size_t(y) * 40 + size_t(x)) * 3];
                own += shown == expected[0];
                blended += shown > 0.f && shown < 1.f;
            }
        // A filter of width 3 mixes neighbours, so some pixels must lie strictly between black and
        // white. The sparser lattice meets neither condition: only its trace count and
        // completeness are checked.
        if (c.filter_width > 2.f) {
            EXPECT_GT(blended, 0) << c.what;
        } else if (c.spacing == 1.f) {
            EXPECT_EQ(own, 40 * 28) << c.what;
        }
        TearDown();
        SetUp();
    }
}

// Asks for three threads along with profile mode. The checks cover the warning and the finished
// image, not which thread did the work.
TEST_F(BsmModule, ProfileModeRendersOnTheCallingThread)
{
    CaptureSink sink;
    Render_settings s;
    s.profile = true;
    s.threads = 3;
    ASSERT_EQ(render(s), 0);
    EXPECT_NE(sink.texts("warning").find("Profile mode\n"), std::string::npos);
    EXPECT_TRUE(complete());
}

TEST_F(BsmModule, StopWhileSamplingEndsTheRenderWithoutTheUnfinishedBlocks)
{
    for (int threads : {1, 4}) {
        // Set inside the loop because SetUp() clears it after each pass. The 300th sample over all
        // threads requests the stop.
        g_stop_after = 300;
        Render_settings s;
        s.threads = threads;
        EXPECT_NE(render(s), 0) << "a stopped render says so";
        // At least one of the 20 tiles must be missing, and its pixels are still NaN.
        EXPECT_LT(captured.blocks, 20);
        EXPECT_FALSE(complete());
        TearDown();
        SetUp();
    }
}

TEST_F(BsmModule, FailureInsideABlockHandsTheTileBackAndStopsTheRender)
{
    for (int threads : {1, 4}) {
        CaptureSink sink;
        // The 200th sample throws std::bad_alloc. It has to come back as a non-zero result and a
        // critical message, not as an exception leaving render().
        g_fail_after = 200;
        Render_settings s;
        s.threads = threads;
        EXPECT_NE(render(s), 0) << "the collector was released, and the render says it stopped";
        EXPECT_FALSE(complete());
        EXPECT_NE(sink.texts("critical").find("Out of memory allocating image buffer\n"), std::string::npos);
        TearDown();
        SetUp();
    }
}

// The factory returns null, so no block can be delivered. Finishing at all is part of the test: a
// worker left waiting for the others would hang it.
TEST_F(BsmModule, MissingPixelSamplerEndsEveryWorkerWithAnErrorAndNoWait)
{
    CaptureSink sink;
    g_no_sampler = true;
    Render_settings s;
    s.threads = 3;
    EXPECT_NE(render(s), 0);
    EXPECT_EQ(captured.blocks, 0);
    EXPECT_NE(sink.texts("critical").find("Out of memory allocating image buffer\n"), std::string::npos);
}

TEST_F(BsmModule, ARenderWithoutImageTilesIsAFailure)
{
    // Opens the engine directly, because render() would set a size and open an output.
    engine = tvk_init(0);
    scene = engine->scene();
    // An image without pixels has no tiles to render into.
    scene->options()->width = scene->options()->height = 0;
    CaptureSink sink;
    EXPECT_NE(module.render(scene), 0);
    EXPECT_EQ(captured.blocks, 0);
    EXPECT_NE(sink.texts("error").find("Could not initialise the image tiles\n"), std::string::npos);
}

TEST_F(BsmModule, RegisteredUnderItsName)
{
    engine = tvk_init(0);
    scene = engine->scene();
    tvkRT_register_image_sampler(scene);
    // The registered name differs from the module's own: the renderer is selected as "bsm_test",
    // while name() still answers "bsm".
    tvk_add_renderer(scene, "bsm_test", nullptr, &module);
    ASSERT_TRUE(tvk_use_renderer(scene, "bsm_test"));
    EXPECT_STREQ(tvk_get_image_sampler(scene)->name(), "bsm");
}

TEST_F(BsmModule, RealRenderMatchesTheEnginesOwnSamplerWithinNoise)
{
    engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path((std::string(VISTREL_TEST_DATA) + "/box.bip").c_str());
    ASSERT_TRUE(render->parse());
    // Stored in the fixture's member so that TearDown() releases it.
    scene = render->scene();
    const int width = 64, height = 48;
    tvkOptions& o = *scene->options();
    o.width = width;
    o.height = height;
    o.samples = 16;
    o.threads = 4;
    ASSERT_TRUE(tvk_render_prepare(scene, width, height));
    o.block_size = 16;
    o.bsm_supersampling = 4;
    o.bsm_filter_border = 1;
    o.bsm_sample_spacing = 1.f;
    o.output_mask = 0x1;
    o.output_flags = 0x4;
    tvk_register_output(scene, "bsm_capture", &installer);
    ASSERT_TRUE(tvk_output_declare(scene, "image", "bsm_capture", "rgb"));

    // The engine's own sampler first, into the same capturing output.
    ASSERT_TRUE(tvk_output_init(scene));
    tvkImage_sampler* own = tvk_get_image_sampler(scene);
    // Without this the module could be compared with itself and the test would prove nothing.
    ASSERT_NE(own, &module);
    ASSERT_EQ(own->render(scene), 0);
    tvk_output_end(scene);
    ASSERT_TRUE(complete());
    ASSERT_EQ(captured.stride, 3);
    // Has to be a copy, as the second render writes into the same captured.pixels.
    const std::vector<float> reference = captured.pixels;

    // Then "bsm" with its real pixel samplers.
    module.create_pixel_sampler = tvkBlock_sampling_module().create_pixel_sampler;
    ASSERT_TRUE(tvk_output_begin(scene));
    ASSERT_FALSE(complete()) << "the output starts the frame empty";
    ASSERT_EQ(module.render(scene), 0);
    tvk_output_end(scene);
    ASSERT_TRUE(complete());

    // Sums over all pixels and channels, so the ratio is weighted by brightness: an average error
    // of 0.03 on an average value of 0.5 gives 0.06, within the limit of 0.1.
    double difference = 0.0, brightness = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float mine = captured.pixels[(size_t(y) * width + size_t(x)) * 3 + size_t(c)];
                const float theirs = reference[(size_t(y) * width + size_t(x)) * 3 + size_t(c)];
                ASSERT_TRUE(std::isfinite(mine));
                difference += std::fabs(double(mine) - double(theirs));
                brightness += double(theirs);
            }
    // Rules out a black reference, which would make the division below meaningless.
    ASSERT_GT(brightness, 0.0);
    // Both are noisy estimates of the same image, filtered differently at edges.
    EXPECT_LT(difference / brightness, 0.1) << "mean relative difference";
}

// A final image of another size than the scene was compiled for (here: compiled for a quarter
// of it) aims its camera rays at its own pixels: colour and coverage match the engine's own
// sampler, which renders the same size after it.
TEST_F(BsmModule, RenderAtAnotherSizeThanCompiledMatchesTheEnginesOwnSampler)
{
    engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path((std::string(VISTREL_TEST_DATA) + "/box.bip").c_str());
    ASSERT_TRUE(render->parse());
    scene = render->scene();
    const int width = 64, height = 48;
    // Prepared for 32 x 24; the options then ask for 64 x 48, and nothing prepares the scene again
    // before rendering.
    ASSERT_TRUE(tvk_render_prepare(scene, width / 2, height / 2));
    tvkOptions& o = *scene->options();
    o.width = width;
    o.height = height;
    o.samples = 16;
    o.threads = 4;
    o.block_size = 16;
    o.bsm_supersampling = 4;
    o.bsm_filter_border = 1;
    o.bsm_sample_spacing = 1.f;
    o.output_mask = 0x3;
    o.output_flags = 0x4;
    tvk_register_output(scene, "bsm_capture", &installer);
    ASSERT_TRUE(tvk_output_declare(scene, "image", "bsm_capture", "rgba"));

    module.create_pixel_sampler = tvkBlock_sampling_module().create_pixel_sampler;
    ASSERT_TRUE(tvk_output_init(scene));
    ASSERT_EQ(module.render(scene), 0);
    tvk_output_end(scene);
    ASSERT_TRUE(complete());
    ASSERT_EQ(captured.stride, 4);
    // Copied before the engine's sampler overwrites the capture. The reference below can stay a
    // plain reference, since no render follows it.
    const std::vector<float> mine = captured.pixels;

    tvkImage_sampler* own = tvk_get_image_sampler(scene);
    ASSERT_NE(own, &module);
    ASSERT_TRUE(tvk_output_begin(scene));
    ASSERT_EQ(own->render(scene), 0);
    tvk_output_end(scene);
    ASSERT_TRUE(complete());
    const std::vector<float>& reference = captured.pixels;

    double difference = 0.0, brightness = 0.0, alpha_difference = 0.0;
    for (size_t i = 0; i < reference.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            difference += std::fabs(double(mine[i + c]) - double(reference[i + c]));
            brightness += double(reference[i + c]);
        }
        alpha_difference += std::fabs(double(mine[i + 3]) - double(reference[i + 3]));
    }
    ASSERT_GT(brightness, 0.0);
    EXPECT_LT(difference / brightness, 0.1) << "mean relative colour difference";
    // Coverage is averaged per pixel, not relative to brightness: over 64 * 48 = 3072 pixels the
    // summed difference must stay below 153.6.
    EXPECT_LT(alpha_difference / double(width * height), 0.05) << "mean coverage difference";
}

} // namespace
