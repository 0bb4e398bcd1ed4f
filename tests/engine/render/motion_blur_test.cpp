// Motion blur within one sample: every camera sample takes its own time in the shutter and the
// acceleration structure answers its rays at that time, so a moving object leaves a streak.
// The streak is checked against the share of the shutter in which each pixel's rays meet the
// sphere, worked out from the geometry (the ray's distance to the sphere's centre as it moves).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/tvk_camera_rays.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_state.h"
#include "scene_text_fixture.h"
#include <numbers>

namespace
{

constexpr int kBlurWidth = 64, kBlurHeight = 32;
constexpr double kRadius = 0.5;

// A sphere of radius r around the origin, as rings x segments of triangles.
tvkRender_mesh sphere_mesh(double r, int rings = 64, int segments = 128)
{
    tvkRender_mesh mesh;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * j / segments;
            const tvkVector n(std::sin(theta) * std::cos(phi), std::cos(theta),
                              std::sin(theta) * std::sin(phi));
            mesh.vertices.insert(mesh.vertices.end(), {float(r * n.x), float(r * n.y), float(r * n.z)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = uint32_t(i * (segments + 1) + j), b = a + uint32_t(segments + 1);
            mesh.triangles.insert(mesh.triangles.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return mesh;
}

// Share of the shutter s in [0, 1] for which the line o + t d (d a unit vector) passes within r
// of the centre c0 + s motion: |w - (w.d) d|^2 < r^2 with w = c(s) - o is a quadratic in s.
double covered_share(const tvkVector& o, const tvkVector& d, const tvkVector& c0, const tvkVector& motion,
                     double r)
{
    const tvkVector w0 = c0 - o;
    const double a = dot(motion, motion) - dot(motion, d) * dot(motion, d);
    const double b = 2.0 * (dot(w0, motion) - dot(w0, d) * dot(motion, d));
    const double c = dot(w0, w0) - dot(w0, d) * dot(w0, d) - r * r;
    if (a < 1e-12) // no motion across the ray: covered all the time or never
        return c < 0.0 ? 1.0 : 0.0;
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant <= 0.0)
        return 0.0;
    const double root = std::sqrt(discriminant);
    const double s0 = (-b - root) / (2.0 * a), s1 = (-b + root) / (2.0 * a);
    return std::max(0.0, std::min(s1, 1.0) - std::max(s0, 0.0));
}

// The pixel's expected value for a sphere of colour 1 on black: the mean covered share over an
// even grid of points in the pixel (the one-pixel box filter's footprint).
double expected_pixel(const tvkCamera_rays& camera, int x, int y, const tvkVector& c0,
                      const tvkVector& motion)
{
    constexpr int kGrid = 24;
    double sum = 0.0;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            tvkVector o, d;
            camera.generate(x + (i + 0.5) / kGrid, y + (j + 0.5) / kGrid, 0.5f, 0.5f, o, d);
            sum += covered_share(o, d, c0, motion, kRadius);
        }
    return sum / (kGrid * kGrid);
}

// The middle row's pixels as rendered and as expected, and the worst difference.
struct Row {
    std::vector<double> rendered, expected;
    double worst = 0.0, rendered_sum = 0.0, expected_sum = 0.0;
    void add(double r, double e)
    {
        rendered.push_back(r);
        expected.push_back(e);
        worst = std::max(worst, std::fabs(r - e));
        rendered_sum += r;
        expected_sum += e;
    }
};

} // namespace

// A white sphere of radius 0.5 slides from x = -1.2 to x = 1.2 across an orthographic view: its
// streak along the middle row has, pixel by pixel, the share of the shutter each pixel's rays
// spend inside it (flat 2r / 2.4 in the streak's middle, ramps at its ends). With the shutter
// closed the same scene is the sharp disc where the sphere stands at shutter open.
TEST(MotionBlur, AMovingSpheresStreakHasItsAnalyticCoverage)
{
    const tvkVector start(-1.2, 0.0, 0.0), motion(2.4, 0.0, 0.0);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "shutter open" : "shutter closed");
        tvkRender_scene scene;
        tvkRender_material white;
        white.kind = tvkRender_material::kConstant;
        white.flat_colour = {1.f, 1.f, 1.f};
        tvkMatrix at_open, at_close;
        at_open.m[3][0] = start.x;
        at_close.m[3][0] = start.x + motion.x;
        const int sphere =
            scene.add_instance(scene.add_mesh(sphere_mesh(kRadius)), at_open, {scene.add_material(white)});
        scene.set_instance_motion(sphere, at_close);
        scene.set_shutter(0.f, open ? 1.f : 0.f);
        tvkCamera_rays camera;
        ASSERT_TRUE(camera.set_frame({0, 0, 5}, {0, 0, -1}, {0, 1, 0}));
        camera.set_orthographic(-2.f, 2.f, -1.f, 1.f);
        camera.set_image_size(kBlurWidth, kBlurHeight);
        scene.set_camera(camera);
        ASSERT_TRUE(scene.build());
        tvkPath_tracer tracer(scene, tvkPath_settings{});
        Row row;
        for (int x = 0; x < kBlurWidth; ++x) {
            constexpr uint32_t kSamples = 256;
            double sum = 0.0;
            for (uint32_t s = 0; s < kSamples; ++s) {
                tvkVectorf rgb;
                float alpha = 0.f;
                tracer.pixel_sample(x, kBlurHeight / 2, s, rgb, alpha);
                sum += rgb.y;
            }
            row.add(sum / kSamples,
                    expected_pixel(camera, x, kBlurHeight / 2, start, open ? motion : tvkVector()));
        }
        EXPECT_LT(row.worst, 0.02);
        EXPECT_NEAR(row.rendered_sum, row.expected_sum, 0.005 * row.expected_sum);
        // What tells the two apart: the streak's middle, and where the sphere stood at open.
        const int middle = kBlurWidth / 2, left = int((start.x + 2.0) / 4.0 * kBlurWidth);
        EXPECT_NEAR(row.rendered[size_t(middle)], open ? 2 * kRadius / motion.x : 0.0, 0.02);
        EXPECT_NEAR(row.rendered[size_t(left)], open ? 0.5 * 2 * kRadius / motion.x : 1.0, 0.04);
    }
}

namespace
{

// Scene text of a black constant sphere of radius 0.5 at (-1.2, 0, 0) seen from 6 above against
// the white background, moved by a translation of (2.4, 0, 0) over one second, with the given
// options.
std::string animated_sphere_scene(const std::string& options)
{
    std::string vertices, triangles;
    const tvkRender_mesh mesh = sphere_mesh(kRadius, 32, 64);
    for (float v : mesh.vertices)
        vertices += std::to_string(v) + " ";
    for (uint32_t t : mesh.triangles)
        triangles += std::to_string(t) + " ";
    return "image {\n  \"filter\" string \"box\"\n  \"filter width\" float 1\n}\noptions {\n" + options +
           "}\n" +
           "camera \"active\" {\n  \"position\" vector 0 6 0\n  \"direction\" vector 0 -1 0\n"
           "  \"up\" vector 0 0 1\n  \"fov\" float 40\n}\ngroup \"Scene\" {\n"
           "  object \"Ball\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " +
           vertices + "}\n      \"triangles\" int[] { " + triangles +
           "}\n    }\n    #define material \"Black\" {\n      shader \"tvk_constant\" { \"color\" color 0 0 "
           "0 }\n"
           "      id 1\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  -1.2 0 0 1\n"
           "    animation \"translation\" \"Slide\" { \"translation\" color 2.4 0 0 \"duration\" float 1 }\n"
           "  }\n}\n";
}

} // namespace

// The scene file's motion blur ("motion blur", "time samples", "shutter") reaches the engine's
// own renderer: the sphere animated across the view streaks over the shutter, as the geometry
// says pixel by pixel; with motion blur off it is sharp where the animation puts it at the
// time base.
TEST(MotionBlur, TheSceneFilesShutterStreaksAnAnimatedSphere)
{
    const tvkVector start(-1.2, 0.0, 0.0), motion(2.4, 0.0, 0.0);
    for (const bool blur : {true, false}) {
        SCOPED_TRACE(blur ? "motion blur" : "no motion blur");
        Scene_text text;
        ASSERT_TRUE(
            text.load(animated_sphere_scene(std::string("  \"motion blur\" bool ") + (blur ? "1" : "0") +
                                            "\n  \"time samples\" int 8\n  \"shutter\" float 1\n"),
                      kBlurWidth, kBlurHeight));
        const tvkRender_state& state = tvk_render_state(text.scene());
        const tvkCamera_rays& camera = state.compiled->camera();
        std::vector<float> rgba;
        ASSERT_TRUE(state.tracer->render(kBlurWidth, kBlurHeight, 256, 2, rgba));
        Row row;
        const int y = kBlurHeight / 2;
        for (int x = 0; x < kBlurWidth; ++x)
            row.add(1.0 - rgba[(size_t(kBlurHeight - 1 - y) * kBlurWidth + size_t(x)) * 4 + 1],
                    expected_pixel(camera, x, y, start, blur ? motion : tvkVector()));
        EXPECT_LT(row.worst, 0.03);
        EXPECT_NEAR(row.rendered_sum, row.expected_sum, 0.01 * row.expected_sum);
    }
}
