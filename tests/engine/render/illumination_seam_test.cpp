// An installed illumination at the camera hit: every part of the light comes from exactly one
// place, so an illumination that answers the environment and indirect irradiance by brute
// force reproduces the engine's own image; the environment's irradiance at a hit (code 703)
// sees what blocks the sky; lumen convert the same way everywhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_light.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"
#include "form_factor.h"
#include <numbers>

namespace
{

constexpr int kWidth = 48, kHeight = 32;

// Environment and indirect irradiance at the hit by plain cosine-weighted paths; the light
// surfaces emit themselves is left to the engine's light sampling.
class Brute_force_ambient : public tvkIllum_api
{
  public:
    int ambient(float colour[3], tvkRay* ray, void*) override
    {
        const tvkPath_tracer* tracer = tvk_render_state(ray->scene).tracer.get();
        tvkVector n = ray->N;
        n.normalize();
        const tvkVector t1 =
            (std::fabs(n.x) > 0.5 ? cross(n, tvkVector(0, 1, 0)) : cross(n, tvkVector(1, 0, 0))).normalized();
        const tvkVector t2 = cross(n, t1);
        double sum[3] = {0, 0, 0};
        constexpr int kPaths = 4;
        for (int i = 0; i < kPaths; ++i) {
            const double u1 = ray->random.next_uniform(), u2 = ray->random.next_uniform();
            const double r = std::sqrt(u1), phi = 2 * std::numbers::pi * u2;
            const tvkVector dir =
                t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi)) + n * std::sqrt(1.0 - u1);
            const tvkVectorf l =
                tracer->secondary_radiance(tvk_ray_leave_point(*ray, dir), dir, ray->random, nullptr, false);
            sum[0] += l.x, sum[1] += l.y, sum[2] += l.z;
        }
        for (int c = 0; c < 3; ++c)
            colour[c] = float(std::numbers::pi * sum[c] / kPaths);
        return 1;
    }
};

// Hands every call to another illumination, as the program's wrappers do: installed, the engine
// asks it at camera hits (the engine's default, installed as itself, is not asked).
class Forwarding_illumination : public tvkIllum_api
{
  public:
    explicit Forwarding_illumination(tvkIllum_api* inner) : inner(inner) {}
    int illuminate(float colour[3], tvkRay* hit, void* data) override
    {
        return inner->illuminate(colour, hit, data);
    }
    int ambient(float colour[3], tvkRay* ray, void* extra) override
    {
        return inner->ambient(colour, ray, extra);
    }
    tvkIllum_api* inner;
};

// Answers no light at all, and says so: the engine then shades the hit itself.
class Silent_illumination : public tvkIllum_api
{
};

// Forwards to the engine's default and says its camera hits are the engine's: counts the
// ambient calls it gets anyway.
class Engine_camera_hits : public Forwarding_illumination
{
  public:
    using Forwarding_illumination::Forwarding_illumination;
    int ambient(float colour[3], tvkRay* ray, void* extra) override
    {
        if (ray->depth == 0)
            ++camera_calls;
        return Forwarding_illumination::ambient(colour, ray, extra);
    }
    bool engine_shades_camera_hits() const override { return true; }
    std::atomic<int> camera_calls{0};
};

class Illumination_seam : public ::testing::Test
{
  protected:
    // Puts `ray` on the floor's centre, seen from straight above.
    static void hit_floor_centre(tvkRay* ray)
    {
        ray->origin = tvkVector(0.0, 0.5, 0.0);
        ray->direction = tvkVector(0.0, -1.0, 0.0);
        ray->max_length = 1e20;
        ASSERT_TRUE(ray->intersect());
        ASSERT_NEAR(ray->P.y, 0.0, 1e-6);
    }
    // A camera ray of the loaded scene on the floor's centre.
    tvkRay* floor_centre_probe()
    {
        tvkRay* ray = tvk_get_primary_ray(scene, 3, tvkRAY_CAMERA);
        hit_floor_centre(ray);
        return ray;
    }

    // A diffuse floor (albedo 0.8, 6 x 6 at y = 0) seen from 4 above, with whatever `extra`
    // adds to the scene group; a uniform sky of radiance `sky` when sky > 0, one of whose 16 x 8
    // pixels (row 5, column 5: well above the horizon) has radiance `hot` when hot > 0.
    void load(const std::string& extra, float sky, float hot = 0.f)
    {
        const std::string folder = ::testing::TempDir(), tag = std::to_string(getpid());
        sky_path = folder + "/seam_sky_" + tag + ".exr";
        std::string text = "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
                           "camera \"active\" {\n  \"position\" vector 0 4 0\n  \"direction\" vector 0 -1 0\n"
                           "  \"up\" vector 0 0 1\n  \"fov\" float 90\n";
        if (sky > 0.f) {
            std::vector<float> pixels(16 * 8 * 3, sky);
            if (hot > 0.f)
                std::fill_n(pixels.begin() + (5 * 16 + 5) * 3, 3, hot);
            tvkFloat_pixels image;
            image.data = pixels.data();
            image.width = 16;
            image.height = 8;
            image.channels = 3;
            ASSERT_TRUE(tvk_image_write(sky_path.c_str(), "exr", "rgb", image));
            text += "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
                    sky_path + "\"\n    \"ground_visible\" bool 0\n  }\n";
        }
        text += "}\ngroup \"Scene\" {\n" +
                quad("Floor", floor_corners().c_str(),
                     "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
                extra + "}\n";
        scene_path = folder + "/seam_" + tag + ".bip";
        std::FILE* f = std::fopen(scene_path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        engine = tvk_init(0);
        render = tvk_get_render(engine);
        render->set_scene_path(scene_path.c_str());
        ASSERT_TRUE(render->parse());
        scene = render->scene();
        ASSERT_TRUE(tvk_render_prepare(scene, kWidth, kHeight));
    }

  public:
    // The floor's corners: a square of half-size floor_half at y = 0.
    std::string floor_corners() const
    {
        const std::string a = std::to_string(floor_half), b = "-" + a;
        return b + " 0 " + b + "  " + b + " 0 " + a + "  " + a + " 0 " + a + "  " + a + " 0 " + b;
    }
    static std::string quad(const char* name, const char* corners, const char* shader, int id)
    {
        return std::string("  object \"") + name +
               "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
               " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
               "\" {\n      " + shader + "\n      id " + std::to_string(id) + "\n    }\n  }\n";
    }

  protected:
    void TearDown() override
    {
        if (scene)
            tvk_render_state_release(scene);
        if (engine)
            tvk_exit(engine, 0);
        std::remove(scene_path.c_str());
        std::remove(sky_path.c_str());
    }
    // Mean green of 8 x 8 blocks of the tracer's image.
    std::vector<double> block_means(int samples)
    {
        std::vector<float> rgba;
        EXPECT_TRUE(tvk_render_state(scene).tracer->render(kWidth, kHeight, samples, 2, rgba));
        std::vector<double> blocks((kWidth / 8) * (kHeight / 8), 0.0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                blocks[(y / 8) * (kWidth / 8) + x / 8] += rgba[(size_t(y) * kWidth + x) * 4 + 1] / 64.0;
        return blocks;
    }
    // The engine alone against the engine with illum installed, block by block.
    void expect_same_image(tvkIllum_api& illum, int samples, double relative)
    {
        const std::vector<double> own = block_means(samples);
        tvk_install_illum_api(scene, &illum);
        const std::vector<double> installed = block_means(samples);
        tvk_install_illum_api(scene, nullptr);
        for (size_t b = 0; b < own.size(); ++b)
            EXPECT_NEAR(installed[b], own[b], relative * own[b] + 0.004) << "block " << b;
    }

    double floor_half = 3.0;
    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
    std::string scene_path, sky_path;
};

// A square shade (1 x 1 at y = 1, diffuse both ways) over the floor under a white sky: the
// sky's light on the floor is partly blocked, and the shade's underside lights it again.
const std::string kShade =
    Illumination_seam::quad("Shade", "-0.5 1 -0.5  -0.5 1 0.5  0.5 1 0.5  0.5 1 -0.5",
                            "shader \"tvk_diffuse\" { \"diffuse\" color 0.6 0.6 0.6 }", 2);

TEST_F(Illumination_seam, BruteForceAmbientReproducesTheSkyLitImage)
{
    load(kShade, 1.f);
    Brute_force_ambient brute;
    expect_same_image(brute, 48, 0.04);
}

TEST_F(Illumination_seam, BruteForceAmbientReproducesAPanelAndLampLitImage)
{
    // A two-sided emitting panel, a 60 W lamp and a diffuse wall that sends light back.
    const std::string extra =
        quad("Panel", "1 1.5 -0.5  1 1.5 0.5  2 1.5 0.5  2 1.5 -0.5",
             "shader \"tvk_emissive\" { \"intensity\" float 3 \"color\" color 1 1 1 \"twosided\" bool 1 }",
             2) +
        quad("Wall", "-2 0 -3  -2 2 -3  -2 2 3  -2 0 3",
             "shader \"tvk_diffuse\" { \"diffuse\" color 0.7 0.7 0.7 }", 3) +
        "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
        "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id 4\n    }\n"
        "    transform 1 0 0 0  0 1 0 0  0 0 1 0  -1 2 0.5 1\n  }\n";
    load(extra, 0.f);
    Brute_force_ambient brute;
    expect_same_image(brute, 48, 0.05);
}

TEST_F(Illumination_seam, AnIlluminationThatAnswersNothingLeavesTheEnginesImage)
{
    load("", 1.f);
    Silent_illumination silent;
    expect_same_image(silent, 16, 0.02);
}

// An illumination that leaves camera hits to the engine is not asked there, and the image is the
// engine's own bit for bit (the same forwarding illumination asked there draws other numbers).
TEST_F(Illumination_seam, AnIlluminationThatLeavesCameraHitsToTheEngineIsNotAskedThere)
{
    const std::string lamp = "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
                             "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n"
                             "      id 4\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  -1 2 0.5 1\n  }\n";
    load(kShade + lamp, 1.f);
    auto image = [this] {
        std::vector<float> rgba;
        EXPECT_TRUE(tvk_render_state(scene).tracer->render(kWidth, kHeight, 4, 2, rgba));
        return rgba;
    };
    const std::vector<float> own = image();
    Engine_camera_hits leaving(tvk_default_illum_api(scene));
    tvk_install_illum_api(scene, &leaving);
    const std::vector<float> installed = image();
    Forwarding_illumination asked(tvk_default_illum_api(scene));
    tvk_install_illum_api(scene, &asked);
    const std::vector<float> forwarded = image();
    tvk_install_illum_api(scene, nullptr);
    EXPECT_EQ(leaving.camera_calls.load(), 0);
    EXPECT_TRUE(installed == own) << "the engine's image to the bit";
    EXPECT_FALSE(forwarded == own) << "asked at camera hits, the numbers differ";
}

// The engine's own illumination, installed, answers the environment's irradiance at a hit by
// one cosine path and one light sample of the sky, weighed against each other: under a sky
// with one small bright patch it gives the engine's image, and its answers at a floor point
// average to what plain cosine paths average to, with a small part of their variance (they
// find the patch rarely and then bring it as a firefly).
TEST_F(Illumination_seam, OwnAmbientSamplesABrightPatchOfSkyAsALight)
{
    load("", 0.2f, 200.f);
    tvkIllum_api* own = tvk_default_illum_api(scene);
    ASSERT_NE(own, nullptr);
    Forwarding_illumination installed(own); // the default installed as itself is not asked
    expect_same_image(installed, 128, 0.05);

    tvkRay* ray = tvk_get_primary_ray(scene, 3, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(24, 16, 0.5, 0.5));
    ASSERT_NEAR(ray->P.y, 0.0, 1e-6);
    Brute_force_ambient cosine;
    struct Moments {
        double sum = 0.0, squares = 0.0;
        double mean(int n) const { return sum / n; }
        double variance(int n) const { return squares / n - mean(n) * mean(n); }
    } answers[2];
    constexpr int kCalls = 20000;
    tvkIllum_api* estimators[2] = {own, &cosine};
    for (int i = 0; i < kCalls; ++i)
        for (int k = 0; k < 2; ++k) {
            float e[3];
            ASSERT_EQ(estimators[k]->ambient(e, ray, nullptr), 1);
            answers[k].sum += e[1];
            answers[k].squares += double(e[1]) * e[1];
        }
    // Four paths a call for the brute force: a quarter of one path's variance.
    const double own_variance = answers[0].variance(kCalls),
                 cosine_variance = 4.0 * answers[1].variance(kCalls);
    const double spread = std::sqrt((own_variance + cosine_variance / 4.0) / kCalls);
    EXPECT_NEAR(answers[0].mean(kCalls), answers[1].mean(kCalls), 4.0 * spread);
    EXPECT_GT(answers[1].mean(kCalls), std::numbers::pi * 0.2 * 2.0); // the patch gives most of the light
    EXPECT_LT(own_variance, 0.1 * cosine_variance);
}

// Installed, the engine's own illumination draws its cosine path and its light samples from the
// camera sample's low-discrepancy points (a point set of their own): under the sky with the
// bright patch, where ambient brings all of the floor's light, its image at 64 samples has far
// less error against the engine's converged image than the same render drawing independent
// numbers, and both converge to that image.
TEST_F(Illumination_seam, OwnAmbientDrawsFromTheSamplesLowDiscrepancyPoints)
{
    load("", 0.2f, 200.f);
    tvkIllum_api* own = tvk_default_illum_api(scene);
    ASSERT_NE(own, nullptr);
    std::vector<float> reference;
    ASSERT_TRUE(tvk_render_state(scene).tracer->render(kWidth, kHeight, 2048, 2, reference));
    auto error = [&](bool low_discrepancy, int samples) {
        tvkPath_settings settings;
        settings.low_discrepancy = low_discrepancy;
        tvkPath_tracer tracer(*tvk_render_state(scene).compiled, settings);
        tracer.set_external_illumination(own, scene);
        std::vector<float> rgba;
        EXPECT_TRUE(tracer.render(kWidth, kHeight, samples, 2, rgba));
        double sum = 0.0, mean = 0.0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            sum += (rgba[i + 1] - reference[i + 1]) * double(rgba[i + 1] - reference[i + 1]);
            mean += reference[i + 1];
        }
        const double pixels = double(rgba.size() / 4);
        EXPECT_GT(mean / pixels, 1.0); // the floor is lit (albedo 0.8 under the patch)
        return sum / pixels;
    };
    const double low = error(true, 64), independent = error(false, 64);
    EXPECT_LT(low, 0.6 * independent); // 0.42 measured; about 1 with independent numbers there
    // Unbiased: four times the samples, about a quarter of the error or less.
    EXPECT_LT(error(true, 256), 0.4 * low);
}

// Answers ambient with the environment's irradiance at the hit (code 703: a fixed set of
// shadow rays turned per call), as the realtime view's illumination does.
class Environment_irradiance_illumination : public tvkIllum_api
{
  public:
    explicit Environment_irradiance_illumination(tvkShader* environment) : environment(environment) {}
    int ambient(float colour[3], tvkRay* ray, void*) override
    {
        return tvk_call_info_shader(ray, environment, tvkINFO_ENVIRONMENT_LOOKUP, colour) != 0;
    }
    tvkShader* environment;
};

// The environment's irradiance answered at a camera hit turns its fixed directions by that
// camera sample's own numbers: under the shade and a sky with a bright patch, 64 samples have
// far less error against a long render of the sky's light than the same render turning them by
// independent numbers (0.36 measured), and four times the samples a quarter of the error or
// less. (Every sample's probe once asked the same directions: the error was 0.40 at any count,
// the patch either always or never found.) The image does not depend on the number of threads.
TEST_F(Illumination_seam, EnvironmentIrradianceAtACameraHitDrawsFromTheSamplesPoints)
{
    load(kShade, 0.2f, 200.f);
    constexpr int kSmallWidth = 24, kSmallHeight = 16;
    ASSERT_TRUE(tvk_render_prepare(scene, kSmallWidth, kSmallHeight));
    Environment_irradiance_illumination answer(tvk_camera_get(scene)->environment);
    ASSERT_NE(answer.environment, nullptr);
    auto image = [&](bool low_discrepancy, int samples, int threads) {
        tvkPath_settings settings;
        settings.low_discrepancy = low_discrepancy;
        tvkPath_tracer tracer(*tvk_render_state(scene).compiled, settings);
        tracer.set_external_illumination(&answer, scene);
        std::vector<float> rgba;
        EXPECT_TRUE(tracer.render(kSmallWidth, kSmallHeight, samples, threads, rgba));
        return rgba;
    };
    // The reference: the engine's own ambient counting the sky alone (what 703 estimates), as
    // the realtime GI wrappers ask it.
    class Sky_only : public Forwarding_illumination
    {
      public:
        using Forwarding_illumination::Forwarding_illumination;
        int ambient(float colour[3], tvkRay* ray, void* extra) override
        {
            ray->flags |= tvkRAY_AMBIENT_ENVIRONMENT_ONLY;
            const int answer = inner->ambient(colour, ray, extra);
            ray->flags &= ~tvkRAY_AMBIENT_ENVIRONMENT_ONLY;
            return answer;
        }
    } sky_only(tvk_default_illum_api(scene));
    std::vector<float> reference;
    {
        tvkPath_tracer tracer(*tvk_render_state(scene).compiled, tvkPath_settings());
        tracer.set_external_illumination(&sky_only, scene);
        ASSERT_TRUE(tracer.render(kSmallWidth, kSmallHeight, 1024, 4, reference));
    }
    auto error = [&](const std::vector<float>& rgba) {
        double sum = 0.0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            sum += (rgba[i + 1] - reference[i + 1]) * double(rgba[i + 1] - reference[i + 1]);
        return sum / double(rgba.size() / 4);
    };
    const std::vector<float> low = image(true, 64, 1);
    const double low_error = error(low), independent_error = error(image(false, 64, 2));
    EXPECT_LT(low_error, 0.5 * independent_error);
    EXPECT_LT(error(image(true, 256, 2)), 0.4 * low_error);
    EXPECT_EQ(image(true, 64, 3), low) << "the same image on one thread and on three";
}

TEST_F(Illumination_seam, EnvironmentIrradianceAtAHitSeesWhatBlocksTheSky)
{
    load(kShade, 0.5f);
    tvkShader* environment = tvk_camera_get(scene)->environment;
    ASSERT_NE(environment, nullptr);
    tvkRay* ray = tvk_get_primary_ray(scene, 3, tvkRAY_CAMERA);

    struct Case {
        double x, y;     // pixel
        double expected; // irradiance
    } cases[] = {
        {24, 16,
         std::numbers::pi * 0.5 * (1 - centred_square_form_factor(0.5, 1.0))}, // under the shade's centre
        {8, 8, std::numbers::pi * 0.5},
    };
    // Seen from above, the shade hides the floor's centre, so the point under the shade is found
    // by a ray of its own.
    for (const Case& c : cases) {
        if (c.x == 24) {
            hit_floor_centre(ray);
            if (HasFatalFailure())
                return;
        } else {
            ASSERT_TRUE(ray->intersect_primary(c.x, c.y, 0.5, 0.5));
        }
        ASSERT_NEAR(ray->P.y, 0.0, 1e-6);
        double sum = 0.0;
        constexpr int kCalls = 64;
        for (int pass = 0; pass < kCalls; ++pass) {
            ray->pass = pass;
            float e[3];
            ASSERT_NE(tvk_call_info_shader(ray, environment, tvkINFO_ENVIRONMENT_LOOKUP, e), 0);
            sum += e[1];
        }
        EXPECT_NEAR(sum / kCalls, c.expected, 0.02 * c.expected) << "pixel " << c.x << ", " << c.y;
    }
    // A ray without a hit still reads the sky's radiance along it.
    tvkRay free_ray;
    free_ray.scene = scene;
    free_ray.direction = tvkVector(0, 1, 0);
    float l[3];
    ASSERT_NE(tvk_call_info_shader(&free_ray, environment, tvkINFO_ENVIRONMENT_LOOKUP, l), 0);
    EXPECT_NEAR(l[1], 0.5, 1e-3);
}

// A caller that brings the light reflected by surfaces itself flags the ray it asks ambient
// with: the engine's own illumination then counts the sky alone. Under the shade the floor
// receives the sky's irradiance less what the shade hides (analytic); unflagged, the light
// the shade's underside sends back comes on top.
TEST_F(Illumination_seam, OwnAmbientCountsOnlyTheSkyWhenTheCallerBringsReflectedLight)
{
    load(kShade, 0.5f);
    tvkIllum_api* own = tvk_default_illum_api(scene);
    ASSERT_NE(own, nullptr);
    tvkRay* ray = floor_centre_probe();
    if (HasFatalFailure())
        return;
    const uint32_t flags = ray->flags;
    auto mean_irradiance = [&](bool environment_only) {
        ray->flags = environment_only ? flags | tvkRAY_AMBIENT_ENVIRONMENT_ONLY : flags;
        double sum = 0.0;
        constexpr int kCalls = 20000;
        for (int i = 0; i < kCalls; ++i) {
            float e[3];
            EXPECT_EQ(own->ambient(e, ray, nullptr), 1);
            sum += e[1];
        }
        ray->flags = flags;
        return sum / kCalls;
    };
    const double sky = std::numbers::pi * 0.5 * (1 - centred_square_form_factor(0.5, 1.0));
    // About 0.4 % of the mean is one standard deviation of 20000 calls.
    EXPECT_NEAR(mean_irradiance(true), sky, 0.02 * sky);
    EXPECT_GT(mean_irradiance(false), 1.05 * sky) << "the shade's underside lights the floor too";
}

// A one-sided panel standing upright beside the floor (facing -x, 0.1 to 2.5 high) behind a low
// wall (0.5 high at x = 1): most of the floor lies in the wall's penumbra. The engine's own
// illumination, installed, answers every lamp draw, a blocked one with zero: had it answered a
// blocked draw with "nothing from me", the engine's light sample in its place would have
// brightened the penumbra (v (2 - v) instead of the visible share v: 0.7 for 0.46).
TEST_F(Illumination_seam, OwnIlluminateAnswersABlockedDrawWithZero)
{
    const std::string extra =
        quad("Panel", "2.8 0.1 -1  2.8 0.1 1  2.8 2.5 1  2.8 2.5 -1",
             "shader \"tvk_emissive\" { \"intensity\" float 4 \"color\" color 1 1 1 }", 2) +
        quad("Wall", "1 0 -3  1 0.5 -3  1 0.5 3  1 0 3",
             "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 3);
    load(extra, 0.f);
    Forwarding_illumination own(tvk_default_illum_api(scene));
    ASSERT_NE(own.inner, nullptr);
    expect_same_image(own, 48, 0.05);
}

// A small panel 1.2 above a floor 2000 wide: the floor's offset (its size times 2^-20, 2e-3)
// is more than the margin a shadow ray stops short of the light by. The engine's own
// illuminate aims its shadow ray at the light point, so the panel does not block itself:
// against the panel's irradiance by quadrature (a white Lambertian surface's radiance).
TEST_F(Illumination_seam, OwnIlluminateLightsAFloorMuchLargerThanItsDistance)
{
    floor_half = 1000.0;
    const tvkVector corner(-0.35, 1.2, -1.5);
    const double side = 0.3;
    load(quad("Panel", "-0.35 1.2 -1.5  -0.05 1.2 -1.5  -0.05 1.2 -1.2  -0.35 1.2 -1.2",
              "shader \"tvk_emissive\" { \"intensity\" float 20 \"color\" color 1 1 1 }", 2),
         0.f);
    tvkIllum_api* own = tvk_default_illum_api(scene);
    ASSERT_NE(own, nullptr);
    tvkRay* ray = floor_centre_probe();
    if (HasFatalFailure())
        return;
    double sum = 0.0;
    constexpr int kCalls = 4000;
    for (int i = 0; i < kCalls; ++i) {
        float e[3];
        ASSERT_EQ(own->illuminate(e, ray, nullptr), 1);
        sum += e[1];
    }
    // The irradiance at the origin per unit radiance: pi times the panel's form factor.
    const double irradiance = std::numbers::pi * rectangle_form_factor(corner.x, corner.x + side, corner.z,
                                                                       corner.z + side, corner.y);
    const double expected = 20.0 * irradiance / std::numbers::pi; // the panel's radiance: its intensity
    EXPECT_NEAR(sum / kCalls, expected, 0.02 * expected);
}

// A lamp of 1500 lumen is one of 100 display watts: in what the tracer renders and in the
// power the photon budget reads (code 6).
TEST_F(Illumination_seam, LumenConvertAtFifteenPerDisplayWattEverywhere)
{
    auto lamp = [](const char* power) {
        return std::string("  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
                           "      shader \"tvk_point_light\" { \"color\" color 1 1 1 ") +
               power + " }\n      id 4\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n";
    };
    double centre[2];
    float watts[2];
    const char* powers[2] = {"\"power\" float 100", "\"power\" float 1500 \"lumen\" bool 1"};
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            TearDown();
            engine = nullptr;
            scene = nullptr;
        }
        load(lamp(powers[i]), 0.f);
        const std::vector<double> blocks = block_means(4);
        centre[i] = blocks[(kHeight / 16) * (kWidth / 8) + kWidth / 16];
        const auto* lights = static_cast<const tvkLight_entry*>(tvk_info(scene, 9));
        ASSERT_NE(lights, nullptr);
        ASSERT_NE(lights->shader, nullptr);
        ASSERT_NE(tvk_call_info_shader(nullptr, lights->shader, 6, &watts[i]), 0);
    }
    EXPECT_FLOAT_EQ(watts[0], 100.f);
    EXPECT_FLOAT_EQ(watts[1], 100.f);
    // The block right of and below the centre (6 pixels a unit on the floor): radiance
    // 0.8 / pi * I h / d^3 for the lamp h = 2 above the floor's centre, I = 100 / 4 pi.
    double expected = 0.0;
    for (int y = 16; y < 24; ++y)
        for (int x = 24; x < 32; ++x) {
            const double px = (x + 0.5 - 24) / 6, pz = (y + 0.5 - 16) / 6, h = 2.0;
            const double d = std::sqrt(px * px + pz * pz + h * h);
            expected += 0.8 / std::numbers::pi * (100 / (4 * std::numbers::pi)) * h / (d * d * d) / 64;
        }
    EXPECT_NEAR(centre[0], expected, 0.03 * expected);
    EXPECT_NEAR(centre[1], centre[0], 0.01 * centre[0]);
}

} // namespace
