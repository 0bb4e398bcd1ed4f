// The studio ground over a backplate under a clear sky with a sun, as the realtime view draws it
// in its first passes (one sample a pixel): where the box casts no shadow the ground shows the
// backplate, with no dark specks of shadow noise; under the box the sun's shadow still shows
// once the samples add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "math/tvk_matrix.h"
#include "quad_mesh.h"
#include "render/tvk_camera_rays.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_scene.h"
#include "shading/tvk_environment_map.h"

namespace
{

constexpr int kSkyWidth = 128, kSkyHeight = 64;
const tvkVector kSun = tvkVector(-0.45, 0.6, -0.66).normalized();
const tvkVectorf kPlate{0.45f, 0.6f, 0.85f};
// The box: x in [-0.5, 0.5], y in [0, 1], z in [-0.5, 0.5].
constexpr double kBoxHalf = 0.5, kBoxHeight = 1.0;

// The sky's direction at picture position (s, t) (t = 0 at the zenith), as the map reads it.
tvkVector sky_direction(double s, double t)
{
    const double phi = (s - 0.5) * 2.0 * std::numbers::pi, theta = t * std::numbers::pi;
    return {std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
}

// A clear sky: deep blue at the zenith, pale toward the horizon, a dark ground below it, and a
// sun of one texel that gives a level plane four times the sky's light.
std::vector<float> sunny_sky_texels()
{
    std::vector<float> rgb(size_t(kSkyWidth) * kSkyHeight * 3);
    const auto at = [&](int x, int row_from_top) {
        return &rgb[(size_t(kSkyHeight - 1 - row_from_top) * kSkyWidth + size_t(x)) * 3];
    };
    double sky_irradiance = 0.0;
    for (int row = 0; row < kSkyHeight; ++row)
        for (int x = 0; x < kSkyWidth; ++x) {
            const tvkVector d = sky_direction((x + 0.5) / kSkyWidth, (row + 0.5) / kSkyHeight);
            const double horizon = std::exp(-4.0 * std::max(0.0, d.y));
            const float value = d.y < 0.0 ? 0.09f : float(0.18 + 0.35 * horizon);
            std::fill(at(x, row), at(x, row) + 3, value);
            if (d.y > 0.0) {
                const double t0 = double(row) / kSkyHeight, t1 = double(row + 1) / kSkyHeight;
                const double solid = (std::cos(std::numbers::pi * t0) - std::cos(std::numbers::pi * t1)) *
                                     2.0 * std::numbers::pi / kSkyWidth;
                sky_irradiance += value * solid * d.y;
            }
        }
    const double s = 0.5 + std::atan2(kSun.x, -kSun.z) / (2.0 * std::numbers::pi);
    const double t = std::acos(kSun.y) / std::numbers::pi;
    const int sun_x = std::clamp(int(s * kSkyWidth), 0, kSkyWidth - 1);
    const int sun_row = std::clamp(int(t * kSkyHeight), 0, kSkyHeight - 1);
    const double t0 = double(sun_row) / kSkyHeight, t1 = double(sun_row + 1) / kSkyHeight;
    const double texel = (std::cos(std::numbers::pi * t0) - std::cos(std::numbers::pi * t1)) * 2.0 *
                         std::numbers::pi / kSkyWidth;
    std::fill(at(sun_x, sun_row), at(sun_x, sun_row) + 3, float(4.0 * sky_irradiance / texel));
    return rgb;
}

// Where the ray from o along d meets the box (slabs), if it does.
bool meets_box(const tvkVector& o, const tvkVector& d)
{
    const double lo[3] = {-kBoxHalf, 0.0, -kBoxHalf}, hi[3] = {kBoxHalf, kBoxHeight, kBoxHalf};
    const double origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    double near = 0.0, far = 1e30;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(direction[a]) < 1e-12) {
            if (origin[a] < lo[a] || origin[a] > hi[a])
                return false;
            continue;
        }
        double t0 = (lo[a] - origin[a]) / direction[a], t1 = (hi[a] - origin[a]) / direction[a];
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
    }
    return near <= far;
}

// The share of the sky's light on a level plane at g that the box leaves, summed over a fine
// grid of directions of the upper half (the sky as the tracer looks it up).
double sky_share_left(const tvkEnvironment_map& sky, const tvkVector& g)
{
    double all = 0.0, left = 0.0;
    constexpr int kColumns = 512, kRows = 128;
    for (int row = 0; row < kRows; ++row)
        for (int x = 0; x < kColumns; ++x) {
            const double t0 = 0.5 * row / kRows, t1 = 0.5 * (row + 1) / kRows;
            const double solid = (std::cos(std::numbers::pi * t0) - std::cos(std::numbers::pi * t1)) * 2.0 *
                                 std::numbers::pi / kColumns;
            const tvkVector d = sky_direction((x + 0.5) / kColumns, 0.5 * (row + 0.5) / kRows);
            const double light = double(sky.lookup(d).y) * solid * d.y;
            all += light;
            if (!meets_box(g + tvkVector(0, 1e-6, 0), d))
                left += light;
        }
    return left / all;
}

struct Sunny_box_on_ground {
    static constexpr int kWidth = 160, kHeight = 120;
    tvkRender_scene scene;
    tvkCamera_rays camera;

    Sunny_box_on_ground()
    {
        tvkRender_mesh box;
        const double h = kBoxHalf;
        add_quad(box, {-h, kBoxHeight, h}, {2 * h, 0, 0}, {0, 0, -2 * h}, 0); // top
        add_quad(box, {-h, 0, h}, {2 * h, 0, 0}, {0, kBoxHeight, 0}, 0);      // the four sides
        add_quad(box, {h, 0, -h}, {-2 * h, 0, 0}, {0, kBoxHeight, 0}, 0);
        add_quad(box, {h, 0, h}, {0, 0, -2 * h}, {0, kBoxHeight, 0}, 0);
        add_quad(box, {-h, 0, -h}, {0, 0, 2 * h}, {0, kBoxHeight, 0}, 0);
        tvkRender_material grey;
        grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
        scene.add_instance(scene.add_mesh(box), tvkMatrix(), {scene.add_material(grey)});
        const std::vector<float> sky = sunny_sky_texels();
        scene.set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), kSkyWidth, kSkyHeight));
        scene.set_backplate({kPlate.x, kPlate.y, kPlate.z}, 1, 1);
        camera.set_frame({0, 1.5, -5}, tvkVector(0, -0.2, 1).normalized(), {0, 1, 0});
        camera.set_perspective(30.f, 30.f, 22.5f, 22.5f);
        camera.set_image_size(kWidth, kHeight);
        scene.set_camera(camera);
        EXPECT_TRUE(scene.build());
        tvkGround ground; // the studio ground's shadow rays as a shadow quality of 1 gives them
        ground.enabled = true;
        ground.height = 0.0;
        ground.shadow_samples = 2;
        scene.set_ground(ground);
    }

    // Where pixel (x, y) (y from the top) sees the ground plane, its whole footprint clear of
    // the box; false when it sees the sky or the box.
    bool ground_point(int x, int y, tvkVector& g) const
    {
        tvkVector o, d;
        for (const double corner_x : {0.0, 1.0})
            for (const double corner_y : {0.0, 1.0}) {
                camera.generate(x + corner_x, y + corner_y, 0.5f, 0.5f, o, d);
                if (d.y >= -1e-6 || meets_box(o, d))
                    return false;
            }
        camera.generate(x + 0.5, y + 0.5, 0.5f, 0.5f, o, d);
        g = o + d * (-o.y / d.y);
        return true;
    }

    std::vector<float> render(int samples, uint32_t first_sample) const
    {
        tvkPath_settings settings;
        settings.first_sample = first_sample;
        tvkPath_tracer tracer(scene, settings);
        std::vector<float> rgba;
        EXPECT_TRUE(tracer.render(kWidth, kHeight, samples, 2, rgba));
        return rgba;
    }

    static const float* pixel(const std::vector<float>& rgba, int x, int y)
    {
        return &rgba[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
    }
};

} // namespace

TEST(GroundOverBackplate, OpenGroundShowsThePlateFromTheFirstSampleAndTheShadowStays)
{
    const Sunny_box_on_ground fixture;
    using F = Sunny_box_on_ground;
    // The open ground: six box sizes or more from the box and out of the sun's shadow (the
    // box then hides no more than a sliver of the sky near the horizon). Under the box's
    // shadow: the sun is hidden, and not at the shadow's edge.
    std::vector<std::pair<int, int>> open, shadowed;
    for (int y = 0; y < F::kHeight; ++y)
        for (int x = 0; x < F::kWidth; ++x) {
            tvkVector g;
            if (!fixture.ground_point(x, y, g) || g.length() > 40.0)
                continue;
            const bool sun_hidden = meets_box(g + tvkVector(0, 1e-6, 0), kSun);
            const tvkVector side(-kSun.z, 0, kSun.x);
            const bool near_edge =
                meets_box(g + tvkVector(0, 1e-6, 0), (kSun + side * 0.08).normalized()) != sun_hidden ||
                meets_box(g + tvkVector(0, 1e-6, 0), (kSun - side * 0.08).normalized()) != sun_hidden;
            if (!sun_hidden && std::hypot(g.x, g.z) > 6.0)
                open.emplace_back(x, y);
            else if (sun_hidden && !near_edge)
                shadowed.emplace_back(x, y);
        }
    ASSERT_GT(open.size(), size_t(2000));
    ASSERT_GT(shadowed.size(), size_t(20));

    // The plate as the view shows it where nothing is in front: the top row sees the sky.
    const std::vector<float> first = fixture.render(1, 0);
    const float* sky_pixel = F::pixel(first, F::kWidth / 2, 0);
    ASSERT_NEAR(sky_pixel[1], kPlate.y, 1e-4f) << "the top row shows the backplate";

    // The first passes, one sample each: no open-ground pixel much darker than the plate.
    for (const uint32_t pass : {0u, 1u, 2u, 3u}) {
        const std::vector<float> rgba = pass == 0 ? first : fixture.render(1, pass);
        int specks = 0;
        float darkest = 1.f;
        for (const auto& [x, y] : open) {
            const float green = F::pixel(rgba, x, y)[1] / sky_pixel[1];
            darkest = std::min(darkest, green);
            specks += green < 0.75f;
        }
        EXPECT_EQ(specks, 0) << "pass " << pass << ": the darkest open-ground pixel is " << darkest
                             << " of the plate";
    }

    // Many samples: the sun's shadow under the box stays. Against the share of the sky's light
    // the box leaves there, summed direction by direction: no darker, and no lighter than a
    // shadow estimated from two rays a sample leaves it (a ratio of few draws errs light).
    const std::vector<float> final_image = fixture.render(64, 0);
    const std::vector<float> texels = sunny_sky_texels();
    const tvkEnvironment_map sky(texels.data(), kSkyWidth, kSkyHeight);
    double shown = 0.0, left = 0.0;
    for (const auto& [x, y] : shadowed) {
        shown += F::pixel(final_image, x, y)[1] / sky_pixel[1];
        tvkVector g;
        fixture.ground_point(x, y, g);
        left += sky_share_left(sky, g);
    }
    shown /= double(shadowed.size());
    left /= double(shadowed.size());
    EXPECT_LT(shown, 0.5) << "the sun brings four fifths of the light";
    EXPECT_GT(shown, left - 0.03);
    EXPECT_LT(shown, left + 0.2);
}
