// The animation preview in the built program, driven with real input: the Preview button of the
// animation window renders the work area into a video; the time left shows while it renders; the
// player plays the video frame after frame (each grab matched against the frames ffmpeg decodes
// from the file), stops at its start and seeks to its last frame; Escape and Close ask before an
// unsaved video goes.
#include "Driver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The timeline fixture with the edits made.
QString editedTimelineScene(const Driver& driver, const std::vector<std::pair<QByteArray, QByteArray>>& edits)
{
    QFile fixture(Driver::testData(QStringLiteral("timeline.bip")));
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = fixture.readAll();
    for (const auto& [from, to] : edits) {
        if (!text.contains(from))
            return {};
        text.replace(from, to);
    }
    const QString path = driver.scratchPath(QStringLiteral("spin.bip"));
    QFile scene(path);
    if (!scene.open(QIODevice::WriteOnly))
        return {};
    scene.write(text);
    return path;
}

// The timeline fixture cut to half a second: 15 frames at 30 frames a second.
QString shortAnimationScene(const Driver& driver)
{
    return editedTimelineScene(driver,
                               {{"\"duration\" float 3", "\"duration\" float 0.5"},
                                {"\"animation_set_time\" float 1.5", "\"animation_set_time\" float 0"}});
}

// The timeline fixture as a slow video: 2 s at 3 frames a second, the box sliding to the right
// instead of turning, so each of the six frames shows long enough to be seen and tells its place.
QString slowAnimationScene(const Driver& driver)
{
    return editedTimelineScene(
        driver, {{"\"duration\" float 3", "\"duration\" float 2"},
                 {"\"fps\" float 30", "\"fps\" float 3"},
                 {"\"animation_set_time\" float 1.5", "\"animation_set_time\" float 0"},
                 {"animation \"rotation\" \"Spin\" {\n    \"degrees\" float 180\n    \"axis\" int 1",
                  "animation \"translation\" \"Spin\" {\n    \"translation\" color 1.2 0 0"}});
}

// The button of a window class with that tool tip.
std::optional<Shown> buttonWithTip(Driver& driver, const QString& windowClass, const QString& tip)
{
    for (const Shown& button : driver.widgets(Find::ofClass(QStringLiteral("QAbstractButton"))))
        if (button.toolTip == tip &&
            button.json.value(QLatin1String("windowClass")).toString() == windowClass)
            return button;
    return std::nullopt;
}

// The text of a shown label that ends with `ending`, or an empty text.
QString labelEndingWith(Driver& driver, const QString& ending)
{
    for (const Shown& label : driver.widgets(Find::ofClass(QStringLiteral("QLabel"))))
        if (label.text.endsWith(ending))
            return label.text;
    return {};
}

// Every frame of a video as ffmpeg decodes it, in order.
std::vector<QImage> framesOf(const QString& video, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), video,
                  QDir(folder).filePath(QStringLiteral("%d.png"))});
    std::vector<QImage> frames;
    if (!ffmpeg.waitForFinished(Driver::kWaitMs))
        return frames;
    for (int n = 1; QFile::exists(QDir(folder).filePath(QStringLiteral("%1.png").arg(n))); ++n)
        frames.emplace_back(QDir(folder).filePath(QStringLiteral("%1.png").arg(n)));
    return frames;
}

// How far the grey levels of a grab of the player may differ from the frame it shows.
constexpr double kShownTolerance = 12.0;

// The mean difference of the grey levels of the frame, scaled as the player shows it (to fit,
// centred), and the grab of the player.
double differenceFromShown(const QImage& frame, const QImage& grab)
{
    QSize size = frame.size();
    size.scale(grab.size(), Qt::KeepAspectRatio);
    const QImage scaled = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint offset((grab.width() - size.width()) / 2, (grab.height() - size.height()) / 2);
    double sum = 0.0;
    qint64 count = 0;
    // Away from the edges, where scaling differs most.
    for (int y = 4; y < scaled.height() - 4; y += 2)
        for (int x = 4; x < scaled.width() - 4; x += 2) {
            sum += std::abs(qGray(scaled.pixel(x, y)) - qGray(grab.pixel(offset + QPoint(x, y))));
            ++count;
        }
    return count ? sum / double(count) : 255.0;
}

class PreviewRealInput : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        temp = driver.scratchPath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(temp));
        // The preview's folder goes into the system's temporary folder: the test's own.
        driver.setEnvironment(QStringLiteral("TMPDIR"), temp);
        const QString path = scene();
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(driver.start({path}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("Animation...")}));
    }

    virtual QString scene() { return shortAnimationScene(driver); }

    // A press on the animation window's Preview button.
    void startPreview()
    {
        std::optional<Shown> preview;
        ASSERT_TRUE(Driver::waitUntil([&] {
            return (preview = buttonWithTip(driver, QStringLiteral("VMainWindow"), QStringLiteral("Preview")))
                .has_value();
        }));
        driver.screen().click(preview->shown.center());
    }

    // On a machine so loaded that the first frame shows the rest taking over two minutes, the
    // preview asks first whether to render (PreviewWindowTest's): the user lets it render.
    void renderWhenAsked()
    {
        driver.clickButtonIfShown(QStringLiteral("Render"), QStringLiteral("QMessageBox"));
    }

    // The player, once the video is made.
    std::optional<Shown> madeVideo()
    {
        std::optional<Shown> player;
        Driver::waitUntil(
            [&] {
                renderWhenAsked();
                return (player = driver.widget(Find::named(QStringLiteral("PreviewVideo")), 0)).has_value();
            },
            Driver::kRenderWaitMs * 4);
        return player;
    }

    // The video the preview made, in its folder of the temporary folder.
    QString video() const
    {
        QDirIterator found(temp, {QStringLiteral("VistrelPreviewVideo.avi")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }

    Driver driver;
    QString temp;
};

class PreviewPlayback : public PreviewRealInput
{
  protected:
    QString scene() override { return slowAnimationScene(driver); }

    // The frame of `frames` the grab of the player shows, or -1 when it shows none of them.
    static int shownFrame(const std::vector<QImage>& frames, const QImage& grab)
    {
        int best = -1;
        double bestDifference = kShownTolerance;
        for (size_t n = 0; n < frames.size(); ++n)
            if (const double d = differenceFromShown(frames[n], grab); d < bestDifference) {
                bestDifference = d;
                best = int(n);
            }
        return best;
    }

    // The preview's seek slider.
    std::optional<Shown> seekSlider()
    {
        for (const Shown& slider : driver.widgets(Find::ofClass(QStringLiteral("QSlider"))))
            if (slider.json.value(QLatin1String("windowClass")).toString() == QLatin1String("VPreviewWindow"))
                return slider;
        return std::nullopt;
    }

    // The seek slider's position in milliseconds, or -1 when it is not shown.
    int seekPosition()
    {
        const std::optional<Shown> slider = seekSlider();
        return slider ? slider->json.value(QLatin1String("value")).toInt(-1) : -1;
    }

    // Whether the preview's play button offers "Play" (it says "Pause" while the video plays).
    bool offersPlay()
    {
        return buttonWithTip(driver, QStringLiteral("VPreviewWindow"), QStringLiteral("Play")).has_value();
    }
};

} // namespace

// The time left is shown, as a number of seconds, while the frames render. Whether the number is
// right (the frames left times the time each frame took) is PreviewWindowTest's, on a clock the
// test steps: on the real program it depends on the machine's load, which no test can bound.
TEST_F(PreviewRealInput, TheTimeLeftIsShownWhileTheFramesRender)
{
    startPreview();
    QStringList seen;
    QString last;
    // Every estimate as it is shown, until the frames are done.
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            renderWhenAsked();
            if (!labelEndingWith(driver, QStringLiteral("Generating movie file")).isEmpty() ||
                driver.widget(Find::named(QStringLiteral("PreviewVideo")), 0))
                return true;
            const QString text = labelEndingWith(driver, QStringLiteral(" seconds remaining"));
            if (!text.isEmpty() && text != last)
                seen << text;
            last = text;
            return false;
        },
        Driver::kRenderWaitMs * 4));
    // Before the first frame is done there is nothing to estimate from; after it, each text is a
    // whole number of seconds.
    int numbers = 0;
    for (const QString& text : seen) {
        if (text == QStringLiteral("Calculating seconds remaining"))
            continue;
        bool isNumber = false;
        const int seconds = text.section(QLatin1Char(' '), 0, 0).toInt(&isNumber);
        EXPECT_TRUE(isNumber && seconds >= 0) << text.toStdString();
        numbers += isNumber ? 1 : 0;
    }
    EXPECT_GE(numbers, 1) << "an estimate in seconds was shown while the frames rendered";
}

// The player plays: once the video is made its picture goes through the video's frames in order,
// stops back at the first frame with the play button saying "Play", and End on the seek slider
// shows the last frame.
TEST_F(PreviewPlayback, ThePlayerPlaysTheFramesInOrderStopsAtItsStartAndSeeksToItsEnd)
{
    startPreview();
    const std::optional<Shown> player = madeVideo();
    ASSERT_TRUE(player) << "the player shows once the video is made";
    const std::vector<QImage> frames = framesOf(video(), driver.scratchPath(QStringLiteral("frames")));
    ASSERT_EQ(frames.size(), 6u) << "2 s at 3 frames a second";
    // The first and the last frame differ by more than a grab may differ from the frame it shows.
    ASSERT_GT(differenceFromShown(frames.front(), frames.back().scaled(player->shown.size())),
              2 * kShownTolerance)
        << "the first and the last frame cannot be told apart";

    // Every grab until the play button says "Play" again, each as the frame it shows. How many
    // frames a grab catches depends on the machine's load (PreviewPlayerTest counts every frame
    // the player shows); whatever it catches is a frame of the video, in the video's order.
    std::vector<int> seen;
    const bool stopped = Driver::waitUntil(
        [&] {
            const int frame = shownFrame(frames, driver.grab(player->shown));
            if (frame >= 0 && (seen.empty() || seen.back() != frame))
                seen.push_back(frame);
            return offersPlay();
        },
        Driver::kRenderWaitMs);
    std::string order;
    for (int frame : seen)
        order += std::to_string(frame) + ' ';
    ASSERT_TRUE(stopped) << "the video never ended; the player showed frames " << order;
    // The first grab comes once ffmpeg has decoded the video for the test, by when the player
    // may have moved on: it starts wherever the player was then.
    ASSERT_FALSE(seen.empty()) << "the player showed none of the video's frames";
    // The grabs may also catch the return to the start.
    const auto played = seen.size() > 1 && seen.back() == 0 ? seen.end() - 1 : seen.end();
    EXPECT_TRUE(std::is_sorted(seen.begin(), played)) << order;
    EXPECT_TRUE(Driver::waitUntil([&] { return shownFrame(frames, driver.grab(player->shown)) == 0; }))
        << "played to its end, the video stops at its start";
    EXPECT_EQ(seekPosition(), 0);

    // End on the seek slider (with the keyboard's focus, from a click on its handle at the start)
    // shows the last frame.
    const std::optional<Shown> slider = seekSlider();
    ASSERT_TRUE(slider);
    driver.screen().click(QPoint(slider->shown.left() + 4, slider->shown.center().y()));
    driver.screen().key(QStringLiteral("End"));
    EXPECT_TRUE(Driver::waitUntil([&] { return shownFrame(frames, driver.grab(player->shown)) == 5; }))
        << "End shows the last frame";
    driver.keepGrab(QStringLiteral("player.png"), player->shown);
}

// Escape (with the preview the window the keys go to) and Close ask before the unsaved video goes.
TEST_F(PreviewRealInput, EscapeOrCloseAsksBeforeTheUnsavedVideoGoes)
{
    startPreview();
    const std::optional<Shown> player = madeVideo();
    ASSERT_TRUE(player) << "the player shows once the video is made";

    driver.screen().click(player->shown.center());
    driver.screen().key(QStringLiteral("Escape"));
    ASSERT_TRUE(driver.widget(Find::withText(
        QStringLiteral("QLabel"), QStringLiteral("Are you sure you want to close the preview window "
                                                 "without saving the animation?"))))
        << "Escape asks before the unsaved video goes";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VPreviewWindow"))).isEmpty();
    })) << "Yes closes the preview";

    // Once more, with the Close button.
    startPreview();
    ASSERT_TRUE(madeVideo());
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("PreviewClose"))));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VPreviewWindow"))).isEmpty();
    })) << "Close closes the preview";
    EXPECT_TRUE(driver.isRunning());
}
