// Pixel samplers through a fake primary trace: which kind the options choose, where the
// trace goes, how multiple outputs are packed, and which times motion blur traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "defs/tvk_options.h"
#include "lighting/tvkPixel_sampler.h"
#include "lighting/tvkPixel_sampler_motion.h"
#include "lighting/tvkPixel_sampler_multi.h"
#include "lighting/tvkPixel_sampler_rgb.h"
#include "lighting/tvkTime_heap.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"

namespace
{

// What the fake trace saw and what it answers. One test at a time uses it.
struct Trace_log {
    struct Call {
        double sx, sy, dx, dy;
        float time;
    };
    std::vector<Call> calls;
    bool hit = true;
    std::function<void(tvkRay*, float*)> shade = [](tvkRay*, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 1.f; };
};
Trace_log* g_log = nullptr;

bool fake_trace(tvkRay* ray, float* out, double sx, double sy, double dx, double dy)
{
    g_log->calls.push_back({sx, sy, dx, dy, ray->time});
    if (!g_log->hit) {
        out[0] = out[1] = out[2] = 123.f; // a miss must not leak what the trace left
        return false;
    }
    g_log->shade(ray, out);
    return true;
}

struct Sampler_deleter {
    void operator()(tvkPixel_sampler* s) const { tvk_pixel_sampler_free(s); }
};
using Sampler_ptr = std::unique_ptr<tvkPixel_sampler, Sampler_deleter>;

class PixelSampler : public ::testing::Test
{
  protected:
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }

    Sampler_ptr make(const tvkOptions& options)
    {
        Sampler_ptr sampler(tvkPixel_sampler::create(&ray, options));
        if (sampler)
            sampler->trace_fn = fake_trace;
        return sampler;
    }

    tvkRay ray;
    Trace_log log;
};

tvkOptions rgb_options(float jitter)
{
    tvkOptions o;
    o.output_count = 1;
    o.output_mask = 0x1;
    o.channel_count = 3;
    o.jitter = jitter;
    return o;
}

tvkOptions multi_options(uint32_t mask, int channels, float jitter = 0.f)
{
    tvkOptions o;
    o.output_count = 2;
    o.output_mask = mask;
    o.channel_count = channels;
    o.jitter = jitter;
    return o;
}

TEST_F(PixelSampler, OptionsChooseTheKind)
{
    struct Case {
        tvkOptions options;
        const char* kind;
    };
    tvkOptions motion = rgb_options(0.5f);
    motion.motion_blur = 1;
    tvkOptions rgba_single = rgb_options(0.f);
    rgba_single.output_mask = 0x3;
    rgba_single.channel_count = 4; // one output with alpha still needs every channel
    const Case cases[] = {
        {rgb_options(0.f), "center"},
        {rgb_options(-1.f), "center"},
        {rgb_options(0.5f), "jitter"},
        {multi_options(0x3, 4), "multi"},
        {multi_options(0x3, 4, 0.8f), "multi_jitter"},
        {rgba_single, "multi"},
        {motion, "motion"},
    };
    for (const Case& c : cases) {
        Sampler_ptr s = make(c.options);
        ASSERT_TRUE(s) << c.kind;
        const std::string kind = dynamic_cast<tvkPixel_sampler_multi_jitter*>(s.get()) ? "multi_jitter"
                                 : dynamic_cast<tvkPixel_sampler_multi*>(s.get())      ? "multi"
                                 : dynamic_cast<tvkPixel_sampler_jitter*>(s.get())     ? "jitter"
                                 : dynamic_cast<tvkPixel_sampler_center*>(s.get())     ? "center"
                                 : dynamic_cast<tvkPixel_sampler_motion*>(s.get())     ? "motion"
                                                                                       : "?";
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(PixelSampler, MotionBlurWithSeveralOutputsWarnsAndStillBlurs)
{
    CaptureSink sink;
    tvkOptions o = multi_options(0x3, 4);
    o.motion_blur = 1;
    Sampler_ptr s = make(o);
    ASSERT_TRUE(dynamic_cast<tvkPixel_sampler_motion*>(s.get()));
    EXPECT_EQ(sink.texts("warning"), "motion blur sampling currently requires rgb output\n");
    // The layout has four channels: the fourth stays defined.
    std::vector<float> out(4, 9.f);
    s->sample(out.data(), 1, 1);
    EXPECT_EQ(out, (std::vector<float>{1.f, 1.f, 1.f, 0.f}));
}

TEST_F(PixelSampler, CentreTracesTheSubpixelCentreInPixels)
{
    tvkOptions o = rgb_options(0.f);
    o.bsm_supersampling = 4;
    Sampler_ptr s = make(o);
    float out[3];
    s->sample(out, -1, 6);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(log.calls[0].sx + log.calls[0].dx, (-1 + 0.5) / 4);
    EXPECT_DOUBLE_EQ(log.calls[0].sy + log.calls[0].dy, (6 + 0.5) / 4);
}

TEST_F(PixelSampler, JitterStaysInsideItsRangeAndRepeatsPerSubpixel)
{
    Sampler_ptr s = make(rgb_options(0.5f));
    float out[3];
    std::vector<std::pair<double, double>> first;
    for (int x = 0; x < 40; ++x)
        s->sample(out, x, 3);
    for (const auto& c : log.calls) {
        EXPECT_GE(c.dx, 0.25);
        EXPECT_LT(c.dx, 0.75);
        EXPECT_GE(c.dy, 0.25);
        EXPECT_LT(c.dy, 0.75);
        first.push_back({c.dx, c.dy});
    }
    EXPECT_NE(first[0], first[1]) << "neighbours get their own offsets";
    // Other work on the ray's random source in between does not change a sub-pixel's jitter.
    log.calls.clear();
    ray.random.seed(99);
    for (int x = 39; x >= 0; --x)
        s->sample(out, x, 3);
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(log.calls[size_t(39 - x)].dx, first[size_t(x)].first);
        EXPECT_EQ(log.calls[size_t(39 - x)].dy, first[size_t(x)].second);
    }
}

TEST_F(PixelSampler, SampleClearsTheRayFlagWord)
{
    Sampler_ptr s = make(rgb_options(0.f));
    ray.flags = 0x11100;
    float out[3];
    s->sample(out, 0, 0);
    EXPECT_EQ(ray.flags, 0u);
}

struct Pack_case {
    uint32_t mask;
    int channels;
    std::vector<float> expected;
};

class Packing : public PixelSampler, public ::testing::WithParamInterface<Pack_case>
{
};

TEST_P(Packing, ChannelsFollowTheMaskInOrder)
{
    const Pack_case c = GetParam();
    log.shade = [](tvkRay* r, float* rgb) {
        rgb[0] = 0.1f, rgb[1] = 0.2f, rgb[2] = 0.3f;
        r->coverage = 0.5f;
        r->hit_distance = 7.0;
        r->hit_normal = {0.0, 0.6, 0.8};
        r->mark = 5;
    };
    // What shaders leave in the thread's state, as in production.
    tvkThread_state thread;
    thread.shading_triples[0][0] = 1.f, thread.triple_owner[0] = 5; // owned by this ray
    thread.shading_triples[1][1] = 2.f, thread.triple_owner[1] = 4; // someone else's
    ray.thread = &thread;
    Sampler_ptr s = make(multi_options(c.mask, c.channels));
    std::vector<float> out(size_t(c.channels), 9.f);
    s->sample(out.data(), 2, 2);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "channel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, Packing,
    ::testing::Values(Pack_case{0x3, 4, {0.1f, 0.2f, 0.3f, 0.5f}}, // RGBA
                      Pack_case{0x2, 4, {0.5f, 0.f, 0.f, 0.f}},    // alpha alone: channel 0
                      Pack_case{0x5, 4, {0.1f, 0.2f, 0.3f, 7.f}},  // depth
                      Pack_case{0xB, 8, {0.1f, 0.2f, 0.3f, 0.5f, 0.f, 0.6f, 0.8f, 0.f}}, // normal
                      Pack_case{0x11, 6, {0.1f, 0.2f, 0.3f, 0.f, 0.f, 0.f}},             // zeros
                      Pack_case{0xE1, 12, {0.1f, 0.2f, 0.3f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f}},
                      Pack_case{0xF, 3, {0.1f, 0.2f, 0.3f}})); // never past C

TEST_F(PixelSampler, AMissWritesZerosIntoEveryChannel)
{
    log.hit = false;
    const tvkOptions cases[] = {rgb_options(0.f), rgb_options(0.5f), multi_options(0x1FF, 24),
                                multi_options(0x10F, 12, 0.5f)};
    for (const tvkOptions& o : cases) {
        Sampler_ptr s = make(o);
        std::vector<float> out(size_t(s->channels()), 9.f);
        s->sample(out.data(), 4, 4);
        EXPECT_EQ(out, std::vector<float>(out.size(), 0.f)) << "mask " << o.output_mask;
    }
}

// ---- motion blur ----

tvkOptions motion_options(float jitter = 0.f)
{
    tvkOptions o = rgb_options(jitter);
    o.motion_blur = 1;
    o.shutter_open = 2.f;
    o.shutter_close = 3.f;
    return o;
}

// A scene in which nothing moves: every trace is the shutter's opening, one per sample.
TEST_F(PixelSampler, MotionBlurOverAStaticSceneTracesOncePerSampleAtTheOpening)
{
    tvkOptions o = motion_options(0.5f);
    o.samples = 3;
    Sampler_ptr s = make(o);
    ASSERT_FALSE(static_cast<tvkPixel_sampler_motion*>(s.get())->scene_moves);
    float out[3];
    s->sample(out, 3, 3);
    ASSERT_EQ(log.calls.size(), 3u);
    for (const auto& call : log.calls)
        EXPECT_EQ(call.time, 2.f) << "the shutter opening";
    EXPECT_EQ(out[0], 1.f);
}

// The times of the traces a sampler made, as shares of the shutter [2, 3].
std::vector<double> shares_of(const Trace_log& log)
{
    std::vector<double> shares;
    for (const auto& call : log.calls)
        shares.push_back(double(call.time) - 2.0);
    return shares;
}

// Whether n shares fall one into each of n equal parts of the shutter.
bool one_in_each_part(std::vector<double> shares)
{
    std::sort(shares.begin(), shares.end());
    for (size_t i = 0; i < shares.size(); ++i)
        if (!(shares[i] >= double(i) / double(shares.size()) &&
              shares[i] < double(i + 1) / double(shares.size())))
            return false;
    return true;
}

// A scene in motion: each trace is one camera sample at its own time, and a pixel's times
// are stratified over the shutter: the 4 traces of each of its 2 x 2 sub-pixels fall one in
// each quarter, all 16 one in each sixteenth. Another pixel's times are others (no grid that
// every pixel shares, which shows a moving object as ghost copies), and the same sub-pixel
// traced again takes the same times.
TEST_F(PixelSampler, MotionBlurGivesEverySampleItsOwnTimeStratifiedPerPixel)
{
    log.shade = [](tvkRay* r, float* rgb) {
        rgb[0] = r->time - 2.f;
        rgb[1] = rgb[2] = 0.f;
    };
    tvkOptions o = motion_options(0.5f);
    o.samples = 4;
    o.bsm_supersampling = 2;
    Sampler_ptr s = make(o);
    auto* motion = static_cast<tvkPixel_sampler_motion*>(s.get());
    motion->scene_moves = true; // as a scene with a moving object makes it
    std::vector<double> first_pixel;
    for (int sub = 0; sub < 4; ++sub) {
        log.calls.clear();
        float out[3];
        s->sample(out, 10 + sub % 2, 6 + sub / 2); // pixel (5, 3)
        ASSERT_EQ(log.calls.size(), 4u) << "one trace per sample";
        const std::vector<double> shares = shares_of(log);
        EXPECT_TRUE(one_in_each_part(shares)) << "sub-pixel " << sub;
        double mean = 0.0;
        for (double share : shares)
            mean += share / 4.0;
        EXPECT_NEAR(out[0], mean, 1e-6) << "the sample is the mean of its traces";
        first_pixel.insert(first_pixel.end(), shares.begin(), shares.end());
    }
    EXPECT_TRUE(one_in_each_part(first_pixel)) << "the pixel's 16 traces";

    log.calls.clear();
    float out[3];
    s->sample(out, 12, 6); // sub-pixel 0 of pixel (6, 3)
    const std::vector<double> other = shares_of(log);
    EXPECT_TRUE(one_in_each_part(other));
    for (size_t i = 0; i < other.size(); ++i)
        EXPECT_NE(other[i], first_pixel[i]) << "trace " << i << " of another pixel";
    log.calls.clear();
    s->sample(out, 12, 6);
    EXPECT_EQ(shares_of(log), other) << "the same sub-pixel again";
}

// The mean of a pixel's samples over a colour that changes in time is the shutter mean: a
// light switching on at 0.8 of the shutter gives 0.2, from 64 traces within one per part.
TEST_F(PixelSampler, MotionBlurAveragesTheShutter)
{
    log.shade = [](tvkRay* r, float* rgb) {
        rgb[0] = r->time - 2.f > 0.8f ? 1.f : 0.f;
        rgb[1] = rgb[2] = 0.f;
    };
    tvkOptions o = motion_options();
    o.samples = 64;
    Sampler_ptr s = make(o);
    static_cast<tvkPixel_sampler_motion*>(s.get())->scene_moves = true;
    float out[3];
    s->sample(out, 7, 9);
    ASSERT_EQ(log.calls.size(), 64u);
    EXPECT_NEAR(out[0], 0.2, 1.0 / 64.0);
}

// A shutter that does not open (or holds no finite length) leaves every trace at its opening.
TEST_F(PixelSampler, MotionBlurWithoutAShutterTracesAtTheOpening)
{
    for (const float close : {2.f, 1.f, std::numeric_limits<float>::infinity()}) {
        tvkOptions o = motion_options();
        o.shutter_close = close;
        o.samples = 2;
        Sampler_ptr s = make(o);
        static_cast<tvkPixel_sampler_motion*>(s.get())->scene_moves = true;
        log.calls.clear();
        float out[3];
        s->sample(out, 1, 1);
        ASSERT_EQ(log.calls.size(), 2u) << close;
        EXPECT_EQ(log.calls[0].time, 2.f) << close;
        EXPECT_EQ(log.calls[1].time, 2.f) << close;
    }
}

TEST(TimeHeap, PopsLargestFirstAndOverwritesTheLastEntryWhenFull)
{
    tvkTime_heap heap(8);
    int records[8];
    const float keys[] = {0.3f, 2.f, -1.f, 0.7f, 5.f, 0.f, 1.5f, 0.7f};
    for (int i = 0; i < 8; ++i)
        heap.push(keys[i], &records[i]);
    std::vector<float> popped;
    float key = 0.f;
    while (heap.pop(&key))
        popped.push_back(key);
    EXPECT_EQ(popped, (std::vector<float>{5.f, 2.f, 1.5f, 0.7f, 0.7f, 0.3f, 0.f, -1.f}));
    EXPECT_EQ(heap.pop(&key), nullptr);

    tvkTime_heap full(2);
    full.push(1.f, &records[0]);
    full.push(2.f, &records[1]);
    full.push(3.f, &records[2]); // replaces the last entry
    EXPECT_EQ(full.count(), 2);
    EXPECT_EQ(full.pop(&key), &records[2]);
    EXPECT_EQ(key, 3.f);
    EXPECT_EQ(full.pop(&key), &records[1]);
    EXPECT_EQ(full.pop(&key), nullptr);
}

} // namespace

// A sub-pixel's trace is named as a sample of its pixel: with g = 2, sub-pixel (x, y) belongs
// to pixel (floor(x / 2), floor(y / 2)) and is sample (x mod 2) + 2 (y mod 2) of it, borders
// left of and above the image included.
TEST(PixelSamplerSamples, SubpixelsAreNamedAsSamplesOfTheirPixel)
{
    tvkRay ray;
    tvkThread_state thread;
    ray.thread = &thread;
    Sampler_ptr sampler(tvkPixel_sampler::create(&ray, rgb_options(0.f)));
    ASSERT_TRUE(sampler);
    struct Seen {
        int x, y, s;
        bool flagged;
    };
    static std::vector<Seen> seen;
    seen.clear();
    sampler->trace_fn = [](tvkRay* r, float* out, double, double, double, double) {
        seen.push_back({r->thread->x, r->thread->y, r->thread->s, r->thread->pixel_sample});
        out[0] = out[1] = out[2] = 0.f;
        return true;
    };
    sampler->subpixel_size = 0.5;
    struct Case {
        int x, y;
        Seen expected;
    } const cases[] = {{0, 0, {0, 0, 0, true}},
                       {3, 5, {1, 2, 3, true}},
                       {4, 4, {2, 2, 0, true}},
                       {-1, 0, {-1, 0, 1, true}},
                       {-2, -1, {-1, -1, 2, true}}};
    for (const Case& c : cases) {
        float out[3];
        sampler->sample(out, c.x, c.y);
        ASSERT_EQ(seen.size(), size_t(1)) << c.x << "," << c.y;
        EXPECT_EQ(seen[0].x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(seen[0].y, c.expected.y) << c.x << "," << c.y;
        EXPECT_EQ(seen[0].s, c.expected.s) << c.x << "," << c.y;
        EXPECT_TRUE(seen[0].flagged);
        seen.clear();
    }
}

// ---- several samples per position (the options' anti-aliasing samples) ----

// Each kind traces a sampled position "samples" times: every trace is its own sample of the
// pixel in the engine's point set (after the g x g sub-pixels' indices), and the value is the
// mean of the traces, each answering its own index here.
TEST(PixelSamplerSamples, EachPositionAveragesTheOptionsSamples)
{
    tvkOptions motion = motion_options(0.5f);
    const tvkOptions kinds[] = {rgb_options(0.f), rgb_options(0.5f), motion};
    for (const tvkOptions& kind : kinds) {
        tvkOptions o = kind;
        o.samples = 5;
        o.bsm_supersampling = 2;
        tvkRay ray;
        tvkThread_state thread;
        ray.thread = &thread;
        Sampler_ptr sampler(tvkPixel_sampler::create(&ray, o));
        ASSERT_TRUE(sampler);
        static std::vector<int> indices;
        indices.clear();
        sampler->trace_fn = [](tvkRay* r, float* out, double, double, double, double) {
            indices.push_back(r->thread->s);
            out[0] = float(r->thread->s);
            out[1] = 1.f;
            out[2] = 0.f;
            return true;
        };
        float out[3];
        sampler->sample(out, 3, 5); // sub-pixel 1 + 2 * 1 = 3 of pixel (1, 2)
        EXPECT_EQ(indices, (std::vector<int>{3, 7, 11, 15, 19})) << "motion blur " << int(o.motion_blur);
        EXPECT_FLOAT_EQ(out[0], (3.f + 7.f + 11.f + 15.f + 19.f) / 5.f);
        EXPECT_FLOAT_EQ(out[1], 1.f);
    }
}

TEST_F(PixelSampler, EveryJitteredTraceHasItsOwnOffsetAndTheyRepeatPerSubpixel)
{
    tvkOptions o = rgb_options(0.5f);
    o.samples = 4;
    Sampler_ptr s = make(o);
    float out[3];
    s->sample(out, 7, 2);
    ASSERT_EQ(log.calls.size(), 4u);
    const auto first = log.calls;
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_NE(first[i].dx, first[0].dx) << "trace " << i;
    log.calls.clear();
    ray.random.seed(5);
    s->sample(out, 7, 2);
    ASSERT_EQ(log.calls.size(), 4u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(log.calls[i].dx, first[i].dx);
        EXPECT_EQ(log.calls[i].dy, first[i].dy);
    }
}

// Several outputs: colour, coverage and shading are the traces' mean; depth and normal are
// the first trace's (0 when it missed), as a pixel's passes keep its first sample's hit.
TEST_F(PixelSampler, SeveralOutputsAverageColourAndCoverageButKeepTheFirstHit)
{
    struct Answer {
        float red, coverage;
        double distance;
        tvkVector normal;
    };
    static const Answer answers[] = {
        {0.2f, 1.f, 4.0, {0, 1, 0}}, {0.6f, 0.f, 0.0, {0, 0, 0}}, {1.0f, 1.f, 9.0, {1, 0, 0}}};
    static size_t next = 0;
    log.shade = [](tvkRay* r, float* rgb) {
        const Answer& a = answers[next++ % 3];
        rgb[0] = a.red, rgb[1] = rgb[2] = 0.f;
        r->coverage = a.coverage;
        r->hit_distance = a.distance;
        r->hit_normal = a.normal;
    };
    struct Case {
        size_t first;                // the answer the first trace gets
        std::vector<float> expected; // RGB, alpha, depth, normal
    } const cases[] = {
        {0, {0.6f, 0.f, 0.f, 2.f / 3.f, 4.f, 0.f, 1.f, 0.f}},
        {1, {0.6f, 0.f, 0.f, 2.f / 3.f, 0.f, 0.f, 0.f, 0.f}}, // first missed: no depth, no normal
    };
    for (const Case& c : cases) {
        tvkOptions o = multi_options(0xF, 8, 0.5f);
        o.samples = 3;
        Sampler_ptr s = make(o);
        next = c.first;
        std::vector<float> out(8, 9.f);
        s->sample(out.data(), 1, 1);
        ASSERT_EQ(log.calls.size(), 3u);
        log.calls.clear();
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "first answer " << c.first << ", channel " << i;
    }
}

TEST_F(PixelSampler, SamplesComeFromTheOptionsWithinBounds)
{
    struct Case {
        int samples, expected;
    } const cases[] = {{0, 1},     {-3, 1},
                       {1, 1},     {16, 16},
                       {256, 256}, {std::numeric_limits<int>::max(), tvkPixel_sampler::kMaxSamples}};
    for (const Case& c : cases) {
        tvkOptions o = multi_options(0x3, 4);
        o.samples = c.samples;
        EXPECT_EQ(make(o)->samples, c.expected) << c.samples;
    }
}
