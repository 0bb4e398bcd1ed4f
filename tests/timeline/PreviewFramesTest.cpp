// The animation preview's frame sizes, its float-to-byte conversion and its bounded wait for
// realtime frames, against values worked out by hand.
#include "PreviewTestSupport.h"
#include "VPreviewFrameWait.h"
#include "VPreviewFrames.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PreviewFrames, SizesFitTheBoxesWithTheRealtimeAspect)
{
    struct Case {
        QSize realtime, frame, player;
    };
    const Case cases[] = {
        // 600 x 337.5 is 600 x 337 in whole pixels; the odd height loses one.
        {{1920, 1080}, {600, 336}, {640, 360}},
        // Portrait: the height limits (480 x 480 / 640 = 360).
        {{480, 640}, {360, 480}, {360, 480}},
        // 600 x 500 / 1001 = 299.7 -> 299 -> 298; 640 x 500 / 1001 = 319.7 -> 319.
        {{1001, 500}, {600, 298}, {640, 319}},
        {{0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewFrameSize(c.realtime), c.frame) << c.realtime.width() << "x" << c.realtime.height();
        EXPECT_EQ(previewPlayerSize(c.realtime), c.player)
            << c.realtime.width() << "x" << c.realtime.height();
    }
}

TEST(PreviewFrames, ComponentsGoThroughBrightnessAndGamma)
{
    struct Case {
        float value, brightness, gamma;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, 1.0f, 2.2f, 186},  // 0.5^(1/2.2) = 0.7297; x 255 = 186.08
        {0.25f, 2.0f, 1.0f, 127}, // 0.5 x 255 = 127.5, truncated
        {0.1f, 1.0f, 2.0f, 80},   // sqrt(0.1) = 0.3162; x 255 = 80.6
        {0.8f, 2.0f, 2.2f, 255},  // 1.6 is over 1
        {-0.5f, 1.0f, 2.2f, 0},   {nan, 1.0f, 2.2f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(previewByte(c.value, c.brightness, c.gamma)), c.expected) << c.value << " " << c.gamma;
}

TEST(PreviewFrames, FramesAreMirroredTopToBottomWithAnyChannelCount)
{
    // A 2 x 2 frame, bottom row first: red, green / blue, grey 0.5 (gamma 1, brightness 1).
    const float rgb[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    const float rgba[] = {1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9, 0.5f, 0.5f, 0.5f, 9};
    struct Case {
        const float* pixels;
        int channels;
    };
    for (const Case& c : {Case{rgb, 3}, Case{rgba, 4}}) {
        QImage image(2, 2, QImage::Format_RGB888);
        convertPreviewFrame(c.pixels, c.channels, 1.0f, 1.0f, image);
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255)) << c.channels;
        EXPECT_EQ(image.pixel(1, 0), qRgb(127, 127, 127)) << c.channels;
        EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0)) << c.channels;
        EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0)) << c.channels;
    }
}

TEST(PreviewFrames, TheFrameRateIsWrittenAsTheUserSeesIt)
{
    EXPECT_EQ(previewEncoderArguments(29.97).at(1), QStringLiteral("29.97"));
    EXPECT_EQ(previewEncoderArguments(30.0).at(1), QStringLiteral("30"));
}

namespace
{

// The wait over a frame source and a clock that only the poll pauses move.
class PreviewFrameWaitTest : public ::testing::Test
{
  protected:
    PreviewFrameWaitTest()
    {
        api.resolution[0] = 4;
        api.resolution[1] = 2;
    }
    VPreviewFrameWait::Outcome wait(VPreviewFrameWait::Limits limits, qint64 pauseMs)
    {
        VPreviewFrameWait frameWait(&api, QSize(4, 2), limits);
        frameWait.setClock([this] { return now; });
        frameWait.setPause([this, pauseMs] {
            now += pauseMs;
            ++pauses;
        });
        frameWait.setCancelCheck([this] { return cancelAfterPauses >= 0 && pauses >= cancelAfterPauses; });
        frameWait.setFrameCounter([this] { ++counted; });
        const VPreviewFrameWait::Outcome outcome = frameWait.wait();
        taken = frameWait.framesTaken();
        kept = frameWait.lastFrame().size();
        return outcome;
    }

    FrameSourceApi api;
    qint64 now = 0;
    int pauses = 0;
    int cancelAfterPauses = -1;
    int counted = 0;
    int taken = 0;
    size_t kept = 0;
};

} // namespace

TEST_F(PreviewFrameWaitTest, FrameModeTakesOneMoreFrameThanTheLimit)
{
    for (int limit : {8, 0, 2}) {
        api.handedOut = 0;
        counted = 0;
        EXPECT_EQ(wait({1, 2.5f, limit}, 5), VPreviewFrameWait::Outcome::Ready);
        EXPECT_EQ(api.handedOut, limit + 1) << limit;
        EXPECT_EQ(counted, limit + 1) << limit;
        EXPECT_EQ(kept, size_t(4 * 2 * 3));
    }
}

TEST_F(PreviewFrameWaitTest, TimeModeEndsAtTheFirstFrameAfterTheTime)
{
    // Polls at 0, 100, ..., 500 ms each bring a frame; the one at 500 ms ends the wait.
    EXPECT_EQ(wait({0, 0.5f, 8}, 100), VPreviewFrameWait::Outcome::Ready);
    EXPECT_EQ(taken, 6);
    EXPECT_EQ(now, 500);
}

TEST_F(PreviewFrameWaitTest, TimeModeEndsOnTimeWhenTheRendererHasFinishedRefining)
{
    // Two frames, then nothing new: the picture is done; the wait ends at 500 ms with the last
    // frame, not at the ten-times limit.
    api.onFrame = [this](int count) { api.delivering = count < 2; };
    EXPECT_EQ(wait({0, 0.5f, 8}, 100), VPreviewFrameWait::Outcome::Ready);
    EXPECT_EQ(now, 500);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(kept, size_t(4 * 2 * 3));
}

TEST_F(PreviewFrameWaitTest, ARendererWithoutNewFramesIsGivenUpAfterTheLimit)
{
    struct Case {
        VPreviewFrameWait::Limits limits;
        qint64 givenUpAt;
    };
    // Ten times the time per frame, or 30 s when frames are counted.
    const Case cases[] = {{{0, 2.5f, 8}, 25000}, {{1, 2.5f, 8}, 30000}, {{0, 0.5f, 8}, 5000}};
    api.delivering = false;
    for (const Case& c : cases) {
        now = 0;
        EXPECT_EQ(wait(c.limits, 1000), VPreviewFrameWait::Outcome::TimedOut);
        EXPECT_EQ(now, c.givenUpAt);
        EXPECT_EQ(taken, 0);
    }
}

TEST_F(PreviewFrameWaitTest, FramesOfAnotherSizeAreNotTaken)
{
    // The renderer still renders at the size it had before the preview changed it.
    api.resolution[0] = 8;
    EXPECT_EQ(wait({1, 2.5f, 0}, 1000), VPreviewFrameWait::Outcome::TimedOut);
    EXPECT_GT(api.handedOut, 0);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(counted, 0);
}

TEST_F(PreviewFrameWaitTest, StopIsReadInsideTheWait)
{
    api.delivering = false;
    cancelAfterPauses = 3;
    EXPECT_EQ(wait({1, 2.5f, 8}, 5), VPreviewFrameWait::Outcome::Cancelled);
    EXPECT_EQ(pauses, 3);
}
