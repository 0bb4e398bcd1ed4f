#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "math/tvk_matrix.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "output/tvk_output.h"
#include "api/tvk_engine.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_shader.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

// Loads tests/data/box.bip into a fresh engine.
class TracingApi : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        engine = tvk_init(0);
        ASSERT_NE(engine, nullptr);
        render = tvk_get_render(engine);
        render->set_scene_path((std::string(VISTREL_TEST_DATA) + "/box.bip").c_str());
        ASSERT_TRUE(render->parse());
        scene = render->scene();
        ASSERT_TRUE(tvk_render_prepare(scene, 64, 48));
    }
    void TearDown() override
    {
        if (scene)
            tvk_render_state_release(scene);
        if (engine)
            tvk_exit(engine, 0);
    }
    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
};

class Counting_sampler : public tvkImage_sampler
{
  public:
    const char* name() const override { return "counting"; }
    int render(tvkScene*) override { return ++renders, 0; }
    int renders = 0;
};

// A scene whose light has a closed form: a Lambertian square (albedo 0.5, 2 x 2 at y = 0)
// seen straight down from 4 above through a 90 degree lens at 64 x 48, so it covers
// exactly pixels 24..39 x 16..31. Lit by a 100 W point lamp 2 above its centre (intensity
// I = 100 / 4 pi), or by a uniform sky of radiance 0.25 and nothing else.
class LitSquare : public ::testing::Test
{
  protected:
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kAlbedo = 0.5, kLampHeight = 2.0, kSky = 0.25;
    static constexpr int kWidth = 64, kHeight = 48;

    void load(bool lamp, bool sky)
    {
        // Names of this process's own: other builds may run the same tests at the same time.
        const std::string folder = ::testing::TempDir();
        const std::string tag = std::to_string(getpid());
        sky_path = folder + "/lit_square_sky_" + tag + ".exr";
        if (sky) {
            std::vector<float> pixels(16 * 8 * 3, float(kSky));
            tvkFloat_pixels image;
            image.data = pixels.data();
            image.width = 16;
            image.height = 8;
            image.channels = 3;
            ASSERT_TRUE(tvk_image_write(sky_path.c_str(), "exr", "rgb", image));
        }
        std::string text = "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
                           "camera \"active\" {\n  \"position\" vector 0 4 0\n  \"direction\" vector 0 -1 0\n"
                           "  \"up\" vector 0 0 1\n  \"fov\" float 90\n";
        if (sky)
            text += "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
                    sky_path + "\"\n    \"ground_visible\" bool 0\n  }\n";
        text += "}\n"
                "group \"Scene\" {\n  object \"Square\" {\n    geometry \"triangles\" {\n"
                "      \"vertices\" point[] { -1 0 -1  -1 0 1  1 0 1  1 0 -1 }\n"
                "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
                "    #define material \"Matte\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 "
                "0.5 }\n"
                "      id 1\n    }\n  }\n";
        if (lamp)
            text += "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
                    "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 100 }\n      "
                    "id 2\n    }\n"
                    "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n";
        text += "}\n";
        scene_path = folder + "/lit_square_" + tag + ".bip";
        std::FILE* f = std::fopen(scene_path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        engine = tvk_init(0);
        render = tvk_get_render(engine);
        render->set_scene_path(scene_path.c_str());
        ASSERT_TRUE(render->parse());
        scene = render->scene();
        scene->options()->width = kWidth;
        scene->options()->height = kHeight;
        ASSERT_TRUE(tvk_render_prepare(scene, kWidth, kHeight));
    }
    void TearDown() override
    {
        if (scene)
            tvk_render_state_release(scene);
        if (engine)
            tvk_exit(engine, 0);
        std::remove(scene_path.c_str());
        std::remove(sky_path.c_str());
    }
    // Radiance of the square at (x, 0, z) under the lamp: albedo / pi times I cos / d^2.
    static double lamp_radiance(double x, double z)
    {
        const double d2 = x * x + z * z + kLampHeight * kLampHeight, d = std::sqrt(d2);
        return kAlbedo / kPi * (100.0 / (4.0 * kPi)) * (kLampHeight / d) / d2;
    }
    // Where pixel coordinates (from the top-left) meet the plane y = 0: 16 pixels a unit.
    static double plane_offset(double pixel, int size) { return (pixel - size / 2.0) / 8.0; }

    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
    std::string scene_path, sky_path;
};

constexpr double LitSquare::kPi, LitSquare::kAlbedo, LitSquare::kLampHeight, LitSquare::kSky;

} // namespace

TEST_F(TracingApi, PrimaryRayHitsTheSceneAndReportsObjectAndMaterial)
{
    tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA), ray); // one ray per slot
    ASSERT_TRUE(ray->intersect_primary(32, 30, 0.5, 0.5));
    ASSERT_NE(ray->hit_object, nullptr);
    EXPECT_NE(ray->hit_material, nullptr);
    EXPECT_GT(ray->d, 0.0);
    EXPECT_NEAR(ray->N.length(), 1.0, 1e-9);
    // The hit point projects back onto the pixel it came from.
    double x, y;
    const double p[3] = {ray->P.x, ray->P.y, ray->P.z};
    ASSERT_TRUE(tvk_pixel_location(scene, p, &x, &y));
    EXPECT_NEAR(x, 32.5, 1e-3);
    EXPECT_NEAR(y, 30.5, 1e-3);
    // Looking straight up into the sky hits nothing.
    ray->origin = {0, 100, 0};
    ray->direction = {0, 1, 0};
    ray->max_length = 1e20;
    EXPECT_FALSE(ray->intersect());
    EXPECT_EQ(ray->hit_object, nullptr);
}

// A camera ray through a pixel of the square: depth, coverage and the lamp's radiance.
TEST_F(LitSquare, TracePrimaryGivesTheLitSquaresRadianceCoverageAndDepth)
{
    load(true, false);
    tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
    struct Pixel {
        int x, y;
    } pixels[] = {{32, 24}, {26, 18}, {38, 30}};
    for (const Pixel& p : pixels) {
        float rgb[3];
        ASSERT_TRUE(ray->trace_primary(rgb, p.x, p.y, 0.5, 0.5));
        const double x = std::fabs(plane_offset(p.x + 0.5, kWidth)),
                     z = std::fabs(plane_offset(p.y + 0.5, kHeight));
        EXPECT_EQ(ray->alpha, 1.f);
        EXPECT_NEAR(ray->hit_distance, std::sqrt(16.0 + x * x + z * z), 1e-4);
        for (float c : rgb)
            EXPECT_NEAR(c, lamp_radiance(x, z), 1e-3 * lamp_radiance(x, z)) << p.x << "," << p.y;
    }
    // Beside the square: nothing is hit.
    float rgb[3];
    ray->trace_primary(rgb, 5, 5, 0.5, 0.5);
    EXPECT_EQ(ray->alpha, 0.f);
}

// The tiled sampler's image: alpha covers the square's 16 x 16 pixels and nothing else, and
// each pixel holds the mean of the lamp's radiance over the pixel (a fine quadrature).
TEST_F(LitSquare, DefaultSamplerRendersTheImageAndHonoursAStopRequest)
{
    load(true, false);
    tvkImage_sampler* sampler = tvk_get_image_sampler(scene);
    ASSERT_NE(sampler, nullptr);
    EXPECT_STREQ(sampler->name(), "tiles");
    // A box filter one pixel wide keeps every sample inside its pixel.
    scene->options()->filter = "box";
    scene->options()->filter_width = 1.f;
    scene->options()->samples = 16;
    EXPECT_EQ(sampler->render(scene), 0);
    const tvkRender_state& state = tvk_render_state(scene);
    ASSERT_EQ(state.image.size(), size_t(kWidth * kHeight * 4));
    double coverage = 0, worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float* px =
                &state.image[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4]; // bottom row first
            const bool inside = x >= 24 && x < 40 && y >= 16 && y < 32;
            EXPECT_EQ(px[3], inside ? 1.f : 0.f) << x << "," << y;
            coverage += px[3];
            if (!inside)
                continue;
            double mean = 0;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j)
                    mean += lamp_radiance(plane_offset(x + (i + 0.5) / 8, kWidth),
                                          plane_offset(y + (j + 0.5) / 8, kHeight));
            mean /= 64;
            worst = std::max(worst, std::fabs(px[1] / mean - 1.0));
        }
    EXPECT_EQ(coverage, 256.0);
    // The sampler jitters inside the pixel; the radiance changes by under 3% across one.
    EXPECT_LT(worst, 0.01);

    tvk_stop_request(scene);
    EXPECT_NE(sampler->render(scene), 0);
    tvk_stop_request_clear(scene);
}

// At the square's centre the lamp gives irradiance I / h^2 (over pi for a white surface);
// under a uniform sky alone the ambient answers average to pi times its radiance.
TEST_F(LitSquare, DefaultIlluminationGivesTheLampsAndTheSkysIrradiance)
{
    load(true, false);
    tvkRay* ray = tvk_get_primary_ray(scene, 2, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(31, 23, 0.999, 0.999)); // next to the centre
    const double x = ray->P.x, z = ray->P.z;
    const double expected = lamp_radiance(x, z) / kAlbedo; // E / pi
    for (int i = 0; i < 8; ++i) {
        float c[3];
        ASSERT_EQ(tvk_default_illum_api(scene)->illuminate(c, ray, nullptr), 1);
        EXPECT_NEAR(c[0], expected, 1e-3 * expected);
    }
    float indirect[3];
    tvk_default_illum_api(scene)->ambient(indirect, ray);
    EXPECT_EQ(indirect[0], 0.f) << "no sky, and the square cannot light itself";
    TearDown();
    engine = nullptr;
    scene = nullptr;

    load(false, true);
    ray = tvk_get_primary_ray(scene, 2, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(31, 23, 0.5, 0.5));
    // Each answer pairs a cosine path with a light sample of the sky (weighed by MIS): single
    // answers scatter around pi times the radiance, their mean is it.
    double sum = 0.0;
    constexpr int kCalls = 4000;
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_EQ(tvk_default_illum_api(scene)->ambient(indirect, ray), 1);
        EXPECT_EQ(indirect[0], indirect[1]);
        EXPECT_GE(indirect[0], 0.f);
        sum += indirect[0];
    }
    EXPECT_NEAR(sum / kCalls, kPi * kSky, 0.01 * kPi * kSky);
}

TEST_F(TracingApi, RenderersAreFoundByNameAndReplaceable)
{
    EXPECT_TRUE(tvk_use_renderer(scene, "globillum"));
    EXPECT_EQ(tvk_installed_illum_api(scene), tvk_default_illum_api(scene));
    EXPECT_FALSE(tvk_use_renderer(scene, "no such renderer"));

    Counting_sampler sampler;
    tvkIllum_api illum;
    tvk_add_renderer(scene, "globillum", &illum, &sampler); // the program takes the name over
    ASSERT_TRUE(tvk_use_renderer(scene, "globillum"));
    EXPECT_EQ(tvk_get_image_sampler(scene), &sampler);
    EXPECT_EQ(tvk_installed_illum_api(scene), &illum);
    tvk_install_illum_api(scene, nullptr);
    EXPECT_EQ(tvk_installed_illum_api(scene), tvk_default_illum_api(scene));
}

TEST_F(TracingApi, LensShaderGivesDepthOfField)
{
    // Without a lens every sample of a pixel starts at the camera position.
    tvkRay* ray = tvk_get_primary_ray(scene, 3, tvkRAY_CAMERA);
    float rgb[3];
    ray->trace_primary(rgb, 10, 10, 0.5, 0.5);
    const tvkVector pinhole = ray->origin;
    ray->trace_primary(rgb, 10, 10, 0.5, 0.5);
    EXPECT_EQ((ray->origin - pinhole).length(), 0.0);

    // A 50 mm lens at f/2 has a 12.5 mm aperture radius (scene units are metres here).
    tvkCamera* camera = tvk_camera_get(scene);
    ASSERT_NE(camera, nullptr);
    camera->lens = tvk_shader_create(scene, "rtrt_dof_effect");
    ASSERT_NE(camera->lens, nullptr);
    const float fstop = 2.f, focal_length = 0.05f, focus = 4.f;
    camera->lens->set_parameter("fstop", tvkFLOAT, &fstop);
    camera->lens->set_parameter("focal_length", tvkFLOAT, &focal_length);
    camera->lens->set_parameter("focal_dist", tvkFLOAT, &focus);
    ASSERT_TRUE(tvk_render_prepare(scene, 64, 48));
    double widest = 0;
    for (int i = 0; i < 200; ++i) {
        ray->trace_primary(rgb, 10, 10, 0.5, 0.5);
        const double offset = (ray->origin - pinhole).length();
        EXPECT_LE(offset, 0.0125 + 1e-9);
        widest = std::max(widest, offset);
    }
    EXPECT_GT(widest, 0.01);
}

TEST_F(TracingApi, FinalImageReachesADeclaredFileOutputThroughTheTiles)
{
    scene->options()->width = 40;
    scene->options()->height = 30;
    const std::string path =
        std::string(::testing::TempDir()) + "/tracing_api_final_" + std::to_string(getpid()) + ".png";
    std::remove(path.c_str());
    ASSERT_TRUE(tvk_output_declare(scene, path.c_str(), "png", "rgba"));
    scene->options()->output_flags |= 0x4; // outputs declared by the program
    ASSERT_TRUE(tvk_output_init(scene));
    EXPECT_EQ(tvk_get_image_sampler(scene)->render(scene), 0);
    EXPECT_TRUE(tvk_output_save_images(scene));
    tvk_output_exit(scene);
    std::unique_ptr<tvkImage> image = tvk_image_read(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    EXPECT_EQ(image->channels, 4);
    std::remove(path.c_str());
}

TEST_F(TracingApi, PickingTheBoxCentreFindsTheBoxAndItsMaterialAndFollowsAMove)
{
    // The middle of the box's front face.
    const double centre[3] = {-0.8, 0.5, -0.5};
    double x, y;
    ASSERT_TRUE(tvk_pixel_location(scene, centre, &x, &y));
    tvkRay* ray = tvk_get_primary_ray(scene, 4, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)));
    ASSERT_NE(ray->hit_object, nullptr);
    EXPECT_EQ(ray->hit_object->id, 4097);
    ASSERT_NE(ray->hit_material, nullptr);
    EXPECT_EQ(ray->hit_material->id, 2);
    EXPECT_NEAR(ray->P.z, -0.5, 1e-4);

    // Move the box 3 units to the right; after the update the same pixel misses it.
    tvkObject* box = tvk_object_from_id(scene, 4097);
    ASSERT_NE(box, nullptr);
    box->local[12] += 3.0;
    box->has_transform = true;
    render->update(0x40);
    ASSERT_TRUE(ray->intersect_primary(std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)));
    EXPECT_NE(ray->hit_object, box);
    const double moved[3] = {2.2, 0.5, -0.5};
    ASSERT_TRUE(tvk_pixel_location(scene, moved, &x, &y));
    ASSERT_TRUE(ray->intersect_primary(std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)));
    EXPECT_EQ(ray->hit_object, box);
}

TEST_F(TracingApi, LightListAtAHitAndShadowsTowardTheLamp)
{
    tvkRay* hit = tvk_get_primary_ray(scene, 5, tvkRAY_CAMERA);
    ASSERT_TRUE(hit->intersect_primary(32, 46, 0.5, 0.5)); // the ground in front of the box
    EXPECT_NE(tvk_info(hit, 9), nullptr);
    EXPECT_EQ(tvk_info(hit, 8), nullptr);
    tvkRay* light = hit->new_ray(tvkRAY_SHADOW);
    // Straight up from the ground: nothing in the way.
    light->direction = {0, 1, 0};
    light->max_length = 100;
    float colour[3] = {1, 1, 1};
    tvk_evaluate_shadows(colour, light, hit);
    EXPECT_EQ(colour[0], 1.f);
    // Toward a point inside the box: blocked.
    const tvkVector inside(-0.8, 0.5, 0);
    light->direction = (inside - hit->P).normalized();
    light->max_length = (inside - hit->P).length();
    tvk_evaluate_shadows(colour, light, hit);
    EXPECT_EQ(colour[0], 0.f);
    hit->delete_ray(light);
}

// Child rays come back from the thread's pool: the same memory serves the next child, reset
// to a fresh ray's fields plus what the parent hands down.
TEST_F(TracingApi, ChildRaysAreRecycledAndStartClean)
{
    tvkRay* parent = tvk_get_primary_ray(scene, 6, tvkRAY_CAMERA);
    ASSERT_TRUE(parent->intersect_primary(32, 46, 0.5, 0.5));
    tvkRay* first = parent->new_ray(tvkRAY_DIFFUSE);
    first->d = 42.0;
    first->hit_triangle = 7;
    first->importance = 0.25f;
    first->flags = 0x80;
    const size_t pooled = tvk_pooled_rays();
    parent->delete_ray(first);
    EXPECT_EQ(tvk_pooled_rays(), pooled + 1);
    tvkRay* second = parent->new_ray(tvkRAY_SHADOW);
    EXPECT_EQ(second, first) << "the pooled ray is reused";
    EXPECT_EQ(tvk_pooled_rays(), pooled);
    const tvkRay fresh;
    EXPECT_EQ(second->d, fresh.d);
    EXPECT_EQ(second->hit_triangle, fresh.hit_triangle);
    EXPECT_EQ(second->importance, fresh.importance);
    EXPECT_EQ(second->flags, fresh.flags);
    EXPECT_EQ(second->type, int(tvkRAY_SHADOW));
    EXPECT_EQ(second->parent, parent);
    EXPECT_EQ(second->depth, parent->depth + 1);
    EXPECT_EQ(second->origin.x, parent->P.x);
    parent->delete_ray(second);
}

// An installed illumination answers the camera hit's diffuse indirect light; the engine's own
// illumination is back once it is removed.
TEST_F(TracingApi, InstalledIlluminationGivesTheCameraHitsIndirectLight)
{
    class Bright_ambient : public tvkIllum_api
    {
      public:
        int ambient(float colour[3], tvkRay* ray, void*) override
        {
            ++calls;
            saw_thread = saw_thread || ray->thread != nullptr;
            colour[0] = colour[1] = colour[2] = 1000.f; // far more than the scene's own light
            return 1;
        }
        int calls = 0;
        bool saw_thread = false;
    } bright;
    tvkRay* ray = tvk_get_primary_ray(scene, 6, tvkRAY_CAMERA);
    auto pixel_sum = [&] {
        float sum = 0.f, rgb[3];
        for (int i = 0; i < 16; ++i) {
            ray->trace_primary(rgb, 38, 26, 0.5, 0.5); // the box's front (the ground is a shadow catcher)
            sum += rgb[1];
        }
        return sum / 16.f;
    };
    const float own = pixel_sum();
    tvk_install_illum_api(scene, &bright);
    const float installed = pixel_sum();
    EXPECT_EQ(bright.calls, 16);
    EXPECT_TRUE(bright.saw_thread);
    EXPECT_GT(installed, 10.f * own);
    tvk_install_illum_api(scene, nullptr);
    EXPECT_NEAR(pixel_sum(), own, own * 0.5f + 0.05f);
    EXPECT_EQ(bright.calls, 16);
}

// The square slides 2 along world x over a shutter of [0.5, 1.5]: it spans [-1 + 2s, 1 + 2s] at
// share s, so a camera ray through world x = w hits it for the length of
// [(w - 1) / 2, (w + 1) / 2] within [0, 1] of the shutter, and every hit is marked moving.
TEST_F(LitSquare, AMovingSquareIsHitForItsShareOfTheShutterAndMarkedMoving)
{
    load(true, false);
    tvkRender_scene& compiled = *tvk_render_state(scene).compiled;
    ASSERT_NE(compiled.instance_transform(0), nullptr);
    ASSERT_EQ(compiled.instance_transform(1), nullptr);
    tvkMatrix close = *compiled.instance_transform(0);
    close.m[3][0] += 2.0;
    compiled.set_shutter(0.5f, 1.5f);
    compiled.set_instance_motion(0, close);
    ASSERT_TRUE(compiled.build());

    tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
    const double world_x[] = {0.4375, -0.8125, 1.5625, 2.1875, 3.4};
    for (double w : world_x) {
        const double p[3] = {w, 0, 0};
        double px, py;
        ASSERT_TRUE(tvk_pixel_location(scene, p, &px, &py));
        const double expected = std::max(0.0, std::min(1.0, (w + 1) / 2) - std::max(0.0, (w - 1) / 2));
        const int times = 400;
        int hits = 0;
        for (int i = 0; i < times; ++i) {
            ray->time = 0.5f + (float(i) + 0.5f) / float(times);
            ray->flags &= ~tvkRAY_HIT_MOVING;
            float rgb[3];
            ASSERT_TRUE(ray->trace_primary(rgb, int(px), int(py), px - std::floor(px), py - std::floor(py)));
            const bool hit = ray->alpha > 0.5f;
            hits += hit ? 1 : 0;
            EXPECT_EQ((ray->flags & tvkRAY_HIT_MOVING) != 0, hit) << "x = " << w;
            if (hit) {
                EXPECT_NEAR(ray->P.x, w, 1e-4);
            }
        }
        EXPECT_NEAR(double(hits) / times, expected, 1.5 / times) << "x = " << w;
    }

    // Still again: hits are no longer marked, and every time sees it where it was left.
    compiled.update_instance(0, close, {0});
    ASSERT_TRUE(compiled.build());
    for (float time : {0.f, 0.7f, 3.f}) {
        ray->time = time;
        ray->flags &= ~tvkRAY_HIT_MOVING;
        float rgb[3];
        const double p[3] = {2.5, 0, 0};
        double px, py;
        ASSERT_TRUE(tvk_pixel_location(scene, p, &px, &py));
        ASSERT_TRUE(ray->trace_primary(rgb, int(px), int(py), px - std::floor(px), py - std::floor(py)));
        EXPECT_EQ(ray->alpha, 1.f);
        EXPECT_EQ(ray->flags & tvkRAY_HIT_MOVING, 0u);
    }
}

TEST(Shutter, RayTimesMapToTheirClampedShareOfTheShutter)
{
    tvkRender_scene scene;
    struct Case {
        float open, close, time, share;
    };
    const Case cases[] = {{0.f, 1.f, 0.25f, 0.25f}, {2.f, 4.f, 3.f, 0.5f}, {2.f, 4.f, 1.f, 0.f},
                          {2.f, 4.f, 9.f, 1.f},     {1.f, 1.f, 1.f, 0.f},  {3.f, 1.f, 2.f, 0.f},
                          {0.f, 1.f, NAN, 0.f}};
    for (const Case& c : cases) {
        scene.set_shutter(c.open, c.close);
        EXPECT_FLOAT_EQ(scene.shutter_share(c.time), c.share) << c.open << " " << c.close << " " << c.time;
    }
}
