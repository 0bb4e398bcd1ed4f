#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_ray.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "output/tvk_output.h"
#include "scene/tvk_engine.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace {

// Loads tests/data/box.bip into a fresh engine.
class TracingApi : public ::testing::Test {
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

class Counting_sampler : public tvkImage_sampler {
public:
    const char* name() const override { return "counting"; }
    int render(tvkScene*) override { return ++renders, 0; }
    int renders = 0;
};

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

TEST_F(TracingApi, TracePrimaryGivesFiniteColourCoverageAndDepth)
{
    tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
    float rgb[3];
    ASSERT_TRUE(ray->trace_primary(rgb, 32, 30, 0.5, 0.5));
    for (float c : rgb)
        EXPECT_TRUE(std::isfinite(c) && c >= 0.f);
    EXPECT_EQ(ray->alpha, 1.f);
    EXPECT_GT(ray->hit_distance, 0.0);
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

TEST_F(TracingApi, DefaultSamplerRendersTheImageAndHonoursAStopRequest)
{
    tvkImage_sampler* sampler = tvk_get_image_sampler(scene);
    ASSERT_NE(sampler, nullptr);
    EXPECT_STREQ(sampler->name(), "tiles");
    // The sampler renders the options' image size in tiles.
    scene->options()->width = 64;
    scene->options()->height = 48;
    EXPECT_EQ(sampler->render(scene), 0);
    tvkRender_state& state = tvk_render_state(scene);
    ASSERT_EQ(state.image.size(), size_t(64 * 48 * 4));
    double sum = 0;
    for (float v : state.image)
        sum += v;
    EXPECT_GT(sum, 0.0);

    tvk_stop_request(scene);
    EXPECT_NE(sampler->render(scene), 0);
    tvk_stop_request_clear(scene);
}

TEST_F(TracingApi, DefaultIlluminationLightsAnUpFacingPointFromTheLamp)
{
    tvkRay* ray = tvk_get_primary_ray(scene, 2, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(32, 46, 0.5, 0.5)); // the ground near the bottom edge
    float direct[3] = {0, 0, 0};
    int lit = 0;
    for (int i = 0; i < 64; ++i) {
        float c[3];
        lit += tvk_default_illum_api(scene)->illuminate(c, ray, nullptr);
        for (int k = 0; k < 3; ++k)
            direct[k] += c[k];
    }
    EXPECT_GT(lit, 0);
    EXPECT_GT(direct[0], 0.f);
    float indirect[3];
    EXPECT_EQ(tvk_default_illum_api(scene)->ambient(indirect, ray), 1);
    EXPECT_TRUE(std::isfinite(indirect[0]));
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
    const std::string path = std::string(::testing::TempDir()) + "/tracing_api_final.png";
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

// An installed illumination answers the camera hit's diffuse indirect light; the engine's own
// illumination is back once it is removed.
TEST_F(TracingApi, InstalledIlluminationGivesTheCameraHitsIndirectLight)
{
    class Bright_ambient : public tvkIllum_api {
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
            ray->trace_primary(rgb, 32, 40, 0.5, 0.5); // the ground in front of the objects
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
