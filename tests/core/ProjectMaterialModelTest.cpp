// The in-project material thumbnails over a loaded scene with a render API whose preview
// paints a known colour: the pixmap the model keeps, the merging of requests, what a running
// batch does with new requests, stopping, the fill limit, and the scene life cycle.
#include "VProjectMaterialModel.h"

#include "VContext.h"
#include "VRenderContext.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "scene/tvk_material.h"
#include "tvkRT_init_parm.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{

// The preview paints every pixel R 255, G 0, B 0, A 128. A closed gate holds the worker
// inside its render until the test opens it.
class PaintingApi : public tvkRT_drained_api
{
  public:
    // Starting and ending a preview succeed without touching the engine, so what reaches the model
    // depends only on the painting below.
    bool begin_material_preview(int) override { return true; }
    bool end_material_preview() override { return true; }
    bool render_material_preview(tvkMaterial* material, int width, int height, unsigned char* rgba) override
    {
        {
            // The id is recorded before the wait, so renderedIds() already includes a material
            // whose render is still held. Waiting releases the mutex, which lets the test's thread
            // call openGate() or renderedIds() meanwhile.
            std::unique_lock<std::mutex> lock(mutex);
            rendered.push_back(material->id);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [this] { return !gateClosed; });
        }
        for (int pixel = 0; pixel < width * height; ++pixel) {
            rgba[pixel * 4 + 0] = 255;
            rgba[pixel * 4 + 1] = 0;
            rgba[pixel * 4 + 2] = 0;
            rgba[pixel * 4 + 3] = 128;
        }
        return true;
    }
    // Has to be called before the request it should hold; a render that has already passed the
    // wait is not stopped.
    void closeGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateClosed = true;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateClosed = false;
        changed.notify_all();
    }
    // The count runs over the whole life of this object and is never reset, so 1 means the first
    // render since the fixture was built. There is no time limit.
    void waitUntilEntered(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this, count] { return entered >= count; });
    }
    std::vector<int> renderedIds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return rendered;
    }

  private:
    // Guards the three values below, which the worker and the test's thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    bool gateClosed = false;
    int entered = 0;
    std::vector<int> rendered;
};

// A scene of `objects` quads; object i wears material i, except that the last `shared`
// objects wear the material of the object before them.
QString writeScene(const QTemporaryDir& folder, int objects, int shared)
{
    QString text = QStringLiteral("//---tarvik:tsk:7---\ngroup \"Parts\" {\n");
    for (int i = 1; i <= objects; ++i) {
        // With 51 objects and 1 shared, object 51 exceeds 50 and wears material 50, leaving 50
        // distinct materials. With none shared the condition never holds and each object has its
        // own.
        const int material = i > objects - shared ? objects - shared : i;
        text += QStringLiteral("  object \"Part %1\" {\n    id %2\n"
                               "    geometry \"triangles\" {\n"
                               "      \"vertices\" point[] { 0 0 0  1 0 0  1 1 0 }\n"
                               "      \"triangles\" int[] { 0 1 2 }\n    }\n")
                    .arg(i)
                    .arg(5000 + i);
        // A material is defined in the object whose number it carries and referred to by name
        // afterwards. The sharing objects come last, so the definition precedes its uses in the
        // text.
        if (material == i)
            text += QStringLiteral("    #define material \"M%1\" {\n      shader \"tvk_plastic\" {\n      }\n"
                                   "      id %1\n    }\n")
                        .arg(i);
        else
            text += QStringLiteral("    material \"M%1\"\n").arg(material);
        text += QStringLiteral("  }\n");
    }
    text += QStringLiteral("}\n");
    const QString path = folder.filePath(QStringLiteral("many.bip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The file is flushed and closed when the QFile goes out of scope at the return, before the
    // caller loads it. A later call with the same folder overwrites it.
    file.write(text.toUtf8());
    return path;
}

class ProjectMaterialModelTest : public testing::Test
{
  protected:
    void SetUp() override { load(VISTREL_TEST_DATA "/mat.bip"); }
    // The context is shared by the whole process, while the API and the scene manager are members
    // of this fixture. The model goes first, then the context's pointers are cleared, and the API
    // exits only after its queued commands have finished.
    void TearDown() override
    {
        model.reset();
        context->setSceneManager(nullptr);
        context->setRealtimeApi(nullptr);
        api.wait_for_commands();
        api.exit();
    }
    // The model is created last because it is built on the context, which must by then hold the
    // API and the filled scene. A failed ASSERT leaves only this function, not the test that
    // called it.
    void load(const QString& path)
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(path.toUtf8().constData()), 0);
        context->setRealtimeApi(&api);
        context->setSceneManager(&scene);
        scene.set_render_api(&api);
        scene.rebuild_tree();
        model = std::make_unique<VProjectMaterialModel>(context);
    }
    // Takes things down in the reverse order of load(): the model, then the nodes, then the
    // engine's scene, with a wait around the clearing so that no queued command overlaps it. The
    // API is shut down because load() initialises it again.
    void reload(const QString& path)
    {
        model.reset();
        scene.clear_nodes();
        api.wait_for_commands();
        api.clear_scene();
        api.wait_for_commands();
        api.exit();
        load(path);
    }
    // Runs the event loop until the model has closed `count` progress displays.
    void runUntilClosed(QSignalSpy& closed, int count)
    {
        // Blocks between events and has no time limit, so a count higher than the number of
        // batches that finish would hang the test.
        while (closed.count() < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    VContext* context = VContext::instance();
    PaintingApi api;
    tvkScene_manager scene{context};
    std::unique_ptr<VProjectMaterialModel> model;
};

TEST_F(ProjectMaterialModelTest, ThumbnailHoldsThePaintedPixelsAndRequestsOfOnePassRenderOnce)
{
    QSignalSpy closed(model.get(), &VProjectMaterialModel::closeProgress);
    QSignalSpy updated(model.get(), &VProjectMaterialModel::materialUpdated);
    // Both requests arrive before the event loop runs, so they fall into one batch and material 2
    // is rendered a single time.
    model->requestThumbnail(2);
    model->requestThumbnail(2);
    runUntilClosed(closed, 1);
    EXPECT_EQ(api.renderedIds(), std::vector<int>{2});
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.at(0).at(0).toInt(), 2);
    QPixmap* thumbnail = model->thumbnail(2);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->size(), QSize(128, 128));
    // This format stores colour without the alpha multiplied in. A premultiplied image would hold
    // 128 for red at alpha 128, so the comparison is made after the conversion.
    const QImage image = thumbnail->toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QPoint at : {QPoint(0, 0), QPoint(64, 64), QPoint(127, 127)})
        EXPECT_EQ(image.pixel(at), qRgba(255, 0, 0, 128)) << at.x() << "," << at.y();
    EXPECT_FALSE(model->isRendering());
}

TEST_F(ProjectMaterialModelTest, AnIdBeingRenderedIsNotQueuedAgainAndOthersFollowTheBatch)
{
    QSignalSpy closed(model.get(), &VProjectMaterialModel::closeProgress);
    QSignalSpy opened(model.get(), &VProjectMaterialModel::openProgress);
    api.closeGate();
    model->renderThumbnails({1});
    // Without this wait the second request could come before material 1 is in the worker, and the
    // test would no longer cover an id that is being rendered.
    api.waitUntilEntered(1);
    model->renderThumbnails({1, 3});
    EXPECT_EQ(model->pendingThumbnails(), QSet<int>{3});
    EXPECT_TRUE(opened.isEmpty()) << "a batch of one shows no progress";
    api.openGate();
    // Two closings are expected: one for the batch with material 1, and one for the batch that
    // picks up the pending 3 by itself.
    runUntilClosed(closed, 2);
    EXPECT_EQ(api.renderedIds(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(model->pendingThumbnails().isEmpty());
}

TEST_F(ProjectMaterialModelTest, StoppingMarksTheViewStaleAndKeepsThePendingIds)
{
    QObject view;
    model->registerView(&view);
    api.closeGate();
    model->refreshMaterials(&view, false); // clears the flag and starts the batch of missing ones
    EXPECT_FALSE(model->viewNeedsRefresh(&view));
    api.waitUntilEntered(1);
    model->renderThumbnails({99});
    // The gate is opened before the stop, since a worker held inside its render could not finish.
    // The checks after stopRendering() run no event loop, so the batch must have ended by the time
    // it returns.
    api.openGate();
    QSignalSpy closed(model.get(), &VProjectMaterialModel::closeProgress);
    model->stopRendering(&view);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(model->isRendering());
    EXPECT_TRUE(model->viewNeedsRefresh(&view));
    // Id 99 was requested while the batch ran and never started; a stop must not lose it.
    EXPECT_TRUE(model->pendingThumbnails().contains(99));
}

TEST_F(ProjectMaterialModelTest, FillLimitCountsEachMaterialOnceAndShowAllHoldsUntilTheSceneUpdates)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        int objects;
        int shared;
        int distinct;
        bool prompts;
    };
    // The two cases sit on either side of the limit with the same 51 objects: 50 distinct
    // materials are filled without asking, 51 bring up the prompt. Counting objects instead of
    // materials would prompt in both.
    for (const Case& c : {Case{51, 1, 50, false}, Case{51, 0, 51, true}}) {
        reload(writeScene(folder, c.objects, c.shared));
        ASSERT_EQ(int(model->usedMaterialIds().size()), c.distinct);
        QObject view;
        model->registerView(&view);
        QSignalSpy prompt(model.get(), &VProjectMaterialModel::promptToViewInprojectMaterials);
        QSignalSpy updated(model.get(), &VProjectMaterialModel::materialUpdated);
        model->refreshMaterials(&view, false);
        EXPECT_EQ(prompt.count(), c.prompts ? 1 : 0) << c.distinct;
        EXPECT_EQ(model->viewNeedsRefresh(&view), c.prompts) << c.distinct;
        // Read right after the call, with no event loop in between: a permitted fill announces
        // each distinct material at once, a prompted one announces nothing and leaves the view
        // marked for refresh.
        EXPECT_EQ(updated.count(), c.prompts ? 0 : c.distinct) << c.distinct;
        if (!c.prompts)
            continue;
        EXPECT_EQ(prompt.at(0).at(0).toInt(), 51);
        model->refreshMaterials(&view, true);
        // A plain refresh after the user chose to show all must not ask again.
        model->refreshMaterials(&view, false);
        EXPECT_EQ(prompt.count(), 1) << "show all holds";
        // This scheduler runs its job immediately, so the scene update happens inside
        // setHasRenderedFrame() and the next refresh already sees the choice forgotten.
        model->setSceneSettleScheduler([](std::function<void()> run) { run(); });
        model->setHasRenderedFrame();
        model->refreshMaterials(&view, false);
        EXPECT_EQ(prompt.count(), 2) << "a scene update asks again";
    }
}

TEST_F(ProjectMaterialModelTest, ManyShownFramesScheduleOneSceneUpdatePerApiLifetime)
{
    VRenderContext render(context);
    context->setRenderContext(&render);
    // The model from SetUp() was built before the context had a render context, so a new one is
    // made that can follow its signals.
    model = std::make_unique<VProjectMaterialModel>(context);
    std::vector<std::function<void()>> scheduled;
    // Jobs are collected, not run, which lets the test count them and choose when the update takes
    // place.
    model->setSceneSettleScheduler([&scheduled](std::function<void()> run) { scheduled.push_back(run); });
    QSignalSpy refreshed(model.get(), &VProjectMaterialModel::refreshView);
    for (int frame = 0; frame < 5; ++frame)
        render.emitUpdateDisplay();
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled.front()();
    EXPECT_EQ(refreshed.count(), 1);
    // The shutdown clears the mark that a frame was seen, so the first frame afterwards schedules
    // again and the second does not: one job before plus one after gives 2.
    emit render.apiShutdown();
    EXPECT_FALSE(model->renderedFrameSeen());
    render.emitUpdateDisplay();
    render.emitUpdateDisplay();
    EXPECT_EQ(scheduled.size(), 2u) << "a new API lifetime schedules once more";
    // The model is dropped while the render context and the list captured by its scheduler still
    // exist; both are locals of this test.
    model.reset();
    context->setRenderContext(nullptr);
}

} // namespace
