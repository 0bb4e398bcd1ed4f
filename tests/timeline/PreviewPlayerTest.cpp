// The preview's player over Debian's ffmpeg: a video of five flat grey frames at 10 frames a
// second, encoded here as the preview encodes (MJPEG in AVI), plays every frame in order, each
// position a tenth of a second after the one before, and ends once; a seek shows the frame of its
// time; a file that is no video, or no decoder, plays nothing and still ends.
#include "VFfmpegPreviewPlayer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// The grey levels of the test video's frames, in order.
const std::vector<int> kLevels = {20, 70, 120, 170, 220};
// MJPEG keeps a flat grey within a few levels.
constexpr double kGreyTolerance = 6.0;
constexpr int kWaitMs = 60000;

double meanGrey(const QImage& image)
{
    if (image.isNull())
        return -1.0;
    double sum = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / double(image.width() * image.height());
}

// The frame level nearest to the mean grey of the frame, or -1 when none is near.
int levelIndex(const QImage& frame)
{
    const double grey = meanGrey(frame);
    for (size_t n = 0; n < kLevels.size(); ++n)
        if (std::abs(grey - kLevels[n]) <= kGreyTolerance)
            return int(n);
    return -1;
}

class PreviewPlayer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(folder.isValid());
        for (size_t n = 0; n < kLevels.size(); ++n) {
            QImage frame(64, 48, QImage::Format_RGB888);
            frame.fill(QColor(kLevels[n], kLevels[n], kLevels[n]));
            ASSERT_TRUE(frame.save(folder.filePath(QStringLiteral("frame%1.png").arg(n + 1))));
        }
        video = folder.filePath(QStringLiteral("video.avi"));
        QProcess encoder;
        encoder.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-framerate"),
                               QStringLiteral("10"), QStringLiteral("-i"),
                               folder.filePath(QStringLiteral("frame%d.png")), QStringLiteral("-c:v"),
                               QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("2"), video});
        ASSERT_TRUE(encoder.waitForFinished(kWaitMs));
        ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();
    }

    // The level shown now.
    int shownLevel() { return levelIndex(player->videoWidget()->grab().toImage()); }

    void makePlayer(const QString& decoder)
    {
        // A fall-back rate other than the video's: the rate played is the one the file names.
        player = std::make_unique<VFfmpegPreviewPlayer>(&parent, decoder, 25.0);
        player->videoWidget()->resize(64, 48);
    }

    QString ffmpeg;
    QTemporaryDir folder;
    QString video;
    QWidget parent;
    std::unique_ptr<VFfmpegPreviewPlayer> player;
};

} // namespace

TEST_F(PreviewPlayer, PlaysEveryFrameInOrderAtTheVideosRateAndEndsOnce)
{
    makePlayer(ffmpeg);
    QSignalSpy durations(player.get(), &VPreviewPlayer::durationChanged);
    QSignalSpy finished(player.get(), &VPreviewPlayer::finished);
    // Each position as it is announced, with the level shown at that moment.
    std::vector<qint64> positions;
    std::vector<int> shown;
    QObject::connect(player.get(), &VPreviewPlayer::positionChanged, [&](qint64 ms) {
        positions.push_back(ms);
        shown.push_back(shownLevel());
    });
    player->setSource(video);
    // Before it plays, the first frame shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLevel() == 0; }, kWaitMs));
    player->play();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kWaitMs));
    EXPECT_EQ(positions, (std::vector<qint64>{100, 200, 300, 400}));
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_FALSE(durations.isEmpty());
    EXPECT_EQ(durations.last().at(0).toLongLong(), 500);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(shownLevel(), 4) << "the last frame stays until the window seeks";
}

TEST_F(PreviewPlayer, ASeekShowsTheFrameOfItsTime)
{
    makePlayer(ffmpeg);
    QSignalSpy durations(player.get(), &VPreviewPlayer::durationChanged);
    player->setSource(video);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !durations.isEmpty() && durations.last().at(0).toLongLong() == 500; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLevel() == 0; }, kWaitMs));
    struct Case {
        qint64 milliseconds;
        int level;
    };
    for (const Case& seek : {Case{250, 2}, Case{500, 4}, Case{100, 1}, Case{-40, 0},
                             Case{std::numeric_limits<qint64>::max(), 4}, Case{399, 3}}) {
        player->setPosition(seek.milliseconds);
        // A frame not decoded yet shows once it is.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownLevel() == seek.level; }, kWaitMs))
            << seek.milliseconds << " ms";
    }
    EXPECT_FALSE(player->isPlaying()) << "a seek does not start playing";
}

TEST_F(PreviewPlayer, NoVideoOrNoDecoderPlaysNothingAndEnds)
{
    const QString notAVideo = folder.filePath(QStringLiteral("notes.avi"));
    QFile notes(notAVideo);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a video\n");
    notes.close();
    for (const auto& [decoder, source] :
         {std::pair{ffmpeg, notAVideo}, std::pair{QString(), video},
          std::pair{ffmpeg, folder.filePath(QStringLiteral("missing.avi"))}}) {
        makePlayer(decoder);
        QSignalSpy finished(player.get(), &VPreviewPlayer::finished);
        player->setSource(source);
        player->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kWaitMs)) << source.toStdString();
        EXPECT_EQ(shownLevel(), -1) << "the player stays black";
        EXPECT_EQ(meanGrey(player->videoWidget()->grab().toImage()), 0.0);
    }
}
