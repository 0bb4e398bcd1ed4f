// Preview of the running window's timeline over a scene with three animations: a video of the
// work area's frames made from the realtime view. The timeline's key, a bar dragged, a saved
// scene read again and a turntable from the scene tree are tested with real input in
// tests/acceptance (TimelineTest.cpp); this case still sets the work area and the preview's
// samples through the program's objects and presses the button without the X server.
#include "MainWindowTestSupport.h"
#include "VTimeline.h"
#include "VTimelineContext.h"
#include "VTimelineEditor.h"
#include "VTimelineTree.h"
#include "VTimelineWindow.h"
#include "VPreviewWindow.h"
#include "VConfigurationContext.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

class TimelineEndToEndTest : public MainWindowTest
{
};

// ffprobe's count of the video frames in a file, or -1 when it cannot read one.
static int probedFrameCount(const QString& video, QString* codec)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,nb_read_frames"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1"), video});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    int frames = -1;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("codec_name=")))
            *codec = line.mid(11).trimmed();
        else if (line.startsWith(QStringLiteral("nb_read_frames=")))
            frames = line.mid(15).trimmed().toInt();
    }
    return frames;
}

TEST_F(TimelineEndToEndTest, PreviewMakesAVideoOfTheWorkAreaFromTheRealtimeView)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe make and read the preview video";
    const QString file = copyFixture(QStringLiteral("timeline3.bip"), QStringLiteral("three.bip"));
    start(optionsFor(file));
    ASSERT_TRUE(window && window->startupDone());
    VTimelineWindow* dock = child<VTimelineWindow>();
    ASSERT_NE(dock, nullptr);
    QTest::keyClick(window.get(), Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock->isVisible(); }, 5000));

    // A work area of four frames, each taken after two new realtime frames.
    VTimelineContext* timeline = context->timeline();
    const float fps = timeline->fps();
    ASSERT_GT(fps, 0.0f);
    timeline->setWorkAreaStart(0.0f);
    timeline->setWorkAreaEnd(4.0f / fps);
    context->configuration()->maxPreviewMode = 1;
    context->configuration()->maxPreviewFrames = 1;

    QPointer<VPreviewWindow> preview;
    QString video, codec;
    int frames = -1;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!preview)
            preview = qobject_cast<VPreviewWindow*>(QApplication::activeModalWidget());
        if (!preview || preview->videoPath().isEmpty() || !video.isEmpty())
            return;
        video = preview->videoPath();
        frames = probedFrameCount(video, &codec);
        QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
        preview->grab().save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/timeline-preview.png"));
        prompts.answers.push_back(VPromptService::Yes); // let the unsaved video go
        preview->close();
    });
    QTimer::singleShot(120000, &poll, [&] {
        if (preview)
            preview->reject();
    });
    poll.start();
    dock->toolButton(QStringLiteral("Preview"))->click();
    poll.stop();

    ASSERT_FALSE(video.isEmpty()) << "no video within two minutes: " << prompts.log.join('|').toStdString();
    EXPECT_EQ(codec, QStringLiteral("mpeg4"));
    // One video frame for each frame of the work area (its end frame not included).
    const int expected = timeline->workAreaEndFrame() - timeline->workAreaStartFrame();
    EXPECT_TRUE(expected == 4 || expected == 5) << expected;
    EXPECT_EQ(frames, expected);
    EXPECT_FALSE(QFileInfo::exists(video)) << "the unsaved video goes with the dialog";
}
