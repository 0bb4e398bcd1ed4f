// The animation preview end to end over the real render API: the timeline fixture scene (a box
// turning on a rig) renders its first second at 10 frames a second, Debian's ffmpeg makes the
// video through a script that records its call, and ffprobe reads the video back.
#include "ContextTestSupport.h"
#include "PreviewTestSupport.h"
#include "VRenderContext.h"
#include "render_api/tvkRT_api_base.h"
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

// The real render API behind the test's own object, which the render context frees.
class LocalApi : public tvkRT_api_base
{
  public:
    LocalApi() : tvkRT_api_base(tvkRT_create_api()) {}
    ~LocalApi() override { tvkRT_free_api(inner()); }
};

// The render API looks for "startup.bip" in the current folder: the test data's while a test runs.
class TestDataFolderTest : public ContextTest
{
  protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        previousFolder = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(VISTREL_TEST_DATA));
    }
    void TearDown() override
    {
        QDir::setCurrent(previousFolder);
        ContextTest::TearDown();
    }

    QString previousFolder;
};

class PreviewRenderTest : public PreviewTest<TestDataFolderTest, LocalApi>
{
  protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        render->loadScene(QStringLiteral(VISTREL_TEST_DATA "/timeline.bip"));
        render->waitForSceneLoader();
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(render->loadResult(), 0);
        scene->set_render_api(render->currentApi());
        render->setResolutionApplied(true);
        render->setRealtimeResolution(320, 180);
        timeline->setWorkAreaEnd(1.0f);
        configuration.maxPreviewFrames = 2;
        useEncoder(QStringLiteral("exec '%1' \"$@\"").arg(ffmpeg));
    }

    QString ffmpeg;
    QString ffprobe;
};

} // namespace

TEST_F(PreviewRenderTest, TheWorkAreaBecomesAnMpeg4VideoOfItsFrames)
{
    runPreview();
    ASSERT_FALSE(window->videoPath().isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();

    const QStringList expectedCall{
        QStringLiteral("-r"),         QStringLiteral("10"),      QStringLiteral("-i"),
        QStringLiteral("img_%d.jpg"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
        QStringLiteral("-b"),         QStringLiteral("2000000"), QStringLiteral("-f"),
        QStringLiteral("avi"),        QStringLiteral("-y"),      QStringLiteral("VistrelPreviewVideo.avi")};
    EXPECT_EQ(encoderLines(QStringLiteral("args.txt")), expectedCall);
    const QFileInfo video(window->videoPath());
    EXPECT_EQ(encoderLines(QStringLiteral("folder.txt")), QStringList{video.absolutePath()});
    EXPECT_EQ(sorted(encoderLines(QStringLiteral("files.txt"))), frameNames(10));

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
