#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "render/tvk_illum_api.h"
#include "base/tvk_random.h"
#include "render/tvk_photon_emission.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "api/tvk_engine.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"
#include <numbers>

namespace
{

class Recording_illum : public tvkIllum_api
{
  public:
    void store_photon(const float power[3], tvkRay* hit) override
    {
        ++stored;
        total += power[1];
        heights.push_back(hit->P.y);
        xs.push_back(hit->P.x);
    }
    int stored = 0;
    double total = 0;
    std::vector<double> heights;
    std::vector<double> xs; // where photons landed
};

// A scene of our own: a large diffuse floor at y = 0, optionally a point light above it and
// a uniform environment.
class PhotonEmission : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        engine = tvk_init(0);
        scene = tvk_get_render(engine)->scene();
        state = &tvk_render_state(scene);
        auto compiled = std::make_unique<tvkRender_scene>();
        tvkRender_mesh floor;
        floor.vertices = {-50, 0, 50, 50, 0, 50, 50, 0, -50, -50, 0, -50};
        floor.triangles = {0, 1, 2, 0, 2, 3};
        tvkRender_material grey;
        grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
        compiled->add_instance(compiled->add_mesh(floor), tvkMatrix(), {compiled->add_material(grey)});
        compiled->add_point_light({{0, 2, 0}, {1, 1, 1}, &light_tag});
        std::vector<float> white(16 * 8 * 3, 1.f);
        compiled->set_environment(std::make_shared<tvkEnvironment_map>(white.data(), 16, 8));
        ASSERT_TRUE(compiled->build());
        state->compiled = std::move(compiled);
        tvk_install_illum_api(scene, &recorder);
        ray = tvk_get_primary_ray(scene, 0, tvkRAY_PHOTON);
        ray->light = reinterpret_cast<tvkLight*>(&light_tag);
    }
    void TearDown() override
    {
        tvk_install_illum_api(scene, nullptr);
        tvk_exit(engine, 0);
    }
    int emit(int n, uint32_t flags)
    {
        ray->flags = flags;
        int emitted = 0;
        for (int i = 0; i < n; ++i)
            emitted += tvk_call_material_shader(nullptr, 5);
        return emitted;
    }
    int light_tag = 0;
    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    tvkRender_state* state = nullptr;
    tvkRay* ray = nullptr;
    Recording_illum recorder;
};

} // namespace

TEST_F(PhotonEmission, GlobalPhotonsFromAPointLightLandOnTheFloorWithTheLightsPower)
{
    const int n = 20000;
    EXPECT_EQ(emit(n, 0x1100), n);
    // Half of the photons leave downwards; each carries the whole power 4 pi I.
    EXPECT_NEAR(recorder.stored / double(n), 0.5, 0.02);
    EXPECT_NEAR(recorder.total / recorder.stored, 4 * std::numbers::pi, 1e-3);
    for (double y : recorder.heights)
        EXPECT_NEAR(y, 0.0, 1e-4);
}

TEST_F(PhotonEmission, CausticPhotonsNeedASpecularBounce)
{
    EXPECT_EQ(emit(5000, 0x10100), 5000);
    EXPECT_EQ(recorder.stored, 0);
}

TEST_F(PhotonEmission, OtherShaderTypesAndRaylessCallsEmitNothing)
{
    EXPECT_EQ(tvk_call_material_shader(nullptr, 4), 0);
    EXPECT_EQ(tvk_call_photon_shader(nullptr, nullptr, nullptr), 0);
}

TEST_F(PhotonEmission, EnvironmentPhotonsComeFromOutsideWithTheDiscsFlux)
{
    tvkShader* environment = tvk_get_render(engine)->create_shader("rtrt_environment");
    ASSERT_NE(environment, nullptr);
    ray->flags = 0x1100;
    const int n = 4000;
    int emitted = 0;
    for (int i = 0; i < n; ++i)
        emitted += tvk_call_photon_shader(nullptr, ray, environment);
    EXPECT_EQ(emitted, n);
    // Photons heading down onto the floor are stored; each carries pi R^2 L / pdf with a
    // uniform sky: pdf = 1 / (4 pi), so 4 pi^2 R^2 where R is half the floor's diagonal.
    ASSERT_GT(recorder.stored, n / 4);
    const double radius = std::sqrt(100.0 * 100.0 + 100.0 * 100.0) / 2;
    EXPECT_NEAR(recorder.total / recorder.stored /
                    (4 * std::numbers::pi * std::numbers::pi * radius * radius),
                1.0, 0.05);
}

// The program may put its own random source into the thread state (the realtime GI tracer's
// chains); photons then draw from it, and the same numbers give the same photon.
TEST_F(PhotonEmission, PhotonsDrawFromTheThreadsRandomSource)
{
    class Fixed_source : public tvkRandom_source
    {
      public:
        float next_uniform() override { return values[index++ % 8]; }
        void rewind() override { index = 0; }
        void seed(int32_t, int, int) override { index = 0; }
        float values[8] = {0.1f, 0.9f, 0.3f, 0.7f, 0.2f, 0.8f, 0.4f, 0.6f};
        int index = 0;
    } fixed;
    ASSERT_NE(ray->thread, nullptr);
    tvkRandom_source* previous = ray->thread->primary;
    ray->thread->primary = &fixed;
    ray->flags = 0x1100;
    std::vector<double> first, second;
    for (int round = 0; round < 2; ++round) {
        recorder.xs.clear();
        fixed.rewind();
        for (int i = 0; i < 50; ++i)
            tvk_call_material_shader(nullptr, 5);
        (round == 0 ? first : second) = recorder.xs;
    }
    ray->thread->primary = previous;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_GT(fixed.index, 0);
}

// A photon meets moving objects where its ray's time puts them: a black 0.5 x 0.5 blocker at
// height 1 slides along x from [-2, -1.5] to [2, 2.5] over the shutter [10, 11], so a photon
// sent straight down at the origin reaches the floor except for shares in [0.375, 0.5].
TEST_F(PhotonEmission, PhotonsMeetMovingObjectsAtTheirRaysTime)
{
    auto compiled = std::make_unique<tvkRender_scene>();
    tvkRender_mesh floor, blocker;
    floor.vertices = {-50, 0, 50, 50, 0, 50, 50, 0, -50, -50, 0, -50};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    blocker.vertices = {0, 1, 0.25f, 0.5f, 1, 0.25f, 0.5f, 1, -0.25f, 0, 1, -0.25f};
    blocker.triangles = {0, 1, 2, 0, 2, 3};
    tvkRender_material grey, black;
    grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    black.bsdf.diffuse = {0.f, 0.f, 0.f};
    compiled->add_instance(compiled->add_mesh(floor), tvkMatrix(), {compiled->add_material(grey)});
    tvkMatrix open, close;
    open.m[3][0] = -2.0;
    close.m[3][0] = 2.0;
    const int moving =
        compiled->add_instance(compiled->add_mesh(blocker), open, {compiled->add_material(black)});
    compiled->set_instance_motion(moving, close);
    compiled->set_shutter(10.f, 11.f);
    ASSERT_TRUE(compiled->build());
    state->compiled = std::move(compiled);

    const struct {
        float share;
        bool blocked;
    } cases[] = {{0.f, false}, {0.3f, false}, {0.4f, true}, {0.49f, true}, {0.55f, false}, {1.f, false}};
    for (const auto& c : cases) {
        recorder.heights.clear();
        ray->flags = 0x1100;
        ray->origin = tvkVector(0.0001, 2, 0);
        ray->direction = tvkVector(0, -1, 0);
        ray->max_length = 1e20;
        ray->time = 10.f + c.share;
        const float power[3] = {1.f, 1.f, 1.f};
        ASSERT_EQ(tvk_trace_photon(ray, power), 1);
        // The floor's photon is the first stored; the black blocker stores none.
        const bool reached_floor = !recorder.heights.empty() && std::fabs(recorder.heights[0]) < 1e-4;
        EXPECT_EQ(reached_floor, !c.blocked) << "share " << c.share;
    }
}

// Caustic photons come only from lights visible in caustics: a panel facing up under a mirror
// facing down lights the floor only by way of the mirror. Global photons are stored either way.
TEST_F(PhotonEmission, CausticPhotonsOnlyFromLightsVisibleInCaustics)
{
    for (bool caustics : {true, false}) {
        SCOPED_TRACE(caustics);
        auto compiled = std::make_unique<tvkRender_scene>();
        tvkRender_mesh floor, panel, mirror;
        floor.vertices = {-50, 0, 50, 50, 0, 50, 50, 0, -50, -50, 0, -50};
        floor.triangles = {0, 1, 2, 0, 2, 3};
        panel.vertices = {2, 1, -1, 2, 1, 1, 4, 1, 1, 4, 1, -1}; // faces up
        panel.triangles = {0, 1, 2, 0, 2, 3};
        mirror.vertices = {-50, 2, -50, 50, 2, -50, 50, 2, 50, -50, 2, 50};
        mirror.triangles = {0, 1, 2, 0, 2, 3};
        tvkRender_material grey, glow, chrome;
        grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
        glow.emission = {1.f, 1.f, 1.f};
        glow.emission_visible_in_caustics = caustics;
        glow.source = &light_tag;
        chrome.bsdf.metal = true;
        chrome.bsdf.specular = {1.f, 1.f, 1.f};
        compiled->add_instance(compiled->add_mesh(floor), tvkMatrix(), {compiled->add_material(grey)});
        compiled->add_instance(compiled->add_mesh(panel), tvkMatrix(), {compiled->add_material(glow)});
        compiled->add_instance(compiled->add_mesh(mirror), tvkMatrix(), {compiled->add_material(chrome)});
        ASSERT_TRUE(compiled->build());
        state->compiled = std::move(compiled);
        ray->light = nullptr;
        auto* material = reinterpret_cast<tvkMaterial*>(&light_tag);
        for (uint32_t flags : {0x10100u, 0x1100u}) {
            recorder.stored = 0;
            ray->flags = flags;
            const int n = 2000;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(tvk_call_material_shader(material, 5), 1);
            // Every photon goes up, and most come down onto the floor past the panel.
            if (flags == 0x10100u && !caustics)
                EXPECT_EQ(recorder.stored, 0);
            else
                EXPECT_GT(recorder.stored, n / 2) << std::hex << flags;
        }
    }
}

// ---- emitting surfaces: the choice by power ----

namespace
{

struct Emitter_case {
    const char* what;
    tvkVectorf radiance_a, radiance_b; // two unit squares, one-sided
};

// Two unit squares facing down at x = -5 (a) and x = 5 (b), over the floor.
std::unique_ptr<tvkRender_scene> two_emitters(const Emitter_case& c, const void* tags[4])
{
    auto scene = std::make_unique<tvkRender_scene>();
    tvkRender_mesh floor;
    floor.vertices = {-50, 0, 50, 50, 0, 50, 50, 0, -50, -50, 0, -50};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    tvkRender_material grey;
    grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    scene->add_instance(scene->add_mesh(floor), tvkMatrix(), {scene->add_material(grey)});
    for (int k = 0; k < 2; ++k) {
        const float x = k == 0 ? -5.f : 5.f;
        tvkRender_mesh square;
        // Wound so the normal points down.
        square.vertices = {x - 0.5f, 3, -0.5f, x + 0.5f, 3, -0.5f, x + 0.5f, 3, 0.5f, x - 0.5f, 3, 0.5f};
        square.triangles = {0, 1, 2, 0, 2, 3};
        tvkRender_material glow;
        glow.emission = k == 0 ? c.radiance_a : c.radiance_b;
        glow.source = tags[2 * k];
        glow.shader = tags[2 * k + 1];
        scene->add_instance(scene->add_mesh(square), tvkMatrix(), {scene->add_material(glow)});
    }
    return scene;
}

double luminance(const tvkVectorf& c)
{
    return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
}

} // namespace

// Photons leave each emitter in proportion to its power, and the power they carry adds up
// to each emitter's flux (pi L A) and to the total.
TEST(PhotonEmitters, EmittersGetPhotonsAndPowerInProportionToTheirPower)
{
    const Emitter_case cases[] = {
        {"three times brighter", {1, 1, 1}, {3, 3, 3}},
        {"coloured against white", {2, 0, 0}, {1, 1, 1}},
        {"equal", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    int tag_storage[4];
    const void* tags[4] = {&tag_storage[0], &tag_storage[1], &tag_storage[2], &tag_storage[3]};
    for (const Emitter_case& c : cases) {
        std::unique_ptr<tvkRender_scene> scene = two_emitters(c, tags);
        ASSERT_TRUE(scene->build());
        const tvkVectorf flux[2] = {c.radiance_a * float(std::numbers::pi),
                                    c.radiance_b * float(std::numbers::pi)};
        const double share_b = luminance(flux[1]) / (luminance(flux[0]) + luminance(flux[1]));

        const int n = 40000;
        tvkRandom random;
        int count[2] = {0, 0};
        double power[2][3] = {{0, 0, 0}, {0, 0, 0}};
        for (int i = 0; i < n; ++i) {
            const float u[4] = {random.next_uniform(), random.next_uniform(), random.next_uniform(),
                                random.next_uniform()};
            tvkPhoton_start start;
            ASSERT_TRUE(scene->emit_from_surfaces(nullptr, u, start));
            const int k = start.origin.x < 0 ? 0 : 1;
            EXPECT_NEAR(std::fabs(start.origin.x - (k == 0 ? -5 : 5)), 0.25, 0.2501);
            // On the square, just off it on the side it shines from (its error bound).
            EXPECT_NEAR(start.origin.y, 3.0, 1e-5);
            EXPECT_LT(start.origin.y, 3.0);
            EXPECT_LT(start.direction.y, 0.0) << "one-sided squares shine down";
            ++count[k];
            power[k][0] += start.power.x;
            power[k][1] += start.power.y;
            power[k][2] += start.power.z;
        }
        // Binomial count: 5 standard deviations at most 0.0125.
        EXPECT_NEAR(count[1] / double(n), share_b, 0.0125) << c.what;
        for (int k = 0; k < 2; ++k) {
            const float expected[3] = {flux[k].x, flux[k].y, flux[k].z};
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(power[k][ch] / n, expected[ch], 0.05 * std::max(expected[ch], 1.f))
                    << c.what << ": emitter " << k << " channel " << ch;
        }

        // By material or by its shader: only that emitter, each photon with its whole flux.
        for (const void* key : {tags[2], tags[3]}) {
            for (int i = 0; i < 200; ++i) {
                const float u[4] = {random.next_uniform(), random.next_uniform(), random.next_uniform(),
                                    random.next_uniform()};
                tvkPhoton_start start;
                ASSERT_TRUE(scene->emit_from_surfaces(key, u, start));
                EXPECT_NEAR(start.origin.x, 5.0, 0.5);
                EXPECT_NEAR(start.power.x, flux[1].x, 1e-4 * flux[1].x);
                EXPECT_NEAR(start.power.z, flux[1].z, 1e-4 * flux[1].z);
            }
        }
        const float u[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        tvkPhoton_start start;
        int unknown = 0;
        EXPECT_FALSE(scene->emit_from_surfaces(&unknown, u, start));
    }
}

// Through the scene model: the photons of a mesh light and of a point lamp carry the power
// the light list reports for them (info code 6, the mean of the colour times the power).
TEST(PhotonEmitters, EmittedPowerMatchesTheLightList)
{
    const std::string path =
        std::string(::testing::TempDir()) + "/photon_power_" + std::to_string(getpid()) + ".bip";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
                   "camera \"active\" {\n  \"position\" vector 0 1 -8\n  \"direction\" vector 0 0 1\n"
                   "  \"up\" vector 0 1 0\n  \"fov\" float 45\n}\n"
                   "group \"Scene\" {\n"
                   "  object \"Floor\" {\n    geometry \"triangles\" {\n"
                   "      \"vertices\" point[] { -10 0 -10  -10 0 10  10 0 10  10 0 -10 }\n"
                   "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
                   "    #define material \"Grey\" {\n      shader \"tvk_plastic\" { \"diffuse\" color 0.5 "
                   "0.5 0.5 }\n"
                   "      id 1\n    }\n  }\n"
                   "  object \"Panel\" {\n    geometry \"triangles\" {\n"
                   "      \"vertices\" point[] { -1 3 -1  1 3 -1  3 3 1  -1 3 1 }\n"
                   "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
                   "    #define material \"Panel\" {\n"
                   "      shader \"tvk_mesh_light\" { \"color\" color 1 0.5 0.25 \"power\" float 40 }\n"
                   "      id 2\n    }\n  }\n"
                   "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
                   "      shader \"tvk_point_light\" { \"color\" color 1 0.9 0.8 \"power\" float 100 }\n"
                   "      id 3\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  2 4 -2 1\n  }\n}\n",
                   f);
        std::fclose(f);
    }
    tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path(path.c_str());
    ASSERT_TRUE(render->parse());
    tvkScene* scene = render->scene();
    ASSERT_TRUE(tvk_render_prepare(scene, 32, 24));
    const tvkRender_scene& compiled = *tvk_render_state(scene).compiled;

    auto info_power = [](tvkShader* shader) {
        float p = -1.f;
        EXPECT_NE(tvk_call_info_shader(nullptr, shader, tvkINFO_POWER, &p), 0);
        return double(p);
    };
    auto mean = [](const tvkVectorf& c) { return (double(c.x) + c.y + c.z) / 3.0; };
    tvkRandom random;
    auto uniforms = [&](float u[4]) {
        for (int i = 0; i < 4; ++i)
            u[i] = random.next_uniform();
    };

    // The mesh light, found by its shader as the realtime GI asks for it.
    tvkMaterial* panel = tvk_material_get(scene, 2);
    ASSERT_NE(panel, nullptr);
    ASSERT_STREQ(panel->shader()->type_name(), "tvk_mesh_light");
    const double panel_power = info_power(panel->shader());
    EXPECT_NEAR(panel_power, 40.0 * (1 + 0.5 + 0.25) / 3, 1e-3);
    double sum = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        float u[4];
        uniforms(u);
        tvkPhoton_start start;
        ASSERT_TRUE(compiled.emit_from_surfaces(panel->shader(), u, start));
        sum += mean(start.power);
    }
    EXPECT_NEAR(sum / n, panel_power, 1e-3 * panel_power);

    // The lamp, from the light list.
    tvkLight_entry* entry = static_cast<tvkLight_entry*>(tvk_info(scene, 9));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->light, nullptr);
    const double lamp_power = info_power(entry->shader);
    EXPECT_NEAR(lamp_power, 100.0 * (1 + 0.9 + 0.8) / 3, 1e-3);
    sum = 0;
    for (int i = 0; i < n; ++i) {
        float u[4];
        uniforms(u);
        tvkPhoton_start start;
        ASSERT_TRUE(compiled.emit_from_point_light(entry->light, u, start));
        sum += mean(start.power);
    }
    EXPECT_NEAR(sum / n, lamp_power, 1e-3 * lamp_power);

    tvk_render_state_release(scene);
    tvk_exit(engine, 0);
    std::remove(path.c_str());
}
