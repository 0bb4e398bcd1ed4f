// The timeline dock of the running window over a scene with three animations, two of them in a
// folder: the rows and bars show (a grab of the dock is kept in the build folder), a bar dragged
// 60 px to the right starts 0.3 s later in the saved scene, and the saved scene read again
// brings back the same folder, rows and order. The A key (and Window › Animation...) opens and
// closes the timeline window with its bars and toolbar (a grab is kept too).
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

namespace
{

// The names of the rows as shown, top to bottom, with their folder depth as leading dots.
QStringList shownRows(QTreeWidget* tree)
{
    QStringList names;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        names << QString(depth, QLatin1Char('.')) + (*it)->text(0);
    }
    return names;
}

QTreeWidgetItem* rowNamed(QTreeWidget* tree, const QString& name)
{
    const QList<QTreeWidgetItem*> rows = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return rows.size() == 1 ? rows.front() : nullptr;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The start time the scene text gives the animation `name` ("start_time" float …).
double savedStart(const QByteArray& scene, const QString& name)
{
    const QRegularExpression block(
        QStringLiteral("animation \"[a-z_]+\" \"%1\" \\{[^}]*\"start_time\" float ([-0-9.e]+)")
            .arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = block.match(QString::fromUtf8(scene));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

} // namespace

class TimelineEndToEndTest : public MainWindowTest
{
  protected:
    // Opens the three-animation scene as "three.bip" and the timeline dock; the tree once its
    // four rows show, else null.
    VTimelineTree* openThreeAnimations(QString& file)
    {
        file = copyFixture(QStringLiteral("timeline3.bip"), QStringLiteral("three.bip"));
        start(optionsFor(file));
        VTimelineTree* tree = window ? openTimeline() : nullptr;
        const bool shown =
            tree && QTest::qWaitFor([&] { return shownRows(tree).size() == 4; }, kLoadTimeoutMs);
        return shown ? tree : nullptr;
    }
    VTimelineTree* openTimeline()
    {
        VTimelineWindow* dock = child<VTimelineWindow>();
        if (!dock)
            return nullptr;
        dock->open();
        QApplication::processEvents();
        VTimelineTree* tree = dock->timelineTree();
        if (tree && tree->columnWidth(1) < 700)
            dock->resize(1000, dock->height());
        return tree;
    }
};

TEST_F(TimelineEndToEndTest, ABarDraggedSixtyPixelsStartsThreeTenthsOfASecondLaterInTheSavedScene)
{
    QString file;
    VTimelineTree* tree = openThreeAnimations(file);
    ASSERT_NE(tree, nullptr) << "the scene's four rows show";
    // Newest order first; the folder holds its two animations.
    EXPECT_EQ(shownRows(tree), (QStringList{QStringLiteral("Moves"), QStringLiteral(".Slide"),
                                            QStringLiteral(".Lift"), QStringLiteral("Spin")}));

    tree->expandAll();
    QApplication::processEvents();
    QTreeWidgetItem* lift = rowNamed(tree, QStringLiteral("Lift"));
    ASSERT_NE(lift, nullptr);
    VTimelineEditor* editor = tree->barEditor(lift);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible()) << "the open folder shows the bar";
    ASSERT_FLOAT_EQ(editor->timeline()->start().seconds(), 1.0f);
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    child<VTimelineWindow>()->grab().save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/timeline-rows.png"));

    // A press inside the bar (1 s + a quarter of its length), then 60 px to the right in steps.
    VTimelineContext* timeline = context->timeline();
    const float perPixel = timeline->secsPerPixel();
    ASSERT_GT(perPixel, 0.0f);
    const int x0 = 10 + int((1.25f - timeline->timelineOffset()) / perPixel);
    const int y = editor->height() / 2;
    ASSERT_LT(x0 + 60, editor->width()) << "the bar column shows 1.25 s and 60 px more";
    sendMouse(editor, QEvent::MouseMove, {x0, y}, Qt::NoButton);
    ASSERT_EQ(editor->dragMode(), VTimelineEditor::MoveDrag);
    sendMouse(editor, QEvent::MouseButtonPress, {x0, y}, Qt::LeftButton);
    for (int dx = 10; dx <= 60; dx += 10)
        sendMouse(editor, QEvent::MouseMove, {x0 + dx, y}, Qt::LeftButton);
    sendMouse(editor, QEvent::MouseButtonRelease, {x0 + 60, y}, Qt::NoButton);
    // 60 px at the bar column's zoom, snapped to the nearest frame.
    const double expected = 1.0 + std::round(60.0 * perPixel * timeline->fps()) / timeline->fps();
    EXPECT_NEAR(editor->timeline()->start().seconds(), expected, 1e-4);
    if (perPixel == 0.005f) {
        EXPECT_NEAR(expected, 1.3, 1e-6) << "the default zoom: 0.005 s a pixel";
    }

    ASSERT_TRUE(window->saveFile(false));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_NEAR(savedStart(text, QStringLiteral("Lift")), expected, 1e-4);
    EXPECT_NEAR(savedStart(text, QStringLiteral("Slide")), 2.0, 1e-6) << "only the dragged bar moved";
    EXPECT_NEAR(savedStart(text, QStringLiteral("Spin")), 0.0, 1e-6);
}

TEST_F(TimelineEndToEndTest, ASavedSceneReadAgainShowsTheSameFolderRowsAndOrder)
{
    QString file;
    VTimelineTree* tree = openThreeAnimations(file);
    ASSERT_NE(tree, nullptr) << "the scene's four rows show";
    const QStringList before = shownRows(tree);
    ASSERT_TRUE(window->saveFile(false));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_EQ(text.count("\"timeline_folder\" string \"Moves|100003\""), 2) << text.toStdString();

    // The saved file opened again: the rows are made anew (the old bar editors go) as they were.
    const QPointer<VTimelineEditor> oldEditor = tree->barEditor(rowNamed(tree, QStringLiteral("Lift")));
    ASSERT_FALSE(oldEditor.isNull());
    ASSERT_TRUE(window->openBIP(file));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return oldEditor.isNull() && shownRows(tree).size() == 4; }, kLoadTimeoutMs))
        << shownRows(tree).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(shownRows(tree), before);
}

TEST_F(TimelineEndToEndTest, TheAKeyOpensTheTimelineWindowWithItsBarsAndClosesItAgain)
{
    const QString file = copyFixture(QStringLiteral("timeline3.bip"), QStringLiteral("three.bip"));
    start(optionsFor(file));
    ASSERT_TRUE(window && window->startupDone());
    VTimelineWindow* dock = child<VTimelineWindow>();
    ASSERT_NE(dock, nullptr);
    ASSERT_FALSE(dock->isVisible());

    // Window › Animation... is there to choose, with the key A.
    QAction* entry = nullptr;
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == QStringLiteral("Window"))
            for (QAction* action : top->menu()->actions())
                if (action->text() == QStringLiteral("Animation..."))
                    entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::Key_A));

    QTest::keyClick(window.get(), Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock->isVisible(); }, 5000)) << "A opens the timeline";
    VTimelineTree* tree = dock->timelineTree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownRows(tree).size() == 4; }, kLoadTimeoutMs));
    if (tree->columnWidth(1) < 700)
        dock->resize(1000, dock->height());
    tree->expandAll();
    QApplication::processEvents();
    // Each animation's bar shows; the scroll bar spans the bar column.
    for (const char* name : {"Slide", "Lift", "Spin"}) {
        QTreeWidgetItem* row = rowNamed(tree, QLatin1String(name));
        ASSERT_NE(row, nullptr) << name;
        VTimelineEditor* editor = tree->barEditor(row);
        ASSERT_NE(editor, nullptr) << name;
        EXPECT_TRUE(editor->isVisible()) << name;
    }
    EXPECT_EQ(dock->timeScrollBar()->width(), tree->columnWidth(1));
    EXPECT_TRUE(dock->toolButton(QStringLiteral("Play"))->isVisible());
    EXPECT_FALSE(dock->toolButton(QStringLiteral("Pause"))->isVisible());

    // One zoom step in: slider 72, ((100 - 72) / 10)^2.2 + 2 thousandths of a second per pixel.
    dock->zoomInButton()->click();
    EXPECT_NEAR(context->timeline()->secsPerPixel(), 0.0116327, 1e-7);

    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    const QString grabFile = QStringLiteral(MOVE_TOOL_GRAB_DIR "/timeline-window.png");
    ASSERT_TRUE(dock->grab().save(grabFile));
    EXPECT_EQ(QImage(grabFile).size(), dock->size() * dock->devicePixelRatio());

    // A again, and with the menu bar hidden its own key: the window hides and shows.
    QTest::keyClick(window.get(), Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dock->isVisible(); }, 5000));
    window->setMenuBarShown(false);
    QTest::keyClick(window.get(), Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock->isVisible(); }, 5000));
    window->setMenuBarShown(true);
}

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
