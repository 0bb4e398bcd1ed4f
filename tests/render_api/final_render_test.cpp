// Final renders through the API: files and passes read back, the options a render uses and
// restores, animations, stops, jobs, and the realtime workers around a render.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include "capture_sink.h"
#include "output/tvk_output.h"
#include "output/tvk_output_driver.h"
#include "output_test_support.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "language/tvk_scene_header.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_render_state.h"
#include "lighting/tvkRT_illum_base.h"
#include "lighting/tvkRender_gi.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_child_renderer.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_final_render.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_progressive_sampler.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "render_api/tvkRT_scene_probe.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_info_shader.h"
#include "scene/tvk_status.h"

namespace fs = std::filesystem;

namespace
{

struct ScratchDir : ScratchFolder {
    ScratchDir() : ScratchFolder("final_render") {}
    std::string str() const { return folder(); }
    std::vector<std::string> files() const { return entries(); }
};

std::string read_text_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records the child renders started instead of starting them; the program is a name only.
struct Child_starts {
    static inline std::vector<std::vector<std::string>> calls;
    static bool record(const std::vector<std::string>& arguments, bool)
    {
        calls.push_back(arguments);
        return true;
    }
    Child_starts()
    {
        calls.clear();
        tvkRT_set_process_starter(&record);
        tvkRT_set_child_program("/opt/vistrel/vistrel");
    }
    ~Child_starts()
    {
        tvkRT_set_process_starter(nullptr);
        tvkRT_set_child_program("");
    }
};

// The temporary folder of this process, pointed at a scratch folder for one test.
class Temporary_folder
{
  public:
    explicit Temporary_folder(const std::string& folder)
    {
        if (const char* old = ::getenv("TMPDIR"))
            m_old = old;
        m_had = ::getenv("TMPDIR") != nullptr;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~Temporary_folder()
    {
        if (m_had)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

  private:
    std::string m_old;
    bool m_had = false;
};

// What the engine's options hold while a sampler renders.
struct Seen {
    int width, height, samples, block_size, ambient_trace_level, texture_filter, ray_bounces;
    int animation_mode, animation_end, frame_number, progressive;
    float filter_width, feature_size, time_limit;
    int region[4];
    uint32_t output_flags;
    int open_outputs;
    double box_x;    // where the box (object 4097) stands
    float time_base; // the engine's time base (motion blur counts from it)
};

double box_x(tvkScene* scene)
{
    const tvkObject* box = scene->object_from_id(4097);
    return box ? box->full[12] : 0.0;
}

// An image sampler that renders nothing and records the options; it reports a stop on the
// call number given.
class Recording_sampler : public tvkImage_sampler
{
  public:
    const char* name() const override { return "recording"; }
    int render(tvkScene* scene) override
    {
        const tvkOptions* o = scene->options();
        Seen s{o->width,
               o->height,
               o->samples,
               o->block_size,
               o->ambient_trace_level,
               o->texture_filter,
               o->ray_bounces,
               o->animation_mode,
               o->animation_end,
               o->frame_number,
               o->progressive,
               o->filter_width,
               o->feature_size,
               o->time_limit,
               {o->region[0], o->region[1], o->region[2], o->region[3]},
               o->output_flags,
               tvk_output_open_count(scene),
               box_x(scene),
               o->animation_time};
        seen.push_back(s);
        if (int(seen.size()) == throw_on_call)
            throw std::bad_alloc();
        if (int(seen.size()) != stop_on_call)
            return 0;
        if (save_on_stop)
            tvk_save_request(scene); // as a window's "save and stop" answer does
        return 1;
    }
    std::vector<Seen> seen;
    int stop_on_call = -1;
    int throw_on_call = -1;
    bool save_on_stop = false;
};

VRender_parm still(const std::string& folder, const char* file, int format)
{
    VRender_parm parm;
    parm.width = 40;
    parm.height = 30;
    parm.samples = 1;
    parm.render_folder = folder;
    parm.file_name = file;
    parm.output_type = format;
    parm.no_wait = true;
    return parm;
}

class FinalRender : public ::testing::Test
{
  protected:
    void SetUp() override { open(false); }
    void TearDown() override { api.reset(); }
    void open(bool direct, const char* scene = VISTREL_TEST_DATA "/box.bip")
    {
        api = std::make_unique<tvkRT_local_api>();
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.thread_count = 2;
        parm.direct_mode = direct ? 1 : 0;
        ASSERT_EQ(api->init(&parm), 0);
        ASSERT_EQ(api->load_scene(scene), 0);
        tvkOptions* options = api->scene()->options();
        options->realtime_width = 48;
        options->realtime_height = 36;
        ASSERT_EQ(api->setup_scene(true), 0);
    }
    // Replaces the final renderers by the recording sampler.
    void record_renders()
    {
        tvkScene* scene = api->scene();
        for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows",
                                 "rtrt_realtime_render", "rtrt_realtime_render_direct"})
            tvk_add_renderer(scene, name, tvk_default_illum_api(scene), &recorder);
    }

    CaptureSink sink;
    ScratchDir dir;
    Recording_sampler recorder;
    std::unique_ptr<tvkRT_local_api> api;
};

const float* pixel(const tvkImage& image, int x, int y_from_top)
{
    const auto* data = static_cast<const float*>(image.pixels());
    const int row = image.height - 1 - y_from_top;
    return data + (size_t(row) * image.width + x) * image.channels;
}

} // namespace

TEST(FinalRenderTiles, BlockSizeFollowsThePixelCount)
{
    struct Case {
        int width, height, size;
    } cases[] = {{800, 600, 16},   {4096, 4096, 16},   {4097, 4096, 32}, {8192, 8192, 32},
                 {8193, 8192, 64}, {20000, 20000, 64}, {16, 16, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(tvkRT_final_render::block_size(c.width, c.height), c.size) << c.width << "x" << c.height;
}

TEST_F(FinalRender, StillWithItsPassesIsWrittenAndReadsBack)
{
    tvk_object_render_layer_set(api->scene(), 4097, 0);
    api->options()->render_layer_names = {"Boxes"};
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.width = 10; // raised to 16
    parm.height = 48;
    parm.pass_depth = parm.pass_normals = parm.pass_clown = parm.pass_render_layers = true;
    ASSERT_TRUE(api->render_image(&parm));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"car.png", "car_Boxes.png", "car_clown.png",
                                                     "car_depth.exr", "car_normals.exr"}));
    const auto image = tvk_image_read((dir.str() + "/car.png").c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 48);

    const auto clown = tvk_image_read((dir.str() + "/car_clown.png").c_str());
    const auto layer = tvk_image_read((dir.str() + "/car_Boxes.png").c_str());
    ASSERT_TRUE(clown && layer);
    EXPECT_EQ(clown->width, 16);
    EXPECT_EQ(layer->height, 48);

    // The camera stands 1.5 above the ground and looks down onto it: the bottom row sees the
    // ground, facing up, at least 1.5 away.
    Imf::InputFile normals((dir.str() + "/car_normals.exr").c_str());
    const Imath::Box2i window = normals.header().dataWindow();
    const int width = window.max.x - window.min.x + 1;
    EXPECT_EQ(width, 16);
    std::vector<float> nx(static_cast<size_t>(width)), ny(static_cast<size_t>(width));
    Imf::FrameBuffer buffer;
    const int bottom = window.max.y;
    auto slice = [&](std::vector<float>& row) {
        return Imf::Slice(Imf::FLOAT,
                          reinterpret_cast<char*>(row.data() - window.min.x - size_t(bottom) * width),
                          sizeof(float), sizeof(float) * size_t(width));
    };
    buffer.insert("N.X", slice(nx));
    buffer.insert("N.Y", slice(ny));
    normals.setFrameBuffer(buffer);
    normals.readPixels(bottom, bottom);
    EXPECT_NEAR(nx[0], 0.0f, 1e-3);
    EXPECT_NEAR(ny[0], 1.0f, 1e-3);

    Imf::InputFile depth((dir.str() + "/car_depth.exr").c_str());
    std::vector<float> z(static_cast<size_t>(width));
    Imf::FrameBuffer depth_buffer;
    depth_buffer.insert("Z", slice(z));
    depth.setFrameBuffer(depth_buffer);
    depth.readPixels(bottom, bottom);
    EXPECT_GE(z[0], 1.5f);
    EXPECT_LT(z[0], 20.0f);
    // The realtime copy of the record keeps the size it rendered with.
    VRender_parm back;
    ASSERT_TRUE(api->get_render_parm(&back));
    EXPECT_EQ(back.width, 16);
    EXPECT_EQ(back.output_type, 5);
}

TEST_F(FinalRender, FormatWithoutFileWritesNothingButStillRenders)
{
    record_renders();
    VRender_parm parm = still(dir.str(), "car.jpg", 4);
    parm.pass_depth = parm.pass_clown = true;
    EXPECT_TRUE(api->render_image(&parm));
    EXPECT_TRUE(dir.files().empty());
    EXPECT_EQ(recorder.seen.size(), 1u);
    // Tests register no window driver: the render only warns about it.
    EXPECT_NE(sink.texts("warning").find("Cannot initialize output driver \"qtgui\"\n"), std::string::npos);
}

TEST_F(FinalRender, OptionsDuringTheRenderAndAfterIt)
{
    record_renders();
    api->options()->ray_bounces = 5;
    const int kept_width = api->scene()->options()->width;
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.samples = 300;
    parm.pixel_blur = 0.5f;
    parm.anti_aliasing = 4;
    parm.ray_bounces = 400;
    parm.region_rendering = true;
    parm.region_sx = 2, parm.region_sy = 3, parm.region_ex = 20, parm.region_ey = 25;
    parm.sharper_texture_filtering = true;
    parm.indirect_bounces = 3;
    ASSERT_TRUE(api->render_image(&parm));
    ASSERT_EQ(recorder.seen.size(), 1u);
    const Seen& s = recorder.seen[0];
    EXPECT_EQ(s.samples, 256);
    EXPECT_FLOAT_EQ(s.filter_width, 1.0f);
    EXPECT_FLOAT_EQ(s.feature_size, 0.5f);
    EXPECT_EQ(s.ray_bounces, 256);
    EXPECT_EQ(s.texture_filter, 4);
    EXPECT_EQ(s.ambient_trace_level, 3);
    EXPECT_EQ(s.block_size, 16);
    EXPECT_EQ((std::vector<int>(s.region, s.region + 4)), (std::vector<int>{2, 3, 20, 25}));
    EXPECT_EQ(s.animation_mode, 0);
    const std::string warnings = sink.texts("warning");
    const std::string filter = "Cannot use a filter size smaller than 1.0 (using 1.0)\n";
    ASSERT_NE(warnings.find(filter), std::string::npos);
    EXPECT_EQ(warnings.find(filter, warnings.find(filter) + 1), std::string::npos) << "warned once";

    const tvkOptions* after = api->scene()->options();
    EXPECT_EQ(after->samples, 1);
    EXPECT_EQ(after->ray_bounces, 5);
    EXPECT_EQ(after->width, kept_width);
    EXPECT_EQ((std::vector<int>(after->region, after->region + 4)), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(parm.indirect_bounces, 3) << "the caller's own value stays";
}

TEST_F(FinalRender, ProgressiveModeRendersTheProgressiveSamples)
{
    record_renders();
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.samples = 300;
    parm.use_realtime_renderer = true;
    parm.max_samples = 37;
    parm.max_render_time = 12.5f;
    ASSERT_TRUE(api->render_image(&parm));
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].samples, 37);
    EXPECT_EQ(recorder.seen[0].progressive, 1);
    EXPECT_FLOAT_EQ(recorder.seen[0].time_limit, 12.5f);
    EXPECT_EQ(recorder.seen[0].ambient_trace_level, 1);
}

// A progressive image ends when the user stops it, so a stop is no failure; but one that
// could not render at all, without a renderer to install, is.
TEST_F(FinalRender, AProgressiveStillWithoutARendererFails)
{
    tvkRender_state& state = tvk_render_state(api->scene());
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        for (const char* name : {"rtrt_realtime_render", "rtrt_realtime_render_direct", "globillum"})
            state.renderers.erase(name);
    }
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.use_realtime_renderer = true;
    parm.max_samples = 1;
    EXPECT_FALSE(api->render_image(&parm));
    EXPECT_NE(sink.texts("warning").find("Missing default rendering module"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
}

TEST_F(FinalRender, ProgressiveRenderGoesThroughTheProgressiveSampler)
{
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.use_realtime_renderer = true; // set-up registered the progressive renderers
    parm.max_samples = 1;
    ASSERT_TRUE(api->render_image(&parm));
    EXPECT_EQ(sink.texts("warning").find("Could not install offline rendering module\n"), std::string::npos);
    EXPECT_GE(api->progressive_sampler()->last_passes(), 1);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"car.png"}));
}

TEST_F(FinalRender, OneFrameAnimationIsFirstAndLast)
{
    record_renders();
    VRender_parm parm = still(dir.str(), "video.mp4", 5);
    parm.animation_rendering = true;
    parm.frame_files = "f_%03d.png";
    parm.first_frame = parm.last_frame = 3;
    ASSERT_TRUE(api->render_image(&parm));
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].animation_mode, 1);
    EXPECT_EQ(recorder.seen[0].animation_end, 1);
    EXPECT_EQ(recorder.seen[0].frame_number, 3);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"f_003.png"}));
    EXPECT_NE(sink.texts("important").find("f_003 (Animation frame 3 / 3): "), std::string::npos);
}

TEST_F(FinalRender, StopInAMiddleFrameEndsTheAnimation)
{
    record_renders();
    struct Case {
        bool save;
        std::vector<std::string> files;
    } cases[] = {
        {false, {"frame.1.png"}},               // the stopped frame is not saved
        {true, {"frame.1.png", "frame.2.png"}}, // unless a save was asked for
    };
    for (const Case& c : cases) {
        ScratchDir frames;
        recorder.seen.clear();
        recorder.stop_on_call = 2;
        recorder.save_on_stop = c.save;
        VRender_parm parm = still(frames.str(), "video.mp4", 5);
        parm.animation_rendering = true;
        parm.frame_files = "frame.%d.png";
        parm.first_frame = 1;
        parm.last_frame = 4;
        EXPECT_FALSE(api->render_image(&parm));
        ASSERT_EQ(recorder.seen.size(), 2u);
        EXPECT_EQ(recorder.seen[0].frame_number, 1);
        EXPECT_EQ(recorder.seen[1].frame_number, 2);
        EXPECT_EQ(recorder.seen[0].animation_end, 0);
        EXPECT_EQ(frames.files(), c.files) << "save " << c.save;
        EXPECT_FALSE(tvk_stop_requested(api->scene())) << "the next render starts clean";
    }
}

TEST_F(FinalRender, FramesRenderAtTheirTimes)
{
    // The box moves along x one unit a second (linear, from time 0 to 10).
    ScratchDir scene_dir;
    std::ifstream in(VISTREL_TEST_DATA "/box.bip");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string anchor = "object \"Box\" {\n";
    ASSERT_NE(text.find(anchor), std::string::npos);
    text.insert(text.find(anchor) + anchor.size(),
                "animation \"translation\" \"M\" { \"translation\" color 10 0 0 \"duration\" float 10 "
                "\"ease\" int 0 }\n");
    const std::string scene = scene_dir.str() + "/moving.bip";
    std::ofstream(scene) << text;
    open(false, scene.c_str());
    record_renders();
    tvk_animation_eval(api->scene(), 0.0f);
    api->scene()->update_locations();
    const double rest = box_x(api->scene());

    VRender_parm parm = still(dir.str(), "video.mp4", 5);
    parm.animation_rendering = true;
    parm.animation_begin_time = 2.0f;
    parm.animation_end_time = 4.0f;
    parm.frame_count = 4; // 0.5 s a frame
    parm.first_frame = 1;
    parm.last_frame = 3;
    ASSERT_TRUE(api->render_image(&parm));
    ASSERT_EQ(recorder.seen.size(), 3u);
    const double expected[] = {2.5, 3.0, 3.5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(recorder.seen[i].box_x - rest, expected[i], 1e-5) << "frame " << i + 1;
        EXPECT_FLOAT_EQ(recorder.seen[i].time_base, float(expected[i])) << "frame " << i + 1;
    }
    EXPECT_NEAR(box_x(api->scene()) - rest, 2.0, 1e-5) << "back at the start time";
    EXPECT_FLOAT_EQ(api->scene()->options()->animation_time, 2.0f);
}

TEST_F(FinalRender, SingleFrameFlagStopsAfterTheFirst)
{
    record_renders();
    VRender_parm parm = still(dir.str(), "video.mp4", 5);
    parm.animation_rendering = true;
    parm.first_frame = 0;
    parm.last_frame = 5;
    parm.first_frame_only = true;
    EXPECT_TRUE(api->render_image(&parm));
    EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST_F(FinalRender, StoreOnlyRendersNothing)
{
    record_renders();
    VRender_parm parm = still(dir.str(), "car.png", 2);
    parm.prepare_only = true;
    parm.height = 3;
    EXPECT_TRUE(api->render_image(&parm));
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_TRUE(dir.files().empty());
    VRender_parm back;
    ASSERT_TRUE(api->get_render_parm(&back));
    EXPECT_EQ(back.height, 16);
    EXPECT_EQ(back.output_type, 2);
    EXPECT_EQ(back.file_name, "car.png");
    EXPECT_EQ(api->context()->output_path, dir.str() + "/car.png");
}

TEST_F(FinalRender, RenderWhileRealtimeRunsPausesAndResumes)
{
    ASSERT_EQ(api->start_rendering(), 1);
    api->wait_for_commands();
    const int realtime_width = api->context()->renderer()->width();
    VRender_parm parm = still(dir.str(), "car.png", 5);
    ASSERT_TRUE(api->render_image(&parm));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"car.png"}));
    EXPECT_EQ(api->context()->final_render_active, 0);
    EXPECT_FALSE(api->is_busy());
    // Realtime frames go on at the realtime size, with one sample a pass again.
    api->get_frame(true);
    api->wait_for_commands();
    api->wait_for_commands();
    EXPECT_NE(api->get_frame(true), nullptr);
    EXPECT_EQ(api->context()->renderer()->width(), realtime_width);
    EXPECT_EQ(api->scene()->options()->samples, 1);
    tvkRT_context* context = api->context();
    EXPECT_EQ(static_cast<tvkIllum_api*>(context->current_illumination()),
              tvk_installed_illum_api(api->scene()));
    EXPECT_EQ(context->current_illumination(), context->illumination(context->realtime_illumination()));
    api->stop_rendering();
}

TEST_F(FinalRender, AFailingRenderStillGivesTheRealtimeViewItsStateBack)
{
    record_renders();
    recorder.throw_on_call = 1;
    ASSERT_EQ(api->start_rendering(), 1);
    api->wait_for_commands();
    VRender_parm parm = still(dir.str(), "car.png", 5);
    EXPECT_FALSE(api->render_image(&parm));
    EXPECT_NE(sink.texts("critical").find("Critical error rendering image\n"), std::string::npos);
    EXPECT_EQ(api->scene()->options()->samples, 1);
    EXPECT_EQ(api->context()->final_render_active, 0);
    api->wait_for_commands(); // the realtime thread runs commands again
    EXPECT_TRUE(api->context()->renderer()->running());
    api->stop_rendering();
}

TEST_F(FinalRender, RenderInsideALockedBatchIsRefused)
{
    ASSERT_EQ(api->start_rendering(), 1);
    api->wait_for_commands();
    VRender_parm parm = still(dir.str(), "car.png", 5);
    api->lock();
    EXPECT_FALSE(api->render_image(&parm)) << "the realtime thread could never park";
    api->unlock();
    EXPECT_NE(sink.texts("warning").find("Cannot render an image inside a locked batch"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
    EXPECT_FALSE(api->is_busy());
    api->stop_rendering();
}

TEST_F(FinalRender, JobsArePostedAndReturnAtOnce)
{
    ScratchDir temporary;
    Temporary_folder redirected(temporary.str());
    api->set_queue_folder(dir.str().c_str());
    ASSERT_EQ(api->start_rendering(), 1);
    api->wait_for_commands();
    // expected: the job scene's path; empty for a file of its own in the temporary folder.
    struct Case {
        bool queue;
        std::string job_scene;
        std::string expected;
    } cases[] = {
        {false, "", ""},
        {true, dir.str() + "/j1.bip", dir.str() + "/j1.bip"},
        {false, "x", ""},
    };
    size_t own_files = 0;
    for (const Case& c : cases) {
        VRender_parm parm = still(dir.str(), "car.png", 5);
        parm.standalone = !c.queue;
        parm.add_to_queue = c.queue;
        parm.job_scene = c.job_scene;
        api->lock(); // the command stays queued while we look
        EXPECT_TRUE(api->render_image(&parm));
        EXPECT_TRUE(api->is_busy()) << "job pending";
        parm.job_scene = "changed"; // the command owns its own copy
        api->unlock();
        api->wait_for_commands();
        // The command processor took the job with that path and wrote the job scene there.
        if (c.expected.empty()) {
            EXPECT_EQ(temporary.files().size(), ++own_files) << "a new job scene of its own";
        } else {
            EXPECT_EQ(tvk_scene_file_probe(c.expected.c_str()), 0) << c.expected;
        }
        EXPECT_FALSE(fs::exists(dir.str() + "/car.png")) << "never written over the image's place";
        EXPECT_FALSE(api->is_busy()) << "the job was handled";
        EXPECT_TRUE(api->context()->renderer()->running());
    }
    for (const std::string& name : temporary.files())
        EXPECT_EQ(tvk_scene_file_probe((temporary.str() + "/" + name).c_str()), 0) << name;
    api->stop_rendering();
}

// A background render that names no job scene gets one of its own: the child started with
// "-remove" takes that file away when it is done, never the image, which is neither
// overwritten by the job scene nor named by it. The realtime view rests meanwhile (a queued
// job does not stop it).
TEST_F(FinalRender, ABackgroundRenderWithoutAJobPathKeepsItsImage)
{
    ScratchDir temporary;
    Temporary_folder redirected(temporary.str());
    Child_starts started;
    const std::string image = dir.str() + "/car.png";
    std::ofstream(image) << "the image of the last render";
    for (const bool queue : {false, true}) {
        api->set_queue_folder(dir.str().c_str());
        api->context()->pause_requested = 0;
        api->context()->paused_state = 0;
        VRender_parm parm = still(dir.str(), "car.png", 5);
        parm.standalone = !queue;
        parm.add_to_queue = queue;
        ASSERT_TRUE(api->render_image(&parm));
        uint8_t paused = 0;
        api->context()->process_commands(api->scene(), nullptr, 0, paused);
        EXPECT_EQ(paused, queue ? 0 : 1) << queue;
        EXPECT_EQ(api->context()->pause_requested, queue ? 0 : 1) << queue;
        EXPECT_EQ(api->context()->paused_state, queue ? 0 : 1) << queue;
        EXPECT_EQ(api->context()->scene_operation, 0);
        EXPECT_FALSE(api->is_busy());
    }
    ASSERT_EQ(Child_starts::calls.size(), 1u);
    const std::vector<std::string>& child = Child_starts::calls[0];
    ASSERT_EQ(child.size(), 4u);
    EXPECT_EQ(child[2], "-remove");
    const std::string job = child[3];
    EXPECT_EQ(fs::path(job).parent_path(), fs::path(temporary.str()));
    EXPECT_EQ(tvk_scene_file_probe(job.c_str()), 0);
    const std::string queued = read_text_file(dir.str() + "/q.ext");
    EXPECT_EQ(queued.rfind("name: " + temporary.str() + "/", 0), 0u) << queued;
    EXPECT_EQ(queued.find(image), std::string::npos);
    fs::remove(job); // what the child's "-remove" does when it is done
    EXPECT_EQ(read_text_file(image), "the image of the last render");
}

// Job scene paths go to the child and into the queue list: one with a line break or another
// control character is refused before anything is written; a relative one starting with '-'
// reaches both as an absolute path, never as an option.
TEST_F(FinalRender, JobPathsAreCheckedAndMadeAbsolute)
{
    Child_starts started;
    api->set_queue_folder(dir.str().c_str());
    for (const char* path : {"evil.bip\nname: /etc/other.bip", "tab\there.bip", "bell\a.bip"}) {
        for (const bool queue : {false, true}) {
            VRender_parm parm = still(dir.str(), "car.png", 5);
            parm.standalone = !queue;
            parm.add_to_queue = queue;
            parm.job_scene = dir.str() + "/" + path;
            EXPECT_FALSE(api->render_image(&parm)) << path;
            EXPECT_FALSE(api->is_busy()) << "nothing posted";
        }
    }
    EXPECT_NE(sink.texts("critical").find("Refused job scene path"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());

    const fs::path kept = fs::current_path();
    fs::current_path(dir.str());
    for (const bool queue : {false, true}) {
        VRender_parm parm = still(dir.str(), "car.png", 5);
        parm.standalone = !queue;
        parm.add_to_queue = queue;
        parm.job_scene = "-job.bip";
        EXPECT_TRUE(api->render_image(&parm));
        uint8_t paused = 0;
        api->context()->process_commands(api->scene(), nullptr, 0, paused);
    }
    fs::current_path(kept);
    const std::string absolute = (fs::path(dir.str()) / "-job.bip").string();
    ASSERT_EQ(Child_starts::calls.size(), 1u);
    EXPECT_EQ(Child_starts::calls[0].back(), absolute);
    EXPECT_EQ(read_text_file(dir.str() + "/q.ext"), "name: " + absolute + "\n");
    EXPECT_EQ(tvk_scene_file_probe(absolute.c_str()), 0);
}

// A queue job needs the queue folder: without one nothing is posted and no "q.ext" appears in
// the working folder; each job's list goes to the folder set when it was queued.
TEST_F(FinalRender, QueueJobsGoToTheQueueFolderSetWhenTheyWereQueued)
{
    ScratchDir second;
    const fs::path kept = fs::current_path();
    fs::current_path(dir.str());
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.add_to_queue = true;
    parm.job_scene = dir.str() + "/car.png.ext";
    EXPECT_FALSE(api->render_image(&parm));
    EXPECT_FALSE(api->is_busy()) << "nothing posted";
    EXPECT_NE(sink.texts("critical").find("No queue folder is set"), std::string::npos);

    api->set_queue_folder(second.str().c_str());
    EXPECT_TRUE(api->render_image(&parm));
    api->set_queue_folder(dir.str().c_str());
    uint8_t paused = 0;
    api->context()->process_commands(api->scene(), nullptr, 0, paused);
    fs::current_path(kept);
    EXPECT_FALSE(fs::exists(dir.str() + "/q.ext"));
    EXPECT_EQ(read_text_file(second.str() + "/q.ext"), "name: " + dir.str() + "/car.png.ext\n");
}

TEST_F(FinalRender, JobSceneUnderKeepOutputsWritesItsOwnOutput)
{
    ScratchDir scene_dir;
    const std::string declared = scene_dir.str() + "/declared.png";
    std::ifstream in(VISTREL_TEST_DATA "/box.bip");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text += "output \"" + declared + "\" \"png\" \"rgb\"\n";
    const std::string scene = scene_dir.str() + "/job.bip";
    std::ofstream(scene) << text;

    open(true, scene.c_str());
    VRender_parm parm = still(dir.str(), "own.png", 5);
    parm.standalone = true;
    ASSERT_TRUE(api->set_render_parm(&parm));
    EXPECT_EQ(api->start_rendering(), 1);
    EXPECT_TRUE(fs::exists(declared));
    EXPECT_TRUE(dir.files().empty()) << "the record's own file is not declared";
    const auto image = tvk_image_read(declared.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40);
}

// The realtime indirect-bounce count (a scene's "indirect_trace_level") is the ambient trace
// level of a final render whose record sets none, whether render_image renders it or a headless
// start does (a job run by "-server"); unset, a sharp-shadow render has level 0.
TEST_F(FinalRender, TheRealtimeIndirectBouncesAreTheTraceLevelOnEveryRoad)
{
    for (const bool direct : {false, true})
        for (const int bounces : {-1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << (direct ? "headless start" : "render_image") << ", bounces " << bounces);
            open(direct);
            record_renders();
            recorder.seen.clear();
            api->options()->detailed_indirect_illumination = 1;
            api->options()->indirect_bounces = bounces;
            VRender_parm parm = still(dir.str(), "car.png", 5);
            if (direct) {
                ASSERT_TRUE(api->set_render_parm(&parm));
                EXPECT_EQ(api->start_rendering(), 1);
            } else {
                EXPECT_TRUE(api->render_image(&parm));
            }
            ASSERT_EQ(recorder.seen.size(), 1u);
            EXPECT_EQ(recorder.seen[0].ambient_trace_level, bounces >= 0 ? bounces : 0);
            if (direct) { // the stored record stays "as realtime" for the next start
                VRender_parm back;
                ASSERT_TRUE(api->get_render_parm(&back));
                EXPECT_EQ(back.indirect_bounces, -1);
            }
        }
}

// An image far beyond any machine's memory (6.4 PB, more than the address space) keeps none of
// its files: the render fails at once instead of rendering for nothing, and the next one works.
TEST_F(FinalRender, AnImageTooLargeForMemoryFailsAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers end the program on a request this large";
#endif
    VRender_parm parm = still(dir.str(), "huge.png", 5);
    parm.width = 2000000000;
    parm.height = 200000;
    EXPECT_FALSE(api->render_image(&parm));
    EXPECT_NE(sink.texts("warning").find("Not enough memory for a 2000000000 x 200000 image"),
              std::string::npos);
    EXPECT_NE(sink.texts("error").find("The image is too large to render\n"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());

    parm = still(dir.str(), "after.png", 5);
    EXPECT_TRUE(api->render_image(&parm));
    EXPECT_TRUE(fs::exists(dir.str() + "/after.png"));
}

// "globillum" is the final render's own GI from the start (the engine's is replaced); a render
// whose renderer comes down to it takes the hits' indirect light from the ambient cache, whose
// records it saves to the ambient file afterwards.
TEST_F(FinalRender, ARenderThroughGlobillumTakesItsIndirectLightFromTheCache)
{
    tvkScene* scene = api->scene();
    tvkIllum_api* illumination = nullptr;
    tvkImage_sampler* sampler = nullptr;
    ASSERT_TRUE(tvk_find_renderer(scene, "globillum", &illumination, &sampler));
    ASSERT_EQ(illumination, tvkRender_gi_of(scene));
    for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
        tvk_add_renderer(scene, name, illumination, sampler);
    ScratchDir cache_dir;
    const std::string cache = cache_dir.str() + "/box.tvka";
    // The ambient trace level is 1 without sharp shadows: camera hits gather through the cache.
    // With sharp shadows it is 0, the realtime GI on or off: they take the engine's own path and
    // no record is computed. A level the user sets (the realtime "indirect_trace_level") has the
    // caches gather, sharp shadows or not.
    struct Case {
        bool realtime_gi, sharp;
        int level; // -1: none set
        bool records;
    };
    const Case cases[] = {{false, false, -1, true}, {false, true, -1, false}, {true, true, -1, false},
                          {true, false, -1, true},  {true, true, 1, true},    {false, true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "realtime GI " << c.realtime_gi << " sharp " << c.sharp << " level " << c.level);
        fs::remove(cache);
        scene->options()->ambient_file = cache;
        scene->options()->ambient_file_mode = 'w';
        api->options()->detailed_indirect_illumination = c.realtime_gi ? 1 : 0;
        VRender_parm parm = still(dir.str(), "car.png", 5);
        parm.sharp_shadows = c.sharp;
        parm.indirect_bounces = c.level;
        ASSERT_TRUE(api->render_image(&parm));
        const auto image = tvk_image_read((dir.str() + "/car.png").c_str());
        ASSERT_TRUE(image);
        // Records of 188 bytes follow the file's header.
        ASSERT_TRUE(fs::exists(cache));
        if (c.records)
            EXPECT_GT(fs::file_size(cache), 5u * 188u) << "several records";
        else
            EXPECT_LT(fs::file_size(cache), 188u) << "no record";
        EXPECT_FALSE(tvkRender_gi_of(scene)->prepared()) << "removed and released after the render";
    }
    api->options()->detailed_indirect_illumination = 0;
}

// The final renderers wrap "globillum", the final render's GI, and forward its photon maps
// and caches; the realtime view's wrap the engine's own. A still through the default final
// renderer builds and removes that GI's caches.
TEST_F(FinalRender, TheFinalRenderersWrapTheFinalRendersGi)
{
    tvkScene* scene = api->scene();
    tvkIllum_api* globillum = nullptr;
    ASSERT_TRUE(tvk_find_renderer(scene, "globillum", &globillum, nullptr));
    ASSERT_EQ(globillum, tvkRender_gi_of(scene));
    struct Case {
        const char* renderer;
        tvkIllum_api* inner;
    };
    const Case cases[] = {{"rtrt_advanced_render", globillum},
                          {"rtrt_advanced_render_sharp_shadows", globillum},
                          {"rtrt_gi", tvk_default_illum_api(scene)},
                          {"rtrt_fast", tvk_default_illum_api(scene)}};
    for (const Case& c : cases) {
        tvkIllum_api* illumination = nullptr;
        ASSERT_TRUE(tvk_find_renderer(scene, c.renderer, &illumination, nullptr)) << c.renderer;
        const auto* wrapper = dynamic_cast<const tvkRT_illum_base*>(illumination);
        ASSERT_NE(wrapper, nullptr) << c.renderer;
        EXPECT_EQ(wrapper->inner, c.inner) << c.renderer;
        EXPECT_EQ(wrapper->shades_diffuse_hits, c.inner == globillum) << c.renderer;
    }
    VRender_parm parm = still(dir.str(), "car.png", 5);
    ASSERT_TRUE(api->render_image(&parm));
    const std::string info = sink.texts("info");
    EXPECT_NE(info.find("Removing photon map\n"), std::string::npos)
        << "the GI's caches were built and removed";
    EXPECT_FALSE(tvkRender_gi_of(scene)->prepared());
}

// The GI record describes the image being rendered (40 x 30 here), not the size the scene was
// last compiled for (the realtime view's 48 x 36).
TEST_F(FinalRender, GlobillumsRecordIsFilledForTheFinalImageSize)
{
    tvkScene* scene = api->scene();
    tvkIllum_api* illumination = nullptr;
    tvkImage_sampler* sampler = nullptr;
    ASSERT_TRUE(tvk_find_renderer(scene, "globillum", &illumination, &sampler));
    for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
        tvk_add_renderer(scene, name, illumination, sampler);
    ASSERT_TRUE(tvk_render_prepare(scene, 48, 36));
    VRender_parm parm = still(dir.str(), "car.png", 5);
    ASSERT_TRUE(api->render_image(&parm));
    const float* half = tvk_camera_get(scene)->half_angles; // degrees: top, bottom, left, right
    const double degree = 3.14159265358979323846 / 180.0;
    const double vertical = (double(half[2]) + half[3]) * degree,
                 horizontal = (double(half[0]) + half[1]) * degree;
    const double expected = std::max(std::tan(vertical / 30.0), std::tan(horizontal / 40.0));
    const double compiled = std::max(std::tan(vertical / 36.0), std::tan(horizontal / 48.0));
    ASSERT_GT(std::fabs(expected - compiled), 1e-4 * expected) << "the two sizes must tell apart";
    EXPECT_NEAR(tvkRender_gi_of(scene)->render_parm().pixel_tangent, expected, 1e-6 * expected);
}

TEST_F(FinalRender, HeadlessRenderWithoutWindowDoesNotWait)
{
    VRender_parm parm = still(dir.str(), "car.png", 5);
    parm.no_wait = false; // nothing could answer: the render ends once its file is saved
    EXPECT_TRUE(api->render_image(&parm));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"car.png"}));
}

namespace
{

class FinalRenderWindow : public FinalRender
{
  protected:
    void SetUp() override
    {
        FinalRender::SetUp();
        tvk_register_output(api->scene(), "qtgui", &installer);
    }
    Driver_log log;
    Recording_installer installer{&log};
};

} // namespace

TEST_F(FinalRenderWindow, WindowGetsTheImageEvenWithoutAFile)
{
    VRender_parm parm = still(dir.str(), "car.jpg", 4);
    ASSERT_TRUE(api->render_image(&parm));
    EXPECT_TRUE(dir.files().empty());
    EXPECT_EQ(log.title, "car");
    EXPECT_EQ(log.width, 40);
    EXPECT_EQ(log.height, 30);
    const std::vector<std::string> calls = log.calls_copy();
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "block", "end_frame"}));
    EXPECT_EQ(sink.texts("warning").find("Cannot initialize output driver"), std::string::npos);
}

TEST_F(FinalRenderWindow, AnimationFramesTellTheWindowTheirPlace)
{
    VRender_parm parm = still(dir.str(), "video.mp4", 5);
    parm.animation_rendering = true;
    parm.first_frame = 0;
    parm.last_frame = 2;
    ASSERT_TRUE(api->render_image(&parm));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"frame.0.jpg", "frame.1.jpg", "frame.2.jpg"}))
        << "the template names the files; the record's format their type";
    EXPECT_EQ(log.title, "frame (Animation frame 2 / 2)");
    EXPECT_EQ(log.parameters[1], 1) << "animation_mode";
    EXPECT_EQ(log.parameters[2], 1) << "animation_end on the last frame";
    EXPECT_EQ(log.instances_destroyed, 3) << "each frame declares its own window output";
}

TEST_F(FinalRenderWindow, CameraEffectsAddBloom)
{
    record_renders();
    struct Case {
        int camera_effects;
        int format;
        int outputs;
    } cases[] = {{0, 5, 2}, {1, 5, 3}, {1, 4, 2}, {0, 4, 1}};
    for (const Case& c : cases) {
        recorder.seen.clear();
        api->options()->camera_effects = c.camera_effects;
        api->options()->bloom_intensity = 0.5f;
        VRender_parm parm = still(dir.str(), "car.png", c.format);
        ASSERT_TRUE(api->render_image(&parm));
        ASSERT_EQ(recorder.seen.size(), 1u);
        EXPECT_EQ(recorder.seen[0].open_outputs, c.outputs) << c.camera_effects << " " << c.format;
        EXPECT_EQ(recorder.seen[0].output_flags & 0x4Eu, 0xCu) << "program outputs and effects only";
        EXPECT_EQ(api->scene()->options()->output_flags & 0xEu, 0u) << "cleared after the render";
    }
}

TEST_F(FinalRender, RegionRendersOnlyItsRectangle)
{
    VRender_parm parm = still(dir.str(), "region.exr", 2);
    parm.region_rendering = true;
    parm.region_sx = 10, parm.region_sy = 5, parm.region_ex = 20, parm.region_ey = 15;
    ASSERT_TRUE(api->render_image(&parm));
    const auto image = tvk_image_read((dir.str() + "/region.exr").c_str());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixel_type, 3);
    ASSERT_EQ(image->width, 40);
    double inside = 0.0, outside = 0.0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const float* p = pixel(*image, x, y);
            const double sum = std::abs(p[0]) + std::abs(p[1]) + std::abs(p[2]);
            (x >= 10 && x < 20 && y >= 5 && y < 15 ? inside : outside) += sum;
        }
    EXPECT_GT(inside, 0.0);
    EXPECT_EQ(outside, 0.0);
}

namespace
{

// Shader information calls as the final render makes them: code and the int or float value
// handed in (lens calls: the sample count of the block).
struct Info_call {
    int code;
    bool lens;
    double value;
};
std::vector<Info_call>* g_info_calls = nullptr;
tvkShader* g_lens = nullptr;

int record_info(tvkRay* ray, tvkShader* shader, int code, void* data)
{
    const int answer = tvk_call_info_shader(ray, shader, code, data);
    double value = 0.0;
    if (code == tvkINFO_LENS_SET && data)
        value = static_cast<tvkLens_block*>(data)->samples;
    else if ((code == 710 || code == 717 || code == 742) && data)
        value = *static_cast<int*>(data);
    else if (code == 724 && data)
        value = *static_cast<float*>(data);
    g_info_calls->push_back({code, shader == g_lens, value});
    return answer;
}

std::vector<std::pair<int, double>> of_codes(const std::vector<Info_call>& calls,
                                             std::initializer_list<int> codes)
{
    std::vector<std::pair<int, double>> out;
    for (const Info_call& c : calls)
        if (std::find(codes.begin(), codes.end(), c.code) != codes.end())
            out.emplace_back(c.code, c.value);
    return out;
}

} // namespace

TEST_F(FinalRender, CameraShadersHearTheRenderAndTheRestore)
{
    tvkScene* scene = api->scene();
    tvkCamera* camera = tvk_camera_get(scene);
    ASSERT_NE(tvkRT_active_camera_shader(scene), nullptr);
    g_lens = scene->render()->create_shader("rtrt_dof_effect");
    ASSERT_NE(g_lens, nullptr);
    camera->lens = g_lens;
    api->context()->shadow_quality = 2.0f;
    api->context()->sharp_shadows = 1;

    std::vector<Info_call> calls;
    g_info_calls = &calls;
    const tvkRT_shader_info_fn previous = tvkRT_set_shader_info(&record_info);
    VRender_parm parm = still(dir.str(), "car.png", 4);
    parm.dof_quality = 3.0f;
    parm.shadow_quality = 40.0f; // at most 10 for the render, 1..10 for the camera shader
    const bool rendered = api->render_image(&parm);
    tvkRT_set_shader_info(previous);
    g_info_calls = nullptr;
    camera->lens = nullptr;
    ASSERT_TRUE(rendered);

    // During: 9 lens samples to the lens and the camera shader, the clamped shadow quality,
    // sharp shadows on with render mode 1. After: render mode 0, the realtime shadow quality
    // and sharp flag, and one lens sample again.
    const std::vector<std::pair<int, double>> expected = {
        {tvkINFO_LENS_SET, 9}, {742, 9}, {724, 10}, {710, 1}, {717, 1}, {717, 0}, {724, 2}, {710, 1},
        {tvkINFO_LENS_SET, 1}, {742, 1}};
    EXPECT_EQ(of_codes(calls, {tvkINFO_LENS_SET, 742, 724, 710, 717}), expected);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Info_call& c) { return c.code == 715; }), 2);
}

namespace
{

// The image of a default final render (the advanced renderer, whose image sampler is
// "globillum"'s) at the given anti-aliasing samples, as floats.
// ambient_level: the ambient trace level the render is given (-1: the render's own default).
std::vector<float> advanced_render(tvkRT_local_api& api, const std::string& folder, int samples,
                                   bool sharp_shadows = true, int ambient_level = -1, int threads = 0)
{
    VRender_parm parm = still(folder, "noise.exr", 2);
    parm.render_threads = threads;
    parm.indirect_bounces = ambient_level;
    parm.width = 32;
    parm.height = 24;
    parm.samples = samples;
    parm.sharp_shadows = sharp_shadows;
    if (!api.render_image(&parm))
        return {};
    const auto image = tvk_image_read((folder + "/noise.exr").c_str());
    if (!image || image->pixel_type != 3)
        return {};
    std::vector<float> rgb;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            rgb.insert(rgb.end(), pixel(*image, x, y), pixel(*image, x, y) + 3);
    return rgb;
}

double mean_squared_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    return sum / double(a.size());
}

} // namespace

// Squared error of 1 and of 16 anti-aliasing samples against a 256-sample image of the
// renderer the advanced final render installs; {0, 0} when a render failed.
std::pair<double, double> errors_of_one_and_sixteen(tvkRT_local_api& api, const std::string& folder)
{
    const std::vector<float> reference = advanced_render(api, folder, 256);
    const std::vector<float> one = advanced_render(api, folder, 1);
    const std::vector<float> sixteen = advanced_render(api, folder, 16);
    if (reference.size() != size_t(32 * 24 * 3) || one.size() != reference.size() ||
        sixteen.size() != reference.size())
        return {0.0, 0.0};
    return {mean_squared_difference(one, reference), mean_squared_difference(sixteen, reference)};
}

// A final render spends its anti-aliasing samples: against a 256-sample reference the squared
// error of 16 samples is at most about a sixteenth of one sample's (independent samples: 17
// times less, as the 16 are among the reference's 256; the engine's low-discrepancy points do
// better still), not the same as one sample's. First the default final render (the realtime
// illumination over "globillum"'s image sampler), then "globillum" itself.
TEST_F(FinalRender, FinalRendersHaveTheNoiseOfTheirAntiAliasingSamples)
{
    tvkScene* scene = api->scene();
    tvkImage_sampler* sampler = nullptr;
    for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"}) {
        ASSERT_TRUE(tvk_find_renderer(scene, name, nullptr, &sampler));
        ASSERT_STREQ(sampler->name(), "bsm") << name;
    }
    const auto [one, sixteen] = errors_of_one_and_sixteen(*api, dir.str());
    ASSERT_GT(one, 0.0) << "256 samples render the image of one";
    EXPECT_GT(one / sixteen, 8.0) << one << " against " << sixteen;

    tvkIllum_api* illumination = nullptr;
    ASSERT_TRUE(tvk_find_renderer(scene, "globillum", &illumination, &sampler));
    ASSERT_EQ(illumination, tvkRender_gi_of(scene));
    for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
        tvk_add_renderer(scene, name, illumination, sampler);
    const auto [gi_one, gi_sixteen] = errors_of_one_and_sixteen(*api, dir.str());
    ASSERT_GT(gi_one, 0.0) << "256 samples render the image of one";
    EXPECT_GT(gi_one / gi_sixteen, 8.0) << gi_one << " against " << gi_sixteen;
}

namespace
{

// A sky of one radiance everywhere (1 unless told), but for one texel well above the horizon
// of radiance hot when hot > 0, written beside the scenes as "sky.exr"; its path, or empty.
std::string write_uniform_sky(const std::string& folder, float radiance = 1.f, float hot = 0.f)
{
    std::vector<float> sky(size_t(16 * 8 * 3), radiance);
    if (hot > 0.f)
        std::fill_n(sky.begin() + (5 * 16 + 5) * 3, 3, hot);
    tvkFloat_pixels pixels;
    pixels.data = sky.data();
    pixels.width = 16;
    pixels.height = 8;
    pixels.channels = 3;
    const std::string sky_path = folder + "/sky.exr";
    return tvk_image_write(sky_path.c_str(), "exr", "rgb", pixels) ? sky_path : std::string();
}

// The start of a 32 x 24 scene, up to its camera's shader.
const char* const kSceneHeader =
    "//---tarvik:tsk:7---\n"
    "module \"tvkrtopt.so\" {\n  \"version\" int 83886160\n  \"meter_scale\" float 1\n}\n"
    "image {\n  \"width\" int 32\n  \"height\" int 24\n  \"gain\" float 1\n"
    "  \"gamma\" float 2.2\n}\n"
    "options {\n  \"trace level\" int 4\n}\n";

// A grey Lambertian floor (albedo 0.5) of 20 x 20 at height 0: the scene's model.
const char* const kGreyFloorGroup =
    "group \"Scene\" {\n  id 4100\n  object \"Floor\" {\n    id 4096\n"
    "    geometry \"triangles\" {\n"
    "      \"vertices\" point[] { -10 0 -10  -10 0 10  10 0 10  10 0 -10 }\n"
    "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
    "    #define material \"Grey\" {\n      shader \"tvk_diffuse\" {\n"
    "        \"diffuse\" color 0.5 0.5 0.5\n      }\n      id 1\n    }\n  }\n}\n";

// A grey Lambertian floor (albedo 0.5) filling the view under a sky of one radiance everywhere
// (an EXR written beside the scene): every pixel's radiance is half the sky's exactly.
// relative: the scene names the sky by its file name alone. hot: one hot texel (see above).
std::string write_floor_under_uniform_sky(const std::string& folder, bool relative = false,
                                          float radiance = 1.f, float hot = 0.f)
{
    const std::string sky_path = write_uniform_sky(folder, radiance, hot);
    if (sky_path.empty())
        return {};
    const std::string scene_path = folder + "/floor.bip";
    std::ofstream out(scene_path);
    out << kSceneHeader
        << "camera \"active\" {\n  \"position\" vector 0 2 0\n  \"direction\" vector 0 -1 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 30\n"
           "  \"reflection map\" shader \"rtrt_environment\" {\n"
           "    \"environment\" string \""
        << (relative ? std::string("sky.exr") : sky_path)
        << "\"\n    \"environment_visible\" bool 1\n    \"environment_brightness\" float 1\n  }\n"
           "  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n}\n"
        << kGreyFloorGroup;
    return out ? scene_path : std::string();
}

double mean_of(const std::vector<float>& values)
{
    double sum = 0.0;
    for (float v : values)
        sum += double(v);
    return values.empty() ? 0.0 : sum / double(values.size());
}

} // namespace

// Both advanced final renders shade a camera hit's diffuse lobe through the realtime
// illumination over the engine's own; neither may bring the sky twice. (The sharp-shadow one,
// the default, also adds what the primary ray sees of the environment, code 702: past a hit,
// nothing. It added the sky's radiance along the probe's direction, 0.5 / pi more here: 0.66.)
TEST_F(FinalRender, AdvancedRendersOfAFloorUnderAUniformSkyGiveItsAlbedo)
{
    const std::string scene = write_floor_under_uniform_sky(dir.str());
    ASSERT_FALSE(scene.empty());
    open(false, scene.c_str());
    for (const bool sharp : {false, true}) {
        const std::vector<float> image = advanced_render(*api, dir.str(), 16, sharp);
        ASSERT_EQ(image.size(), size_t(32 * 24 * 3)) << "sharp shadows " << sharp;
        EXPECT_NEAR(mean_of(image), 0.5, 0.01) << "sharp shadows " << sharp;
    }
}

// The floor under a sky with one hot texel (a sun-like spot): a progressive render's realtime
// illumination answers each camera hit with the environment's irradiance from a fixed set of
// directions turned by that sample's own numbers, so over its passes the floor comes to what
// the advanced render gives (the engine's paths, which sample the spot as a light). The turn
// was once the same for every sample of every pixel: the spot was found always or never.
TEST_F(FinalRender, ProgressiveRendersAverageABrightSpotOfTheSkyOverTheirPasses)
{
    const std::string scene = write_floor_under_uniform_sky(dir.str(), false, 1.f, 200.f);
    ASSERT_FALSE(scene.empty());
    open(false, scene.c_str());
    const std::vector<float> advanced = advanced_render(*api, dir.str(), 64);
    VRender_parm parm = still(dir.str(), "spot.exr", 2);
    parm.width = 32;
    parm.height = 24;
    parm.samples = parm.max_samples = 64;
    parm.use_realtime_renderer = true;
    ASSERT_TRUE(api->render_image(&parm));
    const auto image = tvk_image_read((dir.str() + "/spot.exr").c_str());
    ASSERT_TRUE(image);
    double progressive = 0.0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            progressive += pixel(*image, x, y)[1] / (24.0 * 32.0);
    double engine = 0.0;
    for (size_t i = 1; i < advanced.size(); i += 3)
        engine += advanced[i] / (24.0 * 32.0);
    ASSERT_GT(engine, 0.6) << "the spot brings more light than the rest of the sky (0.5)";
    EXPECT_NEAR(progressive, engine, 0.03 * engine);
}

// A scene opened from another folder finds the images it names beside it once its folder is on
// the search path, as the program's loaders put it (a headless render started elsewhere
// rendered the floor black: its sky was not found).
TEST_F(FinalRender, ImagesNamedBesideTheSceneAreFoundFromAnotherFolder)
{
    const std::string scene = write_floor_under_uniform_sky(dir.str(), true);
    ASSERT_FALSE(scene.empty());
    ASSERT_FALSE(std::filesystem::exists("sky.exr")) << "the test runs beside the scene";
    tvkRT_add_scene_folder_to_search_path(scene.c_str());
    open(false, scene.c_str());
    const std::vector<float> image = advanced_render(*api, dir.str(), 16, true);
    ASSERT_EQ(image.size(), size_t(32 * 24 * 3));
    EXPECT_NEAR(mean_of(image), 0.5, 0.01);
}

// Scenes opened one after the other from two folders, each naming its own "sky.exr": each
// renders under the sky beside it, not under the one of a scene opened before.
TEST_F(FinalRender, EachSceneFindsTheImagesBesideItselfFirst)
{
    const std::string bright_folder = dir.str() + "/bright", dim_folder = dir.str() + "/dim";
    std::filesystem::create_directories(bright_folder);
    std::filesystem::create_directories(dim_folder);
    const std::string bright = write_floor_under_uniform_sky(bright_folder, true, 1.f);
    const std::string dim = write_floor_under_uniform_sky(dim_folder, true, 0.25f);
    ASSERT_FALSE(bright.empty());
    ASSERT_FALSE(dim.empty());
    const struct {
        const std::string& scene;
        double floor;
    } opened[] = {{bright, 0.5}, {dim, 0.125}, {bright, 0.5}};
    for (const auto& o : opened) {
        SCOPED_TRACE(o.scene);
        tvkRT_add_scene_folder_to_search_path(o.scene.c_str());
        open(false, o.scene.c_str());
        const std::vector<float> image = advanced_render(*api, dir.str(), 16, true);
        ASSERT_EQ(image.size(), size_t(32 * 24 * 3));
        EXPECT_NEAR(mean_of(image), o.floor, 0.01);
    }
}

namespace
{

// A grey floor (albedo 0.5) seen level from height 1 under a sky of radiance 1 (an EXR beside
// the scene): the image's top rows see the sky (or what stands for it), its bottom rows the
// floor at radiance 0.5. plate: a backplate file, or empty; visible: the environment shown.
std::string write_floor_and_sky(const std::string& folder, bool visible, const std::string& plate)
{
    const std::string sky_path = write_uniform_sky(folder);
    if (sky_path.empty())
        return {};
    const std::string scene_path = folder + "/horizon.bip";
    std::ofstream out(scene_path);
    out << kSceneHeader
        << "camera \"active\" {\n  \"position\" vector 0 1 0\n  \"direction\" vector 0 0 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 60\n"
           "  \"reflection map\" shader \"rtrt_environment\" {\n"
           "    \"environment\" string \""
        << sky_path << "\"\n    \"environment_visible\" bool " << (visible ? 1 : 0)
        << "\n    \"background_color\" color 0.2 0.3 0.4\n";
    if (!plate.empty())
        out << "    \"backplate\" string \"" << plate << "\"\n    \"backplate_visible\" bool 1\n";
    out << "    \"environment_brightness\" float 1\n  }\n"
           "  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 1 0 1\n}\n"
        << kGreyFloorGroup;
    return out ? scene_path : std::string();
}

} // namespace

// Every final render (advanced with and without sharp shadows, progressive), with the realtime
// GI switch off and on: where the camera misses it shows the sky, the background colour when
// the environment is hidden, or the backplate; the floor is lit by the sky either way
// (radiance 0.5). Progressive renders with GI off once showed the floor black: a setting sent
// before the first environment lookup left the lookups without the scene file's image.
TEST_F(FinalRender, EveryFinalModeShowsAndIsLitByTheSky)
{
    const std::string plate = dir.str() + "/plate.ppm";
    {
        std::ofstream out(plate, std::ios::binary);
        out << "P6\n2 2\n255\n";
        for (int i = 0; i < 4; ++i)
            out << char(200) << char(100) << char(50);
    }
    struct Case {
        const char* what;
        bool visible, backplate;
    };
    for (const Case c :
         {Case{"sky", true, false}, Case{"hidden sky", false, false}, Case{"backplate", true, true}})
        for (const bool gi : {false, true}) {
            const std::string scene = write_floor_and_sky(dir.str(), c.visible, c.backplate ? plate : "");
            ASSERT_FALSE(scene.empty());
            open(false, scene.c_str());
            api->options()->detailed_indirect_illumination = gi;
            double first_top[3] = {0, 0, 0};
            for (int mode = 0; mode < 3; ++mode) {
                SCOPED_TRACE(std::string(c.what) + (gi ? ", GI" : "") + ", mode " + std::to_string(mode));
                VRender_parm parm = still(dir.str(), "horizon.exr", 2);
                parm.width = 32;
                parm.height = 24;
                parm.samples = 4;
                parm.max_samples = 4;
                parm.sharp_shadows = mode == 0;
                parm.use_realtime_renderer = mode == 2;
                ASSERT_TRUE(api->render_image(&parm));
                const auto image = tvk_image_read((dir.str() + "/horizon.exr").c_str());
                ASSERT_TRUE(image);
                // The top four rows (sky) and the bottom four (floor), per channel.
                double top[3] = {0, 0, 0}, bottom[3] = {0, 0, 0};
                for (int x = 0; x < 32; ++x)
                    for (int y = 0; y < 4; ++y)
                        for (int k = 0; k < 3; ++k) {
                            top[k] += pixel(*image, x, y)[k] / 128.0;
                            bottom[k] += pixel(*image, x, 23 - y)[k] / 128.0;
                        }
                const double background[3] = {0.2, 0.3, 0.4};
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(bottom[k], 0.5, 0.02) << k;
                    if (c.backplate) {
                        // The plate as every mode shows it alike, not the sky.
                        if (mode == 0) {
                            first_top[k] = top[k];
                        }
                        EXPECT_NEAR(top[k], first_top[k], 1e-3) << k;
                    } else {
                        EXPECT_NEAR(top[k], c.visible ? 1.0 : background[k], 1e-3) << k;
                    }
                }
                if (c.backplate) {
                    EXPECT_GT(top[0] - top[2], 0.1) << "the plate is orange";
                }
            }
        }
}

namespace
{

// Mean of the first channel over the pixels x0..x1 - 1, y0..y1 - 1 (rows from the top) of a
// 32 x 24 rgb image.
double block_mean(const std::vector<float>& rgb, int x0, int x1, int y0, int y1)
{
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += double(rgb[(size_t(y) * 32 + size_t(x)) * 3]);
    return sum / double((x1 - x0) * (y1 - y0));
}

} // namespace

// A final render takes nothing from the realtime GI cache: with the switch on, both advanced
// renders at an ambient trace level of 1 give, bit for bit, the image they give with it off,
// whose records' gathering rays take the engine's path past the diffuse depth (that image is the
// path-traced one region by region: RealtimeGiInAdvancedRendersMatchesPathTracingRegionByRegion).
// The cache's lookup at those rays' hits blurred its deposits: a housing under a sky came out 1
// to 3 % bright band by band, and its tracing cost several times the render. Scenes: the wall
// facing away from the only lamp, lit by the floor's bounce alone, and a floor under a uniform
// sky, which reflects light onto nothing.
TEST_F(FinalRender, TheRealtimeGiSwitchLeavesTheFinalImageAsItIs)
{
    const std::string floor = write_floor_under_uniform_sky(dir.str());
    ASSERT_FALSE(floor.empty());
    for (const std::string& scene_path : {std::string(VISTREL_TEST_DATA "/gi_wall.bip"), floor})
        for (const bool sharp : {true, false}) {
            SCOPED_TRACE(testing::Message() << scene_path << " sharp shadows " << sharp);
            std::vector<float> images[2];
            for (const bool gi : {false, true}) {
                open(false, scene_path.c_str());
                api->options()->detailed_indirect_illumination = gi ? 1 : 0;
                // One thread: the order in which threads insert records changes the image.
                images[gi] = advanced_render(*api, dir.str(), 16, sharp, 1, 1);
                ASSERT_EQ(images[gi].size(), size_t(32 * 24 * 3)) << "gi " << gi;
            }
            int differing = 0;
            for (size_t i = 0; i < images[0].size(); ++i)
                differing += images[0][i] != images[1][i];
            EXPECT_EQ(differing, 0) << "of " << images[0].size() << " values";
        }
    api->options()->detailed_indirect_illumination = 0;
}

namespace
{

// A grey floor (albedo 0.5) with a light box (albedo 0.7, 1 x 1 x 1) standing on it, under a
// sky of radiance 0.3 with one bright texel well above the horizon (a sun): an HDRI alone lights
// it, and the box and the floor light each other.
std::string write_box_under_hdri(const std::string& folder)
{
    std::vector<float> sky(size_t(16 * 8 * 3), 0.3f);
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 7; ++x)
            std::fill_n(sky.begin() + (y * 16 + x) * 3, 3, 6.f);
    tvkFloat_pixels pixels;
    pixels.data = sky.data();
    pixels.width = 16;
    pixels.height = 8;
    pixels.channels = 3;
    const std::string sky_path = folder + "/sky.exr";
    if (!tvk_image_write(sky_path.c_str(), "exr", "rgb", pixels))
        return {};
    auto quad = [](const char* name, const char* corners, int id, const char* albedo) {
        return std::string("  object \"") + name + "\" {\n    id " + std::to_string(4096 + id) +
               "\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
               " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
               "\" {\n      shader \"tvk_diffuse\" {\n        \"diffuse\" color " + albedo +
               "\n      }\n      id " + std::to_string(id) + "\n    }\n  }\n";
    };
    const std::string scene_path = folder + "/box.bip";
    std::ofstream out(scene_path);
    out << kSceneHeader
        << "camera \"active\" {\n  \"position\" vector 0 2 4\n  \"direction\" vector 0 -1.6 -4\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 40\n"
           "  \"reflection map\" shader \"rtrt_environment\" {\n"
           "    \"environment\" string \""
        << sky_path
        << "\"\n    \"environment_visible\" bool 1\n    \"environment_brightness\" float 1\n  }\n}\n"
        << "group \"Scene\" {\n  id 4100\n"
        << quad("Floor", "-10 0 -10  -10 0 10  10 0 10  10 0 -10", 1, "0.5 0.5 0.5")
        << quad("Top", "-0.5 1 -0.5  -0.5 1 0.5  0.5 1 0.5  0.5 1 -0.5", 2, "0.7 0.7 0.7")
        << quad("Front", "-0.5 0 0.5  0.5 0 0.5  0.5 1 0.5  -0.5 1 0.5", 3, "0.7 0.7 0.7")
        << quad("Back", "-0.5 0 -0.5  -0.5 1 -0.5  0.5 1 -0.5  0.5 0 -0.5", 4, "0.7 0.7 0.7")
        << quad("Left", "-0.5 0 -0.5  -0.5 0 0.5  -0.5 1 0.5  -0.5 1 -0.5", 5, "0.7 0.7 0.7")
        << quad("Right", "0.5 0 -0.5  0.5 1 -0.5  0.5 1 0.5  0.5 0 0.5", 6, "0.7 0.7 0.7") << "}\n";
    return out ? scene_path : std::string();
}

// Means of the first channel over a 4 x 3 grid of 8 x 8 blocks of a 32 x 24 image.
std::vector<double> block_means(const std::vector<float>& rgb)
{
    std::vector<double> means;
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx)
            means.push_back(block_mean(rgb, 8 * bx, 8 * bx + 8, 8 * by, 8 * by + 8));
    return means;
}

} // namespace

// With the realtime GI switch on and an ambient trace level of 1 set, both advanced final renders
// are the path-traced image region by region: "globillum"'s records gather at the camera hits,
// and the engine's path brings the light at their gathering rays' hits. (The realtime cache's
// lookup once stood in for that light at the camera hit itself, where the cache's blur darkens
// edges and corners: the box's sides under the HDRI read 0.94 of the reference.) Scenes: a box on a floor
// under an HDRI alone, and the wall lit only by the floor's bounce of a lamp. The reference is the engine's
// own path tracer behind the same image sampler. (Without the realtime GI a sharp-shadow render
// is that reference's road itself: see SharpShadowsAreTheEnginesOwnImageWithOrWithoutRealtimeGi.)
TEST_F(FinalRender, RealtimeGiInAdvancedRendersMatchesPathTracingRegionByRegion)
{
    struct Case {
        const char* what;
        std::string scene;
        int samples;
    };
    const Case cases[] = {{"box under an HDRI", write_box_under_hdri(dir.str()), 64},
                          {"bounce-lit wall", VISTREL_TEST_DATA "/gi_wall.bip", 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.scene.empty());
        open(false, c.scene.c_str());
        tvkScene* scene = api->scene();
        tvkImage_sampler* bsm = nullptr;
        ASSERT_TRUE(tvk_find_renderer(scene, "globillum", nullptr, &bsm));
        for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
            tvk_add_renderer(scene, name, tvk_default_illum_api(scene), bsm);
        const std::vector<double> reference = block_means(advanced_render(*api, dir.str(), 512, false));
        ASSERT_EQ(reference.size(), 12u);
        const struct {
            bool realtime_gi, sharp;
        } modes[] = {{true, true}, {true, false}};
        for (const auto [realtime_gi, sharp] : modes) {
            open(false, c.scene.c_str());
            api->options()->detailed_indirect_illumination = realtime_gi ? 1 : 0;
            const std::vector<double> gi = block_means(advanced_render(*api, dir.str(), c.samples, sharp, 1));
            ASSERT_EQ(gi.size(), reference.size());
            int lit = 0;
            for (size_t b = 0; b < gi.size(); ++b) {
                if (reference[b] < 0.002)
                    continue; // the dark wall's back and the lamp's unlit side
                ++lit;
                EXPECT_NEAR(gi[b] / reference[b], 1.0, 0.03)
                    << "realtime GI " << realtime_gi << " sharp " << sharp << " block " << b << ": " << gi[b]
                    << " against " << reference[b];
            }
            EXPECT_GE(lit, 6) << "enough lit regions to compare";
        }
    }
}

// A sharp-shadow final render whose trace level nobody set gathers nothing at its camera hits
// (ambient trace level 0), the realtime GI on or off, so it leaves them to the engine: its image
// is, bit for bit, the one the engine's own illumination gives behind the same image sampler.
// Its illumination used to answer them with the engine's ambient and every lamp: the same light
// on average for about twice the work of a sample; with the realtime GI on, with records whose
// gathering rays took the realtime cache's lookup: a few per cent off where that cache's blur
// reaches, for tens of times the work. Scenes: a box under an HDRI, and a wall lit by a lamp's
// bounce.
TEST_F(FinalRender, SharpShadowsAreTheEnginesOwnImageWithOrWithoutRealtimeGi)
{
    for (const std::string& scene_path :
         {write_box_under_hdri(dir.str()), std::string(VISTREL_TEST_DATA "/gi_wall.bip")}) {
        SCOPED_TRACE(scene_path);
        ASSERT_FALSE(scene_path.empty());
        open(false, scene_path.c_str());
        api->options()->detailed_indirect_illumination = 0;
        tvkScene* scene = api->scene();
        tvkImage_sampler* bsm = nullptr;
        ASSERT_TRUE(tvk_find_renderer(scene, "globillum", nullptr, &bsm));
        tvk_add_renderer(scene, "rtrt_advanced_render_sharp_shadows", tvk_default_illum_api(scene), bsm);
        const std::vector<float> engine_image = advanced_render(*api, dir.str(), 8);
        ASSERT_EQ(engine_image.size(), size_t(32 * 24 * 3));

        for (const bool realtime_gi : {false, true}) {
            open(false, scene_path.c_str());
            api->options()->detailed_indirect_illumination = realtime_gi ? 1 : 0;
            const std::vector<float> final_image = advanced_render(*api, dir.str(), 8);
            ASSERT_EQ(final_image.size(), engine_image.size()) << "realtime GI " << realtime_gi;
            int differing = 0;
            for (size_t i = 0; i < final_image.size(); ++i)
                differing += final_image[i] != engine_image[i];
            EXPECT_EQ(differing, 0) << "of " << final_image.size() << " values, realtime GI " << realtime_gi;
        }
    }
}

// A background or queued animation renders every frame into its own file, named as the
// program names its frames, and each frame's window title carries its number.
TEST_F(FinalRenderWindow, AJobsAnimationKeepsEveryFrameUnderItsNumber)
{
    Child_starts started;
    ScratchDir jobs;
    VRender_parm parm = still(dir.str(), "video.mp4", 5);
    parm.animation_rendering = true;
    parm.frame_files = "frame.%d.png";
    parm.first_frame = 0;
    parm.last_frame = 2;
    parm.frame_count = 3;
    parm.standalone = true;
    parm.job_scene = jobs.str() + "/job.bip";
    ASSERT_TRUE(api->render_image(&parm));
    uint8_t paused = 0;
    api->context()->process_commands(api->scene(), nullptr, 0, paused);
    ASSERT_EQ(Child_starts::calls.size(), 1u);

    // The child: the job scene rendered on its own, as "-render" does.
    open(true, parm.job_scene.c_str());
    tvk_register_output(api->scene(), "qtgui", &installer);
    ASSERT_TRUE(api->context()->render_parm.standalone);
    EXPECT_EQ(api->start_rendering(), 1);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"frame.0.png", "frame.1.png", "frame.2.png"}));
    for (const std::string& name : dir.files()) {
        const auto image = tvk_image_read((dir.str() + "/" + name).c_str());
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 40) << name;
    }
    EXPECT_EQ(log.title, "frame (Animation frame 2 / 2)");
    const std::string important = sink.texts("important");
    EXPECT_NE(important.find("frame (Animation frame 1 / 2): "), std::string::npos) << important;
    EXPECT_EQ(important.find("%d"), std::string::npos) << important;
    // The scene's own declarations are as it declared them once the render is over.
    std::vector<std::string> names;
    for (const tvkOutput_declaration& output : api->scene()->outputs)
        names.push_back(output.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{dir.str() + "/frame.%d.png", "frame (Animation frame %d / 2)"}));
}
