// Procedural textures: deterministic, within their colours, twice the frequency at half the
// scale, and the analytic cases (ramp, curvature, weave colours, noise at lattice points, a
// ramp as a bump).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/tvk_procedural_texture.h"
#include "base/tvk_random.h"
#include "render/tvk_render_scene.h"

namespace
{

using Kind = tvkProcedural_texture::Kind;

const Kind kAll[] = {tvkProcedural_texture::kBrushed,   tvkProcedural_texture::kWorley,
                     tvkProcedural_texture::kWeave,     tvkProcedural_texture::kColourGradient,
                     tvkProcedural_texture::kCurvature, tvkProcedural_texture::kCarbon,
                     tvkProcedural_texture::kGranite,   tvkProcedural_texture::kLeather,
                     tvkProcedural_texture::kMarble,    tvkProcedural_texture::kFractalNoise,
                     tvkProcedural_texture::kNoise,     tvkProcedural_texture::kScratches,
                     tvkProcedural_texture::kWood};

bool woven(Kind k)
{
    return k == tvkProcedural_texture::kBrushed || k == tvkProcedural_texture::kCarbon ||
           k == tvkProcedural_texture::kWeave;
}

tvkProcedural_texture made(Kind kind)
{
    tvkProcedural_texture t(kind);
    t.colour1 = {0.9f, 0.2f, 0.4f};
    t.colour2 = {0.1f, 0.7f, 0.4f};
    t.colour3 = {0.3f, 0.3f, 0.3f};
    t.scale = 0.37f;
    t.surface.projection = tvkPROJECT_PLANAR_Z;
    t.surface.scale_u = t.surface.scale_v = 0.37f;
    return t;
}

tvkTexture_point at_point(const tvkVector& p, float curvature = 0.f)
{
    tvkTexture_point at;
    at.p = at.world_p = p;
    at.n = at.world_n = {0, 0, 1};
    at.curvature = curvature;
    return at;
}

} // namespace

TEST(ProceduralTexture, DeterministicWithinItsColoursAndScaled)
{
    tvkRandom random;
    for (Kind kind : kAll) {
        const tvkProcedural_texture t = made(kind);
        tvkProcedural_texture half = made(kind);
        half.scale *= 0.5f;
        half.surface.scale_u *= 0.5f;
        half.surface.scale_v *= 0.5f;
        float low = 1.f, high = 0.f;
        for (int i = 0; i < 300; ++i) {
            const tvkVector p(4 * random.next_uniform() - 2, 4 * random.next_uniform() - 2,
                              woven(kind) ? 0.0 : random.next_uniform());
            const float curvature = 200 * random.next_uniform() - 100;
            const tvkTexture_point at = at_point(p, curvature);
            const float f = t.pattern(at);
            EXPECT_EQ(f, t.pattern(at_point(p, curvature))) << kind;
            EXPECT_GE(f, 0.f) << kind;
            EXPECT_LE(f, 1.f) << kind;
            low = std::min(low, f);
            high = std::max(high, f);
            const tvkVectorf c = t.colour(at);
            for (int k = 0; k < 3; ++k) {
                const float lo =
                    kind == tvkProcedural_texture::kWeave ? 0.f : std::min(t.colour1[k], t.colour2[k]);
                const float hi = std::max(
                    {t.colour1[k], t.colour2[k], kind == tvkProcedural_texture::kWeave ? t.colour3[k] : 0.f});
                EXPECT_GE(c[k], lo - 1e-6f) << kind;
                EXPECT_LE(c[k], hi + 1e-6f) << kind;
            }
            // Half the scale: the pattern at p is the one at 2 p before (curvature aside).
            if (kind != tvkProcedural_texture::kCurvature && kind != tvkProcedural_texture::kColourGradient) {
                EXPECT_NEAR(half.pattern(at_point(p * 0.5)), f, 1e-5f) << kind << " at " << p.x << "," << p.y;
            }
        }
        if (kind != tvkProcedural_texture::kColourGradient) {
            EXPECT_GT(high - low, 0.2f) << "kind " << kind << " has no pattern";
        }
    }
}

TEST(ProceduralTexture, AnalyticCases)
{
    // Ramp along texture-space y, then clamped.
    tvkProcedural_texture ramp = made(tvkProcedural_texture::kColourGradient);
    ramp.direction = 1;
    const tvkVectorf c = ramp.colour(at_point({5, 0.3, 7}));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c[k], ramp.colour1[k] * 0.7f + ramp.colour2[k] * 0.3f, 1e-6f);
    EXPECT_EQ(ramp.pattern(at_point({0, 4, 0})), 1.f);
    ramp.direction = 0;
    EXPECT_NEAR(ramp.pattern(at_point({0.25, 4, 0})), 0.25f, 1e-6f);

    // Curvature: a sphere of the radius reaches colour2, flat is half-way, concave colour1.
    tvkProcedural_texture bend = made(tvkProcedural_texture::kCurvature);
    bend.parameter1 = 0.5f;
    EXPECT_NEAR(bend.pattern(at_point({}, 2.f)), 1.f, 1e-6f);
    EXPECT_NEAR(bend.pattern(at_point({}, 0.f)), 0.5f, 1e-6f);
    EXPECT_NEAR(bend.pattern(at_point({}, -1.f)), 0.25f, 1e-6f);

    // Noise is 0 at lattice points: the noise textures are 0.5 there.
    for (const tvkVector& p : {tvkVector(0, 0, 0), tvkVector(3, -2, 7)})
        EXPECT_NEAR(tvk_gradient_noise(p), 0.0, 1e-12);
    tvkProcedural_texture noise = made(tvkProcedural_texture::kNoise);
    noise.scale = 1.f;
    EXPECT_NEAR(noise.pattern(at_point({2, 5, 1})), 0.5f, 1e-6f);

    // Weave: 8 threads a repeat (unit scale); a gap between threads shows the gap colour, the
    // middle of a thread on top its own colour.
    tvkProcedural_texture weave = made(tvkProcedural_texture::kWeave);
    weave.surface.scale_u = weave.surface.scale_v = 1.f;
    weave.parameter1 = 0.5f; // threads half a cell wide
    auto expect = [](const tvkVectorf& seen, const tvkVectorf& wanted, const char* what) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], wanted[k], 1e-6f) << what;
    };
    expect(weave.colour(at_point({0.0 / 8, 0.0 / 8, 0})), weave.colour3, "gap");
    // Cell (0, 0): u over v. The u thread's middle is t = 0.5 / 8, away from the v thread.
    expect(weave.colour(at_point({0.9 / 8, 0.5 / 8, 0})), weave.colour1, "u thread");
    // Cell (1, 0): v over u; the v thread's middle is s = 1.5 / 8.
    expect(weave.colour(at_point({1.5 / 8, 0.9 / 8, 0})), weave.colour2, "v thread");
}

// A ramp of slope one per unit in a bump slot tilts the normal by atan(height x strength).
TEST(ProceduralTexture, RampBumpTiltsTheNormal)
{
    tvkProcedural_texture ramp = made(tvkProcedural_texture::kColourGradient);
    ramp.direction = 1;
    for (float height : {0.2f, 0.5f}) {
        ramp.bump_height = height;
        const tvkVector n = ramp.perturb_normal(at_point({0.1, 0.5, 0}), 2.f);
        const double slope = 2.0 * height;
        EXPECT_NEAR(n.y, -slope / std::sqrt(1 + slope * slope), 1e-4) << height; // float pattern values
        EXPECT_NEAR(n.x, 0.0, 1e-9);
    }
}

// Curvature from the mesh's normals: a triangle of a sphere of radius 2 with its exact normals
// shows the colour of curvature 1/2 through the render scene.
TEST(ProceduralTexture, CurvatureComesFromTheMeshNormals)
{
    tvkRender_scene scene;
    tvkRender_mesh patch;
    const double r = 2.0;
    const tvkVector corners[3] = {tvkVector(0.1, 0.0, 1).normalized() * r,
                                  tvkVector(-0.1, 0.1, 1).normalized() * r,
                                  tvkVector(-0.1, -0.1, 1).normalized() * r};
    for (const tvkVector& p : corners) {
        patch.vertices.insert(patch.vertices.end(), {float(p.x), float(p.y), float(p.z)});
        const tvkVector n = p / r;
        patch.normals.insert(patch.normals.end(), {float(n.x), float(n.y), float(n.z)});
    }
    patch.triangles = {0, 1, 2};
    auto bend = std::make_shared<tvkProcedural_texture>(tvkProcedural_texture::kCurvature);
    bend->colour1 = {0, 0, 0};
    bend->colour2 = {1, 1, 1};
    bend->parameter1 = 1.f; // half of the sphere's radius: pattern 0.5 + 0.5 x 0.5
    tvkRender_material material;
    material.colour_procedural = scene.add_procedural(bend);
    scene.add_instance(scene.add_mesh(patch), tvkMatrix(), {scene.add_material(material)});
    ASSERT_TRUE(scene.build());
    tvkSurface_hit hit;
    ASSERT_TRUE(scene.intersect({0, 0, 5}, {0, 0, -1}, 100.0, hit));
    EXPECT_NEAR(scene.shading_bsdf(scene.material(hit.material), hit).diffuse.x, 0.75f, 2e-3f);
}

// Points far out or not finite have no pattern (value 0: colour1, the weave's gap colour)
// instead of undefined lattice cells.
TEST(ProceduralTexture, FarAndNonFinitePointsGiveTheFirstColour)
{
    const double nan = std::nan("");
    for (Kind kind : kAll) {
        const tvkProcedural_texture t = made(kind);
        for (const tvkVector& p : {tvkVector(nan, 0, 0), tvkVector(1e30, 0, 0), tvkVector(0, -1e12, 0)}) {
            EXPECT_EQ(t.pattern(at_point(p)), 0.f) << kind;
            const tvkVectorf c = t.colour(at_point(p));
            const tvkVectorf expected = kind == tvkProcedural_texture::kWeave ? t.colour3 : t.colour1;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(c[k], expected[k]) << kind;
        }
    }
}

// Footprint filtering against a brute-force average of the unfiltered pattern over the
// footprint's disc (uniform random points): a footprint far below a detail is the point
// itself; one that covers a thousand details in every direction (a far or grazing view of a
// fine pattern) gives the pattern's mean; one of a detail and a half lies nearer the local
// average than the point's own colour does (a few samples cannot match it exactly).
TEST(ProceduralTexture, FootprintAveragesThePattern)
{
    tvkRandom random;
    auto disc_average = [&](const tvkProcedural_texture& t, const tvkVector& centre, double width, int n) {
        double sum[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < n; ++i) {
            double x, y;
            do {
                x = 2.0 * random.next_uniform() - 1.0;
                y = 2.0 * random.next_uniform() - 1.0;
            } while (x * x + y * y > 1.0);
            const tvkVectorf c = t.point_colour(at_point(centre + tvkVector(x, y, 0) * (0.5 * width)));
            for (int k = 0; k < 3; ++k)
                sum[k] += c[k];
        }
        return tvkVectorf(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
    };
    auto distance = [](const tvkVectorf& a, const tvkVectorf& b) {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
    };
    const tvkVector centre(0.31, -0.77, 0.2123); // not on a lattice plane of the solid patterns
    for (Kind kind : kAll) {
        if (kind == tvkProcedural_texture::kColourGradient || kind == tvkProcedural_texture::kCurvature)
            continue; // a ramp and the curvature have nothing to average
        SCOPED_TRACE(int(kind));
        tvkProcedural_texture t = made(kind);
        t.scale = t.surface.scale_u = t.surface.scale_v = 0.05f; // a fine pattern
        t.prepare();
        // Details per unit of footprint.
        tvkTexture_point unit = at_point(centre);
        unit.footprint = 1.0;
        double finest = 0.0, coarsest = 0.0;
        t.footprint_details(unit, finest, coarsest);
        ASSERT_GT(coarsest, 0.0);
        ASSERT_GE(finest, coarsest);

        tvkTexture_point at = at_point(centre);
        at.footprint = 0.1 / finest;
        const tvkVectorf sharp = t.colour(at), point = t.point_colour(at);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sharp[k], point[k]) << "a tenth of a detail";

        at.footprint = 1000.0 / coarsest;
        const tvkVectorf far = t.colour(at), brute = disc_average(t, centre, at.footprint, 20000);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(far[k], brute[k], 0.03f) << "1000 details, channel " << k;
            EXPECT_EQ(far[k], t.mean_colour()[k]);
        }
        if (kind == tvkProcedural_texture::kBrushed)
            continue; // streaks: a few details across the finest direction are many along them
        double filtered_error = 0.0, point_error = 0.0;
        for (int i = 0; i < 30; ++i) {
            tvkTexture_point near = at_point(centre + tvkVector(0.37 * i, 0.11 * i, 0.0));
            near.footprint = 1.5 / coarsest;
            const tvkVectorf local = disc_average(t, near.p, near.footprint, 2000);
            filtered_error += distance(t.colour(near), local);
            point_error += distance(t.point_colour(near), local);
        }
        EXPECT_LT(filtered_error, 0.5 * point_error) << "a detail and a half";
    }
}

// A procedural bump seen over a wide footprint flattens: the mean of its bent normals over a
// disc of a thousand details (brute force) is the surface's own normal, and so is the bump's
// filtered normal there; a footprint of a tenth of a detail bends it as the point does.
TEST(ProceduralTexture, WideFootprintFlattensTheBump)
{
    tvkProcedural_texture noise = made(tvkProcedural_texture::kNoise);
    noise.scale = 0.05f;
    noise.bump_height = 0.05f;
    noise.prepare();
    const tvkVector centre(0.31, -0.77, 0.2123);
    tvkTexture_point unit = at_point(centre);
    unit.footprint = 1.0;
    double finest = 0.0, coarsest = 0.0;
    noise.footprint_details(unit, finest, coarsest);
    ASSERT_GT(coarsest, 0.0);

    tvkTexture_point at = at_point(centre);
    const tvkVector sharp = noise.perturb_normal(at, 1.f);
    ASSERT_LT(sharp.z, 0.99); // the bump bends it
    at.footprint = 0.1 / finest;
    const tvkVector near = noise.perturb_normal(at, 1.f);
    EXPECT_EQ(near.x, sharp.x);
    EXPECT_EQ(near.y, sharp.y);

    at.footprint = 1000.0 / coarsest;
    tvkRandom random;
    tvkVector sum;
    for (int i = 0; i < 4000; ++i) {
        double x, y;
        do {
            x = 2.0 * random.next_uniform() - 1.0;
            y = 2.0 * random.next_uniform() - 1.0;
        } while (x * x + y * y > 1.0);
        sum += noise.perturb_normal(at_point(centre + tvkVector(x, y, 0) * (0.5 * at.footprint)), 1.f);
    }
    const tvkVector mean = sum.normalized();
    EXPECT_NEAR(mean.z, 1.0, 1e-3);
    const tvkVector far = noise.perturb_normal(at, 1.f);
    EXPECT_NEAR(far.x, mean.x, 0.03);
    EXPECT_NEAR(far.y, mean.y, 0.03);
    EXPECT_EQ(far.z, 1.0);
}

// A colour gradient on a square that slides 0.5 along x over the shutter: at each share the
// colour at a world point is the one a still square placed where that share puts it shows there
// (the pattern moves with the object instead of sliding over it).
TEST(ProceduralTexture, APatternMovesWithItsMovingObject)
{
    auto gradient = std::make_shared<tvkProcedural_texture>(made(tvkProcedural_texture::kColourGradient));
    gradient->direction = 0;
    auto square_scene = [&](tvkRender_scene& scene, double open_x, double close_x) {
        tvkRender_mesh square;
        square.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        square.triangles = {0, 1, 2, 0, 2, 3};
        tvkRender_material material;
        material.colour_procedural = scene.add_procedural(gradient);
        tvkMatrix open, close;
        open.m[3][0] = open_x;
        close.m[3][0] = close_x;
        const int instance = scene.add_instance(scene.add_mesh(square), open, {scene.add_material(material)});
        scene.set_instance_motion(instance, close);
        return scene.build();
    };
    tvkRender_scene moving;
    ASSERT_TRUE(square_scene(moving, 0.0, 0.5));
    for (float share : {0.f, 0.5f, 1.f}) {
        tvkRender_scene still;
        ASSERT_TRUE(square_scene(still, 0.5 * share, 0.5 * share));
        tvkSurface_hit a, b;
        ASSERT_TRUE(moving.intersect({0.8, 0.5, 5}, {0, 0, -1}, 100.0, a, 0.0, share));
        ASSERT_TRUE(still.intersect({0.8, 0.5, 5}, {0, 0, -1}, 100.0, b));
        const tvkVectorf seen = moving.shading_bsdf(moving.material(a.material), a).diffuse;
        const tvkVectorf wanted = still.shading_bsdf(still.material(b.material), b).diffuse;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], wanted[k], 1e-5f) << "share " << share;
    }
    // The gradient does change over the square, so a sliding pattern would be seen.
    tvkRender_scene still;
    ASSERT_TRUE(square_scene(still, 0.0, 0.0));
    tvkSurface_hit a, b;
    ASSERT_TRUE(still.intersect({0.8, 0.5, 5}, {0, 0, -1}, 100.0, a));
    ASSERT_TRUE(still.intersect({0.3, 0.5, 5}, {0, 0, -1}, 100.0, b));
    EXPECT_GT(std::fabs(still.shading_bsdf(still.material(a.material), a).diffuse.x -
                        still.shading_bsdf(still.material(b.material), b).diffuse.x),
              0.01f);
}
