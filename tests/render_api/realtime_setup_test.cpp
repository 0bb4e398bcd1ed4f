// Realtime set-up: the six renderers and what each pairs, the camera shader's messages, and
// the state the camera shader hands to the context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "lighting/tvkRT_illum_base.h"
#include "render/tvk_image_sampler.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_progressive_sampler.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_camera_shader.h"

namespace
{

// The tests install a recorder as the shader info function, run the API's scene set-up over the
// box scene, and compare the messages that arrive with what the context holds afterwards. The
// recorder is static because the hook is a plain function pointer with no place for a test's own
// data, so the fixture resets it before each test and puts the former hook back after it. A test
// opens the API, adjusts the options or the recorder's answers, and only then calls setup_scene.
// The renderer table test needs no messages and works without the recorder.
struct Shader_calls {
    static inline std::mutex mutex;
    static inline std::vector<int> codes;
    static inline std::vector<tvkShader*> shaders; // the shader of each call
    // With 0 here the shader claims no realtime support, and set-up logs a critical message.
    static inline int answer_741 = 1;
    // Borrowed from the running test's stack. While it is null, 726 is answered with 0 and the
    // caller's data stays untouched.
    static inline const tvkCamera_shader_block* block = nullptr;
    // Both lists grow by one entry per call under the same lock, so entry i of `codes` and entry i
    // of `shaders` belong to the same message.
    static int record(tvkRay*, tvkShader* shader, int code, void* data)
    {
        std::lock_guard lock(mutex);
        codes.push_back(code);
        shaders.push_back(shader);
        if (code == 741)
            return answer_741;
        if (code == 726 && block && data) {
            // Copies the whole block, so the caller's data must have room for a complete
            // tvkCamera_shader_block. The pointers inside it are copied as pointers.
            std::memcpy(data, block, sizeof *block);
            return 1;
        }
        return 0;
    }
};

class RealtimeSetupShader : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Shader_calls::codes.clear();
        Shader_calls::shaders.clear();
        Shader_calls::answer_741 = 1;
        Shader_calls::block = nullptr;
        // The hook goes in after the reset, so no message can meet the answers of an earlier test.
        previous = tvkRT_set_shader_info(&Shader_calls::record);
    }
    // GoogleTest runs this before the fixture's members are destroyed, so messages sent while
    // `api` is torn down no longer reach the recorder.
    void TearDown() override { tvkRT_set_shader_info(previous); }
    // Stops before setup_scene so that a test can still change options. A failed assertion leaves
    // only this function, not the test that called it.
    void open(bool direct = false)
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.direct_mode = direct;
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
    }

    // Declared before `api`, so it is built first and destroyed last and is there for the API's
    // whole life.
    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_shader_info_fn previous = nullptr;
};

} // namespace

TEST(RealtimeSetup, SixRenderersPairTheTablesIlluminationsAndSamplers)
{
    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    ASSERT_EQ(api.init(&parm), 0);
    ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
    ASSERT_EQ(api.setup_scene(true), 0);
    using I = tvkRT_context::Illumination;
    // One renderer name with the illumination and the sampler name that must be found under it.
    struct Row {
        const char* name;
        I illumination;
        const char* sampler;
    };
    // Neither half identifies a renderer alone: rtrt_fast and rtrt_realtime_render_direct share
    // I::fast and differ in the sampler only.
    const Row rows[] = {
        {"rtrt_fast", I::fast, "rtrt"},
        {"rtrt_gi", I::gi, "rtrt"},
        {"rtrt_advanced_render_sharp_shadows", I::sharp, "bsm"},
        {"rtrt_advanced_render", I::advanced, "bsm"},
        {"rtrt_realtime_render", I::gi, "random_progressive"},
        {"rtrt_realtime_render_direct", I::fast, "random_progressive"},
    };
    for (const Row& row : rows) {
        tvkIllum_api* illumination = nullptr;
        tvkImage_sampler* sampler = nullptr;
        ASSERT_TRUE(tvk_find_renderer(api.scene(), row.name, &illumination, &sampler)) << row.name;
        // Compares addresses: the renderer must use the context's own illumination object, not an
        // equal one.
        EXPECT_EQ(illumination, api.context()->illumination(row.illumination)) << row.name;
        ASSERT_NE(sampler, nullptr) << row.name;
        EXPECT_STREQ(sampler->name(), row.sampler);
    }
    tvkImage_sampler* sampler = nullptr;
    // Null is passed for the half of the pair that is not wanted.
    tvk_find_renderer(api.scene(), "rtrt_realtime_render", nullptr, &sampler);
    EXPECT_EQ(sampler, api.progressive_sampler());
    EXPECT_EQ(sink.texts("critical"), "");
}

TEST_F(RealtimeSetupShader, AShaderWithoutRealtimeSupportIsStillUsed)
{
    // Has to follow SetUp, which restores 1, and precede setup_scene, which asks the question.
    Shader_calls::answer_741 = 0;
    open();
    ASSERT_EQ(api.setup_scene(true), 0);
    // The full text is compared, so a repeated message or a second critical one would fail as
    // well.
    EXPECT_EQ(sink.texts("critical"), "Environment shader is not optimized for realtime\n");
    tvkShader* shader = tvk_camera_get(api.scene())->environment;
    ASSERT_NE(shader, nullptr);
    // The slot points at a pointer; following it gives the shader in use, which must still be the
    // camera's environment.
    EXPECT_EQ(*api.context()->camera_shader_slot, shader);
    std::lock_guard lock(Shader_calls::mutex);
    EXPECT_NE(std::find(Shader_calls::codes.begin(), Shader_calls::codes.end(), 717),
              Shader_calls::codes.end());
}

TEST_F(RealtimeSetupShader, DirectModeRegistersWithoutChoosing)
{
    open(true);
    ASSERT_EQ(api.setup_scene(true), 0);
    EXPECT_TRUE(tvk_find_renderer(api.scene(), "rtrt_realtime_render_direct", nullptr, nullptr));
    // The renderer can be found by name, yet the scene's sampler is not one of the rtrt ones:
    // registering alone must not switch it.
    EXPECT_STREQ(tvk_get_image_sampler(api.scene())->name(), "bsm");
    std::lock_guard lock(Shader_calls::mutex);
    EXPECT_EQ(std::find(Shader_calls::codes.begin(), Shader_calls::codes.end(), 717),
              Shader_calls::codes.end());
}

TEST_F(RealtimeSetupShader, CameraShaderGetsTheScenesImagesThenItsStateIsRead)
{
    // The block carries only the address of this array, so it must stay alive until set-up has
    // finished.
    double orientation[16] = {};
    tvkCamera_shader_block block{};
    block.orientation = orientation;
    block.flatten_ground = 0;
    block.ground_shadows = 7; // any non-zero value reads as on
    block.environment_visible = 0;
    block.backplate_visible = 1;
    block.sharp_shadows = 0;
    block.flag_80000 = 1;
    // Each colour gets a different component, so mixing up the two colours or their indices would
    // show.
    block.background_color[1] = 0.25f;
    block.shadow_color[2] = 0.75f;
    block.environment_gamma = 1.8f;
    block.environment_brightness = 3.0f;
    block.shadow_quality = 2.0f;
    block.environment_size = 500.0f;
    block.ground_size = 12.0f;
    block.environment_height = 0.3f;
    Shader_calls::block = &block;
    open();
    // These must be in place before setup_scene, since the messages of that call are what is
    // checked.
    api.options()->environment_image = "sky.hdr";
    api.options()->backplate_image = "plate.png";
    api.options()->backplate_fixed = 0;
    ASSERT_EQ(api.setup_scene(true), 0);
    std::vector<int> codes;
    {
        // The list is copied in a scope of its own, so the lock is released before the assertions
        // run.
        std::lock_guard lock(Shader_calls::mutex);
        codes = Shader_calls::codes;
    }
    // Only the last seven messages are fixed; what comes earlier may vary. 726 closes the row
    // because the state is read after everything else has been sent.
    const std::vector<int> tail = {704, 713, 8200, 8201, 8198, 734, 726};
    // With fewer than seven codes, the iterator arithmetic below would start before the beginning
    // of the list.
    ASSERT_GE(codes.size(), tail.size());
    EXPECT_EQ(std::vector<int>(codes.end() - std::ptrdiff_t(tail.size()), codes.end()), tail);
    const tvkRT_context& c = *api.context();
    EXPECT_EQ(c.flatten_ground, 0);
    // The 7 given above arrives as 1, not as itself.
    EXPECT_EQ(c.ground_shadows, 1);
    EXPECT_EQ(c.environment_visible, 0);
    EXPECT_EQ(c.backplate_visible, 1);
    EXPECT_EQ(c.sharp_shadows, 0);
    EXPECT_EQ(c.flag_80000, 1);
    EXPECT_FLOAT_EQ(c.background_color[1], 0.25f);
    EXPECT_FLOAT_EQ(c.shadow_color[2], 0.75f);
    EXPECT_FLOAT_EQ(c.environment_gamma, 1.8f);
    EXPECT_FLOAT_EQ(c.environment_brightness, 3.0f);
    EXPECT_FLOAT_EQ(c.shadow_quality, 2.0f);
    EXPECT_FLOAT_EQ(c.environment_size, 500.0f);
    EXPECT_FLOAT_EQ(c.ground_size, 12.0f);
    EXPECT_FLOAT_EQ(c.environment_height, 0.3f);
}

TEST_F(RealtimeSetupShader, AViewWithItsOwnEnvironmentBringsItsSettingsAlong)
{
    open();
    ASSERT_EQ(api.setup_scene(true), 0);
    tvkRay* ray = tvk_get_primary_ray(api.scene(), 40, tvkRAY_CAMERA);
    uint8_t paused = 0;
    ASSERT_TRUE(api.save_camera("studio"));
    ASSERT_TRUE(api.save_camera("plain"));
    // Only "studio" gets an environment of its own; "plain" keeps sharing the scene's and serves
    // as the counter-example.
    ASSERT_TRUE(api.set_camera_own_environment("studio", true));
    // Rendering is never started here, so no worker drains the queue. The test runs the queued
    // commands itself, on its own thread.
    api.context()->process_commands(api.scene(), ray, 0, paused);

    tvkCamera_shader_block block{};
    block.environment_size = 777.0f;
    block.shadow_quality = 3.0f;
    Shader_calls::block = &block;
    // Both lists are cleared together to keep their indices matched, and positions below then
    // count from the switch to "studio".
    Shader_calls::codes.clear();
    Shader_calls::shaders.clear();
    ASSERT_TRUE(api.use_camera("studio"));
    api.context()->process_commands(api.scene(), ray, 0, paused);
    EXPECT_FLOAT_EQ(api.context()->environment_size, 777.0f);
    // The active camera's shader, now carrying the view's environment, is prepared (8193,
    // then 750) before it answers the reads that follow.
    const tvkShader* active = tvkRT_active_camera_shader(api.scene());
    ASSERT_NE(active, nullptr);
    const auto& codes = Shader_calls::codes;
    // Gives the index of the first occurrence, or the size of the list when the code was not sent.
    const auto first = [&](int code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    // Searches backwards and converts to a forward index: in 8193, 750, 8198, 726, 8198 the last
    // 8198 is found at reverse distance 0, giving 5 - 0 - 1 = 4. A code that was not sent gives
    // -1.
    const auto last = [&](int code) {
        return codes.rend() - std::find(codes.rbegin(), codes.rend(), code) - 1;
    };
    // Rules out a missing 8193, whose index would equal the size.
    ASSERT_LT(size_t(first(8193)), codes.size());
    EXPECT_LT(first(8193), first(750));
    EXPECT_LT(first(750), last(8198));
    EXPECT_LT(first(750), first(726));
    for (const auto position : {first(8193), first(750), last(8198), first(726)})
        EXPECT_EQ(Shader_calls::shaders[size_t(position)], active) << codes[size_t(position)];
    EXPECT_FLOAT_EQ(api.context()->shadow_quality, 3.0f);

    block.environment_size = 555.0f; // a view sharing the scene's environment reads nothing back
    ASSERT_TRUE(api.use_camera("plain"));
    api.context()->process_commands(api.scene(), ray, 0, paused);
    // The block now offers 555, so a value still at 777 shows that it was not read again.
    EXPECT_FLOAT_EQ(api.context()->environment_size, 777.0f);
}
