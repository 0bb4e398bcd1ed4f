#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "defs/tvk_options.h"
#include "lighting/tvkRT_diffuse_estimate.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "lighting/tvkRT_illum_realtime.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_thread_state.h"
#include "rt_gi_fixture.h"
#include "scene/tvk_scene.h"

namespace
{

const float kEnv[3] = {0.25f, 0.35f, 0.45f}; // the fixture's background colour
const float kInner[3] = {2.f, 3.f, 4.f};

class Fixed_inner : public tvkIllum_api
{
  public:
    int ambient(float colour[3], tvkRay* ray, void*) override
    {
        ++ambient_calls;
        environment_only = (ray->flags & tvkRAY_AMBIENT_ENVIRONMENT_ONLY) != 0;
        for (int c = 0; c < 3; ++c)
            colour[c] = kInner[c];
        return result;
    }
    void store_photon(const float*, tvkRay*) override { ++stores; }
    bool build_photon_maps(tvkScene*) override
    {
        ++builds;
        return true;
    }
    bool engine_shades_camera_hits() const override { return shades_camera_hits; }
    int result = 1;
    bool shades_camera_hits = false;
    int ambient_calls = 0;
    bool environment_only = false; // the last ambient call's ray asked for the environment only
    int stores = 0;
    int builds = 0;
};

enum Kind { FAST, GI, DIFFUSE, INTERIOR, SHARP, ADVANCED };

std::unique_ptr<tvkRT_illum_base> make(Kind kind, tvkIllum_api* inner, tvkShader* env, tvkRT_gi_host* host)
{
    switch (kind) {
    case FAST:
        return std::make_unique<tvkRT_illum_fast>(inner, env, host);
    case GI:
        return std::make_unique<tvkRT_illum_gi>(inner, env, host);
    case DIFFUSE:
        return std::make_unique<tvkRT_illum_diffuse>(inner, env, host);
    case INTERIOR:
        return std::make_unique<tvkRT_illum_interior>(inner, env, host);
    case SHARP:
        return std::make_unique<tvkRT_illum_sharp>(inner, env, host);
    case ADVANCED:
        return std::make_unique<tvkRT_illum_advanced>(inner, env, host);
    }
    return nullptr;
}

// A front cache with photons around the origin, so a lookup there gives a known non-zero value.
void fill_front_cache(tvkRT_gi_cache& cache)
{
    for (int i = 0; i < 50; ++i) {
        tvkRay hit;
        hit.photon_bounces = 1;
        hit.P = {0.01 * (i % 7), 0, 0.01 * (i / 7)};
        hit.direction = {0, -1, 0};
        hit.N = {0, 1, 0};
        const float power[3] = {1.f, 0.5f, 0.25f};
        cache.store(&hit, power);
    }
    const float one = 1.f;
    cache.close_pass(&one, 1);
    cache.build(nullptr);
    cache.fallback_radius2 = 0.04f;
}

// Indirect light on a floor point with no compiled geometry around it: the diffuse estimate
// finds nothing, so each wrapper's mix of environment, inner illumination and GI shows.
class RtIllum : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fill_front_cache(*host.front());
        ray.scene = nullptr; // no tracing state: the diffuse estimate fails
        ray.P = {0, 0, 0};
        ray.N = {0, 1, 0};
        ray.direction = {0, -1, 0};
        tvkRay probe = ray;
        ASSERT_TRUE(host.front()->lookup(gi, &probe));
        ASSERT_GT(gi[0], 0.f);
    }
    Fake_gi_host host{1000};
    Fixed_inner inner;
    Rt_gi_scene world;
    tvkRay ray;
    float gi[3] = {0, 0, 0};
};

TEST_F(RtIllum, EachWrapperMixesEnvironmentInnerAndGiByDepth)
{
    // out = e·environment + i·inner + g·GI lookup; ret is the returned value (as a bool).
    struct Case {
        Kind kind;
        bool gi_on;
        int depth;
        int inner_result;
        bool ret;
        float e, i, g;
    };
    const Case cases[] = {
        {FAST, false, 0, 1, true, 1, 0, 0},       {FAST, true, 0, 1, true, 1, 0, 1},
        {FAST, true, 2, 1, true, 1, 0, 1},        {FAST, false, -1, 1, true, 1, 0, 0},
        {GI, true, -1, 1, true, 1, 0, 1},         {GI, true, 1, 1, true, 1, 0, 1},
        {GI, true, 2, 1, true, 1, 0, 0},          {GI, false, 0, 1, true, 1, 0, 0},
        {DIFFUSE, true, -1, 1, true, 1, 0, 0},    {DIFFUSE, true, 0, 1, true, 1, 0, 1},
        {DIFFUSE, true, 2, 1, true, 1, 0, 1},     {DIFFUSE, false, 1, 1, true, 1, 0, 0},
        {INTERIOR, false, -1, 1, false, 0, 0, 0}, {INTERIOR, false, 1, 1, false, 0, 0, 0},
        {INTERIOR, true, -1, 1, false, 0, 0, 0},  {INTERIOR, true, 0, 1, true, 0, 0, 1},
        {INTERIOR, true, 2, 1, true, 0, 0, 1},    {SHARP, true, -1, 1, true, 1, 1, 0},
        {SHARP, false, 0, 1, true, 1, 1, 0},      {SHARP, true, 0, 0, true, 1, 0, 0},
        {SHARP, true, 1, 1, true, 0, 1, 0},       {SHARP, false, 1, 1, true, 0, 1, 0},
        {SHARP, true, 2, 1, true, 0, 1, 0},       {SHARP, true, 2, 0, false, 0, 1, 0},
        {SHARP, true, 1, 0, false, 0, 1, 0},      {ADVANCED, true, -1, 1, true, 0, 1, 0},
        {ADVANCED, true, 0, 0, true, 0, 0, 0},    {ADVANCED, false, 0, 1, true, 0, 1, 0},
        {ADVANCED, true, 1, 1, true, 0, 1, 0},    {ADVANCED, true, 1, 0, true, 0, 0, 0},
        {ADVANCED, true, 2, 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        host.gi = c.gi_on;
        inner.result = c.inner_result;
        auto illum = make(c.kind, &inner, world.environment, &host);
        tvkRay r = ray;
        r.scene = world.scene; // the environment answers through the scene's shader
        r.engine_state = nullptr;
        r.diffuse_depth = c.depth;
        static_cast<tvkOptions*>(tvk_info(world.scene, tvkINFO_OPTIONS))->thread_values[1] = 2;
        float out[3] = {-1, -1, -1};
        const int got = illum->ambient(out, &r, nullptr);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " gi " << c.gi_on << " depth " << c.depth
                                        << " inner " << c.inner_result);
        EXPECT_EQ(got != 0, c.ret);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.e * kEnv[k] + c.i * kInner[k] + c.g * gi[k], 1e-5f);
    }
}

// Only the final-render wrappers ask the inner illumination, and always for all the light it
// brings, at every diffuse depth and trace level: the realtime cache's lookup takes no part in a
// final render (it blurred the reflected light over edges and corners), so nothing is left out
// for it. The flag is never set on the ray.
TEST_F(RtIllum, FinalRenderWrappersAskTheInnerIlluminationForAllItsLight)
{
    struct Case {
        Kind kind;
        int inner_calls;
    };
    const Case cases[] = {{SHARP, 1}, {ADVANCED, 1}, {FAST, 0}, {GI, 0}, {DIFFUSE, 0}, {INTERIOR, 0}};
    auto* options = static_cast<tvkOptions*>(tvk_info(world.scene, tvkINFO_OPTIONS));
    options->thread_values[1] = 2;
    for (const Case& c : cases)
        for (const bool gi_on : {false, true})
            for (const int level : {0, 1, 3})
                for (const int depth : {-1, 0, 1, 2, 3}) {
                    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " gi " << gi_on << " level "
                                                    << level << " depth " << depth);
                    host.gi = gi_on;
                    options->max_diffuse_depth = level;
                    inner.ambient_calls = 0;
                    inner.environment_only = false;
                    auto illum = make(c.kind, &inner, world.environment, &host);
                    tvkRay r = ray;
                    r.scene = world.scene;
                    r.engine_state = nullptr;
                    r.diffuse_depth = depth;
                    r.flags = 0x08;
                    float out[3] = {-1, -1, -1};
                    illum->ambient(out, &r, nullptr);
                    EXPECT_EQ(inner.ambient_calls, c.inner_calls);
                    EXPECT_FALSE(inner.environment_only);
                    EXPECT_EQ(r.flags, 0x08u) << "the ray's own flags come back unchanged";
                    if (c.kind == ADVANCED || (c.kind == SHARP && depth > 0)) {
                        for (int k = 0; k < 3; ++k)
                            EXPECT_NEAR(out[k], kInner[k], 1e-5f) << "the inner light alone, no lookup";
                    }
                }
}

TEST_F(RtIllum, FastWithoutEnvironmentLeavesOutAloneUnlessGiIsOn)
{
    host.gi = false;
    tvkRT_illum_fast fast(&inner, nullptr, &host);
    float out[3] = {9, 9, 9};
    EXPECT_EQ(fast.ambient(out, &ray, nullptr), 0);
    EXPECT_EQ(out[0], 9.f);

    host.gi = true;
    EXPECT_EQ(fast.ambient(out, &ray, nullptr), 1);
    EXPECT_FLOAT_EQ(out[1], gi[1]);

    host.front()->clear(); // not ready: the lookup adds zero
    EXPECT_EQ(fast.ambient(out, &ray, nullptr), 1);
    EXPECT_EQ(out[0] + out[1] + out[2], 0.f);
}

// How production creates them: no environment shader. What the estimate and the GI lookup
// add is only used when the wrapper says it wrote something.
TEST_F(RtIllum, GiAndDiffuseWithoutEnvironmentReportWhatTheyAdded)
{
    struct Case {
        Kind kind;
        bool gi_on;
        int depth;
        bool ret;
    };
    const Case cases[] = {
        {GI, true, 0, true},        {GI, true, 1, true},
        {GI, false, 0, false},      {GI, true, 2, false}, // at the depth limit nothing is added
        {DIFFUSE, true, 0, true},   {DIFFUSE, true, 3, true},
        {DIFFUSE, false, 0, false}, {DIFFUSE, true, -1, false},
    };
    static_cast<tvkOptions*>(tvk_info(world.scene, tvkINFO_OPTIONS))->thread_values[1] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " gi " << c.gi_on << " depth " << c.depth);
        host.gi = c.gi_on;
        auto illum = make(c.kind, &inner, nullptr, &host);
        tvkRay r = ray;
        r.scene = world.scene; // options for the depth limit; nothing compiled, so no estimate
        r.engine_state = nullptr;
        r.diffuse_depth = c.depth;
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(illum->ambient(out, &r, nullptr) != 0, c.ret);
        if (c.ret) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[k], gi[k], 1e-5f);
        }
    }
}

TEST_F(RtIllum, PhotonHitsGoToTheBackCacheAndTheRestToInner)
{
    tvkRT_illum_fast fast(&inner, nullptr, &host);
    tvkRay hit;
    hit.photon_bounces = 2;
    const float power[3] = {1, 1, 1};
    fast.store_photon(power, &hit);
    EXPECT_EQ(host.back()->stored(), 1u);
    EXPECT_EQ(inner.stores, 0);
    EXPECT_TRUE(fast.build_photon_maps(world.scene));
    EXPECT_EQ(inner.builds, 1);

    Fake_gi_host no_caches(1);
    delete no_caches.back();
    no_caches.set_back(nullptr);
    tvkRT_illum_fast orphan(&inner, nullptr, &no_caches);
    orphan.store_photon(power, &hit); // no back cache: dropped, no crash
}

// The final-render wrappers build their inner illumination and never trace the realtime cache
// for the render: no lookup of theirs would read it (the tracing took seconds).
TEST_F(RtIllum, FinalRenderWrappersBuildTheInnerIlluminationAndTraceNoRealtimeCache)
{
    tvkRT_gi_tracer tracer(&host);
    host.tracer = &tracer;
    for (const bool gi_on : {false, true})
        for (const bool engine_shades : {false, true})
            for (Kind kind : {SHARP, ADVANCED}) {
                SCOPED_TRACE(testing::Message()
                             << "gi " << gi_on << " engine shades " << engine_shades << " kind " << kind);
                host.gi = gi_on;
                inner.shades_camera_hits = engine_shades;
                tvkRT_gi_cache* const front_before = host.front();
                const int builds_before = inner.builds;
                auto illum = make(kind, &inner, world.environment, &host);
                EXPECT_TRUE(illum->build_photon_maps(world.scene));
                EXPECT_EQ(inner.builds, builds_before + 1);
                EXPECT_EQ(host.front(), front_before) << "no cache traced and made the front one";
            }
    host.tracer = nullptr;
}

TEST(RtDiffuseEstimate, DiscPointsStayInTheDiscAndStartAtTheCentre)
{
    float dx, dy;
    // h's low four bits are 0 for pixel (0, 0), so sample 0 takes the centre point.
    tvkRT_diffuse_disc_point(0, 0, 0, dx, dy);
    EXPECT_FLOAT_EQ(dx * dx + dy * dy, 0.f);
    float first_x = 0, first_y = 0;
    for (int s = 0; s < 256; ++s) {
        tvkRT_diffuse_disc_point(37, 11, s, dx, dy);
        EXPECT_LE(dx * dx + dy * dy, 1.f + 1e-6f);
        if (s == 1) {
            first_x = dx;
            first_y = dy;
        }
    }
    tvkRT_diffuse_disc_point(37, 11, 1, dx, dy);
    EXPECT_EQ(dx, first_x) << "the same pixel and sample give the same point";
    EXPECT_EQ(dy, first_y);
}

TEST(RtDiffuseEstimate, TracesUnderACeilingAndFailsWithoutAScene)
{
    Rt_gi_scene world(true);
    tvkRay* parent = tvk_get_primary_ray(world.scene, 0, tvkRAY_CAMERA);
    ASSERT_NE(parent, nullptr);
    parent->P = {2, 0.001, 0};
    parent->N = {0, 1, 0};
    parent->diffuse_depth = 0;
    ASSERT_NE(parent->thread, nullptr);
    parent->thread->x = 3;
    parent->thread->y = 4;
    // Counts the numbers drawn; 0.5 always, the disc centre.
    struct Counting_source : tvkRandom_source {
        float next_uniform() override
        {
            ++draws;
            return 0.5f;
        }
        void rewind() override {}
        void seed(int32_t, int, int) override {}
        int draws = 0;
    } source;
    tvkRandom_source* const engine_source = parent->thread->primary;
    parent->thread->primary = &source;
    struct Case {
        int s;
        uint32_t flags;
        bool random;
    };
    for (const Case c : {Case{0, 0, false}, Case{255, 0, false}, Case{256, 0, true}, Case{5, 0x8, true}}) {
        parent->thread->s = c.s;
        parent->flags = c.flags;
        source.draws = 0;
        float out[3] = {-1, -1, -1};
        EXPECT_TRUE(tvkRT_diffuse_estimate(out, parent)) << c.s;
        EXPECT_EQ(source.draws >= 2, c.random) << "sample " << c.s << " flags " << c.flags;
        for (float v : out)
            EXPECT_NEAR(v, float(M_PI), 1e-3f) << "radiance 1 seen over the hemisphere, times pi";
    }
    // A stuck source (0, or not a number) gives no pair inside the disc: the estimate gives up
    // drawing after a bounded number of pairs, with a direction in the hemisphere. (The source
    // comes unstuck after 1000 numbers, so a search without end still ends here and fails.)
    struct Stuck_source : tvkRandom_source {
        float next_uniform() override { return ++draws > 1000 ? 0.5f : value; }
        void rewind() override {}
        void seed(int32_t, int, int) override {}
        float value = 0.f;
        int draws = 0;
    } stuck;
    parent->thread->primary = &stuck;
    parent->flags = 0x8;
    for (const float value : {0.f, std::nanf("")}) {
        stuck.value = value;
        stuck.draws = 0;
        float out[3] = {-1, -1, -1};
        EXPECT_TRUE(tvkRT_diffuse_estimate(out, parent)) << value;
        EXPECT_LE(stuck.draws, 128) << value;
        for (float v : out)
            EXPECT_NEAR(v, float(M_PI), 1e-3f) << value;
    }
    parent->thread->primary = engine_source;
    parent->flags = 0;

    tvkRay alone;
    alone.N = {0, 1, 0};
    float out[3] = {5, 5, 5};
    EXPECT_FALSE(tvkRT_diffuse_estimate(out, &alone));
    EXPECT_EQ(out[0] + out[1] + out[2], 0.f);
}

} // namespace

namespace
{

// Under the glowing ceiling the diffuse estimate gives exactly pi, so its share shows.
TEST(RtIllumEstimate, DiffuseShareFollowsDepthAndTheRaysDiffuseWeight)
{
    Rt_gi_scene world(true);
    Fake_gi_host host(1000);
    host.gi = false;
    Fixed_inner inner;
    static_cast<tvkOptions*>(tvk_info(world.scene, tvkINFO_OPTIONS))->thread_values[1] = 1;
    int shading_record = 0;
    struct Case {
        Kind kind;
        int depth;
        bool has_shading;
        int ret;
        float e, pi; // out = e·environment + pi·π
    };
    const Case cases[] = {
        {DIFFUSE, 0, false, 1, 1, 1}, {DIFFUSE, -1, false, 1, 1, 0}, {GI, 0, true, 1, 1, 0.5f},
        {GI, 0, false, 1, 1, 0},      {GI, 1, true, 1, 1, 0},        {INTERIOR, -1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        tvkRay* ray = tvk_get_primary_ray(world.scene, 0, tvkRAY_CAMERA);
        ray->P = {2, 0.001, 0};
        ray->N = {0, 1, 0};
        ray->direction = {0, -1, 0};
        ray->diffuse_depth = c.depth;
        ray->diffuse_weight = 0.5f;
        ray->diffuse_shading = c.has_shading ? &shading_record : nullptr;
        auto illum = make(c.kind, &inner, world.environment, &host);
        float out[3];
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " depth " << c.depth);
        EXPECT_EQ(illum->ambient(out, ray, nullptr), c.ret);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.e * kEnv[k] + c.pi * float(M_PI), 1e-3f);
    }
    host.gi = true; // interior with GI on: the estimate alone at depth -1
    tvkRay* ray = tvk_get_primary_ray(world.scene, 0, tvkRAY_CAMERA);
    ray->diffuse_depth = -1;
    tvkRT_illum_interior interior(&inner, world.environment, &host);
    float out[3];
    EXPECT_EQ(interior.ambient(out, ray, nullptr), 1);
    EXPECT_NEAR(out[0], float(M_PI), 1e-3f);
}

} // namespace
