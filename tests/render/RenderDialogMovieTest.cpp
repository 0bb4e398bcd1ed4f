// An animation's frames become its video after the render: the real encoder, the video in its
// folder, the saved-movie message with its "Open directory" answer, and the frames removed
// unless they were asked for.
#include "RenderDialogTestSupport.h"
#include "VRenderAnimationWidget.h"
#include "VRenderDialog.h"
#include "VRenderMainTab.h"
#include "VVideoEncoding.h"
#include "TestWaits.h"

#include "VDirEdit.h"
#include "VFileEdit.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace
{

// ffprobe's count of the video's frames.
int probedFrames(const QString& video)
{
    // With -count_frames ffprobe decodes the stream, so nb_read_frames is the number of frames
    // really in it and not a figure from the file's header. csv=p=0 prints the bare value, so five
    // frames come back as "5" and a line end, which trimmed() and toInt() turn into 5.
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   video});
    // waitForFinished is also false when ffprobe could not start. The -1 cannot equal a frame
    // count, and output that is no number gives 0, so either way the comparison with 5 fails.
    if (!ffprobe.waitForFinished(TestWaits::kProgramEndMs))
        return -1;
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toInt();
}

} // namespace

// No render runs here: the test writes the frames and sets the record as a finished render would
// leave them, then calls finishAnimation itself.
TEST_F(RenderDialogTest, FinishedAnimationBecomesItsVideo)
{
    // The test runs the real programs, so a machine without them skips it and does not fail it.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    // The encoder comes from the search path, not from beside the test program.
    context->setApplicationFolder(scratch.filePath(QStringLiteral("program")));
    VRenderDialog dialog(nullptr, context);
    QList<QUrl> opened;
    // The opener is static and so shared by all dialogs. This one only notes the URL, and no file
    // manager opens during the test.
    VRenderDialog::setFolderOpener([&](const QUrl& url) { opened << url; });

    const QString frames = scratch.filePath(QStringLiteral("anim/frames"));
    const QString videos = scratch.filePath(QStringLiteral("videos"));
    ASSERT_TRUE(QDir().mkpath(frames));
    // The names clip.0.png to clip.4.png are what the pattern "clip.%d.png" set below gives for 0
    // to 4. Each frame has its own colour, from (0, 200, 90) for the first to (160, 40, 90) for
    // the last.
    for (int i = 0; i < 5; ++i) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(qRgb(40 * i, 200 - 40 * i, 90));
        ASSERT_TRUE(frame.save(QDir(frames).filePath(QStringLiteral("clip.%1.png").arg(i))));
    }
    // Not this render's: it stays, and so does the folder.
    QFile mine(QDir(frames).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();

    VRenderAnimationWidget* page = dialog.outputPage()->animationPage();
    page->videoFolderEdit()->setText(videos);
    page->videoNameEdit()->setText(QStringLiteral("clip.mp4"));
    page->videoFormatList()->setCurrentIndex(page->videoFormatList()->findData(VideoMp4));
    record->animation_rendering = true;
    record->video_output = true;
    record->frames_output = false;
    record->render_folder = frames.toStdString();
    record->frame_files = "clip.%d.png";
    // The answer has to wait in the list beforehand, because the question comes up inside
    // finishAnimation.
    prompts.answers.push_back(VPromptService::Yes); // "Open directory"

    EXPECT_TRUE(dialog.finishAnimation(true));
    const QString video = QDir(videos).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFileInfo::exists(video)) << prompts.log.join('\n').toStdString();
    EXPECT_EQ(probedFrames(video), 5);
    // The whole log is compared, so a second message of any kind fails the test too. The message
    // shows the folder with native separators, while the URL below is made from the plain path.
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("question: Vistrel 5: Saved movie to ") +
                                       QDir::toNativeSeparators(videos)});
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(videos)});
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(QFileInfo::exists(QDir(frames).filePath(QStringLiteral("clip.%1.png").arg(i)))) << i;
    EXPECT_TRUE(QFileInfo::exists(QDir(frames).filePath(QStringLiteral("notes.txt"))));
    // The opener set above refers to the local list "opened", which ends with this test, so one
    // that holds no reference takes its place.
    VRenderDialog::setFolderOpener([](const QUrl&) {});
}

// A render that failed is passed as false: finishAnimation hands the false back and asks or
// reports nothing, although a video was wanted. The render folder named here is not created by the
// test.
TEST_F(RenderDialogTest, FailedAnimationMakesNoVideo)
{
    VRenderDialog dialog(nullptr, context);
    record->animation_rendering = true;
    record->video_output = true;
    record->render_folder = scratch.filePath(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(dialog.finishAnimation(false));
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
}

TEST_F(RenderDialogTest, FailingEncoderIsToldOnceByTheEncodingDialog)
{
    // An encoder beside the program that fails at once: the encoding dialog reports it, and the
    // render dialog adds no second message; no video appears and the frames stay.
    const QString program = scratch.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    QFile encoder(QDir(program).filePath(QStringLiteral("ffmpeg")));
    ASSERT_TRUE(encoder.open(QIODevice::WriteOnly));
    // The exit code 3 is the number expected in the message below, which shows that the encoder's
    // own code reaches the user.
    encoder.write("#!/bin/sh\nexit 3\n");
    encoder.close();
    // Without the execute permission the system would refuse to start the script, and its exit
    // code could not be seen.
    encoder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    context->setApplicationFolder(program);
    VRenderDialog dialog(nullptr, context);

    const QString frames = scratch.filePath(QStringLiteral("anim"));
    const QString videos = scratch.filePath(QStringLiteral("videos"));
    ASSERT_TRUE(QDir().mkpath(frames));
    QImage frame(16, 16, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    ASSERT_TRUE(frame.save(QDir(frames).filePath(QStringLiteral("clip.0.png"))));
    VRenderAnimationWidget* page = dialog.outputPage()->animationPage();
    page->videoFolderEdit()->setText(videos);
    page->videoNameEdit()->setText(QStringLiteral("clip.mp4"));
    record->animation_rendering = true;
    record->video_output = true;
    // Frames are not asked for here, so after a good encoding they would be removed. They must
    // stay now because they are all that is left of the render.
    record->frames_output = false;
    record->render_folder = frames.toStdString();
    record->frame_files = "clip.%d.png";

    // The result is true although no video was made: it does not tell whether the encoder
    // succeeded, only the message does.
    EXPECT_TRUE(dialog.finishAnimation(true));
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral(
                  "critical: Vistrel: Could not create the animation video file! Error code 3")});
    EXPECT_FALSE(QFileInfo::exists(QDir(videos).filePath(QStringLiteral("clip.mp4"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(frames).filePath(QStringLiteral("clip.0.png"))));
}
