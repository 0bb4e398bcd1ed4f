// The animation preview in the built program, driven with real input: the Preview button of the
// animation window renders the work area into a video; the time left shows while it renders; the player shows
// the video (its picture is the video's first frame, decoded by ffmpeg, once it has played); Escape and Close
// ask before an unsaved video goes.
#include "Driver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// The timeline fixture cut to half a second: 15 frames at 30 frames a second.
QString shortAnimationScene(const Driver& driver)
{
    QFile fixture(Driver::testData(QStringLiteral("timeline.bip")));
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = fixture.readAll();
    text.replace("\"duration\" float 3", "\"duration\" float 0.5");
    text.replace("\"animation_set_time\" float 1.5", "\"animation_set_time\" float 0");
    const QString path = driver.scratchPath(QStringLiteral("spin.bip"));
    QFile scene(path);
    if (!scene.open(QIODevice::WriteOnly))
        return {};
    scene.write(text);
    return path;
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

// The first frame of a video as ffmpeg decodes it.
QImage firstFrameOf(const QString& video, const QString& folder)
{
    const QString picture = QDir(folder).filePath(QStringLiteral("first.png"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-i"), video, QStringLiteral("-frames:v"), QStringLiteral("1"), picture});
    if (!ffmpeg.waitForFinished(Driver::kWaitMs))
        return {};
    return QImage(picture);
}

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

double meanGrey(const QImage& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return image.isNull() ? 0.0 : sum / double(image.width() * image.height());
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
        const QString scene = shortAnimationScene(driver);
        ASSERT_FALSE(scene.isEmpty());
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("Animation...")}));
    }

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

TEST_F(PreviewRealInput, ThePlayerShowsTheVideoAndEscapeOrCloseAsksFirst)
{
    startPreview();
    const std::optional<Shown> player =
        driver.widget(Find::named(QStringLiteral("PreviewVideo")), Driver::kRenderWaitMs * 4);
    ASSERT_TRUE(player) << "the player shows once the video is made";
    const QString made = video();
    ASSERT_FALSE(made.isEmpty());
    const QImage first = firstFrameOf(made, driver.scratchPath(QString()));
    ASSERT_FALSE(first.isNull());
    ASSERT_GT(meanGrey(first), 10.0) << "the fixture's first frame is no black picture";
    // Played to its end, the video stops at its start: the player shows the first frame.
    double difference = 255.0;
    EXPECT_TRUE(Driver::waitUntil([&] {
        difference = differenceFromShown(first, driver.grab(player->shown));
        return difference < 12.0;
    })) << "the player's picture differs from the video's first frame by "
        << difference;
    driver.keepGrab(QStringLiteral("player.png"), player->shown);

    // Escape (with the preview the window the keys go to) asks before the unsaved video goes.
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
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("PreviewVideo")), Driver::kRenderWaitMs * 4));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("PreviewClose"))));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VPreviewWindow"))).isEmpty();
    })) << "Close closes the preview";
    EXPECT_TRUE(driver.isRunning());
}
