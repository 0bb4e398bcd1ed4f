// Camera operations: records read from and written into engine cameras, activation,
// stored views, removal, own environments and the depth-of-field lens, driven through the
// queued camera commands as the render thread runs them, and the API's immediate calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "VCameraRecord.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_command.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"

namespace
{

// A record looking along +z at (x, y, 0) from five units in front.
VCameraRecord looking_at(float x, float y)
{
    // Fields not set here keep the record's own defaults; the tests below rely on this for
    // orthographic and depthOfField, which they expect to read back as 0.
    VCameraRecord record;
    const float position[3] = {x, y, -5.0f};
    std::memcpy(record.position, position, sizeof position);
    record.lookAt[0] = x;
    record.lookAt[1] = y;
    record.fieldOfView = 20.0f;
    return record;
}

// Names in list order, copied into strings, so a list taken earlier can still be compared after
// cameras have been saved over or removed.
std::vector<std::string> camera_names(tvkScene* scene)
{
    std::vector<std::string> names;
    for (const tvkCamera* camera = tvk_camera_get(scene); camera; camera = camera->next)
        names.push_back(camera->name);
    return names;
}

// tests/data/box.bip loaded into a fresh engine; the shared realtime shader is the one the
// file's "active" camera carries.
class CameraOps : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each test loads its own engine and scene, so cameras saved or removed in one test cannot
        // affect the next.
        engine = tvk_init(0);
        ASSERT_NE(engine, nullptr);
        render = tvk_get_render(engine);
        render->set_scene_path(VISTREL_TEST_DATA "/box.bip");
        ASSERT_TRUE(render->parse());
        scene = render->scene();
        shared = tvk_camera_get(scene, "active")->environment;
        env.scene = scene;
        // The environment holds the address of the fixture's pointer, not its value: a test can
        // clear shared and then see what an operation writes back through it.
        env.shared_shader = &shared;
    }
    void TearDown() override
    {
        // The render state hangs on the scene, which was reached through the engine, so it is
        // released before the engine exits.
        tvk_render_state_release(scene);
        tvk_exit(engine, 0);
    }
    // Executes one command directly, without a render thread, then frees it, so a command may be
    // passed only once. A failed assertion leaves just this helper; the calling test carries on.
    void run(tvkRT_command* command)
    {
        ASSERT_TRUE(tvkRT_camera_run_command(env, command));
        tvk_free(command);
    }
    // The object seen through the centre of a small image from the current camera.
    int object_at_centre()
    {
        // Prepared anew on each call so that the ray follows the camera as the last command left
        // it. The result is -1 if preparation fails, 0 if nothing is hit, otherwise the id of the
        // object hit.
        if (!tvk_render_prepare(scene, 32, 32))
            return -1;
        tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
        // Pixel (16, 16) is the middle of the 32 x 32 image prepared above.
        if (!ray->intersect_primary(16, 16, 0.0, 0.0) || !ray->hit_object)
            return 0;
        return ray->hit_object->id;
    }
    tvkCamera* active() { return tvk_camera_get(scene, "active"); }

    // As a member, the sink is constructed before SetUp and destroyed after TearDown, so it
    // outlives the engine.
    CaptureSink sink;
    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
    tvkShader* shared = nullptr;
    tvkRT_camera_env env;
};

// Object ids in box.bip, as object_at_centre() returns them; they tell which of the two views is
// current.
constexpr int kBox = 4097, kSphere = 4098;

} // namespace

// Checks recall by what is rendered, not just by fields: the box is in front of x = -0.8 and the
// sphere in front of x = 0.8, so the object at the centre shows which position is in force.
TEST_F(CameraOps, SavedViewRendersAgainWhenUsed)
{
    run(tvkRT_camera_command_update_active(looking_at(-0.8f, 0.5f)));
    ASSERT_EQ(object_at_centre(), kBox);
    ASSERT_TRUE(tvkRT_camera_save(env, "box view"));

    run(tvkRT_camera_command_update_active(looking_at(0.8f, 0.6f)));
    ASSERT_EQ(object_at_centre(), kSphere);

    run(tvkRT_camera_command_named(RTC_USE_CAMERA, "box view"));
    // Using a stored view copies it into "active", which stays the camera an unnamed lookup
    // returns; the stored camera does not take its place.
    EXPECT_EQ(tvk_camera_get(scene), active()) << "the view always renders through \"active\"";
    EXPECT_EQ(object_at_centre(), kBox);

    // A named camera written through command 2 becomes the view as well.
    run(tvkRT_camera_command_set("box view", looking_at(0.8f, 0.6f), false));
    EXPECT_EQ(object_at_centre(), kSphere);
    // The write must reach the stored camera too, not only the view, or a later recall would bring
    // back the old position.
    EXPECT_FLOAT_EQ(tvk_camera_get(scene, "box view")->position[0], 0.8f);
}

TEST_F(CameraOps, RecordRoundTripsThroughTheActiveCamera)
{
    VCameraRecord written = looking_at(1.0f, 2.0f);
    written.fieldOfView = 50.0f;
    written.hasLookAt = 1;
    written.flags = VCameraRecord::Locked | VCameraRecord::Active;
    run(tvkRT_camera_command_update_active(written));

    VCameraRecord read;
    // Read into a fresh record, so the values expected below must come from the camera and not
    // from the record that was written.
    tvkRT_camera_read(env, active(), &read);
    EXPECT_FLOAT_EQ(read.position[0], 1.0f);
    EXPECT_FLOAT_EQ(read.position[2], -5.0f);
    EXPECT_FLOAT_EQ(read.direction[2], 1.0f);
    EXPECT_FLOAT_EQ(read.lookAt[1], 2.0f);
    EXPECT_FLOAT_EQ(read.fieldOfView, 50.0f);
    EXPECT_EQ(read.hasLookAt, 1);
    EXPECT_EQ(read.orthographic, 0);
    EXPECT_EQ(read.depthOfField, 0);
    // Activation unlocks the view.
    EXPECT_EQ(read.flags, static_cast<uint32_t>(VCameraRecord::Active));
}

TEST_F(CameraOps, OrthographicWindowFollowsTheViewSize)
{
    // A view of 200 x 100 has an aspect of 2. With a 90 degree field of view at distance 2, the
    // half width is 2 * tan(45) = 2 and the half height is 2 * 100 / 200 = 1.
    scene->options()->realtime_width = 200;
    scene->options()->realtime_height = 100;
    VCameraRecord record = looking_at(0.0f, 0.0f);
    record.orthographic = 1;
    record.fieldOfView = 90.0f;
    record.distance = 2.0f;
    run(tvkRT_camera_command_update_active(record));

    // This pointer is used through the rest of the test, as later updates change the same camera
    // in place.
    tvkCamera* camera = active();
    ASSERT_EQ(camera->orthographic, 1);
    EXPECT_NEAR(camera->window[0], -2.0f, 1e-5);
    EXPECT_NEAR(camera->window[1], 2.0f, 1e-5);
    EXPECT_NEAR(camera->window[2], -1.0f, 1e-5);
    EXPECT_NEAR(camera->window[3], 1.0f, 1e-5);

    // Refitting keeps the width and adapts the height: at 100 x 150 the half width stays 2 and the
    // half height becomes 2 * 150 / 100 = 3.
    tvkRT_camera_fit_ortho(scene, 100, 150);
    EXPECT_NEAR(camera->window[0], -2.0f, 1e-5);
    EXPECT_NEAR(camera->window[2], -3.0f, 1e-5);
    EXPECT_NEAR(camera->window[3], 3.0f, 1e-5);

    record.orthographic = 0;
    run(tvkRT_camera_command_update_active(record));
    EXPECT_EQ(camera->orthographic, 0);
}

// Depth of field has no home in the camera itself: writing a record with it switched on attaches a
// lens shader, and reading takes the values back from that shader.
TEST_F(CameraOps, DepthOfFieldGoesThroughTheLensShader)
{
    VCameraRecord record = looking_at(0.0f, 0.0f);
    record.depthOfField = 1;
    record.fStop = 2.8f;
    record.focusDistance = 4.0f;
    record.focalLength = 50.0f;
    run(tvkRT_camera_command_update_active(record));

    tvkShader* lens = active()->lens;
    ASSERT_NE(lens, nullptr);
    EXPECT_STREQ(lens->type_name(), "rtrt_dof_effect");
    VCameraRecord read;
    tvkRT_camera_read(env, active(), &read);
    EXPECT_EQ(read.depthOfField, 1);
    EXPECT_FLOAT_EQ(read.fStop, 2.8f);
    EXPECT_FLOAT_EQ(read.focusDistance, 4.0f);
    // Compared with a tolerance, unlike the other two lens values, so a small rounding difference
    // in the focal length is accepted.
    EXPECT_NEAR(read.focalLength, 50.0f, 1e-3);

    // A second write reuses the lens; the stored copy gets a lens of its own.
    record.fStop = 8.0f;
    run(tvkRT_camera_command_update_active(record));
    EXPECT_EQ(active()->lens, lens);
    ASSERT_TRUE(tvkRT_camera_save(env, "focused"));
    tvkCamera* stored = tvk_camera_get(scene, "focused");
    ASSERT_NE(stored->lens, nullptr);
    // With one lens shared between both cameras, the f-stop of 16 written to "active" below would
    // also change the stored view, and the recall would read 16 instead of 8.
    EXPECT_NE(stored->lens, lens);

    // Recalling a stored camera brings its focus along; a camera without a lens drops it.
    record.fStop = 16.0f;
    run(tvkRT_camera_command_update_active(record));
    run(tvkRT_camera_command_named(RTC_USE_CAMERA, "focused"));
    tvkRT_camera_read(env, active(), &read);
    EXPECT_FLOAT_EQ(read.fStop, 8.0f);

    record.depthOfField = 0;
    run(tvkRT_camera_command_update_active(record));
    // Switching depth of field off detaches the lens altogether, and a camera without a lens reads
    // back as depthOfField 0.
    EXPECT_EQ(active()->lens, nullptr);
    tvkRT_camera_read(env, active(), &read);
    EXPECT_EQ(read.depthOfField, 0);
}

TEST_F(CameraOps, SavingKeepsTheListPlaceAndOwnsItsName)
{
    std::string name = "first";
    ASSERT_TRUE(tvkRT_camera_save(env, name.c_str()));
    ASSERT_TRUE(tvkRT_camera_save(env, "second"));
    // Changes the caller's string after the save; the stored camera must have copied the name for
    // "first" still to be found.
    name.assign("overwritten text");
    const std::vector<std::string> before = camera_names(scene);
    ASSERT_EQ(before, (std::vector<std::string>{"active", "first", "second"}));

    run(tvkRT_camera_command_update_active(looking_at(3.0f, 0.0f)));
    // Saving under an existing name overwrites that camera where it stands: no second "first"
    // appears and the order stays active, first, second.
    ASSERT_TRUE(tvkRT_camera_save(env, "first"));
    EXPECT_EQ(camera_names(scene), before);
    const tvkCamera* first = tvk_camera_get(scene, "first");
    // An exact comparison works although the record holds floats and the camera doubles, since 3.0
    // is represented exactly in both.
    EXPECT_DOUBLE_EQ(first->position[0], 3.0);
    // Stored copies are neither locked, active nor viewsets, and share the view's shader.
    EXPECT_EQ(first->flags & (tvkCAMERA_LOCKED | tvkCAMERA_ACTIVE | tvkCAMERA_VIEWSET), 0);
    EXPECT_EQ(first->environment, shared);
}

TEST_F(CameraOps, RemovalSparesTheActiveCamera)
{
    ASSERT_TRUE(tvkRT_camera_save(env, "spare"));
    struct Case {
        const char* name;
        bool removed;
    };
    for (const Case& c :
         {Case{"active", false}, Case{"missing", false}, Case{nullptr, false}, Case{"spare", true}}) {
        const size_t count = camera_names(scene).size();
        // Streaming a null char pointer is undefined, so the failure message substitutes a text
        // for the null case.
        EXPECT_EQ(tvkRT_camera_remove(env, c.name), c.removed) << (c.name ? c.name : "(null)");
        EXPECT_EQ(camera_names(scene).size(), count - (c.removed ? 1 : 0));
    }
    // As a command the refusal is not an error: run() still expects true, whereas the direct call
    // above returns false for the same name.
    run(tvkRT_camera_command_named(RTC_REMOVE_CAMERA, "active"));
    EXPECT_NE(active(), nullptr);
}

TEST_F(CameraOps, OnlyTheOwnEnvironmentSwitchMakesAViewset)
{
    ASSERT_TRUE(tvkRT_camera_save(env, "studio"));
    VCameraRecord record = looking_at(0.0f, 0.0f);
    // The record asks for a viewset, but the camera still uses the shared shader, so the bit must
    // be dropped on writing.
    record.flags = VCameraRecord::Viewset;
    run(tvkRT_camera_command_set("studio", record, true));
    tvkCamera* studio = tvk_camera_get(scene, "studio");
    EXPECT_EQ(studio->flags & tvkCAMERA_VIEWSET, 0);
    EXPECT_EQ(studio->environment, shared);

    run(tvkRT_camera_command_own_environment("studio", true));
    EXPECT_NE(studio->flags & tvkCAMERA_VIEWSET, 0);
    ASSERT_NE(studio->environment, nullptr);
    EXPECT_NE(studio->environment, shared);
    // Remembered to show that a repeated switch does not replace the copy, which would lose any
    // changes made to it.
    tvkShader* own = studio->environment;
    run(tvkRT_camera_command_own_environment("studio", true));
    EXPECT_EQ(studio->environment, own) << "switching on twice keeps the first copy";

    // Now the record's viewset bit is kept, and activation leaves "active" on the shared shader.
    run(tvkRT_camera_command_set("studio", record, true));
    EXPECT_NE(studio->flags & tvkCAMERA_VIEWSET, 0);
    EXPECT_EQ(active()->environment, shared);

    // Switching off undoes both halves together: the flag is cleared and the camera points at the
    // shared shader again.
    run(tvkRT_camera_command_own_environment("studio", false));
    EXPECT_EQ(studio->flags & tvkCAMERA_VIEWSET, 0);
    EXPECT_EQ(studio->environment, shared);
}

TEST_F(CameraOps, UsingAMissingCameraWarns)
{
    EXPECT_FALSE(tvkRT_camera_use(env, "nowhere"));
    // A null name fails like an unknown one, and the warning shows it as "(default)".
    EXPECT_FALSE(tvkRT_camera_use(env, nullptr));
    const std::string warnings = sink.texts("warning");
    EXPECT_NE(warnings.find("Camera \"nowhere\" does not exist"), std::string::npos);
    EXPECT_NE(warnings.find("Camera \"(default)\" does not exist"), std::string::npos);
}

TEST_F(CameraOps, ActivationCreatesTheActiveCameraWhenMissing)
{
    ASSERT_TRUE(tvkRT_camera_save(env, "kept"));
    // The engine's own removal is used because tvkRT_camera_remove refuses to remove "active".
    ASSERT_TRUE(tvk_camera_remove(scene, "active"));
    ASSERT_EQ(active(), nullptr);
    // A save copies the active camera, so without one there is nothing to store and the call fails
    // with a warning.
    EXPECT_FALSE(tvkRT_camera_save(env, "again"));
    EXPECT_NE(sink.texts("warning").find("No active camera?"), std::string::npos);

    run(tvkRT_camera_command_named(RTC_USE_CAMERA, "kept"));
    ASSERT_NE(active(), nullptr);
    // The recreated camera must also be the one an unnamed lookup returns, or the view would go on
    // rendering through "kept".
    EXPECT_EQ(tvk_camera_get(scene), active());
    EXPECT_EQ(active()->environment, shared);
}

// ---------------------------------------------------------------- through the API

namespace
{

using CameraApi = Box_api_test;

} // namespace

TEST_F(CameraApi, NamedReadsAndTheirFailures)
{
    VCameraRecord record;
    EXPECT_FALSE(api.get_camera("nobody", &record));
    // A null name reads the active camera here, although remove_camera below rejects null.
    ASSERT_TRUE(api.get_camera(nullptr, &record));
    VCameraRecord active;
    ASSERT_TRUE(api.get_camera("active", &active));
    // Byte for byte up to the last field (the padding behind it holds nothing).
    EXPECT_EQ(std::memcmp(&record, &active, offsetof(VCameraRecord, hasLookAt) + 1), 0);
    EXPECT_EQ(api.active_camera(), tvk_camera_get(api.scene(), "active"));

    EXPECT_FALSE(api.use_camera("nobody"));
    EXPECT_FALSE(api.remove_camera("nobody"));
    EXPECT_FALSE(api.remove_camera(nullptr));
    EXPECT_FALSE(api.set_camera_own_environment("nobody", true));
    EXPECT_TRUE(api.remove_camera("active")) << "accepted; the command removes nothing";

    char name[16] = "stored";
    ASSERT_TRUE(api.save_camera(name));
    // Reuses the caller's buffer right after the call, so "stored" can be found only if the API
    // took its own copy of the name.
    std::strcpy(name, "changed");
    EXPECT_TRUE(api.get_camera("stored", &record));
    EXPECT_TRUE(api.use_camera("stored"));
    EXPECT_TRUE(api.update_active_camera(&record));

    ASSERT_TRUE(tvk_camera_remove(api.scene(), "active"));
    EXPECT_FALSE(api.save_camera("without a view"));
    EXPECT_NE(sink.texts("warning").find("No active camera?\n"), std::string::npos);
}

// Before init there is no scene to work on, so the calls fail with false or null and a warning.
TEST(CameraApiGuard, WithoutInitNothingIsQueued)
{
    CaptureSink sink;
    tvkRT_local_api api;
    VCameraRecord record;
    EXPECT_FALSE(api.get_camera(nullptr, &record));
    EXPECT_FALSE(api.update_active_camera(&record));
    EXPECT_FALSE(api.save_camera("x"));
    EXPECT_EQ(api.active_camera(), nullptr);
    EXPECT_NE(sink.texts("warning").find("API not initialized"), std::string::npos);
}

TEST_F(CameraOps, RealtimeSetUpStartsFromTheLastActiveView)
{
    run(tvkRT_camera_command_update_active(looking_at(-0.8f, 0.5f)));
    ASSERT_TRUE(tvkRT_camera_save(env, "last_active"));
    run(tvkRT_camera_command_update_active(looking_at(0.8f, 0.6f)));
    // Cleared through the pointer that env holds, so the shader compared below must have been set
    // again by the restore.
    shared = nullptr;

    ASSERT_TRUE(tvkRT_camera_restore_last(env));
    EXPECT_EQ(tvk_camera_get(scene), active());
    EXPECT_EQ(shared, tvk_camera_get(scene, "last_active")->environment);
    EXPECT_EQ(object_at_centre(), kBox);

    // Without "last_active" the current view stays.
    ASSERT_TRUE(tvk_camera_remove(scene, "last_active"));
    run(tvkRT_camera_command_update_active(looking_at(0.8f, 0.6f)));
    // A missing "last_active" still counts as success; only the view is left as it was.
    ASSERT_TRUE(tvkRT_camera_restore_last(env));
    EXPECT_EQ(object_at_centre(), kSphere);
}

// Through the real queue: the render thread runs the camera commands.
TEST(CameraQueue, SavedViewComesBackWhenUsedThroughTheQueue)
{
    CaptureSink sink;
    tvkRT_local_api api;
    ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = 32, .height = 24}));
    ASSERT_EQ(api.start_rendering(), 1);
    // Lets the commands queued by the start finish before the camera is read as the starting view.
    api.wait_for_commands();

    VCameraRecord front;
    ASSERT_TRUE(api.get_camera(nullptr, &front));
    ASSERT_TRUE(api.save_camera("front"));

    VCameraRecord moved = front;
    moved.position[0] += 3.f;
    ASSERT_TRUE(api.update_active_camera(&moved));
    // The update is only queued by the call above; without this wait the read below could still
    // see the old position.
    api.sync(true);
    VCameraRecord now;
    ASSERT_TRUE(api.get_camera(nullptr, &now));
    EXPECT_NEAR(now.position[0], front.position[0] + 3.f, 1e-4f);

    ASSERT_TRUE(api.use_camera("front"));
    api.sync(true);
    ASSERT_TRUE(api.get_camera(nullptr, &now));
    // Back at the saved x, not 3 units further, which shows that the recall went through the queue
    // and that the stored view was untouched by the move.
    EXPECT_NEAR(now.position[0], front.position[0], 1e-4f);
    api.stop_rendering();
    api.exit();
}
