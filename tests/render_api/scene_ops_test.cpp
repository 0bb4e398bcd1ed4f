// Scene, environment, backplate, pick and texture operations of the render API.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "base/tvk_ray.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "tvkRT_pick.h"
#include "render_api/tvkRT_texture_collector.h"
#include "tvkRT_texture_list.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_camera_shader.h"
#include "shading/tvk_scene_images.h"

namespace
{

// Checks the scene operations of the render API mostly by the commands they queue: a scene is
// opened without starting the renderer, so the queued codes and their data stay there to be read
// back. Picks, the environment matrix, texture lists and reloaded pixels are checked by what the
// calls return or write. Two tests work on a bare engine, for material and shader setups made by
// hand. The last test starts the render threads, because clearing a scene is finished by them.
struct Scratch : ScratchFolder {
    Scratch() : ScratchFolder("scene_ops") {}
};

// posted() reads the queue without emptying it, so repeated calls return everything queued since
// open(). The sink is declared before the API and therefore outlives it, which keeps it there for
// messages sent while the API is destroyed.
struct SceneOpsApi {
    CaptureSink sink;
    tvkRT_local_api api;
    size_t already = 0;

    void open(const std::string& scene)
    {
        ASSERT_NO_FATAL_FAILURE(start_api(api, scene));
        // Starting the API may queue commands of its own; their number is the baseline that
        // posted() skips.
        already = api.context()->pending_commands().size();
    }
    std::vector<tvkRT_command> posted() { return commands_after(api, already); }
    std::vector<int> posted_codes() { return codes_of(posted()); }
};

} // namespace

TEST(SceneOps, SaveAndExportQueueACopyUnlessBusyOrWithoutAPath)
{
    struct Case {
        int code;
        void (tvkRT_api::*operation)(const char*);
    };
    // Saving and exporting follow the same rules and differ in the command code alone, so a member
    // pointer runs both through one set of checks.
    for (const Case c :
         {Case{RTC_SAVE_SCENE, &tvkRT_api::save_scene}, Case{RTC_EXPORT_OBJ, &tvkRT_api::export_obj}}) {
        // Each operation gets a fresh API, and its first call comes before open() so that it meets
        // an API that is not initialized.
        SceneOpsApi a;
        (a.api.*c.operation)("/tmp/x.bip");
        EXPECT_NE(a.sink.texts("warning").find("API not initialized\n"), std::string::npos);
        a.open(kBoxScene);

        a.api.set_busy(true);
        (a.api.*c.operation)("/tmp/x.bip");
        a.api.set_busy(false);
        EXPECT_NE(a.sink.texts("warning").find("Busy\n"), std::string::npos);
        (a.api.*c.operation)(nullptr);
        EXPECT_NE(a.sink.texts("warning").find("Missing filename\n"), std::string::npos);
        // The refusals for being busy and for a null path must leave nothing behind: a queued
        // command or a raised scene_operation flag would disturb the accepted call below.
        EXPECT_TRUE(a.posted().empty());
        EXPECT_FALSE(a.api.context()->scene_operation.load());

        std::string path = "/tmp/scene one.bip";
        (a.api.*c.operation)(path.c_str());
        path[5] = 'X'; // the caller's buffer changes; the command holds its own copy
        const std::vector<tvkRT_command> commands = a.posted();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].code, c.code);
        EXPECT_STREQ(commands[0].string(), "/tmp/scene one.bip");
        EXPECT_TRUE(a.api.context()->scene_write_pending.load());
        EXPECT_TRUE(a.api.is_busy()); // a second save is refused until this one ran
    }
}

TEST(SceneOps, CheckModifiedTruthTable)
{
    SceneOpsApi a;
    a.open(kBoxScene);
    struct Case {
        uint8_t before;
        bool clear, set;
        bool returned;
        uint8_t after;
    };
    // The call returns the state from before it, and clear is applied ahead of set. With 1, clear
    // and set it returns true and leaves 1; with 0 and set alone it returns false and leaves 1.
    const Case cases[] = {
        {0, false, false, false, 0}, {1, false, false, true, 1}, {1, true, false, true, 0},
        {0, true, false, false, 0},  {0, false, true, false, 1}, {1, true, true, true, 1},
    };
    for (const Case& c : cases) {
        a.api.context()->scene_modified = c.before;
        EXPECT_EQ(a.api.check_modified(c.clear, c.set), c.returned);
        EXPECT_EQ(a.api.context()->scene_modified.load(), c.after);
    }
}

TEST(SceneOps, EnvironmentAndBackplateCommands)
{
    SceneOpsApi a;
    a.open(kBoxScene);
    // A null environment name is refused and queues nothing, while the null backplate below is
    // accepted and becomes a command without a string.
    EXPECT_FALSE(a.api.set_environment(nullptr, true));
    EXPECT_TRUE(a.posted().empty());
    ASSERT_TRUE(a.api.set_environment("sky.hdr", true));
    ASSERT_TRUE(a.api.set_backplate(nullptr));
    // A quarter turn about the y axis. Its elements 2 and 8 are 1 and -1, so a transposed copy
    // would fail the comparison below.
    const double matrix[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    a.api.set_environment_transform(matrix, true);
    a.api.set_environment_transform(matrix, false);
    a.api.reload_backplate();
    a.api.reload_environment();
    a.api.update_environment_lighting();
    ASSERT_TRUE(a.api.set_animation_time(1.25f));
    // Eight accepted calls give nine commands, because set_environment with true queues the reload
    // right after the new name. The backplate is therefore command 2, the transform sent with
    // false is command 4 and the animation time is command 8.
    const std::vector<int> expected = {RTC_SET_ENVIRONMENT,       RTC_RELOAD_ENVIRONMENT,
                                       RTC_SET_BACKPLATE,         RTC_ENVIRONMENT_TRANSFORM_FAST,
                                       RTC_ENVIRONMENT_TRANSFORM, RTC_RELOAD_BACKPLATE,
                                       RTC_RELOAD_ENVIRONMENT,    RTC_ENVIRONMENT_LIGHTING,
                                       RTC_ANIMATION_TIME};
    EXPECT_EQ(a.posted_codes(), expected);
    const std::vector<tvkRT_command> commands = a.posted();
    EXPECT_STREQ(commands[0].string(), "sky.hdr");
    EXPECT_EQ(commands[2].string(), nullptr);
    EXPECT_EQ(std::memcmp(commands[4].matrix(0), matrix, sizeof matrix), 0);
    EXPECT_FLOAT_EQ(commands[8].float_value(0), 1.25f);
}

TEST(SceneOps, ResolutionDropsTheNextFrameAndNeedsAnApi)
{
    {
        CaptureSink sink;
        tvkRT_local_api api;
        // The values start at 7 so that the sum of 0 shows that the call writes zeros even without
        // an initialized API.
        int width = 7, height = 7;
        api.get_resolution(&width, &height);
        EXPECT_EQ(width + height, 0);
        EXPECT_NE(sink.texts("warning").find("API not initialized\n"), std::string::npos);
    }
    SceneOpsApi a;
    a.open(kBoxScene);
    // A ready frame is faked here; it would have the old size, so set_resolution has to withdraw
    // it as well as mark the next one to be dropped.
    a.api.context()->frame_ready = 1;
    a.api.set_resolution(300, 200);
    EXPECT_EQ(a.api.context()->frame_ready.load(), 0);
    EXPECT_EQ(a.api.context()->drop_next_frame.load(), 1);
    const tvkRT_command command = a.posted().back();
    EXPECT_EQ(command.code, RTC_RESOLUTION);
    // The width is read at 0 and the height at 4, so 300 and 200 give 300 * 1000 + 200 = 300200,
    // while swapped values would give 200300.
    EXPECT_EQ(command.int_value(0) * 1000 + command.int_value(4), 300200);
    int width = 0, height = 0;
    a.api.get_resolution(&width, &height);
    // The expected size comes from the scene's options and not from the 300 by 200 just asked for,
    // since that command is still waiting in the queue.
    EXPECT_EQ(width, a.api.scene()->options()->realtime_width);
    EXPECT_EQ(height, a.api.scene()->options()->realtime_height);
}

TEST(SceneOps, PickReportsTheGroundUnderTheLowerMiddleAndNothingInTheSky)
{
    SceneOpsApi a;
    a.open(kBoxScene);
    int width = 0, height = 0;
    a.api.get_resolution(&width, &height);
    tvkRT_pick sky;
    EXPECT_FALSE(a.api.pick(width / 2, 0, &sky)); // the camera looks slightly down: sky above
    EXPECT_NE(sky.ray, nullptr);                  // the ray stays in the record

    tvkRT_pick ground;
    ASSERT_TRUE(a.api.pick(width / 2, height - 1, &ground));
    EXPECT_EQ(ground.object_id, 4096);
    EXPECT_EQ(ground.material_id, 1);
    EXPECT_NEAR(ground.position[1], 0.0, 1e-6);
    // corner and lower_corner receive directions of length one, not points. Both calls fill
    // origin, which serves below as the point the pick distance is measured from.
    double origin[3], corner[3], lower_corner[3];
    ASSERT_TRUE(a.api.primary_ray(0, 0, origin, corner));
    ASSERT_TRUE(a.api.primary_ray(0, height - 1, origin, lower_corner));
    EXPECT_GT(corner[1], lower_corner[1]); // rows count downwards
    EXPECT_NEAR(corner[0] * corner[0] + corner[1] * corner[1] + corner[2] * corner[2], 1.0, 1e-9);
    // The distance is measured from the camera along the pixel's ray.
    const double dx = ground.position[0] - origin[0], dy = ground.position[1] - origin[1],
                 dz = ground.position[2] - origin[2];
    EXPECT_NEAR(ground.distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-6);
}

TEST(SceneOps, PickThroughAFadeShowsTheSecondMaterial)
{
    tvkEngine* engine = tvk_init(0);
    tvkScene* scene = engine->scene();
    tvkMaterial* fade = tvk_material_add(scene, tvk_material_create("Fade"));
    tvkMaterial* paint = tvk_material_add(scene, tvk_material_create("Paint"));
    fade->shaders[0] = tvk_shader_create(scene, "tvk_fade");
    paint->shaders[0] = tvk_shader_create(scene, "tvk_plastic");
    ASSERT_NE(fade->shaders[0], nullptr);
    // The ray is filled in by hand and nothing is traced, so the choice depends on just the two
    // materials set here and on the shader of the first.
    tvkRay ray;
    ray.hit_material = fade;
    EXPECT_EQ(tvkRT_picked_material(&ray), fade); // no second material on the ray
    ray.second_material = paint;
    EXPECT_EQ(tvkRT_picked_material(&ray), paint);
    ray.hit_material = paint;
    ray.second_material = fade;
    EXPECT_EQ(tvkRT_picked_material(&ray), paint); // only a fade hands over
    tvk_exit(engine, 0);
}

namespace
{

// The callback has no parameter for a caller's own state, so the test hands it the block through
// this global. While it is null the callback answers 0.
tvkCamera_shader_block* g_block = nullptr;
int answer_state_block(tvkRay*, tvkShader*, int code, void* data)
{
    // Every other query returns 0 and leaves data untouched.
    if (code != 726 || !data || !g_block)
        return 0;
    // The copy is shallow: the orientation pointer in it still refers to the test's own array,
    // which must live until the matrix has been read.
    std::memcpy(data, g_block, sizeof *g_block);
    return 1;
}

} // namespace

TEST(SceneOps, EnvironmentTransformComesFromTheStateBlockOrIsIdentity)
{
    Scratch scratch;
    {
        SceneOpsApi a;
        a.open(scratch.write("empty.bip", "//---tarvik:tsk:7---\n"));
        double matrix[16];
        // The 9s make sure that the zeros of the identity are written by the call too and were not
        // there before.
        std::fill(matrix, matrix + 16, 9.0);
        // The engine's default view carries no realtime camera shader: identity.
        EXPECT_TRUE(a.api.get_environment_transform(matrix));
        // The indexes divisible by 5 are 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0 : 0.0);
        // The lock was let go: another thread can still queue.
        std::thread other([&] { a.api.reload_environment(); });
        // If the getter still held the lock, the other thread could not queue its command and this
        // join would never return. A call from this thread might not show that, as a recursive
        // lock would let it through.
        other.join();
        EXPECT_EQ(a.posted_codes(), std::vector<int>{RTC_RELOAD_ENVIRONMENT});
    }
    SceneOpsApi a;
    a.open(kBoxScene);
    double orientation[16];
    // The elements run from 0 to 7.5 in steps of 0.5, all different, so an identity, a transposed
    // or a partly copied matrix fails the comparison.
    for (int i = 0; i < 16; ++i)
        orientation[i] = i * 0.5;
    tvkCamera_shader_block block{};
    block.orientation = orientation;
    g_block = &block;
    // The hook is shared beyond this API, so the previous one is kept and put back straight after
    // the call, before g_block is cleared.
    const tvkRT_shader_info_fn previous = tvkRT_set_shader_info(&answer_state_block);
    double matrix[16] = {};
    EXPECT_TRUE(a.api.get_environment_transform(matrix));
    tvkRT_set_shader_info(previous);
    g_block = nullptr;
    EXPECT_EQ(std::memcmp(matrix, orientation, sizeof matrix), 0);
}

namespace
{

// Builds a scene of four one-triangle objects with the ids 4100 to 4103. Each defines a material
// of its own, numbered 4000 lower, so object 4100 has material M4100 with id 100. The texture sits
// in a shader below the diffuse parameter, and wood.png is reached through two different
// materials. The caller names the texture of the last object, the one it hides.
std::string textured_scene(const std::string& hidden_texture)
{
    const auto object = [](const std::string& name, int id, const std::string& texture) {
        return "  object \"" + name + "\" {\n    id " + std::to_string(id) +
               "\n    geometry \"triangles\" { \"vertices\" point[] { 0 0 0 1 0 0 0 1 0 } \"triangles\" "
               "int[] "
               "{ 0 1 2 } }\n"
               "    #define material \"M" +
               std::to_string(id) +
               "\" { shader \"tvk_plastic\" { sub \"diffuse\" shader \"texture_rgb\" { " +
               "\"texture\" string \"" + texture + "\" } } id " + std::to_string(id - 4000) + " }\n" +
               "  }\n";
    };
    return "//---tarvik:tsk:7---\n"
           "camera \"active\" { \"position\" vector 0 0 -5 \"direction\" vector 0 0 1 }\n"
           "group \"G\" {\n" +
           object("A", 4100, "wood.png") + object("B", 4101, "wood.png") + object("C", 4102, "missing.png") +
           object("D", 4103, hidden_texture) + "}\n";
}

// Copies the names into strings, so the result stays usable after the list is freed.
std::vector<std::string> names_of(const tvkRT_texture_list& list)
{
    return {list.names, list.names + list.count};
}

} // namespace

TEST(SceneOps, TextureFilesOfVisibleObjectsResolvedOnTheSearchPath)
{
    Scratch scratch;
    scratch.write("wood.png", "not read here");
    // With the scratch folder on the search path, wood.png is listed with its full path.
    // missing.png is found nowhere, so it keeps the name from the scene and causes a warning.
    tvk_add_path(scratch.folder().c_str());
    SceneOpsApi a;
    a.open(scratch.write("textured.bip", textured_scene("hidden.png")));
    tvkGroup_item* hidden = tvk_group_item_from_id(a.api.scene(), 4103);
    ASSERT_NE(hidden, nullptr);
    // The flag is cleared after loading and before listing, so hidden.png is left out because its
    // object is invisible, not because its file is absent: missing.png is absent too and is still
    // listed.
    hidden->flags &= ~tvkITEM_VISIBLE;
    tvkRT_texture_list list;
    const int count = a.api.list_texture_files(&list, false);
    const std::vector<std::string> names = names_of(list);
    EXPECT_EQ(count, int(names.size()));
    // Two objects share wood.png; the hidden object's texture and "none" are left out.
    const std::vector<std::string> expected = {
        (std::filesystem::path(scratch.folder()) / "wood.png").string(), "missing.png"};
    EXPECT_EQ(names, expected);
    EXPECT_NE(a.sink.texts("warning").find("Could not find texture missing.png\n"), std::string::npos);
    EXPECT_EQ(a.sink.texts("warning").find("Could not find texture none"), std::string::npos);
    tvkRT_texture_list_free(&list);
    EXPECT_EQ(list.count, 0);
}

TEST(SceneOps, CollectingGrowsTheArrayAndReinitialisesUsersOfTheExcludedFile)
{
    tvkEngine* engine = tvk_init(0);
    tvkScene* scene = engine->scene();
    tvkMaterial* material = tvk_material_add(scene, tvk_material_create("Wood"));
    tvkShader* plastic = tvk_shader_create(scene, "tvk_plastic");
    tvkShader* map = tvk_shader_create(scene, "texture_rgb");
    const char* texture = "oak.png";
    ASSERT_TRUE(map->set_parameter("texture", tvkSTRING, &texture));
    // The texture belongs to the sub-shader and not to the material's own shader, so collecting
    // has to go from the material through plastic to map to find oak.png.
    tvk_set_sub_shader(plastic, plastic->parameter_index("diffuse"), map);
    material->shaders[0] = plastic;
    // Both flags are raised by hand so that a reset made while collecting can be seen.
    map->initialised = plastic->initialised = true;

    tvkRT_texture_list list;
    int capacity = 0;
    tvkRT_local_api api; // collecting needs no started engine of its own
    tvkMaterial* materials[] = {material};
    // No shader here uses other.png, so map stays initialised. The array starts with a capacity of
    // 0 and grows to 1025 for the one name.
    EXPECT_EQ(api.collect_material_textures(1, materials, &list, &capacity, "other.png"), 1);
    EXPECT_EQ(capacity, 1 + 1024);
    EXPECT_TRUE(map->initialised);
    // The second call gets the list already filled: oak.png is not added twice and the count stays
    // 1. As oak.png is now also the excluded file, the shader using it loses its initialised flag.
    EXPECT_EQ(api.collect_material_textures(1, materials, &list, &capacity, "oak.png"), 1);
    EXPECT_FALSE(map->initialised);
    EXPECT_EQ(names_of(list), std::vector<std::string>{"oak.png"});
    tvkRT_texture_list_free(&list);
    tvk_exit(engine, 0);
}

TEST(SceneOps, FreeImageMakesTheNextLoadReadTheFileAgain)
{
    Scratch scratch;
    // Writes a binary PPM of a single grey pixel, with the value repeated for red, green and blue.
    // The file name is fixed, so a second call replaces the first image under the same path.
    const auto write_pixel = [&](unsigned char value) {
        return scratch.write("swatch.ppm",
                             std::string("P6\n1 1\n255\n") + char(value) + char(value) + char(value));
    };
    const std::string file = write_pixel(10);
    SceneOpsApi a;
    a.open(kBoxScene);
    tvkImage* first = tvk_image_load(a.api.scene(), file.c_str(), false);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->pixel_type, tvkPIXEL_BYTE);
    EXPECT_EQ(static_cast<const unsigned char*>(first->pixels())[0], 10);
    tvk_image_free(a.api.scene(), first, false);
    write_pixel(200);
    // Both loads use the same path, so pixels kept from the first one would read 10 below instead
    // of the 200 now in the file.
    ASSERT_TRUE(a.api.free_image(file.c_str()));
    tvkImage* second = tvk_image_load(a.api.scene(), file.c_str(), false);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->pixel_type, tvkPIXEL_BYTE);
    EXPECT_EQ(static_cast<const unsigned char*>(second->pixels())[0], 200);
    tvk_image_free(a.api.scene(), second, false);
    // Freeing the image also has an effect on the renderer: the last command in the queue is a
    // visibility command whose first byte is 0.
    const tvkRT_command refresh = a.posted().back();
    EXPECT_EQ(refresh.code, RTC_VISIBILITY);
    EXPECT_EQ(refresh.byte_value(0), 0);
}

TEST(SceneOps, ClearSceneReturnsOnceTheRenderThreadEmptiedIt)
{
    CaptureSink sink;
    tvkRT_local_api api;
    ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = 32, .height = 24}));
    // The scene must hold something at first, or finding it empty after clear_scene would prove
    // nothing.
    ASSERT_FALSE(api.scene()->root()->is_empty());
    ASSERT_EQ(api.start_rendering(), 1);
    // Lets the render thread work through the commands queued so far, so that clear_scene meets a
    // running renderer.
    api.wait_for_commands();
    api.clear_scene();
    // No wait stands between clear_scene and these checks. The call itself has to block until the
    // root group is empty and the scene_operation flag is down again.
    EXPECT_FALSE(api.context()->scene_operation.load());
    EXPECT_TRUE(api.scene()->root()->is_empty());
    api.stop_rendering();
}
