// The render context: API start-up, frame poll, pause, resolution, performance mode,
// start-up errors and network sessions.
#include "ContextTestSupport.h"
#include "RecordingApi.h"
#include "TeskMessages.h"
#include "VFinalRenderContext.h"
#include "VRenderContext.h"
#include "runtime/tvk_messages.h"
#include "VRender_parm.h"
#include "tvkMaterial_manager.h"

#include <QDir>

#include <memory>

namespace
{

// Runs a VRenderContext on RecordingApi fakes, so a test reads back what the context started,
// paused, resized or wrote. The factory installed in SetUp notes each API it hands out; after one
// successful initGeneralApi the first is the general API and the second the preview API. Tests
// start the API themselves, because some need the state before a start, a failing start or several
// starts. Poll ticks are run by hand, so no test waits for a timer.
class RenderContextTest : public ContextTest
{
  protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        render = std::make_unique<VRenderContext>(context);
        context->setRenderContext(render.get());
        // The lambda captures this and appends to the fixture's list, in creation order; general()
        // and preview() rely on that order. Two tests below install a factory of their own to
        // control what init returns.
        render->setApiFactory([this] {
            auto* api = new RecordingApi;
            made.push_back(api);
            return api;
        });
    }
    void TearDown() override
    {
        // Unregisters the render context before destroying it, so the context is not left with a
        // pointer to a dead object. The base fixture is torn down last, in the reverse of SetUp.
        context->setRenderContext(nullptr);
        render.reset();
        ContextTest::TearDown();
    }

    // at() throws if the factory has not been called often enough, so using these before a
    // successful start fails the test instead of reading past the end. The index counts from the
    // first start of the test, not the latest.
    RecordingApi* general() const { return made.at(0); }
    RecordingApi* preview() const { return made.at(1); }

    // Runs one poll tick the way the timer does.
    void tick() { QMetaObject::invokeMethod(render.get(), "onNewFrameTimeout", Qt::DirectConnection); }

    std::unique_ptr<VRenderContext> render;
    // Entries are not removed when shutdownApi frees the APIs, so a pointer read from here is good
    // only until the next shutdown.
    std::vector<RecordingApi*> made; // owned by the render context
};

} // namespace

TEST_F(RenderContextTest, GeneralApiStartsWithItsRecordAndThePreviewApiPaused)
{
    int initialized = 0;
    // Connected before the start because the signal is emitted from within initGeneralApi. Two
    // APIs are made, yet it is expected once.
    QObject::connect(render.get(), &VRenderContext::apiInitialized, [&] { ++initialized; });
    // The count has to be set before the start: it reaches the engine in the init parameters,
    // checked below as 3.
    render->setThreadCount(3);
    ASSERT_TRUE(render->initGeneralApi());

    // Fatal on purpose: the checks that follow index both entries.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(initialized, 1);
    EXPECT_TRUE(render->apiActive());
    EXPECT_EQ(render->currentApi(), general());
    EXPECT_EQ(general()->scenePathAtInit, "startup.bip");
    EXPECT_EQ(general()->initParm.thread_count, 3);
    EXPECT_EQ(general()->initParm.level, 5);
    EXPECT_EQ(general()->initParm.verbosity, 2) << "the verbose flag starts set";
    EXPECT_STREQ(general()->initParm.version_text, "5.0");
    EXPECT_EQ(general()->initParm.direct_mode, 0);

    EXPECT_EQ(preview()->loadedPaths, (std::vector<std::string>{"<record>"}));
    EXPECT_EQ(preview()->scenePathAtInit, "startup.bip");
    EXPECT_EQ(preview()->initParm.second_folder, nullptr);
    EXPECT_EQ(preview()->starts, 1);
    // Each pair holds the two flags of one pause call. The preview API is started first and then
    // paused with {true, false}, while a pause through setRenderPaused is logged as {true, true}
    // further down.
    EXPECT_EQ(preview()->pauseCalls, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_TRUE(preview()->is_paused());

    ASSERT_NE(render->renderOutput(), nullptr);
    EXPECT_EQ(render->renderOutput()->width, 800);
    EXPECT_EQ(render->renderOutput()->height, 600);
    ASSERT_NE(context->materialManager(), nullptr);
    EXPECT_EQ(context->materialManager()->render_api(), general());

    // The manager hands its edits back to this API, so it goes before the API does.
    render->shutdownApi();
    EXPECT_EQ(context->materialManager(), nullptr);
}

// The next render's settings are written through the render context: a change is stored and
// announced once, the value held changes nothing, and without a record (the API shut down)
// nothing is written at all.
TEST_F(RenderContextTest, TheNextRendersSettingsChangeThroughItsSetters)
{
    ASSERT_TRUE(render->initGeneralApi());
    int announced = 0;
    QObject::connect(render.get(), &VRenderContext::renderOutputChanged, [&] { ++announced; });
    VFinalRenderContext* next = render->finalRender();
    // set() names the field by a pointer to member and returns whether the value changed. The
    // third call repeats 11, so it returns false and the signal count stays at 2.
    EXPECT_TRUE(next->set(&VRender_parm::ray_bounces, 11));
    EXPECT_TRUE(next->set(&VRender_parm::file_name, std::string("shot.1.jpg")));
    EXPECT_FALSE(next->set(&VRender_parm::ray_bounces, 11));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(render->renderOutput()->ray_bounces, 11);
    EXPECT_EQ(render->renderOutput()->file_name, "shot.1.jpg");

    // A copy, so the edits to width and pass_depth reach the live record only through setSettings.
    VRender_parm whole = *render->renderOutput();
    whole.width = 1024;
    whole.pass_depth = true;
    // Kept from before the write to show that the record stays at the same address; code holding
    // this pointer goes on seeing current values.
    const VRender_parm* record = render->renderOutput();
    next->setSettings(whole);
    EXPECT_EQ(render->renderOutput(), record) << "the record is written, not replaced";
    EXPECT_EQ(record->width, 1024);
    EXPECT_TRUE(record->pass_depth);
    // Two fields changed in one setSettings call, but it is announced once: 2 becomes 3.
    EXPECT_EQ(announced, 3);

    render->shutdownApi();
    // From here the record pointer above must not be read, as the record is gone with the API.
    // Both setters have to cope with that: set() reports false and setSettings does nothing.
    ASSERT_EQ(render->renderOutput(), nullptr);
    EXPECT_FALSE(next->set(&VRender_parm::ray_bounces, 12));
    next->setSettings(whole);
    EXPECT_EQ(render->renderOutput(), nullptr);
    EXPECT_EQ(announced, 3);
}

TEST_F(RenderContextTest, StartUpErrorsAreShownOnceAndFailTheStart)
{
    // Replaces the fixture's factory. The result is set before the API is returned, since the
    // context calls init on it afterwards.
    render->setApiFactory([this] {
        auto* api = new RecordingApi;
        api->initResult = 7;
        made.push_back(api);
        return api;
    });
    EXPECT_FALSE(render->initGeneralApi());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].title, QStringLiteral("Vistrel Startup Error"));
    EXPECT_EQ(services.messages[0].text, QStringLiteral("Failed initializing Vistrel API"));
    EXPECT_EQ(made.size(), 1u) << "no preview API after a failed start";
    render->shutdownApi();

    // Once a start has succeeded, later failures are not shown.
    int code = 0;
    // Captures code by reference, so assigning to it later changes how the next start ends without
    // another factory. These APIs are not added to made, so general() does not name them.
    render->setApiFactory([&] {
        auto* api = new RecordingApi;
        api->initResult = code;
        return api;
    });
    ASSERT_TRUE(render->initGeneralApi());
    render->shutdownApi();
    code = 2;
    // The start still reports failure to its caller; only the message is left out, so the count
    // stays at the 1 from the first failure.
    EXPECT_FALSE(render->initGeneralApi());
    EXPECT_EQ(services.messages.size(), 1u);
}

// Checks the whole wording for each code, with a scene other than the start-up scene loaded. That
// matters for codes 4 and 10, which end the program when the start-up scene itself is the broken
// one.
TEST_F(RenderContextTest, StartupErrorMessagesByCode)
{
    struct Case {
        int code;
        QString text;
    };
    // The record names "box.bip", so codes 4 and 10 show their message and go on.
    const std::vector<Case> cases = {
        {2, "Failed initializing Vistrel"},
        {3, "Failed initializing Vistrel. Incompatible render version."},
        {4, "Cannot open file box.bip"},
        {7, "Failed initializing Vistrel API"},
        {9, "box.bip is broken and contains invalid data. Loading blank scene instead."},
        {10, "box.bip is broken and contains invalid data. Loading blank scene instead."},
        {11, "Unsupported version. You need a newer release of Vistrel to open this file."},
        {1, "Could not initialize Vistrel: the render engine is not running."},
        {5,
         "box.bip is empty or its scene could not be prepared for rendering. Loading blank scene instead."},
        {12, "box.bip is not a Vistrel scene file."},
        {15, "box.bip is a request to import a model, not a scene. Use File > Import to open it."},
        {13, "Could not initialize Vistrel (set-up code 13)"},
    };
    render->initGeneralApi();
    render->loadScene(QStringLiteral("box.bip"));
    // Loading goes on in the background, so the record may not name box.bip until the loader is
    // done, and the messages quote that name.
    render->waitForSceneLoader();
    // Drops whatever the start and the load reported, so that the total after the loop equals the
    // number of cases: one message per code.
    services.messages.clear();
    for (const Case& c : cases) {
        render->showStartupError(c.code);
        ASSERT_FALSE(services.messages.empty());
        EXPECT_EQ(services.messages.back().text, c.text) << c.code;
    }
    EXPECT_EQ(services.messages.size(), cases.size());
    // Code 0 means no error and must add nothing.
    render->showStartupError(0);
    EXPECT_EQ(services.messages.size(), cases.size());
    render->showStartupError(6);
    EXPECT_TRUE(services.messages.back().text.endsWith(QLatin1String(VRenderContext::kSupportAddress)));
}

// No other scene is loaded after the start, so the record still names startup.bip and there is
// nothing to fall back to: codes 4 and 10 must exit instead of going on.
TEST_F(RenderContextTest, BrokenStartupSceneEndsTheProgram)
{
    ASSERT_TRUE(render->initGeneralApi());
    for (int code : {4, 10}) {
        services.messages.clear();
        // The exit arrives here as an ExitCalled exception, which skips the ADD_FAILURE line.
        // Reaching that line means showStartupError returned.
        try {
            render->showStartupError(code);
            ADD_FAILURE() << "went on after code " << code;
        } catch (const ExitCalled& exit) {
            EXPECT_EQ(exit.code, -1);
        }
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(
            services.messages[0].text,
            QStringLiteral("Could not initialize Vistrel.\nThe startup file, startup.bip, is missing or "
                           "unreadable.\nPlease reinstall Vistrel to correct this issue."));
    }
}

TEST_F(RenderContextTest, PollIntervalsDoubleUpTo640AndRestart)
{
    std::vector<int> emitted;
    QObject::connect(render.get(), &VRenderContext::check_for_new_frame,
                     [&](int interval) { emitted.push_back(interval); });
    // Notes the interval in force before each tick, so the list starts with the current value and
    // the doubling shows up in the next entry.
    auto run = [&](int ticks) {
        std::vector<int> seen;
        for (int i = 0; i < ticks; ++i) {
            seen.push_back(render->pollInterval());
            tick();
        }
        return seen;
    };
    // Inactive: the timer doubles but nothing is announced.
    EXPECT_EQ(run(7), (std::vector<int>{20, 40, 80, 160, 320, 640, 640}));
    // Ticks before the API starts double the interval from 20 to 640 but emit no signal.
    EXPECT_TRUE(emitted.empty());

    ASSERT_TRUE(render->initGeneralApi());
    render->restartFramePoll(5, false);
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(run(9), (std::vector<int>{5, 10, 20, 40, 80, 160, 320, 640, 640}));
    // The signal carries the interval that has just run out, not the doubled one, so the list
    // equals what run() saw.
    EXPECT_EQ(emitted, (std::vector<int>{5, 10, 20, 40, 80, 160, 320, 640, 640}));

    emitted.clear();
    // With true as second argument the poll is announced at once, still with the old 640, and only
    // then does the interval become 10.
    render->restartFramePoll(10, true);
    EXPECT_EQ(emitted, (std::vector<int>{640})) << "an immediate poll at the old interval";
    EXPECT_EQ(render->pollInterval(), 10);
    render->restartFramePoll(8, false);
    // 640 is a limit for doubling, not a value to clamp to: 8 doubles six times to 512, and since
    // 1024 would pass 640 it stays at 512.
    EXPECT_EQ(run(8), (std::vector<int>{8, 16, 32, 64, 128, 256, 512, 512}));
}

TEST_F(RenderContextTest, ResolutionPauseAndPreviewFrames)
{
    ASSERT_TRUE(render->initGeneralApi());
    int changes = 0, pauses = 0;
    QObject::connect(render.get(), &VRenderContext::realtimeResolutionChanged, [&] { ++changes; });
    QObject::connect(render.get(), &VRenderContext::renderPaused, [&] { ++pauses; });

    // An empty size is ignored altogether, without a signal.
    render->setRealtimeResolution(0, 0);
    EXPECT_EQ(changes, 0);
    render->setRealtimeResolution(640, 480);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(general()->resolutionCalls, 0) << "not before the resolution was applied";
    // Until this is set, a new size is announced but not passed on to the API. Afterwards 320 x
    // 200 goes to the API and to the stored size as well.
    render->setResolutionApplied(true);
    render->setRealtimeResolution(320, 200);
    EXPECT_EQ(general()->resolution[0], 320);
    EXPECT_EQ(general()->resolution[1], 200);
    EXPECT_EQ(services.storedWidth, 320);
    EXPECT_EQ(services.storedHeight, 200);

    render->setRenderPaused(true);
    // Repeating the same state must neither emit the signal nor call the API again, hence one
    // pause call and one signal.
    render->setRenderPaused(true);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(general()->pauseCalls, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_TRUE(context->realtimePaused());
    render->setRenderPaused(false);
    EXPECT_EQ(pauses, 2);
    EXPECT_FALSE(general()->is_paused());

    render->setPreviewFrameMode(true);
    // Fatal because back() on an empty vector is undefined.
    ASSERT_FALSE(general()->writes.empty());
    EXPECT_EQ(general()->writes.back().mask, uint32_t(RTSET_FAST_UPDATES));
    EXPECT_EQ(general()->state.fast_updates, 1);
}

TEST_F(RenderContextTest, PerformanceModeSwapsSevenValuesAndRestoresThem)
{
    ASSERT_TRUE(render->initGeneralApi());
    RecordingApi* api = general();
    // All the values start switched on, and the bounces at 7, so that each one visibly changes
    // both when the mode goes on and when it goes off.
    api->state.sharp_shadows = 1;
    api->state.ground_shadows = 1;
    api->state.global_illumination = 1;
    api->state.ground_reflections = 1;
    api->state.ground_illumination = 1;
    api->state.ray_bounces = 7;
    api->focusedCaustics = true;
    std::vector<std::pair<int, bool>> bounces;
    std::vector<bool> modes;
    QObject::connect(render.get(), &VRenderContext::rayBounceUpdated, [&](int value, bool dialog) {
        bounces.push_back({value, dialog});
    });
    QObject::connect(render.get(), &VRenderContext::performanceModeChanged,
                     [&](bool on) { modes.push_back(on); });

    render->setPerformanceMode(true);
    // Compared as a whole, so a setting too many or too few in the write fails. Focused caustics
    // is checked through the separate extra argument.
    EXPECT_EQ(api->writes.back().mask, 0x80046038u);
    EXPECT_EQ(api->writes.back().extra, int(RTX_FOCUSED_CAUSTICS));
    // The five flags hold 0 or 1, so a sum of 0 means that every one is off.
    EXPECT_EQ(api->state.sharp_shadows + api->state.ground_shadows + api->state.global_illumination +
                  api->state.ground_reflections + api->state.ground_illumination,
              0);
    EXPECT_FALSE(api->focusedCaustics);
    EXPECT_EQ(api->state.ray_bounces, 2);
    EXPECT_EQ(api->waits, 1);

    // If the repeated call saved the values again, it would keep the reduced ones, and switching
    // off would bring back 2 bounces instead of 7.
    render->setPerformanceMode(true); // no change
    render->setPerformanceMode(false);
    EXPECT_EQ(api->state.sharp_shadows, 1);
    EXPECT_EQ(api->state.ground_shadows, 1);
    EXPECT_EQ(api->state.global_illumination, 1);
    EXPECT_EQ(api->state.ground_reflections, 1);
    EXPECT_EQ(api->state.ground_illumination, 1);
    EXPECT_TRUE(api->focusedCaustics);
    EXPECT_EQ(api->state.ray_bounces, 7);
    EXPECT_EQ(modes, (std::vector<bool>{true, false}));
    // Bounces are announced both ways, 2 on entering and 7 on leaving, each with the dialog flag
    // set.
    EXPECT_EQ(bounces, (std::vector<std::pair<int, bool>>{{2, true}, {7, true}}));
}

TEST_F(RenderContextTest, NetworkSessionSwapsTheApiAndRestoresThePausedState)
{
    ASSERT_TRUE(render->initGeneralApi());
    RecordingApi* local = general();
    // Set on the fake directly, so the session finds an API that is already paused and has to
    // bring that state back at the end.
    local->paused = true;
    local->resolution[0] = 640;
    local->resolution[1] = 360;
    // Lives on the stack: the render context may use it during the session but must not delete it,
    // and the session ends before it goes out of scope.
    RecordingApi network;
    int changes = 0;
    QObject::connect(render.get(), &VRenderContext::rtApiChanged, [&] { ++changes; });

    render->onNetworkRTSessionStarted(&network);
    EXPECT_EQ(render->currentApi(), &network);
    EXPECT_EQ(context->realtimeApi(), &network);
    EXPECT_TRUE(render->networkSession());
    // The session's frames are 8-bit only: the view leaves its float path while it runs.
    EXPECT_FALSE(render->gpuDisplayEnabled());
    // The session's API takes over the local view's size, 640 x 360, and is started by the
    // context.
    EXPECT_EQ(network.resolution[0], 640);
    EXPECT_EQ(network.resolution[1], 360);
    EXPECT_EQ(network.starts, 1);
    EXPECT_FALSE(local->is_paused()) << "the local API runs while the session does";
    EXPECT_EQ(render->localApi(), local);

    render->onNetworkRTSessionEnded();
    EXPECT_EQ(render->currentApi(), local);
    EXPECT_TRUE(render->gpuDisplayEnabled());
    EXPECT_FALSE(render->networkSession());
    // Paused again because it was paused before the session, although it ran in between.
    EXPECT_TRUE(local->is_paused());
    EXPECT_EQ(changes, 2);
}

TEST_F(RenderContextTest, EngineMessagesReachTheSinkWhileTheContextLives)
{
    QStringList texts;
    QObject::connect(render->messageSink(), &TeskMessages::newLogEntry, [&](LogEntry* entry) {
        texts.append(entry->text);
        // The slot owns the entry it receives and has to free it.
        delete entry;
    });
    // The render context already exists here, but its sink receives engine messages only once the
    // API has started, so this text is not expected.
    tvk_critical("before\n");
    ASSERT_TRUE(render->initGeneralApi());
    tvk_critical("during\n");
    render.reset();
    context->setRenderContext(nullptr);
    tvk_critical("after\n"); // the engine's own sink again: no dangling receiver
    EXPECT_EQ(texts, QStringList{QStringLiteral("during\n")});
}

// The views repaint while the API shuts down (they hear apiShutdown, then pending events run):
// the realtime threads are stopped before that, once, whether the quit stopped them already or
// the shutdown does.
TEST_F(RenderContextTest, ShutdownStopsTheRenderThreadsOnceBeforeTheViewsHearOfIt)
{
    for (const bool stoppedByTheQuit : {true, false}) {
        SCOPED_TRACE(stoppedByTheQuit ? "stopped first" : "stopped by the shutdown");
        ASSERT_TRUE(render->initGeneralApi());
        RecordingApi* api = made.back() == preview() ? general() : made.back();
        // -1 tells a signal that never came from one that came before any stop, which would give
        // 0.
        int stopsWhenAnnounced = -1;
        // Copies the count while the API still exists, since it is freed by the time shutdownApi
        // returns. The lambda refers to locals of this round, so it is disconnected before the
        // round ends.
        const QMetaObject::Connection heard = QObject::connect(render.get(), &VRenderContext::apiShutdown,
                                                               [&] { stopsWhenAnnounced = api->stops; });
        if (stoppedByTheQuit) {
            render->stopRenderThreads();
            EXPECT_EQ(api->stops, 1);
        }
        render->shutdownApi(); // frees the API
        QObject::disconnect(heard);
        // Still 1 in the round where stopRenderThreads ran first: the shutdown must not stop the
        // threads a second time.
        EXPECT_EQ(stopsWhenAnnounced, 1);
    }
}
