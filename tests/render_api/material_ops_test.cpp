// Material operations and material files of the render API.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_camera.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_renderer.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api/tvkRT_probe_ray.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_shader_values.h"
#include "render_api/tvkRT_camera_shader.h"
#include "shading/tvk_info_shader.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"

namespace fs = std::filesystem;

namespace
{

struct Scratch : ScratchFolder {
    Scratch() : ScratchFolder("material_ops") {}
};

struct MaterialOpsApi {
    CaptureSink sink;
    tvkRT_local_api api;

    void open(const std::string& scene = kBoxScene) { start_api(api, scene); }
    tvkScene* scene() { return api.scene(); }
    void run()
    {
        uint8_t paused = 0;
        api.context()->process_commands(scene(), nullptr, 0, paused);
    }
    tvkMaterial* material(const char* name) { return tvk_material_find(scene(), name); }
};

// Records the codes sent to realtime camera shaders while installed; codes in `swallowed`
// are answered 0 without reaching the shader.
struct Shader_call_recorder {
    static inline std::vector<int> codes;
    static inline std::vector<int> swallowed;

    explicit Shader_call_recorder(std::vector<int> swallow = {})
    {
        codes.clear();
        swallowed = std::move(swallow);
        previous = tvkRT_set_shader_info(&record);
    }
    ~Shader_call_recorder() { tvkRT_set_shader_info(previous); }
    std::vector<int> take() { return std::exchange(codes, {}); }

    static int record(tvkRay* ray, tvkShader* shader, int code, void* data)
    {
        codes.push_back(code);
        if (std::find(swallowed.begin(), swallowed.end(), code) != swallowed.end())
            return 0;
        return tvk_call_info_shader(ray, shader, code, data);
    }
    tvkRT_shader_info_fn previous = nullptr;
};

const unsigned char kIcon[] = {'0', 0x89, 'P', 'N', 'G', 1, 2, 3};

// Hue in degrees (0 red, 120 green, 240 blue) of a colour.
double hue_of(double r, double g, double b)
{
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    if (high - low <= 0.0)
        return 0.0;
    double h = high == r   ? (g - b) / (high - low)
               : high == g ? 2.0 + (b - r) / (high - low)
                           : 4.0 + (r - g) / (high - low);
    h *= 60.0;
    return h < 0.0 ? h + 360.0 : h;
}

// Shortest distance between two hues, in degrees.
double hue_distance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// Hue of the mean colour of the opaque pixels of an rgba image.
double mean_hue(const std::vector<unsigned char>& rgba)
{
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 255)
            for (int c = 0; c < 3; ++c)
                sum[c] += rgba[i + size_t(c)];
    return hue_of(sum[0], sum[1], sum[2]);
}

} // namespace

TEST(MaterialOps, WithoutAnApiEveryOperationAnswersItsFailureValue)
{
    CaptureSink sink;
    tvkRT_local_api api;
    std::vector<int> ids{7};
    EXPECT_FALSE(api.assign_material(1, 4096));
    EXPECT_FALSE(api.hide_material(1, false));
    EXPECT_EQ(api.duplicate_material(1, 0), -1);
    EXPECT_FALSE(api.list_marked_materials(ids));
    EXPECT_EQ(api.load_material_file("x.mtl"), nullptr);
    EXPECT_FALSE(api.save_material_file("x.mtl", 4, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(count_of(sink.texts("warning"), "API not initialized\n"), 6u);
}

TEST(MaterialOps, AssignHideShowAndDuplicate)
{
    MaterialOpsApi a;
    a.open();
    tvkMaterial* steel = a.material("Steel");
    ASSERT_NE(steel, nullptr);
    tvkObject* box = tvk_object_from_id(a.scene(), 4097);
    ASSERT_NE(box, nullptr);

    // Assignments go to the object that carries the slots; the queue carries them out.
    EXPECT_TRUE(a.api.assign_material(steel->id, 4097));
    EXPECT_NE(box->materials[0].material_id, steel->id);
    a.run();
    EXPECT_EQ(box->materials[0].material_id, steel->id);
    EXPECT_FALSE(a.api.assign_material(steel->id, 99999));
    EXPECT_FALSE(a.api.assign_material(12345, 4097));
    EXPECT_NE(a.sink.texts("critical").find("Cannot find object with id 99999\n"), std::string::npos);
    EXPECT_NE(a.sink.texts("critical").find("Cannot find material with id 12345\n"), std::string::npos);

    struct Case {
        bool hide, leave_out;
        int flags_after;
    };
    for (const Case c :
         {Case{true, false, 0x4}, Case{true, true, 0xC}, Case{false, false, 0x8}, Case{false, true, 0}}) {
        EXPECT_TRUE(c.hide ? a.api.hide_material(steel->id, c.leave_out)
                           : a.api.show_material(steel->id, c.leave_out));
        a.run();
        EXPECT_EQ(steel->flags & 0xC, c.flags_after) << c.hide << c.leave_out;
    }
    EXPECT_FALSE(a.api.hide_material(12345, false));

    // Hiding by a prefix pattern.
    EXPECT_TRUE(a.api.hide_materials_named("Ste*"));
    a.run();
    EXPECT_EQ(steel->flags & 0x4, 0x4);
    EXPECT_TRUE(a.api.show_materials_named("Ste*"));
    a.run();
    EXPECT_EQ(steel->flags & 0x4, 0);

    const int copy = a.api.duplicate_material(steel->id, 0);
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, steel->id);
    const tvkMaterial* duplicate = tvk_material_get(a.scene(), copy);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->name, "Steel #1");
    ASSERT_NE(duplicate->shader(), nullptr);
    EXPECT_NE(duplicate->shader(), steel->shader()); // a copy of its own
    EXPECT_EQ(a.api.duplicate_material(12345, 0), -1);
}

TEST(MaterialOps, MarkedMaterialsInIndexOrder)
{
    MaterialOpsApi a;
    a.open();
    std::vector<int> ids{99};
    EXPECT_TRUE(a.api.list_marked_materials(ids));
    EXPECT_TRUE(ids.empty());
    a.material("Steel")->flags |= 0x20;
    a.material("Ground")->flags |= 0x20;
    EXPECT_TRUE(a.api.list_marked_materials(ids));
    EXPECT_EQ(ids, (std::vector<int>{a.material("Ground")->id, a.material("Steel")->id}));
}

TEST(MaterialFiles, SavedMaterialsReadBackByVersion)
{
    Scratch scratch;
    MaterialOpsApi a;
    a.open();
    tvkMaterial* materials[2] = {a.material("Red Plastic"), a.material("Steel")};
    materials[1]->icon.assign(kIcon, kIcon + sizeof kIcon);
    const char* names[2] = {"Lacquer", nullptr};

    struct Case {
        int version, written;
        size_t icons;
    };
    // Below version 4 one icon for the file; from 4 each material's own.
    for (const Case c : {Case{0, 4, 1}, Case{3, 3, 1}, Case{4, 4, 1}, Case{2, 2, 1}}) {
        const std::string path = scratch.file("lib" + std::to_string(c.version) + ".mtl");
        ASSERT_TRUE(
            a.api.save_material_file(path.c_str(), c.version, names, materials, 2, kIcon, sizeof kIcon));
        const std::string text = read_text(path);
        EXPECT_EQ(
            text.rfind("//--tvk:mat:" + std::to_string(c.written) + "--\n// Vistrel material file - ", 0),
            0u);
        EXPECT_EQ(count_of(text, "\nicon bX"), c.icons) << c.version;
        EXPECT_EQ(count_of(text, "#define material"), 2u);

        MaterialOpsApi b;
        b.open();
        tvkRT_material_file* file = b.api.load_material_file(path.c_str());
        ASSERT_NE(file, nullptr) << c.version;
        EXPECT_EQ(file->version, c.written);
        EXPECT_STREQ(file->path, path.c_str());
        ASSERT_NE(file->first, nullptr);
        ASSERT_NE(file->first->next, nullptr);
        EXPECT_EQ(file->first->next->next, nullptr);
        // The given name, or the material's own; each now a material of the scene.
        EXPECT_STREQ(file->first->name, "Lacquer");
        EXPECT_STREQ(file->first->next->name, "Steel #1"); // "Steel" was taken
        for (const tvkRT_material_entry* e = file->first; e; e = e->next) {
            EXPECT_EQ(tvk_material_find(b.scene(), e->name), e->material);
            EXPECT_EQ(e->material->flags & 0x10, 0x10);
            EXPECT_EQ(e->material->version, c.written);
        }
        // The shader came across with its values.
        const tvkShader* lacquer = file->first->material->shader();
        ASSERT_NE(lacquer, nullptr);
        EXPECT_STREQ(lacquer->type_name(), materials[0]->shader()->type_name());
        EXPECT_TRUE(b.scene()->extra_materials.empty());
    }
}

TEST(MaterialFiles, HeadersAndFailures)
{
    Scratch scratch;
    MaterialOpsApi a;
    a.open();
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(scratch.file(name)) << text;
        return scratch.file(name);
    };
    const std::string body = "#define material \"Blue\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color "
                             "0 0 1\n  }\n  id 40\n}\n";
    tvkRT_material_file* old =
        a.api.load_material_file(write("zero.mtl", "//--tvk:mat:0--\n// x\n" + body).c_str());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->version, 1);
    EXPECT_EQ(a.api.load_material_file(write("five.mtl", "//--tvk:mat:5--\n// x\n" + body).c_str()), nullptr);
    EXPECT_NE(a.sink.texts("warning").find("Unsupported version in material file"), std::string::npos);
    EXPECT_EQ(a.api.load_material_file(write("short.mtl", "//--tvk").c_str()), nullptr);
    EXPECT_EQ(a.api.load_material_file(scratch.file("missing.mtl").c_str()), nullptr);
    EXPECT_NE(a.sink.texts("warning").find("Cannot open file"), std::string::npos);
    // A material block without a shader is left out.
    tvkRT_material_file* bare = a.api.load_material_file(
        write("bare.mtl", "//--tvk:mat:4--\n// x\n#define material \"Empty\" {\n  id 41\n}\n" + body)
            .c_str());
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bare->first, nullptr);
    EXPECT_EQ(bare->first->next, nullptr);
    EXPECT_EQ(tvk_material_find(a.scene(), "Empty"), nullptr);
    EXPECT_NE(a.sink.texts("critical").find("Bad material in file"), std::string::npos);

    // A failed save keeps the old file.
    const std::string kept = write("kept.mtl", "old");
    fs::create_directories(scratch.file("folder.mtl"));
    tvkMaterial* steel = a.material("Steel");
    EXPECT_FALSE(
        a.api.save_material_file(scratch.file("folder.mtl").c_str(), 4, nullptr, &steel, 1, nullptr, 0));
    EXPECT_EQ(read_text(kept), "old");
    EXPECT_TRUE(fs::is_directory(scratch.file("folder.mtl")));
}

TEST(MaterialPreview, RedMaterialOnTheSphereAndTheViewComesBack)
{
    // The sphere is lit by the scene's environment image (the studio of the samples).
    tvk_add_path(VISTREL_TEST_DATA "/../../samples");
    MaterialOpsApi a;
    a.open();
    tvkMaterial* red = a.material("Red Plastic");
    ASSERT_NE(red, nullptr);
    const tvkOptions before = *a.scene()->options();
    const double position = tvk_camera_get(a.scene())->position[0];

    // The preview hides the ground; kept here, its shadow-catching rows show the row order.
    Shader_call_recorder keep_ground({708});
    ASSERT_TRUE(a.api.begin_material_preview(0));
    const int size = 64;
    std::vector<unsigned char> rgba(size_t(size * size * 4), 7);
    ASSERT_TRUE(a.api.render_material_preview(red, size, size, rgba.data()));
    EXPECT_FLOAT_EQ(a.scene()->options()->preview_distance, 100.0f);
    auto pixel = [&](int x, int y) { return &rgba[size_t((y * size + x) * 4)]; };
    // The sphere fills the middle: opaque and red; the sky corners are empty.
    const unsigned char* centre = pixel(size / 2, size / 2);
    EXPECT_EQ(centre[3], 255);
    EXPECT_GT(centre[0], 2 * std::max(centre[1], centre[2]));
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(size - 1, 0)[3], 0);
    // Rows come top first: the kept ground lies in the last rows, below the sphere.
    int top = 0, bottom = 0;
    for (int x = 0; x < size; ++x) {
        top += pixel(x, 0)[3];
        bottom += pixel(x, size - 1)[3];
    }
    EXPECT_EQ(top, 0);
    EXPECT_GT(bottom, 0);

    tvkMaterial* welt = tvk_material_clone(a.scene(), red, "Welt-Form Blau", 0);
    ASSERT_NE(welt, nullptr);
    EXPECT_TRUE(a.api.render_material_preview(welt, 8, 8, rgba.data()));
    EXPECT_FLOAT_EQ(a.scene()->options()->preview_distance, 2000.0f);

    EXPECT_TRUE(a.api.end_material_preview());
    const tvkOptions& after = *a.scene()->options();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.samples, before.samples);
    EXPECT_FLOAT_EQ(after.preview_distance, before.preview_distance);
    EXPECT_FLOAT_EQ(after.texture_scale, before.texture_scale);
    EXPECT_EQ(tvk_camera_get(a.scene())->position[0], position);
    EXPECT_FALSE(a.api.context()->final_render_active.load());
}

// A batch of thumbnails (one preview, several materials) shows each material on its own
// sphere: the spheres' hues follow the materials' colours, in any order.
TEST(MaterialPreview, ABatchGivesEveryMaterialItsOwnSphere)
{
    tvk_add_path(VISTREL_TEST_DATA "/../../samples");
    // The box scene with its steel turned blue: a red and a blue material.
    Scratch scratch;
    std::string text = read_text(kBoxScene);
    const std::string steel = "\"color\" color 0.8 0.8 0.85";
    const size_t at = text.find(steel);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, steel.size(), "\"color\" color 0.05 0.1 0.9");
    const std::string scene = scratch.file("red_blue.bip");
    std::ofstream(scene) << text;
    MaterialOpsApi a;
    a.open(scene);

    struct Case {
        const char* material;
        double hue; // of the material's colour in the scene file
    };
    const double red = hue_of(0.8, 0.05, 0.05), blue = hue_of(0.05, 0.1, 0.9);
    const Case batch[] = {{"Red Plastic", red}, {"Steel", blue}, {"Red Plastic", red}, {"Steel", blue}};
    ASSERT_TRUE(a.api.begin_material_preview(1));
    const int size = 32;
    for (const Case& c : batch) {
        SCOPED_TRACE(c.material);
        std::vector<unsigned char> rgba(size_t(size * size * 4), 0);
        ASSERT_TRUE(a.api.render_material_preview(a.material(c.material), size, size, rgba.data()));
        EXPECT_LT(hue_distance(mean_hue(rgba), c.hue), 30.0) << "sphere hue " << mean_hue(rgba);
    }
    EXPECT_TRUE(a.api.end_material_preview());
}

TEST(MaterialPreview, CameraShaderWearsThePreviewSettingsAndGetsItsOwnBack)
{
    tvk_add_path(VISTREL_TEST_DATA "/../../samples");
    MaterialOpsApi a;
    a.open();
    tvkShader* shader = tvkRT_active_camera_shader(a.scene());
    ASSERT_NE(shader, nullptr);
    // The user's settings differ from both the preview's and the defaults. They go to the
    // shader alone, so the render context's copies from the set-up are stale.
    int32_t on = 1, mode = 3;
    float colour[3] = {0.2f, 0.3f, 0.4f};
    ASSERT_EQ(tvk_call_info_shader(nullptr, shader, 710, &on), 1);
    ASSERT_EQ(tvk_call_info_shader(nullptr, shader, 708, &on), 1);
    ASSERT_EQ(tvk_call_info_shader(nullptr, shader, 711, colour), 1);
    tvk_call_info_shader(nullptr, shader, 725, &mode);
    auto background = [&] { return tvk_shader_colour(shader, "background_color", {-1.0f, -1.0f, -1.0f}); };
    auto background_mode = [&] { return int(tvk_shader_number(shader, "background_mode", -1.0f)); };

    Shader_call_recorder recorder;
    ASSERT_TRUE(a.api.begin_material_preview(0));
    EXPECT_EQ(recorder.take(), (std::vector<int>{725, 711, 717, 710, 715, 708}));
    EXPECT_FALSE(tvk_shader_flag(shader, "ground_visible", true));
    EXPECT_FALSE(tvk_shader_flag(shader, "sharp_shadows", true));
    EXPECT_FLOAT_EQ(background().y, 0.5f);
    EXPECT_EQ(background_mode(), 5);

    // Without the ground nothing lies under the sphere: the bottom row stays empty.
    const int size = 32;
    std::vector<unsigned char> rgba(size_t(size * size * 4), 7);
    ASSERT_TRUE(a.api.render_material_preview(a.material("Red Plastic"), size, size, rgba.data()));
    int bottom = 0;
    for (int x = 0; x < size; ++x)
        bottom += rgba[size_t(((size - 1) * size + x) * 4 + 3)];
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(rgba[size_t((size / 2 * size + size / 2) * 4 + 3)], 255); // the sphere is there

    recorder.take();
    EXPECT_TRUE(a.api.end_material_preview());
    EXPECT_EQ(recorder.take(), (std::vector<int>{715, 708, 711, 725, 710}));
    EXPECT_TRUE(tvk_shader_flag(shader, "ground_visible", false));
    EXPECT_TRUE(tvk_shader_flag(shader, "sharp_shadows", false));
    EXPECT_FLOAT_EQ(background().x, 0.2f);
    EXPECT_FLOAT_EQ(background().y, 0.3f);
    EXPECT_FLOAT_EQ(background().z, 0.4f);
    EXPECT_EQ(background_mode(), 3);
}

TEST(MaterialPreview, RealtimeWorkersParkForThePreviewAndResumeAfterIt)
{
    CaptureSink sink;
    tvkRT_local_api api;
    ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = 32, .height = 24}));
    ASSERT_EQ(api.start_rendering(), 1);
    api.wait_for_commands();

    ASSERT_TRUE(api.begin_material_preview(1));
    EXPECT_TRUE(api.context()->final_render_active.load()); // the workers are parked
    std::vector<unsigned char> rgba(16 * 16 * 4);
    EXPECT_TRUE(api.render_material_preview(tvk_material_find(api.scene(), "Steel"), 16, 16, rgba.data()));
    EXPECT_TRUE(api.end_material_preview());
    EXPECT_FALSE(api.context()->final_render_active.load());

    // Passes go on after the preview. Resuming starts the passes over, so the count is taken
    // once a pass after the resume has run the queue.
    api.wait_for_commands();
    const int frame = api.context()->renderer()->published_pass();
    api.wait_for_commands();
    api.wait_for_commands();
    EXPECT_GT(api.context()->renderer()->published_pass(), frame);
    EXPECT_EQ(api.scene()->options()->realtime_width, 32);
    api.stop_rendering();
    api.exit();
}

// Library thumbnails load the preview scene while the material editor's sphere may hold the
// workers parked, and load it again for every further material: none of these may wait for
// workers that are already parked (they run no commands, so they would never answer).
TEST(MaterialPreview, PreviewScenesLoadWhileTheWorkersAreAlreadyParked)
{
    tvk_add_path(VISTREL_TEST_DATA "/../../samples");
    CaptureSink sink;
    tvkRT_local_api api;
    ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = 32, .height = 24}));
    ASSERT_EQ(api.start_rendering(), 1);
    api.wait_for_commands();

    ASSERT_TRUE(api.begin_material_preview(1));
    ASSERT_TRUE(api.load_preview_scene(VISTREL_TEST_DATA "/preview.bip", 4));
    ASSERT_TRUE(api.load_preview_scene(VISTREL_TEST_DATA "/preview.bip", 4));
    EXPECT_TRUE(api.context()->final_render_active.load());
    EXPECT_EQ(tvk_camera_get(api.scene())->name, "view_ball");
    EXPECT_TRUE(api.end_material_preview());
    EXPECT_FALSE(api.context()->final_render_active.load());

    // Parked once more from running workers, the request is answered as before.
    api.wait_for_commands();
    ASSERT_TRUE(api.load_preview_scene(VISTREL_TEST_DATA "/preview.bip", 4));
    EXPECT_TRUE(api.context()->final_render_acknowledged.load());
    EXPECT_TRUE(api.end_material_preview());
    api.stop_rendering();
    api.exit();
}

TEST(ProbeRay, TracesWithoutBouncesUnderAConstantIrradianceAndPutsEverythingBack)
{
    MaterialOpsApi a;
    a.open();
    tvkScene* scene = a.scene();
    const int ray_bounces = scene->options()->ray_bounces;
    tvkIllum_api* before = tvk_installed_illum_api(scene);
    ASSERT_NE(ray_bounces, 0);

    tvkRay* ray = tvkRT_begin_probe_ray(&a.api);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(scene->options()->ray_bounces, 0);
    tvkIllum_api* probe = tvk_installed_illum_api(scene);
    EXPECT_EQ(probe, tvkRT_probe_illumination());
    float colour[3] = {1, 1, 1};
    EXPECT_EQ(probe->illuminate(colour, ray, nullptr), 0);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(probe->ambient(colour, ray), 1);
    EXPECT_FLOAT_EQ(colour[1], 3.14159265f);
    EXPECT_EQ(tvkRT_begin_probe_ray(&a.api), nullptr); // one probe at a time

    EXPECT_EQ(tvkRT_end_probe_ray(&a.api), 1);
    EXPECT_EQ(scene->options()->ray_bounces, ray_bounces);
    EXPECT_EQ(tvk_installed_illum_api(scene), before);
    EXPECT_EQ(tvkRT_end_probe_ray(&a.api), 0);
}

TEST(MaterialPreview, PreviewSceneWearsTheMaterialOnItsBall)
{
    tvk_add_path(VISTREL_TEST_DATA "/../../samples");
    MaterialOpsApi a;
    a.open();
    tvkMaterial* red = a.material("Red Plastic");
    ASSERT_NE(red, nullptr);
    tvkRT_local_api& api = a.api;
    EXPECT_FALSE(api.load_preview_scene(VISTREL_TEST_DATA "/missing.bip", 4));
    EXPECT_NE(a.sink.texts("warning").find("Parse"), std::string::npos);
    {
        Shader_call_recorder recorder;
        ASSERT_TRUE(api.load_preview_scene(VISTREL_TEST_DATA "/preview.bip", 4));
        EXPECT_EQ(recorder.take(), std::vector<int>{745}); // the ball camera's lighting is built
    }
    EXPECT_EQ(tvk_camera_get(api.scene())->name, "view_ball");
    tvkMaterial* ball = tvk_material_find(api.scene(), "Material");
    ASSERT_NE(ball, nullptr);
    tvkShader* own = ball->shaders[0];
    tvkMaterial* lacquer = tvk_material_clone(api.scene(), ball, "Lacquer", 0);
    ASSERT_NE(lacquer, nullptr);
    const int size = 32;
    std::vector<unsigned char> rgba(size_t(size * size * 4), 7);
    ASSERT_TRUE(api.render_material_preview(lacquer, size, size, rgba.data()));
    EXPECT_EQ(ball->shaders[0], own); // "Material" wears the previewed shaders only while rendering
    int opaque = 0;
    for (int i = 0; i < size * size; ++i)
        opaque += rgba[size_t(i * 4 + 3)] == 255;
    EXPECT_GT(opaque, size * size / 2); // the preview scene fills the view
    EXPECT_TRUE(api.end_material_preview());
}
