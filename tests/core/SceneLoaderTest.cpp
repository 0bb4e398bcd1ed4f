// The scene loader thread over the real render API, and its refusal of a second load.
#include "ContextTestSupport.h"
#include "RecordingApi.h"
#include "VRenderContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <memory>
#include <semaphore>

namespace
{

// Runs scene loads through a VRenderContext, two tests on the real API and two on a RecordingApi,
// and checks the announcements, the load result and the messages. The signal connections made in
// SetUp append one string each to the shared events list, and the tests compare the whole list, so
// order and repeats both count. The calls go in a fixed order: initGeneralApi, loadScene, then
// finishLoad, because the load runs on its own thread and its last part needs this one. Tests that
// check several loads clear events in between.
class SceneLoaderTest : public ContextTest
{
  protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        previousFolder = QDir::currentPath();
        // "startup.bip" is looked for in the current folder.
        QDir::setCurrent(QStringLiteral(VISTREL_TEST_DATA));
        render = std::make_unique<VRenderContext>(context);
        context->setRenderContext(render.get());
        // The direct connection runs the lambda on whichever thread emits newScene. A plain
        // "newScene" entry therefore shows that the signal came from outside the GUI thread; a
        // queued connection would hide that.
        QObject::connect(
            context, &VContext::newScene, context,
            [this] {
                events.push_back(QThread::currentThread() == qApp->thread() ? "newScene (GUI thread)"
                                                                            : "newScene");
            },
            Qt::DirectConnection);
        QObject::connect(render.get(), &VRenderContext::firstFrameRendered,
                         [this] { events.push_back("firstFrame"); });
        QObject::connect(render.get(), &VRenderContext::activateWindow,
                         [this] { events.push_back("activate"); });
    }
    void TearDown() override
    {
        // The context holds a raw pointer, so it must let go before reset destroys the render
        // context.
        context->setRenderContext(nullptr);
        render.reset();
        QDir::setCurrent(previousFolder);
        ContextTest::TearDown();
    }

    // Waits for the loader, then lets its end run on this thread.
    void finishLoad()
    {
        // The wait has to come first: events pumped earlier could find the queue still empty. No
        // event loop runs in a test, so whatever the loader posted here stays undelivered until
        // the next two calls.
        render->waitForSceneLoader();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<VRenderContext> render;
    std::vector<std::string> events;
    QString previousFolder;
};

} // namespace

TEST_F(SceneLoaderTest, LoadAnnouncesTheSceneFromTheLoaderThenTheFirstFrame)
{
    ASSERT_TRUE(render->initGeneralApi());
    render->loadScene(QStringLiteral(VISTREL_TEST_DATA "/box.bip"));
    finishLoad();
    EXPECT_EQ(events, (std::vector<std::string>{"newScene", "firstFrame", "activate"}));
    EXPECT_EQ(render->loadResult(), 0);
    EXPECT_TRUE(render->sceneLoaded());
    EXPECT_TRUE(context->firstFrameRendered());
    EXPECT_TRUE(services.messages.empty());

    // The first frame is announced once per scene opened. (Opening a scene stops the
    // realtime threads first, as the scene-open code does.)
    render->currentApi()->stop_rendering();
    events.clear();
    render->loadScene(QStringLiteral("untitled.bip"));
    finishLoad();
    // The name asked for was "untitled.bip", yet the record holds "startup.bip", which is found
    // through the folder set in SetUp.
    EXPECT_STREQ(render->startupRecord().scene_path, "startup.bip");
    EXPECT_EQ(events, (std::vector<std::string>{"newScene", "activate"}));
    EXPECT_EQ(render->loadResult(), 0);
    render->currentApi()->stop_rendering();
    // Without this reset the load of box.bip still counts as the announced first frame, as the
    // list without "firstFrame" above shows.
    render->resetFirstFrame();
    events.clear();
    render->loadScene(QStringLiteral("untitled.bip"));
    finishLoad();
    EXPECT_EQ(events, (std::vector<std::string>{"newScene", "firstFrame", "activate"}));
    render->shutdownApi();
}

TEST_F(SceneLoaderTest, BrokenSceneShowsTheMessageAndNoFirstFrame)
{
    ASSERT_TRUE(render->initGeneralApi());
    const QString broken = scratchPath(QStringLiteral("broken.bip"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops inside the vertex list with three braces still open, so the header is read
    // but the scene cannot be completed.
    file.write("//---tarvik:tsk:7---\nobject \"a\" { geometry \"triangles\" { \"vertices\" point[] { 1 2 ");
    file.close();

    render->loadScene(broken);
    finishLoad();
    EXPECT_EQ(events, (std::vector<std::string>{"activate"}));
    EXPECT_EQ(render->loadResult(), 10);
    EXPECT_FALSE(render->sceneLoaded());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].title, QStringLiteral("Vistrel Startup Error"));
    EXPECT_TRUE(services.messages[0].text.startsWith(broken)) << services.messages[0].text.toStdString();
    render->shutdownApi();
}

TEST_F(SceneLoaderTest, SecondLoadDuringALoadIsRefused)
{
    // Starting at zero, the semaphore makes the acquire in onLoad block, which holds the first
    // load open while the second is requested.
    std::binary_semaphore release(0);
    RecordingApi* general = nullptr;
    render->setApiFactory([&] {
        auto* api = new RecordingApi;
        // Only the first API built gets the blocking hook. The semaphore is released once, so a
        // second waiting load would never end.
        if (!general) {
            general = api;
            api->onLoad = [&] { release.acquire(); };
        }
        return api;
    });
    ASSERT_TRUE(render->initGeneralApi());
    render->loadScene(QStringLiteral("first.bip"));
    render->loadScene(QStringLiteral("second.bip"));
    EXPECT_STREQ(render->startupRecord().scene_path, "first.bip");
    // This must precede finishLoad, which would otherwise wait for a loader that is itself waiting
    // here.
    release.release();
    finishLoad();
    EXPECT_EQ(general->loadedPaths, (std::vector<std::string>{"first.bip"}));
    EXPECT_EQ(events, (std::vector<std::string>{"newScene", "firstFrame", "activate"}));
}

TEST_F(SceneLoaderTest, FailedStartGivesResultTenWithoutAMessage)
{
    RecordingApi* general = nullptr;
    render->setApiFactory([&] {
        auto* api = new RecordingApi;
        if (!general)
            general = api;
        return api;
    });
    ASSERT_TRUE(render->initGeneralApi());
    // Both 0 and -1 from the start count as failure. Unlike the broken file, the scene is still
    // announced, but no first frame follows.
    for (int result : {0, -1}) {
        // The pointer is set inside the factory, so this relies on initGeneralApi having called
        // it.
        general->startResult = result;
        events.clear();
        render->loadScene(QStringLiteral("car.bip"));
        finishLoad();
        EXPECT_EQ(render->loadResult(), 10) << result;
        EXPECT_EQ(events, (std::vector<std::string>{"newScene", "activate"}));
    }
    EXPECT_TRUE(services.messages.empty());
}
