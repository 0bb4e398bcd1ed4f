#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/tvk_illum_api.h"
#include "render/tvk_photon_emission.h"
#include "render/tvk_ray.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "scene/tvk_engine.h"
#include "scene/tvk_render.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class Recording_illum : public tvkIllum_api {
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
class PhotonEmission : public ::testing::Test {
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
    EXPECT_NEAR(recorder.total / recorder.stored, 4 * kPi, 1e-3);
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
    EXPECT_NEAR(recorder.total / recorder.stored / (4 * kPi * kPi * radius * radius), 1.0, 0.05);
}

// The program may put its own random source into the thread state (the realtime GI tracer's
// chains); photons then draw from it, and the same numbers give the same photon.
TEST_F(PhotonEmission, PhotonsDrawFromTheThreadsRandomSource)
{
    class Fixed_source : public tvkRandom_source {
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
