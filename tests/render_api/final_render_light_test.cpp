// What a final render takes from its job and from the render dialog beyond the image settings:
// photon maps (the scene's "photons", the dialog's focused caustics) and the studio settings,
// each against a value worked out independently (a path-traced reference, the flux a glass ball
// passes, the picture a dome shows). Motion blur: final_render_motion_test.cpp.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_camera_rays.h"
#include "render/tvk_image_sampler.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "tvkRT_init_parm.h"
#include "scene/tvk_scene.h"
#include <numbers>

namespace
{

constexpr int kWidth = 32, kHeight = 24;

class FinalRenderLight : public ::testing::Test
{
  protected:
    void TearDown() override { api.reset(); }

    // The scene text in the scratch folder, loaded by a fresh API in direct mode.
    void open(const std::string& text)
    {
        const std::string path = scratch.file("scene.bip");
        std::ofstream(path) << text;
        api = std::make_unique<tvkRT_local_api>();
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.thread_count = 2;
        parm.direct_mode = 1;
        ASSERT_EQ(api->init(&parm), 0);
        ASSERT_EQ(api->load_scene(path.c_str()), 0);
        ASSERT_EQ(api->setup_scene(true), 0);
    }

    // A still of kWidth x kHeight into an EXR, read back as rgb floats (rows from the top).
    // threads: the render's threads (0: the API's).
    std::vector<float> render(int samples, bool sharp_shadows = true, float fps = 25.0f, int threads = 0)
    {
        VRender_parm parm;
        parm.width = kWidth;
        parm.height = kHeight;
        parm.samples = samples;
        parm.render_threads = threads;
        parm.sharp_shadows = sharp_shadows;
        parm.fps = fps;
        parm.render_folder = scratch.folder();
        parm.file_name = "light.exr";
        parm.output_type = 2;
        parm.no_wait = true;
        if (!api->render_image(&parm))
            return {};
        const auto image = tvk_image_read(scratch.file("light.exr").c_str());
        if (!image || image->pixel_type != 3)
            return {};
        const auto* data = static_cast<const float*>(image->pixels());
        std::vector<float> rgb;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const float* p =
                    data + (size_t(image->height - 1 - y) * image->width + size_t(x)) * image->channels;
                rgb.insert(rgb.end(), p, p + 3);
            }
        return rgb;
    }

    // The engine's own path tracer behind the same image sampler in place of the final
    // renderers' illumination: the reference.
    void render_with_the_path_tracer()
    {
        tvkScene* scene = api->scene();
        tvkImage_sampler* bsm = nullptr;
        ASSERT_TRUE(tvk_find_renderer(scene, "globillum", nullptr, &bsm));
        for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
            tvk_add_renderer(scene, name, tvk_default_illum_api(scene), bsm);
    }

    CaptureSink sink;
    ScratchFolder scratch{"final_render_light"};
    std::unique_ptr<tvkRT_local_api> api;
};

double green(const std::vector<float>& rgb, int x, int y)
{
    return rgb[(size_t(y) * kWidth + size_t(x)) * 3 + 1];
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// How far an image lies from a reference, measured in its own noise: per 8 x 8 block (and over
// the whole image) the mean difference of the green channel over its standard error (the
// pixels' spread of the difference over the root of their count).
struct Noise_distance {
    std::vector<double> blocks; // |mean difference| / standard error, per block
    double whole = 0.0;         // the same over the whole image
    double mean_ratio = 0.0;    // image mean over reference mean
};

Noise_distance noise_distance(const std::vector<float>& image, const std::vector<float>& reference)
{
    auto z_of = [&](int x0, int x1, int y0, int y1) {
        double sum = 0.0, squares = 0.0;
        const int n = (x1 - x0) * (y1 - y0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double d = green(image, x, y) - green(reference, x, y);
                sum += d;
                squares += d * d;
            }
        const double mean = sum / n, spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
        return std::fabs(mean) / std::max(spread / std::sqrt(double(n)), 1e-6);
    };
    Noise_distance out;
    for (int by = 0; by < kHeight; by += 8)
        for (int bx = 0; bx < kWidth; bx += 8)
            out.blocks.push_back(z_of(bx, bx + 8, by, by + 8));
    out.whole = z_of(0, kWidth, 0, kHeight);
    double sum = 0.0, reference_sum = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            sum += green(image, x, y);
            reference_sum += green(reference, x, y);
        }
    out.mean_ratio = sum / reference_sum;
    return out;
}

// The showroom job with photon mapping in its options (global and caustic photons from its key
// light): the render traces the photons from the light item and renders with them, and with
// either final renderer it is the path-traced image within its noise, block by block and on the
// whole. (Soft shadows with photon maps and the default depth take one cosine sample of the
// indirect light per camera sample, no cache: that render is noisy, not biased.)
TEST_F(FinalRenderLight, TheShowroomJobsPhotonsRenderAsPathTracingDoes)
{
    std::string job = read_file(VISTREL_SAMPLES "/showroom_job.bip");
    const std::string options = "options {\n  \"trace level\" int 8\n";
    ASSERT_NE(job.find(options), std::string::npos);
    job.replace(job.find(options), options.size(),
                options + "  \"photons\" bool 1\n  \"photon gi\" bool 1\n  \"caustics\" bool 1\n"
                          "  \"global photons\" int 40000\n  \"caustic photons\" int 20000\n"
                          "  \"photon emission limit\" int 20000\n");
    // The sky image beside the job, where its path names it.
    ASSERT_TRUE(std::filesystem::create_directories(scratch.file("samples")));
    std::filesystem::copy_file(VISTREL_SAMPLES "/studio.hdr", scratch.file("samples/studio.hdr"));
    open(job);
    render_with_the_path_tracer();
    const std::vector<float> reference = render(512);
    ASSERT_EQ(reference.size(), size_t(kWidth * kHeight * 3));
    for (const bool sharp : {true, false}) {
        SCOPED_TRACE(sharp ? "sharp shadows" : "soft shadows");
        open(job);
        sink.clear();
        const std::vector<float> image = render(64, sharp);
        ASSERT_EQ(image.size(), size_t(kWidth * kHeight * 3));
        EXPECT_NE(sink.texts("info").find("Begin photon tracing"), std::string::npos);
        EXPECT_NE(sink.texts("info").find("from \"Key Light\" to get 40000 global photons"),
                  std::string::npos)
            << sink.texts("info");
        const Noise_distance distance = noise_distance(image, reference);
        for (size_t b = 0; b < distance.blocks.size(); ++b)
            EXPECT_LT(distance.blocks[b], 4.0) << "block " << b << ": standard errors off";
        EXPECT_LT(distance.whole, 4.0) << "the whole image: standard errors off";
        EXPECT_NEAR(distance.mean_ratio, 1.0, 0.05);
    }
}

// The showroom job without its key light, lit by its sky alone, asking for photon GI: no
// light item and no emitting object, so the photon maps come out empty and the render goes on
// as the job without photons renders, with either final renderer (it rendered every surface
// black, keeping only the sky seen straight on). One thread each: the cache's records then lie
// where they lie in the other render, and the images differ by no more than their noise.
TEST_F(FinalRenderLight, ASkyLitJobAskingForPhotonGiRendersAsWithoutPhotons)
{
    std::string job = read_file(VISTREL_SAMPLES "/showroom_job.bip");
    const size_t lamp = job.find("  light \"Key Light\" {");
    ASSERT_NE(lamp, std::string::npos);
    const size_t lamp_end = job.find("\n  }\n", lamp);
    ASSERT_NE(lamp_end, std::string::npos);
    job.erase(lamp, lamp_end + 5 - lamp);
    const std::string options = "options {\n  \"trace level\" int 8\n";
    ASSERT_NE(job.find(options), std::string::npos);
    std::string photon_job = job;
    photon_job.replace(photon_job.find(options), options.size(),
                       options + "  \"photons\" bool 1\n  \"photon gi\" bool 1\n"
                                 "  \"global photons\" int 100000\n");
    ASSERT_TRUE(std::filesystem::create_directories(scratch.file("samples")));
    std::filesystem::copy_file(VISTREL_SAMPLES "/studio.hdr", scratch.file("samples/studio.hdr"));
    for (const bool sharp : {true, false}) {
        SCOPED_TRACE(sharp ? "sharp shadows" : "soft shadows");
        open(job);
        const std::vector<float> without = render(32, sharp, 25.0f, 1);
        ASSERT_EQ(without.size(), size_t(kWidth * kHeight * 3));
        open(photon_job);
        sink.clear();
        const std::vector<float> image = render(32, sharp, 25.0f, 1);
        ASSERT_EQ(image.size(), size_t(kWidth * kHeight * 3));
        EXPECT_NE(sink.texts("warning").find("photon maps are empty"), std::string::npos)
            << sink.texts("warning");
        const Noise_distance distance = noise_distance(image, without);
        for (size_t b = 0; b < distance.blocks.size(); ++b)
            EXPECT_LT(distance.blocks[b], 4.0) << "block " << b << ": standard errors off";
        EXPECT_LT(distance.whole, 4.0) << "the whole image: standard errors off";
        EXPECT_NEAR(distance.mean_ratio, 1.0, 0.03);
    }
}

namespace
{

// A glass ball of radius 0.5 at height 1 over a white floor, a 100 W lamp up and to the side
// at (3, 4, 0), no sky: the ball focuses the lamp's light into a caustic on the floor around
// x = -1 (the line from the lamp through the ball's centre), inside the ball's shadow. The
// camera looks at it from the side away from the lamp.
std::string glass_ball_scene()
{
    std::string vertices, normals, triangles;
    constexpr int kRings = 48, kSegments = 96;
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kSegments; ++j) {
            const double theta = std::numbers::pi * i / kRings, phi = 2 * std::numbers::pi * j / kSegments;
            const double n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                 std::sin(theta) * std::sin(phi)};
            vertices += std::to_string(0.5 * n[0]) + " " + std::to_string(1.0 + 0.5 * n[1]) + " " +
                        std::to_string(0.5 * n[2]) + "  ";
            normals += std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + "  ";
        }
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const int a = i * (kSegments + 1) + j, b = a + kSegments + 1;
            for (int index : {a, a + 1, b, a + 1, b + 1, b}) // outward
                triangles += std::to_string(index) + " ";
        }
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "options {\n  \"trace level\" int 8\n}\n"
           "camera \"active\" {\n  \"position\" vector -3 4 0\n  \"direction\" vector 2 -4 0\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 40\n}\ngroup \"Scene\" {\n"
           "  object \"Floor\" {\n    geometry \"triangles\" {\n"
           "      \"vertices\" point[] { -10 0 -10  -10 0 10  10 0 10  10 0 -10 }\n"
           "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
           "    #define material \"Floor\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 "
           "}\n"
           "      id 1\n    }\n  }\n"
           "  object \"Ball\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " +
           vertices + "}\n      \"normals\" point[] { " + normals + "}\n      \"triangles\" int[] { " +
           triangles +
           "}\n    }\n    #define material \"Glass\" {\n      shader \"tvk_glass\" { \"transmission\" color "
           "1 1 1 "
           "\"ior\" float 1.5 }\n      id 2\n    }\n  }\n"
           "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
           "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 100 }\n      id 4\n    "
           "}\n"
           "    transform 1 0 0 0  0 1 0 0  0 0 1 0  3 4 0 1\n  }\n}\n";
}

// Unpolarised Fresnel transmittance of a smooth interface from index n1 to n2 at incidence cos_i.
double fresnel_transmittance(double n1, double n2, double cos_i)
{
    const double sin_t = n1 / n2 * std::sqrt(std::max(0.0, 1.0 - cos_i * cos_i));
    if (sin_t >= 1.0)
        return 0.0;
    const double cos_t = std::sqrt(1.0 - sin_t * sin_t);
    const double rs = (n1 * cos_i - n2 * cos_t) / (n1 * cos_i + n2 * cos_t);
    const double rp = (n1 * cos_t - n2 * cos_i) / (n1 * cos_t + n2 * cos_i);
    return 1.0 - 0.5 * (rs * rs + rp * rp);
}

} // namespace

// Focused caustics (the render dialog's switch) give a final render caustic photons: the floor
// shows the caustic the glass ball throws, bringing the lamp's flux the ball passes: the lamp's
// intensity times the ball's solid angle from it, times what the two smooth interfaces of a
// straight passage transmit (Fresnel, averaged over the ball's disc). The same render without
// them (a path from the floor cannot find a point light through glass) shows the ball's shadow
// there.
TEST_F(FinalRenderLight, FocusedCausticsShowTheCausticOfAGlassBall)
{
    constexpr double kPower = 100.0, kAlbedo = 0.8;
    const double distance = std::sqrt(18.0), sin_a = 0.5 / distance;
    const double through_ball =
        kPower / (4 * std::numbers::pi) * 2 * std::numbers::pi * (1.0 - std::sqrt(1.0 - sin_a * sin_a));
    double transmitted = 0.0; // over the disc: impact parameter b in [0, R], weight 2 b db / R^2
    constexpr int kSteps = 20000;
    for (int i = 0; i < kSteps; ++i) {
        const double b = (i + 0.5) / kSteps, cos_i = std::sqrt(1.0 - b * b);
        const double cos_inner = std::sqrt(1.0 - (b / 1.5) * (b / 1.5));
        transmitted += fresnel_transmittance(1.0, 1.5, cos_i) * fresnel_transmittance(1.5, 1.0, cos_inner) *
                       2.0 * b / kSteps;
    }
    const double expected = through_ball * transmitted;

    // The camera (3 beside the caustic, on the side away from the lamp, 4 up) sees the whole of
    // the ball's shadow. Each pixel's floor footprint from its corners' rays, and whether the
    // ball hides the floor there.
    tvkCamera_rays camera;
    ASSERT_TRUE(camera.set_frame({-3, 4, 0}, {2, -4, 0}, {0, 1, 0}));
    const float vertical = float(std::atan(std::tan(20.0 * std::numbers::pi / 180.0) * kHeight / kWidth) *
                                 180.0 / std::numbers::pi);
    camera.set_perspective(20.f, 20.f, vertical, vertical);
    camera.set_image_size(kWidth, kHeight);
    auto on_floor = [&](double x, double y) {
        tvkVector o, d;
        camera.generate(x, y, 0.5f, 0.5f, o, d);
        return o + d * (-o.y / d.y);
    };
    auto footprint = [&](int x, int y) {
        const tvkVector c[4] = {on_floor(x, y), on_floor(x + 1, y), on_floor(x + 1, y + 1),
                                on_floor(x, y + 1)};
        double twice = 0.0;
        for (int k = 0; k < 4; ++k)
            twice += c[k].x * c[(k + 1) % 4].z - c[(k + 1) % 4].x * c[k].z;
        return 0.5 * std::fabs(twice);
    };
    auto hidden_by_the_ball = [&](int x, int y) {
        for (const double cx : {0.0, 1.0})
            for (const double cy : {0.0, 1.0}) {
                tvkVector o, d;
                camera.generate(x + cx, y + cy, 0.5f, 0.5f, o, d);
                const tvkVector w = tvkVector(0, 1, 0) - o;
                if (dot(w, w) - dot(w, d) * dot(w, d) < 0.25)
                    return true;
            }
        return false;
    };
    std::vector<float> images[2];
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused caustics" : "without");
        open(glass_ball_scene());
        api->options()->focused_caustics = focused ? 1 : 0;
        api->scene()->options()->caustic_photons = 20000;
        images[focused] = render(16);
        ASSERT_EQ(images[focused].size(), size_t(kWidth * kHeight * 3));
    }
    EXPECT_NE(sink.texts("info").find("caustic photons"), std::string::npos);
    // What the caustic adds: the floor's irradiance pi L / albedo over each pixel's footprint,
    // summed over the floor the ball leaves in sight (the lamp's direct light is the same in
    // both images).
    double flux = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!hidden_by_the_ball(x, y))
                flux += std::numbers::pi * (green(images[1], x, y) - green(images[0], x, y)) / kAlbedo *
                        footprint(x, y);
    // The estimate counts a point only where enough photons lie within its reach: the thin
    // fringe the ball's rims spread wide stays out (measured 10 to 11 % of the flux whatever the
    // photon count; the photons themselves carry the expected flux within 2 %).
    EXPECT_NEAR(flux, 0.95 * expected, 0.1 * expected) << "the caustic's flux";
    // On the line from the lamp through the ball: bright, where the render without photons
    // shows the ball's shadow.
    double px = 0.0, py = 0.0;
    ASSERT_TRUE(camera.pixel_location({-1, 0, 0}, px, py));
    EXPECT_GT(green(images[1], int(px), int(py)), 10.0 * green(images[0], int(px), int(py)) + 0.05);
}

namespace
{

// A latitude-longitude picture of a function of the direction (world up +Y, its centre looking
// along -Z), written as an EXR.
template <class Radiance> bool write_sky(const std::string& path, Radiance radiance)
{
    constexpr int kW = 256, kH = 128;
    std::vector<float> rgb(size_t(kW) * kH * 3);
    for (int row = 0; row < kH; ++row) // stored bottom row first: row 0 is the nadir's
        for (int x = 0; x < kW; ++x) {
            const double theta = std::numbers::pi * (1.0 - (row + 0.5) / kH),
                         phi = 2 * std::numbers::pi * (x + 0.5) / kW;
            const double d[3] = {-std::sin(theta) * std::sin(phi), std::cos(theta),
                                 std::sin(theta) * std::cos(phi)};
            std::fill_n(rgb.begin() + (size_t(row) * kW + size_t(x)) * 3, 3, float(radiance(d)));
        }
    tvkFloat_pixels pixels;
    pixels.data = rgb.data();
    pixels.width = kW;
    pixels.height = kH;
    pixels.channels = 3;
    return tvk_image_write(path.c_str(), "exr", "rgb", pixels);
}

// A studio scene: a camera 6 above (x0, 0, 0) looking down, the sky file with the camera
// shader's studio `settings`, and `objects`.
std::string studio_scene(double x0, const std::string& sky, const std::string& settings,
                         const std::string& objects, const std::string& module = "")
{
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n" + module +
           "camera \"active\" {\n  \"position\" vector " + std::to_string(x0) +
           " 6 0\n  \"direction\" vector 0 -1 0\n  \"up\" vector 0 0 1\n  \"fov\" float 20\n"
           "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
           sky + "\"\n    \"ground_visible\" bool 1\n" + settings + "  }\n}\ngroup \"Scene\" {\n" + objects +
           "}\n";
}

std::string grey_quad(const char* name, const char* corners, int id)
{
    return std::string("  object \"") + name +
           "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
           " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n      id " +
           std::to_string(id) + "\n    }\n  }\n";
}

// The mean green of the four pixels around the image's centre (the floor point below the
// camera).
double centre_of(const std::vector<float>& rgb)
{
    return (green(rgb, kWidth / 2 - 1, kHeight / 2 - 1) + green(rgb, kWidth / 2, kHeight / 2 - 1) +
            green(rgb, kWidth / 2 - 1, kHeight / 2) + green(rgb, kWidth / 2, kHeight / 2)) /
           4.0;
}

} // namespace

// The studio settings of a scene reach its final render. The dome: a model standing on y = 0
// (the floor), an environment dome of radius 20 whose centre is 0.05 of it above the floor,
// flattened: the floor point (4, 0, 0) below the camera shows the picture along the direction
// from the centre (0, 1, 0) to it, 1 + y of (4, -1, 0) / sqrt 17 for a sky of brightness 1 + y;
// the environment at infinity would show the nadir's 0 there. Sharp shadows: under a sky
// bright in its +x quarter the 2 x 2 plate 1 above the floor casts one hard shadow from the
// sky's irradiance-weighted mean direction (2/3, pi/3, 0), its edge moved by -2/pi: inside it
// the floor is black, every sample of it (a sky sample that drew a dark texel beside the
// bright quarter once left its point unshadowed), beside it, where soft shadows leave a
// penumbra, fully lit.
TEST_F(FinalRenderLight, TheStudioDomeAndSharpShadowsReachTheFinalRender)
{
    const std::string elevation = scratch.file("elevation.exr");
    ASSERT_TRUE(write_sky(elevation, [](const double d[3]) { return 1.0 + d[1]; }));
    const std::string post =
        grey_quad("Post", "-0.05 0 -0.05  -0.05 0 0.05  0.05 0 0.05  0.05 0 -0.05", 1) +
        grey_quad("PostTop", "-0.05 0.1 -0.05  -0.05 0.1 0.05  0.05 0.1 0.05  0.05 0.1 -0.05", 2);
    // The dome's height is the program's studio setting (the scene's module block), its size
    // and flattening the camera shader's.
    open(studio_scene(4.0, elevation, "    \"environment_size\" float 20\n    \"flatten_ground\" bool 1\n",
                      post, "module \"tvkrtopt.so\" {\n  \"environment_height\" float 0.05\n}\n"));
    const double expected = 1.0 - 1.0 / std::sqrt(17.0);
    EXPECT_NEAR(centre_of(render(4)), expected, 0.01) << "the flattened dome's floor";

    const std::string quarter = scratch.file("quarter.exr");
    ASSERT_TRUE(
        write_sky(quarter, [](const double d[3]) { return d[1] > 0.0 ? (d[0] > 0.0 ? 1.0 : 0.0) : 0.5; }));
    const double shift = -2.0 / std::numbers::pi; // the hard shadow covers x in [-1 + shift, 1 + shift]
    const std::string plate = grey_quad("Plate", "-1 1 1  1 1 1  1 1 -1  -1 1 -1", 3) +
                              grey_quad("Foot", "-8 0 -8  -8 0.05 -8  -7.9 0.05 -8  -7.9 0 -8", 4);
    struct Point {
        double x;
        bool sharp;
        double expected; // the floor's value, or < 0: only less than fully lit
    };
    for (const Point& p : {Point{-1.0 + shift + 0.3, true, 0.0}, Point{shift - 1.3, true, 0.5},
                           Point{shift - 1.3, false, -1.0}}) {
        SCOPED_TRACE("x " + std::to_string(p.x) + (p.sharp ? ", sharp" : ", soft"));
        open(studio_scene(p.x, quarter,
                          std::string("    \"sharp_shadows\" bool ") + (p.sharp ? "1" : "0") +
                              "\n    \"ground_shadows\" bool 1\n    \"environment_size\" float 0\n",
                          plate));
        const double seen = centre_of(render(16));
        if (p.expected >= 0.0) {
            EXPECT_NEAR(seen, p.expected, 0.02);
        } else {
            EXPECT_LT(seen, 0.45) << "a soft penumbra";
            EXPECT_GT(seen, 0.05);
        }
    }
}
