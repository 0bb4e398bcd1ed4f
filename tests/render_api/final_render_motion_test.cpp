// Motion blur in final renders: a black ball slid across a white background by an animation,
// rendered through the render API as a program render makes it (the render dialog's switch, a
// scene's own shutter, a job's frame rate), against the share of the shutter the ball covers
// each pixel, worked out from the geometry.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "tvkRT_init_parm.h"
#include "scene/tvk_scene.h"
#include "defs/tvk_options.h"

namespace
{

constexpr int kWidth = 32, kHeight = 24;
constexpr double kRadius = 0.5, kStart = -1.2, kSpeed = 2.4; // units, units per second
constexpr double kHeightAbove = 20.0, kFov = 10.0;           // the camera's, degrees across

// The ball's scene: the camera 20 above looking down (+z up in the image, +x to its left), the
// ball of radius 0.5 at x = -1.2 slid by 2.4 along x in one second. module and options are the
// bodies of the scene's blocks of those names.
std::string sliding_ball_scene(const std::string& module, const std::string& options)
{
    std::string vertices, triangles;
    constexpr int kRings = 32, kSegments = 64;
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kSegments; ++j) {
            const double theta = std::numbers::pi * i / kRings, phi = 2 * std::numbers::pi * j / kSegments;
            vertices += std::to_string(kRadius * std::sin(theta) * std::cos(phi)) + " " +
                        std::to_string(kRadius * std::cos(theta)) + " " +
                        std::to_string(kRadius * std::sin(theta) * std::sin(phi)) + "  ";
        }
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const int a = i * (kSegments + 1) + j, b = a + kSegments + 1;
            for (int index : {a, b, a + 1, a + 1, b, b + 1})
                triangles += std::to_string(index) + " ";
        }
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "module \"tvkrtopt.so\" {\n  \"version\" int 83886160\n  \"meter_scale\" float 1\n" +
           module + "}\noptions {\n" + options +
           "}\ncamera \"active\" {\n  \"position\" vector 0 20 0\n  \"direction\" vector 0 -1 0\n"
           "  \"up\" vector 0 0 1\n  \"fov\" float 10\n}\ngroup \"Scene\" {\n"
           "  object \"Ball\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " +
           vertices + "}\n      \"triangles\" int[] { " + triangles +
           "}\n    }\n    #define material \"Black\" {\n      shader \"tvk_constant\" { \"color\" color 0 0 "
           "0 }\n"
           "      id 1\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  -1.2 0 0 1\n"
           "    animation \"translation\" \"Slide\" { \"translation\" color 2.4 0 0 \"duration\" float 1 }\n"
           "  }\n}\n";
}

// Share of the shutter [0, shutter] seconds for which the line from o through p passes within
// the ball's radius of its centre (kStart + kSpeed t, 0, 0): the squared distance is a quadratic
// in t.
double covered_share(const double o[3], const double p[3], double shutter)
{
    double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d)
        c /= length;
    const double w0[3] = {kStart - o[0], -o[1], -o[2]}; // centre at t = 0, from o
    const double motion[3] = {kSpeed, 0.0, 0.0};
    auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double a = dot(motion, motion) - dot(motion, d) * dot(motion, d);
    const double b = 2.0 * (dot(w0, motion) - dot(w0, d) * dot(motion, d));
    const double c = dot(w0, w0) - dot(w0, d) * dot(w0, d) - kRadius * kRadius;
    if (shutter <= 0.0)
        return c < 0.0 ? 1.0 : 0.0;
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant <= 0.0)
        return 0.0;
    const double root = std::sqrt(discriminant);
    const double t0 = (-b - root) / (2.0 * a), t1 = (-b + root) / (2.0 * a);
    return std::max(0.0, std::min(t1, shutter) - std::max(t0, 0.0)) / shutter;
}

// The view's width on the ball's plane, and the world x of an image column's left edge.
double across()
{
    return 2.0 * kHeightAbove * std::tan(kFov / 2.0 * std::numbers::pi / 180.0);
}
double world_x(double column)
{
    return -(column - kWidth / 2.0) * across() / kWidth;
}

// The pixel's share of ball over the shutter, box-filtered: the mean covered share over an even
// grid of points in the pixel.
double expected_pixel(int x, int y, double shutter)
{
    constexpr int kGrid = 16;
    const double o[3] = {0.0, kHeightAbove, 0.0};
    double sum = 0.0;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const double p[3] = {world_x(x + (i + 0.5) / kGrid), 0.0,
                                 (kHeight / 2.0 - (y + (j + 0.5) / kGrid)) * across() / kWidth};
            sum += covered_share(o, p, shutter);
        }
    return sum / (kGrid * kGrid);
}

int column_of(double x)
{
    return int(kWidth / 2.0 - x / across() * kWidth);
}

class FinalRenderMotion : public ::testing::Test
{
  protected:
    void TearDown() override { api.reset(); }

    // The scene text in the scratch folder, loaded and set up as a job's scene is.
    void open(const std::string& text)
    {
        const std::string path = scratch.write("ball.bip", text);
        api = std::make_unique<tvkRT_local_api>();
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.thread_count = 2;
        parm.direct_mode = 1;
        ASSERT_EQ(api->init(&parm), 0);
        ASSERT_EQ(api->load_scene(path.c_str()), 0);
        ASSERT_EQ(api->setup_scene(true), 0);
    }

    // The scene's own render record (as a job renders it) with the image settings of the test.
    VRender_parm job_record(int samples)
    {
        VRender_parm parm;
        api->get_render_parm(&parm);
        parm.width = kWidth;
        parm.height = kHeight;
        parm.samples = samples;
        parm.pixel_blur = 1.0f;
        parm.render_folder = scratch.folder();
        parm.file_name = "ball.exr";
        parm.output_type = 2;
        parm.no_wait = true;
        return parm;
    }

    // The still into an EXR, read back as the ball's share per pixel (1 - green, rows from the
    // top).
    std::vector<double> render(VRender_parm parm)
    {
        if (!api->render_image(&parm))
            return {};
        const auto image = tvk_image_read(scratch.file("ball.exr").c_str());
        if (!image || image->pixel_type != 3)
            return {};
        const auto* data = static_cast<const float*>(image->pixels());
        std::vector<double> ball;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                ball.push_back(
                    1.0 -
                    data[(size_t(image->height - 1 - y) * image->width + size_t(x)) * image->channels + 1]);
        return ball;
    }

    CaptureSink sink;
    ScratchFolder scratch{"final_render_motion"};
    std::unique_ptr<tvkRT_local_api> api;
};

} // namespace

// The render dialog's motion blur switch, one frame at 1 fps: the streak along the middle row
// is, pixel by pixel, the share of the shutter the ball spends over the pixel (flat 2r / 2.4 in
// the middle, straight ramps at its ends), within the noise of 256 samples (a pixel's traces are
// stratified in time: its error is a few of them, 1 / 256 each), and has no steps: the change
// from pixel to pixel is the analytic profile's. Traces of every pixel at one shared
// grid of times would show the ball as so many ghost copies: a staircase on the ramps and a
// ripple on the flat.
TEST_F(FinalRenderMotion, TheSlidingBallsStreakIsItsAnalyticCoverageWithoutSteps)
{
    open(sliding_ball_scene("", ""));
    api->options()->motion_blur = 1;
    VRender_parm parm = job_record(256);
    parm.fps = 1.0f;
    const std::vector<double> ball = render(parm);
    ASSERT_EQ(ball.size(), size_t(kWidth * kHeight));
    EXPECT_EQ(api->scene()->options()->motion_blur, 0) << "the scene's own setting is back";
    const int y = kHeight / 2;
    double worst = 0.0, worst_step = 0.0, sum = 0.0, expected_sum = 0.0;
    std::vector<double> rendered, expected;
    for (int x = 0; x < kWidth; ++x) {
        rendered.push_back(ball[size_t(y * kWidth + x)]);
        expected.push_back(expected_pixel(x, y, 1.0));
        worst = std::max(worst, std::fabs(rendered.back() - expected.back()));
        sum += rendered.back();
        expected_sum += expected.back();
    }
    for (int x = 1; x < kWidth; ++x)
        worst_step = std::max(worst_step, std::fabs((rendered[size_t(x)] - rendered[size_t(x - 1)]) -
                                                    (expected[size_t(x)] - expected[size_t(x - 1)])));
    ASSERT_NEAR(expected[size_t(column_of(0.0))], 1.0 / 2.4, 0.01) << "the analytic profile's flat";
    EXPECT_LT(worst, 0.013) << "against the analytic coverage";
    EXPECT_LT(worst_step, 0.015) << "steps from pixel to pixel";
    EXPECT_NEAR(sum, expected_sum, 0.01 * expected_sum) << "as much ball in the row";
}

// Where the shutter comes from: a scene's own "motion blur" and "shutter" (no "time samples"),
// a job's "render_motion_blur" with its "fps" (one frame: 0.5 s at 2 fps, the ball then sweeps
// only the streak's left half), or no motion blur (the ball sharp where it stands at the time
// base). Each is checked where the ball's start, the streak's left and right halves are.
TEST_F(FinalRenderMotion, TheShutterIsTheScenesOwnOrOneFrameOfTheJobsFrameRate)
{
    struct Case {
        const char* name;
        std::string module, options;
        double shutter; // seconds
    } const cases[] = {
        {"the scene's own shutter", "", "  \"motion blur\" bool 1\n  \"shutter\" float 1\n", 1.0},
        {"a job at 2 fps", "  \"render_motion_blur\" bool 1\n  \"fps\" float 2\n", "", 0.5},
        {"a job at 1 fps", "  \"render_motion_blur\" bool 1\n  \"fps\" float 1\n", "", 1.0},
        {"no motion blur", "  \"fps\" float 1\n", "", 0.0},
    };
    const int y = kHeight / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(sliding_ball_scene(c.module, c.options));
        const std::vector<double> ball = render(job_record(16));
        ASSERT_EQ(ball.size(), size_t(kWidth * kHeight));
        for (const double at : {-1.2, -0.6, 0.6}) {
            const int x = column_of(at);
            EXPECT_NEAR(ball[size_t(y * kWidth + x)], expected_pixel(x, y, c.shutter), 0.05)
                << "at x = " << at;
        }
    }
}

// A frame rate a job cannot mean is refused where the scene is read, and says so; the render
// keeps a usable shutter.
TEST_F(FinalRenderMotion, AJobsFrameRateOutsideItsRangeIsRefused)
{
    for (const char* fps : {"0", "-5", "5000"}) {
        SCOPED_TRACE(fps);
        sink.clear();
        open(sliding_ball_scene(std::string("  \"fps\" float ") + fps + "\n", ""));
        EXPECT_NE(sink.texts("warning").find("Ignored the frame rate"), std::string::npos)
            << sink.texts("warning");
        VRender_parm parm;
        ASSERT_TRUE(api->get_render_parm(&parm));
        EXPECT_EQ(parm.fps, 25.0f) << "the record keeps its frame rate";
    }
}
