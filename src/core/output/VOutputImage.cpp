/*
 * Manages the float pixel buffer of a rendered image and announces changed regions by signal. The
 * size, the strides and the data pointer change together in allocate and release, so both must run
 * while no other thread uses the pixels.
 */
#include "VOutputImage.h"

#include "runtime/tvk_memory.h"

#include <cstring>
#include <new>

VOutputImage::VOutputImage() = default;

VOutputImage::~VOutputImage()
{
    release();
}

// Fewer than four channels are stored as three: 1920 x 1080 with one channel takes 1920 * 1080 * 3
// * 4 = 24883200 bytes. The 64-bit product avoids int overflow.
uint64_t VOutputImage::memoryNeeded(int width, int height, int channels)
{
    const uint64_t stored = channels < 4 ? 3 : 4;
    return uint64_t(width) * uint64_t(height) * stored * sizeof(float);
}

bool VOutputImage::allocate(int newWidth, int newHeight, int newChannels)
{
    release();
    const int stored = newChannels < 4 ? 3 : 4;
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    const size_t bytes = size_t(memoryNeeded(newWidth, newHeight, stored));
    float* pixels = nullptr;
    try {
        pixels = static_cast<float*>(tvk_malloc(bytes));
    } catch (const std::bad_alloc&) {
        pixels = nullptr;
    }
    if (!pixels)
        return false;
    std::memset(pixels, 0, bytes);
    width = newWidth;
    height = newHeight;
    channels = stored;
    pixelStride = stored;
    // Strides count floats, not bytes, as pixel() adds them to a float pointer.
    rowStride = newWidth * stored;
    data = pixels;
    return true;
}

void VOutputImage::release()
{
    if (data)
        tvk_free(data);
    data = nullptr;
    width = height = channels = rowStride = pixelStride = 0;
}

void VOutputImage::pixelsUpdated(int sx, int sy, int ex, int ey)
{
    emit dataUpdated(sx, sy, ex, ey);
}
