// The non-photoreal surfaces through the path tracer: x-ray glow by 1 - |N.V| over what lies
// behind, cutaway surfaces that camera rays pass and shadows see, wireframe edges and base,
// and the toon contours: the outline at a sphere's silhouette, folds and material borders.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/tvk_camera_rays.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_sample_stream.h"
#include <numbers>

namespace
{

// Unit square in the plane z = 0 (x, y in [0, 1]), turned about the y axis by `degrees`.
tvkRender_mesh square(double degrees)
{
    tvkRender_mesh quad;
    const double c = std::cos(degrees * std::numbers::pi / 180.0),
                 s = std::sin(degrees * std::numbers::pi / 180.0);
    for (const auto& corner :
         {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{1.0, 1.0}, std::pair{0.0, 1.0}})
        quad.vertices.insert(
            quad.vertices.end(),
            {float((corner.first - 0.5) * c), float(corner.second - 0.5), float(-(corner.first - 0.5) * s)});
    quad.triangles = {0, 1, 2, 0, 2, 3};
    return quad;
}

struct One_surface {
    tvkRender_scene scene;
    std::unique_ptr<tvkPath_tracer> tracer;
    tvkRandom random;

    One_surface(const tvkRender_material& material, const tvkRender_mesh& mesh, float sky)
    {
        scene.add_instance(scene.add_mesh(mesh), tvkMatrix(), {scene.add_material(material)});
        std::vector<float> light(8 * 4 * 3, sky);
        scene.set_environment(std::make_shared<tvkEnvironment_map>(light.data(), 8, 4));
        EXPECT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 1;
        tracer = std::make_unique<tvkPath_tracer>(scene, settings);
    }
    tvkVectorf seen(const tvkVector& origin, float* alpha = nullptr)
    {
        return tracer->radiance(origin, {0, 0, -1}, random, alpha);
    }
};

void expect_colour(const tvkVectorf& seen, const tvkVectorf& expected, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(seen[k], expected[k], 1e-5f) << what << " channel " << k;
}

} // namespace

TEST(Nonphotoreal, XrayGlowsByItsAngleAndCastsNoShadow)
{
    tvkRender_material xray;
    xray.kind = tvkRender_material::kXray;
    xray.flat_colour = {0.6f, 0.8f, 1.f};
    for (double degrees : {0.0, 60.0}) {
        One_surface s(xray, square(degrees), 0.25f);
        const float glow = float(1.0 - std::cos(degrees * std::numbers::pi / 180.0));
        expect_colour(s.seen({0, 0, 5}), tvkVectorf(0.25f, 0.25f, 0.25f) + xray.flat_colour * glow, "x-ray");
        EXPECT_EQ(s.scene.transmittance({0, 0, 5}, {0, 0, -1}, 10.0), 1.f);
    }
}

TEST(Nonphotoreal, CutawayPassesCameraRaysButNotShadows)
{
    tvkRender_material cut;
    cut.kind = tvkRender_material::kCutaway;
    cut.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    One_surface s(cut, square(0), 0.25f);
    float alpha = -1.f;
    expect_colour(s.seen({0, 0, 5}, &alpha), {0.25f, 0.25f, 0.25f}, "through the cutaway");
    EXPECT_EQ(alpha, 0.f);
    EXPECT_EQ(s.scene.transmittance({0, 0, 5}, {0, 0, -1}, 10.0), 0.f);
    tvkRender_material solid = cut;
    solid.opacity = 1.f;
    One_surface t(solid, square(0), 0.25f);
    expect_colour(t.seen({0, 0, 5}), {0.5f, 0.5f, 0.5f}, "an opaque cutaway");
}

// Without a camera cone the wire is "width" thousandths of a unit wide.
TEST(Nonphotoreal, WireframeEdgesBaseAndBackSide)
{
    tvkRender_material wire;
    wire.kind = tvkRender_material::kWireframe;
    wire.flat_colour = {0.9f, 0.9f, 0.9f};
    wire.wire_colour = {1.f, 0.f, 0.f};
    wire.back_base_colour = {0.f, 0.f, 0.3f};
    wire.back_wire_colour = {0.f, 0.3f, 0.f};
    wire.base_transmission = {0.5f, 0.5f, 0.5f};
    wire.wire_width = 10.f; // 0.01 units: within 0.005 of an edge
    One_surface s(wire, square(0), 0.2f);
    const tvkVector near_edge(0.497, 0.1, 5), middle(0.2, 0.1, 5), diagonal(0.102, 0.1, 5);
    expect_colour(s.seen(near_edge), wire.wire_colour, "outer edge");
    expect_colour(s.seen(diagonal), wire.wire_colour, "the diagonal is an edge too");
    expect_colour(s.seen(middle), tvkVectorf(0.9f, 0.9f, 0.9f) + tvkVectorf(0.1f, 0.1f, 0.1f),
                  "base over the sky");
    // From behind: the back colours, nothing through.
    auto behind = [&](tvkVector p) {
        p.z = -5;
        return s.tracer->radiance(p, {0, 0, 1}, s.random);
    };
    expect_colour(behind(near_edge), wire.back_wire_colour, "back wire");
    expect_colour(behind(middle), wire.back_base_colour, "back base");
}

// A sphere seen by the scene camera: its middle shows the toon colour; the pixels at its
// silhouette show the contour colour (or the black sky where a sample misses).
TEST(Nonphotoreal, ToonOutlineAtTheSilhouette)
{
    tvkRender_mesh sphere;
    const int rings = 64, segments = 128;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * j / segments;
            const tvkVector n(std::sin(theta) * std::cos(phi), std::cos(theta),
                              std::sin(theta) * std::sin(phi));
            sphere.vertices.insert(sphere.vertices.end(), {float(n.x), float(n.y), float(n.z)});
            sphere.normals.insert(sphere.normals.end(), {float(n.x), float(n.y), float(n.z)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = uint32_t(i * (segments + 1) + j), b = a + uint32_t(segments + 1);
            sphere.triangles.insert(sphere.triangles.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    tvkRender_material toon;
    toon.kind = tvkRender_material::kToon;
    toon.flat_colour = {0.f, 1.f, 0.f};
    toon.wire_colour = {1.f, 0.f, 0.f};
    toon.wire_width = 1.f;
    One_surface s(toon, sphere, 0.f);
    tvkCamera_rays camera;
    ASSERT_TRUE(camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0}));
    camera.set_perspective(22.5, 22.5, 22.5, 22.5);
    camera.set_image_size(64, 64);
    s.scene.set_camera(camera);
    tvkPath_tracer tracer(s.scene, tvkPath_settings{});
    auto pixel = [&](int x) {
        tvkVectorf sum;
        float alpha = 0.f;
        for (uint32_t i = 0; i < 16; ++i) {
            tvkVectorf rgb;
            tracer.pixel_sample(x, 32, i, rgb, alpha);
            sum += rgb / 16.f;
        }
        return sum;
    };
    expect_colour(pixel(32), toon.flat_colour, "middle");
    // The leftmost pixel on the middle row whose centre ray hits the sphere.
    int edge = -1;
    for (int x = 0; x < 32 && edge < 0; ++x) {
        tvkVector o, d;
        camera.generate(x + 0.5, 32.5, 0.5f, 0.5f, o, d);
        tvkSurface_hit hit;
        if (s.scene.intersect(o, d, 100.0, hit))
            edge = x;
    }
    ASSERT_GT(edge, 0);
    const tvkVectorf rim = pixel(edge);
    EXPECT_GT(rim.x, 0.2f);
    EXPECT_LT(rim.y, 0.5f);                     // mostly outline (samples spread over the pixel)
    EXPECT_NEAR(pixel(edge + 4).y, 1.f, 1e-6f); // a few pixels in: the toon colour again
}

// Toon environment shadows: under a wide roof every shadow ray is blocked and the colour
// darkens by the shadow multiplier; in the open it keeps its colour.
TEST(Nonphotoreal, ToonEnvironmentShadows)
{
    tvkRender_material toon;
    toon.kind = tvkRender_material::kToon;
    toon.flat_colour = {0.2f, 0.6f, 1.f};
    toon.opacity = 0.5f; // shadow multiplier
    for (bool roof : {false, true}) {
        tvkRender_scene scene;
        scene.add_instance(scene.add_mesh(square(0)), tvkMatrix(), {scene.add_material(toon)});
        if (roof) {
            tvkRender_mesh wide;
            wide.vertices = {-1000, -1000, 0.5f, 1000, -1000, 0.5f, 1000, 1000, 0.5f, -1000, 1000, 0.5f};
            wide.triangles = {0, 1, 2, 0, 2, 3};
            tvkRender_material grey;
            grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
            scene.add_instance(scene.add_mesh(wide), tvkMatrix(), {scene.add_material(grey)});
        }
        ASSERT_TRUE(scene.build());
        tvkPath_tracer tracer(scene, tvkPath_settings{});
        tvkRandom random;
        for (int i = 0; i < 32; ++i)
            expect_colour(tracer.radiance({0.1, 0.1, 0.25}, {0, 0, -1}, random),
                          toon.flat_colour * (roof ? 0.5f : 1.f), roof ? "under the roof" : "in the open");
    }
}

namespace
{

// Two quads meeting along x = 0 (y in [-1, 1]): the left one for x in [-1, 0], the right one
// for x in [0, 1], folded down about the ridge so that their normals differ by `fold` degrees.
// Triangle slots: 0 on the left, 1 on the right.
tvkRender_mesh folded_card(double fold)
{
    tvkRender_mesh card;
    const float drop = float(std::tan(fold * 0.5 * std::numbers::pi / 180.0));
    card.vertices = {-1, -1, -drop, 0, -1, 0, 0, 1, 0, -1, 1, -drop, 1, -1, -drop, 1, 1, -drop};
    card.triangles = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
    card.triangle_slots = {0, 0, 1, 1};
    return card;
}

} // namespace

// Toon contours against where the edges lie in the picture. A camera at z = 5 looks down at a
// folded card whose ridge runs through the image centre; across a material border or a fold
// sharper than the contour angle, points within half the contour width of the edge (in
// pixels, or in scene units) show the contour colour, points beyond it the toon colour; at a
// flat card's silhouette, points within the whole width inside show it.
TEST(Nonphotoreal, ToonContoursAlongBordersFoldsAndSilhouettes)
{
    struct Case {
        const char* what;
        double fold;        // degrees between the halves' normals
        bool two_materials; // the right half has a toon material of its own
        bool outline, interior, material, in_pixels;
        float width; // pixels, or scene units
        double edge; // world x of the edge looked at
        bool line;   // a line is expected there
    } cases[] = {
        {"material border", 0, true, true, true, true, true, 2.f, 0.0, true},
        {"material border, contour off", 0, true, true, true, false, true, 2.f, 0.0, false},
        {"fold of 90 degrees", 90, false, true, true, true, true, 2.f, 0.0, true},
        {"fold of 40 degrees, below the contour angle", 40, false, true, true, true, true, 2.f, 0.0, false},
        {"fold of 90 degrees, interior contour off", 90, false, true, false, true, true, 2.f, 0.0, false},
        {"material border, width in scene units", 0, true, true, true, true, false, 0.2f, 0.0, true},
        {"silhouette of a flat card", 0, false, true, false, false, true, 3.f, -1.0, true},
        {"silhouette, outline off", 0, false, false, true, true, true, 3.f, -1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvkRender_material left;
        left.kind = tvkRender_material::kToon;
        left.flat_colour = {0.f, 1.f, 0.f};
        left.wire_colour = {1.f, 0.f, 0.f};
        left.wire_width = c.width;
        left.contours.outline = c.outline;
        left.contours.interior = c.interior;
        left.contours.material = c.material;
        left.contours.in_pixels = c.in_pixels;
        left.contours.cos_angle = 0.5f; // 60 degrees
        left.contours.quality = 64;
        tvkRender_material right = left;
        right.flat_colour = {0.f, 0.f, 1.f};
        tvkRender_scene scene;
        const int first = scene.add_material(left);
        const int second = c.two_materials ? scene.add_material(right) : first;
        scene.add_instance(scene.add_mesh(folded_card(c.fold)), tvkMatrix(), {first, second});
        std::vector<float> black(8 * 4 * 3, 0.f);
        scene.set_environment(std::make_shared<tvkEnvironment_map>(black.data(), 8, 4));
        tvkCamera_rays camera;
        ASSERT_TRUE(camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0}));
        camera.set_perspective(22.5, 22.5, 22.5, 22.5);
        camera.set_image_size(64, 64);
        scene.set_camera(camera);
        ASSERT_TRUE(scene.build());
        tvkPath_tracer tracer(scene, tvkPath_settings{});
        tvkRandom random;
        double edge_x = 0.0, unused = 0.0;
        ASSERT_TRUE(camera.pixel_location({c.edge, 0.3, 0}, edge_x, unused));
        const double pixel =
            5.0 * std::tan(22.5 * std::numbers::pi / 180.0) / 32.0;              // scene units at the ridge
        const double half = c.in_pixels ? 0.5 * c.width : 0.5 * c.width / pixel; // in pixels
        const bool silhouette = c.edge != 0.0;
        int lines = 0;
        for (double offset = -8.0; offset <= 8.0; offset += 0.125) {
            // Distance from the edge, in pixels; contours reach `half` each side of a border,
            // twice that inside a silhouette.
            const double inside = silhouette ? offset : std::fabs(offset);
            const double reach = silhouette ? 2.0 * half : half;
            if (silhouette && offset <= 0.05)
                continue; // off the card
            if (std::fabs(inside - reach) < 0.1 * reach)
                continue; // too near the line's border to tell
            tvkVector o, d;
            camera.generate(edge_x + offset, 27.5, 0.5f, 0.5f, o, d);
            tvkSample_stream samples(random);
            const tvkVectorf seen = tracer.radiance(o, d, samples, nullptr, nullptr, nullptr, true);
            const bool expect_line = c.line && inside < reach;
            const tvkVectorf flat = (c.two_materials && offset > 0.0) ? right.flat_colour : left.flat_colour;
            expect_colour(seen, expect_line ? left.wire_colour : flat,
                          expect_line ? "contour" : "toon colour");
            lines += expect_line;
        }
        EXPECT_EQ(lines > 0, c.line); // the case looks where a line would be
    }
}
