/*
 * Copies chosen rows of an interleaved frame into packed RGB, and shrinks such rows by averaging 4
 * × 4 blocks. The preview reads the layout the copy writes, 3 bytes a pixel with no padding
 * between rows. Both results are allocated uninitialized at their exact size, so the loops must
 * fill them to the last byte.
 */
#include "RTSlaveFrames.h"

#include <algorithm>

namespace RTSlaveFrames
{

QByteArray band(const unsigned char* frame, int width, int channels, int firstRow, int endRow)
{
    const int rows = std::max(endRow - firstRow, 0);
    QByteArray rgb(qsizetype(width) * rows * 3, Qt::Uninitialized);
    char* out = rgb.data();
    for (int y = firstRow; y < endRow; ++y) {
        const unsigned char* in = frame + qsizetype(y) * width * channels;
        for (int x = 0; x < width; ++x, in += channels) {
            *out++ = char(in[0]);
            *out++ = char(in[1]);
            *out++ = char(in[2]);
        }
    }
    return rgb;
}

namespace
{

// The rounded mean of one channel over the block at preview pixel (px, py).
char blockMean(const unsigned char* rgb, int width, int rows, int px, int py, int channel)
{
    int sum = 0, count = 0;
    for (int y = py * 4; y < std::min(py * 4 + 4, rows); ++y)
        for (int x = px * 4; x < std::min(px * 4 + 4, width); ++x, ++count)
            sum += rgb[(qsizetype(y) * width + x) * 3 + channel];
    // Adding half the count rounds to nearest: samples 1 and 2 give (3 + 1) / 2 = 2.
    return char((sum + count / 2) / count);
}

} // namespace

QByteArray quarterPreview(const QByteArray& rgb, int width, int rows)
{
    // Rounding up keeps blockMean's count above zero: width 5 gives 2 pixels, the second averaging
    // column 4 alone.
    const int previewWidth = (width + 3) / 4, previewRows = (rows + 3) / 4;
    QByteArray preview(qsizetype(previewWidth) * previewRows * 3, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(rgb.constData());
    char* out = preview.data();
    for (int py = 0; py < previewRows; ++py)
        for (int px = 0; px < previewWidth; ++px)
            for (int channel = 0; channel < 3; ++channel)
                *out++ = blockMean(in, width, rows, px, py, channel);
    return preview;
}

} // namespace RTSlaveFrames
