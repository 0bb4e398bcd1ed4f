// The indirect clamp: light that met a rough surface before the one it lights is limited per
// term, direct light never is, and at the options' default a lamp's caustic in polished metal
// leaves no isolated bright pixels while the image's mean stays that of the unlimited render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "defs/tvk_options.h"
#include "math/tvk_colour.h"
#include "math/tvk_matrix.h"
#include "render/tvk_path_tracer.h"
#include "quad_mesh.h"

namespace
{

tvkRender_material diffuse(float albedo)
{
    tvkRender_material m;
    m.bsdf.diffuse = {albedo, albedo, albedo};
    return m;
}

tvkRender_material polished_metal()
{
    tvkRender_material m;
    m.bsdf.specular = {0.9f, 0.9f, 0.9f};
    m.bsdf.metal = true;
    m.bsdf.roughness = 0.08f;
    return m;
}

std::shared_ptr<tvkEnvironment_map> uniform_sky(float value)
{
    std::vector<float> rgb(16 * 8 * 3, value);
    return std::make_shared<tvkEnvironment_map>(rgb.data(), 16, 8);
}

void look_at_floor(tvkRender_scene& scene, int width, int height)
{
    tvkCamera_rays camera;
    camera.set_frame({0, 2.5, 3}, tvkVector(0, -2.3, -3).normalized(), {0, 1, 0});
    camera.set_perspective(35.f, 35.f, 35.f * float(height) / float(width),
                           35.f * float(height) / float(width));
    camera.set_image_size(width, height);
    scene.set_camera(camera);
}

tvkRender_mesh floor_quad()
{
    tvkRender_mesh floor;
    add_quad(floor, {-20, 0, 20}, {40, 0, 0}, {0, 0, -40}, 0);
    return floor;
}

// A grey floor under a sky and a small lamp, with a polished metal plate standing on it that
// mirrors the lamp onto the floor in front of it: that caustic (floor -> plate -> lamp) is found
// only by the rare floor bounces that leave within the plate's narrow lobe around the lamp's
// mirror image, each bringing it hundreds of times over. It holds a small share of the image.
void caustic_scene(tvkRender_scene& scene, int width, int height)
{
    scene.add_instance(scene.add_mesh(floor_quad()), tvkMatrix(), {scene.add_material(diffuse(0.5f))});
    tvkRender_mesh plate;
    add_quad(plate, {-0.25, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, 0); // faces +z, toward the camera
    scene.add_instance(scene.add_mesh(plate), tvkMatrix(), {scene.add_material(polished_metal())});
    scene.add_point_light({{1.0, 2.0, 1.5}, {20, 20, 20}});
    scene.set_environment(uniform_sky(0.5f));
    look_at_floor(scene, width, height);
}

// Luminance of each pixel (rows as stored).
std::vector<float> luminances(const std::vector<float>& rgba)
{
    std::vector<float> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = tvk_luminance(tvkVectorf(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]));
    return out;
}

// Pixels brighter than 10 times the median of the converged image's 5 x 5 neighbourhood.
int outliers(const std::vector<float>& image, const std::vector<float>& reference, int width, int height)
{
    const std::vector<float> seen = luminances(image), converged = luminances(reference);
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::vector<float> around;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
                    around.push_back(converged[size_t(yy) * size_t(width) + size_t(xx)]);
                }
            std::nth_element(around.begin(), around.begin() + 12, around.end());
            count += seen[size_t(y) * size_t(width) + size_t(x)] > 10.f * around[12];
        }
    return count;
}

double mean_luminance(const std::vector<float>& rgba)
{
    double sum = 0.0;
    for (float l : luminances(rgba))
        sum += l;
    return sum / double(rgba.size() / 4);
}

} // namespace

// Where all light is direct (a floor under a sky, a lamp or both), even a tiny clamp changes
// no sample, bit for bit: the lamps and the sky the first rough surface receives, by either
// strategy, are never limited.
TEST(IndirectClamp, DirectLightIsNeverLimited)
{
    constexpr int kWidth = 12, kHeight = 9;
    struct Case {
        const char* name;
        bool sky, lamp;
    };
    for (const Case& c :
         {Case{"sky", true, false}, Case{"lamp", false, true}, Case{"sky and lamp", true, true}}) {
        SCOPED_TRACE(c.name);
        tvkRender_scene scene;
        scene.add_instance(scene.add_mesh(floor_quad()), tvkMatrix(), {scene.add_material(diffuse(0.7f))});
        if (c.sky)
            scene.set_environment(uniform_sky(1.f));
        if (c.lamp)
            scene.add_point_light({{0.3, 1.5, -0.5}, {4, 4, 4}});
        look_at_floor(scene, kWidth, kHeight);
        ASSERT_TRUE(scene.build());
        tvkPath_settings limited;
        limited.indirect_clamp = 1e-4f;
        tvkPath_tracer free_tracer(scene, tvkPath_settings()), limited_tracer(scene, limited);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (uint32_t s = 0; s < 4; ++s) {
                    tvkVectorf a, b;
                    float alpha;
                    free_tracer.pixel_sample(x, y, s, a, alpha);
                    limited_tracer.pixel_sample(x, y, s, b, alpha);
                    ASSERT_EQ(a.x, b.x) << x << "," << y << " sample " << s;
                    ASSERT_EQ(a.y, b.y) << x << "," << y << " sample " << s;
                    ASSERT_EQ(a.z, b.z) << x << "," << y << " sample " << s;
                }
    }
}

// Each sample of the same path (the same numbers) lies between its direct light alone (a path
// of one scattering event: the camera hit's light sample and what its bounce reaches straight
// away) and that plus the clamp for each indirect term the longer path can add, and never above
// the unlimited sample. The caustic scene's unlimited samples go far past that bound.
TEST(IndirectClamp, EachIndirectTermIsLimitedToTheClamp)
{
    constexpr int kWidth = 16, kHeight = 12, kDepth = 4;
    constexpr float kClamp = 0.01f;
    tvkRender_scene scene;
    caustic_scene(scene, kWidth, kHeight);
    ASSERT_TRUE(scene.build());
    tvkPath_settings direct_only, unlimited, limited;
    direct_only.max_depth = 1;
    unlimited.max_depth = limited.max_depth = kDepth;
    unlimited.russian_roulette_depth = limited.russian_roulette_depth = kDepth; // no roulette gain
    limited.indirect_clamp = kClamp;
    const tvkPath_tracer direct_tracer(scene, direct_only), free_tracer(scene, unlimited),
        limited_tracer(scene, limited);
    // Indirect terms past the first event: a light sample at each later event and the light
    // each later bounce reaches.
    const float bound = 2.f * float(kDepth - 1) * kClamp;
    float largest_excess = 0.f;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (uint32_t s = 0; s < 16; ++s) {
                tvkVectorf direct, free_light, limited_light;
                float alpha;
                direct_tracer.pixel_sample(x, y, s, direct, alpha);
                free_tracer.pixel_sample(x, y, s, free_light, alpha);
                limited_tracer.pixel_sample(x, y, s, limited_light, alpha);
                for (int c = 0; c < 3; ++c) {
                    const float d = (&direct.x)[c], f = (&free_light.x)[c], l = (&limited_light.x)[c];
                    ASSERT_GE(l, d * (1.f - 1e-5f) - 1e-7f) << x << "," << y << " sample " << s;
                    ASSERT_LE(l, d + bound + 1e-5f) << x << "," << y << " sample " << s;
                    ASSERT_LE(l, f * (1.f + 1e-5f) + 1e-7f) << x << "," << y << " sample " << s;
                    largest_excess = std::max(largest_excess, f - d);
                }
            }
    EXPECT_GT(largest_excess, 3.f * bound); // the unlimited samples do go past it
}

// At the options' default clamp, 64 samples of the caustic scene show no pixel brighter than
// ten times its neighbourhood's median in the converged image, where the unlimited render
// shows them; the image's mean stays within 1 % of the converged one.
TEST(IndirectClamp, DefaultClampLeavesNoIsolatedBrightPixelsAndKeepsTheMean)
{
    constexpr int kWidth = 64, kHeight = 48;
    tvkRender_scene scene;
    caustic_scene(scene, kWidth, kHeight);
    ASSERT_TRUE(scene.build());
    tvkPath_settings unlimited, limited;
    limited.indirect_clamp = tvkOptions().indirect_clamp;
    ASSERT_GT(limited.indirect_clamp, 0.f);
    const tvkPath_tracer free_tracer(scene, unlimited), limited_tracer(scene, limited);
    std::vector<float> reference, free_image, limited_image;
    ASSERT_TRUE(free_tracer.render(kWidth, kHeight, 2048, 4, reference));
    ASSERT_TRUE(free_tracer.render(kWidth, kHeight, 64, 4, free_image));
    ASSERT_TRUE(limited_tracer.render(kWidth, kHeight, 64, 4, limited_image));
    EXPECT_GT(outliers(free_image, reference, kWidth, kHeight), 0);
    EXPECT_EQ(outliers(limited_image, reference, kWidth, kHeight), 0);
    EXPECT_NEAR(mean_luminance(limited_image) / mean_luminance(reference), 1.0, 0.01);
}
