// The photon irradiance cache and visual importance of the final render.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "defs/tvk_options.h"
#include "lighting_test_support.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton.h"
#include "lighting/tvkPhoton_density.h"
#include "lighting/tvkPhoton_irradiance_cache.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"
#include "lighting/tvkRender_gi.h"
#include "lighting/tvkVisual_importance.h"
#include "render/tvk_illum_api.h"
#include "base/tvk_ray.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

// A photon that fell straight down onto a floor facing up. Direction and normal are signed bytes
// in which 127 is a full unit, and the weight is 1 / (cosine + 0.1) for a cosine of 1.
tvkPhoton floor_photon(float x, float z, float power, float inverse_length)
{
    tvkPhoton p{};
    p.position[0] = x;
    p.position[2] = z;
    p.power[0] = p.power[1] = p.power[2] = power;
    p.kind = 3;
    p.direction[1] = -127;
    p.normal[1] = 127;
    p.direction_weight = float(1.0 / 1.1);
    p.inverse_length = inverse_length;
    return p;
}

// n photons spread evenly over a 4 x 4 floor, each of the given power and inverse length.
std::unique_ptr<tvkPhoton_map> floor_map(int n, float power, float inverse_length, float max_radius2)
{
    // The fixed seed repeats the same photons on each run, so the tolerances of the tests do not
    // depend on chance.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-2.f, 2.f);
    auto map = std::make_unique<tvkPhoton_map>(n, 100, max_radius2, 0);
    for (int i = 0; i < n; ++i)
        map->slots()[i] = floor_photon(across(random), across(random), power, inverse_length);
    // Declares the n filled slots as stored, which has to happen before build orders them. The
    // scale of 1 leaves the powers as given.
    map->add_emitted(0, n, 1.f);
    map->build(nullptr, "global");
    return map;
}

tvkRay floor_hit(float x, float z, int depth = 2)
{
    tvkRay ray;
    ray.P = tvkVector(x, 0, z);
    ray.N = ray.Ng = tvkVector(0, 1, 0);
    ray.importance = 1.f;
    ray.diffuse_depth = depth;
    return ray;
}

// The camera height of 5 and the footprint factor of 0.01 decide the default record radius. A test
// with another camera has to change both the position and whatever it expects from the radius.
tvkGI_parm parameters()
{
    tvkGI_parm parm;
    parm.accuracy = 1.f;
    parm.inverse_accuracy = 1.f;
    parm.footprint_factor = 0.01f;
    parm.radius_ratio = 2.f;
    parm.photons_per_estimate = 200;
    parm.camera_position[1] = 5.f;
    return parm;
}

class Quiet : public ::testing::Test
{
  protected:
    void SetUp() override { tvk_verbosity_set(0); }
};

} // namespace

class PhotonIrradiance : public Quiet
{
};

TEST_F(PhotonIrradiance, DensityMatchesAnEvenIrradianceAndNeedsThreePhotons)
{
    auto map = floor_map(40000, 0.01f, 1.f, 0.1f);
    const tvkRay hit = floor_hit(0.2f, 0.1f);
    const tvkPhoton_density d = tvk_photon_density(*map, 300, hit);
    ASSERT_TRUE(d.estimated);
    // 40000 photons of 0.01 over 16 square units give 400 / 16 = 25, so the estimate may be off by
    // 2.
    const double expected = 40000 * 0.01 / 16.0;
    EXPECT_NEAR(d.irradiance[1], expected, 0.08 * expected);

    // The squared search radius of 100 reaches across the whole floor, so both photons are within
    // reach and only their number prevents an estimate.
    auto sparse = floor_map(2, 1.f, 1.f, 100.f);
    const tvkGI_parm parm = parameters();
    const tvkPhoton_irradiance_record r = tvkPhoton_irradiance_cache::compute(hit, 0.05f, *sparse, parm);
    EXPECT_EQ(r.irradiance[0], 0.f) << "two photons: no estimate";
    // The hit is sqrt(25.05) = 5.005 from the camera at height 5, which gives a radius of 2 x
    // 5.005 x 0.01, about 0.1.
    EXPECT_FLOAT_EQ(r.radius, float(2.0 * std::sqrt(0.2 * 0.2 + 25.0 + 0.01) * 0.01)) << "the default radius";
}

TEST_F(PhotonIrradiance, RecordRadiusStaysWithinOneToFourSpacings)
{
    const tvkGI_parm parm = parameters();
    const tvkRay hit = floor_hit(0.f, 0.f);
    // The radius before clamping is the number of photons over the sum of their inverse lengths.
    // All photons of one map share one inverse length here, so it is simply 1 / inverse_length,
    // then held between 0.05 and 4 x 0.05 = 0.2.
    struct Case {
        float inverse_length;
        float expected;
    } cases[] = {
        {1000.f, 0.05f}, // kept / (kept * 1000) = 0.001: raised to the spacing
        {20.f, 0.05f},   // 0.05: the spacing itself
        {10.f, 0.1f},    // 0.1: inside
        {0.1f, 0.2f},    // 10: capped at 4 spacings
    };
    for (const Case& c : cases) {
        auto map = floor_map(4000, 0.01f, c.inverse_length, 0.1f);
        const tvkPhoton_irradiance_record r = tvkPhoton_irradiance_cache::compute(hit, 0.05f, *map, parm);
        EXPECT_NEAR(r.radius, c.expected, 1e-5) << c.inverse_length;
    }
}

TEST_F(PhotonIrradiance, CachedRecordsAnswerNearbyHitsOnTheSameSurface)
{
    const float lo[3] = {-5, -5, -5}, hi[3] = {5, 5, 5};
    tvkPhoton_irradiance_cache cache(lo, hi);
    tvkPhoton_irradiance_record r{};
    // The record sits at the origin, facing up, and answers within 0.1: a hit at x = 0.05 is
    // served, one at 0.15 is not.
    r.radius = 0.1f;
    r.normal[1] = 1.f;
    r.irradiance[0] = r.irradiance[1] = r.irradiance[2] = 3.f;
    cache.insert(r);
    float colour[3];
    EXPECT_TRUE(cache.lookup(colour, floor_hit(0.05f, 0.f), 0.05f, 1));
    EXPECT_EQ(colour[1], 3.f);
    EXPECT_FALSE(cache.lookup(colour, floor_hit(0.15f, 0.f), 0.05f, 1)) << "beyond the record's radius";
    // Only Ng turns sideways; position and N stay as in the hit that succeeded, so the miss comes
    // from comparing Ng with the record's normal.
    tvkRay wall = floor_hit(0.05f, 0.f);
    wall.Ng = tvkVector(1, 0, 0);
    EXPECT_FALSE(cache.lookup(colour, wall, 0.05f, 1)) << "another orientation";
    EXPECT_FALSE(cache.lookup(colour, floor_hit(0.05f, 0.f), 0.05f, 2)) << "two records asked for";

    // A miss computes a record from the map and keeps it.
    auto map = floor_map(40000, 0.01f, 1.f, 0.1f);
    const tvkGI_parm parm = parameters();
    // This hit is about 2.8 from the first record, whose radius is 0.1, so nothing cached can
    // answer it.
    tvkRay far = floor_hit(2.f, 2.f);
    cache.irradiance(colour, &far, 0.05f, *map, parm);
    EXPECT_GT(colour[1], 0.f);
    EXPECT_EQ(cache.records(), 2);

    // x = 9 lies beyond the cache's upper bound of 5; the record count must stay at two.
    r.position[0] = 9.f;
    cache.insert(r);
    EXPECT_EQ(cache.records(), 2) << "outside the bounds: dropped";
}

// ---------------------------------------------------------------- visual importance

namespace
{

// A floor of half-size 50 under a camera 3 above its centre looking straight down (90 degrees).
const char* const kFloorScene =
    "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 3 0\n"
    "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\n"
    "group \"Scene\" {\n  object \"Floor\" {\n    geometry \"triangles\" {\n"
    "      \"vertices\" point[] { -50 0 -50  -50 0 50  50 0 50  50 0 -50 }\n"
    "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
    "    #define material \"Floor\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
    "      id 1\n    }\n  }\n}\n";

// Parses a scene of its own for each test, since the tests change the options. The two pointers
// lead into the parsed scene and last only as long as it does.
class Visual_scene : public Quiet
{
  protected:
    void SetUp() override
    {
        Quiet::SetUp();
        ASSERT_TRUE(floor.ok());
        scene = floor.scene;
        options = floor.options;
    }
    Parsed_scene floor{kFloorScene, 32, 32};
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
};

} // namespace

TEST_F(Visual_scene, VisualPhotonsMarkWhatTheCameraSees)
{
    tvkGI_parm parm = parameters();
    // Has to agree with the camera height written in the scene text.
    parm.camera_position[1] = 3.f;
    parm.footprint_factor = 0.05f;
    parm.photons_per_estimate = 100;
    tvkVisual_importance importance;
    options->visual_importance = 0;
    EXPECT_FALSE(importance.emit_visual_photons(scene, parm)) << "Internal error: the option is off";

    options->visual_importance = 1;
    parm.visual_importance = 1;
    importance.create_ambient_cache(scene, *options);
    ASSERT_TRUE(importance.emit_visual_photons(scene, parm));
    EXPECT_EQ(parm.visual_importance, 1) << "switched on again after emitting";
    ASSERT_NE(importance.map(), nullptr);
    EXPECT_EQ(importance.map()->count(), tvkVisual_importance::kPhotons);

    // From height 3, a 90 degree view covers the floor out to 3 units on each side. The first
    // point lies inside it; the second, at 30, is still on the floor of half-size 50 but far
    // outside the view.
    tvkRay seen = floor_hit(0.5f, -0.7f, 0);
    seen.scene = scene;
    tvkRay unseen = floor_hit(30.f, 30.f, 0);
    unseen.scene = scene;
    EXPECT_GT(importance.importance(&seen, parm), 0.f);
    EXPECT_EQ(importance.importance(&unseen, parm), 0.f) << "far outside the 90 degree view";
}

// The render's visual photons leave through the camera of the image it makes. The scene was
// compiled for a wide view (64 x 16: the 90 degrees across, 28 degrees up and down, floor
// |z| < 0.75), the image is tall (16 x 64: |z| < 12); z = 9 lies only in the image, farther
// from the wide strip than the visual map's search radius (a tenth of the 40-wide scene).
TEST(VisualImportanceRender, VisualPhotonsCoverTheImageNotTheSizeLastCompiled)
{
    // Shrinks the floor's half-size from 50 to 20. The search goes on after each replacement, and
    // the leading space keeps the second pattern from matching inside a negative number.
    std::string text = kFloorScene;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"-50", "-20"}, {" 50", " 20"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    Parsed_scene floor{text, 64, 16};
    ASSERT_TRUE(floor.ok());
    // The size changes only after parsing, so the compiled scene still describes 64 x 16 while the
    // options describe the image to be made.
    floor.options->width = 16;
    floor.options->height = 64;
    floor.options->photons = 1;
    floor.options->visual_importance = 1;
    tvkRender_gi gi;
    gi.initialise(floor.scene);
    gi.build_photon_maps(floor.scene); // no light: light photons fail, the visual ones stay
    tvkVisual_importance* importance = gi.visual_importance();
    ASSERT_NE(importance, nullptr);
    tvkGI_parm parm = gi.render_parm();
    parm.visual_importance = 1;
    for (const float z : {0.f, 9.f, -9.f}) {
        tvkRay hit = floor_hit(0.5f, z, 0);
        hit.scene = floor.scene;
        EXPECT_GT(importance->importance(&hit, parm), 0.f) << "z = " << z;
    }
    // z = 19 is on the floor, which ends at 20, but 7 beyond the image's edge at 12. That is more
    // than the search radius of 4, so no visual photon is within reach.
    tvkRay outside = floor_hit(0.5f, 19.f, 0);
    outside.scene = floor.scene;
    EXPECT_EQ(importance->importance(&outside, parm), 0.f) << "beyond the image";
    gi.delete_photon_maps(floor.scene);
    gi.release(floor.scene);
}
