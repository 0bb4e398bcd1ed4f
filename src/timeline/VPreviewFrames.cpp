/*
 * Names the preview's files, works out its sizes, lists the encoder's arguments and turns float
 * frames into 8-bit pictures. Nothing here keeps state, but the file names have to agree: the
 * encoder's img_%d.jpg pattern must match what previewFrameFileName returns.
 */
#include "VPreviewFrames.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace
{

// An even number of pixels, rounded down (a size of 1 stays 1).
int evenDown(int pixels)
{
    // Clearing the lowest bit takes 337 to 336 and leaves 336 alone.
    return pixels > 1 ? pixels & ~1 : pixels;
}

} // namespace

QString previewFrameFileName(int index)
{
    return QStringLiteral("img_%1.jpg").arg(index);
}

QString previewVideoFileName()
{
    return QStringLiteral("VistrelPreviewVideo.avi");
}

QSize previewFrameSize(const QSize& realtime)
{
    if (realtime.isEmpty())
        return {};
    // A view of 1920 x 1080 fits as 600 x 337 and becomes 600 x 336.
    const QSize fitted = realtime.scaled(600, 480, Qt::KeepAspectRatio);
    return {evenDown(fitted.width()), evenDown(fitted.height())};
}

QSize previewPlayerSize(const QSize& realtime)
{
    if (realtime.isEmpty())
        return {};
    return realtime.scaled(640, 480, Qt::KeepAspectRatio);
}

QStringList previewEncoderArguments(double fps)
{
    // The rate stands before -i, so it applies to the pictures read: each one lasts 1 / fps
    // seconds.
    return {QStringLiteral("-r"),         QString::number(fps, 'g', 6), QStringLiteral("-i"),
            QStringLiteral("img_%d.jpg"), QStringLiteral("-vcodec"),    QStringLiteral("mpeg4"),
            QStringLiteral("-b"),         QStringLiteral("2000000"),    QStringLiteral("-f"),
            QStringLiteral("avi"),        QStringLiteral("-y"),         previewVideoFileName()};
}

unsigned char previewByte(float value, float brightness, float gamma)
{
    // With brightness 1 and gamma 2, a value of 0.25 gives 0.5, which ends as byte 127.
    const float shown = std::pow(brightness * value, 1.0f / gamma);
    // pow of a negative number is undefined: such values (and NaN) show black.
    if (!(shown > 0.0f))
        return 0;
    return static_cast<unsigned char>(std::min(shown, 1.0f) * 255.0f);
}

void convertPreviewFrame(const float* pixels, int channels, float brightness, float gamma, QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        // Row 0 of the frame is the bottom row of the picture.
        uchar* line = image.scanLine(height - 1 - y);
        const float* source = pixels + size_t(y) * size_t(width) * size_t(channels);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                line[x * 3 + c] = previewByte(source[c], brightness, gamma);
            // With four channels this steps over the fourth, which the picture does not hold.
            source += channels;
        }
    }
}
