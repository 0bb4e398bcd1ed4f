// The animation preview end to end over the real render API: the timeline fixture scene (a box
// turning on a rig) renders its first second at 10 frames a second, Debian's ffmpeg makes the
// video through a script that records its call, and ffprobe reads the video back.
#include "ContextTestSupport.h"
#include "PreviewTestSupport.h"
#include "TimelineTestSupport.h"
#include "VConfigurationContext.h"
#include "VPreviewWindow.h"
#include "VRenderContext.h"
#include "VScriptedPromptService.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// What ffprobe counts in the first video stream of a file.
struct ProbedVideo {
    QString codec;
    QString container;
    int width = 0;
    int height = 0;
    int frames = 0;
};

ProbedVideo probe(const QString& ffprobe, const QString& path)
{
    QProcess process;
    process.start(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name,width,height,nb_read_frames:format=format_name"),
                   QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    process.waitForFinished(30000);
    ProbedVideo video;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("codec_name"))
            video.codec = value;
        else if (key == QLatin1String("format_name"))
            video.container = value;
        else if (key == QLatin1String("width"))
            video.width = value.toInt();
        else if (key == QLatin1String("height"))
            video.height = value.toInt();
        else if (key == QLatin1String("nb_read_frames"))
            video.frames = value.toInt();
    }
    return video;
}

class PreviewRenderTest : public ContextTest
{
  protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        previousFolder = QDir::currentPath();
        // The render API looks for "startup.bip" in the current folder.
        QDir::setCurrent(QStringLiteral(VISTREL_TEST_DATA));
        undo = std::make_unique<VUndo>(context);
        scene = std::make_unique<tvkScene_manager>(context);
        context->setUndo(undo.get());
        context->setSceneManager(scene.get());
        render = std::make_unique<VRenderContext>(context);
        context->setRenderContext(render.get());
        context->setConfiguration(&configuration);
        timeline = std::make_unique<VTimelineContext>(context);
        context->setTimeline(timeline.get());

        ASSERT_TRUE(render->initGeneralApi());
        render->loadScene(QStringLiteral(VISTREL_TEST_DATA "/timeline.bip"));
        render->waitForSceneLoader();
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(render->loadResult(), 0);
        scene->set_render_api(render->currentApi());
        render->setResolutionApplied(true);
        render->setRealtimeResolution(320, 180);

        timeline->addAnimation(&spin.node);
        timeline->setFps(10.0);
        timeline->setWorkAreaEnd(1.0f);
        configuration.maxPreviewMode = 1;
        configuration.maxPreviewFrames = 2;

        ASSERT_TRUE(programFolder.isValid() && records.isValid());
        context->setApplicationFolder(programFolder.path());
        ASSERT_TRUE(writeEncoderScript(programFolder.path(), records.path(),
                                       QStringLiteral("exec '%1' \"$@\"").arg(ffmpeg)));
        VPreviewWindow::setPlayerFactory([](QWidget* parent) { return new RecordingPlayer(parent); });
    }
    void TearDown() override
    {
        window.reset();
        VPreviewWindow::setPlayerFactory({});
        if (timeline)
            timeline->clear();
        context->setTimeline(nullptr);
        timeline.reset();
        context->setConfiguration(nullptr);
        context->setRenderContext(nullptr);
        render.reset();
        context->setSceneManager(nullptr);
        context->setUndo(nullptr);
        scene.reset();
        undo.reset();
        if (!previousFolder.isEmpty())
            QDir::setCurrent(previousFolder);
        ContextTest::TearDown();
    }

    QString ffmpeg;
    QString ffprobe;
    QString previousFolder;
    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
    VConfigurationContext configuration{5, QString()};
    std::unique_ptr<VUndo> undo;
    std::unique_ptr<tvkScene_manager> scene;
    std::unique_ptr<VRenderContext> render;
    std::unique_ptr<VTimelineContext> timeline;
    TimelineAnimation spin{1.0f};
    QTemporaryDir programFolder;
    QTemporaryDir records;
    std::unique_ptr<VPreviewWindow> window;
};

} // namespace

TEST_F(PreviewRenderTest, TheWorkAreaBecomesAnMpeg4VideoOfItsFrames)
{
    window = std::make_unique<VPreviewWindow>(nullptr);
    window->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->videoPath().isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();

    const QStringList expectedCall{
        QStringLiteral("-r"),         QStringLiteral("10"),      QStringLiteral("-i"),
        QStringLiteral("img_%d.jpg"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
        QStringLiteral("-b"),         QStringLiteral("2000000"), QStringLiteral("-f"),
        QStringLiteral("avi"),        QStringLiteral("-y"),      QStringLiteral("VistrelPreviewVideo.avi")};
    EXPECT_EQ(recordedLines(records.path(), QStringLiteral("args.txt")), expectedCall);
    const QFileInfo video(window->videoPath());
    EXPECT_EQ(recordedLines(records.path(), QStringLiteral("folder.txt")), QStringList{video.absolutePath()});
    QStringList files = recordedLines(records.path(), QStringLiteral("files.txt"));
    files.sort();
    QStringList frames;
    for (int i = 0; i < 10; ++i)
        frames << QStringLiteral("img_%1.jpg").arg(i);
    frames.sort();
    EXPECT_EQ(files, frames);

    const ProbedVideo probed = probe(ffprobe, video.absoluteFilePath());
    EXPECT_EQ(probed.codec, QStringLiteral("mpeg4"));
    EXPECT_EQ(probed.container, QStringLiteral("avi"));
    EXPECT_EQ(probed.width, 600);
    EXPECT_EQ(probed.height, 336);
    EXPECT_EQ(probed.frames, 10);
    // The frames went once the video was made; the video stays until the dialog goes.
    EXPECT_EQ(video.dir().entryList(QDir::Files), QStringList{video.fileName()});
    window.reset();
    EXPECT_FALSE(video.dir().exists());
}
