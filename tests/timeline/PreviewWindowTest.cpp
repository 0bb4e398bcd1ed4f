// The animation preview dialog, offscreen: frames from a frame source, the encoder through a
// recording script beside the program, a recording player, and the user's answers from a script.
#include "ContextTestSupport.h"
#include "PreviewTestSupport.h"
#include "VPreviewFrames.h"
#include "VPreviewWindow.h"
#include "VRenderContext.h"
#include "VTimelineSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{

// The preview over a frame source: a work area of 0.25 s at 10 frames a second, a realtime
// view of 1920 x 1080, one new realtime frame per preview frame, and the recording encoder
// script, which makes a small stand-in video.
class PreviewWindowTest : public PreviewTest<ContextTest, FrameSourceApi>
{
  protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        configuration.maxPreviewFrames = 0;
        timeline->setWorkAreaEnd(0.25f);
        render->setResolutionApplied(true);
        render->setRealtimeResolution(1920, 1080);
        ASSERT_TRUE(saves.isValid());
        useEncoder(QStringLiteral("echo video > \"$last\""));
        VPreviewWindow::setFolderOpener([this](const QUrl& url) { openedFolders << url; });
    }
    void TearDown() override
    {
        VPreviewWindow::setFolderOpener({});
        PreviewTest::TearDown();
    }

    bool encoderRan() const
    {
        return QFile::exists(QDir(records.path()).filePath(QStringLiteral("args.txt")));
    }

    QTemporaryDir saves;
    QList<QUrl> openedFolders;
};

} // namespace

TEST_F(PreviewWindowTest, EachPreviewFrameWaitsForOneMoreRealtimeFrameThanTheLimit)
{
    struct Case {
        int limit;
        int realtimeFramesPerFrame;
    };
    for (const Case& c : {Case{8, 9}, Case{0, 1}}) {
        configuration.maxPreviewFrames = c.limit;
        api->handedOut = 0;
        const int countBefore = context->sceneCounter();
        runPreview();
        // Three preview frames (0, 0.1 and 0.2 s; the work area ends at 0.25 s).
        EXPECT_EQ(api->handedOut, 3 * c.realtimeFramesPerFrame) << c.limit;
        EXPECT_EQ(context->sceneCounter() - countBefore, 3 * c.realtimeFramesPerFrame) << c.limit;
        EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(3)) << c.limit;
        window.reset();
    }
}

TEST_F(PreviewWindowTest, FramesAreRenderedSmallAndTheRendererIsGivenBackItsState)
{
    timeline->setCurrentSec(0.7f);
    render->setPreviewFrameMode(true);
    render->setGpuDisplay(false);
    // Keep the first frame's picture for a reading of its own.
    useEncoder(QStringLiteral("cp img_0.jpg '%1/first.jpg'; echo video > \"$last\"").arg(records.path()));
    runPreview();

    EXPECT_EQ(QImageReader(QDir(records.path()).filePath(QStringLiteral("first.jpg"))).size(),
              QSize(600, 336));
    EXPECT_EQ(api->resolution[0], 1920);
    EXPECT_EQ(api->resolution[1], 1080);
    EXPECT_EQ(QSize(render->realtimeWidth(), render->realtimeHeight()), QSize(1920, 1080));
    EXPECT_TRUE(render->previewFrameMode());
    EXPECT_FALSE(render->gpuDisplayEnabled());
    EXPECT_EQ(timeline->currentFrame(), 7);
    EXPECT_FALSE(context->busy());
    EXPECT_EQ(player->widget->size(), QSize(640, 360));
}

TEST_F(PreviewWindowTest, FloatFramesBecomePicturesThroughTheImageAdjustment)
{
    struct Case {
        float value, brightness, gamma;
        int grey;
    };
    // 0.5^(1/2.2) x 255 = 186.08; (2 x 0.2)^(1/1) x 255 = 102.
    for (const Case& c : {Case{0.5f, 1.0f, 2.2f, 186}, Case{0.2f, 2.0f, 1.0f, 102}}) {
        api->value = c.value;
        api->state.brightness = c.brightness;
        api->state.gamma = c.gamma;
        runPreview();
        const QImage shown = window->frameLabel()->pixmap().toImage();
        ASSERT_EQ(shown.size(), QSize(600, 336));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(c.grey, c.grey, c.grey)) << c.value;
        EXPECT_EQ(shown.pixel(599, 335), qRgb(c.grey, c.grey, c.grey)) << c.value;
        window.reset();
    }
}

TEST_F(PreviewWindowTest, StopAfterThreeFramesMakesAThreeFrameVideo)
{
    timeline->setWorkAreaEnd(1.0f);
    configuration.maxPreviewFrames = 1;
    // Two realtime frames make a preview frame: the seventh belongs to the fourth.
    api->onFrame = [this](int count) {
        if (count == 7)
            window->findChild<QProgressDialog*>()->cancel();
    };
    runPreview();
    EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(3));
    EXPECT_EQ(window->pageStack()->currentIndex(), 1);
}

// The time left that the progress dialog shows after each frame against the time the frames
// left then took, measured on the clock the frames are timed by (each realtime frame costs
// 700 ms of it; three make a preview frame).
TEST_F(PreviewWindowTest, TheTimeLeftShownIsTheTimeTheRemainingFramesTake)
{
    timeline->setWorkAreaEnd(1.0f);
    configuration.maxPreviewFrames = 2;
    qint64 now = 0;
    VPreviewWindow::setClock([&now] { return now; });
    struct Shown {
        qint64 at;
        QString text;
    };
    std::vector<Shown> shown;
    api->onFrame = [&](int) {
        // A text set since the last frame was set at this time: the clock moves only here.
        const QString text = window->findChild<QProgressDialog*>()->labelText();
        if (shown.empty() || shown.back().text != text)
            shown.push_back({now, text});
        now += 700;
    };
    runPreview();
    VPreviewWindow::setClock({});
    const qint64 end = now;

    ASSERT_GE(shown.size(), 9u) << "a text after every frame but the last";
    EXPECT_EQ(shown.front().text, QStringLiteral("Calculating seconds remaining"));
    for (size_t i = 1; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].text.toStdString());
        const QString number = shown[i].text.section(QLatin1Char(' '), 0, 0);
        bool isNumber = false;
        const int seconds = number.toInt(&isNumber);
        ASSERT_TRUE(isNumber);
        EXPECT_NEAR(seconds, double(end - shown[i].at) / 1000.0, 0.5);
    }
}

// A preview limited by time tells its length before it starts when that is over two minutes:
// ten frames (1 s at 10 frames a second) of the seconds per frame set.
TEST_F(PreviewWindowTest, ALongPreviewByTimeAsksFirstAndCancelRendersNothing)
{
    timeline->setWorkAreaEnd(1.0f);
    // Each realtime frame moves the clock past any limit: one makes a preview frame.
    qint64 now = 0;
    VPreviewWindow::setClock([&now] { return now; });
    api->onFrame = [&now](int) { now += 31000; };
    struct Case {
        int mode;
        float seconds;
        VPromptService::Button answer; // NoButton: nothing is asked
        QString question;
    };
    const QString ask = QStringLiteral("question: Animation Preview: The preview renders 10 frames, about %1 "
                                       "seconds.\nRender it, or lower the seconds per frame in the timeline "
                                       "settings?");
    const Case cases[] = {
        {0, 30.0f, VPromptService::Cancel, ask.arg(300)}, {0, 30.0f, VPromptService::Yes, ask.arg(300)},
        {0, 12.5f, VPromptService::Yes, ask.arg(125)},    {0, 12.0f, VPromptService::NoButton, {}},
        {0, 2.5f, VPromptService::NoButton, {}},
    };
    for (const Case& c : cases) {
        const std::string name = QStringLiteral("mode %1, %2 s, answer %3")
                                     .arg(c.mode)
                                     .arg(c.seconds)
                                     .arg(unsigned(c.answer))
                                     .toStdString();
        configuration.maxPreviewMode = c.mode;
        configuration.maxPreviewTime = c.seconds;
        prompts.log.clear();
        if (c.answer != VPromptService::NoButton)
            prompts.answers.push_back(c.answer);
        api->handedOut = 0;
        QFile::remove(QDir(records.path()).filePath(QStringLiteral("files.txt")));
        runPreview();
        if (c.answer == VPromptService::NoButton)
            EXPECT_TRUE(prompts.log.isEmpty()) << name << ": " << prompts.log.value(0).toStdString();
        else
            EXPECT_EQ(prompts.log, QStringList{c.question}) << name;
        if (c.answer == VPromptService::Cancel) {
            EXPECT_EQ(api->handedOut, 0) << name;
            EXPECT_FALSE(encoderRan()) << name;
            EXPECT_FALSE(window->isVisible()) << name;
        } else {
            EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(10)) << name;
        }
        window.reset();
    }
    VPreviewWindow::setClock({});
}

// "Timeline settings" opens the settings; with a lower time per frame the preview is short and
// renders without asking again.
TEST_F(PreviewWindowTest, TheTimelineSettingsOfferedLowerTheTimeAndTheRunGoesOn)
{
    timeline->setWorkAreaEnd(1.0f);
    configuration.maxPreviewMode = 0;
    configuration.maxPreviewTime = 30.0f;
    qint64 now = 0;
    VPreviewWindow::setClock([&now] { return now; });
    api->onFrame = [&now](int) { now += 31000; };
    prompts.answers.push_back(VPromptService::No);
    bool settingsShown = false;
    std::function<void()> lowerTheTime = [&] {
        auto* settings = qobject_cast<VTimelineSettings*>(QApplication::activeModalWidget());
        if (!settings) {
            QTimer::singleShot(10, lowerTheTime);
            return;
        }
        settingsShown = true;
        settings->secondsBox()->setValue(0.5);
        settings->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    QTimer::singleShot(0, lowerTheTime);
    runPreview();
    VPreviewWindow::setClock({});

    EXPECT_TRUE(settingsShown);
    EXPECT_FLOAT_EQ(configuration.maxPreviewTime, 0.5f);
    ASSERT_EQ(prompts.log.size(), 1) << prompts.log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts.log.value(0).startsWith(
        QStringLiteral("question: Animation Preview: The preview renders 10")));
    EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(10));
}

// Limited by realtime frames, the time is known once the first frame is done: the preview asks
// then, with the frames left (nine of ten) times the time the first one took on the clock the
// frames are timed by (three realtime frames of the step each), and a short one asks nothing.
TEST_F(PreviewWindowTest, ALongPreviewBySamplesAsksAfterTheFirstFrameWithTheRestEstimated)
{
    timeline->setWorkAreaEnd(1.0f);
    configuration.maxPreviewMode = 1;
    configuration.maxPreviewFrames = 2;
    configuration.maxPreviewTime = 0.5f; // not the limit here: no part of the estimate
    qint64 now = 0;
    qint64 step = 0;
    VPreviewWindow::setClock([&now] { return now; });
    api->onFrame = [&](int) { now += step; };
    struct Case {
        qint64 stepMs;
        VPromptService::Button answer; // NoButton: nothing is asked
        int seconds;
    };
    const QString ask = QStringLiteral("question: Animation Preview: The preview renders 9 frames, about %1 "
                                       "seconds.\nRender it, or lower the samples per frame in the timeline "
                                       "settings?");
    const Case cases[] = {
        {9000, VPromptService::Cancel, 243},                                   // 27 s a frame
        {9000, VPromptService::Yes, 243},    {4500, VPromptService::Yes, 122}, // 13.5 s a frame: 121.5 s
        {4400, VPromptService::NoButton, 0},                                   // 13.2 s a frame: 118.8 s
        {100, VPromptService::NoButton, 0},
    };
    for (const Case& c : cases) {
        const std::string name = QStringLiteral("%1 ms a realtime frame, answer %2")
                                     .arg(c.stepMs)
                                     .arg(unsigned(c.answer))
                                     .toStdString();
        step = c.stepMs;
        prompts.log.clear();
        if (c.answer != VPromptService::NoButton)
            prompts.answers.push_back(c.answer);
        api->handedOut = 0;
        QFile::remove(QDir(records.path()).filePath(QStringLiteral("files.txt")));
        runPreview();
        if (c.answer == VPromptService::NoButton)
            EXPECT_TRUE(prompts.log.isEmpty()) << name << ": " << prompts.log.value(0).toStdString();
        else
            EXPECT_EQ(prompts.log, QStringList{ask.arg(c.seconds)}) << name;
        if (c.answer == VPromptService::Cancel) {
            // The first frame only; no video, and the renderer has its state back.
            EXPECT_EQ(api->handedOut, 3) << name;
            EXPECT_FALSE(encoderRan()) << name;
            EXPECT_FALSE(window->isVisible()) << name;
            EXPECT_EQ(QSize(render->realtimeWidth(), render->realtimeHeight()), QSize(1920, 1080)) << name;
            EXPECT_FALSE(context->busy()) << name;
        } else {
            EXPECT_EQ(api->handedOut, 30) << name;
            EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(10)) << name;
        }
        window.reset();
    }
    VPreviewWindow::setClock({});
}

// "Timeline settings" after the first frame: with fewer samples per frame the frames start
// again from the first and the run, short now, asks nothing more.
TEST_F(PreviewWindowTest, TheTimelineSettingsOfferedAfterTheFirstFrameLowerTheSamplesAndTheRunStartsAgain)
{
    timeline->setWorkAreaEnd(1.0f);
    configuration.maxPreviewMode = 1;
    configuration.maxPreviewFrames = 8; // nine realtime frames a preview frame: 27 s, 243 s for nine
    qint64 now = 0;
    VPreviewWindow::setClock([&now] { return now; });
    api->onFrame = [&now](int) { now += 3000; };
    prompts.answers.push_back(VPromptService::No);
    bool settingsShown = false;
    std::function<void()> lowerTheSamples = [&] {
        auto* settings = qobject_cast<VTimelineSettings*>(QApplication::activeModalWidget());
        if (!settings) {
            QTimer::singleShot(10, lowerTheSamples);
            return;
        }
        settingsShown = true;
        settings->samplesBox()->setValue(1); // two realtime frames: 6 s, 54 s for nine
        settings->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    QTimer::singleShot(0, lowerTheSamples);
    runPreview();
    VPreviewWindow::setClock({});

    EXPECT_TRUE(settingsShown);
    EXPECT_EQ(configuration.maxPreviewFrames, 1);
    ASSERT_EQ(prompts.log.size(), 1) << prompts.log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompts.log.value(0),
              QStringLiteral("question: Animation Preview: The preview renders 9 frames, "
                             "about 243 seconds.\nRender it, or lower the samples per "
                             "frame in the timeline settings?"));
    // Nine realtime frames for the first run's frame, then two for each of the ten.
    EXPECT_EQ(api->handedOut, 9 + 10 * 2);
    EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(10));
}

TEST_F(PreviewWindowTest, PausedRenderingIsRefusedAndNothingIsWritten)
{
    render->setRenderPaused(true);
    const int resolutionCalls = api->resolutionCalls;
    runPreview();
    EXPECT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log.value(0).startsWith(
        QStringLiteral("warning: Animation Preview: Realtime rendering is paused")))
        << prompts.log.value(0).toStdString();
    EXPECT_EQ(api->handedOut, 0);
    EXPECT_FALSE(encoderRan());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(api->resolutionCalls, resolutionCalls);
}

TEST_F(PreviewWindowTest, AFailedEncoderIsReportedAndNoPlayerShown)
{
    struct Case {
        const char* name;
        QString then;
    };
    const Case cases[] = {
        {"exit 1", QStringLiteral("exit 1")},
        {"no video written", QStringLiteral("exit 0")},
        {"crash", QStringLiteral("kill -SEGV $$")},
    };
    for (const Case& c : cases) {
        prompts.log.clear();
        useEncoder(c.then);
        runPreview();
        ASSERT_EQ(prompts.log.size(), 1) << c.name;
        EXPECT_TRUE(prompts.log.value(0).startsWith(
            QStringLiteral("warning: Animation Preview: The preview video could not be made.")))
            << c.name;
        EXPECT_EQ(window->pageStack()->currentIndex(), 0) << c.name;
        EXPECT_TRUE(player->source.isEmpty()) << c.name;
        EXPECT_TRUE(window->videoPath().isEmpty()) << c.name;
        // Nothing to lose: closing asks nothing.
        EXPECT_TRUE(window->close()) << c.name;
        EXPECT_EQ(prompts.log.size(), 1) << c.name;
        window.reset();
    }
}

TEST_F(PreviewWindowTest, TheVideoPlaysPausesAndStopsAtItsStart)
{
    runPreview();
    ASSERT_FALSE(window->videoPath().isEmpty());
    EXPECT_EQ(player->source, window->videoPath());
    EXPECT_EQ(window->pageStack()->currentIndex(), 1);
    EXPECT_TRUE(player->playing);
    EXPECT_EQ(window->playButton()->toolTip(), QStringLiteral("Pause"));
    // One step of the seek bar is one frame at 10 frames a second.
    EXPECT_EQ(window->seekSlider()->singleStep(), 100);
    EXPECT_EQ(window->seekSlider()->pageStep(), 100);

    window->playButton()->click();
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(window->playButton()->toolTip(), QStringLiteral("Play"));
    window->playButton()->click();
    EXPECT_TRUE(player->playing);

    emit player->durationChanged(2000);
    emit player->positionChanged(1500);
    EXPECT_EQ(window->seekSlider()->value(), 1500);
    emit player->finished();
    EXPECT_EQ(player->positions.back(), 0);
    EXPECT_EQ(window->seekSlider()->value(), 0);
    EXPECT_EQ(window->playButton()->toolTip(), QStringLiteral("Play"));
    // The frames are gone once the video is made.
    EXPECT_TRUE(QDir(QFileInfo(window->videoPath()).path()).entryList({QStringLiteral("*.jpg")}).isEmpty());
}

TEST_F(PreviewWindowTest, SavingCopiesTheVideoAndOpensItsFolder)
{
    runPreview();
    const QString target = QDir(saves.path()).filePath(QStringLiteral("mine.avi"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older video");
    old.close();
    prompts.files.push_back({target});
    window->onSaveVideo();

    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("video\n"));
    EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(saves.path())});
    EXPECT_TRUE(window->isSaved());
    // Only the video is left in the folder: no temporary file stays behind.
    EXPECT_EQ(QDir(saves.path()).entryList(QDir::Files), QStringList{QStringLiteral("mine.avi")});
}

TEST_F(PreviewWindowTest, AFailedSaveIsReportedAndLeavesTheVideoUnsaved)
{
    runPreview();
    // A folder that is a file cannot hold the video, whoever runs the test.
    QFile blocker(QDir(saves.path()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList targets{QDir(saves.path()).filePath(QStringLiteral("file/video.avi"))};
    // A read-only folder, where permissions count.
    if (geteuid() != 0) {
        const QString locked = QDir(saves.path()).filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkdir(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        targets << QDir(locked).filePath(QStringLiteral("video.avi"));
    }
    for (const QString& target : targets) {
        prompts.log.clear();
        prompts.files.push_back({target});
        window->onSaveVideo();
        EXPECT_FALSE(window->isSaved()) << target.toStdString();
        EXPECT_FALSE(QFile::exists(target)) << target.toStdString();
        ASSERT_EQ(prompts.log.size(), 2) << target.toStdString(); // the file request, then the message
        EXPECT_TRUE(prompts.log.value(1).startsWith(
            QStringLiteral("warning: Save video to: The video could not be saved to")))
            << prompts.log.value(1).toStdString();
        EXPECT_TRUE(openedFolders.isEmpty());
    }
}

TEST_F(PreviewWindowTest, ClosingAnUnsavedVideoAsks)
{
    const QString target = QDir(saves.path()).filePath(QStringLiteral("kept.avi"));
    struct Case {
        const char* name;
        VPromptService::Button answer;
        QStringList savedAs; // the file the save dialog answers, none: cancelled
        bool closes;
    };
    const Case cases[] = {
        {"yes: let it go", VPromptService::Yes, {}, true},
        {"no, then the save is cancelled", VPromptService::No, {}, false},
        {"no, then saved", VPromptService::No, {target}, true},
    };
    for (const Case& c : cases) {
        runPreview();
        prompts.log.clear();
        prompts.answers.push_back(c.answer);
        if (!c.savedAs.isEmpty())
            prompts.files.push_back(c.savedAs);
        EXPECT_EQ(window->close(), c.closes) << c.name;
        EXPECT_EQ(window->isVisible(), !c.closes) << c.name;
        EXPECT_TRUE(prompts.log.value(0).startsWith(QStringLiteral("question: Close Preview: Are you sure")))
            << c.name << ": " << prompts.log.value(0).toStdString();
        window.reset();
    }

    // After a save, closing asks nothing; Escape goes the same way.
    runPreview();
    prompts.files.push_back({target});
    window->onSaveVideo();
    prompts.log.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompts.log.isEmpty());
    runPreview();
    prompts.log.clear();
    prompts.answers.push_back(VPromptService::No);
    window->reject();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompts.log.size(), 2); // the question, then the cancelled save dialog
}

namespace
{

// A renderer with a pass under way, whose frames show the animation time they were rendered at
// (each component 0.2 + 2 x that time). A move of the time is taken at the end of the pass under
// way, which is then published at the time before; a frame published earlier stays ready until
// it is taken. A sync that waits has the move taken (and drops the pass under way); one that
// finds nothing pending withdraws a frame published before the move.
class PassUnderWayApi : public FrameSourceApi
{
  public:
    bool set_animation_time(float seconds) override
    {
        newest = seconds;
        movePending = true;
        ++moves;
        return true;
    }
    void sync(bool wait) override
    {
        if (wait && movePending) {
            rendering = newest;
            movePending = false;
        } else if (!wait && !movePending) {
            readyFrom.reset();
        }
    }
    const float* get_float_frame(bool consume) override
    {
        float shown = rendering;
        if (readyFrom) {
            shown = *readyFrom;
            readyFrom.reset();
        } else if (movePending) {
            movePending = false;
            rendering = newest;
        }
        value = 0.2f + 2.0f * shown;
        return FrameSourceApi::get_float_frame(consume);
    }
    // A frame of the current time, published and not taken yet.
    void publishOne() { readyFrom = rendering; }

    float newest = 0.0f;
    float rendering = 0.0f;
    bool movePending = false;
    std::optional<float> readyFrom;
    int moves = 0;
};

class PreviewFrameTimeTest : public PreviewTest<ContextTest, PassUnderWayApi>
{
  protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        // One realtime frame per preview frame, shown as it is (no tone curve).
        configuration.maxPreviewFrames = 0;
        api->state.gamma = 1.0f;
        api->state.brightness = 1.0f;
        timeline->setWorkAreaEnd(0.25f);
        render->setResolutionApplied(true);
        render->setRealtimeResolution(1920, 1080);
        useEncoder(QStringLiteral("cp img_*.jpg '%1'; echo video > \"$last\"").arg(records.path()));
    }
    int greyOfFrame(int index) const
    {
        const QImage picture(QDir(records.path()).filePath(previewFrameFileName(index)));
        return picture.isNull() ? -1 : qGray(picture.pixel(picture.width() / 2, picture.height() / 2));
    }
};

} // namespace

// Each picture of the preview shows its own frame's time (0, 0.1 and 0.2 s: greys 51, 102 and
// 153), not the time the renderer was at before: neither the pass under way at the move nor a
// frame published before it. At the start the realtime view has shown no frame since the
// timeline last moved the scene (to 0.7 s), which the timeline alone would hold back.
TEST_F(PreviewFrameTimeTest, EachPictureShowsItsOwnFramesTime)
{
    // A first move is held back until a frame is shown; after one, the move to 0.7 s goes through.
    timeline->setCurrentSec(0.6f);
    context->countFrame();
    timeline->setCurrentSec(0.7f);
    ASSERT_EQ(api->newest, 0.7f);
    api->rendering = 0.7f;
    api->movePending = false;
    api->publishOne();
    runPreview();
    for (int frame = 0; frame < 3; ++frame) {
        const int expected = int((0.2f + 2.0f * 0.1f * float(frame)) * 255.0f);
        EXPECT_NEAR(greyOfFrame(frame), expected, 2) << "frame " << frame;
    }
}
