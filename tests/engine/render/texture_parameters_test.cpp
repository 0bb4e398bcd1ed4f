// Image-map parameters against values worked out by hand: adjustments, placement, one-sided
// planar maps, the label and view-dependent projections, and filtered lookups against a
// brute-force box average of the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/tvk_camera_rays.h"
#include "render/tvk_texture_map.h"

namespace
{

// 2 x 2 picture, bottom row first: red, green / blue, white.
std::vector<float> checker_texels()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
}

std::vector<float> grey(float value, int texels)
{
    return std::vector<float>(size_t(texels) * 3, value);
}

tvkTexture_point at_point(const tvkVector& p, const tvkVector& n)
{
    tvkTexture_point at;
    at.p = at.world_p = p;
    at.n = at.world_n = n;
    return at;
}

// Deterministic picture with unrelated values per texel and channel.
std::vector<float> scrambled(int w, int h)
{
    std::vector<float> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = float((i * 7919u + 13u) % 101u) / 100.f;
    return rgb;
}

} // namespace

// Brightness, contrast and modulation of one grey texel of value 0.8 (or 0.2).
TEST(TextureParameters, AdjustmentsFollowTheirFormulas)
{
    struct Case {
        const char* what;
        float value, colour_scale, contrast;
        bool modulate;
        tvkVectorf expected;
    } cases[] = {
        {"plain", 0.8f, 1.f, 1.f, false, {0.8f, 0.8f, 0.8f}},
        {"brightness halves", 0.8f, 0.5f, 1.f, false, {0.4f, 0.4f, 0.4f}},
        {"contrast doubles about 0.5", 0.8f, 1.f, 2.f, false, {1.1f, 1.1f, 1.1f}},
        {"contrast never goes below 0", 0.2f, 1.f, 2.f, false, {0.f, 0.f, 0.f}},
        {"contrast 0 is flat grey", 0.8f, 1.f, 0.f, false, {0.5f, 0.5f, 0.5f}},
        {"brightness before contrast", 0.8f, 0.5f, 3.f, false, {0.2f, 0.2f, 0.2f}},
        {"modulate by the default colour", 0.8f, 1.f, 1.f, true, {0.4f, 0.8f, 0.2f}},
    };
    for (const Case& c : cases) {
        tvkTexture_map map(grey(c.value, 1), 1, 1);
        map.projection = tvkPROJECT_PLANAR_Z;
        map.colour_scale = c.colour_scale;
        map.contrast = c.contrast;
        map.modulate = c.modulate;
        map.default_colour = {0.5f, 1.f, 0.25f};
        const tvkVectorf seen = map.shade({9, 9, 9}, at_point({0.3, 0.6, 0}, {0, 0, 1}));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], c.expected[k], 1e-6f) << c.what << " channel " << k;
    }
    // A label's own colour is adjusted, then laid over the surface by its coverage.
    tvkTexture_map label(grey(0.8f, 1), 1, 1);
    label.set_alpha({0.5f});
    label.projection = tvkPROJECT_PLANAR_Z;
    label.contrast = 2.f;
    EXPECT_NEAR(label.shade({0, 0, 0}, at_point({0.5, 0.5, 0}, {0, 0, 1})).x, 0.5f * 1.1f, 1e-6f);
}

// The placement matrix takes object space to texture space before the projection; rotation,
// scale and shift then place the picture.
TEST(TextureParameters, PlacementAngleScaleAndShiftPickTheTexel)
{
    struct Case {
        const char* what;
        tvkVector p;
        float angle, scale_u, shift_u;
        bool translate;
        int expected_channel; // 0 red, 1 green, 2 blue; -1 white
    } cases[] = {
        {"bottom left", {0.25, 0.25, 0}, 0, 1, 0, false, 0},
        {"placement moves the picture by half", {0.25, 0.25, 0}, 0, 1, 0, true, 1},
        {"shift by half a repeat", {0.25, 0.25, 0}, 0, 1, 0.5f, false, 1},
        {"scale 2: two units a repeat", {0.5, 0.25, 0}, 0, 2, 0, false, 0},
        {"mirrored u", {0.25, 0.25, 0}, 0, -1, 0, false, 1},
        {"quarter turn", {0.25, 0.25, 0}, 90, 1, 0, false, 1}, // (s, t) = (-0.25, 0.25)
    };
    for (const Case& c : cases) {
        tvkTexture_map map(checker_texels(), 2, 2);
        map.projection = tvkPROJECT_PLANAR_Z;
        map.angle = c.angle;
        map.scale_u = c.scale_u;
        map.shift_u = c.shift_u;
        if (c.translate)
            map.placement.translate(0.5, 0.0, 0.0);
        const tvkVectorf seen = map.lookup(at_point(c.p, {0, 0, 1}));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], c.expected_channel < 0 || c.expected_channel == k ? 1.f : 0.f, 1e-6f)
                << c.what << " channel " << k;
    }
    // UV maps turn about the origin of the coordinates as well.
    tvkTexture_map uv(checker_texels(), 2, 2);
    uv.projection = tvkPROJECT_UV;
    uv.angle = 90;
    tvkTexture_point at = at_point({0, 0, 0}, {0, 0, 1});
    at.has_uv = true;
    at.u = 0.25f;
    at.v = 0.25f;
    EXPECT_NEAR(uv.lookup(at).y, 1.f, 1e-6f);
}

// One-sided planar maps show the picture only where the surface faces the projection axis;
// the label projection (8) lays the picture on texture-space (y, z) facing +x.
TEST(TextureParameters, OneSidedPlanarMapsAndTheLabelProjection)
{
    const tvkVectorf fallback(0.1f, 0.2f, 0.3f), below(0.7f, 0.7f, 0.7f);
    struct Case {
        int projection;
        tvkVector p, front;
    } cases[] = {
        {tvkPROJECT_PLANAR_X, {0, 0.25, 0.25}, {1, 0, 0}},
        {tvkPROJECT_PLANAR_Y, {0.25, 0, 0.25}, {0, 1, 0}},
        {tvkPROJECT_PLANAR_Z, {0.25, 0.25, 0}, {0, 0, 1}},
        {tvkPROJECT_PLANAR_NORMAL, {0, 0.25, 0.25}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        tvkTexture_map map(checker_texels(), 2, 2);
        map.projection = c.projection;
        map.default_colour = fallback;
        map.two_sided = false;
        EXPECT_NEAR(map.shade(below, at_point(c.p, c.front)).x, 1.f, 1e-6f) << c.projection; // red
        EXPECT_NEAR(map.shade(below, at_point(c.p, -c.front)).z, 0.3f, 1e-6f) << c.projection;
        map.two_sided = true;
        EXPECT_NEAR(map.shade(below, at_point(c.p, -c.front)).x, 1.f, 1e-6f) << c.projection;
    }
    // Label projection: s from y, t from z (blue texel is at s < 0.5, t > 0.5).
    tvkTexture_map label(checker_texels(), 2, 2);
    label.projection = tvkPROJECT_PLANAR_NORMAL;
    EXPECT_NEAR(label.lookup(at_point({5, 0.25, 0.75}, {1, 0, 0})).z, 1.f, 1e-6f);
    // A box map shows on every side whatever two_sided says.
    tvkTexture_map box(checker_texels(), 2, 2);
    box.two_sided = false;
    EXPECT_NEAR(box.shade(below, at_point({0.25, 0.25, 0}, {0, 0, -1})).x, 1.f, 1e-6f);
}

// Camera projection: the picture spans the camera's image; MatCap: the normal as the camera
// sees it spans the picture's disc, and "MatCap * Tex" multiplies the second picture in.
TEST(TextureParameters, CameraAndMatCapProjections)
{
    tvkCamera_rays camera;
    ASSERT_TRUE(camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0}));
    camera.set_perspective(45, 45, 45, 45); // tan = 1: the plane z = 0 shows x, y in [-5, 5]
    camera.set_image_size(64, 32);
    // 4 x 1 ramp in red: texel i holds i.
    const std::vector<float> ramp = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    tvkTexture_map map(ramp, 4, 1);
    map.projection = tvkPROJECT_CAMERA;
    tvkTexture_point at = at_point({}, {0, 0, 1});
    at.camera = &camera;
    at.world_p = {-5.0 + 10.0 * 0.375, 2.0, 0.0}; // s = 0.375: texel 1's centre
    EXPECT_NEAR(map.lookup(at).x, 1.f, 1e-5f);
    at.world_p = {0, 0, 9}; // behind the camera: no picture
    map.default_colour = {0.25f, 0.f, 0.f};
    EXPECT_NEAR(map.shade({}, at).x, 0.25f, 1e-6f);

    tvkTexture_map matcap(ramp, 4, 1);
    matcap.projection = tvkPROJECT_MATCAP;
    at.world_n = tvkVector(-0.5, 0.0, std::sqrt(0.75)); // s = 0.25: between texels 0 and 1
    EXPECT_NEAR(matcap.lookup(at).x, 0.5f, 1e-5f);
    matcap.projection = tvkPROJECT_MATCAP_TEX;
    matcap.set_second({0.5f, 0.25f, 2.f}, 1, 1);
    at.has_uv = true;
    const tvkVectorf times = matcap.lookup(at);
    EXPECT_NEAR(times.x, 0.25f, 1e-5f);
    EXPECT_NEAR(times.y, 0.f, 1e-6f);
    // Without a camera a view-dependent map has no picture.
    at.camera = nullptr;
    EXPECT_NEAR(matcap.shade({0.5f, 0.5f, 0.5f}, at).x, 0.f, 1e-6f);

    // As bump and normal maps, view-dependent pictures do not change along the surface: they
    // bend nothing, with a camera or without one.
    tvkTexture_map leaning({1.f, 0.5f, 1.f, 0.f, 0.5f, 1.f}, 2, 1); // normals leaning +x, -x
    const tvkCamera_rays* cameras[] = {&camera, nullptr};
    for (const int projection : {int(tvkPROJECT_CAMERA), int(tvkPROJECT_MATCAP)})
        for (const tvkCamera_rays* seen_by : cameras)
            for (const bool normal_map : {true, false}) {
                leaning.projection = projection;
                at.camera = seen_by;
                at.world_p = {0.3, 0.2, 0.0};
                const tvkVector n = leaning.perturb_normal(at, normal_map, 1.f);
                EXPECT_EQ(n.z, 1.0) << projection << " camera " << (seen_by != nullptr) << " " << normal_map;
            }
}

// Filtered lookups: at the centre of a level's texel the pyramid gives the box average of the
// picture's texels under it; a footprint covering the picture gives the picture's mean, also
// for sizes that do not halve evenly.
TEST(TextureParameters, FilteredLookupsAreBoxAveragesOfThePicture)
{
    const int w = 8, h = 8;
    const std::vector<float> rgb = scrambled(w, h);
    tvkTexture_map map(rgb, w, h);
    ASSERT_EQ(map.level_count(), 4);
    auto box_average = [&](int x0, int y0, int size, int k) {
        double sum = 0.0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                sum += rgb[(size_t(y) * w + size_t(x)) * 3 + size_t(k)];
        return sum / (size * size);
    };
    // Level 2 texels cover 4 x 4 picture texels; their centres lie where level 1's four
    // neighbours meet, so every footprint between 2 and 4 texels gives the same average.
    for (float width : {2.f, 2.8f, 4.f})
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx) {
                const float s = (bx + 0.5f) / 2.f, t = (by + 0.5f) / 2.f;
                const tvkVectorf seen = map.sample(s, t, nullptr, width);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(seen[k], box_average(bx * 4, by * 4, 4, k), 1e-5)
                        << "width " << width << " block " << bx << "," << by << " channel " << k;
            }
    // Below one texel the lookup is the plain bilinear one.
    EXPECT_NEAR(map.sample(1.5f / 8, 2.5f / 8, nullptr, 0.5f).x, rgb[(2 * 8 + 1) * 3], 1e-6f);

    for (const auto& size : {std::pair{5, 3}, std::pair{6, 6}, std::pair{7, 1}}) {
        const std::vector<float> odd = scrambled(size.first, size.second);
        tvkTexture_map whole(odd, size.first, size.second);
        double mean[3] = {};
        for (size_t i = 0; i < odd.size(); ++i)
            mean[i % 3] += odd[i] / double(size.first * size.second);
        const tvkVectorf seen = whole.sample(0.3f, 0.6f, nullptr, 64.f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], mean[k], 1e-5) << size.first << "x" << size.second << " channel " << k;
    }
}

// The footprint on the surface becomes a footprint in the picture through the projection: a
// one-texel checker seen through a footprint as wide as the whole picture is its mean grey,
// through UV coordinates and through a planar projection alike; "lod_bias" -1 halves it.
TEST(TextureParameters, SurfaceFootprintSelectsTheLevel)
{
    const int n = 16;
    std::vector<float> rgb;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            rgb.insert(rgb.end(), 3, float((x + y) % 2));
    tvkTexture_map planar(rgb, n, n);
    planar.projection = tvkPROJECT_PLANAR_Z;
    tvkTexture_point at = at_point({0.5 / n, 0.5 / n, 0}, {0, 0, 1});
    EXPECT_NEAR(planar.lookup(at).x, 0.f, 1e-6f); // texel (0, 0) alone
    at.footprint = 1.0;
    EXPECT_NEAR(planar.lookup(at).x, 0.5f, 1e-5f);
    tvkTexture_map uv(rgb, n, n);
    uv.projection = tvkPROJECT_UV;
    at.has_uv = true;
    at.u = at.v = 0.5f / n;
    at.grad_u = {2, 0, 0}; // the picture repeats every half unit
    at.grad_v = {0, 2, 0};
    at.footprint = 0.5;
    EXPECT_NEAR(uv.lookup(at).x, 0.5f, 1e-5f);
    // A footprint of two texels: level 1 blends texel pairs of the checker to grey too, while
    // the sharper bias stays between the full picture and level 1.
    at.footprint = 1.0 / n; // two texels at two repeats a unit
    EXPECT_NEAR(uv.lookup(at).x, 0.5f, 1e-5f);
    uv.lod_bias = -1.f;
    EXPECT_LT(uv.lookup(at).x, 0.5f - 1e-3f);
}

// Camera rays start a cone one pixel wide: a perspective camera's spread is the image height's
// angle (in tangent units) per row, an orthographic camera's width its window per row.
TEST(TextureParameters, CameraRaysStartOnePixelWide)
{
    tvkCamera_rays camera;
    ASSERT_TRUE(camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0}));
    camera.set_image_size(64, 32);
    camera.set_perspective(45, 45, 45, 45);
    double width = -1.0, spread = -1.0;
    camera.pixel_cone(width, spread);
    EXPECT_DOUBLE_EQ(width, 0.0);
    EXPECT_NEAR(spread, 2.0 / 32.0, 1e-12);
    camera.set_orthographic(-4, 4, -2, 2);
    camera.pixel_cone(width, spread);
    EXPECT_NEAR(width, 4.0 / 32.0, 1e-12);
    EXPECT_DOUBLE_EQ(spread, 0.0);
}

// Degenerate points, normals, coordinates and footprints never give a colour outside the
// picture's range or a non-finite one, for every projection.
TEST(TextureParameters, DegenerateInputsStayFiniteAndInRange)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    tvkCamera_rays camera;
    ASSERT_TRUE(camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0}));
    camera.set_image_size(8, 8);
    const tvkVector points[] = {{0, 0, 0}, {nan, 0, 0}, {inf, 1, 2}, {1e30, -1e30, 3}};
    const tvkVector normals[] = {{0, 0, 1}, {0, 0, 0}, {nan, nan, nan}, {inf, 0, 0}};
    const double footprints[] = {0.0, 1e-30, 1.0, 1e30, inf, nan};
    for (int projection = 0; projection <= tvkPROJECT_MATCAP_TEX; ++projection) {
        tvkTexture_map map(checker_texels(), 2, 2);
        map.projection = projection;
        map.set_second({0.5f, 0.5f, 0.5f}, 1, 1);
        for (const tvkVector& p : points)
            for (const tvkVector& n : normals)
                for (double footprint : footprints)
                    for (bool has_uv : {false, true}) {
                        tvkTexture_point at;
                        at.p = at.world_p = p;
                        at.n = at.world_n = n;
                        at.has_uv = has_uv;
                        at.u = float(p.x);
                        at.v = float(nan);
                        at.grad_u = {inf, 0, 0};
                        at.footprint = footprint;
                        at.camera = &camera;
                        const tvkVectorf c = map.shade({0.5f, 0.5f, 0.5f}, at);
                        for (int k = 0; k < 3; ++k) {
                            EXPECT_TRUE(std::isfinite(c[k])) << projection;
                            EXPECT_GE(c[k], 0.f) << projection;
                            EXPECT_LE(c[k], 1.f) << projection;
                        }
                    }
    }
}
