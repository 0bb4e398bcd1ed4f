// The command-line render's video step over frames written by the test, with the real encoder
// (skipped where ffmpeg is not installed): the video read back by ffprobe, and what is removed.
#include "VHeadlessVideo.h"
#include "VRender_parm.h"
#include "VScriptedPromptService.h"
#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Each test runs on a fresh fixture, so frames, parameters and the prompt log never carry over
// from one test to the next.
class HeadlessVideo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the parameters left unset below are
        // never used.
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
            QStandardPaths::findExecutable("ffprobe").isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        ASSERT_TRUE(scratch.isValid());
        // The frames sit one level below the temporary directory. A test can then put a video
        // outside them and see this folder go while scratch stays.
        folder = scratch.filePath("out");
        QDir().mkpath(folder);
        parm.render_folder = folder.toStdString();
        parm.frame_files = "frame.%d.png";
        parm.video_file = "movie.mp4";
        parm.video_format = 2;
        parm.fps = 25.0f;
        parm.animation_rendering = true;
        parm.video_output = true;
    }

    void writeFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            QImage frame(64, 48, QImage::Format_RGB32);
            // Red climbs and blue falls by 20 a frame, so no two frames look alike: frame 0 is (20
            // * 0, 100, 200) and frame 9 is (180, 100, 20). Blue reaches 0 at frame 10, so counts
            // up to 11 stay in range.
            frame.fill(qRgb(20 * i, 100, 200 - 20 * i));
            ASSERT_TRUE(frame.save(QDir(folder).filePath(QString("frame.%1.png").arg(i))));
        }
    }

    QStringList frameFiles() const { return QDir(folder).entryList({"frame.*.png"}, QDir::Files); }

    // Returns ffprobe's answer as one "name=value" line per entry. With -count_frames the stream
    // is decoded and its frames counted, rather than a number being taken from the file's header.
    static QString probe(const QString& video)
    {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=codec_name,nb_read_frames", "-of", "default=nw=1", video});
        // This is also false when ffprobe cannot start. The returned sentence matches no expected
        // result, so the comparison fails and prints the reason.
        if (!ffprobe.waitForFinished(TestWaits::kProgramEndMs))
            return "ffprobe did not finish";
        return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir scratch;
    QString folder;
    VRender_parm parm;
    VScriptedPromptService prompts;
    // Declared after prompts, so it is built after the service it points to and destroyed before
    // it.
    VPromptServiceGuard guard{&prompts};
};

TEST_F(HeadlessVideo, TheFramesBecomeTheVideoAndOnlyTheyAreRemoved)
{
    writeFrames(10);
    QFile other(QDir(folder).filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("the user's own file");
    other.close();

    // Nothing exists at the path given as second argument, yet the call must succeed and raise no
    // prompt.
    EXPECT_TRUE(encode_frames_to_video(parm, scratch.filePath("no-encoder-here")));
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
    EXPECT_EQ(probe(QDir(folder).filePath("movie.mp4")), "codec_name=mpeg4\nnb_read_frames=10");
    EXPECT_TRUE(frameFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("notes.txt")));
}

TEST_F(HeadlessVideo, KeptFramesStayAndAFolderOfOnlyFramesGoes)
{
    writeFrames(3);
    parm.frames_output = true;
    // The test does not create "elsewhere", so the call has to cope with a target folder that is
    // not there yet.
    parm.video_file = scratch.filePath("elsewhere/keep.mp4").toStdString();
    EXPECT_TRUE(encode_frames_to_video(parm, QString()));
    EXPECT_EQ(frameFiles().size(), 3);

    // The video placed elsewhere leaves the frames' folder empty, and then it goes too.
    parm.frames_output = false;
    parm.video_file = scratch.filePath("elsewhere/clip.mp4").toStdString();
    // This second run encodes the same three frames, which works because the first run kept them.
    EXPECT_TRUE(encode_frames_to_video(parm, QString()));
    EXPECT_EQ(probe(scratch.filePath("elsewhere/clip.mp4")), "codec_name=mpeg4\nnb_read_frames=3");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(HeadlessVideo, WithoutFramesTheUserIsToldAndNothingIsRemoved)
{
    // The name fits the wildcard "frame.*.png" but has no number where the pattern has %d. It must
    // neither count as a frame nor be removed.
    QFile other(QDir(folder).filePath("frame.x.png"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_FALSE(encode_frames_to_video(parm, QString()));
    // Stops the test before at(0), which needs an entry in the log.
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(prompts.log.at(0),
              "critical: Vistrel: Could not find any frames to process in " + QDir(folder).absolutePath());
    EXPECT_TRUE(other.exists());
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("movie.mp4")));
}

} // namespace
