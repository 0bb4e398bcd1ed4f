// The command queue and the command processor, driven directly on one thread (the render
// side is whoever calls process_commands).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture_sink.h"
#include "defs/tvk_options.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"

namespace
{

// Calls that reached the realtime camera shader, in order.
struct ShaderLog {
    static inline std::mutex mutex;
    static inline std::vector<std::pair<int, std::string>> calls;
    // The hook is installed as a plain function pointer with no object behind it, so the log and
    // its mutex have to be static. They therefore outlive a test, and SetUp has to empty the list.
    static int record(tvkRay*, tvkShader*, int code, void* data)
    {
        std::lock_guard lock(mutex);
        // Only code 713 has its data read as a string. For other codes, or null data, an empty
        // text is stored, because the pointer may then refer to something that is not characters.
        calls.emplace_back(code, code == 713 && data ? static_cast<const char*>(data) : "");
        return 0;
    }
};

// Each test gets its own engine, scene, options and context, but no renderer: tests that need one
// attach a local renderer and detach it before it goes out of scope. The test thread plays both
// sides, first posting commands and then calling run to process them.
class Queue : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The order follows the dependencies: the scene comes from the engine, the options from
        // the scene, and the context is built on the options and the address of slot.
        engine = tvk_init(0);
        scene = engine->scene();
        options = tvkRT_open_options(scene);
        context = std::make_unique<tvkRT_context>(options, &slot);
        ShaderLog::calls.clear();
        // The earlier hook is kept because the setting is shared beyond this fixture. TearDown
        // puts it back so that later tests do not log here.
        previous = tvkRT_set_shader_info(&ShaderLog::record);
    }
    void TearDown() override
    {
        tvkRT_set_shader_info(previous);
        // The context goes before the options it was built on, and the engine that supplied the
        // scene goes last.
        context.reset();
        tvkRT_close_options(scene, options);
        tvk_exit(engine, 0);
    }
    // Runs the queue once, as worker 0 does between passes.
    bool run(int pass = 0) { return context->process_commands(scene, nullptr, pass, paused); }
    void post(int code, const char* text = nullptr)
    {
        tvkRT_command* command = tvkRT_context::new_command(code);
        // The text is duplicated, so the queued command does not depend on the caller's buffer.
        // With no text, the command is posted with nothing written to its arguments.
        if (text)
            command->put<char*>(0, tvk_strdup(text));
        context->post_command(command);
    }
    void post_byte(int code, uint8_t value)
    {
        tvkRT_command* command = tvkRT_context::new_command(code);
        command->put<uint8_t>(0, value);
        context->post_command(command);
    }
    // Tests that expect entries in ShaderLog call this first. With no environment shader on the
    // camera, the backplate and environment commands reach no hook.
    void give_camera_a_shader()
    {
        tvk_camera_get(scene)->environment = tvk_shader_create(scene, "rtrt_environment");
    }

    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    tvkRT_opt* options = nullptr;
    tvkShader* slot = nullptr;
    std::unique_ptr<tvkRT_context> context;
    // process_commands writes this as well as reading it, and the value carries over from one run
    // to the next within a test.
    uint8_t paused = 0;
    tvkRT_shader_info_fn previous = nullptr;
};

struct CallbackLog {
    std::mutex mutex;
    std::string text;
    void add(const std::string& s)
    {
        std::lock_guard lock(mutex);
        text += s;
    }
};

} // namespace

TEST_F(Queue, ModifiedRuleByCode)
{
    struct Case {
        int code;
        uint8_t before;
        uint8_t after;
    };
    // Bookkeeping commands leave the flag alone; edits set it; failed writes do not clear it.
    const Case cases[] = {
        {RTC_SYNC, 0, 0},
        {RTC_RUN_CALLBACK, 0, 1}, // callbacks edit the scene
        {RTC_GI_SWAP, 0, 0},
        {RTC_GI_SWAP_WAIT, 0, 0},
        {RTC_PAUSE, 0, 0},
        {RTC_FAST_UPDATES, 0, 0},
        {RTC_HIDE_OBJECT, 0, 1},
        {RTC_THREADS, 0, 1},
        {RTC_ANIMATION_UPDATE, 0, 1},
        {RTC_SAVE_SCENE, 1, 1},
        {999, 0, 1},
    };
    for (const Case& c : cases) {
        // The rows share one context, so the flag is set afresh each time; otherwise an earlier
        // edit would leave it at 1 and hide a wrong result.
        context->scene_modified = c.before;
        // /dev/null is not a directory, so no file can be created below it and the save has to
        // fail. The row starts at 1 to show that the unsaved edit stays flagged.
        post(c.code, c.code == RTC_SAVE_SCENE ? "/dev/null/nowhere.bip" : nullptr);
        CaptureSink sink;
        run();
        EXPECT_EQ(context->scene_modified, c.after) << c.code;
    }
}

TEST_F(Queue, WhileACommandRunsTheModifiedFlagIsWhatItWas)
{
    // The main window reads the flag from its own thread at any moment: a command under way
    // must not show as an edit before it is one (nor a bookkeeping command ever).
    struct Arg {
        tvkRT_context* context;
        // Starting at -1 makes a callback that never ran fail the check, instead of passing as a
        // flag seen as 0.
        int seen = -1;
    } arg{context.get()};
    auto callback = [](void* p) -> int {
        auto* a = static_cast<Arg*>(p);
        a->seen = a->context->scene_modified.load();
        return 0;
    };
    context->scene_modified = 0;
    tvkRT_command* command = tvkRT_context::new_command(RTC_RUN_CALLBACK);
    // The unary plus turns the captureless lambda into a plain function pointer, which the cast
    // needs. The function sits at offset 0 and its argument at offset 8.
    command->put<void*>(0, reinterpret_cast<void*>(+callback));
    command->put<void*>(8, &arg);
    context->post_command(command);
    run();
    EXPECT_EQ(arg.seen, 0) << "seen while the callback ran";
    EXPECT_EQ(context->scene_modified, 1) << "the callback's edit counts once it ran";
}

TEST_F(Queue, SyncMarkerIsSetAndTheIdleSyncPostsNothing)
{
    // Nobody else processes the queue here, so a sync that posted a marker and waited for it would
    // hang the test.
    context->sync(true); // idle: returns at once
    EXPECT_TRUE(context->queue_idle());
    std::atomic<int> cell{0};
    tvkRT_command* marker = tvkRT_context::new_command(RTC_SYNC);
    // The command carries the cell's address, and processing it stores 1 there. The cell must
    // therefore outlive the run, and posting alone leaves it at 0.
    marker->put<void*>(0, &cell);
    context->post_command(marker);
    EXPECT_EQ(cell.load(), 0);
    run();
    EXPECT_EQ(cell.load(), 1);
    EXPECT_TRUE(context->queue_idle());
}

TEST_F(Queue, SelfKeepingCallbacksRunAgainInReverseOrder)
{
    struct Arg {
        CallbackLog* log;
        const char* name;
        int runs_left;
    };
    CallbackLog log;
    Arg a{&log, "A", 2}, b{&log, "B", 2};
    auto callback = [](void* p) -> int {
        auto* arg = static_cast<Arg*>(p);
        arg->log->add(arg->name);
        // A nonzero return keeps the callback for the next run. With runs_left at 2, the first
        // call leaves 1 and returns true; the second leaves 0 and returns false, which drops it.
        return --arg->runs_left > 0;
    };
    for (Arg* arg : {&a, &b}) {
        tvkRT_command* command = tvkRT_context::new_command(RTC_RUN_CALLBACK);
        command->put<void*>(0, reinterpret_cast<void*>(+callback));
        command->put<void*>(8, arg);
        context->post_command(command);
    }
    run();
    run();
    run();
    // The first run gives "AB" in posting order, the second "BA" because kept callbacks come back
    // reversed, and the third finds nothing left to call.
    EXPECT_EQ(log.text, "ABBA");
    EXPECT_TRUE(context->queue_idle());
}

TEST_F(Queue, ACommandThatThrowsReleasesBothLocks)
{
    give_camera_a_shader();
    // The environment command takes the scene lock and calls the camera shader under both.
    tvkRT_set_shader_info([](tvkRay*, tvkShader*, int code, void*) -> int {
        if (code == 704)
            throw std::runtime_error("environment failed");
        return 0;
    });
    post(RTC_SET_ENVIRONMENT, "broken.hdr");
    EXPECT_THROW(run(), std::runtime_error);
    // The exception leaves through the processor, so the running mark has to be cleared on that
    // path too, not just on a normal return.
    EXPECT_EQ(context->processor_running, 0);

    // Another thread can take both locks, so later posts and runs go on.
    std::thread other([&] {
        // The locks are tried from a second thread because a thread that already holds a
        // re-entrant lock would simply be given it again, and a leaked lock would go unnoticed.
        EXPECT_TRUE(context->queue_lock().try_lock());
        EXPECT_TRUE(context->scene_lock().try_lock());
        context->scene_lock().unlock();
        context->queue_lock().unlock();
        post(RTC_SYNC);
    });
    other.join();
    // The throwing hook is replaced before the next run, which then has to work off the sync
    // posted by the other thread.
    tvkRT_set_shader_info(&ShaderLog::record);
    EXPECT_FALSE(context->queue_idle());
    run();
    EXPECT_TRUE(context->queue_idle());
}

TEST_F(Queue, LastBackplateOfARunWins)
{
    give_camera_a_shader();
    post(RTC_SET_BACKPLATE, "first.png");
    post(RTC_SET_BACKPLATE, "second.png");
    EXPECT_TRUE(run());
    std::vector<std::string> installed;
    for (const auto& [code, path] : ShaderLog::calls)
        if (code == 713)
            installed.push_back(path);
    // Both commands are handled in one run, yet the shader gets a single 713 call with the later
    // path. The first image is never installed.
    EXPECT_EQ(installed, std::vector<std::string>{"second.png"});
    EXPECT_EQ(context->backplate_image, "second.png");
    EXPECT_EQ(context->backplate_visible, 1);
}

// A backplate is laid out for the image's tone, so a tone change starts the image over while
// one is shown; only a backplate that follows the image is handed the image's gamma (8200) and
// brightness (8201).
TEST_F(Queue, ImageToneChangesLayAShownBackplateOutAgain)
{
    give_camera_a_shader();
    struct Case {
        uint8_t fixed, visible;
        bool restart;
        size_t handed;
    };
    // The rows cover the four combinations. The restart follows visible alone, and the calls
    // handed over follow fixed alone: none when it is 1, and one each of 8200 and 8201 when it is
    // 0.
    for (const Case& c :
         {Case{1, 1, true, 0}, Case{0, 1, true, 2}, Case{1, 0, false, 0}, Case{0, 0, false, 2}}) {
        SCOPED_TRACE(testing::Message() << "fixed " << int(c.fixed) << ", visible " << int(c.visible));
        ShaderLog::calls.clear();
        context->backplate_fixed = c.fixed;
        context->backplate_visible = c.visible;
        context->image_brightness = 1.5f;
        context->image_gamma = 1.8f;
        // The values are written straight into the context, so the change bit is raised by hand to
        // go with them. The sync posted next is a bookkeeping command that adds no edit of its
        // own.
        context->change_bits |= 1;
        post(RTC_SYNC);
        EXPECT_EQ(run(), c.restart);
        size_t handed = 0;
        for (const auto& call : ShaderLog::calls)
            handed += call.first == 8200 || call.first == 8201;
        EXPECT_EQ(handed, c.handed);
        // The scene's own gain and gamma take the new values in all four rows, even where the
        // shader is handed nothing and no restart follows.
        EXPECT_FLOAT_EQ(scene->options()->gain, 1.5f);
        EXPECT_FLOAT_EQ(scene->options()->gamma, 1.8f);
    }
}

TEST_F(Queue, ShaderCommandsWithoutAShaderOnlyFreeTheirArguments)
{
    post(RTC_SET_BACKPLATE, "plate.png");
    post(RTC_SET_ENVIRONMENT, "sky.hdr");
    // With no shader to change there is nothing to start over, and the backplate path is not
    // recorded in the context either.
    EXPECT_FALSE(run());
    EXPECT_TRUE(ShaderLog::calls.empty());
    EXPECT_TRUE(context->backplate_image.empty());
}

TEST_F(Queue, ResolutionCommand)
{
    CaptureSink sink;
    tvkRT_command* command = tvkRT_context::new_command(RTC_RESOLUTION);
    command->put<int>(0, 64);
    command->put<int>(4, 48);
    context->post_command(command);
    run();
    EXPECT_NE(sink.texts("critical").find("Cannot set resolution before renderer is initialized!\n"),
              std::string::npos);

    tvkRT_renderer renderer(scene);
    renderer.set_frame_size(64, 48);
    renderer.allocate_frame_buffers();
    context->attach_renderer(&renderer);
    context->scene_modified = 0;
    // The renderer is already 64 wide, so the first command changes nothing and asks for no
    // restart. The second, to 32, does.
    for (int size : {64, 32}) {
        command = tvkRT_context::new_command(RTC_RESOLUTION);
        command->put<int>(0, size);
        command->put<int>(4, 48);
        context->post_command(command);
        const bool restart = run();
        EXPECT_EQ(restart, size != 64);
        EXPECT_EQ(context->scene_modified, 0) << "a new view size is no edit of the scene";
        EXPECT_EQ(renderer.width(), size);
    }
    EXPECT_EQ(scene->options()->realtime_width, 32);
    EXPECT_EQ(context->drop_next_frame, 1);
    // Sizes no frame can hold are refused and change nothing; an unsaved edit stays unsaved.
    context->scene_modified = 1;
    // The sizes cover a zero, a negative, and two sides that look valid alone but multiply to 2^40
    // pixels, more than a 32-bit count can hold.
    for (const auto& [w, h] : {std::pair{0, 48}, std::pair{-5, 48}, std::pair{1 << 20, 1 << 20}}) {
        command = tvkRT_context::new_command(RTC_RESOLUTION);
        command->put<int>(0, w);
        command->put<int>(4, h);
        context->post_command(command);
        EXPECT_FALSE(run());
        EXPECT_EQ(renderer.width(), 32);
        EXPECT_EQ(context->scene_modified, 1);
    }
    EXPECT_NE(sink.texts("error").find("Realtime resolution 0 x 48 refused\n"), std::string::npos);
    // The context holds a plain pointer to the local renderer, which is destroyed when the test
    // returns, before TearDown resets the context.
    context->attach_renderer(nullptr);
}

TEST_F(Queue, RayBouncesSetTheTracedDepth)
{
    for (const int bounces : {3, 12, 1000}) {
        tvkRT_command* command = tvkRT_context::new_command(RTC_RAY_BOUNCES);
        command->put<int>(0, bounces);
        context->post_command(command);
        run();
        // The depth used for tracing stops at 256 while the stored bounce value keeps what was
        // asked: 1000 gives 256 here and 1000 in bounce_values[0].
        EXPECT_EQ(scene->options()->ray_bounces, std::min(bounces, 256)) << bounces;
        EXPECT_EQ(scene->options()->bounce_values[0], bounces);
    }
}

TEST_F(Queue, SepiaTakesTheValueItCarries)
{
    tvkRT_renderer renderer(scene);
    context->attach_renderer(&renderer);
    // Each value is sent twice to tell setting from toggling: a toggle would turn the second 1
    // back into 0.
    for (uint8_t value : {1, 1, 0, 0}) {
        post_byte(RTC_SEPIA, value);
        run();
        EXPECT_EQ(renderer.sepia, value);
    }
    context->attach_renderer(nullptr);
}

TEST_F(Queue, MaterialPatterns)
{
    for (const char* name : {"Car", "Car body", "Carpet", "Chrome"})
        tvk_material_add(scene, tvk_material_create(name));
    struct Case {
        const char* pattern;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {"Car*", {"Car", "Car body", "Carpet"}},
        {"Car", {"Car"}},
        {"*", {"Car", "Car body", "Carpet", "Chrome"}},
        {"Boat", {}},
    };
    for (const Case& c : cases) {
        post(RTC_HIDE_MATERIALS_NAMED, c.pattern);
        // The run asks for a restart only when the pattern hit a material, so "Boat" returns
        // false. "Car*" also takes "Car" itself, as the star may stand for nothing, while plain
        // "Car" must match the whole name.
        EXPECT_EQ(run(), !c.hidden.empty()) << c.pattern;
        std::vector<std::string> hidden;
        for (tvkMaterial* m : scene->materials)
            if (m->flags & 4)
                hidden.push_back(m->name);
        EXPECT_EQ(hidden, c.hidden) << c.pattern;
        // Showing everything again clears flag 4 on the materials, so the next row starts with
        // none hidden.
        post(RTC_SHOW_MATERIALS_NAMED, "*");
        run();
    }
}

TEST_F(Queue, EmptySceneStopsRenderingUntilANewCommand)
{
    // Not yet: too few passes, or too few frames consumed.
    EXPECT_FALSE(run(256));
    EXPECT_EQ(paused, 0);
    context->frames_consumed = 5;
    // The run that pauses still returns false: stopping is not a reason to start the image over.
    // automatic_pause marks this as the processor's own pause, not one that was requested.
    EXPECT_FALSE(run(257));
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(context->automatic_pause, 1);
    // The arrival of a command is what lifts the automatic pause, although the run is given a pass
    // count of 300, above the 257 that paused it.
    post_byte(RTC_GRAPHICS_EFFECTS, 0);
    run(300);
    EXPECT_EQ(context->automatic_pause, 0);
    EXPECT_EQ(paused, 0);
}

TEST_F(Queue, PauseCommandSetsTheRequestedState)
{
    post_byte(RTC_PAUSE, 1);
    run();
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(context->pause_requested, 1);
    post_byte(RTC_PAUSE, 0);
    run();
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(context->pause_requested, 0);
}

TEST_F(Queue, DeferredCommandsRunAfterThePendingOnes)
{
    CallbackLog log;
    struct Arg {
        CallbackLog* log;
        const char* name;
    };
    Arg deferred{&log, "deferred;"}, pending{&log, "pending;"};
    auto callback = [](void* p) -> int {
        auto* arg = static_cast<Arg*>(p);
        arg->log->add(arg->name);
        return 0;
    };
    tvkRT_command* d = tvkRT_context::new_command(RTC_RUN_CALLBACK);
    d->put<void*>(0, reinterpret_cast<void*>(+callback));
    d->put<void*>(8, &deferred);
    // This one is handed over first and still runs second, within the same single run, so the log
    // shows the queue's order and not the order of the calls.
    context->defer_command(d);
    tvkRT_command* p = tvkRT_context::new_command(RTC_RUN_CALLBACK);
    p->put<void*>(0, reinterpret_cast<void*>(+callback));
    p->put<void*>(8, &pending);
    context->post_command(p);
    run();
    EXPECT_EQ(log.text, "pending;deferred;");
}

TEST_F(Queue, HiddenObjectFlags)
{
    tvkObject object(scene);
    struct Case {
        int code;
        int32_t flags;
    };
    const Case cases[] = {
        {RTC_HIDE_OBJECT, tvkOBJECT_HIDDEN},
        {RTC_DELETE_OBJECT, tvkOBJECT_HIDDEN | tvkOBJECT_DELETED},
        {RTC_SHOW_OBJECT, tvkOBJECT_DELETED},
        {RTC_UNDELETE_OBJECT, 0},
    };
    // The rows act on one object and build on each other, so their order matters: showing clears
    // just the hidden bit and leaves deleted set, and undeleting then brings the flags to 0.
    for (const Case& c : cases) {
        tvkRT_command* command = tvkRT_context::new_command(c.code);
        command->target = &object;
        context->post_command(command);
        EXPECT_TRUE(run());
        EXPECT_EQ(object.flags, c.flags) << c.code;
    }
}

namespace
{
// The clock hook is a plain function without arguments, so the time it returns has to live at file
// scope. Tests set it before the call that reads it.
double g_now = 0.0;
double test_clock()
{
    return g_now;
}
} // namespace

TEST_F(Queue, FrameRateFollowsTheMeanInterval)
{
    tvk_set_clock(&test_clock);
    struct Step {
        double now;
        float rate;
    };
    // First update only starts the clock; then the mean of the first intervals, then a
    // running average that weighs the newest interval by 1/16.
    const Step steps[] = {{0.0, 0.0f}, {0.1, 10.0f}, {0.3, 1.0f / 0.15f}, {0.4, 1.0f / (0.4f / 3.0f)}};
    // The steps stay within the plain mean. At 0.3 the intervals are 0.1 and 0.2, mean 0.15, about
    // 6.67 frames a second; at 0.4 three intervals share 0.4 seconds, giving 7.5.
    for (const Step& step : steps) {
        g_now = step.now;
        context->frame_rate_update(1);
        EXPECT_NEAR(context->frame_rate(), step.rate, 1e-3) << step.now;
    }
    // The clock setting outlives the test, so it is cleared here; otherwise later tests would run
    // on a time that stands still.
    tvk_set_clock(nullptr);
}

TEST_F(Queue, IdleLimitPausesUntilWorkArrives)
{
    tvk_set_clock(&test_clock);
    g_now = 100.0;
    context->idle_limit = 2.0f;
    run();
    EXPECT_EQ(paused, 0);
    EXPECT_DOUBLE_EQ(context->idle_deadline, 102.0); // pulled back from "never"
    // 103 lies past the deadline of 100 + 2 = 102, so a run with an empty queue pauses.
    g_now = 103.0;
    run();
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(context->automatic_pause, 1);
    post_byte(RTC_ANIMATION_UPDATE, 1);
    run();
    EXPECT_EQ(paused, 0);
    // The command arrives at 103, and the deadline moves to 103 + 2 = 105 in the same run that
    // lifts the pause.
    EXPECT_DOUBLE_EQ(context->idle_deadline, 105.0);
    tvk_set_clock(nullptr);
}

TEST_F(Queue, AnimationTimeIsKeptForTheFinalRender)
{
    tvkRT_command* command = tvkRT_context::new_command(RTC_ANIMATION_TIME);
    command->put<float>(0, 1.25f);
    context->post_command(command);
    EXPECT_TRUE(run());
    EXPECT_FLOAT_EQ(context->render_parm.animation_set_time, 1.25f);
    // It is the engine's time base too, which motion blur counts from.
    EXPECT_FLOAT_EQ(scene->options()->animation_time, 1.25f);
    // Setting the time starts the image over, as the true result above shows, but it does not
    // count as an unsaved edit of the scene.
    EXPECT_EQ(context->scene_modified, 0);
}

// Assigning materials records what each slot's first material became: B over A, then C over
// B leaves A -> C; the stored pairs of a loaded scene come in at preparation.
TEST_F(Queue, MaterialAssignmentsChainInTheMapping)
{
    tvkMaterial* a = tvk_material_add(scene, new tvkMaterial(), "A");
    tvkMaterial* b = tvk_material_add(scene, new tvkMaterial(), "B");
    tvkMaterial* c = tvk_material_add(scene, new tvkMaterial(), "C");
    ASSERT_TRUE(a && b && c);
    tvkObject object(scene);
    object.materials.push_back({a->id, 0x1});
    // The first command replaces A with B and records A -> B. The second finds B in the slot and
    // must update that entry to A -> C, not add B -> C, which is why the map has one entry.
    for (tvkMaterial* next : {b, c}) {
        tvkRT_command* command = tvkRT_context::new_command(RTC_ASSIGN_MATERIAL);
        command->target = &object;
        command->put<void*>(0, next);
        context->post_command(command);
        EXPECT_TRUE(run());
    }
    EXPECT_EQ(object.materials[0].material_id, c->id);
    const tvkRT_material_map& map = context->material_mapping.map();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "A");
    EXPECT_EQ(map.begin()->second, "C");

    // The stored list is flat, a source name followed by its replacement. Preparing adds this pair
    // to the map without dropping the A entry, hence two.
    options->material_mapping = {"D", "E"};
    context->prepare(scene);
    EXPECT_EQ(context->material_mapping.map().size(), 2u);
}
