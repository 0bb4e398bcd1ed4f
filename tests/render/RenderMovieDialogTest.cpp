// The video encoding dialog: progress read from a fake encoder's error output, failures, and the
// real ffmpeg on generated frames for each video format.
#include "VPromptService.h"
#include "VRenderMovieDialog.h"
#include "VScriptedPromptService.h"
#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Drives the encoding dialog modally, first with small shell scripts standing in for the encoder
// and then with the real ffmpeg. The scripts, the generated frames and the videos lie in one
// scratch folder per test, which the dialog also gets as its working folder, so relative names
// resolve there. What the dialog reports to the user lands in the scripted prompt service's log.
// The tests therefore judge a run by three things: the result of exec(), the progress read from
// the error output, and that log.
class RenderMovieDialogTest : public testing::Test
{
  protected:
    // A fake encoder: a shell script of that name with this body.
    QString encoder(const QByteArray& body, const QString& name = QStringLiteral("fake-encoder"))
    {
        const QString path = scratch.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        // Closing comes before the script is run: it flushes the buffered text, and Linux refuses
        // to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir scratch;
    VScriptedPromptService prompts;
    // Declared after the service it points to, so it is built later and destroyed earlier than
    // that service.
    VPromptServiceGuard guard{&prompts};
};

} // namespace

TEST_F(RenderMovieDialogTest, SecondsOfReadsTheFirstTimeAndDropsHundredths)
{
    struct Case {
        const char* text;
        int seconds;
    };
    // The second text gives 1 x 3600 + 2 x 60 + 3 = 3723: the .99 is cut off, not rounded up, and
    // the later time is ignored. An hour of one digit does not match, and like an empty text it
    // yields -1.
    const Case cases[] = {
        {"00:01:40.00", 100}, {" 01:02:03.99 and 00:00:01.00", 3723}, {"1:02:03.00", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(VRenderMovieDialog::secondsOf(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST_F(RenderMovieDialogTest, ProgressFollowsTheEncodersErrorOutput)
{
    struct Case {
        QByteArray body;
        int percent;
        int duration;
    };
    // The doubled backslash leaves \n for the shell's printf to turn into a line end. In the first
    // case 00:01:40 is 100 s, so a position of 25 s is 25 percent.
    const Case cases[] = {
        {"printf 'Duration: 00:01:40.00, start: 0.000\\n' >&2\n"
         "printf 'frame=  10 time=00:00:25.00 bitrate=1000kbits/s\\n' >&2",
         25, 100},
        // Progress before any duration moves nothing.
        {"printf 'frame=  10 time=00:00:25.00 bitrate=1000kbits/s\\n' >&2", 0, 0},
        // A position past the end is out of range and ignored.
        {"printf 'Duration: 00:00:10.00, start: 0.000\\ntime=00:00:20.00 bitrate=1\\n' >&2", 0, 10},
    };
    for (const Case& c : cases) {
        // Each case builds a new dialog, so progress and duration start from zero, while the
        // script of the previous case is overwritten under the same name.
        VRenderMovieDialog dialog(encoder(c.body), {}, scratch.path());
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.progressBar()->value(), c.percent);
        EXPECT_EQ(dialog.durationSeconds(), c.duration);
    }
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(RenderMovieDialogTest, FailedEncodingsAreRejectedWithAMessage)
{
    struct Case {
        QString program;
        QString message;
    };
    // The whole array is built before the loop runs, so the two scripts need names of their own;
    // with the default name the second would replace the first. In the crashing script $$ is the
    // shell's own process id, so it ends by a signal and not with an exit code.
    const Case cases[] = {
        {encoder("exit 1", "exits"),
         "critical: Vistrel: Could not create the animation video file! Error code 1"},
        {encoder("kill -SEGV $$", "crashes"),
         "critical: Vistrel: Could not create the animation video file! The encoder crashed."},
        {scratch.filePath("no-such-encoder"),
         "critical: Vistrel: Could not start the video encoder " + scratch.filePath("no-such-encoder")},
    };
    for (const Case& c : cases) {
        // Emptied for each case because the whole log is compared below: a leftover or an
        // additional message would fail the comparison.
        prompts.log.clear();
        VRenderMovieDialog dialog(c.program, {}, scratch.path());
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(prompts.log.join('\n').toStdString(), c.message.toStdString());
    }
}

TEST_F(RenderMovieDialogTest, RealEncoderWritesTenFramesInEachFormat)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    // One tool encodes and the other checks the result, so the test is skipped when either is
    // absent.
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    // The names 0.jpg to 9.jpg form the unbroken sequence that the %d.jpg pattern reads. Red
    // climbs from 0 to 225 while blue falls from 255 to 30, so the channels stay in range and no
    // two frames are alike.
    for (int i = 0; i < 10; ++i) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(qRgb(25 * i, 100, 255 - 25 * i));
        ASSERT_TRUE(frame.save(scratch.filePath(QString::number(i) + ".jpg"), "JPEG"));
    }
    struct Case {
        const char* container;
        const char* codec;
        const char* extension;
        const char* probedCodec;
    };
    // The codec asked for and the one probed differ in the last row, since ffprobe reports the flv
    // encoder's stream as flv1.
    const Case cases[] = {{"avi", "mpeg4", "avi", "mpeg4"},
                          {"avi", "rawvideo", "avi", "rawvideo"},
                          {"mp4", "mpeg4", "mp4", "mpeg4"},
                          {"mov", "qtrle", "mov", "qtrle"},
                          {"flv", "flv", "flv", "flv1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const QString video = "tmpvideo." + QString::fromLatin1(c.extension);
        QStringList arguments = {"-r",       "25", "-i",        "%d.jpg",  "-b",
                                 "10000000", "-f", c.container, "-vcodec", c.codec};
        // Raw video keeps pixels in the layout it is given, so that layout is named here. The
        // option has to stand before the output name, because ffmpeg applies options to the file
        // that follows them.
        if (QByteArray(c.codec) == "rawvideo")
            arguments << "-pix_fmt"
                      << "bgr24";
        // The first two cases both write tmpvideo.avi; without -y ffmpeg would not simply
        // overwrite the existing file.
        arguments << "-y" << video;
        VRenderMovieDialog dialog(ffmpeg, arguments, scratch.path());
        ASSERT_EQ(dialog.exec(), QDialog::Accepted) << prompts.log.join('\n').toStdString();
        QProcess probe;
        // With -count_frames ffprobe decodes the stream and fills nb_read_frames, so the ten
        // frames are really read back. The p=0 drops the section name, which leaves a line such as
        // "mpeg4,10".
        probe.start(ffprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,nb_read_frames", "-of", "csv=p=0", scratch.filePath(video)});
        ASSERT_TRUE(probe.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                  QString::fromLatin1(c.probedCodec) + ",10");
    }
}
