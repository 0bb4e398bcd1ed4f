// The final render's global illumination: the GI record's fill, the render-lifetime calls,
// the direct-light record cache, and a sky-lit scene rendered through it against the engine's
// own path tracing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkAmbient_octree.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton_irradiance_cache.h"
#include "lighting/tvkRender_gi.h"
#include "capture_sink.h"
#include "lighting_test_support.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_scene.h"
#include <numbers>

namespace
{

class Quiet : public ::testing::Test
{
  protected:
    void SetUp() override { tvk_verbosity_set(0); }
};

} // namespace

TEST(RenderGiParm, RecordFollowsTheOptionsImageAndCamera)
{
    tvkOptions o;
    o.ambient_precision = 1.f;
    o.ambient_complexity = 2.f;
    o.ambient_feature_size = 3.f;
    o.global_map.estimate_count = 150;
    tvkRender_gi_parameters p;
    p.no_gradients = 1;
    p.extra_budget = 1;
    const float half_angles[4] = {20.f, 20.f, 15.f, 15.f}; // left, right, bottom, top
    const double camera[3] = {1, 2, 3};
    tvkGI_parm parm;
    tvkRender_gi::fill_parm(parm, o, p, 640, 480, half_angles, camera, 10.0);
    // q = 1 - atan(sqrt(20)) 2 / pi
    EXPECT_NEAR(parm.accuracy, 0.140049, 1e-5);
    EXPECT_NEAR(parm.inverse_accuracy, 1.0 / 0.140049, 1e-3);
    // Horizontal 40 degrees over 640 pixels against vertical 30 over 480: the same 1/16 degree.
    EXPECT_NEAR(parm.pixel_tangent, std::tan(std::numbers::pi / 180.0 / 16.0), 1e-8);
    EXPECT_NEAR(parm.footprint_factor, std::tan(3.0 * std::numbers::pi / 180.0 / 16.0), 1e-8);
    EXPECT_NEAR(parm.radius_ratio, 8.0 / 3.0, 1e-6);
    EXPECT_EQ(parm.ray_budget, 2000u);
    EXPECT_EQ(parm.extra_budget, 3000u);
    EXPECT_NEAR(parm.scene_step, 10.0 / (640.0 / 3.0 * 2.0), 1e-7);
    EXPECT_EQ(parm.no_gradients, 1);
    EXPECT_EQ(parm.photons_per_estimate, 150);
    EXPECT_EQ(parm.camera_position[2], 3.f);

    o.ambient_precision = 0.01f; // a coarse cache: the ratio never falls below 1
    p.extra_budget = 0;
    tvkRender_gi::fill_parm(parm, o, p, 640, 480, half_angles, camera, 10.0);
    EXPECT_EQ(parm.ray_budget, 20u);
    EXPECT_EQ(parm.extra_budget, 0u);
    EXPECT_NEAR(parm.radius_ratio, 8.0 / (3.0 * 0.01), 1e-3);
}

TEST(DirectCache, NearestRecordOfTheSameOwnerOnTheSamePlane)
{
    const float origin[3] = {-5, -5, -5};
    tvkAmbient_octree cache(origin, 10.f);
    int owner_a = 0, owner_b = 0;
    auto record = [](float x, float value, const void* owner) {
        tvkDirect_record r{};
        r.position[0] = x;
        r.normal[1] = 1.f;
        r.radius2 = 0.04f;
        r.colour[0] = r.colour[1] = r.colour[2] = value;
        r.owner = owner;
        return r;
    };
    cache.insert(record(0.f, 1.f, &owner_a));
    cache.insert(record(0.1f, 2.f, &owner_a));
    cache.insert(record(0.05f, 3.f, &owner_b));
    const float up[3] = {0, 1, 0}, side[3] = {1, 0, 0};
    float colour[3];
    const float near_second[3] = {0.08f, 0.f, 0.f};
    ASSERT_TRUE(cache.lookup(colour, near_second, up, &owner_a, 0.2f));
    EXPECT_EQ(colour[0], 2.f) << "the nearest of the owner's records";
    ASSERT_TRUE(cache.lookup(colour, near_second, up, &owner_b, 0.2f));
    EXPECT_EQ(colour[0], 3.f);
    EXPECT_FALSE(cache.lookup(colour, near_second, side, &owner_a, 0.2f)) << "another orientation";
    const float above[3] = {0.05f, 0.05f, 0.f};
    EXPECT_FALSE(cache.lookup(colour, above, up, &owner_a, 0.2f)) << "off the records' plane";
    const float far[3] = {1.f, 0.f, 0.f};
    EXPECT_FALSE(cache.lookup(colour, far, up, &owner_a, 0.2f));
    cache.insert(record(20.f, 1.f, &owner_a));
    EXPECT_EQ(cache.records(), 3) << "outside the scene: dropped";
}

// ---------------------------------------------------------------- rendering through it

namespace
{

constexpr int kWidth = 48, kHeight = 32;

std::string quad(const char* name, const char* corners, const char* shader, int id)
{
    return std::string("  object \"") + name +
           "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
           " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      " + shader + "\n      id " + std::to_string(id) + "\n    }\n  }\n";
}

// A diffuse floor seen from 4 above with a shade over its middle, under a white sky written to
// the scratch folder of the scene.
std::string shaded_floor_scene(const std::string& sky)
{
    return "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 4 0\n"
           "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n"
           "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
           sky + "\"\n    \"ground_visible\" bool 0\n  }\n}\ngroup \"Scene\" {\n" +
           quad("Floor", "-3 0 -3  -3 0 3  3 0 3  3 0 -3",
                "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
           quad("Shade", "-0.5 1 -0.5  -0.5 1 0.5  0.5 1 0.5  0.5 1 -0.5",
                "shader \"tvk_diffuse\" { \"diffuse\" color 0.6 0.6 0.6 }", 2) +
           "}\n";
}

std::string write_sky(ScratchFolder& folder)
{
    std::vector<float> pixels(16 * 8 * 3, 1.f);
    tvkFloat_pixels image;
    image.data = pixels.data();
    image.width = 16;
    image.height = 8;
    image.channels = 3;
    const std::string path = folder.file("sky.exr");
    tvk_image_write(path.c_str(), "exr", "rgb", image);
    return path;
}

std::vector<double> block_means(tvkScene* scene, int samples)
{
    std::vector<float> rgba;
    EXPECT_TRUE(tvk_render_state(scene).tracer->render(kWidth, kHeight, samples, 2, rgba));
    std::vector<double> blocks((kWidth / 8) * (kHeight / 8), 0.0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float g = rgba[(size_t(y) * kWidth + x) * 4 + 1];
            EXPECT_TRUE(std::isfinite(g)) << x << ", " << y;
            blocks[(y / 8) * (kWidth / 8) + x / 8] += g / 64.0;
        }
    return blocks;
}

class GiRender : public Quiet
{
  protected:
    ScratchFolder sky_folder{"vistrel_gi_sky"};
    Parsed_scene shaded{shaded_floor_scene(write_sky(sky_folder)), kWidth, kHeight};
};

// The mean direct light (green, 4000 answers of illuminate) at the floor point (2, 0, 0), under
// the small panel of the emitting-object scenes.
double mean_direct_light_under_panel(tvkScene* scene)
{
    tvkRender_gi gi;
    gi.initialise(scene);
    tvkRay* hit = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
    hit->origin = {2.0, 0.5, 0.0};
    hit->direction = {0, -1, 0};
    hit->max_length = 1e20;
    double sum = 0.0;
    int unanswered = 0;
    constexpr int kCalls = 4000;
    if (hit->intersect()) {
        for (int i = 0; i < kCalls; ++i) {
            float colour[3] = {0.f, 0.f, 0.f};
            unanswered += gi.illuminate(colour, hit, nullptr) == 1 ? 0 : 1;
            sum += colour[1];
        }
    } else {
        ADD_FAILURE() << "the probe misses the floor";
    }
    EXPECT_EQ(unanswered, 0);
    gi.release(scene);
    return sum / kCalls;
}

} // namespace

TEST_F(GiRender, TheCachedIrradianceMatchesPathTracing)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    shaded.options->ambient = 1;
    tvk_install_illum_api(scene, nullptr);
    const std::vector<double> reference = block_means(scene, 256);

    tvkRender_gi gi;
    gi.initialise(scene);
    gi.build_photon_maps(scene);
    ASSERT_TRUE(gi.prepared());
    ASSERT_NE(gi.ambient_cache(), nullptr);
    tvk_install_illum_api(scene, &gi);
    const std::vector<double> cached = block_means(scene, 16);
    tvk_install_illum_api(scene, nullptr);
    EXPECT_GT(gi.ambient_cache()->inserted(), 0) << "records were computed";
    gi.delete_photon_maps(scene);
    gi.release(scene);
    // Shadowed blocks under the shade included: the caches stay within a few per cent.
    for (size_t b = 0; b < reference.size(); ++b)
        EXPECT_NEAR(cached[b], reference[b], 0.06 * reference[b] + 0.01) << "block " << b;
}

TEST_F(GiRender, PhotonMapsAreBuiltOnceAndFailedEmissionLeavesThemOff)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    shaded.options->ambient = 1;
    shaded.options->photons = 1;
    shaded.options->photon_gi = 1;
    shaded.options->global_photons = 1000;
    CaptureSink sink;
    tvkRender_gi gi;
    gi.initialise(scene);
    gi.build_photon_maps(scene);
    EXPECT_TRUE(gi.prepared());
    EXPECT_EQ(gi.photon_maps(), nullptr) << "no light in the scene: emission fails, photon mapping is off";
    // Said once, and the emission pass was not run for nothing.
    const std::vector<std::string> warnings = sink.list("warning");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         "no light items or emitting objects: photon maps are empty\n"),
              1);
    EXPECT_EQ(sink.texts("warning").find("No photons emitted"), std::string::npos);
    const tvkAmbient_cache* first = gi.ambient_cache();
    gi.build_photon_maps(scene);
    EXPECT_EQ(gi.ambient_cache(), first) << "a second build does nothing";
    gi.delete_photon_maps(scene);
    EXPECT_FALSE(gi.prepared());
    EXPECT_EQ(gi.ambient_cache(), nullptr);
    gi.build_photon_maps(scene);
    EXPECT_TRUE(gi.prepared()) << "built again after the delete";
    gi.delete_photon_maps(scene);
    gi.release(scene);
}

TEST_F(GiRender, InstallingReplacesTheEnginesGlobillumAndRegistersTheBlockSampler)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    tvkIllum_api* illum = nullptr;
    tvkImage_sampler* engine_sampler = nullptr;
    ASSERT_TRUE(tvk_find_renderer(scene, "globillum", &illum, &engine_sampler));
    EXPECT_EQ(tvkRender_gi_of(scene), nullptr) << "the engine's own before";
    for (int install = 0; install < 2; ++install) {
        ASSERT_TRUE(tvkRender_gi_install(scene));
        tvkImage_sampler* sampler = nullptr;
        ASSERT_TRUE(tvk_find_renderer(scene, "globillum", &illum, &sampler));
        EXPECT_EQ(illum, tvkRender_gi_of(scene));
        ASSERT_NE(sampler, nullptr);
        EXPECT_NE(sampler, engine_sampler);
        EXPECT_STREQ(sampler->name(), "bsm");
        tvkRender_gi_of(scene)->parameters.sampler = "regular"; // until the next install
        tvkRender_gi_of(scene)->parameters.extra_budget = 1;
    }
    ASSERT_TRUE(tvkRender_gi_install(scene));
    EXPECT_EQ(tvkRender_gi_of(scene)->parameters.sampler, "") << "parameters reset to their defaults";
    EXPECT_EQ(tvkRender_gi_of(scene)->parameters.extra_budget, 0);
    int bsm = 0;
    for (tvkImage_sampler* s : tvk_render_state(scene).samplers)
        bsm += s && std::string(s->name()) == "bsm";
    EXPECT_EQ(bsm, 1) << "\"bsm\" registered once";
}

// Past the caches' depth at the camera hit (diffuse depth 0, as a sharp-shadow final render
// without the realtime GI sets it) the object's answer there is the engine's own illumination,
// so it leaves camera hits to the engine: installed, the image is the engine's to the bit. With
// a depth to gather, or without indirect light (its answer is then the sky alone), it answers
// them itself.
TEST_F(GiRender, CameraHitsAreLeftToTheEngineOnlyWhereItsAnswerWouldBeTheEngines)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    shaded.options->ambient = 1;
    struct Case {
        const char* what;
        int max_diffuse_depth;
        uint8_t indirect_light;
        bool left_to_engine;
    };
    const Case cases[] = {
        {"depth 0", 0, 1, true}, {"depth 1", 1, 1, false}, {"depth 0 without indirect light", 0, 0, false}};
    tvk_install_illum_api(scene, nullptr);
    shaded.options->max_diffuse_depth = 0;
    const std::vector<double> own = block_means(scene, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shaded.options->max_diffuse_depth = c.max_diffuse_depth;
        shaded.options->indirect_light = c.indirect_light;
        tvkRender_gi gi;
        gi.initialise(scene);
        gi.build_photon_maps(scene);
        EXPECT_EQ(gi.engine_shades_camera_hits(), c.left_to_engine);
        if (c.left_to_engine) {
            tvk_install_illum_api(scene, &gi);
            const std::vector<double> installed = block_means(scene, 4);
            tvk_install_illum_api(scene, nullptr);
            EXPECT_EQ(installed, own);
        }
        gi.delete_photon_maps(scene);
        gi.release(scene);
    }
}

// One object serves every scene: it answers only hits of the scene it was initialised for,
// and nothing once released (that scene may be gone); the engine then lights the hit itself.
TEST_F(GiRender, AnObjectAnswersOnlyTheSceneItWasInitialisedFor)
{
    ASSERT_TRUE(shaded.ok());
    Parsed_scene other{shaded_floor_scene(write_sky(sky_folder)), kWidth, kHeight};
    ASSERT_TRUE(other.ok());
    for (Parsed_scene* s : {&shaded, &other})
        s->options->ambient = 1;
    tvkRender_gi gi;
    gi.initialise(shaded.scene);
    gi.build_photon_maps(other.scene);
    EXPECT_FALSE(gi.prepared()) << "built only for the scene it was initialised for";
    gi.build_photon_maps(shaded.scene);
    EXPECT_TRUE(gi.prepared());
    auto hit_in = [](tvkScene* scene) {
        tvkRay* hit = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
        hit->origin = {2.0, 0.5, 2.0};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        EXPECT_TRUE(hit->intersect());
        return hit;
    };
    float colour[3];
    EXPECT_EQ(gi.ambient(colour, hit_in(shaded.scene)), 1);
    EXPECT_GT(colour[1], 2.f) << "the open sky's irradiance, pi less what the shade hides";
    EXPECT_EQ(gi.ambient(colour, hit_in(other.scene)), 0);
    EXPECT_EQ(gi.illuminate(colour, hit_in(other.scene), nullptr), 0);
    gi.delete_photon_maps(shaded.scene);
    gi.release(shaded.scene);
    EXPECT_EQ(gi.ambient(colour, hit_in(shaded.scene)), 0);
    EXPECT_EQ(gi.illuminate(colour, hit_in(shaded.scene), nullptr), 0);
    EXPECT_FALSE(gi.prepared());
}

// Direct light at a hit comes from each light of the list (its own illuminate) and each
// emitting object (through its shader), shadows included: a 60 W lamp 2 above the floor and a
// small emitting panel of radiance 3 at height 1, against the analytic irradiance / pi. The
// panel is an emitter of its own, or a general material whose emission makes it one.
TEST_F(GiRender, DirectLightComesFromEachLightAndEachEmittingObject)
{
    struct Case {
        const char* what;
        const char* corners;
        const char* shader;
    };
    const Case cases[] = {
        {"emissive", "1.9 1 -0.1  1.9 1 0.1  2.1 1 0.1  2.1 1 -0.1",
         "shader \"tvk_emissive\" { \"intensity\" float 3 \"color\" color 1 1 1 \"twosided\" bool 1 }"},
        {"general with an emission", "1.9 1 -0.1  2.1 1 -0.1  2.1 1 0.1  1.9 1 0.1", // front faces down
         "shader \"tvk_general\" { \"emission\" color 1 1 1 \"emission_intensity\" float 3 }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 4 0\n"
                                 "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float "
                                 "90\n}\ngroup \"Scene\" {\n" +
                                 quad("Floor", "-3 0 -3  -3 0 3  3 0 3  3 0 -3",
                                      "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
                                 quad("Panel", c.corners, c.shader, 2) +
                                 "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
                                 "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float "
                                 "60 }\n      id 4\n    }\n"
                                 "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n}\n";
        Parsed_scene lit(text, kWidth, kHeight);
        ASSERT_TRUE(lit.ok());
        // Lamp: I cos / d^2 / pi; panel: L times the cosine share its square covers.
        const double d2 = 4.0 + 4.0,
                     lamp = 60.0 / (4 * std::numbers::pi) * (2.0 / std::sqrt(d2)) / d2 / std::numbers::pi;
        const double x = 0.1, s = std::sqrt(1 + x * x),
                     panel = 3.0 * 4 * (2 * x / s * std::atan(x / s)) / (2 * std::numbers::pi);
        EXPECT_NEAR(mean_direct_light_under_panel(lit.scene), lamp + panel, 0.02 * (lamp + panel));
    }
}

// A light item whose material is a mesh light emits through the geometry carrying that
// material, and that geometry is an emitting object as well: its light is counted once, the
// panel's radiance 1 / (pi x 0.04 x 2) times the cosine share its square covers.
TEST_F(GiRender, AMeshLightItemAndItsGeometryLightTheHitOnce)
{
    const std::string text =
        "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 4 0\n"
        "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\ngroup \"Scene\" {\n" +
        quad("Floor", "-3 0 -3  -3 0 3  3 0 3  3 0 -3",
             "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
        "  light \"Strip\" {\n    #define material \"Strip\" {\n"
        "      shader \"tvk_mesh_light\" { \"power\" float 1 \"color\" color 1 1 1 "
        "\"apply to back of geometry\" bool 1 }\n      id 7\n    }\n  }\n"
        "  object \"Panel\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { 1.9 1 -0.1  1.9 1 0.1  2.1 1 0.1  2.1 1 -0.1 }\n"
        "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    material \"Strip\"\n  }\n}\n";
    Parsed_scene lit(text, kWidth, kHeight);
    ASSERT_TRUE(lit.ok());
    const double x = 0.1, s = std::sqrt(1 + x * x),
                 panel = 1.0 / (std::numbers::pi * 0.04 * 2) * 4 * (2 * x / s * std::atan(x / s)) /
                         (2 * std::numbers::pi);
    EXPECT_NEAR(mean_direct_light_under_panel(lit.scene), panel, 0.02 * panel);
}

// The environment's share of a hit's irradiance: the answers of successive samples at one hit
// must average to the sky the hit sees (a white sky of radiance 1 with the square shade of
// side 1 at height 1 cut out), whatever directions one answer draws. Closed form:
// pi (1 - F), F the shade's form factor from the point, summed over corner-aligned rectangles.
TEST_F(GiRender, EnvironmentAnswersAverageToTheSkyTheHitSees)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    shaded.options->ambient = 1;
    shaded.options->indirect_light = 0;              // the environment's share alone
    auto corner_rectangle = [](double a, double b) { // sides a, b at height 1, corner overhead
        const double sa = std::sqrt(1 + a * a), sb = std::sqrt(1 + b * b);
        return (a / sa * std::atan(b / sa) + b / sb * std::atan(a / sb)) / (2 * std::numbers::pi);
    };
    struct Case {
        double x, z, shade;
    };
    const Case cases[] = {
        {0.0, 0.0, 4 * corner_rectangle(0.5, 0.5)}, // under the middle
        {0.5, 0.0, 2 * corner_rectangle(1.0, 0.5)}, // under an edge
        {0.5, 0.5, corner_rectangle(1.0, 1.0)},     // under a corner
        {0.25, -0.1,
         corner_rectangle(0.75, 0.6) + corner_rectangle(0.25, 0.6) + corner_rectangle(0.75, 0.4) +
             corner_rectangle(0.25, 0.4)},
    };
    tvkRender_gi gi;
    gi.initialise(scene);
    tvkRay* hit = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
    for (const Case& c : cases) {
        hit->origin = {c.x, 0.5, c.z};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        ASSERT_TRUE(hit->intersect());
        double sum = 0.0;
        constexpr int kCalls = 100000; // one cosine direction and one light sample an answer
        for (int i = 0; i < kCalls; ++i) {
            float colour[3];
            ASSERT_EQ(gi.ambient(colour, hit), 1);
            sum += colour[1];
        }
        const double expected = std::numbers::pi * (1.0 - c.shade);
        EXPECT_NEAR(sum / kCalls, expected, 0.01 * expected) << c.x << ", " << c.z;
    }
    gi.release(scene);
}

// Under a sky that is dark but for one bright disc overhead (the rows of a 256 x 128 map within
// 11.25 degrees of the zenith, radiance 50), a floor point's environment irradiance is
// pi L sin^2(11.25 deg) in closed form. Each answer draws the environment by its importance,
// weighed against the cosine direction: single answers scatter little around it, where cosine
// directions alone (16 an answer) find the disc about once in eight answers.
TEST(GiEnvironment, OneBrightDiscOverheadIsFoundByImportance)
{
    ScratchFolder folder{"vistrel_gi_disc"};
    constexpr int kMapWidth = 256, kMapHeight = 128, kDiscRows = 8;
    constexpr float kRadiance = 50.f;
    std::vector<float> pixels(size_t(kMapWidth * kMapHeight * 3), 0.f);
    // The image's rows run from the bottom up: the last rows are the sky's top.
    std::fill(pixels.end() - kMapWidth * kDiscRows * 3, pixels.end(), kRadiance);
    tvkFloat_pixels image;
    image.data = pixels.data();
    image.width = kMapWidth;
    image.height = kMapHeight;
    image.channels = 3;
    const std::string sky = folder.file("disc.exr");
    ASSERT_TRUE(tvk_image_write(sky.c_str(), "exr", "rgb", image));
    const std::string text =
        "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 4 0\n"
        "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n"
        "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
        sky + "\"\n    \"ground_visible\" bool 0\n  }\n}\ngroup \"Scene\" {\n" +
        quad("Floor", "-3 0 -3  -3 0 3  3 0 3  3 0 -3",
             "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
        "}\n";
    Parsed_scene floor{text, kWidth, kHeight};
    ASSERT_TRUE(floor.ok());
    floor.options->ambient = 1;
    floor.options->indirect_light = 0; // the environment's share alone
    tvkRender_gi gi;
    gi.initialise(floor.scene);
    tvkRay* hit = tvk_get_primary_ray(floor.scene, 1, tvkRAY_CAMERA);
    hit->origin = {0.3, 0.5, -0.2};
    hit->direction = {0, -1, 0};
    hit->max_length = 1e20;
    ASSERT_TRUE(hit->intersect());
    const double s = std::sin(double(kDiscRows) / kMapHeight * std::numbers::pi);
    const double expected = std::numbers::pi * kRadiance * s * s;
    constexpr int kCalls = 1000;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < kCalls; ++i) {
        float colour[3];
        ASSERT_EQ(gi.ambient(colour, hit), 1);
        sum += colour[1];
        squares += double(colour[1]) * colour[1];
    }
    const double mean = sum / kCalls;
    const double deviation = std::sqrt(std::max(squares / kCalls - mean * mean, 0.0));
    EXPECT_NEAR(mean, expected, 0.02 * expected);
    // Cosine directions alone: about 2.9 times the irradiance per answer.
    EXPECT_LT(deviation, 0.3 * expected) << "mean " << mean;
    gi.release(floor.scene);
}

// An ambient sample's path counts the hit it leaves: with a trace level of 1 the camera hit
// was the only scattering event allowed, so a sample from it brings back nothing; with 3 the
// sample's hit (the shade's underside) gets the light of the sky-lit floor below it.
TEST_F(GiRender, AmbientSamplesCountTowardTheTraceLevel)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    for (const int level : {1, 3}) {
        shaded.options->ray_bounces = level;
        ASSERT_TRUE(tvk_render_prepare(scene, kWidth, kHeight));
        tvkRay* hit = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
        hit->origin = {0.0, 0.5, 0.0};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        ASSERT_TRUE(hit->intersect());
        double sum = 0.0;
        for (int i = 0; i < 64; ++i) {
            tvkRay* child = hit->new_ray(tvkRAY_DIFFUSE);
            child->direction = {0, 1, 0};
            float rgb[3];
            ASSERT_TRUE(child->trace_diffuse(rgb)) << "the shade is overhead";
            sum += rgb[1];
            hit->delete_ray(child);
        }
        if (level == 1)
            EXPECT_EQ(sum, 0.0);
        else
            EXPECT_GT(sum / 64, 0.05);
    }
}

// Caustics come from the caustic photon map: a 100 W point light 1 above the floor under a
// mirror ceiling at 2 lights the floor by way of the mirror as its image 3 above would,
// E = I cos / d^2 with I = 100 / 4 pi; the hit's ambient answer (indirect light off) is that
// caustic irradiance. With caustics off there is nothing to trace and no answer at all.
TEST_F(GiRender, CausticsComeFromTheCausticMap)
{
    const std::string text =
        "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 4 0\n"
        "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\ngroup \"Scene\" {\n" +
        quad("Floor", "-6 0 -6  -6 0 6  6 0 6  6 0 -6",
             "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
        quad("Mirror", "-6 2 -6  6 2 -6  6 2 6  -6 2 6",
             "shader \"tvk_metal\" { \"color\" color 1 1 1 \"roughness\" float 0 }", 2) +
        "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
        "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 100 }\n      id 4\n    }\n"
        "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 1 0 1\n  }\n}\n";
    Parsed_scene lit(text, kWidth, kHeight);
    ASSERT_TRUE(lit.ok());
    lit.options->photons = 1;
    lit.options->caustics = 1;
    lit.options->caustic_photons = 200000;
    lit.options->global_photons = 0;
    lit.options->indirect_light = 0; // the caustic share alone
    tvkRender_gi gi;
    for (const bool caustics : {true, false}) {
        lit.options->caustics = caustics;
        gi.release(lit.scene);
        gi.initialise(lit.scene);
        gi.build_photon_maps(lit.scene);
        tvkRay* hit = tvk_get_primary_ray(lit.scene, 1, tvkRAY_CAMERA);
        for (const double x : {0.0, 1.5}) {
            hit->origin = {x, 0.5, 0.0};
            hit->direction = {0, -1, 0};
            hit->max_length = 1e20;
            ASSERT_TRUE(hit->intersect());
            float colour[3];
            const int answered = gi.ambient(colour, hit);
            const double d2 = 9.0 + x * x,
                         expected = 100.0 / (4 * std::numbers::pi) * (3.0 / std::sqrt(d2)) / d2;
            if (caustics) {
                ASSERT_EQ(answered, 1);
                EXPECT_NEAR(colour[1], expected, 0.15 * expected) << x;
            } else {
                // No photon to trace: photon mapping is off, and with no ambient cache (photon
                // depth 0) the object answers nothing; the engine lights the hit itself.
                EXPECT_EQ(answered, 0) << x;
            }
        }
        gi.delete_photon_maps(lit.scene);
    }
    gi.release(lit.scene);
}

// The hemisphere sampler by name: any name renders (unknown ones and "importance" without
// photon mapping with the default sampler); only "test" reports that there is no test mode.
TEST_F(GiRender, EverySamplerNameRendersAndOnlyTestReportsAnError)
{
    ASSERT_TRUE(shaded.ok());
    tvkScene* scene = shaded.scene;
    shaded.options->ambient = 1;
    const char* names[] = {"",        "bogus",    "adaptive",   "adaptive1", "approximate",
                           "regular", "regular2", "importance", "test"};
    for (const char* name : names) {
        CaptureSink sink;
        tvkRender_gi gi;
        gi.parameters.sampler = name;
        gi.initialise(scene);
        gi.build_photon_maps(scene);
        tvkRay* hit = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
        hit->origin = {2.0, 0.5, 2.0};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        ASSERT_TRUE(hit->intersect());
        hit->importance = 1.f;
        float colour[3];
        EXPECT_EQ(gi.ambient(colour, hit), 1) << name;
        ASSERT_NE(gi.ambient_cache(), nullptr);
        EXPECT_EQ(gi.ambient_cache()->inserted(), 1) << "a record computed with \"" << name << "\"";
        EXPECT_EQ(sink.texts("error"), std::string(name) == "test" ? "No test mode\n" : "") << name;
        gi.delete_photon_maps(scene);
        gi.release(scene);
    }
}

// ---------------------------------------------------------------- diffuse hits of child rays

namespace
{

// A closed grey box of side 2 lit by a lamp near its ceiling, seen from inside: all of the
// light that is not direct has bounced off the walls, much of it more than once.
std::string closed_box_scene()
{
    const char* grey = "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }";
    return "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 0 -0.95\n"
           "  \"direction\" vector 0 0 1\n  \"up\" vector 0 1 0\n  \"fov\" float 80\n}\ngroup \"Scene\" {\n" +
           quad("Floor", "-1 -1 -1  -1 -1 1  1 -1 1  1 -1 -1", grey, 1) +
           quad("Ceiling", "-1 1 -1  1 1 -1  1 1 1  -1 1 1", grey, 2) +
           quad("Back", "-1 -1 1  -1 1 1  1 1 1  1 -1 1", grey, 3) +
           quad("Front", "-1 -1 -1  1 -1 -1  1 1 -1  -1 1 -1", grey, 4) +
           quad("Left", "-1 -1 -1  -1 1 -1  -1 1 1  -1 -1 1", grey, 5) +
           quad("Right", "1 -1 -1  1 -1 1  1 1 1  1 1 -1", grey, 6) +
           "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
           "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 40 }\n      id 9\n    "
           "}\n"
           "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0.3 0.7 0.2 1\n  }\n}\n";
}

double mean_of(const std::vector<double>& blocks)
{
    double sum = 0.0;
    for (double b : blocks)
        sum += b;
    return sum / double(blocks.size());
}

} // namespace

// The hits of the ambient samples' rays are the final-render GI's to shade: with photon maps
// and a photon-map depth of 1, hits two diffuse bounces deep take their irradiance from the
// photon irradiance cache, and the render of the closed box converges to the engine's own path
// tracing. Without photons there (an empty global map) the walls lose the light of every bounce
// past the first.
TEST_F(GiRender, DeepDiffuseHitsTakeTheirLightFromThePhotonMaps)
{
    Parsed_scene box(closed_box_scene(), kWidth, kHeight);
    ASSERT_TRUE(box.ok());
    tvkScene* scene = box.scene;
    box.options->ray_bounces = 16; // the reference path loses no bounce worth counting
    tvk_install_illum_api(scene, nullptr);
    const std::vector<double> reference = block_means(scene, 256);

    auto render_with_photons = [&](int global_photons, int& deep_calls) {
        box.options->photons = 1;
        box.options->photon_gi = 1;
        box.options->caustics = 0;
        box.options->global_photons = global_photons;
        box.options->max_diffuse_depth = 3; // hits one bounce deep may gather light themselves
        tvkRender_gi gi;
        gi.parameters.max_depth = 1;
        tvk_install_illum_api(scene, &gi); // the photons' hits are reported to it
        gi.initialise(scene);
        gi.build_photon_maps(scene);
        EXPECT_NE(gi.photon_maps(), nullptr);
        const std::vector<double> blocks = block_means(scene, 16);
        tvk_install_illum_api(scene, nullptr);
        deep_calls = gi.photon_irradiance() ? gi.photon_irradiance()->calls_at_depth(2) : 0;
        gi.delete_photon_maps(scene);
        gi.release(scene);
        return blocks;
    };
    int deep_calls = 0;
    const std::vector<double> mapped = render_with_photons(400000, deep_calls);
    EXPECT_GT(deep_calls, 0) << "hits two bounces deep asked the photon irradiance";
    double error = 0.0;
    for (size_t b = 0; b < reference.size(); ++b)
        error += std::fabs(mapped[b] - reference[b]) / reference[b];
    EXPECT_LT(error / double(reference.size()), 0.05) << "mean block error against path tracing";
    EXPECT_NEAR(mean_of(mapped), mean_of(reference), 0.03 * mean_of(reference));

    int few_calls = 0;
    const std::vector<double> sparse = render_with_photons(1, few_calls);
    EXPECT_LT(mean_of(sparse), 0.9 * mean_of(mapped)) << "the deep light came from the photons";
}

// The global map may hold the photons' first hits too (direct photons): a hit whose indirect
// light comes from that map then has its direct light in it, and the lamp must not light it a
// second time, neither through illuminate nor through the engine's own light sample in its
// place. The closed box renders as the path tracer renders it either way.
TEST_F(GiRender, DirectPhotonsInTheGlobalMapLightTheHitOnce)
{
    Parsed_scene box(closed_box_scene(), kWidth, kHeight);
    ASSERT_TRUE(box.ok());
    tvkScene* scene = box.scene;
    box.options->ray_bounces = 16;
    tvk_install_illum_api(scene, nullptr);
    const std::vector<double> reference = block_means(scene, 256);
    for (const bool direct_photons : {false, true}) {
        SCOPED_TRACE(direct_photons ? "direct photons stored" : "indirect photons only");
        box.options->photons = 1;
        box.options->photon_gi = 1;
        box.options->caustics = 0;
        box.options->global_photons = 400000;
        box.options->max_diffuse_depth = 3;
        tvkRender_gi gi;
        gi.parameters.max_depth = 1;
        gi.parameters.first_value = direct_photons ? 1 : 0; // the maps keep the first hits
        tvk_install_illum_api(scene, &gi);
        gi.initialise(scene);
        gi.build_photon_maps(scene);
        ASSERT_NE(gi.photon_maps(), nullptr);
        const std::vector<double> blocks = block_means(scene, 16);
        tvk_install_illum_api(scene, nullptr);
        EXPECT_GT(gi.photon_irradiance()->calls_at_depth(2), 0) << "deep hits read the photon map";
        gi.delete_photon_maps(scene);
        gi.release(scene);
        EXPECT_NEAR(mean_of(blocks), mean_of(reference), 0.03 * mean_of(reference));
    }
}

namespace
{

// A grey room of 4 x 2 x 4 open towards the camera with a block inside, under a studio sky:
// dim (0.2) but for one bright soft box (radiance 30) low in front of the opening, so most of
// the inside is lit by light that has bounced off the floor and walls, much of it more than
// once.
std::string studio_housing_scene(ScratchFolder& folder)
{
    constexpr int kSkyWidth = 32, kSkyHeight = 16;
    std::vector<float> pixels(size_t(kSkyWidth * kSkyHeight * 3), 0.2f);
    for (int row : {10, 11}) // rows from the bottom up; column 0 looks along +z
        for (int column : {30, 31, 0, 1})
            std::fill_n(pixels.begin() + (row * kSkyWidth + column) * 3, 3, 30.f);
    tvkFloat_pixels image;
    image.data = pixels.data();
    image.width = kSkyWidth;
    image.height = kSkyHeight;
    image.channels = 3;
    const std::string sky = folder.file("studio.exr");
    EXPECT_TRUE(tvk_image_write(sky.c_str(), "exr", "rgb", image));
    const char* grey = "shader \"tvk_diffuse\" { \"diffuse\" color 0.7 0.7 0.7 }";
    return "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 1 6\n"
           "  \"direction\" vector 0 -0.1 -1\n  \"up\" vector 0 1 0\n  \"fov\" float 50\n"
           "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
           sky + "\"\n    \"ground_visible\" bool 0\n  }\n}\ngroup \"Scene\" {\n" +
           quad("Floor", "-2 0 -2  -2 0 2  2 0 2  2 0 -2", grey, 1) +
           quad("Ceiling", "-2 2 -2  2 2 -2  2 2 2  -2 2 2", grey, 2) +
           quad("Back", "-2 0 -2  2 0 -2  2 2 -2  -2 2 -2", grey, 3) +
           quad("Left", "-2 0 -2  -2 2 -2  -2 2 2  -2 0 2", grey, 4) +
           quad("Right", "2 0 -2  2 0 2  2 2 2  2 2 -2", grey, 5) +
           quad("BlockTop", "-0.5 0.8 -0.5  -0.5 0.8 0.5  0.5 0.8 0.5  0.5 0.8 -0.5", grey, 6) +
           quad("BlockFront", "-0.5 0 0.5  0.5 0 0.5  0.5 0.8 0.5  -0.5 0.8 0.5", grey, 7) + "}\n";
}

} // namespace

// With the user's diffuse depth at its default of 1, the hits of the ambient cache's gathering
// rays take the engine's own path from there (the sky, the lamps and every further bounce), so
// the cached render converges to the engine's path tracing region by region: in a closed box
// lit by a lamp and in an open housing under a studio sky. Those hits used to get the sky
// alone: both renders came out a quarter to a third too dark.
TEST_F(GiRender, CachedRendersMatchPathTracingBeyondTheDiffuseDepth)
{
    ScratchFolder studio_folder{"vistrel_gi_studio"};
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {{"closed box", closed_box_scene()},
                          {"studio housing", studio_housing_scene(studio_folder)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed_scene parsed(c.text, kWidth, kHeight);
        ASSERT_TRUE(parsed.ok());
        tvkScene* scene = parsed.scene;
        parsed.options->ambient = 1;
        ASSERT_EQ(parsed.options->max_diffuse_depth, 1);
        tvk_install_illum_api(scene, nullptr);
        const std::vector<double> reference = block_means(scene, 512);

        tvkRender_gi gi;
        gi.initialise(scene);
        gi.build_photon_maps(scene);
        ASSERT_NE(gi.ambient_cache(), nullptr);
        tvk_install_illum_api(scene, &gi);
        const std::vector<double> cached = block_means(scene, 16);
        tvk_install_illum_api(scene, nullptr);
        EXPECT_GT(gi.ambient_cache()->inserted(), 0) << "records were computed";
        gi.delete_photon_maps(scene);
        gi.release(scene);
        // The records' interpolation and their finite sampling leave a few per cent per block;
        // a hit past the diffuse depth that saw the sky alone left blocks 25 to 37 % dark.
        for (size_t b = 0; b < reference.size(); ++b)
            EXPECT_NEAR(cached[b], reference[b], 0.06 * reference[b] + 0.002) << "block " << b;
        EXPECT_NEAR(mean_of(cached), mean_of(reference), 0.03 * mean_of(reference));
    }
}

// The caustic estimate's search reaches 8a from the hit, a the footprint of four pixels there:
// a lamp 1 above the floor under a square mirror of side 2 at height 2 throws the mirror's
// square of side 6 onto the floor, edges at x = +-3. Seen from close by, a point 0.2 inside
// the edge gets the lamp's image's irradiance and a point 0.15 outside none; seen from far
// away the estimate reaches across the edge and blurs it. (Two GI objects made one after the
// other at one address: each thread must take the second one's camera, not keep the first's.)
TEST_F(GiRender, TheCausticSharpensAsTheCameraComesCloser)
{
    const std::string text =
        "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 3 6 0\n"
        "  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\ngroup \"Scene\" {\n" +
        quad("Floor", "-6 0 -6  -6 0 6  6 0 6  6 0 -6",
             "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
        quad("Mirror", "-1 2 -1  1 2 -1  1 2 1  -1 2 1",
             "shader \"tvk_metal\" { \"color\" color 1 1 1 \"roughness\" float 0 }", 2) +
        "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
        "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 100 }\n      id 4\n    }\n"
        "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 1 0 1\n  }\n}\n";
    Parsed_scene lit(text, kWidth, kHeight);
    ASSERT_TRUE(lit.ok());
    lit.options->width = 480; // a pixel of an eighth of a degree
    lit.options->height = 480;
    lit.options->photons = 1;
    lit.options->caustics = 1;
    lit.options->caustic_photons = 50000;
    lit.options->global_photons = 0;
    lit.options->indirect_light = 0; // the caustic share alone
    const double inside = 2.8, outside = 3.15;
    const double d2 = 9.0 + inside * inside,
                 expected = 100.0 / (4 * std::numbers::pi) * (3.0 / std::sqrt(d2)) / d2;
    tvkCamera* camera = tvk_camera_get(lit.scene);
    ASSERT_NE(camera, nullptr);
    struct Seen {
        double inside, outside;
    };
    auto caustic_seen_from = [&](double height) {
        camera->position[1] = height;
        tvkRender_gi gi;
        gi.initialise(lit.scene);
        gi.build_photon_maps(lit.scene);
        EXPECT_NE(gi.photon_maps(), nullptr);
        tvkRay* hit = tvk_get_primary_ray(lit.scene, 1, tvkRAY_CAMERA);
        Seen seen{0, 0};
        for (const double x : {inside, outside}) {
            hit->origin = {x, 0.5, 0.0};
            hit->direction = {0, -1, 0};
            hit->max_length = 1e20;
            EXPECT_TRUE(hit->intersect());
            float colour[3] = {0, 0, 0};
            gi.ambient(colour, hit);
            (x == inside ? seen.inside : seen.outside) = colour[1];
        }
        gi.delete_photon_maps(lit.scene);
        gi.release(lit.scene);
        return seen;
    };
    const Seen near = caustic_seen_from(1.0);
    EXPECT_NEAR(near.inside, expected, 0.25 * expected);
    EXPECT_LT(near.outside, 0.02 * expected) << "close up the edge stays sharp";
    const Seen far = caustic_seen_from(60.0);
    EXPECT_GT(far.outside, 0.1 * expected) << "from far away the estimate reaches across the edge";
}

// The cache files a render writes are the caller's to name: a scene that names one is not
// obeyed (scene files come from outside) unless the caller allows it.
TEST_F(GiRender, CacheFilesTheSceneNamesAreIgnoredUnlessTheCallerAllowsThem)
{
    ScratchFolder target{"vistrel_gi_files"};
    const std::string cache = target.file("scene.tvka");
    Parsed_scene named(shaded_floor_scene(write_sky(sky_folder)) + "options {\n  \"ambient file\" string \"" +
                           cache + "\"\n  \"ambient file mode\" string \"w\"\n}\n",
                       kWidth, kHeight);
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named.options->ambient_file, "") << "no keyword names the caller's file";
    named.options->ambient = 1;
    for (const bool allowed : {false, true}) {
        named.options->scene_gi_files_allowed = allowed ? 1 : 0;
        CaptureSink sink;
        tvkRender_gi gi;
        gi.initialise(named.scene);
        gi.build_photon_maps(named.scene);
        tvkRay* hit = tvk_get_primary_ray(named.scene, 1, tvkRAY_CAMERA);
        hit->origin = {2.0, 0.5, 2.0};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        ASSERT_TRUE(hit->intersect());
        float colour[3];
        EXPECT_EQ(gi.ambient(colour, hit), 1);
        gi.delete_photon_maps(named.scene);
        gi.release(named.scene);
        EXPECT_EQ(std::filesystem::exists(cache), allowed);
        EXPECT_EQ(sink.texts("warning").find("is ignored") != std::string::npos, !allowed) << allowed;
    }
}

// Each engine's scene has its own final-render GI: releasing one (a preview or a network job
// ending its render) leaves another engine's caches to the threads reading them.
TEST_F(GiRender, EachEnginesSceneHasItsOwnGi)
{
    ASSERT_TRUE(shaded.ok());
    Parsed_scene other{shaded_floor_scene(write_sky(sky_folder)), kWidth, kHeight};
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(tvkRender_gi_install(shaded.scene));
    ASSERT_TRUE(tvkRender_gi_install(other.scene));
    tvkRender_gi* mine = tvkRender_gi_of(shaded.scene);
    tvkRender_gi* theirs = tvkRender_gi_of(other.scene);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    shaded.options->ambient = 1;
    mine->initialise(shaded.scene);
    mine->build_photon_maps(shaded.scene);
    ASSERT_TRUE(mine->prepared());
    theirs->release(other.scene); // the other engine's render ends
    EXPECT_TRUE(mine->prepared());
    EXPECT_NE(mine->ambient_cache(), nullptr);
    tvkRay* hit = tvk_get_primary_ray(shaded.scene, 1, tvkRAY_CAMERA);
    hit->origin = {2.0, 0.5, 2.0};
    hit->direction = {0, -1, 0};
    hit->max_length = 1e20;
    ASSERT_TRUE(hit->intersect());
    float colour[3];
    EXPECT_EQ(mine->ambient(colour, hit), 1) << "still initialised for its own scene";
    mine->delete_photon_maps(shaded.scene);
    mine->release(shaded.scene);
}
