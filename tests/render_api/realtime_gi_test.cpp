// Realtime global illumination end to end: the tracing thread fills the context's caches,
// the render thread exchanges them through the queue, and the installed realtime
// illumination brings the cached light into the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "lighting/tvkRT_illum_base.h"
#include "render/tvk_illum_api.h"
#include "math/tvk_matrix.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "base/tvk_ray.h"
#include "render/tvk_render_scene.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_lock.h"
#include "scene/tvk_scene.h"

namespace
{

struct Wall_reading {
    double wall = 0;     // mean of the central block: the wall's face turned from the lamp
    bool finite = false; // every value of the frame
    bool cache_filled = false;
    float wall_lookup = 0.f; // front-cache irradiance at the wall; -1 when the lookup failed
};

// Renders tests/data/gi_wall.bip in realtime with the GI switch and GI tracing as given,
// lets kPasses passes accumulate after the cache holds light, and reads the frame.
constexpr int kPasses = 128;

Wall_reading render_wall(bool gi, bool tracing)
{
    Wall_reading reading;
    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    parm.thread_count = 3;
    EXPECT_EQ(api.init(&parm), 0);
    EXPECT_EQ(api.load_scene(VISTREL_TEST_DATA "/gi_wall.bip"), 0);
    tvkOptions* options = api.scene()->options();
    options->realtime_width = 40;
    options->realtime_height = 30;
    api.options()->detailed_indirect_illumination = gi;
    api.options()->focused_caustics = tracing;
    EXPECT_EQ(api.setup_scene(true), 0);
    EXPECT_EQ(api.start_rendering(), 1);
    api.wait_for_commands();
    tvkRT_context* context = api.context();
    EXPECT_EQ(context->gi_tracing(), tracing);

    if (tracing) {
        // Each traced pass reaches the front cache through the swap the tracer queues.
        for (int i = 0; i < 5000 && !(context->front()->is_ready() && context->front()->stored() > 0); ++i)
            api.wait_for_commands();
        reading.cache_filled = context->front()->is_ready() && context->front()->stored() > 0;
        context->renderer()->restart_request = 1; // drop the passes rendered before the cache had light
        // The first wait sees the restart taken, the second a pass counted from it: the count
        // shown before may already be past the passes wanted below.
        api.wait_for_commands();
        api.wait_for_commands();
    }
    while (context->renderer()->published_pass() < kPasses)
        api.wait_for_commands();
    api.set_paused(true, true);

    const tvkRT_renderer* renderer = context->renderer();
    const int w = renderer->width(), h = renderer->height();
    const float* frame = api.get_float_frame(false);
    EXPECT_NE(frame, nullptr);
    if (frame) {
        reading.finite = true;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 3; ++i)
            reading.finite = reading.finite && std::isfinite(frame[i]);
        int count = 0;
        for (int y = h / 2 - 5; y < h / 2 + 5; ++y)
            for (int x = w / 2 - 14; x < w / 2 + 14; ++x, ++count)
                for (int c = 0; c < 3; ++c)
                    reading.wall += frame[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
        reading.wall /= count;
    }
    api.stop_rendering();
    EXPECT_FALSE(context->gi_tracing()) << "the tracing thread ends with the render";
    if (tracing) {
        // Now that nothing exchanges the caches: what the illumination reads at the middle
        // of the wall, from the camera's side.
        tvkRay probe;
        probe.scene = api.scene();
        probe.P = {0.0, 1.0, -0.001};
        probe.N = probe.Ng = {0.0, 0.0, -1.0};
        float light[3];
        reading.wall_lookup = context->front()->lookup(light, &probe) ? light[0] : -1.f;
    }
    api.exit();
    return reading;
}

} // namespace

TEST(RealtimeGi, TracingFillsTheCacheTheFramesLookUpAndBrightensTheShadowedWall)
{
    const Wall_reading off = render_wall(false, false);
    const Wall_reading empty_cache = render_wall(true, false);
    const Wall_reading traced = render_wall(true, true);

    for (const Wall_reading* r : {&off, &empty_cache, &traced})
        EXPECT_TRUE(r->finite) << "no NaN or infinity in the frame";
    ASSERT_TRUE(traced.cache_filled) << "passes reach the front cache through the queued swap";
    EXPECT_GT(traced.wall_lookup, 0.f) << "bounced photons lie on the shadowed face";
    EXPECT_TRUE(std::isfinite(traced.wall_lookup));
    // Without the cache the illumination's own one-bounce estimate lights the wall about as
    // much as the engine's paths do; the traced cache adds its light on top.
    EXPECT_GT(empty_cache.wall, 0.0);
    EXPECT_GT(traced.wall, off.wall * 1.2);
    EXPECT_GT(traced.wall, empty_cache.wall * 1.2);
}

namespace
{

class RealtimeGiSwitches : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            start_api(api, VISTREL_TEST_DATA "/gi_wall.bip", {.threads = 2, .width = 32, .height = 24}));
        ASSERT_EQ(api.start_rendering(), 1);
        api.wait_for_commands();
    }
    void TearDown() override
    {
        api.stop_rendering();
        api.exit();
    }
    // Posts one settings command and waits until the render side ran it.
    void run(int code, int value)
    {
        tvkRT_context* context = api.context();
        {
            std::lock_guard queue(context->queue_lock());
            tvkRT_command* command = context->append_command(code);
            if (code == RTC_ILLUMINATION_MODE)
                command->put<int>(0, value);
            else
                command->put<uint8_t>(0, uint8_t(value));
        }
        api.wait_for_commands();
    }
    tvkIllum_api* installed() { return tvk_installed_illum_api(api.scene()); }
    tvkIllum_api* wrapper(tvkRT_context::Illumination which) { return api.context()->illumination(which); }

    CaptureSink sink;
    tvkRT_local_api api;
};

} // namespace

TEST_F(RealtimeGiSwitches, ModesInstallTheirIlluminationAndSetTheInteriorGates)
{
    using Illumination = tvkRT_context::Illumination;
    tvkRT_context* context = api.context();
    EXPECT_EQ(installed(), wrapper(Illumination::fast)) << "GI off at set-up";
    struct Case {
        int code, value;
        Illumination expected;
        int interior, gate, depth_limit; // depth_limit: how deep the illumination adds its light
    };
    const Case cases[] = {
        {RTC_GLOBAL_ILLUMINATION, 1, Illumination::gi, 0, 0, -1},
        {RTC_ILLUMINATION_MODE, 2, Illumination::interior, 1, -1, 8},
        {RTC_ILLUMINATION_MODE, 1, Illumination::diffuse, 0, 0, 8},
        {RTC_ILLUMINATION_MODE, 0, Illumination::gi, 0, 0, 1}, // back to the GI switch's choice
        {RTC_GLOBAL_ILLUMINATION, 0, Illumination::fast, 0, 0, 1},
    };
    for (const Case& c : cases) {
        run(c.code, c.value);
        EXPECT_EQ(installed(), wrapper(c.expected)) << c.code << " " << c.value;
        EXPECT_EQ(context->current_illumination(), wrapper(c.expected));
        EXPECT_EQ(context->tracer->interior, c.interior) << c.code << " " << c.value;
        EXPECT_EQ(context->front()->store_gate, c.gate);
        EXPECT_EQ(context->back()->store_gate, c.gate);
        if (c.depth_limit >= 0) {
            EXPECT_EQ(api.scene()->options()->thread_values[1], c.depth_limit);
        }
    }
}

TEST_F(RealtimeGiSwitches, IndirectBouncesSetTheDepthTheRealtimeIlluminationLightsTo)
{
    auto set_indirect_bounces = [&](int bounces) {
        tvkRT_settings s{};
        s.extra.i = bounces;
        ASSERT_TRUE(api.set_settings(&s, RTSET_EXTRA, RTX_INDIRECT_BOUNCES));
        api.wait_for_commands();
    };
    const int* depth = &api.scene()->options()->thread_values[1];
    ASSERT_EQ(*depth, std::max(1, api.scene()->options()->bounce_values[1])) << "unset: the mode's own depth";
    set_indirect_bounces(5);
    EXPECT_EQ(*depth, 5);
    // A mode switch installs another illumination: the bounces the user set still hold.
    run(RTC_ILLUMINATION_MODE, 1);
    EXPECT_EQ(installed(), wrapper(tvkRT_context::Illumination::diffuse));
    EXPECT_EQ(*depth, 5);
    set_indirect_bounces(3);
    EXPECT_EQ(*depth, 3);
    set_indirect_bounces(0);
    EXPECT_EQ(*depth, 1) << "the camera hit is always lit";
}

TEST_F(RealtimeGiSwitches, FocusedCausticsStartAndStopTracingAndClearTheCaches)
{
    tvkRT_context* context = api.context();
    ASSERT_FALSE(context->gi_tracing());
    run(RTC_FOCUSED_CAUSTICS, 1);
    EXPECT_TRUE(context->gi_tracing());
    while (context->front()->stored() == 0 && context->back()->stored() == 0)
        api.wait_for_commands();
    run(RTC_FOCUSED_CAUSTICS, 0);
    EXPECT_EQ(context->front()->stored(), 0u);
    EXPECT_EQ(context->back()->stored(), 0u);
    context->stop_gi();
    EXPECT_FALSE(context->gi_tracing());
    run(RTC_FOCUSED_CAUSTICS, 1); // and again after a stop
    EXPECT_TRUE(context->gi_tracing());
}

// A final render's GI quality reaches the tracing it starts with: the photon budget and the
// lookups' reach follow it (200 photons per lookup at quality 1, sqrt(q) x 200 above 0.5).
TEST_F(RealtimeGiSwitches, TheFinalRendersGiQualitySizesItsTracing)
{
    tvkRT_context* context = api.context();
    run(RTC_GLOBAL_ILLUMINATION, 1);
    context->render_parm.gi_quality = 0.64f; // a small budget: the pass takes all threads
    context->prepare_gi_for_render(api.scene());
    ASSERT_NE(context->front(), nullptr);
    EXPECT_EQ(context->front()->max_found, int(std::sqrt(0.64f) * 200.f));
    run(RTC_GLOBAL_ILLUMINATION, 0);
}

// ---------------------------------------------------------------- the engine's question

namespace
{

// Answers an irradiance of pi everywhere and keeps what the probes looked like.
class Recording_illumination : public tvkIllum_api
{
  public:
    int ambient(float colour[3], tvkRay* ray, void*) override
    {
        const double cosine = dot(ray->direction, ray->N);
        below_surface += cosine <= 0.0 ? 1 : 0;
        cosine_sum += cosine;
        ++asked;
        colour[0] = colour[1] = colour[2] = float(M_PI);
        return 1;
    }
    int asked = 0, below_surface = 0;
    double cosine_sum = 0;
};

} // namespace

TEST(RealtimeIlluminationProbe, AsksWithCosineDirectionsAboveTheHitAndTakesTheAnswerAsIrradiance)
{
    tvkRender_scene scene;
    tvkRender_material grey;
    grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    const int material = scene.add_material(grey);
    tvkRender_mesh floor;
    floor.vertices = {-5, 0, 5, 5, 0, 5, 5, 0, -5, -5, 0, -5};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {material});
    scene.build();
    tvkPath_tracer tracer(scene, tvkPath_settings{});
    Recording_illumination illumination;
    tracer.set_external_illumination(&illumination, nullptr);

    tvkRandom random;
    const int samples = 4000;
    double sum = 0;
    for (int i = 0; i < samples; ++i) // looking down at the floor at a slant, from above
        sum += tracer.radiance({0, 1, -1}, tvkVector(0, -1, 1).normalized(), random).x;
    ASSERT_EQ(illumination.asked, samples);
    EXPECT_EQ(illumination.below_surface, 0);
    // Cosine-distributed directions average cos = 2/3; along the camera ray it would be 1/sqrt(2)
    // and below the surface.
    EXPECT_NEAR(illumination.cosine_sum / samples, 2.0 / 3.0, 0.02);
    // Irradiance pi on albedo 0.5 is radiance 0.5; the diffuse path does not go on.
    EXPECT_NEAR(sum / samples, 0.5, 1e-4);
}
