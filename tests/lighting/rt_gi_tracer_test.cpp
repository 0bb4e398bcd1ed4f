/*
 * Tests the photon chains and the tracer, from number generation up to whole passes and the
 * background thread. The pass tests share a fixture in which emitted photons go through the
 * installed illumination interface into the host's back cache, and a swap then makes that cache
 * the front one for lookups. Synthetic emitters replace the engine's emission where exact counts
 * or positions matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_chain.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "lighting/tvkRT_illum_realtime.h"
#include "render/tvk_illum_api.h"
#include "base/tvk_ray.h"
#include "lighting_test_support.h"
#include "rt_gi_fixture.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_status.h"

namespace
{

TEST(RtGiChain, CandidateNumbersComeFirstThenTheGenerator)
{
    tvkRT_gi_chain a, b;
    a.seed(100000);
    b.seed(100000);
    // Both chains have the same seed. Filling draws 16 numbers into a's candidate, so reading them
    // back must match b drawing straight from its generator, and a's 17th read continues with b's
    // 17th number.
    a.fill_uniform();
    for (int i = 0; i < 16; ++i) {
        const float n = b.next_number();
        EXPECT_EQ(a.next_uniform(), n) << i;
        EXPECT_GE(n, 0.f);
        EXPECT_LT(n, 1.f);
    }
    EXPECT_EQ(a.next_uniform(), b.next_number()) << "past the candidate: the generator";
    a.rewind();
    EXPECT_EQ(a.next_uniform(), a.candidate[0]);
}

TEST(RtGiChain, MutationStaysInTheUnitRangeAndSmallStepsStayClose)
{
    tvkRT_gi_chain chain;
    chain.seed(7);
    // The states sit near both ends of the range, 0.999 and 0.0005, so steps would often leave it
    // if mutate did not keep them inside.
    for (float& s : chain.state)
        s = 0.999f;
    chain.state[0] = 0.0005f;
    chain.path.ratio = 0.1f; // a chain that rarely accepts
    for (int round = 0; round < 50; ++round) {
        // Numbers 2 to 15 form the path part and 0 to 1 the light part, so the two calls together
        // cover all 16.
        chain.mutate(chain.path, 2, 15);
        chain.mutate(chain.light, 0, 1);
        for (float c : chain.candidate) {
            EXPECT_GE(c, 0.f);
            EXPECT_LE(c, 1.f);
        }
    }
    EXPECT_EQ(chain.path.attempts, 50);
    EXPECT_LT(chain.path.step, 0.2f) << "acceptance below 0.234 shrinks the step";

    chain.path.step = 0.001f; // exponent about 1000: moves of e = u^1000 are tiny
    for (float& s : chain.state)
        s = 0.5f;
    chain.mutate(chain.path, 2, 15);
    // u^1000 passes 0.05 only when u is above about 0.997, and the fixed seed makes the draws
    // repeat from run to run.
    for (int d = 2; d < 16; ++d)
        EXPECT_NEAR(chain.candidate[d], 0.5f, 0.05f);
}

// Leaving the object unset marks the environment. Otherwise the object is the address of a static
// int, which serves only as a non-null value and must not be read as an object.
tvkRT_gi_tracer::Light light_of(float power, bool environment)
{
    static int object_tag;
    tvkRT_gi_tracer::Light l;
    l.power = power;
    if (!environment)
        l.object = reinterpret_cast<tvkObject*>(&object_tag);
    return l;
}

TEST(RtGiTracer, ChainsFollowPowerWithFloorsForWeakLightsAndTheEnvironment)
{
    Fake_gi_host host(10);
    tvkRT_gi_tracer tracer(&host);
    struct Case {
        std::vector<std::pair<float, bool>> lights; // power, is environment
        int budget;
        std::vector<int> chains; // per light
        uint32_t total;
    };
    // In these cases a light's chains are its share of 100 rounded down, but at least 1 for a
    // power above 0 and at least 10 for the environment. Powers 0.01 and 100 have shares of about
    // 0.01 and 99.99, giving 10 and 99. The total is chains times the store limit: 109 x 2 x 500 =
    // 109000.
    const Case cases[] = {
        {{{5.f, true}}, 0, {100}, 100 * 1000},
        {{{0.01f, true}, {100.f, false}}, 0, {10, 99}, 109 * 1000},
        {{{0.f, false}, {1e-6f, false}, {1.f, false}}, 0, {0, 1, 99}, 100 * 1000},
        {{{1.f, false}}, 20, {100}, 100 * 40},
    };
    for (const Case& c : cases) {
        tracer.lights.clear();
        tracer.total_power = 0;
        for (auto [power, env] : c.lights) {
            tracer.lights.push_back(light_of(power, env));
            tracer.total_power += power;
        }
        EXPECT_EQ(tracer.plan_chains(nullptr, c.budget, 0), c.total);
        std::vector<int> per_light(c.lights.size(), 0);
        for (const auto& p : tracer.paths) {
            ++per_light[size_t(p.light)];
            EXPECT_EQ(p.photons, c.budget ? c.budget : 500);
            EXPECT_EQ(p.store_limit, 2 * p.photons);
        }
        EXPECT_EQ(per_light, c.chains);
        ASSERT_FALSE(tracer.paths.empty());
        // The second chain is expected to start from seed photons_per_chain + 100000. Indexing
        // paths[1] needs two chains; each case here plans at least 100.
        tvkRT_gi_chain second;
        second.seed(tracer.photons_per_chain + 100000);
        second.fill_uniform();
        EXPECT_EQ(tracer.paths[1].chain->candidate[0], second.candidate[0]) << "seeded by chain number";
    }
}

// A synthetic photon: half the emissions deposit one hit at a point the path's numbers pick
// on the wall x = 0 (y, z in [0, 1]), lit from +x.
int wall_emitter(tvkRay* ray, const tvkRT_gi_tracer::Light&)
{
    // The first number decides both whether the emission is useful and where it lands: below 0.5
    // it is stretched to y in [0, 1), so 0.25 gives y = 0.5. The second number is drawn only for a
    // useful emission.
    const float u = ray->thread->primary->next_uniform();
    if (u >= 0.5f)
        return 1;
    ray->photon_bounces = 1;
    ray->P = {0.0, 2.0 * u, ray->thread->primary->next_uniform()};
    ray->N = {1, 0, 0};
    ray->direction = {-1, 0, 0};
    const float power[3] = {1.f, 1.f, 1.f};
    tvk_installed_illum_api(ray->scene)->store_photon(power, ray);
    return 1;
}

// Shared setup for the tests that run passes. Members are destroyed in reverse order, so the
// illumination object and the tracer go before the host they point to, and the scene goes last.
class RtGiTracing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tvk_get_render(world.engine)->set_thread_count(2); // passes use half: one thread
        tvk_install_illum_api(world.scene, &illum);
        host.tracer = &tracer;
        tracer.tls_slot = tvk_tls_alloc(world.scene, 264);
        host.back()->tls_slot = tracer.tls_slot;
        tracer.lights = {light_of(1.f, false), light_of(3.f, false)};
        tracer.total_power = 4.f;
        // Planning comes last because it needs the lights and the total power set just above.
        tracer.plan_chains(world.scene, 50, 0);
    }
    void TearDown() override
    {
        // The emitter is set through a static function and would carry over into later tests. The
        // interface is uninstalled while the illum member it points to still exists.
        tvkRT_gi_tracer::set_emitter(nullptr);
        tvk_install_illum_api(world.scene, nullptr);
    }
    Rt_gi_scene world;
    Fake_gi_host host{100000};
    tvkRT_gi_tracer tracer{&host};
    tvkRT_illum_fast illum{nullptr, nullptr, &host};
};

TEST_F(RtGiTracing, PassesFillTheBackCacheAndTheSwapServesLookups)
{
    tvkRT_gi_tracer::set_emitter(wall_emitter);
    for (int i = 0; i < 3; ++i)
        tracer.run_pass(world.scene, false);
    EXPECT_EQ(tracer.thread_count, 1);
    EXPECT_EQ(tracer.pass, 3);
    tvkRT_gi_cache& back = *host.back();
    EXPECT_GT(back.stored(), 0u);
    EXPECT_EQ(back.passes, 3u);
    for (const auto& l : tracer.lights) {
        EXPECT_GT(l.tries, 0u);
        EXPECT_NEAR(l.weight, 0.5f, 0.15f) << "about half the emissions deposit";
    }

    // Swaps at once, because the host has a tracer; front() must be read after this, since the
    // filled cache changes place.
    host.queue_swap_caches();
    tvkRT_gi_cache& front = *host.front();
    ASSERT_TRUE(front.is_ready());
    front.fallback_radius2 = 0.05f;
    tvkRay query;
    query.P = {0.0, 0.5, 0.5};
    query.N = {1, 0, 0};
    float out[3];
    ASSERT_TRUE(front.lookup(out, &query));
    EXPECT_TRUE(std::isfinite(out[0]) && out[0] > 0.f);
    query.N = {-1, 0, 0}; // the wall's back: nothing arrives there
    EXPECT_TRUE(front.lookup(out, &query));
    EXPECT_EQ(out[0], 0.f);
}

TEST_F(RtGiTracing, SameSeedsGiveTheSameDepositsOnOneThread)
{
    tvkRT_gi_tracer::set_emitter(wall_emitter);
    std::vector<uint32_t> counts[2];
    for (auto& run : counts) {
        // What carries over between passes is reset: hits, light weights, pass number and, through
        // planning, the chains. With one thread the order of deposits is fixed too, so the total
        // and per-path counts must match exactly.
        host.back()->clear();
        tracer.lights = {light_of(1.f, false), light_of(3.f, false)}; // fresh weights
        tracer.pass = 0;
        tracer.plan_chains(world.scene, 50, 0);
        for (int i = 0; i < 2; ++i) {
            tracer.run_pass(world.scene, false);
            run.push_back(host.back()->stored());
            for (const auto& p : tracer.paths)
                run.push_back(p.pass_successes);
        }
    }
    EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(RtGiTracing, ManyThreadsShareTheBackCache)
{
    tvk_get_render(world.engine)->set_thread_count(8);
    tvkRT_gi_tracer::set_emitter(wall_emitter);
    // With true the pass uses all 8 threads, where false uses half the thread count.
    tracer.run_pass(world.scene, true);
    EXPECT_EQ(tracer.thread_count, 8);
    uint32_t successes = 0;
    for (const auto& p : tracer.paths)
        successes += p.pass_successes;
    EXPECT_GT(successes, 0u);
    EXPECT_GE(host.back()->stored(), successes) << "every fresh success deposited once at least";
}

TEST_F(RtGiTracing, EngineEmissionFromTheSkyLightsTheWall)
{
    // No synthetic emitter is set here, so the engine's own emission runs. One environment light
    // replaces the fixture's lights, and the chains must be planned again for it.
    tracer.lights = {light_of(1.f, true)};
    tracer.lights[0].shader = world.environment;
    tracer.total_power = 1.f;
    tracer.plan_chains(world.scene, 200, 0);
    for (int i = 0; i < 3; ++i)
        tracer.run_pass(world.scene, false);
    ASSERT_GT(host.back()->stored(), 0u) << "photons bouncing off the floor reach the wall";
    host.queue_swap_caches();
    tvkRT_gi_cache& front = *host.front();
    front.fallback_radius2 = 0.25f;
    tvkRay query;
    query.P = {0.01, 0.3, 0.0};
    query.N = {1, 0, 0};
    float out[3];
    ASSERT_TRUE(front.lookup(out, &query));
    EXPECT_TRUE(std::isfinite(out[0]) && out[0] > 0.f);
}

// Deposits by emission number: only emissions first_useful .. last_useful (1-based) deposit.
struct Scripted {
    int calls = 0;
    int first_useful = 1;
    int last_useful = 1 << 30;
};
// A plain global without a lock, so the emitter suits tracing on one thread only; each case resets
// it before tracing.
Scripted g_script;

int scripted_emitter(tvkRay* ray, const tvkRT_gi_tracer::Light&)
{
    ++g_script.calls;
    if (g_script.calls < g_script.first_useful || g_script.calls > g_script.last_useful)
        return 1;
    ray->photon_bounces = 1;
    ray->P = {0.0, 0.5, 0.5};
    ray->N = {1, 0, 0};
    ray->direction = {-1, 0, 0};
    const float power[3] = {1.f, 1.f, 1.f};
    tvk_installed_illum_api(ray->scene)->store_photon(power, ray);
    return 1;
}

TEST_F(RtGiTracing, LateFirstPathRestartsTheCountAndLongFailureFreezesTheChain)
{
    struct Case {
        int photons;
        int first_useful, last_useful;
        uint32_t tries, successes;
        int emissions;
    };
    const Case cases[] = {
        // Useful from the 15th emission on: the count restarts there, then every try succeeds.
        {20, 15, 1 << 30, 15 + 19, 20, 15 + 19},
        // Only the first emission is useful: 201 failing mutations (two emissions each: the
        // try and the mutation) freeze the chain; frozen tries emit once.
        {500, 1, 1, 500, 1, 1 + 201 * 2 + (499 - 201)},
    };
    tvkRT_gi_tracer::set_emitter(scripted_emitter);
    for (const Case& c : cases) {
        g_script = {0, c.first_useful, c.last_useful};
        tracer.lights = {light_of(1e-6f, false)}; // a weak light gets one chain
        // The total is set to 1 rather than to the light's own power; otherwise its share would be
        // the whole and it would get 100 chains.
        tracer.total_power = 1.f;
        tracer.pass = 0;
        tracer.plan_chains(world.scene, c.photons, 1 << 20);
        ASSERT_EQ(tracer.paths.size(), 1u);
        tracer.trace_light_range(world.scene, 0, 0, 1);
        const auto& path = tracer.paths.front();
        // In the first case 14 emissions fail, the 15th starts the count and 19 more succeed: 34
        // tries, 20 successes. In the second, 1 + 402 + 298 = 701 emissions serve 1 + 201 + 298 =
        // 500 tries.
        EXPECT_EQ(path.pass_tries, c.tries) << c.photons;
        EXPECT_EQ(path.pass_successes, c.successes) << c.photons;
        EXPECT_EQ(g_script.calls, c.emissions) << c.photons;
        EXPECT_EQ(path.chain->frozen, c.last_useful == 1 ? 1 : 0);
    }
}

TEST_F(RtGiTracing, SwapClearsANewBackCacheOfMoreThan50000Hits)
{
    // The first swap turns the filled front cache into the back one, where exactly 50000 hits are
    // kept and 50001 are cleared. The second swap puts it in front again for the next round.
    for (uint32_t n : {50000u, 50001u}) {
        host.front()->reserve(60000);
        tvkRay hit;
        hit.photon_bounces = 1;
        const float power[3] = {1, 1, 1};
        for (uint32_t i = 0; i < n; ++i)
            host.front()->store(&hit, power);
        tracer.swap_caches();
        EXPECT_EQ(host.back()->stored(), n == 50000u ? 50000u : 0u);
        tracer.swap_caches();
    }
}

TEST_F(RtGiTracing, StopWhilePausedEndsTheThread)
{
    tvkRT_gi_tracer::set_emitter(wall_emitter);
    host.pause = true;
    // The hook has no captures, because on_sync holds a plain function pointer. It runs before the
    // sync flag is set, so the thread finds the stop request instead of staying in its pause loop.
    host.on_sync = [](Fake_gi_host& h) { h.tracer->request_stop(); };
    tracer.start(world.scene, true);
    // The thread may already have stopped here, so its running flag is only checked after the join;
    // the one sync and swap show that it ran.
    tracer.join();
    EXPECT_EQ(tracer.running.load(), 0);
    EXPECT_EQ(host.syncs.load(), 1);
    EXPECT_EQ(host.swaps.load(), 1);
    EXPECT_EQ(host.locks, 0) << "the scene lock is given back after the pass";
}

TEST_F(RtGiTracing, StartingAgainStopsTheRunningThreadFirst)
{
    tvkRT_gi_tracer::set_emitter(wall_emitter);
    host.pause = true; // the first thread waits in its pause loop until stopped
    tracer.start(world.scene, true);
    // Gives the second thread a way out: it is paused as well, and without a stop request join
    // would wait for ever. The hook is atomic because the first thread may be reading it now.
    host.on_sync = [](Fake_gi_host& h) { h.tracer->request_stop(); };
    tracer.start(world.scene, true);
    tracer.join();
    EXPECT_EQ(tracer.running.load(), 0);
    EXPECT_EQ(host.locks, 0);
}

} // namespace

// The tracer's lights among the emitting objects: one per emitting material, with the power of
// every triangle that carries it. A light item whose material is a mesh light emits through the
// panel carrying that material, which is an emitting object as well: one light, the panel's
// 5 W. A general material with an emission worn by two panels of 0.2 x 0.2 (radiance 3 on
// their front): one light of pi x 3 x 0.08 W, not one per panel with the pair's power each.
TEST(RtGiTracer, EachEmittingMaterialIsOneLightWithItsTrianglesPower)
{
    constexpr double kPi = 3.14159265358979323846;
    const std::string header =
        "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 4 0\n"
        "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\n";
    // Writes a flat 0.2 x 0.2 panel at y = 1, centred on x, with its front facing up (+y). The
    // material text is inserted as given, so it can define a material or only name one defined
    // earlier.
    auto panel = [](const char* name, double x, const char* material) {
        const std::string a = std::to_string(x - 0.1), b = std::to_string(x + 0.1);
        return "  object \"" + std::string(name) +
               "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + a + " 1 -0.1  " + a +
               " 1 0.1  " + b + " 1 0.1  " + b + " 1 -0.1 }\n" +
               "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    " + material + "\n  }\n";
    };
    struct Case {
        const char* what;
        std::string text;
        double power;
    };
    const Case cases[] = {
        {"mesh light item",
         header +
             "group \"Scene\" {\n  light \"Strip\" {\n    #define material \"Strip\" {\n"
             "      shader \"tvk_mesh_light\" { \"power\" float 5 \"color\" color 1 1 1 }\n"
             "      id 7\n    }\n  }\n" +
             panel("Panel", 2.0, "material \"Strip\"") + "}\n",
         5.0},
        {"one general material on two panels",
         header + "group \"Scene\" {\n" +
             panel("Left", -1.0,
                   "#define material \"Glow\" {\n      shader \"tvk_general\" { \"emission\" color 1 1 1 "
                   "\"emission_intensity\" float 3 }\n      id 8\n    }") +
             panel("Right", 1.0, "material \"Glow\"") + "}\n",
         kPi * 3.0 * 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed_scene lit(c.text, 16, 16);
        ASSERT_TRUE(lit.ok());
        Fake_gi_host host{1000};
        tvkRT_gi_tracer tracer{&host};
        tracer.collect_lights(lit.scene);
        ASSERT_EQ(tracer.lights.size(), 1u);
        EXPECT_NE(tracer.lights[0].object, nullptr) << "an emitting object, not the item";
        // The tolerance is relative. For the two panels pi x 3 x 0.08 is about 0.754 W, so the
        // error may be about 0.000075 W, far less than counting the pair's power twice would add.
        EXPECT_NEAR(tracer.lights[0].power, c.power, 1e-4 * c.power);
        EXPECT_FLOAT_EQ(tracer.total_power, tracer.lights[0].power);
    }
}
