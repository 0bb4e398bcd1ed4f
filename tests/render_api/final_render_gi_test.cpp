// Photon GI in a final render as the program makes it (a job's "photons" and "photon gi",
// rendered through the render API into a file and read back): the camera hits gather through
// the ambient cache, the gathering rays' hits take their light from the global photon map, and
// the picture converges to the engine's own path tracing as the global photons grow.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "tvkRT_init_parm.h"
#include "tvkRT_settings.h"
#include "scene/tvk_scene.h"

namespace
{

constexpr int kWidth = 48, kHeight = 32, kBlock = 8;

std::string quad(const std::string& name, const double corners[12], int id)
{
    std::string points;
    for (int i = 0; i < 12; ++i)
        points += std::to_string(corners[i]) + " ";
    return "  object \"" + name + "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " +
           points + "}\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n      id " +
           std::to_string(id) + "\n    }\n  }\n";
}

// A closed grey room of 4 x 3 x 4 around x = dx (every wall facing in) with a 60 W lamp under
// its ceiling off the middle; object and material names end in suffix, ids from first_id.
std::string closed_room(double dx, const std::string& suffix, int first_id)
{
    struct Wall {
        const char* name;
        double corners[12];
    };
    const Wall walls[] = {{"Floor", {-2, 0, -2, -2, 0, 2, 2, 0, 2, 2, 0, -2}},
                          {"Ceiling", {-2, 3, -2, 2, 3, -2, 2, 3, 2, -2, 3, 2}},
                          {"Back", {-2, 0, 2, -2, 3, 2, 2, 3, 2, 2, 0, 2}},
                          {"Front", {-2, 0, -2, 2, 0, -2, 2, 3, -2, -2, 3, -2}},
                          {"Left", {-2, 0, -2, -2, 3, -2, -2, 3, 2, -2, 0, 2}},
                          {"Right", {2, 0, -2, 2, 0, 2, 2, 3, 2, 2, 3, -2}}};
    std::string text;
    int id = first_id;
    for (const Wall& wall : walls) {
        double corners[12];
        std::copy(std::begin(wall.corners), std::end(wall.corners), corners);
        for (int i = 0; i < 12; i += 3)
            corners[i] += dx;
        text += quad(wall.name + suffix, corners, id++);
    }
    return text + "  light \"Lamp" + suffix + "\" {\n    #define material \"Lamp" + suffix +
           "\" {\n      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id " +
           std::to_string(id) + "\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  " +
           std::to_string(0.7 + dx) + " 2.6 0.9 1\n  }\n";
}

// The closed room and no sky, seen from inside near its front wall: much of the light on the
// walls has bounced, some of it many times. photon_options: the lines of the job's options
// block; next_door: a second such room beside it, which the camera never sees.
std::string closed_room_job(const std::string& photon_options, bool next_door = false)
{
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "options {\n  \"trace level\" int 32\n" +
           photon_options +
           "}\n"
           "camera \"active\" {\n  \"position\" vector 0 1.5 -1.8\n  \"direction\" vector 0 -0.1 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 75\n}\ngroup \"Scene\" {\n" +
           closed_room(0.0, "", 1) + (next_door ? closed_room(6.0, " next door", 20) : std::string()) +
           "}\n// End Vistrel\n";
}

std::string photon_gi_options(int global_photons)
{
    return "  \"photons\" bool 1\n  \"photon gi\" bool 1\n  \"global photons\" int " +
           std::to_string(global_photons) + "\n";
}

class FinalRenderGi : public ::testing::Test
{
  protected:
    void TearDown() override { api.reset(); }

    // The job in the scratch folder, loaded by a fresh API in direct mode.
    void open(const std::string& text)
    {
        const std::string path = scratch.file("room.bip");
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

    // The engine's own path tracer behind the same image sampler in place of the final
    // renderers' illumination: the reference.
    void use_the_path_tracer()
    {
        tvkScene* scene = api->scene();
        tvkImage_sampler* bsm = nullptr;
        ASSERT_TRUE(tvk_find_renderer(scene, "globillum", nullptr, &bsm));
        for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
            tvk_add_renderer(scene, name, tvk_default_illum_api(scene), bsm);
    }

    // A still into an EXR, read back: the green channel, rows from the top.
    std::vector<double> render(int samples)
    {
        VRender_parm parm;
        parm.width = kWidth;
        parm.height = kHeight;
        parm.samples = samples;
        parm.ray_bounces = 32;
        parm.render_folder = scratch.folder();
        parm.file_name = "room.exr";
        parm.output_type = 2;
        parm.no_wait = true;
        if (!api->render_image(&parm))
            return {};
        const auto image = tvk_image_read(scratch.file("room.exr").c_str());
        if (!image || image->pixel_type != 3 || image->width != kWidth || image->height != kHeight)
            return {};
        const auto* data = static_cast<const float*>(image->pixels());
        std::vector<double> green;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                green.push_back(data[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * image->channels + 1]);
        return green;
    }

    CaptureSink sink;
    ScratchFolder scratch{"final_render_gi"};
    std::unique_ptr<tvkRT_local_api> api;
};

double mean_of(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

// Per block of kBlock x kBlock pixels: the mean, and the standard error of that mean from the
// spread of its pixels (of an image's difference from the reference: the reference's own noise,
// the smooth cached picture adding little).
struct Block_stats {
    std::vector<double> means, errors;
};

Block_stats blocks_of(const std::vector<double>& image)
{
    Block_stats out;
    for (int by = 0; by < kHeight; by += kBlock)
        for (int bx = 0; bx < kWidth; bx += kBlock) {
            double sum = 0.0, squares = 0.0;
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x) {
                    const double v = image[size_t(y) * kWidth + size_t(x)];
                    sum += v;
                    squares += v * v;
                }
            const double n = kBlock * kBlock, mean = sum / n;
            out.means.push_back(mean);
            out.errors.push_back(std::sqrt(std::max(0.0, squares / n - mean * mean) / n));
        }
    return out;
}

std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> d(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

// Root mean square of the blocks' relative differences from the reference.
double block_error(const std::vector<double>& image, const Block_stats& reference)
{
    const Block_stats own = blocks_of(image);
    double sum = 0.0;
    for (size_t b = 0; b < own.means.size(); ++b) {
        const double d = (own.means[b] - reference.means[b]) / reference.means[b];
        sum += d * d;
    }
    return std::sqrt(sum / double(own.means.size()));
}

} // namespace

// The number of global photons shows in the picture: with 300 the photon irradiance the
// gathering rays find is coarse (each estimate reaches over much of a wall), with 100,000 the
// room is the path-traced one, mean within 1 % and every block within a few of the
// reference's own standard errors; in between the error falls as the photons grow.
TEST_F(FinalRenderGi, TheClosedRoomWithPhotonGiConvergesToPathTracingAsGlobalPhotonsGrow)
{
    open(closed_room_job(""));
    use_the_path_tracer();
    const std::vector<double> reference = render(256); // the most an advanced render takes
    ASSERT_EQ(reference.size(), size_t(kWidth * kHeight));
    const Block_stats reference_blocks = blocks_of(reference);

    struct Case {
        int photons;
        double error = 0.0;
        std::vector<double> image;
    };
    Case cases[] = {{300, 0.0, {}}, {5000, 0.0, {}}, {100000, 0.0, {}}};
    for (Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.photons) + " global photons");
        open(closed_room_job(photon_gi_options(c.photons)));
        sink.clear();
        c.image = render(16);
        ASSERT_EQ(c.image.size(), size_t(kWidth * kHeight));
        EXPECT_NE(
            sink.texts("note").find("Building global map with " + std::to_string(c.photons) + " photons"),
            std::string::npos)
            << sink.texts("note");
        c.error = block_error(c.image, reference_blocks);
        std::printf("%d photons: block error %.4f, mean %.4f of the reference\n", c.photons, c.error,
                    mean_of(c.image) / mean_of(reference));
    }
    EXPECT_GT(cases[0].error, 1.5 * cases[1].error) << "300 against 5000 photons";
    EXPECT_GT(cases[1].error, 1.2 * cases[2].error) << "5000 against 100,000 photons";

    const Case& converged = cases[2];
    EXPECT_NEAR(mean_of(converged.image), mean_of(reference), 0.01 * mean_of(reference));
    const Block_stats off = blocks_of(difference(converged.image, reference));
    for (size_t b = 0; b < off.means.size(); ++b)
        EXPECT_LT(std::fabs(off.means[b]), 4.0 * off.errors[b] + 1e-4) << "block " << b;
}

// Visual importance in a program render: camera photons go first ("visual photons"), and the
// light photons are kept only where the camera sees what they light. The lamp of a second room
// beside the first, which the camera never sees, then stores none of its photons (it stores
// its share without), the lamp the camera sees keeps storing nearly every photon, and the room
// still renders as the path tracer renders it.
TEST_F(FinalRenderGi, VisualImportanceKeepsThePhotonsWhereTheCameraSeesTheirLight)
{
    open(closed_room_job("", true));
    use_the_path_tracer();
    const std::vector<double> reference = render(256);
    ASSERT_EQ(reference.size(), size_t(kWidth * kHeight));

    const std::string photons = photon_gi_options(60000) + "  \"photon emission limit\" int 20000\n";
    for (const bool importance : {false, true}) {
        SCOPED_TRACE(importance ? "visual importance" : "every photon");
        open(closed_room_job(photons + (importance ? "  \"visual importance\" bool 1\n" : ""), true));
        sink.clear();
        const std::vector<double> image = render(16);
        ASSERT_EQ(image.size(), size_t(kWidth * kHeight));
        const std::string info = sink.texts("info");
        EXPECT_EQ(info.find("visual photons") != std::string::npos, importance) << info;
        EXPECT_NE(info.find("from \"Lamp\" to get 30000 global photons"), std::string::npos) << info;
        EXPECT_EQ(info.find("from \"Lamp next door\" to get 30000 global photons") != std::string::npos,
                  !importance)
            << info;
        EXPECT_NEAR(mean_of(image), mean_of(reference), 0.015 * mean_of(reference));
    }
}

// The render dialog asks whether the scene's options ask for photon GI (its still then gathers
// through the GI cache, whose quality the dialog offers): photons, photon GI and global photons.
TEST_F(FinalRenderGi, TheApiTellsWhetherTheSceneAsksForPhotonGi)
{
    const struct {
        const char* name;
        std::string options;
        bool photon_gi;
    } cases[] = {
        {"photon GI", photon_gi_options(1000), true},
        {"no photons", "", false},
        {"no global photons", photon_gi_options(0), false},
        {"photons without photon GI", "  \"photons\" bool 1\n  \"caustics\" bool 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(closed_room_job(c.options));
        tvkRT_settings settings{};
        settings.extra.b = !c.photon_gi;
        ASSERT_TRUE(api->get_settings(&settings, tvkRT_settings_mask(RTSET_EXTRA), RTX_PHOTON_GI));
        EXPECT_EQ(settings.extra.b != 0, c.photon_gi);
    }
}
