// The timeline with real input in the running program, over a scene with three animations, two
// of them in the folder "Moves": the A key opens and closes the timeline window (also with the
// menu bar hidden), a bar dragged with the mouse starts later in the saved scene, the saved scene
// read again shows the same rows, the work area marked on the ruler makes a preview video of its
// frames, and a right click on a model's row in the scene tree adds a turntable that is saved and
// undone.
#include "Driver.h"
#include "RoadSupport.h"
#include "TestWaits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace
{

// timeline3.bip: "Spin" from 0 s for 3 s, and in "Moves" "Lift" from 1 s and "Slide" from 2 s,
// each 1 s long, at 30 frames a second.
constexpr double kFps = 30.0;

Find timelineTree()
{
    return Find::ofClass(QStringLiteral("VTimelineTree"));
}

Find timelineWindow()
{
    return Find::ofClass(QStringLiteral("VTimelineWindow"));
}

// The tree's rows as shown, top to bottom, with their folder depth as leading dots.
QStringList shownRows(Driver& driver)
{
    QStringList names;
    for (const Entry& row : driver.items(timelineTree()))
        names << QString(row.depth, QLatin1Char('.')) + row.text;
    return names;
}

// The bar column's seconds a pixel at a zoom slider's value, as the timeline defines its zoom.
double secondsPerPixel(int zoom)
{
    return (std::pow((100 - zoom) / 10.0, 2.2) + 2.0) / 1000.0;
}

// The start time the scene text gives the animation `name` ("start_time" float …), -1 without.
double savedStart(const QByteArray& scene, const QString& name)
{
    const QRegularExpression block(
        QStringLiteral("animation \"[a-z_]+\" \"%1\" \\{[^}]*\"start_time\" float ([-0-9.e]+)")
            .arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = block.match(QString::fromUtf8(scene));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

// Where a bar shows in its row: the longest run of pixels across the row's middle that differ
// from the row's background (its left end, before the bar column's time 0).
struct BarSpan {
    int left = -1, width = 0;
};

BarSpan barSpan(const QImage& row)
{
    BarSpan best;
    if (row.width() < 8)
        return best;
    const int y = row.height() / 2;
    const QColor background = row.pixelColor(2, y);
    const auto differs = [&](int x) {
        const QColor c = row.pixelColor(x, y);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) >
               60;
    };
    // The last pixels fade to white: the run stops before them.
    for (int x = 0, runStart = -1; x <= row.width() - 10; ++x) {
        const bool in = x < row.width() - 10 && differs(x);
        if (in && runStart < 0)
            runStart = x;
        if (!in && runStart >= 0) {
            if (x - runStart > best.width)
                best = {runStart, x - runStart};
            runStart = -1;
        }
    }
    return best;
}

// The columns of the ruler's grab where the work area's markers stand: a line of the markers'
// blue down most of the ruler's height, left to right.
QList<int> markerColumns(const QImage& ruler)
{
    QList<int> columns;
    for (int x = 0; x < ruler.width(); ++x) {
        int blue = 0;
        for (int y = 0; y < ruler.height(); ++y) {
            const QColor c = ruler.pixelColor(x, y);
            blue += std::abs(c.red() - 59) + std::abs(c.green() - 117) + std::abs(c.blue() - 186) < 40;
        }
        if (blue > ruler.height() * 2 / 3)
            columns << x;
    }
    return columns;
}

// ffprobe's count of the video frames in a file and its codec, or -1 when it reads none.
int probedFrameCount(const QString& video, QString& codec)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,nb_read_frames"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1"), video});
    if (!probe.waitForFinished(TestWaits::kProgramEndMs) || probe.exitCode() != 0)
        return -1;
    int frames = -1;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("codec_name=")))
            codec = line.mid(11).trimmed();
        else if (line.startsWith(QLatin1String("nb_read_frames=")))
            frames = line.mid(15).trimmed().toInt();
    }
    return frames;
}

class Timeline : public ::testing::Test
{
  protected:
    // The three-animation scene, opened; ready once the box shows in the view.
    void startOnThreeAnimations()
    {
        scene = driver.copyTestData(QStringLiteral("timeline3.bip"),
                                    driver.scratchPath(QStringLiteral("three.bip")));
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
        ASSERT_TRUE(driver.placeMainWindow());
        ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RealtimeView"))));
    }

    // The A key, with the main window active; true once the timeline window shows.
    bool openTimelineWithA()
    {
        driver.screen().key(QStringLiteral("a"));
        return driver.widget(timelineWindow()).has_value();
    }

    // Opens the folder "Moves" (once its row shows) and waits for the four rows.
    bool showAllRows()
    {
        if (!driver.expandItem(timelineTree(), QStringLiteral("Moves")))
            return false;
        return Driver::waitUntil([&] { return shownRows(driver).size() == 4; });
    }

    // The bar of the row named so: its place on the screen (the row's part of the bar column).
    std::optional<Shown> barOf(const QString& name)
    {
        const std::optional<Entry> row = driver.item(timelineTree(), name);
        if (!row)
            return std::nullopt;
        for (const Shown& editor : driver.widgets(Find::ofClass(QStringLiteral("VTimelineEditor"))))
            if (editor.rect.top() <= row->rect.center().y() && editor.rect.bottom() >= row->rect.center().y())
                return editor;
        return std::nullopt;
    }

    // Where the bar of that row shows now, in screen coordinates (left -1 when it does not).
    BarSpan shownBar(const QString& name)
    {
        const std::optional<Shown> bar = barOf(name);
        if (!bar)
            return {};
        BarSpan span = barSpan(driver.grab(bar->shown));
        if (span.left >= 0)
            span.left += bar->shown.left();
        return span;
    }

    // The zoom slider of the timeline's tool bar.
    std::optional<Shown> zoomSlider()
    {
        const std::optional<Shown> dock = driver.widget(timelineWindow(), 0);
        if (!dock)
            return std::nullopt;
        for (const Shown& slider : driver.widgets(Find::ofClass(QStringLiteral("VIntegerSlider"))))
            if (dock->rect.contains(slider.shown.center()) && slider.json.contains(QLatin1String("value")))
                return slider;
        return std::nullopt;
    }

    int zoom()
    {
        const std::optional<Shown> slider = zoomSlider();
        return slider ? slider->json.value(QLatin1String("value")).toInt(-1) : -1;
    }

    // File › Save, then the saved text once `saved` holds for it.
    QByteArray saveAndRead(const std::function<bool(const QByteArray&)>& saved)
    {
        if (!driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}))
            return {};
        QByteArray text;
        Driver::waitUntil([&] { return saved(text = readAll(scene)); });
        return text;
    }

    Driver driver;
    QString scene;
};

} // namespace

TEST_F(Timeline, TheAKeyOpensTheTimelineWindowWithItsBarsAndClosesItAgain)
{
    startOnThreeAnimations();
    EXPECT_TRUE(driver.widgets(timelineWindow()).isEmpty()) << "the timeline is closed at first";

    // Window › Animation... is there to choose.
    const std::optional<Entry> window = driver.menuBarEntry(QStringLiteral("Window"));
    ASSERT_TRUE(window) << "the menu bar's Window menu";
    driver.screen().click(window->rect.center());
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty(); }));
    const QList<Entry> entries = driver.menuEntries();
    const auto animation = std::find_if(entries.begin(), entries.end(), [](const Entry& e) {
        return e.text == QLatin1String("Animation...");
    });
    ASSERT_NE(animation, entries.end()) << "Window › Animation...";
    EXPECT_TRUE(animation->enabled);
    driver.screen().key(QStringLiteral("Escape"));
    driver.screen().key(QStringLiteral("Escape"));
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty(); }));

    ASSERT_TRUE(openTimelineWithA()) << "A opens the timeline";
    ASSERT_TRUE(showAllRows()) << shownRows(driver).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(shownRows(driver), (QStringList{QStringLiteral("Moves"), QStringLiteral(".Slide"),
                                              QStringLiteral(".Lift"), QStringLiteral("Spin")}))
        << "newest first, the folder holding its two animations";

    // Each animation's bar shows where its times put it at the bar column's first zoom, 0.005 s
    // a pixel from the column's time 0 (10 px in).
    const int zoomAtStart = zoom();
    ASSERT_GT(zoomAtStart, 0) << "the zoom slider shows";
    const double perPixel = 0.005;
    const std::optional<Shown> spinRow = barOf(QStringLiteral("Spin"));
    ASSERT_TRUE(spinRow);
    const struct {
        const char* name;
        double start, length;
    } bars[] = {{"Slide", 2, 1}, {"Lift", 1, 1}, {"Spin", 0, 3}};
    for (const auto& bar : bars) {
        BarSpan span;
        EXPECT_TRUE(Driver::waitUntil([&] {
            span = shownBar(QLatin1String(bar.name));
            return span.left >= 0 &&
                   std::abs(span.left - (spinRow->shown.left() + 10 + int(bar.start / perPixel))) <= 1;
        })) << bar.name
            << " shows at " << span.left - spinRow->shown.left() << " px, not "
            << 10 + int(bar.start / perPixel);
        if (10 + (bar.start + bar.length) / perPixel < spinRow->shown.width() - 12) {
            EXPECT_NEAR(span.width, bar.length / perPixel, 2.0) << bar.name;
        }
    }

    // The scroll bar spans the bar column.
    std::optional<Shown> scroll;
    for (const Shown& bar : driver.widgets(Find::ofClass(QStringLiteral("QScrollBar"))))
        if (bar.shown.width() > 4 * bar.shown.height() && bar.shown.top() > spinRow->shown.bottom() &&
            bar.json.value(QLatin1String("windowClass")).toString() == QLatin1String("VMainWindow") &&
            std::abs(bar.shown.left() - spinRow->shown.left()) < 40)
            scroll = bar;
    ASSERT_TRUE(scroll) << "a time scroll bar under the bars";
    EXPECT_NEAR(scroll->rect.left(), spinRow->rect.left(), 2);
    EXPECT_NEAR(scroll->rect.width(), spinRow->rect.width(), 2);
    EXPECT_TRUE(buttonWithTip(driver, QStringLiteral("Play")));
    EXPECT_FALSE(buttonWithTip(driver, QStringLiteral("Pause")));

    // One zoom step in: the slider two on, the bars at that zoom's scale.
    const std::optional<Shown> slider = zoomSlider();
    ASSERT_TRUE(slider);
    std::optional<Shown> zoomIn;
    for (const Shown& button : driver.widgets(Find::named(QStringLiteral("TimelineToolBar"))))
        if (button.className == QLatin1String("QToolButton") && button.shown.left() > slider->shown.right() &&
            (!zoomIn || button.shown.left() < zoomIn->shown.left()))
            zoomIn = button;
    ASSERT_TRUE(zoomIn) << "the zoom-in button right of the slider";
    driver.screen().click(zoomIn->shown.center());
    ASSERT_TRUE(Driver::waitUntil([&] { return zoom() == zoomAtStart + 2; })) << zoom();
    const double zoomedPerPixel = secondsPerPixel(zoomAtStart + 2);
    BarSpan lift;
    EXPECT_TRUE(Driver::waitUntil([&] {
        lift = shownBar(QStringLiteral("Lift"));
        return std::abs(lift.width - 1.0 / zoomedPerPixel) <= 2.0;
    })) << "Lift's second is "
        << lift.width << " px wide, not " << 1.0 / zoomedPerPixel;
    if (const std::optional<Shown> dock = driver.widget(timelineWindow(), 0))
        driver.keepGrab(QStringLiteral("timeline-window.png"), dock->rect);

    // A again closes it; with the menu bar hidden (presentation mode) A is the window's own key.
    driver.screen().key(QStringLiteral("a"));
    EXPECT_TRUE(Driver::waitUntil([&] { return driver.widgets(timelineWindow()).isEmpty(); }))
        << "A closes the timeline";
    driver.screen().key(QStringLiteral("shift+f"));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("QMenuBar"))).isEmpty();
    })) << "Shift+F hides the menu bar";
    driver.screen().key(QStringLiteral("a"));
    EXPECT_TRUE(driver.widget(timelineWindow()).has_value()) << "A opens the timeline without the menu bar";
    driver.screen().key(QStringLiteral("Escape"));
    EXPECT_TRUE(driver.widget(Find::ofClass(QStringLiteral("QMenuBar"))).has_value())
        << "Escape leaves presentation mode";
}

TEST_F(Timeline, ABarDraggedSixtyPixelsStartsLaterByThatTimeInTheSavedScene)
{
    startOnThreeAnimations();
    ASSERT_TRUE(openTimelineWithA());
    ASSERT_TRUE(showAllRows());
    const std::optional<Shown> row = barOf(QStringLiteral("Lift"));
    ASSERT_TRUE(row);
    BarSpan before, slide;
    ASSERT_TRUE(Driver::waitUntil([&] {
        before = shownBar(QStringLiteral("Lift"));
        slide = shownBar(QStringLiteral("Slide"));
        return before.width > 20 && slide.width > 20;
    })) << "the open folder shows the bars";
    // The bar column's scale as the bars show it: Slide starts 1 s after Lift.
    const double perPixel = 1.0 / (slide.left - before.left);
    ASSERT_NEAR(before.left - row->shown.left(), 10 + 1.0 / perPixel, 1.0) << "Lift starts at 1 s";
    if (const std::optional<Shown> dock = driver.widget(timelineWindow(), 0))
        driver.keepGrab(QStringLiteral("timeline-rows.png"), dock->rect);
    ASSERT_LT(before.left + before.width / 4 + 60, row->shown.right() - 20)
        << "the bar column shows the bar and 60 px more";

    // A press inside the bar, 60 px to the right in steps, a release.
    const QPoint from(before.left + before.width / 4, row->shown.center().y());
    driver.screen().moveTo(from - QPoint(4, 0));
    driver.screen().moveTo(from);
    driver.screen().press();
    for (int dx = 5; dx <= 60; dx += 5)
        driver.screen().moveTo(from + QPoint(dx, 0));
    driver.screen().release();
    // 60 px at the bar column's zoom, snapped to the nearest frame.
    const double expected = 1.0 + std::round(60.0 * perPixel * kFps) / kFps;
    BarSpan after;
    EXPECT_TRUE(Driver::waitUntil([&] {
        after = shownBar(QStringLiteral("Lift"));
        return std::abs(after.left - row->shown.left() - (10 + expected / perPixel)) <= 1.5;
    })) << "the bar shows at "
        << after.left - row->shown.left() << " px, not " << 10 + expected / perPixel;

    const QByteArray text = saveAndRead([&](const QByteArray& now) {
        return std::abs(savedStart(now, QStringLiteral("Lift")) - expected) < 1e-4;
    });
    EXPECT_NEAR(savedStart(text, QStringLiteral("Lift")), expected, 1e-4);
    EXPECT_NEAR(savedStart(text, QStringLiteral("Slide")), 2.0, 1e-6) << "only the dragged bar moved";
    EXPECT_NEAR(savedStart(text, QStringLiteral("Spin")), 0.0, 1e-6);
}

TEST_F(Timeline, ASavedSceneReadAgainShowsTheSameFolderRowsAndOrder)
{
    startOnThreeAnimations();
    ASSERT_TRUE(openTimelineWithA());
    ASSERT_TRUE(showAllRows());
    const QStringList before = shownRows(driver);
    // File › Save As... into a new file: the program's own writing of the scene.
    const QString saved = driver.scratchPath(QStringLiteral("saved.bip"));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    QByteArray text;
    EXPECT_TRUE(Driver::waitUntil([&] {
        return (text = readAll(saved)).count("\"timeline_folder\" string \"Moves|100003\"") == 2;
    })) << text.toStdString();

    // File › Open... of the saved scene: the rows are made anew as they were.
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    ASSERT_TRUE(Driver::waitUntil([&] { return driver.log().count(QStringLiteral("Scene ready")) >= 2; },
                                  Driver::kRenderWaitMs))
        << "the scene opens again";
    ASSERT_TRUE(driver.widget(timelineWindow()));
    ASSERT_TRUE(showAllRows()) << shownRows(driver).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(shownRows(driver), before);
}

// The preview as a user makes it: one sample a frame in the timeline's settings, the work
// area's end marker dragged on the ruler to frame 4, Preview, then the preview window's File ›
// Save video: the saved video holds one frame for each of the work area's four frames, the
// program shows the video's folder, and closing the window leaves no frames behind.
TEST_F(Timeline, PreviewMakesAVideoOfTheWorkAreaMarkedOnTheRuler)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe make and read the preview video";
    // The program's temporary folder, and a folder opener that notes what it was asked to show.
    const QString temporary = driver.scratchPath(QStringLiteral("tmp"));
    const QString bin = driver.scratchPath(QStringLiteral("bin"));
    const QString opened = driver.scratchPath(QStringLiteral("opened.txt"));
    ASSERT_TRUE(QDir().mkpath(temporary) && QDir().mkpath(bin));
    {
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\necho \"$1\" >> '" + opened.toUtf8() + "'\n");
        opener.close();
        ASSERT_TRUE(
            opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    driver.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    driver.setEnvironment(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    startOnThreeAnimations();
    ASSERT_TRUE(openTimelineWithA());
    ASSERT_TRUE(showAllRows());

    // Timeline settings: at most one sample for each frame of the preview.
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Timeline settings")));
    const std::optional<Shown> bySamples = driver.widget(
        Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Max samples per frames")));
    ASSERT_TRUE(bySamples);
    driver.screen().click(QPoint(bySamples->shown.left() + 8, bySamples->shown.center().y()));
    std::optional<Shown> samples;
    ASSERT_TRUE(Driver::waitUntil([&] {
        for (const Shown& spin : driver.widgets(Find::ofClass(QStringLiteral("QSpinBox"))))
            if (spin.json.value(QLatin1String("windowClass")).toString() ==
                    QLatin1String("VTimelineSettings") &&
                spin.enabled)
                samples = spin;
        return samples.has_value();
    })) << "the samples field, enabled";
    driver.screen().click(samples->shown.center());
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(QStringLiteral("1"));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return !driver.widgets(Find::withText(QStringLiteral("QSpinBox"), QStringLiteral("1"))).isEmpty();
    }));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("OK"), QStringLiteral("VTimelineSettings")));
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return driver.widgets(Find::ofClass(QStringLiteral("VTimelineSettings"))).isEmpty(); }));

    // The ruler's markers: the work area from 0 s to the animations' end, 3 s.
    const std::optional<Shown> ruler =
        driver.widget(Find::ofClass(QStringLiteral("VTimelineTreeHeaderView")));
    ASSERT_TRUE(ruler) << "the ruler over the bars";
    BarSpan lift, slide;
    ASSERT_TRUE(Driver::waitUntil([&] {
        lift = shownBar(QStringLiteral("Lift"));
        slide = shownBar(QStringLiteral("Slide"));
        return lift.width > 20 && slide.width > 20;
    }));
    const double perPixel = 1.0 / (slide.left - lift.left);
    QList<int> markers;
    ASSERT_TRUE(Driver::waitUntil([&] {
        return (markers = markerColumns(driver.grab(ruler->shown))).size() >= 2;
    })) << "the start and end markers show";
    const int start = markers.first();
    const int end = markers.last();
    ASSERT_NEAR(end - start, 3.0 / perPixel, 2.0) << "the work area ends at 3 s";
    EXPECT_NEAR(ruler->shown.left() + start, lift.left - 1.0 / perPixel, 2.0) << "and starts at 0 s";

    // The end marker's handle (right of its line) dragged to frame 4.
    const int y = ruler->shown.bottom() - 8;
    const int target = start + int(std::lround(4.0 / kFps / perPixel));
    driver.screen().moveTo(QPoint(ruler->shown.left() + end + 3, y));
    driver.screen().press();
    for (int x = end + 3; x > target; x -= 8)
        driver.screen().moveTo(QPoint(ruler->shown.left() + x, y));
    driver.screen().moveTo(QPoint(ruler->shown.left() + target, y));
    driver.screen().release();
    EXPECT_TRUE(Driver::waitUntil([&] {
        markers = markerColumns(driver.grab(ruler->shown));
        return markers.size() >= 2 && std::abs(markers.last() - (start + 4.0 / kFps / perPixel)) <= 1.5;
    })) << "the end marker stands at "
        << (markers.isEmpty() ? -1 : markers.last() - start) << " px, not " << 4.0 / kFps / perPixel;

    // Preview: the frames are rendered, the video is made and plays in the preview window.
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Preview")));
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("VPreviewWindow"))));
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            return driver.widgets(Find::ofClass(QStringLiteral("QProgressDialog"))).isEmpty() &&
                   !driver.widgets(Find::named(QStringLiteral("PreviewClose"))).isEmpty();
        },
        Driver::kRenderWaitMs))
        << "the preview is made";
    ASSERT_TRUE(driver.widgets(Find::ofClass(QStringLiteral("QMessageBox"))).isEmpty()) << "no warning";
    if (const std::optional<Shown> preview =
            driver.widget(Find::ofClass(QStringLiteral("VPreviewWindow")), 0))
        driver.keepGrab(QStringLiteral("timeline-preview.png"), preview->rect);

    // File › Save video of the preview window's own menu bar.
    // The window's player starts as it shows: the program may answer late while it does.
    std::optional<Entry> file;
    ASSERT_TRUE(Driver::waitUntil([&] {
        for (const Entry& entry : driver.menuEntries(Find::named(QStringLiteral("PreviewMenuBar"))))
            if (entry.text == QLatin1String("File"))
                file = entry;
        return file.has_value();
    })) << "the preview window's File menu";
    driver.screen().click(file->rect.center());
    std::optional<Entry> save;
    ASSERT_TRUE(Driver::waitUntil([&] {
        for (const Entry& entry : driver.menuEntries())
            if (entry.text == QLatin1String("Save video") && entry.enabled)
                save = entry;
        return save.has_value();
    })) << "File › Save video";
    driver.screen().click(save->rect.center());
    const QString video = driver.scratchPath(QStringLiteral("videos/work area.avi"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(video).absolutePath()));
    ASSERT_TRUE(driver.answerFileDialog(video));
    ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo(video).size() > 0; })) << "the video is saved";
    EXPECT_TRUE(Driver::waitUntil([&] {
        return QString::fromUtf8(readAll(opened)).trimmed() ==
               QUrl::fromLocalFile(QFileInfo(video).absolutePath()).toString();
    })) << "the video's folder is shown: "
        << readAll(opened).toStdString();

    // Closing a saved preview asks nothing; its frames and video go with it.
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("PreviewClose"))));
    EXPECT_TRUE(Driver::waitUntil(
        [&] { return driver.widgets(Find::ofClass(QStringLiteral("VPreviewWindow"))).isEmpty(); }));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return QDir(temporary)
            .entryList({QStringLiteral("VistrelPreviewFrames-*")}, QDir::AllEntries)
            .isEmpty();
    })) << QDir(temporary).entryList().join(QLatin1Char(' ')).toStdString();

    QString codec;
    EXPECT_EQ(probedFrameCount(video, codec), 4)
        << "one frame for each of frames 0 to 3 (the end not included)";
    EXPECT_EQ(codec, QStringLiteral("mpeg4"));
}

// A right click on the showroom's model row in the scene tree, Animation › Turntable: the
// animation shows under the model, the timeline opens, the saved scene holds it and one Ctrl+Z
// takes it away.
TEST(SceneTreeAnimation, ARightClickOnTheModelAddsATurntableThatIsSavedAndUndone)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("../../samples/showroom.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    const QString model = QStringLiteral("Studio");
    const std::optional<Entry> row = driver.item(sceneTree(), model);
    ASSERT_TRUE(row);
    EXPECT_TRUE(driver.widgets(timelineWindow()).isEmpty()) << "the timeline is closed at first";

    driver.screen().click(row->rect.center(), 3);
    ASSERT_TRUE(Driver::waitUntil([&] {
        return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty();
    })) << "a right click on the row opens its menu";
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Animation"), QStringLiteral("Turntable")}));
    const QString turntable = model + QStringLiteral(" turntable 1");
    // The model's row, opened if it is not, shows the turntable.
    std::optional<Entry> added;
    ASSERT_TRUE(Driver::waitUntil([&] {
        added = driver.item(sceneTree(), turntable, 0);
        const std::optional<Entry> now = driver.item(sceneTree(), model, 0);
        if (!added && now && now->expandable && !now->expanded)
            driver.screen().click(now->expander.center());
        return added.has_value();
    })) << "the turntable shows in the tree";
    EXPECT_EQ(added->depth, row->depth + 1) << "right under the model";
    EXPECT_TRUE(driver.widget(timelineWindow()).has_value()) << "the timeline opens";
    driver.keepGrab(QStringLiteral("turntable-added.png"));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    EXPECT_TRUE(Driver::waitUntil([&] { return readAll(scene).contains("\"" + turntable.toUtf8() + "\""); }))
        << "the saved scene holds the turntable";

    // One Edit › Undo: the layout's resizes when the timeline opened are no steps of the user's.
    const std::optional<QString> undone = chooseUndo(driver);
    ASSERT_TRUE(undone);
    EXPECT_FALSE(undone->contains(QLatin1String("Resolution"))) << undone->toStdString();
    EXPECT_TRUE(Driver::waitUntil([&] {
        for (const Entry& each : driver.items(sceneTree()))
            if (each.text == turntable)
                return false;
        return true;
    })) << "one Undo takes the turntable away";
}
