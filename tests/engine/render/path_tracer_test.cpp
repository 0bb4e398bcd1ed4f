#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/tvk_bsdf.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_sample_stream.h"
#include "render/tvk_toon_contour.h"
#include "base/tvk_random.h"
#include "base/tvk_ray.h"
#include "math/tvk_matrix.h"
#include "form_factor.h"
#include "quad_mesh.h"
#include <numbers>

namespace
{

// UV sphere of radius r at the origin, outward winding, with vertex normals.
tvkRender_mesh sphere(double r, int stacks = 48, int slices = 96)
{
    tvkRender_mesh mesh;
    for (int i = 0; i <= stacks; ++i) {
        const double theta = std::numbers::pi * i / stacks;
        for (int j = 0; j <= slices; ++j) {
            const double phi = 2 * std::numbers::pi * j / slices;
            const double n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                 std::sin(theta) * std::sin(phi)};
            for (int a = 0; a < 3; ++a) {
                mesh.vertices.push_back(float(r * n[a]));
                mesh.normals.push_back(float(n[a]));
            }
        }
    }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint32_t a = uint32_t(i * (slices + 1) + j), b = a + 1, c = a + uint32_t(slices + 1),
                           d = c + 1;
            // Counter-clockwise seen from outside.
            mesh.triangles.insert(mesh.triangles.end(), {a, b, c, b, d, c});
        }
    return mesh;
}

std::shared_ptr<tvkEnvironment_map> constant_environment(float value)
{
    std::vector<float> rgb(16 * 8 * 3, value);
    return std::make_shared<tvkEnvironment_map>(rgb.data(), 16, 8);
}

// Mean radiance of many paths along one ray.
tvkVectorf average(const tvkPath_tracer& tracer, const tvkVector& o, const tvkVector& d, int n)
{
    tvkRandom random;
    random.seed(99);
    tvkVectorf sum;
    for (int i = 0; i < n; ++i)
        sum += tracer.radiance(o, d, random);
    return sum / float(n);
}

tvkRender_material diffuse(float albedo)
{
    tvkRender_material m;
    m.bsdf.diffuse = {albedo, albedo, albedo};
    return m;
}

} // namespace

// A Lambert surface under a uniform sky of radiance L returns albedo * L: a closed sphere sees
// only the sky; a plane seen from above sees it over its whole upper hemisphere.
TEST(PathTracer, LambertFurnaceTable)
{
    const float sky = 2.f;
    for (float albedo : {0.f, 0.2f, 0.5f, 0.8f, 1.f}) {
        for (bool use_sphere : {true, false}) {
            tvkRender_scene scene;
            const int material = scene.add_material(diffuse(albedo));
            tvkRender_mesh mesh;
            if (use_sphere)
                mesh = sphere(1.0);
            else
                add_quad(mesh, {-1000, 0, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);
            scene.add_instance(scene.add_mesh(mesh), tvkMatrix(), {material});
            scene.set_environment(constant_environment(sky));
            ASSERT_TRUE(scene.build());
            tvkPath_tracer tracer(scene, tvkPath_settings());
            const tvkVector origin = use_sphere ? tvkVector(0.1, 0.2, 5) : tvkVector(0, 1, 0);
            const tvkVector direction = use_sphere ? tvkVector(0, 0, -1) : tvkVector(0.2, -1, 0.1);
            const tvkVectorf l = average(tracer, origin, direction, 4000);
            EXPECT_NEAR(l.y, albedo * sky, 0.03f * sky)
                << (use_sphere ? "sphere" : "plane") << " albedo " << albedo;
        }
    }
}

TEST(PathTracer, WhiteMetalSphereInAUniformEnvironmentNeitherGainsNorLoses)
{
    tvkRender_scene scene;
    tvkRender_material metal;
    metal.bsdf.specular = {1, 1, 1};
    metal.bsdf.metal = true;
    metal.bsdf.roughness = 0.f; // a perfect mirror keeps all the energy
    scene.add_instance(scene.add_mesh(sphere(1.0)), tvkMatrix(), {scene.add_material(metal)});
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    for (double x : {0.0, 0.5, 0.9})
        EXPECT_NEAR(average(tracer, {x, 0.1, 5}, {0, 0, -1}, 500).y, 1.f, 0.01f) << "at x = " << x;
}

TEST(PathTracer, SmoothGlassSphereInAUniformEnvironmentNeitherGainsNorLoses)
{
    tvkRender_scene scene;
    tvkRender_material glass;
    glass.bsdf.specular = {1, 1, 1};
    glass.bsdf.transmission = {1, 1, 1};
    glass.bsdf.ior = 1.5f;
    const int material = scene.add_material(glass);
    scene.add_instance(scene.add_mesh(sphere(1.0)), tvkMatrix(), {material});
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 40;
    tvkPath_tracer tracer(scene, settings);
    // Through the middle, off-centre and near the silhouette (internal reflections matter).
    for (double x : {0.0, 0.3, 0.95}) {
        const tvkVectorf l = average(tracer, {x, 0.1, 5}, {0, 0, -1}, 2000);
        EXPECT_NEAR(l.y, 1.f, 0.01f) << "at x = " << x;
    }
}

TEST(PathTracer, PointLightOverAPlaneGivesTheInverseSquareIrradiance)
{
    tvkRender_scene scene;
    tvkRender_mesh floor;
    add_quad(floor, {-50, 0, 50}, {100, 0, 0}, {0, 0, -100}, 0); // faces +y
    const int material = scene.add_material(diffuse(0.8f));
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {material});
    scene.add_point_light({{0, 2, 0}, {10, 10, 10}});
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    const tvkVectorf l = average(tracer, {0.0, 1, 0.0001}, {0, -1, 0}, 64);
    // L = albedo / pi * I / h^2 at the foot of the light.
    EXPECT_NEAR(l.y, 0.8 / std::numbers::pi * 10.0 / 4.0, 1e-3);
}

TEST(PathTracer, FloorInsideAGlowingBoxSeesEmittersEverywhere)
{
    // Unit box: the floor reflects, the five other walls emit 1 toward the inside.
    tvkRender_scene scene;
    tvkRender_mesh box;
    add_quad(box, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, 0); // floor, faces +y
    add_quad(box, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 1);  // ceiling, faces -y
    add_quad(box, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);  // back (z = 0), faces +z
    add_quad(box, {1, 0, 1}, {-1, 0, 0}, {0, 1, 0}, 1); // front (z = 1), faces -z
    add_quad(box, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 1); // left (x = 0), faces +x
    add_quad(box, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1);  // right (x = 1), faces -x
    const int floor_material = scene.add_material(diffuse(0.6f));
    tvkRender_material glow;
    glow.emission = {1, 1, 1};
    const int glow_material = scene.add_material(glow);
    scene.add_instance(scene.add_mesh(box), tvkMatrix(), {floor_material, glow_material});
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    const tvkVectorf l = average(tracer, {0.4, 0.9, 0.55}, tvkVector(0.1, -1, 0.05), 6000);
    EXPECT_NEAR(l.y, 0.6f, 0.02f);
    // The walls themselves are seen directly.
    EXPECT_NEAR(average(tracer, {0.5, 0.5, 0.5}, {0, 1, 0}, 16).y, 1.f, 1e-4f);
}

TEST(PathTracer, RenderedImageIsBottomUpWithAlphaCoverage)
{
    tvkRender_scene scene;
    const int material = scene.add_material(diffuse(0.5f));
    tvkRender_mesh quad;
    // A quad covering the top half of the view only.
    add_quad(quad, {-10, 0, -5}, {20, 0, 0}, {0, 10, 0}, 0);
    scene.add_instance(scene.add_mesh(quad), tvkMatrix(), {material});
    scene.add_point_light({{0, 1, 5}, {20, 20, 20}});
    tvkCamera_rays camera;
    camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0});
    camera.set_perspective(30.f, 30.f, 30.f, 30.f);
    camera.set_image_size(8, 8);
    scene.set_camera(camera);
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    std::vector<float> rgba;
    ASSERT_TRUE(tracer.render(8, 8, 2, 3, rgba));
    const float top_row_alpha = rgba[(size_t(7) * 8 + 3) * 4 + 3]; // last row in memory = top
    const float bottom_row_alpha = rgba[(size_t(0) * 8 + 3) * 4 + 3];
    EXPECT_EQ(top_row_alpha, 1.f);
    EXPECT_EQ(bottom_row_alpha, 0.f);
    EXPECT_GT(rgba[(size_t(7) * 8 + 3) * 4 + 1], 0.f);
}

TEST(PathTracer, StopRequestEndsTheRender)
{
    tvkRender_scene scene;
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    std::atomic<bool> stop{true};
    std::vector<float> rgba;
    EXPECT_FALSE(tracer.render(16, 16, 1, 2, rgba, &stop));
    EXPECT_EQ(rgba.size(), size_t(16 * 16 * 4));
}

TEST(PathTracer, CameraRaysThatMissSeeTheBackplateFittedToTheView)
{
    tvkRender_scene scene;
    tvkCamera_rays camera;
    camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0});
    camera.set_perspective(30.f, 30.f, 20.f, 20.f);
    camera.set_image_size(20, 10);
    scene.set_camera(camera);
    // Two pixels, bottom row first: red on the left, green on the right.
    scene.set_backplate({1, 0, 0, 0, 1, 0}, 2, 1);
    scene.set_environment(constant_environment(0.25f));
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    tvkRandom random;
    tvkVector o, d;
    // Image positions 2 and 17 of 20 fall beyond the picture's pixel centres: the edge pixels.
    camera.generate(2, 5, 0.5f, 0.5f, o, d);
    const tvkVectorf left = tracer.radiance(o, d, random);
    camera.generate(17, 5, 0.5f, 0.5f, o, d);
    const tvkVectorf right = tracer.radiance(o, d, random);
    EXPECT_EQ(left.x, 1.f);
    EXPECT_EQ(left.y, 0.f);
    EXPECT_EQ(right.y, 1.f);
    EXPECT_EQ(right.x, 0.f);
    // Between them the plate is filtered: at x = 8.5 / 20 the picture position is 0.85 - 0.5
    // pixels past the red centre, so 65 % red and 35 % green.
    camera.generate(8.5, 5, 0.5f, 0.5f, o, d);
    const tvkVectorf between = tracer.radiance(o, d, random);
    EXPECT_NEAR(between.x, 0.65f, 1e-4f);
    EXPECT_NEAR(between.y, 0.35f, 1e-4f);
}

// The studio ground shows the background with the model's shadow laid on it.
TEST(PathTracer, StudioGroundShowsBackgroundAndShadowsAsAlpha)
{
    tvkRender_scene scene;
    tvkRender_mesh occluder;
    add_quad(occluder, {-1, 1, 1}, {2, 0, 0}, {0, 0, -2}, 0); // a square 1 unit above the ground
    scene.add_instance(scene.add_mesh(occluder), tvkMatrix(), {scene.add_material(diffuse(0.5f))});
    scene.add_point_light({{0, 5, 0}, {10, 10, 10}});
    scene.set_background({1.f, 1.f, 1.f});
    ASSERT_TRUE(scene.build());
    tvkGround ground;
    ground.enabled = true;
    ground.height = 0.0;
    ground.shadow_colour = {0.2f, 0.f, 0.f};
    scene.set_ground(ground);
    tvkPath_tracer tracer(scene, tvkPath_settings());
    tvkRandom random;
    float alpha = -1.f;
    // Straight below the square: fully in its shadow.
    const tvkVectorf shadowed = tracer.radiance({0.05, 0.5, 0.05}, {0, -1, 0}, random, &alpha);
    EXPECT_FLOAT_EQ(shadowed.x, 0.2f);
    EXPECT_FLOAT_EQ(shadowed.y, 0.f);
    EXPECT_FLOAT_EQ(alpha, 1.f);
    // Far to the side: the plain background, transparent.
    const tvkVectorf open = tracer.radiance({30, 0.5, 0}, {0, -1, 0.01}, random, &alpha);
    EXPECT_FLOAT_EQ(open.y, 1.f);
    EXPECT_FLOAT_EQ(alpha, 0.f);
    // Looking up the ground plays no part.
    tracer.radiance({30, 0.5, 0}, {0, 1, 0}, random, &alpha);
    EXPECT_FLOAT_EQ(alpha, 0.f);
}

namespace
{

// A unit sphere resting on a ground quad under a uniform sky, seen from the front, with a
// camera of the given image size: every pixel sees a surface, so furnace values are known.
struct Sky_lit_sphere {
    tvkRender_scene scene;
    Sky_lit_sphere(int width, int height, float albedo, float sky)
    {
        const int material = scene.add_material(diffuse(albedo));
        tvkRender_mesh ground;
        add_quad(ground, {-1000, -1, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);
        scene.add_instance(scene.add_mesh(ground), tvkMatrix(), {material});
        scene.add_instance(scene.add_mesh(sphere(1.0, 24, 48)), tvkMatrix(), {material});
        scene.set_environment(constant_environment(sky));
        tvkCamera_rays camera;
        camera.set_frame({0, 1.5, 4}, tvkVector(0, -0.6, -1).normalized(), {0, 1, 0});
        camera.set_perspective(25.f, 25.f, 25.f * float(height) / float(width),
                               25.f * float(height) / float(width));
        camera.set_image_size(width, height);
        scene.set_camera(camera);
    }
};

double mean_squared_error(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            sum +=
                (double(a[i + size_t(c)]) - b[i + size_t(c)]) * (double(a[i + size_t(c)]) - b[i + size_t(c)]);
    return sum / double(a.size() / 4 * 3);
}

} // namespace

// Pixel filters change where samples land, never how much light a pixel gets: a white
// furnace (albedo 1 everywhere, every pixel on a surface) stays at the sky's radiance.
TEST(PathTracer, FurnaceHoldsWithEveryPixelFilter)
{
    for (const char* filter : {"box", "triangle", "gauss", "mitchell"}) {
        Sky_lit_sphere fixture(8, 8, 1.f, 0.5f);
        ASSERT_TRUE(fixture.scene.build());
        tvkPath_settings settings;
        settings.max_depth = 200;
        settings.russian_roulette_depth = 200; // an unbiased furnace needs no early end
        settings.filter = tvkFilter_sampler(filter, 2.f);
        tvkPath_tracer tracer(fixture.scene, settings);
        std::vector<float> rgba;
        ASSERT_TRUE(tracer.render(8, 8, 16, 2, rgba));
        double mean = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            mean += rgba[i + 1];
        mean /= 64.0;
        EXPECT_NEAR(mean, 0.5, 0.01) << filter;
        EXPECT_NEAR(rgba[(3 * 8 + 3) * 4 + 3], 1.f, 1e-5) << filter; // alpha of a covered pixel
    }
}

// The image depends on neither the number of threads nor the order pixels are traced in, and
// samples drawn in four groups of 16 add up to the 64 of one render.
TEST(PathTracer, SamplesAreTheSameWhateverThreadsOrGroups)
{
    Sky_lit_sphere fixture(12, 8, 0.7f, 1.f);
    ASSERT_TRUE(fixture.scene.build());
    tvkPath_settings settings;
    settings.filter = tvkFilter_sampler("gauss", 2.f);
    tvkPath_tracer tracer(fixture.scene, settings);
    std::vector<float> one, eight;
    ASSERT_TRUE(tracer.render(12, 8, 64, 1, one));
    ASSERT_TRUE(tracer.render(12, 8, 64, 8, eight));
    EXPECT_EQ(one, eight);

    for (int y : {0, 5})
        for (int x : {2, 11}) {
            tvkVectorf sum;
            float weights = 0.f;
            for (int group : {3, 1, 0, 2})
                for (int s = 16 * group; s < 16 * group + 16; ++s) {
                    tvkVectorf rgb;
                    float alpha;
                    const float weight = tracer.pixel_sample(x, y, uint32_t(s), rgb, alpha);
                    sum += rgb * weight;
                    weights += weight;
                }
            const float* pixel = &one[(size_t(7 - y) * 12 + size_t(x)) * 4];
            EXPECT_FLOAT_EQ(weights, 64.f);
            EXPECT_NEAR(sum.y / 64.f, pixel[1], 1e-5f * std::max(1.f, pixel[1])) << x << "," << y;
        }
}

// render() traces each sample's camera rays of a block of pixels together; every pixel must
// still be the sum of its samples traced one by one, at the image's edges (partial blocks) and
// where rays miss everything, with the scene's instances flattened or not.
TEST(PathTracer, BlocksOfCameraRaysGiveThePixelsOfSingleSamples)
{
    for (bool flatten : {false, true}) {
        SCOPED_TRACE(flatten ? "flattened" : "instances");
        constexpr int kWidth = 21, kHeight = 13, kSamples = 3;
        tvkRender_scene scene;
        scene.set_flatten(flatten);
        const int material = scene.add_material(diffuse(0.6f));
        tvkMatrix left, right;
        left.translate({-0.8, 0, 0});
        right.translate({0.9, 0.2, 0});
        scene.add_instance(scene.add_mesh(sphere(0.6, 12, 24)), left, {material});
        scene.add_instance(scene.add_mesh(sphere(0.5, 12, 24)), right, {material});
        scene.set_environment(constant_environment(0.8f));
        tvkCamera_rays camera;
        camera.set_frame({0, 0, 4}, {0, 0, -1}, {0, 1, 0});
        camera.set_perspective(25.f, 25.f, 15.f, 15.f);
        camera.set_image_size(kWidth, kHeight);
        scene.set_camera(camera);
        ASSERT_TRUE(scene.build());
        tvkPath_tracer tracer(scene, tvkPath_settings());
        std::vector<float> rgba;
        ASSERT_TRUE(tracer.render(kWidth, kHeight, kSamples, 2, rgba));
        int covered = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                tvkVectorf sum;
                float alpha_sum = 0.f, weights = 0.f;
                for (int s = 0; s < kSamples; ++s) {
                    tvkVectorf rgb;
                    float alpha;
                    const float weight = tracer.pixel_sample(x, y, uint32_t(s), rgb, alpha);
                    sum += rgb * weight;
                    alpha_sum += alpha * weight;
                    weights += weight;
                }
                const float* pixel = &rgba[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR((&sum.x)[c] / weights, pixel[c], 1e-5f * std::max(1.f, pixel[c]))
                        << x << "," << y;
                EXPECT_NEAR(alpha_sum / weights, pixel[3], 1e-6f) << x << "," << y;
                covered += pixel[3] > 0.f;
            }
        EXPECT_GT(covered, kWidth * kHeight / 8); // the spheres cover part of the image
        EXPECT_LT(covered, kWidth * kHeight / 2);
    }
}

// The scrambled points are what makes the difference: at 64 samples the error against a long
// render is well under that of independent random numbers on the same scene. Wiring one
// decision to a pair another decision also uses would show up here as bias.
TEST(PathTracer, LowDiscrepancySamplesConvergeFasterThanRandomOnes)
{
    Sky_lit_sphere fixture(16, 12, 0.6f, 1.f);
    ASSERT_TRUE(fixture.scene.build());
    tvkPath_settings settings;
    settings.max_depth = 3;
    tvkPath_tracer tracer(fixture.scene, settings);
    std::vector<float> reference, low, random;
    ASSERT_TRUE(tracer.render(16, 12, 4096, 4, reference));
    ASSERT_TRUE(tracer.render(16, 12, 64, 4, low));
    settings.low_discrepancy = false;
    tvkPath_tracer independent(fixture.scene, settings);
    ASSERT_TRUE(independent.render(16, 12, 64, 4, random));
    const double low_error = mean_squared_error(low, reference),
                 random_error = mean_squared_error(random, reference);
    EXPECT_LT(low_error, 0.5 * random_error)
        << "low discrepancy " << low_error << ", random " << random_error;
    // Both estimate the same image: the random one's error is noise, not a different mean.
    double low_mean = 0, random_mean = 0, reference_mean = 0;
    for (size_t i = 1; i < reference.size(); i += 4) {
        low_mean += low[i];
        random_mean += random[i];
        reference_mean += reference[i];
    }
    EXPECT_NEAR(low_mean / reference_mean, 1.0, 0.01);
    EXPECT_NEAR(random_mean / reference_mean, 1.0, 0.02);
}

// A sliver emitter's pdf overflows to infinity; that light sample is dropped, never the
// light the path already carried (here the emitting floor seen straight on).
TEST(PathTracer, NonFiniteLightSampleKeepsTheLightAlreadyGathered)
{
    tvkRender_scene scene;
    tvkRender_mesh floor;
    add_quad(floor, {-0.25, 0, 0.25}, {0.5, 0, 0}, {0, 0, -0.5}, 0); // faces +y, area 0.25
    // A sliver high above: area 1e-40 makes distance^2 / (cos * area) overflow a float.
    const uint32_t base = uint32_t(floor.vertices.size() / 3);
    for (const tvkVector& v : {tvkVector(0, 2, 0), tvkVector(1, 2, 0), tvkVector(0, 2, 2e-40)})
        floor.vertices.insert(floor.vertices.end(), {float(v.x), float(v.y), float(v.z)});
    floor.triangles.insert(floor.triangles.end(), {base, base + 2, base + 1});
    floor.triangle_slots.push_back(1);
    tvkRender_material glowing_floor = diffuse(0.01f);
    glowing_floor.emission = {1, 1, 1};
    tvkRender_material sliver;
    sliver.emission = {1e38f, 1e38f, 1e38f};
    sliver.two_sided_emission = true;
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(),
                       {scene.add_material(glowing_floor), scene.add_material(sliver)});
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 2;
    tvkPath_tracer tracer(scene, settings);
    // The floor's own emission is 1; what it reflects (albedo 0.01 of a light of no power)
    // adds nothing measurable.
    EXPECT_NEAR(average(tracer, {0.01, 1, 0.02}, {0, -1, 0}, 400).y, 1.f, 1e-3f);
}

// Light choice looks at the shading point, the environment's share follows its brightness and
// environment samples stay above the surface; none of it may change the expected value. A
// floor under a sky, thirty point lights and four emitting squares: the path-traced floor
// matches the analytic sum of every light's contribution (squares also hide their part of the
// sky).
TEST(PathTracer, ManyLightsOfEveryKindAddUpToTheAnalyticValue)
{
    // Each kind alone, then all together.
    for (int config : {1, 2, 4, 7}) {
        const bool use_squares = config & 1, use_points = config & 2, use_sky = config & 4;
        const double albedo = 0.5, height = 2.0, sky = use_sky ? 0.3 : 0.0;
        tvkRender_scene scene;
        tvkRender_mesh floor, squares;
        add_quad(floor, {-100, 0, 100}, {200, 0, 0}, {0, 0, -200}, 0);
        scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(diffuse(float(albedo)))});
        struct Square {
            double x0, z0, side;
            float radiance;
        } const square_list[] = {
            {-1.5, -1.0, 0.4, 8.f}, {0.5, 0.5, 0.3, 20.f}, {2.0, -2.0, 1.0, 1.f}, {-3, 2, 0.2, 50.f}};
        for (const Square& q : square_list) {
            if (!use_squares)
                continue;
            tvkRender_mesh mesh;
            // Faces -y (down): e1 x e2 = (side, 0, 0) x (0, 0, side) points down.
            add_quad(mesh, {q.x0, height, q.z0}, {q.side, 0, 0}, {0, 0, q.side}, 0);
            tvkRender_material glow = diffuse(0.f);
            glow.emission = {q.radiance, q.radiance, q.radiance};
            scene.add_instance(scene.add_mesh(mesh), tvkMatrix(), {scene.add_material(glow)});
        }
        tvkRandom placement;
        placement.seed(7);
        std::vector<tvkPoint_light> points;
        for (int i = 0; i < 30; ++i) {
            const tvkVector position(-6 + 12 * placement.next_uniform(), 0.3 + 1.2 * placement.next_uniform(),
                                     -6 + 12 * placement.next_uniform());
            const float intensity = 0.05f + 2.f * placement.next_uniform();
            if (!use_points)
                continue;
            points.push_back({position, {intensity, intensity, intensity}});
            scene.add_point_light(points.back());
        }
        scene.set_environment(constant_environment(float(sky)));
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 1;
        tvkPath_tracer tracer(scene, settings);

        for (const tvkVector& p :
             {tvkVector(0.1, 0, 0.2), tvkVector(-1.3, 0, -0.8), tvkVector(2.5, 0, -1.5)}) {
            double irradiance_points = 0;
            for (const tvkPoint_light& light : points) {
                const tvkVector to = light.position - p;
                irradiance_points += double(light.intensity.y) * (to.y / to.length()) / to.length_squared();
            }
            double squares_term = 0, hidden_sky = 0;
            for (const Square& q : square_list) {
                if (!use_squares)
                    continue;
                const double f = rectangle_form_factor(q.x0 - p.x, q.x0 + q.side - p.x, q.z0 - p.z,
                                                       q.z0 + q.side - p.z, height);
                squares_term += f * double(q.radiance);
                hidden_sky += f;
            }
            const double expected = albedo / std::numbers::pi * irradiance_points + albedo * squares_term +
                                    albedo * sky * (1 - hidden_sky);
            const tvkVectorf l =
                average(tracer, p + tvkVector(0.01, 1, 0.0), tvkVector(-0.01, -1, 0).normalized(), 40000);
            EXPECT_NEAR(l.y, expected, 0.01 * expected)
                << "at " << p.x << ", " << p.z << " config " << config;
        }
    }
}

// A floor under a sky with a bright patch (light samples draw from the brightness above the
// sky's mean, paired with scattering samples that find the rest): the floor's radiance is
// albedo / pi times the irradiance, integrated over the picture's upper half by quadrature.
// The patch below the horizon lights nothing.
TEST(PathTracer, AFloorUnderASkyWithABrightPatchGetsItsIrradiance)
{
    const int w = 32, h = 16;
    std::vector<float> rgb(size_t(w) * h * 3, 0.25f);
    auto set = [&](int x, int row_from_top, float v) {
        for (int c = 0; c < 3; ++c)
            rgb[(size_t(h - 1 - row_from_top) * w + size_t(x)) * 3 + size_t(c)] = v;
    };
    set(9, 5, 60.f);
    set(10, 5, 60.f);
    set(20, 2, 15.f);
    set(4, 12, 500.f); // below the horizon
    auto env = std::make_shared<tvkEnvironment_map>(rgb.data(), w, h);
    double irradiance = 0.0;
    const int ns = 1024, nt = 512;
    for (int j = 0; j < nt; ++j)
        for (int i = 0; i < ns; ++i) {
            const double s = (i + 0.5) / ns, t = 0.5 * (j + 0.5) / nt; // the upper half
            const double phi = (s - 0.5) * 2.0 * std::numbers::pi, theta = t * std::numbers::pi;
            const tvkVector d(std::sin(theta) * std::sin(phi), std::cos(theta),
                              -std::sin(theta) * std::cos(phi));
            irradiance += double(env->lookup(d).y) * std::cos(theta) * std::sin(theta);
        }
    irradiance *= 2.0 * std::numbers::pi * 0.5 * std::numbers::pi / (double(ns) * nt);

    // Alone, and with a lamp: the choice between the lamp and the sky (by what each sends the
    // floor) is weighed the same way when a scattered ray finds the sky.
    for (const bool lamp : {false, true}) {
        const double albedo = 0.5;
        tvkRender_scene scene;
        tvkRender_mesh floor;
        add_quad(floor, {-1000, 0, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);
        scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(diffuse(float(albedo)))});
        scene.set_environment(env);
        const tvkVector lamp_at(1.0, 2.0, -0.5), p(0.3, 0.0, 0.2);
        if (lamp)
            scene.add_point_light({lamp_at, {4.f, 4.f, 4.f}});
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 1;
        tvkPath_tracer tracer(scene, settings);
        const tvkVector to = lamp_at - p;
        const double lamp_irradiance = lamp ? 4.0 * (to.y / to.length()) / to.length_squared() : 0.0;
        const double expected = albedo / std::numbers::pi * (irradiance + lamp_irradiance);
        const tvkVectorf l =
            average(tracer, p + tvkVector(0, 1, 0), tvkVector(-0.05, -1, 0.02).normalized(), 100000);
        EXPECT_NEAR(l.y, expected, 0.01 * expected) << (lamp ? "with the lamp" : "sky alone");
    }
}

// A polished metal floor (GGX alpha 0.01) under a sky with a bright patch and a point light:
// its light samples go mostly to the lamp (the sky is found by its scattering samples), and
// the sky its scattering finds is weighed with those same choice weights. The radiance along a
// view ray against a brute-force value: the sky's part by scattering samples alone (no light
// choice), the lamp's from the scattering function itself.
TEST(PathTracer, APolishedMetalWeighsItsLightChoiceTheSameBothWays)
{
    const int w = 32, h = 16;
    std::vector<float> rgb(size_t(w) * h * 3, 0.3f);
    for (int x = 12; x < 15; ++x)
        for (int c = 0; c < 3; ++c)
            rgb[(size_t(h - 1 - 4) * w + size_t(x)) * 3 + size_t(c)] = 40.f;
    auto env = std::make_shared<tvkEnvironment_map>(rgb.data(), w, h);
    tvkRender_material metal;
    metal.bsdf.metal = true;
    metal.bsdf.specular = {0.9f, 0.9f, 0.9f};
    metal.bsdf.roughness = 0.1f;
    tvkRender_scene scene;
    tvkRender_mesh floor;
    add_quad(floor, {-1000, 0, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(metal)});
    scene.set_environment(env);
    const tvkVector lamp(0.0, 1.0, -1.03), p(0, 0, 0), eye(0, 1, 1);
    const float intensity = 2.f;
    scene.add_point_light({lamp, {intensity, intensity, intensity}});
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    const tvkVector view = (p - eye).normalized();
    const tvkVectorf traced = average(tracer, eye, view, 200000);

    // The floor's frame: z up; wo toward the eye.
    // Isotropic: any frame with z along the normal will do.
    const tvkVectorf wo(float(-view.x), float(-view.z), float(-view.y));
    auto to_world = [](const tvkVectorf& l) { return tvkVector(l.x, l.z, l.y); };
    tvkRandom random;
    random.seed(17);
    double sky = 0.0;
    const int n = 400000;
    for (int i = 0; i < n; ++i) {
        tvkBsdf_sample sample;
        if (tvk_bsdf_sample(metal.bsdf, wo, random.next_uniform(), random.next_uniform(),
                            random.next_uniform(), sample))
            sky += double(sample.weight.y) * double(env->lookup(to_world(sample.wi)).y);
    }
    sky /= n;
    const tvkVector to_lamp = lamp - p;
    const tvkVector l = to_lamp.normalized();
    const double lamp_part =
        double(tvk_bsdf_eval(metal.bsdf, wo, tvkVectorf(float(l.x), float(l.z), float(l.y))).y) * intensity /
        to_lamp.length_squared();
    ASSERT_GT(lamp_part, 0.2 * sky); // the lamp sits near the mirror direction
    EXPECT_NEAR(traced.y, sky + lamp_part, 0.015 * (sky + lamp_part));
}

// A small panel 1.2 above a floor 2000 wide: the floor's shadow rays leave it by an offset of
// its own size (about 1e-3), more than the margin they stop short of the light by, yet they
// must not find the panel itself. The floor's radiance against the panel's irradiance by
// quadrature.
TEST(PathTracer, ASmallPanelLightsAFloorMuchLargerThanItsDistance)
{
    tvkRender_material glow = diffuse(0.f);
    glow.emission = {20.f, 20.f, 20.f};
    tvkRender_scene scene;
    tvkRender_mesh floor, panel;
    add_quad(floor, {-1000, 0, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);
    const tvkVector corner(-0.35, 1.2, -1.5);
    const double side = 0.3;
    add_quad(panel, corner, {side, 0, 0}, {0, 0, side}, 0); // faces down
    const float albedo = 0.5f;
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(diffuse(albedo))});
    scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(glow)});
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    const tvkVectorf traced = average(tracer, tvkVector(0, 1, 1), tvkVector(0, -1, -1).normalized(), 20000);
    // Irradiance at the origin: pi L times the panel's form factor.
    const double irradiance =
        double(glow.emission.y) * std::numbers::pi *
        rectangle_form_factor(corner.x, corner.x + side, corner.z, corner.z + side, corner.y);
    const double expected = albedo / 3.14159265358979323846 * irradiance;
    EXPECT_NEAR(traced.y, expected, 0.01 * expected);
}

// Glossy floors (rough gold, a red plastic under a glossy coat, a smoother chrome) under a sky
// with a bright patch, an emitting panel near the mirror direction and a point light: their
// light choice follows the glossy lobe, and what their scattering finds is weighed with the
// same choice. The radiance along a view ray against a brute-force value: the sky and the
// panel by scattering samples alone (no light choice), the lamp from the scattering function.
TEST(PathTracer, GlossyFloorsWeighTheirLobesLightChoiceTheSameBothWays)
{
    const int w = 32, h = 16;
    std::vector<float> rgb(size_t(w) * h * 3, 0.3f);
    for (int x = 12; x < 15; ++x)
        for (int c = 0; c < 3; ++c)
            rgb[(size_t(h - 1 - 4) * w + size_t(x)) * 3 + size_t(c)] = 40.f;
    auto env = std::make_shared<tvkEnvironment_map>(rgb.data(), w, h);
    tvkRender_material gold, plastic, chrome;
    gold.bsdf.metal = true;
    gold.bsdf.specular = {1.f, 0.78f, 0.34f};
    gold.bsdf.roughness = 0.35f;
    plastic.bsdf.diffuse = {0.6f, 0.04f, 0.04f};
    plastic.bsdf.specular = {1.f, 1.f, 1.f};
    plastic.bsdf.roughness = 0.15f;
    chrome.bsdf.metal = true;
    chrome.bsdf.specular = {0.9f, 0.9f, 0.92f};
    chrome.bsdf.roughness = 0.18f;
    tvkRender_material glow = diffuse(0.f);
    glow.emission = {20.f, 20.f, 20.f};
    const tvkVector lamp(0.3, 1.0, -1.1), p(0, 0, 0), eye(0, 1, 1);
    const float intensity = 2.f;
    for (const tvkRender_material* floor_material : {&gold, &plastic, &chrome}) {
        tvkRender_scene scene;
        tvkRender_mesh floor, panel;
        add_quad(floor, {-1000, 0, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);
        add_quad(panel, {-0.35, 1.2, -1.5}, {0.3, 0, 0}, {0, 0, 0.3}, 0); // faces down
        scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(*floor_material)});
        scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(glow)});
        scene.set_environment(env);
        scene.add_point_light({lamp, {intensity, intensity, intensity}});
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 1;
        tvkPath_tracer tracer(scene, settings);
        const tvkVector view = (p - eye).normalized();
        const tvkVectorf traced = average(tracer, eye, view, 200000);

        // The floor's frame: z up; wo toward the eye.
        const tvkVectorf wo(float(-view.x), float(-view.z), float(-view.y));
        auto to_world = [](const tvkVectorf& l) { return tvkVector(l.x, l.z, l.y); };
        tvkRandom random;
        random.seed(17);
        tvkVector found;
        double scattered = 0.0, panel_part = 0.0;
        const int n = 400000;
        for (int i = 0; i < n; ++i) {
            tvkBsdf_sample sample;
            if (!tvk_bsdf_sample(floor_material->bsdf, wo, random.next_uniform(), random.next_uniform(),
                                 random.next_uniform(), sample))
                continue;
            const tvkVector d = to_world(sample.wi);
            tvkSurface_hit hit;
            const bool on_panel = scene.intersect(p + tvkVector(0, 1e-4, 0), d, 1e30, hit) && hit.p.y > 1.0;
            const double seen = on_panel ? double(glow.emission.y) : double(env->lookup(d).y);
            scattered += double(sample.weight.y) * seen;
            if (on_panel)
                panel_part += double(sample.weight.y) * seen;
        }
        scattered /= n;
        panel_part /= n;
        const tvkVector to_lamp = lamp - p;
        const tvkVector l = to_lamp.normalized();
        const double lamp_part =
            double(
                tvk_bsdf_eval(floor_material->bsdf, wo, tvkVectorf(float(l.x), float(l.z), float(l.y))).y) *
            intensity / to_lamp.length_squared();
        ASSERT_GT(panel_part, 0.1 * scattered); // the panel lies in the lobe
        const double expected = scattered + lamp_part;
        EXPECT_NEAR(traced.y, expected, 0.015 * expected) << "roughness " << floor_material->bsdf.roughness;
    }
}

// With a lower share for the lights scattering also finds, or a glossy lobe toward the lamp,
// the lamp is chosen more often, and the pdf every environment and emitter sample reports is
// the one the pdf functions give for that weighing (what the path's scattered rays are
// weighed with).
TEST(PathTracer, LightSamplesAndPdfsAgreeForEveryFoundShare)
{
    std::vector<float> rgb(16 * 8 * 3, 0.3f);
    for (int c = 0; c < 3; ++c)
        rgb[(size_t(8 - 1 - 2) * 16 + 5) * 3 + size_t(c)] = 50.f;
    tvkRender_scene scene;
    tvkRender_mesh panel;
    add_quad(panel, {-0.5, 2, -0.5}, {1, 0, 0}, {0, 0, 1}, 0); // faces down
    tvkRender_material glow = diffuse(0.f);
    glow.emission = {20.f, 20.f, 20.f};
    scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(glow)});
    scene.set_environment(std::make_shared<tvkEnvironment_map>(rgb.data(), 16, 8));
    scene.add_point_light({{1.0, 1.5, 0.5}, {3.f, 3.f, 3.f}});
    ASSERT_TRUE(scene.build());
    const tvkVector p(0.2, 0.0, 0.1), up(0, 1, 0);
    // A diffuse surface, a lower share, and a glossy lobe toward the lamp.
    tvkLight_lobe lobes[3];
    lobes[1].found_share = 0.3f;
    lobes[2].glossy = 0.8f;
    lobes[2].alpha = 0.05f;
    lobes[2].axis = (tvkVector(1.0, 1.5, 0.5) - p).normalized();
    int lamp_chosen[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        tvkRandom random;
        random.seed(5);
        for (int i = 0; i < 20000; ++i) {
            tvkRender_scene::Light_sample ls;
            ASSERT_TRUE(scene.sample_light(p, random.next_uniform(), random.next_uniform(),
                                           random.next_uniform(), ls, &up, true, lobes[k]));
            if (ls.delta) {
                ++lamp_chosen[k];
            } else if (ls.distance >= 1e29) {
                ASSERT_NEAR(scene.environment_pdf(p, ls.direction, &up, true, lobes[k]), ls.pdf,
                            1e-4 * ls.pdf);
            } else {
                tvkSurface_hit hit;
                ASSERT_TRUE(scene.intersect(p + up * 1e-4, ls.direction, 1e30, hit));
                ASSERT_NEAR(scene.emitter_pdf(p, hit, &up, lobes[k]), ls.pdf, 1e-3 * ls.pdf);
            }
        }
    }
    EXPECT_GT(lamp_chosen[1], 2 * lamp_chosen[0]);
    EXPECT_GT(lamp_chosen[2], 2 * lamp_chosen[0]);
    EXPECT_GT(lamp_chosen[0], 500);
}

// Environment samples for an opaque surface never point below it (a direction drawn below is
// mirrored above), and their pdf still integrates right: the irradiance estimate of a uniform
// sky of radiance 1 is pi.
TEST(PathTracer, EnvironmentSamplesStayAboveTheSurface)
{
    tvkRender_scene scene;
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    const tvkVector up = tvkVector(0.3, 1, -0.2).normalized();
    tvkRandom random;
    random.seed(3);
    const int n = 20000;
    double irradiance = 0;
    for (int i = 0; i < n; ++i) {
        tvkRender_scene::Light_sample ls;
        ASSERT_TRUE(scene.sample_light({0, 0, 0}, random.next_uniform(), random.next_uniform(),
                                       random.next_uniform(), ls, &up));
        ASSERT_GE(dot(ls.direction, up), 0.0);
        ASSERT_NEAR(scene.environment_pdf({0, 0, 0}, ls.direction, &up), ls.pdf, 1e-6 * ls.pdf);
        irradiance += double(ls.radiance.y) * dot(ls.direction, up) / double(ls.pdf);
    }
    EXPECT_NEAR(irradiance / n, std::numbers::pi, 0.01 * std::numbers::pi);
    EXPECT_EQ(scene.environment_pdf({0, 0, 0}, -up, &up), 0.f);
    EXPECT_GT(scene.environment_pdf({0, 0, 0}, -up, nullptr), 0.f);
}

// A uniform sky (brightened): light samples and the weights of light a bounce finds give the
// pdfs the environment's pdf function gives and the radiance its lookup gives, above and
// below a surface and with no surface; above a surface a light sample takes the map's own draw
// where it lies above, else that draw's mirror image (worked out here), to the bit.
TEST(PathTracer, AUniformSkysSamplesAndBounceWeightsAgreeWithItsLookups)
{
    auto sky = constant_environment(0.5f);
    sky->set_brightness(3.f);
    tvkRender_scene scene;
    scene.set_environment(sky);
    ASSERT_TRUE(scene.build());
    const tvkVector p(0.4, 0, -1), up = tvkVector(-0.2, 1, 0.5).normalized();
    tvkRandom random;
    random.seed(5);
    for (const tvkVector* horizon : {&up, static_cast<const tvkVector*>(nullptr)}) {
        for (int i = 0; i < 200; ++i) {
            tvkRender_scene::Light_sample ls;
            const float u0 = random.next_uniform(), u1 = random.next_uniform(), u2 = random.next_uniform();
            ASSERT_TRUE(scene.sample_light(p, u0, u1, u2, ls, horizon, true));
            tvkVector drawn;
            float drawn_pdf;
            tvkEnvironment_map::Sample_point point;
            ASSERT_TRUE(sky->sample_direction(u1, u2, drawn, drawn_pdf, point, true));
            if (horizon) {
                ASSERT_GE(dot(ls.direction, *horizon), 0.0);
                const double c = drawn.x * horizon->x + drawn.y * horizon->y + drawn.z * horizon->z;
                if (c < 0.0)
                    drawn = {drawn.x - horizon->x * (2.0 * c), drawn.y - horizon->y * (2.0 * c),
                             drawn.z - horizon->z * (2.0 * c)};
            }
            EXPECT_EQ(ls.direction.x, drawn.x);
            EXPECT_EQ(ls.direction.y, drawn.y);
            EXPECT_EQ(ls.direction.z, drawn.z);
            EXPECT_EQ(ls.pdf, scene.environment_pdf(p, ls.direction, horizon, true));
            EXPECT_EQ(ls.radiance.y, sky->lookup(ls.direction).y);
            EXPECT_FLOAT_EQ(ls.radiance.y, 1.5f);
        }
        for (const tvkVector& d : {up, tvkVector(1, 0.1, 0).normalized(), -up}) {
            float pdf = -1.f;
            const tvkVectorf radiance = scene.environment_radiance(p, d, horizon, pdf, true);
            EXPECT_EQ(pdf, scene.environment_pdf(p, d, horizon, true));
            EXPECT_EQ(radiance.y, sky->lookup(d).y);
        }
    }
    float pdf = -1.f;
    scene.environment_radiance(p, -up, &up, pdf, true);
    EXPECT_EQ(pdf, 0.f); // never drawn below the surface
    scene.environment_radiance(p, up, &up, pdf, true);
    EXPECT_NEAR(pdf, 1.0 / (2.0 * std::numbers::pi), 1e-6); // the upper hemisphere alike
    scene.environment_radiance(p, -up, nullptr, pdf, true);
    EXPECT_NEAR(pdf, 1.0 / (4.0 * std::numbers::pi), 1e-6);
}

namespace
{

// Closed box [x0, x1] x [y0, y1] x [z0, z1] with outward winding.
tvkRender_mesh box(const tvkVector& lo, const tvkVector& hi)
{
    tvkRender_mesh mesh;
    const tvkVector d = hi - lo;
    add_quad(mesh, lo, {0, d.y, 0}, {d.x, 0, 0}, 0);                 // z = z0, facing -z
    add_quad(mesh, {lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, d.y, 0}, 0); // z = z1, facing +z
    add_quad(mesh, lo, {d.x, 0, 0}, {0, 0, d.z}, 0);                 // y = y0, facing -y
    add_quad(mesh, {lo.x, hi.y, lo.z}, {0, 0, d.z}, {d.x, 0, 0}, 0); // y = y1, facing +y
    add_quad(mesh, lo, {0, 0, d.z}, {0, d.y, 0}, 0);                 // x = x0, facing -x
    add_quad(mesh, {hi.x, lo.y, lo.z}, {0, d.y, 0}, {0, 0, d.z}, 0); // x = x1, facing +x
    mesh.triangle_slots.clear();
    return mesh;
}

tvkRender_material clear_glass(float ior)
{
    tvkRender_material m;
    m.bsdf.specular = {1, 1, 1};
    m.bsdf.transmission = {1, 1, 1};
    m.bsdf.ior = ior;
    return m;
}

} // namespace

// Inside and outside of a closed dielectric follow the path, not the triangle winding: a glass
// sphere with every other triangle wound the other way refracts exactly like a consistent one.
TEST(PathTracer, GlassBendsLightAlikeWhateverTheWinding)
{
    // A sky that is bright in one band, so that a wrong index shows as another picture.
    std::vector<float> rgb(32 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[size_t((y * 32 + x) * 3 + c)] = (x >= 12 && x < 18) ? 4.f : 0.1f * float(y);
    auto sky = std::make_shared<tvkEnvironment_map>(rgb.data(), 32, 16);
    tvkVectorf seen[2][4];
    for (int mixed = 0; mixed < 2; ++mixed) {
        tvkRender_mesh mesh = sphere(1.0);
        if (mixed)
            for (size_t t = 0; t < mesh.triangles.size(); t += 6)
                std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
        tvkRender_scene scene;
        scene.add_instance(scene.add_mesh(mesh), tvkMatrix(), {scene.add_material(clear_glass(1.5f))});
        scene.set_environment(sky);
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 30;
        tvkPath_tracer tracer(scene, settings);
        int i = 0;
        for (double x : {0.0, 0.35, 0.7, 0.9})
            seen[mixed][i++] = average(tracer, {x, 0.15, 5}, {0, 0, -1}, 1500);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(seen[1][i].y, seen[0][i].y, 0.02f * seen[0][i].y + 0.005f) << "ray " << i;
        EXPECT_GT(seen[0][i].y, 0.f);
    }
}

// A slab that lets half through per unit of depth, seen straight on under a sky of 1: the
// reflections of both faces and every internal bounce sum to R + T^2 R a^2 / (1 - R^2 a^2) +
// T^2 a / (1 - R^2 a^2) with R = 0.04, T = 0.96, a = 0.5. Where the outside index matches its
// own (a liquid in a vessel of its index), nothing reflects and exactly a comes through.
TEST(PathTracer, AbsorptionFollowsTheDistanceInsideAClosedDielectric)
{
    struct Case {
        const char* name;
        float outside_ior;
        double expected;
    } cases[] = {
        {"glass slab in air", 0.f, 0.04 + (0.9216 * 0.04 * 0.25 + 0.9216 * 0.5) / (1 - 0.0016 * 0.25)},
        {"index-matched liquid", 1.5f, 0.5},
    };
    for (const Case& c : cases) {
        tvkRender_material m = clear_glass(1.5f);
        m.absorption = {0.f, float(std::log(2.0)), 0.f};
        m.outside_ior = c.outside_ior;
        tvkRender_scene scene;
        scene.add_instance(scene.add_mesh(box({-100, -100, 0}, {100, 100, 1})), tvkMatrix(),
                           {scene.add_material(m)});
        scene.set_environment(constant_environment(1.f));
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 40;
        tvkPath_tracer tracer(scene, settings);
        const tvkVectorf l = average(tracer, {0.1, 0.2, 5}, {0, 0, -1}, 4000);
        EXPECT_NEAR(l.y, c.expected, 0.01) << c.name;
        EXPECT_NEAR(l.x, 1.0, 0.01) << c.name << ": the red channel is not absorbed";
    }
}

// "tvk_constant" is seen as its colour, straight or in a mirror, and lights nothing: a white
// floor beside it under a black sky stays black.
TEST(PathTracer, ConstantSurfaceIsSeenButLightsNothing)
{
    for (bool mirror_floor : {false, true}) {
        tvkRender_scene scene;
        tvkRender_material flat;
        flat.kind = tvkRender_material::kConstant;
        flat.flat_colour = {0.3f, 0.6f, 0.9f};
        scene.add_instance(scene.add_mesh(sphere(1.0)), tvkMatrix(), {scene.add_material(flat)});
        tvkRender_material floor_material = diffuse(1.f);
        if (mirror_floor) {
            floor_material.bsdf = tvkBsdf();
            floor_material.bsdf.specular = {1, 1, 1};
            floor_material.bsdf.metal = true;
        }
        tvkRender_mesh floor;
        add_quad(floor, {-50, -1, 50}, {100, 0, 0}, {0, 0, -100}, 0);
        scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(floor_material)});
        ASSERT_TRUE(scene.build());
        tvkPath_tracer tracer(scene, tvkPath_settings());
        const tvkVectorf seen = average(tracer, {0.2, 0.1, 5}, {0, 0, -1}, 50);
        EXPECT_NEAR(seen.x, 0.3f, 1e-5f);
        EXPECT_NEAR(seen.z, 0.9f, 1e-5f);
        // The floor next to the sphere: a mirror shows the sphere, a diffuse floor gets no light.
        const tvkVectorf below = average(tracer, {0, 0, 4}, tvkVector(0, -1, -2.4).normalized(), 200);
        if (mirror_floor)
            EXPECT_NEAR(below.y, 0.6f, 1e-5f);
        else
            EXPECT_EQ(below.y, 0.f);
    }
}

// "tvk_ground" on a mesh: the camera sees the background through it, darkened to the shadow
// colour where the model takes the light away; with "clip" only the shadow covers the pixel.
// Rays other than the camera's pass it by.
TEST(PathTracer, GroundMaterialCatchesShadowsOverTheBackground)
{
    for (bool clip : {false, true}) {
        tvkRender_scene scene;
        tvkRender_mesh occluder;
        add_quad(occluder, {-1, 1, 1}, {2, 0, 0}, {0, 0, -2}, 0);
        scene.add_instance(scene.add_mesh(occluder), tvkMatrix(), {scene.add_material(diffuse(0.5f))});
        tvkRender_material catcher;
        catcher.kind = tvkRender_material::kShadowCatcher;
        catcher.flat_colour = {0.2f, 0.f, 0.f};
        catcher.clip = clip;
        tvkRender_mesh floor;
        add_quad(floor, {-50, 0, -50}, {0, 0, 100}, {100, 0, 0}, 0); // wound downward: either side works
        scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(catcher)});
        scene.add_point_light({{0, 5, 0}, {10, 10, 10}});
        scene.set_background({1.f, 1.f, 1.f});
        ASSERT_TRUE(scene.build());
        tvkPath_tracer tracer(scene, tvkPath_settings());
        tvkRandom random;
        float alpha = -1.f;
        const tvkVectorf shadowed = tracer.radiance({0.05, 0.5, 0.05}, {0, -1, 0}, random, &alpha);
        EXPECT_FLOAT_EQ(shadowed.x, 0.2f);
        EXPECT_FLOAT_EQ(shadowed.y, 0.f);
        EXPECT_FLOAT_EQ(alpha, 1.f);
        const tvkVectorf open = tracer.radiance({30, 0.5, 0}, {0, -1, 0.01}, random, &alpha);
        EXPECT_FLOAT_EQ(open.y, 1.f);
        EXPECT_FLOAT_EQ(alpha, clip ? 0.f : 1.f);
        // The occluder's underside, lit only through the catcher from below: nothing comes
        // back from it, and the light above still reaches the occluder's top.
        const tvkVectorf top = average(tracer, {0.1, 3, 0.1}, {0, -1, 0}, 50);
        EXPECT_NEAR(top.y, 0.5f / float(std::numbers::pi) * 10.f / 16.f, 1e-3f);
    }
}

// A dispersive gem sends each path on in one channel at that channel's index, weighted by
// three: under a uniform sky every channel still gets all its light back.
TEST(PathTracer, DispersiveGemKeepsEveryChannelsEnergy)
{
    tvkRender_scene scene;
    tvkRender_material gem = clear_glass(2.42f);
    gem.abbe = 20.f;
    scene.add_instance(scene.add_mesh(sphere(1.0)), tvkMatrix(), {scene.add_material(gem)});
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 60;
    tvkPath_tracer tracer(scene, settings);
    for (double x : {0.0, 0.6}) {
        const tvkVectorf l = average(tracer, {x, 0.1, 5}, {0, 0, -1}, 6000);
        EXPECT_NEAR(l.x, 1.f, 0.06f) << x;
        EXPECT_NEAR(l.y, 1.f, 0.06f) << x;
        EXPECT_NEAR(l.z, 1.f, 0.06f) << x;
    }
}

// A 0.5 x 0.5 blocker at height 1 slides along x from [-2, -1.5] to [2, 2.5] over the shutter,
// under a point lamp 2 above the origin: the floor's origin is in its shadow while the blocker
// spans x = 0 there, for shares of the shutter in [0.375, 0.5], and lit otherwise.
TEST(PathTracer, AMovingBlockerShadowsTheFloorOnlyAtTheRaysTimesItCoversTheLamp)
{
    tvkRender_scene scene;
    tvkRender_mesh floor, blocker;
    add_quad(floor, {-50, 0, 50}, {100, 0, 0}, {0, 0, -100}, 0);   // faces +y
    add_quad(blocker, {0, 1, 0.25}, {0.5, 0, 0}, {0, 0, -0.5}, 0); // x in [0, 0.5]
    const int material = scene.add_material(diffuse(0.8f));
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {material});
    tvkMatrix open, close;
    open.m[3][0] = -2.0;
    close.m[3][0] = 2.0;
    const int moving = scene.add_instance(scene.add_mesh(blocker), open, {material});
    scene.set_instance_motion(moving, close);
    scene.set_shutter(10.f, 11.f);
    scene.add_point_light({{0, 2, 0}, {10, 10, 10}});
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    const double lit = 0.8 / std::numbers::pi * 10.0 / 4.0;

    struct Case {
        float share;
        bool shadowed;
    };
    const Case cases[] = {{0.f, false},  {0.3f, false},  {0.4f, true},
                          {0.49f, true}, {0.55f, false}, {1.f, false}};
    for (const Case& c : cases) {
        tvkRay source;
        source.time = 10.f + c.share;
        tvkRandom random;
        tvkSurface_hit first;
        const tvkVectorf l =
            tracer.radiance({0.0, 0.5, 0.0001}, {0, -1, 0}, random, nullptr, &first, &source);
        EXPECT_EQ(first.instance, 0);
        EXPECT_FALSE(first.moving);
        EXPECT_NEAR(l.y, c.shadowed ? 0.0 : lit, 1e-3) << "share " << c.share;
    }
}

// The studio ground's shadow of a square sliding from x in [-12, -10] to [10, 12] over the
// shutter: the point below the lamp is in it while the square spans x = 0.05, for shares of the
// shutter in [(10 - 0.05) / 22, (12 - 0.05) / 22] = [0.4523, 0.5432].
TEST(PathTracer, TheStudioGroundShadowsAMovingSquareAtTheRaysTime)
{
    tvkRender_scene scene;
    tvkRender_mesh occluder;
    add_quad(occluder, {0, 1, 1}, {2, 0, 0}, {0, 0, -2}, 0);
    tvkMatrix open, close;
    open.m[3][0] = -12.0;
    close.m[3][0] = 10.0;
    const int moving =
        scene.add_instance(scene.add_mesh(occluder), open, {scene.add_material(diffuse(0.5f))});
    scene.set_instance_motion(moving, close);
    scene.set_shutter(0.f, 1.f);
    scene.add_point_light({{0, 5, 0}, {10, 10, 10}});
    scene.set_background({1.f, 1.f, 1.f});
    ASSERT_TRUE(scene.build());
    tvkGround ground;
    ground.enabled = true;
    ground.height = 0.0;
    ground.shadow_colour = {0.2f, 0.f, 0.f};
    scene.set_ground(ground);
    tvkPath_tracer tracer(scene, tvkPath_settings());
    const struct {
        float share;
        bool shadowed;
    } cases[] = {{0.f, false}, {0.44f, false}, {0.46f, true}, {0.5f, true}, {0.54f, true}, {0.55f, false}};
    for (const auto& c : cases) {
        tvkRay source;
        source.time = c.share;
        tvkRandom random;
        float alpha = -1.f;
        const tvkVectorf l = tracer.radiance({0.05, 0.5, 0.05}, {0, -1, 0}, random, &alpha, nullptr, &source);
        EXPECT_FLOAT_EQ(l.y, c.shadowed ? 0.f : 1.f) << "share " << c.share;
        EXPECT_FLOAT_EQ(alpha, c.shadowed ? 1.f : 0.f) << "share " << c.share;
    }
}

// A shadow catcher's mirror image beyond its first hit: the camera looks straight down onto a
// catcher (reflection 1, index 3: a weight of ((3 - 1) / (3 + 1))^2 = 1/4); its mirror ray meets
// a still 45-degree mirror that turns it toward +x, where a black square slides along z from
// [-12, -10] to [10, 12] over the shutter. The square is in the mirror image for shares in
// [10 / 22, 12 / 22], and the white sky otherwise.
TEST(PathTracer, ACatchersMirrorImageSeesMovingObjectsAtTheRaysTime)
{
    tvkRender_scene scene;
    tvkRender_material catcher;
    catcher.kind = tvkRender_material::kShadowCatcher;
    catcher.bsdf.specular = {1.f, 1.f, 1.f};
    catcher.bsdf.ior = 3.f;
    catcher.flat_colour = {1.f, 1.f, 1.f}; // its shadows look like the white background
    tvkRender_mesh floor, mirror, square;
    add_quad(floor, {-50, 0, 50}, {100, 0, 0}, {0, 0, -100}, 0);
    add_quad(mirror, {-1, 2.5, 1}, {2, 2, 0}, {0, 0, -2}, 0); // normal (1, -1, 0) / sqrt 2
    add_quad(square, {5, 3.5 - 1, 1}, {0, 0, -2}, {0, 2, 0}, 0);
    tvkRender_material metal;
    metal.bsdf.specular = {1, 1, 1};
    metal.bsdf.metal = true;
    tvkRender_material black;
    black.kind = tvkRender_material::kConstant;
    black.flat_colour = {0.f, 0.f, 0.f};
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(catcher)});
    scene.add_instance(scene.add_mesh(mirror), tvkMatrix(), {scene.add_material(metal)});
    tvkMatrix open, close;
    open.m[3][2] = -11.0;
    close.m[3][2] = 11.0;
    const int moving = scene.add_instance(scene.add_mesh(square), open, {scene.add_material(black)});
    scene.set_instance_motion(moving, close);
    scene.set_shutter(0.f, 1.f);
    scene.set_background({1.f, 1.f, 1.f});
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    const struct {
        float share;
        bool square_seen;
    } cases[] = {{0.f, false}, {0.44f, false}, {0.46f, true}, {0.5f, true}, {0.54f, true}, {0.56f, false}};
    for (const auto& c : cases) {
        tvkRay source;
        source.time = c.share;
        tvkRandom random;
        const tvkVectorf l = tracer.radiance({0.0, 1.0, 0.0}, {0, -1, 0}, random, nullptr, nullptr, &source);
        EXPECT_NEAR(l.y, c.square_seen ? 0.75f : 1.f, 1e-5f) << "share " << c.share;
    }
}

// The studio ground's mirror image draws its numbers apart from the ground's own shadow rays.
// The camera sees the ground at the origin; its mirror ray meets a small mirror overhead and
// comes down on the ground again at x = 2, where ground illumination shows the sky darkened by
// the same far roof (so both shadows are estimates of one visibility, from one sample's
// points). Had the mirror image reused the pairs the shadow rays took, the two shadow
// estimates of a sample would share most of their directions and move together.
TEST(PathTracer, TheGroundsMirrorImageIsUncorrelatedWithItsShadowSamples)
{
    tvkRender_scene scene;
    tvkRender_mesh roof, mirror;
    add_quad(roof, {0, 20, 200}, {200, 0, 0}, {0, 0, -400}, 0);    // covers x > 0, far above
    add_quad(mirror, {0.9, 1, -0.1}, {0.2, 0, 0}, {0, 0, 0.2}, 0); // faces down
    tvkRender_material metal;
    metal.bsdf.specular = {1, 1, 1};
    metal.bsdf.metal = true;
    scene.add_instance(scene.add_mesh(roof), tvkMatrix(), {scene.add_material(diffuse(0.f))});
    scene.add_instance(scene.add_mesh(mirror), tvkMatrix(), {scene.add_material(metal)});
    scene.set_background({1.f, 1.f, 1.f});
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    const tvkVector origin(-1, 1, 0), direction = tvkVector(1, -1, 0).normalized();
    tvkGround ground;
    ground.enabled = true;
    ground.shadow_samples = 8;
    ground.illumination = true;
    tvkPath_tracer tracer(scene, tvkPath_settings());
    // The tracer reads the ground as it stands at each call.
    const auto sample = [&](bool reflections, uint32_t index) {
        ground.reflections = reflections;
        scene.set_ground(ground);
        tvkSample_stream samples(3, 5, index);
        return double(tracer.radiance(origin, direction, samples).y);
    };

    const float weight = tvk_fresnel_dielectric(float(1.0 / std::sqrt(2.0)), 1.5f);
    // Per sample: the shadow seen at the origin and the one seen in the mirror image.
    const int n = 2048;
    double sum_s = 0, sum_r = 0, sum_ss = 0, sum_rr = 0, sum_sr = 0;
    for (int i = 0; i < n; ++i) {
        const double s = sample(false, uint32_t(i));
        const double both = sample(true, uint32_t(i));
        const double r = (both - (1.0 - weight) * s) / weight;
        sum_s += s;
        sum_r += r;
        sum_ss += s * s;
        sum_rr += r * r;
        sum_sr += s * r;
    }
    const double var_s = sum_ss / n - (sum_s / n) * (sum_s / n);
    const double var_r = sum_rr / n - (sum_r / n) * (sum_r / n);
    ASSERT_GT(var_s, 1e-3);
    ASSERT_GT(var_r, 1e-3);
    const double correlation = (sum_sr / n - (sum_s / n) * (sum_r / n)) / std::sqrt(var_s * var_r);
    EXPECT_LT(std::abs(correlation), 0.1);
}

// Toon contour probes see a moving neighbour where the hit's time puts it: the contour at a
// floor point beside a sliding square of another material is the one found with the square
// standing still at that time's placement.
TEST(PathTracer, ToonContourProbesSeeMovingObjectsAtTheHitsTime)
{
    tvkRender_material toon;
    toon.kind = tvkRender_material::kToon;
    toon.contours.outline = false;
    toon.contours.material = true;
    toon.contours.in_pixels = false;
    toon.wire_width = 0.2f;
    toon.contours.quality = 16;
    auto build = [&](tvkRender_scene& scene, const tvkMatrix& at, const tvkMatrix* close) {
        tvkRender_mesh floor, square;
        add_quad(floor, {-50, 0, 50}, {100, 0, 0}, {0, 0, -100}, 0);
        add_quad(square, {0, 0.01, 0.5}, {1, 0, 0}, {0, 0, -1}, 0); // x in [0, 1] at its rest
        scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(toon)});
        const int square_instance =
            scene.add_instance(scene.add_mesh(square), at, {scene.add_material(diffuse(1))});
        if (close) {
            scene.set_instance_motion(square_instance, *close);
            scene.set_shutter(0.f, 1.f);
        }
        return scene.build();
    };
    tvkMatrix open, close;
    open.m[3][0] = -3.0;
    close.m[3][0] = 3.0;
    tvkRender_scene moving;
    ASSERT_TRUE(build(moving, open, &close));
    int contours = 0, plain = 0;
    for (float share : {0.f, 0.3f, 0.31f, 0.5f, 0.505f, 0.52f, 0.7f, 1.f}) {
        tvkMatrix now;
        now.m[3][0] = -3.0 + 6.0 * double(share);
        tvkRender_scene still;
        ASSERT_TRUE(build(still, now, nullptr));
        // Just left of the square's rest edge x = 0: its edges come within the ring's half
        // width 0.1 only near shares 0.31 (right edge) and 0.5 (left edge).
        const tvkVector eye(-0.05, 2, 0), down(0, -1, 0);
        tvkSurface_hit at_moving, at_still;
        ASSERT_TRUE(moving.intersect(eye, down, 1e30, at_moving, 0.0, share));
        ASSERT_TRUE(still.intersect(eye, down, 1e30, at_still));
        ASSERT_EQ(at_moving.material, at_still.material);
        const bool expected = tvk_toon_contour(still, toon, at_still, -down, 1.0, 0.f);
        EXPECT_EQ(tvk_toon_contour(moving, toon, at_moving, -down, 1.0, 0.f), expected) << "share " << share;
        (expected ? contours : plain) += 1;
    }
    EXPECT_GT(contours, 0);
    EXPECT_GT(plain, 0);
}

// Indirect light (rays leaving a surface) meets a moving square where the given share of the
// shutter puts it: the square slides along x from [-2, -1.5] to [2, 2.5] and covers x = 0 for
// shares in [0.375, 0.5].
TEST(PathTracer, SecondaryRaysMeetMovingObjectsAtTheirTime)
{
    tvkRender_scene scene;
    tvkRender_mesh blocker;
    add_quad(blocker, {0, 1, 0.25}, {0.5, 0, 0}, {0, 0, -0.5}, 0);
    tvkMatrix open, close;
    open.m[3][0] = -2.0;
    close.m[3][0] = 2.0;
    const int moving = scene.add_instance(scene.add_mesh(blocker), open, {scene.add_material(diffuse(0.5f))});
    scene.set_instance_motion(moving, close);
    scene.set_shutter(0.f, 1.f);
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    for (float share : {0.f, 0.3f, 0.4f, 0.49f, 0.55f, 1.f}) {
        tvkRandom random;
        tvkSurface_hit first;
        tracer.secondary_radiance({0.0, 0.0, 0.0}, {0, 1, 0}, random, &first, true, share);
        EXPECT_EQ(first.material >= 0, share >= 0.375f && share <= 0.5f) << "share " << share;
    }
}

// Smooth glass seen by the camera takes its mirror image at least a quarter of the time, each
// side weighed by the chance it was taken with: over a glass block that swallows what enters
// it, under a sky of 1, a quarter of the samples give F / 0.25 and the rest nothing (taking the
// mirror image by its Fresnel share would give 1 in a share F of them). Where the share is
// above a quarter (80 degrees) the choice is the Fresnel share's. Against the textbook formula.
TEST(PathTracer, SmoothGlassAtTheCameraHitTakesItsMirrorImageAtLeastAQuarterOfTheTime)
{
    tvkRender_material glass;
    glass.bsdf.transmission = {1.f, 1.f, 1.f};
    glass.bsdf.ior = 1.5f;
    glass.absorption = {10.f, 10.f, 10.f};
    tvkRender_mesh block;
    add_quad(block, {-1000, 0, 1000}, {2000, 0, 0}, {0, 0, -2000}, 0);   // top, faces up
    add_quad(block, {-1000, -10, -1000}, {2000, 0, 0}, {0, 0, 2000}, 0); // bottom, faces down
    tvkRender_scene scene;
    scene.add_instance(scene.add_mesh(block), tvkMatrix(), {scene.add_material(glass)});
    scene.set_environment(constant_environment(1.f));
    ASSERT_TRUE(scene.build());
    tvkPath_tracer tracer(scene, tvkPath_settings());
    for (const double degrees : {0.0, 45.0, 70.0, 80.0}) {
        const double theta = degrees * 3.14159265358979323846 / 180.0;
        const tvkVector d(std::sin(theta), -std::cos(theta), 0.0);
        const double ci = std::cos(theta), n = 1.5;
        const double ct = std::sqrt(1.0 - (1.0 - ci * ci) / (n * n));
        const double rs = (ci - n * ct) / (ci + n * ct), rp = (n * ci - ct) / (n * ci + ct);
        const double fresnel = 0.5 * (rs * rs + rp * rp);
        const double chance = std::max(0.25, fresnel);
        tvkRandom random;
        random.seed(7);
        int mirrored = 0;
        const int samples = 4000;
        for (int i = 0; i < samples; ++i) {
            const double v = tracer.radiance(tvkVector(0, 1, 0) - d * 2.0, d, random).y;
            if (v > 1e-6) {
                ++mirrored;
                ASSERT_NEAR(v, fresnel / chance, 1e-3 * fresnel / chance) << degrees << " degrees";
            }
        }
        // Binomial: within 4 standard deviations.
        const double sigma = std::sqrt(chance * (1.0 - chance) / samples);
        EXPECT_NEAR(double(mirrored) / samples, chance, 4.0 * sigma) << degrees << " degrees";
    }
}

// A hit point taken along the ray lies off the triangle's plane by the traversal's error, which
// grows with the distance from the ray's origin to the triangle's corners, not only with the
// coordinates of the origin and the point: its offset must cover that distance, measured here
// exactly from the corners, on a large tilted triangle hit near the world's origin (far from its
// corners) from near and far, steeply and grazing, placed as it is and by a rotation, an uneven
// scale and a translation.
TEST(Path_tracer, HitPointsAlongTheRayLieWithinTheirOffsetOfTheTrianglesPlane)
{
    // Steeply tilted (its error along the normal is not one axis's), through the origin within
    // float roundings, its corners a thousand units away.
    const float lift = 7.4193548f; // the height of the plane below at x = z = 0
    tvkRender_mesh mesh;
    mesh.vertices = {-1000.f, 700.f - lift, -300.f,        900.f, -400.f - lift,
                     -700.f,  100.f,        -300.f - lift, 1100.f};
    mesh.triangles = {0, 1, 2};
    tvkMatrix placed;
    placed.translate(3.0, -2.0, 1.5);
    placed.rotate(0.3, 0.7, -0.2);
    placed.scale(2.0, 0.5, 1.5);
    for (const tvkMatrix& m : {tvkMatrix(), placed}) {
        SCOPED_TRACE(m == tvkMatrix() ? "as it is" : "placed");
        const float* v = mesh.vertices.data();
        const tvkVector a = m.transform_pos(tvkVector(v[0], v[1], v[2])),
                        b = m.transform_pos(tvkVector(v[3], v[4], v[5])),
                        c = m.transform_pos(tvkVector(v[6], v[7], v[8]));
        const tvkVector n = cross(b - a, c - a).normalized();
        tvkVector t1 = cross(n, std::fabs(n.x) < 0.5 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0)).normalized();
        const tvkVector t2 = cross(n, t1), nearest = n * dot(a, n); // the plane's point nearest the origin
        tvkRender_scene scene;
        tvkRender_material grey;
        scene.add_instance(scene.add_mesh(mesh), m, {scene.add_material(grey)});
        ASSERT_TRUE(scene.build());
        tvkRandom random;
        int hits = 0;
        double worst = 0.0; // the largest distance from the plane in units of the offset
        for (int i = 0; i < 20000; ++i) {
            const tvkVector target =
                nearest + t1 * (2.0 * random.next_uniform() - 1.0) + t2 * (2.0 * random.next_uniform() - 1.0);
            const double distance = i % 2 == 0 ? 1e-3 + random.next_uniform() : 1e3 * random.next_uniform();
            const tvkVector towards = t1 * (random.next_uniform() - 0.5) +
                                      t2 * (random.next_uniform() - 0.5) + n * (0.02 + random.next_uniform());
            const tvkVector origin = target + towards.normalized() * distance;
            tvkSurface_hit hit;
            if (!scene.intersect(origin, (target - origin).normalized(), 1e30, hit))
                continue;
            ++hits;
            const double off_plane = std::fabs(dot(hit.p - a, n));
            worst = std::max(worst, off_plane / hit.offset);
            ASSERT_LT(off_plane, hit.offset) << "ray " << i;
        }
        EXPECT_EQ(hits, 20000);
        EXPECT_GT(worst, 0.0); // the points are not exactly on the plane: the bound was exercised
    }
}
