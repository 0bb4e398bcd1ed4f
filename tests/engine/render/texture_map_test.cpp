#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "image/tvk_image.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "render/tvk_texture_map.h"

namespace
{

// 2 x 2 picture, bottom row first: red, green / blue, white.
std::vector<float> checker()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
}

} // namespace

TEST(TextureMap, TexelCentresRepeatAndPlacement)
{
    tvkTexture_map map(checker(), 2, 2);
    EXPECT_EQ(map.sample(0.25f, 0.25f).x, 1.f);  // bottom left: red
    EXPECT_EQ(map.sample(0.75f, 0.25f).y, 1.f);  // bottom right: green
    EXPECT_EQ(map.sample(0.25f, 0.75f).z, 1.f);  // top left: blue
    EXPECT_EQ(map.sample(1.25f, -0.75f).x, 1.f); // repeats both ways
    map.wrap = false;
    EXPECT_EQ(map.sample(5.f, 0.25f).y, 1.f); // clamps to the right edge

    // Planar along Y: object x and z choose the texel; 2 units a repeat.
    tvkTexture_map floor(checker(), 2, 2);
    floor.projection = tvkPROJECT_PLANAR_Y;
    floor.scale_u = floor.scale_v = 2.f;
    EXPECT_EQ(floor.lookup({0.5, 0, 0.5}, {0, 1, 0}, 0, 0, false).x, 1.f);
    EXPECT_EQ(floor.lookup({1.5, 0, 0.5}, {0, 1, 0}, 0, 0, false).y, 1.f);
    // Box projection takes the plane across the normal's main axis.
    tvkTexture_map box(checker(), 2, 2);
    EXPECT_EQ(box.lookup({0.75, 0.25, 0}, {0, 0, 1}, 0, 0, false).y, 1.f); // planar Z: (x, y)
    // UV projection reads the mesh's coordinates; without them it falls back to the box.
    box.projection = tvkPROJECT_UV;
    EXPECT_EQ(box.lookup({0, 0, 0}, {0, 0, 1}, 0.25f, 0.75f, true).z, 1.f);
}

// Spherical and cylindrical maps: the angular coordinate runs once around a turn and the scale
// divides it like any other, so scale 0.5 repeats the picture twice around.
TEST(TextureMap, WrappedProjectionsFollowTheScale)
{
    // 4 x 1 ramp: texel i has red = i, centred at s = (i + 0.5) / 4.
    const std::vector<float> ramp = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    // A point whose unscaled angular coordinate is 0.1875: half-way between texel centres 0 and 1
    // would read 0.25; at scale 0.5 it is 0.375, the centre of texel 1.
    const double angle = (0.1875 - 0.5) * 2 * 3.14159265358979323846;
    const tvkVector p(std::sin(angle), 0.0, -std::cos(angle));
    for (int projection : {tvkPROJECT_SPHERICAL, tvkPROJECT_CYLINDRICAL}) {
        tvkTexture_map map(ramp, 4, 1);
        map.projection = projection;
        EXPECT_NEAR(map.lookup(p, p, 0, 0, false).x, 0.25f, 1e-4f) << projection;
        map.scale_u = 0.5f;
        EXPECT_NEAR(map.lookup(p, p, 0, 0, false).x, 1.f, 1e-4f) << projection;
    }
}

TEST(TextureMap, TexturedQuadShowsThePictureThroughTheTracer)
{
    tvkRender_scene scene;
    tvkRender_mesh quad;
    quad.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}; // faces +z
    quad.triangles = {0, 1, 2, 0, 2, 3};
    quad.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    tvkRender_material unlit;
    unlit.bsdf.diffuse = {0.f, 0.f, 0.f};
    auto map = std::make_shared<tvkTexture_map>(checker(), 2, 2);
    map->projection = tvkPROJECT_UV;
    unlit.colour_texture = scene.add_texture(map);
    scene.add_instance(scene.add_mesh(quad), tvkMatrix(), {scene.add_material(unlit)});
    std::vector<float> white(16 * 8 * 3, 1.f);
    scene.set_environment(std::make_shared<tvkEnvironment_map>(white.data(), 16, 8));
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    tvkRandom random;
    auto seen = [&](double x, double y) {
        tvkVectorf sum;
        for (int i = 0; i < 400; ++i)
            sum += tracer.radiance({x, y, 3}, {0, 0, -1}, random);
        return sum / 400.f;
    };
    // A white Lambertian surface under a white sky returns the albedo: the texel's colour.
    const tvkVectorf bottom_left = seen(0.25, 0.25), top_right = seen(0.75, 0.75); // texel centres
    EXPECT_NEAR(bottom_left.x, 1.f, 0.05f);
    EXPECT_NEAR(bottom_left.y, 0.f, 0.01f);
    EXPECT_NEAR(top_right.y, 1.f, 0.05f);
    EXPECT_NEAR(top_right.z, 1.f, 0.05f);
    // A brightened picture still gives an albedo of at most one: the white texel stays white.
    map->colour_scale = 4.f;
    EXPECT_NEAR(seen(0.75, 0.75).y, 1.f, 0.05f);
}

// A label over a surface: between a covered red texel and an uncovered green one the surface
// shows through by half and the green never bleeds in (filtering premultiplied colour).
TEST(TextureMap, LabelLiesOverTheSurfaceByItsCoverage)
{
    tvkTexture_map label({1, 0, 0, 0, 1, 0}, 2, 1);
    label.set_alpha({1.f, 0.f});
    label.projection = tvkPROJECT_PLANAR_Z;
    const tvkVectorf white(1, 1, 1);
    const tvkVector n(0, 0, 1);
    struct Case {
        double x;
        tvkVectorf expected;
    } cases[] = {
        {0.25, {1, 0, 0}},      // the red texel's centre: fully covered
        {0.75, {1, 1, 1}},      // the green texel's centre: uncovered, the surface shows
        {0.5, {1, 0.5f, 0.5f}}, // halfway: half red over half white, no green
    };
    for (const Case& c : cases) {
        const tvkVectorf seen = label.shade(white, {c.x, 0.5, 0}, n, 0.f, 0.f, false);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], c.expected[k], 1e-6f) << "x " << c.x << " channel " << k;
    }
    // A picture without alpha replaces the surface's colour.
    tvkTexture_map plain({1, 0, 0, 0, 1, 0}, 2, 1);
    plain.projection = tvkPROJECT_PLANAR_Z;
    EXPECT_NEAR(plain.shade(white, {0.75, 0.5, 0}, n, 0.f, 0.f, false).x, 0.f, 1e-6f);
}

// Bump and normal maps bend the normal by what the picture holds: a flat height or the neutral
// normal (0.5, 0.5, 1) leave it alone; a height ramp tilts it against the slope by
// atan(strength x slope); a normal map's x bends it toward the tangent (where s grows).
TEST(TextureMap, BumpAndNormalMapsBendTheNormal)
{
    const tvkVector n(0, 0, 1), p(0.3, 0.4, 0), none;
    auto map_of = [](std::vector<float> rgb, int w, int h) {
        tvkTexture_map m(std::move(rgb), w, h);
        m.projection = tvkPROJECT_PLANAR_Z; // s = x, t = y
        m.wrap = false;
        return m;
    };
    const tvkTexture_map flat = map_of(std::vector<float>(8 * 8 * 3, 0.6f), 8, 8);
    const tvkTexture_map neutral = map_of({0.5f, 0.5f, 1.f}, 1, 1);
    for (const tvkTexture_map* m : {&flat, &neutral}) {
        const tvkVector out = m->perturb_normal(p, n, 0, 0, false, none, none, m == &neutral, 0.7f);
        EXPECT_NEAR(out.z, 1.0, 1e-9);
    }
    // Heights rising by one across the picture along s: slope 64/63 per unit of s (texel
    // centres at (i + 0.5) / 64 hold i / 63).
    std::vector<float> ramp;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            ramp.insert(ramp.end(), 3, float(x) / 63.f);
    const tvkTexture_map heights = map_of(ramp, 64, 4);
    for (float strength : {0.2f, 0.4f}) {
        const tvkVector out = heights.perturb_normal(p, n, 0, 0, false, none, none, false, strength);
        const double slope = strength * 64.0 / 63.0;
        EXPECT_NEAR(out.x, -slope / std::sqrt(1 + slope * slope), 1e-3) << strength;
        EXPECT_NEAR(out.y, 0.0, 1e-6);
    }
    // The same ramp through texture coordinates whose u grows along y at 2 per unit.
    tvkTexture_map by_uv = map_of(ramp, 64, 4);
    by_uv.projection = tvkPROJECT_UV;
    const tvkVector out = by_uv.perturb_normal(p, n, 0.4f, 0.5f, true, {0, 2, 0}, {-2, 0, 0}, false, 0.2f);
    const double slope = 0.2 * 2 * 64.0 / 63.0;
    EXPECT_NEAR(out.y, -slope / std::sqrt(1 + slope * slope), 1e-3);
    EXPECT_NEAR(out.x, 0.0, 1e-6);
    // Normal map (0.75, 0.5, 1): tangent-space (0.5, 0, 1), bent toward +x by atan(0.5).
    const tvkTexture_map bent = map_of({0.75f, 0.5f, 1.f}, 1, 1);
    const tvkVector b = bent.perturb_normal(p, n, 0, 0, false, none, none, true, 1.f);
    EXPECT_NEAR(b.x, 0.5 / std::sqrt(1.25), 1e-6);
    EXPECT_NEAR(b.z, 1.0 / std::sqrt(1.25), 1e-6);
}

// Filtered bump and normal maps: read over a footprint, the bent normal is the mean of the
// unfiltered normals under it (brute force over a fine grid of the footprint's square). On
// footprints that are exactly a pyramid level's texel it matches closely; at points and widths
// spread over the picture it is on average far nearer than the unfiltered normal at the
// centre, which aliases; a footprint over the whole picture leaves only the picture's lean.
TEST(TextureMap, FilteredBumpAndNormalMapsAverageTheUnfilteredNormal)
{
    const int n = 64;
    const double pi = 3.14159265358979323846;
    std::vector<float> normals, heights;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Bumps 8 and 16 texels apart, with a slow lean so that means are not flat.
            const double a = 2 * pi * (x + 0.5) / 8.0, b = 2 * pi * (y + 0.5) / 16.0;
            const double lean = 2 * pi * (x + 0.5) / n;
            const tvkVector d =
                tvkVector(0.6 * std::cos(a) + 0.2 * std::sin(lean), 0.5 * std::sin(b), 1.0).normalized();
            normals.insert(normals.end(),
                           {float(0.5 + 0.5 * d.x), float(0.5 + 0.5 * d.y), float(0.5 + 0.5 * d.z)});
            heights.insert(heights.end(), 3,
                           float(0.5 + 0.2 * std::sin(a) * std::cos(b) + 0.2 * (x + 0.5) / n));
        }
    const tvkVector up(0, 0, 1);
    auto angle = [](const tvkVector& a, const tvkVector& b) {
        return std::acos(std::clamp(dot(a, b), -1.0, 1.0));
    };
    for (const bool normal_map : {true, false}) {
        tvkTexture_map map(normal_map ? normals : heights, n, n);
        map.projection = tvkPROJECT_PLANAR_Z; // s = x, t = y: one texel is 1/64 unit
        const float strength = normal_map ? 1.f : 0.05f;
        const char* what = normal_map ? "normal map" : "height map";
        auto bent = [&](const tvkVector& p, double footprint) {
            tvkTexture_point at;
            at.p = at.world_p = p;
            at.n = at.world_n = up;
            at.footprint = footprint;
            return map.perturb_normal(at, normal_map, strength);
        };
        auto brute_force = [&](const tvkVector& centre, double width) {
            const int k = 48;
            tvkVector sum;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i)
                    sum += bent(centre + tvkVector((i + 0.5) / k - 0.5, (j + 0.5) / k - 0.5, 0) * width, 0.0);
            return sum.normalized();
        };
        // Centres and widths in texels: a level-2, level-3 and level-4 texel.
        const double aligned[][3] = {{6, 10, 4}, {28, 4, 8}, {40, 24, 16}};
        for (const auto& c : aligned) {
            const tvkVector centre(c[0] / n, c[1] / n, 0);
            EXPECT_LT(angle(bent(centre, c[2] / n), brute_force(centre, c[2] / n)), 0.02)
                << what << " at " << c[0] << "," << c[1] << " over " << c[2] << " texels";
        }
        // Spread points: the mean error over 40 of them. (Between one and a few texels the
        // box pyramid's own aliasing keeps the filtered normal about as far off as the point's.)
        for (const double texels : {8.0, 12.0, 24.0}) {
            double filtered = 0.0, unfiltered = 0.0;
            for (int i = 0; i < 40; ++i) {
                const tvkVector centre(((i * 37) % n + 0.31 * i) / n, ((i * 23) % n + 0.17 * i) / n, 0);
                const tvkVector expected = brute_force(centre, texels / n);
                filtered += angle(bent(centre, texels / n), expected) / 40;
                unfiltered += angle(bent(centre, 0.0), expected) / 40;
            }
            EXPECT_GT(unfiltered, 0.1) << what << ": the point normal must alias over " << texels;
            EXPECT_LT(filtered, 0.25 * unfiltered) << what << " over " << texels << " texels";
        }
        // Over the whole picture the bumps average out: only the lean is left.
        EXPECT_LT(angle(bent({0.3, 0.6, 0}, 1.0), brute_force({0.5, 0.5, 0}, 1.0)), 0.02) << what;
        // A footprint under a texel reads the picture as before.
        const tvkVector p(0.41, 0.27, 0);
        EXPECT_LT(angle(bent(p, 0.5 / n), bent(p, 0.0)), 1e-6) << what;
    }
}

// Without wrap, points outside the picture show the map's default colour, and a label there
// leaves the surface's own colour.
TEST(TextureMap, UnwrappedMapShowsTheDefaultColourOutsideThePicture)
{
    const tvkVector n(0, 0, 1);
    const tvkVectorf below(0.2f, 0.3f, 0.4f);
    tvkTexture_map map(checker(), 2, 2);
    map.projection = tvkPROJECT_PLANAR_Z;
    map.wrap = false;
    map.default_colour = {0.9f, 0.8f, 0.7f};
    tvkTexture_map label(checker(), 2, 2);
    label.set_alpha({1.f, 1.f, 1.f, 1.f});
    label.projection = tvkPROJECT_PLANAR_Z;
    label.wrap = false;
    for (const tvkVector& p : {tvkVector(1.25, 0.25, 0), tvkVector(0.25, -0.5, 0)}) {
        EXPECT_FLOAT_EQ(map.shade(below, p, n, 0, 0, false).x, 0.9f);
        EXPECT_FLOAT_EQ(label.shade(below, p, n, 0, 0, false).z, 0.4f);
    }
    EXPECT_FLOAT_EQ(map.shade(below, {0.25, 0.25, 0}, n, 0, 0, false).x, 1.f); // inside: red texel
    map.wrap = true;
    EXPECT_FLOAT_EQ(map.shade(below, {1.25, 0.25, 0}, n, 0, 0, false).x, 1.f); // repeats
}

// An 8-bit picture kept 8-bit: `channels` bytes a texel over the whole pyramid, and the values
// the image library's float conversion of the same picture gives (the float path): exactly on
// the picture itself, within half an 8-bit step (of sRGB or of coverage) on the smaller levels.
TEST(TextureMap, EightBitPicturesStayEightBitAndReadAsTheFloatPath)
{
    const int w = 13, h = 6; // odd sizes: the pyramid's cells straddle texels
    struct Case {
        const char* what;
        int channels;
        bool srgb; // colour (sRGB-encoded) or data (v / 255)
    } cases[] = {{"label, sRGB", 4, true}, {"colour, sRGB", 3, true}, {"data", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvkImage image(w, h, c.channels, tvkPIXEL_BYTE);
        image.srgb_encoded = c.srgb;
        auto* bytes = static_cast<uint8_t*>(image.data);
        for (size_t i = 0; i < image.data_size(); ++i)
            bytes[i] = uint8_t((i * 7919u + 13u) % 256u);
        if (c.channels == 4)
            for (int i = 0; i < w * h; i += 5)
                bytes[size_t(i) * 4 + 3] = i % 2 ? 0 : 255; // some fully covered and uncovered texels
        // The float path: the picture converted by the image library.
        const std::unique_ptr<tvkImage> floats =
            c.srgb ? tvk_image_to_linear_float(image) : tvk_image_to_float(image);
        const float* f = static_cast<const float*>(floats->data);
        std::vector<float> rgb, alpha;
        for (int i = 0; i < w * h; ++i) {
            rgb.insert(rgb.end(), f + size_t(i) * size_t(c.channels), f + size_t(i) * size_t(c.channels) + 3);
            if (c.channels == 4)
                alpha.push_back(f[size_t(i) * 4 + 3]);
        }
        tvkTexture_map reference(rgb, w, h);
        if (c.channels == 4)
            reference.set_alpha(alpha);
        const tvkTexture_map kept(std::vector<uint8_t>(bytes, bytes + image.data_size()), w, h, c.channels,
                                  c.srgb);

        size_t texels = 0;
        for (int lw = w, lh = h;; lw = std::max(1, lw / 2), lh = std::max(1, lh / 2)) {
            texels += size_t(lw) * size_t(lh);
            if (lw == 1 && lh == 1)
                break;
        }
        ASSERT_EQ(kept.level_count(), reference.level_count());
        EXPECT_EQ(kept.memory_bytes(), texels * size_t(c.channels));
        EXPECT_EQ(reference.memory_bytes(), texels * (c.channels == 4 ? 16u : 12u)); // what floats would take
        EXPECT_EQ(kept.has_alpha(), c.channels == 4);

        uint32_t state = 12345;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1 << 24);
        };
        const float half_step = c.srgb ? 0.0065f : 0.004f; // colour half-step at the top, plus coverage's
        for (float width : {0.f, 1.7f, 3.f, 6.f, 40.f}) {
            for (int i = 0; i < 200; ++i) {
                const float s = next() * 3.f - 1.f, t = next() * 3.f - 1.f;
                float a_ref = -1.f, a_kept = -1.f;
                const tvkVectorf want = reference.sample(s, t, &a_ref, width);
                const tvkVectorf seen = kept.sample(s, t, &a_kept, width);
                for (int k = 0; k < 3; ++k) {
                    if (width == 0.f)
                        EXPECT_EQ(seen[k], want[k]) << s << " " << t << " channel " << k;
                    else
                        EXPECT_NEAR(seen[k], want[k], half_step) << s << " " << t << " width " << width;
                }
                if (width == 0.f)
                    EXPECT_EQ(a_kept, a_ref);
                else
                    EXPECT_NEAR(a_kept, a_ref, 0.5f / 255.f + 1e-6f);
            }
        }
    }
}
