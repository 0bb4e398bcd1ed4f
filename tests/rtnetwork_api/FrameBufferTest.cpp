// The frame assembly buffer: whole and preview bands, publishing, the two buffers, the band
// marks, and bands from a hostile slave that must write nothing.
#include "FrameBuffer.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace
{

QByteArray rgb(int r, int g, int b)
{
    QByteArray pixel(3, '\0');
    pixel[0] = char(r);
    pixel[1] = char(g);
    pixel[2] = char(b);
    return pixel;
}

// Pixel (x, y) of a band is (x, y, seed): every byte tells where it belongs.
QByteArray bandPixels(int width, int firstRow, int endRow, int seed)
{
    QByteArray pixels;
    for (int y = firstRow; y < endRow; ++y)
        for (int x = 0; x < width; ++x)
            pixels += rgb(x, y, seed);
    return pixels;
}

std::vector<unsigned char> pixelAt(const unsigned char* frame, int width, int x, int y)
{
    const unsigned char* p = frame + 3 * (y * width + x);
    return {p[0], p[1], p[2]};
}

bool setBand(FrameBuffer& buffer, const QByteArray& pixels, int width, int firstRow, int endRow)
{
    return buffer.setRows(pixels.constData(), pixels.size(), 1, width, firstRow, endRow);
}

TEST(FrameBuffer, TwoWholeBandsPublishOnceAndTheFrameHoldsTheirBytes)
{
    FrameBuffer buffer(nullptr);
    QSignalSpy complete(&buffer, &FrameBuffer::newCompleteFrame);
    buffer.resize(8, 8);
    const QByteArray top = bandPixels(8, 0, 4, 1), bottom = bandPixels(8, 4, 8, 2);
    ASSERT_EQ(top.size(), 96);
    EXPECT_TRUE(setBand(buffer, top, 8, 0, 4));
    EXPECT_EQ(complete.count(), 0);
    EXPECT_EQ(buffer.frontBuffer(), nullptr);
    EXPECT_TRUE(setBand(buffer, bottom, 8, 4, 8));
    EXPECT_EQ(complete.count(), 1);
    ASSERT_NE(buffer.frontBuffer(), nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.frontBuffer()), 192), top + bottom);
}

TEST(FrameBuffer, APreviewFillsFourByFourBlocks)
{
    struct Case {
        const char* name;
        int width;
        int previewWidth; // preview pixels a row: (width + 3) / 4
    };
    const Case cases[] = {{"width 8", 8, 2}, {"width 10", 10, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer buffer(nullptr);
        buffer.resize(c.width, 4);
        QByteArray preview;
        for (int i = 0; i < c.previewWidth; ++i)
            preview += rgb(10 * (i + 1), 20 * (i + 1), 30 * (i + 1));
        ASSERT_EQ(preview.size(), 3 * c.previewWidth);
        ASSERT_TRUE(setBand(buffer, preview, c.width, 0, 4));
        ASSERT_NE(buffer.frontBuffer(), nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int block = x / 4 + 1;
                EXPECT_EQ(
                    pixelAt(buffer.frontBuffer(), c.width, x, y),
                    (std::vector<unsigned char>{uchar(10 * block), uchar(20 * block), uchar(30 * block)}))
                    << x << ", " << y;
            }
    }
}

TEST(FrameBuffer, ResizeDropsThePublishedFrameAndBuffersAlternate)
{
    FrameBuffer buffer(nullptr);
    buffer.resize(4, 4);
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 4, 1), 4, 0, 4));
    const int first = buffer.publishedIndex();
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 4, 2), 4, 0, 4));
    const int second = buffer.publishedIndex();
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 4, 3), 4, 0, 4));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(buffer.publishedIndex(), 0);
    // A published frame is never written: the third frame keeps its band while the next one
    // goes to the other buffer, which takes the rows the band lacks from the third.
    const unsigned char* third = buffer.frontBuffer();
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 2, 4), 4, 0, 2));
    EXPECT_EQ(pixelAt(third, 4, 1, 1), (std::vector<unsigned char>{1, 1, 3}));
    EXPECT_EQ(buffer.publishedIndex(), 1);
    EXPECT_EQ(pixelAt(buffer.frontBuffer(), 4, 1, 1), (std::vector<unsigned char>{1, 1, 4}));
    EXPECT_EQ(pixelAt(buffer.frontBuffer(), 4, 1, 3), (std::vector<unsigned char>{1, 3, 3}));

    buffer.resize(4, 4);
    EXPECT_EQ(buffer.frontBuffer(), nullptr);
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 2, 5), 4, 0, 2));
    EXPECT_EQ(buffer.frontBuffer(), nullptr);
}

TEST(FrameBuffer, ClearedRowsMustArriveAgain)
{
    FrameBuffer buffer(nullptr);
    QSignalSpy complete(&buffer, &FrameBuffer::newCompleteFrame);
    buffer.resize(4, 8);
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 4, 1), 4, 0, 4));
    buffer.clearRows();
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 4, 8, 1), 4, 4, 8));
    EXPECT_EQ(complete.count(), 0);
    ASSERT_TRUE(setBand(buffer, bandPixels(4, 0, 4, 1), 4, 0, 4));
    EXPECT_EQ(complete.count(), 1);
}

// Two slaves render their bands (upper: rows 0 to 4, lower: rows 4 to 8) pass after pass at
// their own pace; once both stop, the picture holds the last pass of each, whatever the order.
TEST(FrameBuffer, TheLastPassOfEverySlaveIsShown)
{
    struct Case {
        const char* name;
        const char* order; // U or L: the next pass of the upper or the lower band
    };
    const Case cases[] = {
        {"in step", "ULULUL"},
        {"the upper ahead, the lower finishing alone", "ULUULL"},
        {"the lower done before the upper starts", "LLLUUU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer buffer(nullptr);
        QSignalSpy complete(&buffer, &FrameBuffer::newCompleteFrame);
        buffer.resize(8, 8);
        int upper = 0, lower = 0;
        for (const char* next = c.order; *next; ++next)
            if (*next == 'U')
                ASSERT_TRUE(setBand(buffer, bandPixels(8, 0, 4, ++upper), 8, 0, 4));
            else
                ASSERT_TRUE(setBand(buffer, bandPixels(8, 4, 8, ++lower), 8, 4, 8));
        ASSERT_NE(buffer.frontBuffer(), nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.frontBuffer()), 192),
                  bandPixels(8, 0, 4, 3) + bandPixels(8, 4, 8, 3));
        EXPECT_GE(complete.count(), 1);

        // A change: the picture stays until both bands of the change have come.
        buffer.clearRows();
        ASSERT_TRUE(setBand(buffer, bandPixels(8, 0, 4, 9), 8, 0, 4));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.frontBuffer()), 192),
                  bandPixels(8, 0, 4, 3) + bandPixels(8, 4, 8, 3));
        ASSERT_TRUE(setBand(buffer, bandPixels(8, 4, 8, 9), 8, 4, 8));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.frontBuffer()), 192),
                  bandPixels(8, 0, 4, 9) + bandPixels(8, 4, 8, 9));
    }
}

// A slave that leaves while its rows cannot be handed to another one: the frame waits only for
// the rows the remaining slaves render; the rows of the one that left keep their last pixels.
TEST(FrameBuffer, RowsOfASlaveThatLeftAreNotAwaited)
{
    RTSlaveManager manager(nullptr);
    auto* upper = new RTSlave(nullptr);
    auto* lower = new RTSlave(nullptr);
    manager.addSlave(upper);
    manager.addSlave(lower);
    upper->setRegion(0, 0, 8, 4, 8, 8, 1);
    lower->setRegion(0, 4, 8, 8, 8, 8, 1);
    FrameBuffer buffer(&manager);
    QSignalSpy complete(&buffer, &FrameBuffer::newCompleteFrame);
    buffer.resize(8, 8);
    ASSERT_TRUE(setBand(buffer, bandPixels(8, 0, 4, 1), 8, 0, 4));
    EXPECT_EQ(complete.count(), 0);
    ASSERT_TRUE(setBand(buffer, bandPixels(8, 4, 8, 1), 8, 4, 8));
    ASSERT_EQ(complete.count(), 1);

    manager.removeSlave(lower);
    buffer.clearRows();
    ASSERT_TRUE(setBand(buffer, bandPixels(8, 0, 4, 2), 8, 0, 4));
    EXPECT_EQ(complete.count(), 2);
    ASSERT_NE(buffer.frontBuffer(), nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.frontBuffer()), 192),
              bandPixels(8, 0, 4, 2) + bandPixels(8, 4, 8, 1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the slave that left
}

TEST(FrameBuffer, ShowRegionsMarksTheStartOfEveryBand)
{
    RTSlaveManager manager(nullptr);
    auto* upper = new RTSlave(nullptr);
    auto* lower = new RTSlave(nullptr);
    manager.addSlave(upper);
    manager.addSlave(lower);
    upper->setRegion(0, 0, 640, 240, 640, 480, 1);
    lower->setRegion(0, 240, 640, 480, 640, 480, 1);
    FrameBuffer buffer(&manager);
    buffer.showRegions = true;
    buffer.resize(640, 480);
    const QByteArray grey(3 * 640 * 240, char(7));
    ASSERT_TRUE(setBand(buffer, grey, 640, 0, 240));
    ASSERT_TRUE(setBand(buffer, grey, 640, 240, 480));
    const unsigned char* frame = buffer.frontBuffer();
    ASSERT_NE(frame, nullptr);
    int marked = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (pixelAt(frame, 640, x, y) == std::vector<unsigned char>{255, 80, 60}) {
                EXPECT_TRUE(y == 0 || y == 240) << y;
                EXPECT_LT(x, 128);
                ++marked;
            }
    EXPECT_EQ(marked, 2 * 128);
}

TEST(FrameBuffer, BandsThatDoNotFitTheFrameWriteNothing)
{
    struct Case {
        const char* name;
        int width, firstRow, endRow;
        qsizetype bytes;
    };
    // The frame is 8 x 8: a whole band of rows 0 to 4 is 96 bytes, its preview 6.
    const Case cases[] = {
        {"another width", 9, 0, 4, 3 * 9 * 4},
        {"end past the height", 8, 4, 12, 3 * 8 * 8},
        {"end past the height, fitting the buffer's bytes", 8, 6, 10, 3 * 8 * 2},
        {"a negative first row", 8, -4, 4, 3 * 8 * 8},
        {"no rows", 8, 4, 4, 0},
        {"a short preview", 8, 0, 4, 5},
        {"between preview and whole", 8, 0, 4, 50},
        {"longer than the band", 8, 0, 4, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer buffer(nullptr);
        QSignalSpy complete(&buffer, &FrameBuffer::newCompleteFrame);
        buffer.resize(8, 8);
        // A hostile band is read only as far as it claims; hand it exactly that many bytes.
        const QByteArray hostile(c.bytes, char(0xee));
        EXPECT_FALSE(buffer.accepts(c.bytes, c.width, c.firstRow, c.endRow));
        EXPECT_FALSE(setBand(buffer, hostile, c.width, c.firstRow, c.endRow));
        // Its rows never arrived: the frame completes only with both real bands, untouched.
        ASSERT_TRUE(setBand(buffer, bandPixels(8, 0, 4, 1), 8, 0, 4));
        EXPECT_EQ(complete.count(), 0);
        ASSERT_TRUE(setBand(buffer, bandPixels(8, 4, 8, 1), 8, 4, 8));
        ASSERT_EQ(complete.count(), 1);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.frontBuffer()), 192).count(char(0xee)), 0);
    }
}

} // namespace
