// The JPEG quality preview: the window's size on the screen, the size estimate, and the image
// as it comes back from the encoder.
#include "VQualityPreviewSlider.h"
#include "VQualityPreviewWindow.h"

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

// A picture with smooth gradients and some edges, as renders have.
QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division makes 40 x 30 pixel tiles that add 0 or 60 in turn: pixel (40, 0)
            // gives 1 + 0, so 60, and (40, 30) gives 1 + 1, so 0.
            const int edge = ((x / 40 + y / 30) % 2) * 60;
            // Blue peaks at 60 + 60 + 99 = 219, since x + y stays below width + height, so no
            // channel leaves 0..255.
            image.setPixel(
                x, y,
                qRgb((x * 255) / width, (y * 255) / height, 60 + edge + (x + y) * 100 / (width + height)));
        }
    return image;
}

// Mean absolute difference per channel, in levels of 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    // The loops follow the size of a, so b must be at least as large. An empty a gives 0 / 0, a
    // NaN, which fails the comparisons below.
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// Halving goes on only while both sides exceed the screen, and a side equal to the screen's does
// not exceed it. 3841 x 2161 is over both ways, and integer halving drops the odd pixel to give
// 1920 x 1080.
TEST(QualityPreview, TheWindowIsHalvedUntilOneDirectionFitsTheScreen)
{
    struct Case {
        QSize image, screen, window;
    } cases[] = {
        // 2000 x 1500 still exceeds both ways; 1000 x 750 fits.
        {{4000, 3000}, {1920, 1080}, {1000, 750}},
        // Only the height exceeds: not halved.
        {{1000, 3000}, {1920, 1080}, {1000, 3000}},
        {{1920, 1080}, {1920, 1080}, {1920, 1080}},
        {{3841, 2161}, {1920, 1080}, {1920, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VQualityPreviewWindow::fittedSize(c.image, c.screen), c.window) << c.image.width();
}

// Units step by 1024: 1572864 / 1048576 = 1.5 MB, and 512 such files make 768 MB. In the last case
// 4096 x 1048576 = 2^32, too large for a 32-bit integer, so the product needs a wider type.
TEST(QualityPreview, TheEstimateMultipliesOneFileByTheCount)
{
    int quality = 80;
    VQualityPreviewSlider slider(nullptr, &quality);
    struct Case {
        qint64 bytes;
        int count;
        const char* single;
        const char* all;
    } cases[] = {
        {1572864, 512, "1.50 MB", "768.00 MB"},
        {1572864, 0, "1.50 MB", "0.00 B"},
        {4096, 1048576, "4.00 KB", "4.00 GB"},
    };
    for (const Case& c : cases) {
        slider.showSize(c.bytes, c.count);
        EXPECT_EQ(slider.sizeLabel()->text(),
                  QStringLiteral("Compressed single file size: %1\nEstimated output size for all files: %2")
                      .arg(QLatin1String(c.single), QLatin1String(c.all)));
    }
}

TEST(QualityPreview, TheShownImageIsTheEncodersAndTheSliderSetsTheQuality)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage source = testPicture(800, 600);
    const QString path = folder.filePath(QStringLiteral("preview.jpg"));
    ASSERT_TRUE(source.save(path, "jpg", 100));
    // Read back from the file, so the loss of the first save is in both pictures and the
    // differences measured come from the window's own encoding.
    const QImage original(path);

    // 800 x 600 exceeds the 500 x 400 screen both ways and is halved once.
    VQualityPreviewWindow window(nullptr, path, QStringLiteral("jpg"), 95, 512, QSize(500, 400));
    EXPECT_EQ(window.size(), QSize(400, 300));
    ASSERT_FALSE(window.encodedImage().isNull());
    const double fineError = meanDifference(original, window.encodedImage());
    const qint64 fineBytes = window.encodedBytes();
    EXPECT_LT(fineError, 3.0);
    EXPECT_TRUE(window.sliderWindow()->sizeLabel()->text().contains(QStringLiteral("Estimated output size")));

    // No event loop runs before the checks, so the new encoding has to be finished when setValue
    // returns.
    window.sliderWindow()->slider()->setValue(5);
    EXPECT_EQ(window.quality(), 5);
    EXPECT_EQ(window.sliderWindow()->valueLabel()->text(), QStringLiteral("5"));
    const double coarseError = meanDifference(original, window.encodedImage());
    EXPECT_GT(coarseError, fineError + 1.0);
    EXPECT_LT(window.encodedBytes(), fineBytes / 2);

    // Closed without OK: the caller still reads the last value.
    window.sliderWindow()->slider()->setValue(40);
    window.close();
    EXPECT_EQ(window.quality(), 40);
}

TEST(QualityPreview, OkClosesTheWindowAndAMissingImageShowsNothing)
{
    VQualityPreviewWindow missing(nullptr, QStringLiteral("/nonexistent/preview.jpg"), QStringLiteral("jpg"),
                                  70, 3, QSize(1920, 1080));
    EXPECT_TRUE(missing.encodedImage().isNull());
    EXPECT_TRUE(missing.sliderWindow()->sizeLabel()->text().isEmpty());
    missing.show();
    ASSERT_TRUE(missing.isVisible());
    // Emitted directly in place of a click on OK.
    emit missing.sliderWindow()->closeDialog();
    EXPECT_FALSE(missing.isVisible());
    EXPECT_EQ(missing.quality(), 70);
}
