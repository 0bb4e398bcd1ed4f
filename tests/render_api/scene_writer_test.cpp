// Scene files and job scenes: what is written reads back, jobs start the child renderer
// with an argument list or go to the queue list, and failed writes keep the old file.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "language/tvk_scene_header.h"
#include "render/tvk_shader_values.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_child_renderer.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_scene_writer.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_files.h"
#include "image/tvk_safe_file.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_material.h"
#include "output/tvk_output_declarations.h"
#include "output/tvk_pixel_buffer.h"
#include "render_api/tvkRT_output_declarations.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"

namespace fs = std::filesystem;

namespace
{

struct Scratch : ScratchFolder {
    Scratch() : ScratchFolder("scene_writer") {}
};

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The text without its "// Created" line (the only line that depends on the time).
std::string without_created_line(const std::string& text)
{
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("// Created ", 0) != 0)
            kept += line + "\n";
    return kept;
}

struct SceneWriterApi {
    CaptureSink sink;
    tvkRT_local_api api;

    void open(const std::string& scene) { start_api(api, scene); }
    tvkRT_context& context() { return *api.context(); }
    tvkScene* scene() { return api.scene(); }
    // Runs the queued commands as a realtime worker would.
    void run_commands()
    {
        uint8_t paused = 0;
        context().process_commands(scene(), nullptr, 0, paused);
    }
};

void add_camera(tvkScene* scene, const char* name, int flags, double x)
{
    auto* camera = new tvkCamera;
    camera->name = name;
    camera->flags = flags;
    camera->position[0] = x;
    tvk_camera_add(scene, camera);
}

// Records what the child renderer would have been started with.
struct Started {
    static inline std::vector<std::vector<std::string>> calls;
    static inline bool answer = true;
    static bool record(const std::vector<std::string>& arguments, bool)
    {
        calls.push_back(arguments);
        return answer;
    }
};

class StubChild
{
  public:
    StubChild()
    {
        Started::calls.clear();
        Started::answer = true;
        tvkRT_set_process_starter(&Started::record);
        tvkRT_set_child_program("/opt/vistrel/vistrel");
    }
    ~StubChild()
    {
        tvkRT_set_process_starter(nullptr);
        tvkRT_set_child_program("");
    }
};

} // namespace

TEST(SceneFile, SavedSceneReadsBackAndSavesToTheSameText)
{
    Scratch scratch;
    SceneWriterApi first;
    first.open(kBoxScene);
    tvkScene* scene = first.scene();
    add_camera(scene, "default", 0, 1.0);
    add_camera(scene, "side", 0, 2.0);
    add_camera(scene, "gone", tvkCAMERA_DELETED, 3.0);
    tvkRT_opt& options = *first.context().options();
    options.meter_scale = 0.01f;
    options.animation_respect_ordering = 1;
    first.context().render_parm.width = 1234;
    first.context().render_parm.frame_files = "shot.%04d.png";
    // A view of a wide backplate's aspect, not the engine's default size.
    scene->options()->realtime_width = 800;
    scene->options()->realtime_height = 400;
    const std::string one = scratch.file("one.bip");
    ASSERT_TRUE(tvkRT_write_scene(first.context(), scene, one.c_str()));

    const std::string text = read_text(one);
    EXPECT_EQ(text.rfind("//---tarvik:tsk:7---\n// Vistrel Scene File - ", 0), 0u);
    EXPECT_EQ(tvk_scene_file_probe(one.c_str()), 0);
    // "active" is written last under the name the next load restores the view from.
    EXPECT_EQ(count_of(text, "camera \""), 2u);
    EXPECT_LT(text.find("camera \"side\""), text.find("camera \"last_active\""));
    EXPECT_EQ(text.find("camera \"active\""), std::string::npos);
    EXPECT_EQ(text.find("camera \"default\""), std::string::npos);
    EXPECT_EQ(text.find("render_standalone"), std::string::npos);
    EXPECT_EQ(text.find("// End Vistrel"), std::string::npos);

    SceneWriterApi second;
    second.open(one);
    const tvkRT_opt& read = *second.context().options();
    EXPECT_FLOAT_EQ(read.meter_scale, 0.01f);
    EXPECT_EQ(read.animation_respect_ordering, 1);
    EXPECT_EQ(read.render.width, 1234);
    EXPECT_EQ(read.render.frame_files, "shot.%04d.png");
    EXPECT_FALSE(read.render.standalone);
    int width = 0, height = 0;
    second.api.get_resolution(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 400);
    ASSERT_NE(tvk_camera_get(second.scene(), "side"), nullptr);
    EXPECT_EQ(tvk_camera_get(second.scene(), "side")->position[0], 2.0);

    // The reloaded scene, saved with the same settings, gives the same file.
    second.context().render_parm = first.context().render_parm;
    second.context().output_format = first.context().output_format;
    const std::string two = scratch.file("two.bip");
    ASSERT_TRUE(tvkRT_write_scene(second.context(), second.scene(), two.c_str()));
    EXPECT_EQ(without_created_line(read_text(two)), without_created_line(text));
}

TEST(SceneFile, SearchPathsAreWrittenOnceEach)
{
    Scratch scratch;
    SceneWriterApi a;
    a.open(kBoxScene);
    char cwd[4096];
    ASSERT_NE(tvk_cwd(cwd, sizeof cwd), nullptr);
    a.context().options()->search_folders = {"/srv/textures", "/srv/textures", cwd, "/srv/models"};
    const std::string path = scratch.file("paths.bip");
    ASSERT_TRUE(tvkRT_write_scene(a.context(), a.scene(), path.c_str()));

    SceneWriterApi b;
    b.open(path);
    const std::vector<std::string>& paths = b.context().options()->search_folders;
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/srv/textures");
    EXPECT_EQ(paths[1], cwd);
    EXPECT_EQ(paths[2], "/srv/models");
}

TEST(SceneFile, FailedSaveKeepsTheOldFileAndTheModifiedMark)
{
    Scratch scratch;
    SceneWriterApi a;
    a.open(kBoxScene);
    // A destination that is a folder cannot be replaced; one below a file cannot be made.
    const std::string folder = scratch.file("taken.bip");
    fs::create_directories(folder);
    write_text(folder + "/inside.txt", "kept");
    const std::string parent_is_file = scratch.file("plain.txt") + "/scene.bip";
    write_text(scratch.file("plain.txt"), "old");
    auto written = [&a] {
        tvkRT_settings settings{};
        settings.extra.b = 7;
        EXPECT_TRUE(a.api.get_settings(&settings, RTSET_EXTRA, RTX_SCENE_WRITTEN));
        return int(settings.extra.b);
    };
    for (const std::string& path : {folder, parent_is_file}) {
        a.context().scene_modified = 1;
        a.context().scene_written = 1; // as after an earlier good save
        a.api.save_scene(path.c_str());
        a.run_commands();
        EXPECT_EQ(a.context().scene_modified.load(), 1) << path;
        EXPECT_FALSE(a.context().scene_operation.load()) << path;
        EXPECT_EQ(written(), 0) << path;
    }
    EXPECT_EQ(read_text(folder + "/inside.txt"), "kept");
    EXPECT_EQ(read_text(scratch.file("plain.txt")), "old");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"plain.txt", "taken.bip"})); // no temporaries left
    EXPECT_NE(a.sink.texts("critical").find("Cannot"), std::string::npos);

    // A save that succeeds replaces the old file and clears the mark.
    const std::string good = scratch.file("plain.bip");
    write_text(good, "old");
    a.api.save_scene(good.c_str());
    a.run_commands();
    EXPECT_EQ(a.context().scene_modified.load(), 0);
    EXPECT_EQ(tvk_scene_file_probe(good.c_str()), 0);
    EXPECT_EQ(written(), 1);
    // A save refused before it is posted (no path) wrote nothing either.
    a.api.save_scene(nullptr);
    EXPECT_EQ(written(), 0);
}

TEST(SceneFile, ARelativeNameMissingHereIsFoundAlongTheSearchPath)
{
    // As "startup.bip" beside the program is found when the program runs elsewhere.
    Scratch scratch;
    const std::string name = "only_in_search_path_" + std::to_string(::getpid()) + ".bip";
    write_text(scratch.file(name), read_text(kBoxScene));
    ASSERT_FALSE(fs::exists(name));
    tvk_add_path(scratch.folder().c_str());
    SceneWriterApi a;
    a.open(name);
    EXPECT_NE(a.scene(), nullptr);
    // A name that is nowhere still fails as before.
    EXPECT_EQ(a.api.load_scene("nowhere_at_all.bip"), 4);
}

TEST(JobScene, BackgroundJobStartsTheChildWithItsPathAsOneArgument)
{
    Scratch scratch;
    StubChild stub;
    SceneWriterApi a;
    a.open(kBoxScene);
    VRender_parm& parm = a.context().render_parm;
    parm.width = 320;
    parm.height = 200;
    parm.anti_aliasing = 4;
    a.context().output_format = VRENDER_PNG;
    a.context().output_path = scratch.file("out.png");
    const std::string job = scratch.file("job 'a\" b.bip");
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), true));
    ASSERT_EQ(Started::calls.size(), 1u);
    EXPECT_EQ(Started::calls[0],
              (std::vector<std::string>{"/opt/vistrel/vistrel", "-render", "-remove", job}));

    const std::string text = read_text(job);
    EXPECT_EQ(text.substr(text.size() - 16), "\n// End Vistrel\n");
    EXPECT_EQ(tvk_scene_file_probe(job.c_str()), 0);

    // The job reads back as a render on its own, with its outputs declared in the scene.
    SceneWriterApi child;
    child.open(job);
    EXPECT_TRUE(child.context().options()->render.standalone);
    EXPECT_EQ(child.context().options()->render.width, 320);
    const tvkOptions& engine = *child.scene()->options();
    EXPECT_EQ(engine.width, 320);
    EXPECT_FLOAT_EQ(engine.feature_size, 2.0f / 4.0f); // as the same render in the program
    std::vector<std::string> outputs;
    for (const tvkOutput_declaration& o : child.scene()->outputs)
        outputs.push_back(o.name + "|" + o.type + "|" + o.data);
    EXPECT_EQ(outputs, (std::vector<std::string>{a.context().output_path + "|png|rgb", "out|qtgui|rgb"}));
}

// A background render matches the same render in the program: its scene carries the final
// renders' gain and gamma, not the realtime view's brightness and gamma, and a GI quality
// within the bound the render takes (a hand-made scene's value is bounded as it is read).
TEST(JobScene, CarriesTheFinalRendersToneAndABoundedGiQuality)
{
    Scratch scratch;
    StubChild stub;
    SceneWriterApi a;
    a.open(kBoxScene);
    const float gain = a.context().final_gain, gamma = a.context().final_gamma;
    // What an image adjustment in the realtime view leaves in the engine's options.
    a.context().image_brightness = 3.5f;
    a.context().image_gamma = 1.3f;
    a.scene()->options()->gain = 3.5f;
    a.scene()->options()->gamma = 1.3f;
    a.context().render_parm.gi_quality = 1e9f;
    a.context().output_format = VRENDER_PNG;
    a.context().output_path = scratch.file("out.png");
    const std::string job = scratch.file("job.bip");
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), true));

    SceneWriterApi child;
    child.open(job);
    EXPECT_FLOAT_EQ(child.scene()->options()->gain, gain);
    EXPECT_FLOAT_EQ(child.scene()->options()->gamma, gamma);
    EXPECT_FLOAT_EQ(child.context().options()->render.gi_quality, 100.0f);
    EXPECT_FLOAT_EQ(child.scene()->options()->ambient_complexity, 10.0f); // its root

    std::string text = read_text(job);
    const size_t key = text.find("\"render_gi_quality\"");
    ASSERT_NE(key, std::string::npos);
    const size_t end = text.find('\n', key);
    text.replace(key, end - key, "\"render_gi_quality\" float 1e30");
    const std::string hand_made = scratch.file("hand_made.bip");
    write_text(hand_made, text);
    SceneWriterApi read;
    read.open(hand_made);
    EXPECT_FLOAT_EQ(read.context().options()->render.gi_quality, 100.0f);
}

namespace
{

using Ranges = std::vector<std::pair<int, int>>;

// Clown range first, then each layer's range, of a pixel buffer.
Ranges ranges_of(const tvkPixel_buffer& buffer)
{
    Ranges ranges{{buffer.clown().first, buffer.clown().last}};
    for (const tvkPixel_buffer::Range& r : buffer.layers())
        ranges.emplace_back(r.first, r.last);
    return ranges;
}

// The pixel buffer a camera read from a scene file carries as its "pixel" shader.
bool camera_pixel_buffer(const tvkCamera& camera, tvkPixel_buffer& buffer)
{
    const tvkShader* shader = camera.pixel;
    if (!shader || std::string(shader->type_name()) != "pixel_buffer")
        return false;
    const auto* clown =
        static_cast<const char* const*>(shader->value(shader->parameter_index("clown_material")));
    if (clown && *clown && **clown && !buffer.set_clown(*clown))
        return false;
    const auto* array = static_cast<const tvkArray*>(shader->value(shader->parameter_index("render_layers")));
    std::vector<std::string> layers;
    for (int32_t i = 0; array && i < array->count; ++i) {
        const char* text = static_cast<char* const*>(array->data)[i];
        layers.emplace_back(text ? text : "");
    }
    return buffer.set_layers(layers);
}

} // namespace

TEST(JobScene, ClownAndLayerPassesCarryThePixelBufferOfTheRenderInTheProgram)
{
    Scratch scratch;
    StubChild stub;
    SceneWriterApi a;
    a.open(kBoxScene);
    // Layers 0 and 1 hold nothing, the box is on layer 2.
    tvk_object_render_layer_set(a.scene(), 4097, 2);
    VRender_parm& parm = a.context().render_parm;
    parm.pass_clown = parm.pass_render_layers = true;
    a.context().output_format = VRENDER_PNG;
    a.context().output_path = scratch.file("out.png");
    const std::string job = scratch.file("job.bip");
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), true));
    EXPECT_NE(read_text(job).find("\"pixel_buffer\""), std::string::npos);

    // What the render in the program declares for the same passes.
    tvkOutput_declarations declarations(a.scene());
    ASSERT_TRUE(tvkRT_declare_pixel_buffer(&declarations, parm,
                                           tvkRT_scene_layers(a.scene(), a.context().options())));
    const auto* declared = static_cast<const tvkPixel_buffer*>(declarations.pixel_buffer_handle());
    ASSERT_NE(declared, nullptr);
    const Ranges expected{{1, 3}, {0, 0}, {0, 0}, {4, 7}};
    ASSERT_EQ(ranges_of(*declared), expected);

    SceneWriterApi child;
    child.open(job);
    int cameras = 0;
    for (const tvkCamera* c = child.scene()->cameras; c; c = c->next) {
        if (c->name == "default")
            continue;
        tvkPixel_buffer buffer;
        ASSERT_TRUE(camera_pixel_buffer(*c, buffer)) << c->name;
        EXPECT_EQ(ranges_of(buffer), expected) << c->name;
        EXPECT_EQ(buffer.channel_count(), declared->channel_count());
        ++cameras;
    }
    EXPECT_GT(cameras, 0);

    // The pass files read exactly the channels the buffer holds.
    std::vector<std::string> pass_data;
    for (const tvkOutput_declaration& o : child.scene()->outputs)
        if (!o.data.empty() && o.data[0] == 'f')
            pass_data.push_back(o.data);
    EXPECT_EQ(pass_data, (std::vector<std::string>{"f1-3", "f4-7"}));

    // Without those passes the cameras keep no pixel buffer.
    parm.pass_clown = parm.pass_render_layers = false;
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), true));
    EXPECT_EQ(read_text(job).find("pixel_buffer"), std::string::npos);
}

namespace
{

// A copy of shader whose background colour tells it apart.
tvkShader* coloured_clone(tvkScene* scene, const tvkShader* shader, float shade)
{
    tvkShader* copy = tvk_shader_clone(scene, shader);
    float colour[3] = {shade, shade, shade};
    EXPECT_EQ(tvkRT_shader_info(nullptr, copy, 711, colour), 1);
    return copy;
}

// The background colour of the named camera's realtime camera shader; -1 without one.
float camera_background(tvkScene* scene, const char* name)
{
    const tvkCamera* camera = tvk_camera_get(scene, name);
    if (!camera || !camera->environment)
        return -1.0f;
    return tvk_shader_colour(camera->environment, "background_color", {-1.0f, -1.0f, -1.0f}).x;
}

} // namespace

TEST(JobScene, BackgroundCamerasSeeTheActiveViewsEnvironmentUnlessTheyHaveTheirOwn)
{
    Scratch scratch;
    StubChild stub;
    SceneWriterApi a;
    a.open(kBoxScene);
    tvkScene* scene = a.scene();
    tvkShader* shared = tvkRT_active_camera_shader(scene);
    ASSERT_NE(shared, nullptr);
    float grey[3] = {0.4f, 0.4f, 0.4f};
    ASSERT_EQ(tvkRT_shader_info(nullptr, shared, 711, grey), 1);
    // "side" shares the realtime shader; "own" and the active view each carry their own.
    add_camera(scene, "side", 0, 2.0);
    tvk_camera_get(scene, "side")->environment = shared;
    add_camera(scene, "own", tvkCAMERA_VIEWSET, 3.0);
    tvk_camera_get(scene, "own")->environment = coloured_clone(scene, shared, 0.1f);
    tvkCamera* active = tvk_camera_get(scene, "active");
    active->environment = coloured_clone(scene, shared, 0.9f);
    active->flags |= tvkCAMERA_VIEWSET;
    a.context().output_format = VRENDER_PNG;
    a.context().output_path = scratch.file("out.png");

    const std::string job = scratch.file("job.bip");
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), scene, nullptr, job.c_str(), true));
    SceneWriterApi child;
    child.open(job);
    EXPECT_FLOAT_EQ(camera_background(child.scene(), "side"), 0.9f);
    EXPECT_FLOAT_EQ(camera_background(child.scene(), "own"), 0.1f);
    EXPECT_FLOAT_EQ(camera_background(child.scene(), "last_active"), 0.9f);

    // A saved scene keeps each camera's own shader.
    const std::string saved = scratch.file("saved.bip");
    ASSERT_TRUE(tvkRT_write_scene(a.context(), scene, saved.c_str()));
    SceneWriterApi reloaded;
    reloaded.open(saved);
    EXPECT_FLOAT_EQ(camera_background(reloaded.scene(), "side"), 0.4f);
    EXPECT_FLOAT_EQ(camera_background(reloaded.scene(), "own"), 0.1f);
}

TEST(JobScene, QueuedJobsAreListedInTheQueueFolderOrTheCurrentOne)
{
    Scratch scratch;
    StubChild stub;
    SceneWriterApi a;
    a.open(kBoxScene);
    const std::string job = scratch.file("job one.bip");
    a.context().queue_folder = scratch.file("queue");
    fs::create_directories(a.context().queue_folder);
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), false));
    ASSERT_TRUE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), false));
    EXPECT_EQ(read_text(scratch.file("queue/q.ext")), "name: " + job + "\nname: " + job + "\n");
    EXPECT_TRUE(Started::calls.empty());

    a.context().queue_folder.clear();
    const fs::path before = fs::current_path();
    fs::current_path(scratch.folder());
    const bool written = tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), false);
    fs::current_path(before);
    EXPECT_TRUE(written);
    EXPECT_EQ(read_text(scratch.file("q.ext")), "name: " + job + "\n");

    // A queue list that cannot be opened is reported.
    a.context().queue_folder = scratch.file("job one.bip"); // a file, not a folder
    EXPECT_FALSE(tvkRT_write_job_scene(a.context(), a.scene(), nullptr, job.c_str(), false));
    EXPECT_NE(a.sink.texts("critical").find("q.ext"), std::string::npos);
}

TEST(JobScene, ChildThatCannotStartIsReportedThroughTheCommand)
{
    Scratch scratch;
    StubChild stub;
    Started::answer = false;
    SceneWriterApi a;
    a.open(kBoxScene);
    VRender_parm parm = a.context().render_parm;
    parm.job_scene = scratch.file("job.bip");
    parm.standalone = true;                 // a background render
    ASSERT_TRUE(a.api.render_image(&parm)); // posted: the caller does not wait for the write
    a.run_commands();
    EXPECT_EQ(Started::calls.size(), 1u);
    EXPECT_FALSE(a.context().scene_write_pending.load());
    EXPECT_NE(a.sink.texts("critical").find("Cannot start"), std::string::npos);
}

TEST(ChildRenderer, ArgumentsAndTheRealStarter)
{
    EXPECT_EQ(tvkRT_child_arguments("/bin/v", "a b.bip", true),
              (std::vector<std::string>{"/bin/v", "-render", "-remove", "-nowait", "a b.bip"}));
    // The default starter runs the program with its argument list and no shell: a script
    // that writes its arguments shows each one arrived unsplit.
    Scratch scratch;
    const std::string script = scratch.file("child.sh");
    write_text(script,
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
               // and how many of its descriptors lead to the parent's open marker file (none may)
               "ls -l /proc/$$/fd | grep -c marker.txt > \"$(dirname \"$0\")/leaked.txt\"\n");
    write_text(scratch.file("marker.txt"), "m");
    const int open_in_parent = ::open(scratch.file("marker.txt").c_str(), O_RDONLY); // no close-on-exec
    fs::permissions(script, fs::perms::owner_all);
    tvkRT_set_child_program(script);
    const std::string scene = "x; rm -rf $HOME 'q\".bip";
    EXPECT_TRUE(tvkRT_start_child_renderer(scene.c_str(), true));
    tvkRT_set_child_program("");
    ::close(open_in_parent);
    // A relative path arrives absolute: no name can read as an option of the child.
    EXPECT_EQ(read_text(scratch.file("args.txt")),
              "-render\n-remove\n-nowait\n" + (fs::current_path() / scene).string() + "\n");
    EXPECT_EQ(read_text(scratch.file("leaked.txt")), "0\n");

    tvkRT_set_child_program(scratch.file("missing"));
    EXPECT_FALSE(tvkRT_start_child_renderer("a.bip", true));
    tvkRT_set_child_program(script);
    EXPECT_FALSE(tvkRT_start_child_renderer("a\nb.bip", true)) << "a control character is refused";
    EXPECT_EQ(read_text(scratch.file("args.txt")),
              "-render\n-remove\n-nowait\n" + (fs::current_path() / scene).string() + "\n");
    tvkRT_set_child_program("");

    // With no program named (a test binary, a plug-in host), nothing is started: the process
    // never runs copies of itself.
    Started::calls.clear();
    tvkRT_set_process_starter(&Started::record);
    EXPECT_FALSE(tvkRT_start_child_renderer("a.bip", false));
    EXPECT_TRUE(Started::calls.empty());
    tvkRT_set_process_starter(nullptr);
    EXPECT_FALSE(tvkRT_running_program().empty());
}

TEST(SceneFile, MaterialsLeftOutOfFilesAndTheLockedView)
{
    Scratch scratch;
    SceneWriterApi a;
    a.open(kBoxScene);
    tvkScene* scene = a.scene();
    // "Steel" dresses only the sphere: hidden and left out, both go from the file.
    ASSERT_TRUE(a.api.hide_material(tvk_material_find(scene, "Steel")->id, true));
    a.run_commands();
    add_camera(scene, "locked", tvkCAMERA_LOCKED | tvkCAMERA_ACTIVE, 0.0);
    const std::string path = scratch.file("left.bip");
    ASSERT_TRUE(tvkRT_write_scene(a.context(), scene, path.c_str()));
    const std::string text = read_text(path);
    EXPECT_EQ(text.find("\"Steel\""), std::string::npos);
    EXPECT_EQ(text.find("object \"Sphere\""), std::string::npos);
    EXPECT_NE(text.find("object \"Box\""), std::string::npos);
    const size_t view = text.find("camera \"last_active\"");
    ASSERT_NE(view, std::string::npos);
    EXPECT_NE(text.find("\"flags\" int 1", view), std::string::npos);

    // Shown again, the material and its object come back.
    ASSERT_TRUE(a.api.show_material(tvk_material_find(scene, "Steel")->id, true));
    a.run_commands();
    ASSERT_TRUE(tvkRT_write_scene(a.context(), scene, path.c_str()));
    EXPECT_NE(read_text(path).find("object \"Sphere\""), std::string::npos);
}

// The scene the user saves: a link to it stays a link and the scene it names is updated; an
// owner-only scene stays owner-only. What a scene names for its renders keeps the other rule:
// a link there is replaced by the new file and what it pointed to is left alone.
TEST(SceneFile, SavingUpdatesTheSceneBehindALinkAndKeepsItsPermissions)
{
    Scratch scratch;
    SceneWriterApi a;
    a.open(kBoxScene);
    fs::create_directories(scratch.file("real"));
    const std::string real = scratch.file("real/scene.bip");
    const std::string link = scratch.file("link.bip");
    write_text(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("real/scene.bip", link);
    const std::string plain = scratch.file("plain.bip");
    write_text(plain, "old");
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);

    for (const std::string& path : {link, plain}) {
        a.api.save_scene(path.c_str());
        a.run_commands();
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real/scene.bip"));
    EXPECT_EQ(tvk_scene_file_probe(real.c_str()), 0) << read_text(real);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(tvk_scene_file_probe(plain.c_str()), 0);
    EXPECT_EQ(fs::status(plain).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"link.bip", "plain.bip", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.file("real")), fs::directory_iterator()), 1);

    // A render output's path: the link goes, its target keeps its content.
    const std::string output_link = scratch.file("render.png");
    fs::create_symlink("real/scene.bip", output_link);
    tvkSafe_file output(output_link);
    ASSERT_TRUE(output.open());
    ASSERT_EQ(::write(output.fd(), "new", 3), 3);
    ASSERT_TRUE(output.commit());
    EXPECT_FALSE(fs::is_symlink(output_link));
    EXPECT_EQ(read_text(output_link), "new");
    EXPECT_EQ(tvk_scene_file_probe(real.c_str()), 0);
}
