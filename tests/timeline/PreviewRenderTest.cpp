// The animation preview end to end over the real render API: the timeline fixture scene (a box
// turning on a rig) renders its first second at 10 frames a second, Debian's ffmpeg makes the
// video through a script that records its call, and ffprobe reads the video back.
#include "ContextTestSupport.h"
#include "PreviewTestSupport.h"
#include "VRenderContext.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkScene_manager.h"
#include "TestWaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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
    process.waitForFinished(TestWaits::kProgramEndMs);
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

// The frames of a video as ffmpeg decodes them, in order.
QList<QImage> decodedFrames(const QString& ffmpeg, const QString& video, const QString& folder)
{
    QProcess process;
    process.start(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), video,
                           QDir(folder).filePath(QStringLiteral("frame_%d.png"))});
    process.waitForFinished(TestWaits::kProgramEndMs);
    QList<QImage> frames;
    for (int i = 1;; ++i) {
        const QImage frame(QDir(folder).filePath(QStringLiteral("frame_%1.png").arg(i)));
        if (frame.isNull())
            return frames;
        frames << frame;
    }
}

double meanGrey(const QImage& image, const QRect& cell)
{
    double sum = 0.0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / double(cell.width() * cell.height());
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
        render->loadScene(scenePath());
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

    virtual QString scenePath() { return QStringLiteral(VISTREL_TEST_DATA "/timeline.bip"); }

    QString ffmpeg;
    QString ffprobe;
};

// The timeline scene with the rig's turn set to nothing: every frame shows the same picture.
class StillPreviewRenderTest : public PreviewRenderTest
{
  protected:
    QString scenePath() override
    {
        QFile source(QStringLiteral(VISTREL_TEST_DATA "/timeline.bip"));
        if (!folder.isValid() || !source.open(QIODevice::ReadOnly))
            return {};
        QByteArray text = source.readAll();
        if (!text.contains("\"degrees\" float 180"))
            return {};
        text.replace("\"degrees\" float 180", "\"degrees\" float 0");
        const QString path = folder.filePath(QStringLiteral("still.bip"));
        QFile scene(path);
        if (!scene.open(QIODevice::WriteOnly) || scene.write(text) != text.size())
            return {};
        return path;
    }

    QTemporaryDir folder;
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

// The preview renders at a size of its own: the realtime resolution changes as it starts. The
// first frame after the change is as bright as the last one, cell by cell, in a still scene (the
// rig's turn set to nothing): a cell the renderer left unrendered in the passes of the first frame
// is black or darker.
TEST_F(StillPreviewRenderTest, TheFirstFrameAfterTheResizeHasEveryCellRendered)
{
    runPreview();
    ASSERT_FALSE(window->videoPath().isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
    const QList<QImage> frames = decodedFrames(ffmpeg, window->videoPath(), folder.path());
    ASSERT_EQ(frames.size(), 10);
    const QImage& first = frames.front();
    const QImage& last = frames.back();
    ASSERT_EQ(first.size(), QSize(600, 336));
    ASSERT_EQ(last.size(), first.size());
    // Cells of half a render tile, so each tile holds whole cells whichever way rows are counted.
    constexpr int kCell = 16;
    int compared = 0;
    for (int y = 0; y + kCell <= first.height(); y += kCell)
        for (int x = 0; x + kCell <= first.width(); x += kCell) {
            const QRect cell(x, y, kCell, kCell);
            const double reference = meanGrey(last, cell);
            if (reference < 20.0)
                continue; // the black background: nothing to tell
            ++compared;
            EXPECT_GT(meanGrey(first, cell), 0.8 * reference)
                << "the cell at " << x << ", " << y << " of the first frame is darker than in the last";
        }
    EXPECT_GT(compared, 20) << "the box fills cells of the picture";
}
