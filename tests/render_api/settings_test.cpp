// The realtime settings record: what get reads, what set stores and posts, in which order,
// with which clamps, and which calls apply only one thing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "tvkRT_settings.h"
#include "scene/tvk_scene.h"

namespace
{

// Adds a set-up scene and a mark in the command queue to the box fixture. Tests change settings
// and then look at what was queued after the mark; the commands are inspected, not run.
class Settings : public Box_api_test
{
  protected:
    void SetUp() override
    {
        Box_api_test::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this test
        // the set-up would go on with an API that never started.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(api.setup_scene(true), 0);
        // Taken after setup_scene, so that whatever the set-up queued is not counted as the work
        // of a test.
        already = api.context()->pending_commands().size();
    }
    // Commands posted since the set-up, in queue order.
    std::vector<tvkRT_command> posted() { return commands_after(api, already); }
    std::vector<int> posted_codes() { return codes_of(posted()); }

    // Length of the queue at the mark. Tests that make several calls move it forward, so that
    // posted() shows only the latest ones.
    size_t already = 0;
};

} // namespace

TEST_F(Settings, EnvironmentSizeIsStoredClamped)
{
    // The range is 5 to 100000: one value below it, one above and one inside, which must pass
    // unchanged.
    const std::pair<float, float> cases[] = {{2.0f, 5.0f}, {200000.0f, 100000.0f}, {350.0f, 350.0f}};
    for (const auto& [given, stored] : cases) {
        tvkRT_settings s{};
        s.environment_size = given;
        ASSERT_TRUE(api.set_settings(&s, RTSET_ENVIRONMENT_SIZE, 0));
        tvkRT_settings back{};
        api.get_settings(&back, RTSET_ENVIRONMENT_SIZE, 0);
        EXPECT_FLOAT_EQ(back.environment_size, stored) << given;
        // The change is both stored and queued, so the render side learns of it too.
        EXPECT_EQ(posted_codes().back(), RTC_ENVIRONMENT_SIZE);
    }
}

TEST_F(Settings, ShadowQualityIsPostedClamped)
{
    // The range is 0.5 to 5. Here the clamped value is read from the queued command, where it is
    // the float at byte 0.
    const std::pair<float, float> cases[] = {{0.1f, 0.5f}, {9.0f, 5.0f}, {2.5f, 2.5f}};
    for (const auto& [given, posted_value] : cases) {
        tvkRT_settings s{};
        s.shadow_quality = given;
        api.set_settings(&s, RTSET_SHADOW_QUALITY, 0);
        const tvkRT_command last = posted().back();
        EXPECT_EQ(last.code, RTC_SHADOW_QUALITY);
        EXPECT_FLOAT_EQ(last.float_value(0), posted_value) << given;
    }
}

// The frame-rate flag takes over the whole call: the other flags in the mask are ignored, although
// their fields are filled in.
TEST_F(Settings, FrameRateAloneChangesOnlyTheFramesPerSecond)
{
    tvkRT_settings before{};
    const tvkRT_settings_mask others = RTSET_BACKGROUND_COLOR | RTSET_IMAGE_ADJUST | RTSET_ENVIRONMENT_SIZE;
    // Read before the call, since the test compares with whatever the scene set-up left rather
    // than with fixed defaults.
    api.get_settings(&before, others, 0);
    tvkRT_settings s{};
    s.frames_per_second = 12.5f;
    s.environment_size = 777.0f;
    s.brightness = 3.0f;
    s.background_color[0] = 0.25f;
    ASSERT_TRUE(api.set_settings(&s, others | RTSET_FRAME_RATE, 0));
    tvkRT_settings after{};
    api.get_settings(&after, others | RTSET_FRAME_RATE, 0);
    EXPECT_FLOAT_EQ(after.frames_per_second, 12.5f);
    EXPECT_FLOAT_EQ(after.environment_size, before.environment_size);
    EXPECT_FLOAT_EQ(after.brightness, before.brightness);
    EXPECT_FLOAT_EQ(after.background_color[0], before.background_color[0]);
    // The frame rate itself is stored without a command as well.
    EXPECT_TRUE(posted().empty());
}

TEST_F(Settings, FrameNumberCannotBeSetButTheRestApplies)
{
    tvkRT_settings s{};
    s.background_color[0] = 0.1f;
    s.background_color[1] = 0.2f;
    s.background_color[2] = 0.3f;
    s.extra.i = 99;
    // Only the extra is refused, with a warning. The call still returns true and applies the
    // background colour, which is the one command queued.
    ASSERT_TRUE(api.set_settings(&s, RTSET_BACKGROUND_COLOR | RTSET_EXTRA, RTX_FRAME_NUMBER));
    EXPECT_NE(sink.texts("warning").find("Cannot set frame number\n"), std::string::npos);
    EXPECT_EQ(posted_codes(), std::vector<int>{RTC_BACKGROUND_COLOR});
    EXPECT_FLOAT_EQ(api.context()->background_color[2], 0.3f);
    tvkRT_settings back{};
    api.get_settings(&back, RTSET_EXTRA, RTX_FRAME_NUMBER);
    // Reading the same extra works and gives the scene's own frame number, not the 99 that was
    // offered.
    EXPECT_EQ(back.extra.i, api.scene()->options()->frame_number);
    EXPECT_NE(back.extra.i, 99);
}

TEST_F(Settings, CommandsFollowTheFixedOrderWithLateExtrasAfterTheLock)
{
    tvkRT_settings s{};
    s.width = 320;
    s.height = 240;
    s.region[0] = 1;
    s.region[1] = 2;
    s.region[2] = 3;
    s.region[3] = 4;
    s.ground_size = 8.0f;
    s.shadow_quality = 1.0f;
    s.sepia = 1;
    s.extra.i = 2;
    // The order of the flags here differs on purpose from the expected order of commands: the mask
    // is a set of bits and cannot carry an order.
    const tvkRT_settings_mask mask = RTSET_GROUND_SIZE | RTSET_FLAG_10000 | RTSET_SHADOW_QUALITY |
                                     RTSET_BACKGROUND_COLOR | RTSET_RESOLUTION | RTSET_EXTRA;
    ASSERT_TRUE(api.set_settings(&s, mask, RTX_CODE_10));
    // RTX_CODE_10 yields the region command, which goes before the ground size. The illumination
    // mode further down is an extra too, but follows it.
    const std::vector<int> expected = {RTC_RESOLUTION, RTC_BACKGROUND_COLOR, RTC_SHADOW_QUALITY,
                                       RTC_SEPIA,      RTC_REGION,           RTC_GROUND_SIZE};
    EXPECT_EQ(posted_codes(), expected);
    // The region is four ints at bytes 0, 4, 8 and 12. Folding 1, 2, 3, 4 into 1 * 1000 + 2 * 100
    // + 3 * 10 + 4 = 1234 checks values and positions at once; a swapped pair would give another
    // number.
    const tvkRT_command region = posted()[4];
    EXPECT_EQ(region.int_value(0) * 1000 + region.int_value(4) * 100 + region.int_value(8) * 10 +
                  region.int_value(12),
              1234);
    EXPECT_EQ(api.context()->drop_next_frame.load(), 1);

    // Moves the mark past the six commands above, so the next check sees only the second call.
    already = api.context()->pending_commands().size();
    api.set_settings(&s, RTSET_GROUND_SIZE | RTSET_EXTRA, RTX_ILLUMINATION_MODE);
    EXPECT_EQ(posted_codes(), (std::vector<int>{RTC_GROUND_SIZE, RTC_ILLUMINATION_MODE}));
    // The record is reused, so extra.i is still the 2 set at the top.
    EXPECT_EQ(posted().back().int_value(0), 2);
}

TEST_F(Settings, SepiaCarriesItsValueEachTime)
{
    tvkRT_settings s{};
    s.sepia = 1;
    api.set_settings(&s, RTSET_FLAG_10000, 0);
    api.set_settings(&s, RTSET_FLAG_10000, 0);
    const std::vector<tvkRT_command> commands = posted();
    // Two equal calls queue two commands, both carrying 1. The setting is sent as a value and not
    // as a toggle, so repeating it does not switch it off again.
    ASSERT_EQ(commands.size(), 2u);
    for (const tvkRT_command& command : commands) {
        EXPECT_EQ(command.code, RTC_SEPIA);
        EXPECT_EQ(command.byte_value(0), 1);
    }
    tvkRT_settings back{};
    api.get_settings(&back, RTSET_FLAG_10000, 0);
    EXPECT_EQ(back.sepia, 1);
}

TEST_F(Settings, VisibilityRefreshesOfTheLateExtras)
{
    struct Case {
        int extra;
        uint8_t geometry_changed;
    };
    // All three extras queue the same command; its first byte tells whether geometry has changed,
    // which holds only for the NURBS switch.
    for (const Case c : {Case{RTX_INDIRECT_BOUNCES, 0}, Case{RTX_MOTION_BLUR, 0}, Case{RTX_NURBS, 1}}) {
        // Marks the queue afresh for each case, so the check below proves that the call queued
        // exactly one command.
        already = api.context()->pending_commands().size();
        tvkRT_settings s{};
        // A count of 3 cannot be mistaken for an on/off value of 1.
        s.extra.i = c.extra == RTX_INDIRECT_BOUNCES ? 3 : 1;
        api.set_settings(&s, RTSET_EXTRA, c.extra);
        ASSERT_EQ(posted_codes(), std::vector<int>{RTC_VISIBILITY}) << c.extra;
        EXPECT_EQ(posted().back().byte_value(0), c.geometry_changed) << c.extra;
    }
    // The number of bounces is kept in two places, the scene's options and the API's, and both
    // must follow the call.
    EXPECT_EQ(api.scene()->options()->indirect_bounces, 3);
    EXPECT_EQ(api.options()->indirect_bounces, 3);
    EXPECT_EQ(api.options()->motion_blur, 1);
    EXPECT_EQ(api.scene()->options()->nurbs, 1);
}

TEST_F(Settings, AdjustBackplateSendsNeutralValuesWhenFixed)
{
    // Neither value is the neutral 1, so the two cases cannot be confused.
    api.context()->image_gamma = 1.8f;
    api.context()->image_brightness = 0.7f;
    // Fixed comes first: the second round then also shows that sending neutral values did not
    // overwrite the gamma and brightness kept in the context.
    for (const uint8_t fixed : {uint8_t(1), uint8_t(0)}) {
        already = api.context()->pending_commands().size();
        tvkRT_settings s{};
        s.backplate_fixed = fixed;
        api.set_settings(&s, RTSET_ADJUST_BACKPLATE, 0);
        const tvkRT_command command = posted().back();
        EXPECT_EQ(command.code, RTC_ADJUST_BACKPLATE);
        // The command carries gamma at byte 0 and brightness at byte 4.
        EXPECT_FLOAT_EQ(command.float_value(0), fixed ? 1.0f : 1.8f);
        EXPECT_FLOAT_EQ(command.float_value(4), fixed ? 1.0f : 0.7f);
        EXPECT_EQ(api.context()->backplate_fixed, fixed);
    }
}

TEST_F(Settings, ResetStateBlockAloneKeepsBytesEAndFFromTheRecord)
{
    tvkRT_opt& o = *api.options();
    // The starting values 7 and 42 occur nowhere among the expected results, so a byte or int that
    // the reset misses is noticed.
    std::memset(o.state_bytes, 7, sizeof o.state_bytes);
    for (int& value : o.state_ints)
        value = 42;
    tvkRT_settings s{};
    // Elements 4 and 5 are the two bytes the reset takes from the record; the rest of the block
    // gets fixed values.
    s.state_byte[4] = 5;
    s.state_byte[5] = 6;
    s.background_color[0] = 0.5f;
    ASSERT_TRUE(api.set_settings(&s, RTSET_EXTRA | RTSET_BACKGROUND_COLOR, RTX_RESET_STATE_BLOCK));
    tvkRT_settings back{};
    api.get_settings(&back, RTSET_EXTRA, RTX_STATE_BLOCK);
    // The block is read back through another extra than the one that reset it. Six of its bytes
    // come from the array and the seventh from a field of its own.
    const uint8_t bytes[7] = {back.state_byte[0], back.state_byte[1], back.state_byte[2], back.state_byte[3],
                              back.state_byte[4], back.state_byte[5], back.state_byte_g};
    const uint8_t expected_bytes[7] = {0, 1, 1, 0, 5, 6, 0};
    EXPECT_EQ(std::memcmp(bytes, expected_bytes, 7), 0);
    const int ints[5] = {back.state_int_a, back.state_int_b, back.state_int_c, back.state_int_d,
                         back.state_int_e};
    const int expected_ints[5] = {0, 0, 1, -1, -1};
    EXPECT_EQ(std::memcmp(ints, expected_ints, sizeof ints), 0);
    EXPECT_FLOAT_EQ(back.state_float[1], -1.0f);
    EXPECT_TRUE(posted().empty()); // the background colour of the same call is not applied
}

TEST_F(Settings, TextsAreCopiedSoTheCallerMayFreeThem)
{
    std::string plugin = "plug-in state";
    std::string scene_name = "Studio shot";
    std::string layers[2] = {"Front", "Back"};
    const char* layer_names[2] = {layers[0].c_str(), layers[1].c_str()};
    tvkRT_settings s{};
    s.plugin_data = plugin.c_str();
    api.set_settings(&s, RTSET_PLUGIN_DATA, 0);
    s.extra.text = scene_name.c_str();
    api.set_settings(&s, 0, RTX_SCENE_NAME); // honoured without the extra flag
    // For layers, extra.p points to an array of names and extra2.i holds their number.
    s.extra.p = layer_names;
    s.extra2.i = 2;
    api.set_settings(&s, RTSET_EXTRA, RTX_RENDER_LAYERS);
    // The caller reuses its buffers.
    plugin.assign(plugin.size(), 'x');
    scene_name.assign(scene_name.size(), 'y');
    layers[0].assign(layers[0].size(), 'z');

    tvkRT_settings back{};
    api.get_settings(&back, RTSET_PLUGIN_DATA, 0);
    EXPECT_STREQ(back.plugin_data, "plug-in state");
    api.get_settings(&back, 0, RTX_SCENE_NAME);
    EXPECT_STREQ(back.extra.text, "Studio shot");
    api.get_settings(&back, 0, RTX_RENDER_LAYERS);
    // The count is asserted before the names are indexed.
    ASSERT_EQ(back.extra2.i, 2);
    const auto* names = static_cast<const char* const*>(back.extra.p);
    EXPECT_STREQ(names[0], "Front");
    EXPECT_STREQ(names[1], "Back");
}

// A text handed out by get_settings is the caller's until its thread asks again: another
// thread setting new texts (of the same length, so the options may reuse their buffers) and
// reading them never changes or frees what this thread holds.
TEST_F(Settings, TextsHandedOutStayWhileOtherThreadsSetAndReadNew)
{
    // "Front" and the later "Backs" have five letters each, as the other A and B texts match in
    // length too, so new texts would fit into the old buffers.
    const char* names[1] = {"Front"};
    tvkRT_settings s{};
    s.plugin_data = "plug-in state A";
    api.set_settings(&s, RTSET_PLUGIN_DATA, 0);
    s.extra.text = "Studio shot A";
    api.set_settings(&s, 0, RTX_SCENE_NAME);
    s.extra.text = "Set A";
    api.set_settings(&s, RTSET_EXTRA, RTX_CODE_25);
    s.extra.p = names;
    s.extra2.i = 1;
    api.set_settings(&s, RTSET_EXTRA, RTX_RENDER_LAYERS);

    // Four records, one for each text, all checked only at the end. A text must therefore also
    // survive this thread's later requests for the other kinds of text.
    tvkRT_settings plugin{}, scene_name{}, scene_set{}, layers{};
    api.get_settings(&plugin, RTSET_PLUGIN_DATA, 0);
    api.get_settings(&scene_name, 0, RTX_SCENE_NAME);
    api.get_settings(&scene_set, RTSET_EXTRA, RTX_CODE_25);
    api.get_settings(&layers, 0, RTX_RENDER_LAYERS);

    std::thread other([&] {
        const char* new_names[1] = {"Backs"};
        tvkRT_settings t{};
        t.plugin_data = "plug-in state B";
        api.set_settings(&t, RTSET_PLUGIN_DATA, 0);
        t.extra.text = "Studio shot B";
        api.set_settings(&t, 0, RTX_SCENE_NAME);
        t.extra.text = "Set B";
        api.set_settings(&t, RTSET_EXTRA, RTX_CODE_25);
        t.extra.p = new_names;
        t.extra2.i = 1;
        api.set_settings(&t, RTSET_EXTRA, RTX_RENDER_LAYERS);
        tvkRT_settings back{};
        // The other thread reads as well as sets, since a read is what hands out new texts and
        // could replace those given to the first thread.
        api.get_settings(&back, RTSET_PLUGIN_DATA, 0);
        EXPECT_STREQ(back.plugin_data, "plug-in state B");
        api.get_settings(&back, 0, RTX_RENDER_LAYERS);
        EXPECT_STREQ(static_cast<const char* const*>(back.extra.p)[0], "Backs");
    });
    // Joining first makes sure that all the changes of the other thread have happened before the
    // old texts are compared.
    other.join();

    EXPECT_STREQ(plugin.plugin_data, "plug-in state A");
    EXPECT_STREQ(scene_name.extra.text, "Studio shot A");
    EXPECT_STREQ(scene_set.extra.text, "Set A");
    EXPECT_STREQ(static_cast<const char* const*>(layers.extra.p)[0], "Front");
    // Asking again gives this thread the new texts.
    api.get_settings(&plugin, RTSET_PLUGIN_DATA, 0);
    EXPECT_STREQ(plugin.plugin_data, "plug-in state B");
}

TEST_F(Settings, ExtrasNeedTheFlagUnlessListed)
{
    tvkRT_settings s{};
    s.extra.i = 2;
    // The mask is 0, so only the code of the extra decides. This one is on the list and is
    // applied.
    api.set_settings(&s, 0, RTX_THREADS); // 3 to 7 and 11 to 15 apply without the flag
    EXPECT_EQ(posted_codes(), std::vector<int>{RTC_THREADS});
    const int revision = api.options()->revision;
    // Based on the current revision, so the new value is sure to differ from it.
    s.extra.i = revision + 5;
    api.set_settings(&s, 0, RTX_REVISION);
    // Without the flag the call leaves the revision alone; the next call differs only in the flag
    // and does change it.
    EXPECT_EQ(api.options()->revision, revision);
    api.set_settings(&s, RTSET_EXTRA, RTX_REVISION);
    EXPECT_EQ(api.options()->revision, revision + 5);
}

TEST_F(Settings, MeterScaleOnlyCallStoresTheScaleAndNothingElse)
{
    tvkRT_settings s{};
    s.extra.f = 0.01f;
    s.brightness = 9.0f;
    // This extra cancels the rest of the call: resolution and image adjustment are in the mask but
    // have no effect.
    ASSERT_TRUE(
        api.set_settings(&s, RTSET_EXTRA | RTSET_RESOLUTION | RTSET_IMAGE_ADJUST, RTX_SCENE_UNITS_ONLY));
    // The scale is stored twice, in the API's options and in the scene's.
    EXPECT_FLOAT_EQ(api.options()->meter_scale, 0.01f);
    EXPECT_FLOAT_EQ(api.scene()->options()->scene_scale, 0.01f);
    EXPECT_NE(api.context()->image_brightness, 9.0f);
    EXPECT_TRUE(posted().empty());

    s.extra.f = 2.0f;
    api.set_settings(&s, RTSET_EXTRA, RTX_SCENE_UNITS);
    // The mark has not moved since the set-up, so this also confirms that the first call queued
    // nothing.
    EXPECT_EQ(posted_codes(), std::vector<int>{RTC_SCENE_UNITS});
    tvkRT_settings back{};
    api.get_settings(&back, RTSET_EXTRA, RTX_SCENE_UNITS);
    EXPECT_FLOAT_EQ(back.extra.f, 2.0f);
}

TEST_F(Settings, StoredValuesReadBack)
{
    tvkRT_settings s{};
    s.brightness = 1.5f;
    s.gamma = 1.9f;
    s.ground_shadows = 0;
    s.flatten_ground = 0;
    s.ground_reflections = 1;
    s.environment_height = 0.25f;
    s.camera_effects = 1;
    s.bloom_radius = 7.0f;
    s.bloom_intensity = 0.1f;
    s.vignetting = 0.3f;
    s.keep_aspect = 0;
    for (int i = 0; i < 16; ++i)
        s.import_transform[i] = i;
    const tvkRT_settings_mask mask = RTSET_IMAGE_ADJUST | RTSET_GROUND_SHADOWS | RTSET_FLATTEN_GROUND |
                                     RTSET_GROUND_REFLECTIONS | RTSET_ENVIRONMENT_HEIGHT |
                                     RTSET_CAMERA_EFFECTS | RTSET_KEEP_ASPECT | RTSET_IMPORT_TRANSFORM;
    ASSERT_TRUE(api.set_settings(&s, mask, 0));
    tvkRT_settings back{};
    // Several of the expected values are 0. Filling the record with 0xee first means that a field
    // get_settings leaves out cannot pass by being zero already.
    std::memset(&back, 0xee, sizeof back);
    ASSERT_TRUE(api.get_settings(&back, mask, 0));
    EXPECT_FLOAT_EQ(back.brightness, 1.5f);
    EXPECT_FLOAT_EQ(back.gamma, 1.9f);
    EXPECT_EQ(back.ground_shadows, 0);
    EXPECT_EQ(back.flatten_ground, 0);
    EXPECT_EQ(back.ground_reflections, 1);
    EXPECT_FLOAT_EQ(back.environment_height, 0.25f);
    EXPECT_EQ(back.camera_effects, 1);
    EXPECT_FLOAT_EQ(back.bloom_radius, 7.0f);
    EXPECT_FLOAT_EQ(back.vignetting, 0.3f);
    EXPECT_EQ(back.keep_aspect, 0);
    // Every element of the transform equals its own index, so one element is enough to show a
    // shift.
    EXPECT_DOUBLE_EQ(back.import_transform[13], 13.0);
    EXPECT_EQ(api.context()->change_bits & 1, 1);
}

TEST(SceneScale, PowersOfTenAroundTheDiagonal)
{
    // The scale is the nearest power of ten on the side towards 1, and never the diagonal itself:
    // 35 gives 10 and 0.035 gives 0.1, while the exact powers 1000 and 0.001 move one step on, to
    // 100 and 0.01. Just above a power, 1000.5 gives 1000. Both 10 and 0.1 end at 1.
    const std::pair<double, float> cases[] = {{35.0, 10.0f},    {0.035, 0.1f},  {5.0, 1.0f},
                                              {10.0, 1.0f},     {0.1, 1.0f},    {150.0, 100.0f},
                                              {1000.0, 100.0f}, {0.001, 0.01f}, {1000.5, 1000.0f}};
    for (const auto& [diagonal, scale] : cases)
        EXPECT_FLOAT_EQ(tvkRT_scene_scale(diagonal), scale) << diagonal;
}

TEST(SceneScale, ReadFromTheRootGroupsBox)
{
    CaptureSink sink;
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("settings_scale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto scene_with = [&](const std::string& name, const std::string& body) {
        const std::filesystem::path file = folder / name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned and loaded.
        std::ofstream(file) << "//---tarvik:tsk:7---\n"
                            << "camera \"active\" { \"position\" vector 0 0 -5 \"direction\" vector 0 0 1 }\n"
                            << body;
        return file.string();
    };
    // The corners (0, 0, 0), (21, 0, 0) and (21, 28, 0) span a box of 21 x 28 x 0. Its diagonal is
    // the root of 441 + 784 = 1225, that is 35, and 35 gives the scale 10.
    const std::string triangle =
        "group \"G\" { object \"T\" { geometry \"triangles\" { \"vertices\" point[] { "
        "0 0 0 21 0 0 21 28 0 } \"triangles\" int[] { 0 1 2 } } } }\n";
    // The second scene has a camera but no geometry, and its scale must be 1.
    const std::pair<std::string, float> cases[] = {{triangle, 10.0f}, {"", 1.0f}};
    int index = 0;
    for (const auto& [body, scale] : cases) {
        // A new API for each scene, so nothing measured in the first can carry over to the second.
        tvkRT_local_api api;
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(scene_with("s" + std::to_string(index++) + ".bip", body).c_str()), 0);
        ASSERT_EQ(api.setup_scene(true), 0);
        tvkRT_settings back{};
        ASSERT_TRUE(api.get_settings(&back, RTSET_EXTRA, RTX_SCENE_SCALE));
        EXPECT_FLOAT_EQ(back.extra.f, scale) << body; // the triangle's box has diagonal 35
    }
    std::filesystem::remove_all(folder);
}
