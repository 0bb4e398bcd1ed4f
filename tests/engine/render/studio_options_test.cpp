// The studio options of the realtime camera shader as the path tracer renders them: the
// environment as a finite dome (size, height, flatten ground), sharp ground shadows, ground
// illumination and lens samples, each against a value worked out independently.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "render/tvk_environment_dome.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "form_factor.h"
#include "quad_mesh.h"
#include <numbers>

namespace
{

// A latitude-longitude picture made from a function of the direction at each texel centre
// (world up +Y, the picture's centre looking along -Z, as tvkEnvironment_map lays it out).
std::shared_ptr<tvkEnvironment_map> environment_of(const std::function<float(const tvkVector&)>& radiance,
                                                   int width = 128, int height = 64)
{
    std::vector<float> rgb(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            // Rows are stored bottom first: row 0 is the picture's lowest row (the nadir's).
            const double theta = std::numbers::pi * (1.0 - (row + 0.5) / height); // from the zenith
            const double phi = 2 * std::numbers::pi * (x + 0.5) / width;
            const tvkVector d(-std::sin(theta) * std::sin(phi), std::cos(theta),
                              std::sin(theta) * std::cos(phi));
            const float v = radiance(d);
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(row) * size_t(width) + size_t(x)) * 3 + size_t(c)] = v;
        }
    return std::make_shared<tvkEnvironment_map>(rgb.data(), width, height);
}

tvkRender_material diffuse_material(float albedo)
{
    tvkRender_material m;
    m.bsdf.diffuse = {albedo, albedo, albedo};
    return m;
}

// Distance along a ray from inside a sphere to where it leaves it, by bisection.
double leave_sphere(const tvkVector& o, const tvkVector& d, const tvkVector& centre, double radius)
{
    double inside = 0.0, outside = 4.0 * radius;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (inside + outside);
        ((o + d * mid - centre).length() < radius ? inside : outside) = mid;
    }
    return inside;
}

double angle_between(const tvkVector& a, const tvkVector& b)
{
    return std::acos(std::clamp(dot(a.normalized(), b.normalized()), -1.0, 1.0));
}

} // namespace

// The direction a ray sees the environment along: from the dome's centre to where the ray
// leaves the dome (the floor when it is flattened), worked out here by plain geometry.
TEST(EnvironmentDome, LookupDirectionFollowsWhereTheRayLeavesTheDome)
{
    const double radius = 50.0, share = 0.1, floor = -2.0;
    const tvkVector centre(0, floor + share * radius, 0);
    struct Case {
        const char* name;
        bool flatten;
        tvkVector origin, direction;
        bool floor_hit; // expected to leave through the floor
    };
    const Case cases[] = {
        {"down onto the floor", true, {3, 1, -2}, tvkVector(0.3, -1, 0.2).normalized(), true},
        {"up into the sphere", true, {3, 1, -2}, tvkVector(0.2, 0.7, -0.4).normalized(), false},
        {"down, floor far off: the sphere", true, {0, 1, 0}, tvkVector(1, -0.02, 0).normalized(), false},
        {"down without flattening", false, {3, 1, -2}, tvkVector(0.3, -1, 0.2).normalized(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tvkEnvironment_dome dome;
        dome.set(radius, share, floor, c.flatten);
        tvkVector leave;
        if (c.floor_hit)
            leave = c.origin + c.direction * ((floor - c.origin.y) / c.direction.y);
        else
            leave = c.origin + c.direction * leave_sphere(c.origin, c.direction, centre, radius);
        if (c.flatten && !c.floor_hit) {
            ASSERT_GT(leave.y, floor);
        }
        EXPECT_LT(angle_between(dome.lookup_direction(c.origin, c.direction), leave - centre), 1e-6);
        // The centre sees the picture undistorted.
        EXPECT_LT(angle_between(dome.lookup_direction(centre, c.direction), c.direction), 1e-9);
    }
    // Outside the dome (or under its floor) the environment is as far as at infinity.
    tvkEnvironment_dome dome;
    dome.set(radius, share, floor, true);
    const tvkVector d = tvkVector(0.3, -1, 0.2).normalized();
    EXPECT_LT(angle_between(dome.lookup_direction({200, 1, 0}, d), d), 1e-12);
    EXPECT_LT(angle_between(dome.lookup_direction({0, floor - 1, 0}, d), d), 1e-12);
    // Off: the ray's own direction.
    EXPECT_LT(angle_between(tvkEnvironment_dome().lookup_direction({3, 1, -2}, d), d), 1e-12);
}

// A camera looking down at an empty studio floor sees the picture's ground projected onto it,
// directly and in a mirror; diffuse light keeps the environment at infinity.
TEST(EnvironmentDome, CameraAndMirrorRaysSeeTheFlattenedGround)
{
    // Brightness falls with the angle below the horizon: every direction tells its elevation.
    const auto picture = environment_of([](const tvkVector& d) { return float(1.0 + d.y); });
    tvkRender_scene scene;
    tvkRender_mesh mirror;
    // A vertical mirror facing +x at x = -1, from the floor up.
    add_quad(mirror, {-1, 0, 3}, {0, 0, -6}, {0, 3, 0});
    tvkRender_material chrome;
    chrome.bsdf.metal = true;
    chrome.bsdf.specular = {1.f, 1.f, 1.f};
    chrome.bsdf.roughness = 0.f;
    scene.add_instance(scene.add_mesh(mirror), tvkMatrix(), {scene.add_material(chrome)});
    scene.set_environment(picture);
    ASSERT_TRUE(scene.build());
    tvkEnvironment_dome dome;
    dome.set(20.0, 0.05, 0.0, true);
    scene.set_dome(dome);
    const tvkVector centre = dome.centre();
    tvkPath_tracer tracer(scene, tvkPath_settings());
    tvkRandom random;

    // Straight at the floor, away from the mirror.
    const tvkVector o(4, 2, 1), d = tvkVector(0.5, -1, 0.3).normalized();
    const tvkVector floor_point = o + d * (-o.y / d.y);
    const float seen = tracer.radiance(o, d, random).y;
    EXPECT_NEAR(seen, picture->lookup(floor_point - centre).y, 1e-5);
    EXPECT_GT(std::fabs(seen - picture->lookup(d).y), 0.1f) << "the dome must change what is seen";

    // Through the mirror: the reflected ray leaves the mirror and meets the floor.
    const tvkVector toward = tvkVector(-1, -0.25, 0).normalized();
    const tvkVector o2(1, 1, 0);
    const tvkVector at_mirror = o2 + toward * (-2.0 / toward.x);
    const tvkVector reflected(-toward.x, toward.y, toward.z);
    const tvkVector floor2 = at_mirror + reflected * (-at_mirror.y / reflected.y);
    EXPECT_NEAR(tracer.radiance(o2, toward, random).y, picture->lookup(floor2 - centre).y, 1e-4);
}

// Sharp shadows: the environment's share of the ground's shadow comes from one direction,
// the irradiance-weighted mean of the sky, so the penumbra of a broad bright sky vanishes.
TEST(StudioGround, SharpShadowsCastTheSkyFromItsMeanDirection)
{
    // A bright quarter of the sky: above the ground and toward +x.
    const auto sky = [](const tvkVector& d) { return d.y > 0.0 && d.x > 0.0 ? 1.f : 0.f; };
    const auto picture = environment_of(sky, 256, 128);
    // The irradiance-weighted mean direction by brute force: (2/3, pi/3, 0) for this sky.
    const tvkVector expected = tvkVector(2.0 / 3.0, std::numbers::pi / 3.0, 0).normalized();
    EXPECT_LT(angle_between(picture->irradiance_direction({0, 1, 0}), expected), 0.02);

    tvkRender_scene scene;
    tvkRender_mesh occluder;
    add_quad(occluder, {-1, 1, 1}, {2, 0, 0}, {0, 0, -2}); // a 2 x 2 square 1 above the ground
    scene.add_instance(scene.add_mesh(occluder), tvkMatrix(), {scene.add_material(diffuse_material(0.5f))});
    scene.set_environment(picture);
    ASSERT_TRUE(scene.build());
    tvkGround ground;
    ground.enabled = true;
    ground.shadow_samples = 32;
    tvkPath_tracer tracer(scene, tvkPath_settings());

    // The hard shadow is the square moved by -tan(zenith angle) = -x/y of the mean direction.
    const double shift = -expected.x / expected.y;
    struct Point {
        double x;
        bool in_hard_shadow;
    };
    // Inside, outside and in the soft shadow's penumbra beside the hard one.
    const Point points[] = {
        {shift, true}, {shift - 0.8, true}, {shift + 1.3, false}, {shift - 1.3, false}, {4.0, false}};
    for (const Point& point : points) {
        SCOPED_TRACE(point.x);
        const tvkVector o(point.x, 0.5, 0.0), down(0, -1, 0);
        ground.sharp_direction = expected;
        scene.set_ground(ground);
        tvkRandom random;
        random.seed(7);
        float alpha = 0.f;
        double mean_alpha = 0.0;
        for (int i = 0; i < 64; ++i) {
            tracer.radiance(o, down, random, &alpha);
            mean_alpha += alpha / 64.0;
        }
        EXPECT_NEAR(mean_alpha, point.in_hard_shadow ? 1.0 : 0.0, 1e-6);
    }
    // Soft shadows at the penumbra point: partly shadowed, as the sharp ones are not.
    ground.sharp_direction = {0, 0, 0};
    scene.set_ground(ground);
    tvkRandom random;
    float alpha = 0.f;
    double mean_alpha = 0.0;
    for (int i = 0; i < 64; ++i) {
        tracer.radiance({shift + 1.3, 0.5, 0.0}, {0, -1, 0}, random, &alpha);
        mean_alpha += alpha / 64.0;
    }
    EXPECT_GT(mean_alpha, 0.05);
    EXPECT_LT(mean_alpha, 0.95);
}

// A small panel 1.2 above a studio ground point 50 from the origin, nothing between them: the
// ground's shadow rays leave it by an offset that grows with the point's coordinates (1e-3
// there), more than the margin they stop short of the light by, yet they must not find the
// panel itself. The point is unshadowed (alpha 0); nearer the origin it always was.
TEST(StudioGround, AFarGroundPointUnderASmallPanelIsNotShadowedByThePanel)
{
    tvkRender_material glow = diffuse_material(0.f);
    glow.emission = {20.f, 20.f, 20.f};
    for (const double x : {0.0, 50.0}) {
        SCOPED_TRACE(x);
        tvkRender_scene scene;
        tvkRender_mesh panel;
        add_quad(panel, {x - 0.15, 1.2, -0.15}, {0.3, 0, 0}, {0, 0, 0.3}, 0); // faces down
        scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(glow)});
        ASSERT_TRUE(scene.build());
        tvkGround ground;
        ground.enabled = true;
        ground.shadow_samples = 8;
        scene.set_ground(ground);
        tvkPath_tracer tracer(scene, tvkPath_settings());
        tvkRandom random;
        random.seed(5);
        double mean_alpha = 0.0;
        for (int i = 0; i < 16; ++i) {
            float alpha = 1.f;
            tracer.radiance({x + 0.3, 0.5, 0.2}, {0, -1, 0}, random, &alpha);
            mean_alpha += alpha / 16.0;
        }
        EXPECT_EQ(mean_alpha, 0.0);
    }
}

// Ground illumination: the floor sends up the light it shows, darkened by the model's shadow.
// A white plate facing down over the floor under a sky of 1 above and 0.5 below: without it
// the plate sees the lower sky (0.5); with it, the floor under its own shadow.
TEST(StudioGround, GroundIlluminationSendsUpTheShadowedFloor)
{
    const float lower = 0.5f, albedo = 0.8f;
    const double half = 1.0, h = 1.0; // plate [-1, 1]^2 at height 1
    tvkRender_scene scene;
    tvkRender_mesh plate;
    add_quad(plate, {-half, h, -half}, {0, 0, 2 * half}, {2 * half, 0, 0});
    scene.add_instance(scene.add_mesh(plate), tvkMatrix(), {scene.add_material(diffuse_material(albedo))});
    scene.set_environment(environment_of([&](const tvkVector& d) { return d.y > 0.0 ? 1.f : lower; }));
    ASSERT_TRUE(scene.build());
    tvkGround ground;
    ground.enabled = true;
    ground.shadow_samples = 32;
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);

    // The radiance of the plate's centre: the floor's light under it, each floor point's light
    // being lower * (1 - the plate's form factor seen from it), integrated over the floor with
    // the plate centre's cosine kernel h^2 / (pi r^4).
    double shadowed = 0.0;
    const double step = 0.02, reach = 12.0;
    for (double x = -reach + step / 2; x < reach; x += step)
        for (double z = -reach + step / 2; z < reach; z += step) {
            const double r2 = x * x + z * z + h * h;
            const double f = rectangle_form_factor(-half - x, half - x, -half - z, half - z, h);
            shadowed += f * h * h / (std::numbers::pi * r2 * r2) * step * step;
        }
    const double expected = albedo * lower * (1.0 - shadowed);
    ASSERT_LT(expected, 0.8 * albedo * lower) << "the shadow must matter for this test";

    struct Case {
        bool illumination;
        double value;
    };
    for (const Case& c : {Case{false, double(albedo * lower)}, Case{true, expected}}) {
        SCOPED_TRACE(c.illumination);
        ground.illumination = c.illumination;
        scene.set_ground(ground);
        tvkRandom random;
        random.seed(3);
        double sum = 0.0;
        constexpr int kPaths = 6000;
        for (int i = 0; i < kPaths; ++i)
            sum += tracer.radiance({0.01, 0.5, 0.02}, {0, 1, 0}, random).y;
        EXPECT_NEAR(sum / kPaths, c.value, 0.03 * c.value);
    }
}

// Lens samples: a camera sample traces that many lens points, so one sample per pixel already
// shows a defocused edge as the share of the lens that sees it.
TEST(LensSamples, OneCameraSampleAveragesTheLens)
{
    tvkRender_scene scene;
    tvkRender_mesh half_plane;
    add_quad(half_plane, {0, -50, -5}, {50, 0, 0}, {0, 100, 0}); // x >= 0 at depth 5, facing +z
    tvkRender_material white;
    white.kind = tvkRender_material::kConstant;
    white.flat_colour = {1.f, 1.f, 1.f};
    scene.add_instance(scene.add_mesh(half_plane), tvkMatrix(), {scene.add_material(white)});
    constexpr int kSize = 64;
    constexpr double kAperture = 2.0, kFocus = 10.0, kDepth = 5.0, kTan = 0.36397023426620234; // tan 20°
    tvkCamera_rays camera;
    camera.set_frame({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    camera.set_perspective(20.f, 20.f, 20.f, 20.f);
    camera.set_image_size(kSize, kSize);
    camera.set_lens(kAperture, kFocus);
    ASSERT_TRUE(scene.build());

    // A lens point (lx, ly) sees the plane at x = lx (1 - depth/focus) + h depth for the pixel's
    // tangent offset h: white where lx >= c = -h depth / (1 - depth/focus), a segment of the disc.
    auto lens_share = [&](double h) {
        const double c = -h * kDepth / (1.0 - kDepth / kFocus) / kAperture;
        if (c <= -1.0)
            return 1.0;
        if (c >= 1.0)
            return 0.0;
        return (std::acos(c) - c * std::sqrt(1.0 - c * c)) / std::numbers::pi;
    };
    for (int lens_samples : {1, 64}) {
        SCOPED_TRACE(lens_samples);
        camera.set_lens_samples(lens_samples);
        scene.set_camera(camera);
        tvkPath_tracer tracer(scene, tvkPath_settings());
        std::vector<float> rgba;
        ASSERT_TRUE(tracer.render(kSize, kSize, 1, 2, rgba));
        double worst = 0.0;
        for (int x = 12; x < 52; ++x) { // across the blurred edge
            const double h = ((x + 0.5) / kSize * 2.0 - 1.0) * kTan;
            const double value = rgba[(size_t(kSize / 2) * kSize + size_t(x)) * 4];
            worst = std::max(worst, std::fabs(value - lens_share(h)));
        }
        if (lens_samples == 1)
            EXPECT_GT(worst, 0.3) << "one lens point per sample is all or nothing";
        else
            EXPECT_LT(worst, 0.09);
    }
}
