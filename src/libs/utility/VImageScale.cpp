/*
 * Resizes packed pixel images with a separable filter and centres 8-bit images in a box of
 * four-byte pixels. The public scaling functions differ in the reader and writer they hand to
 * resample, which filters each row into a float buffer and then filters the columns of that buffer
 * into the destination. FilterAxis supplies the source indices and weights for both passes. Plain
 * RGBE decoding uses the same reader and lookup tables as RGBE scaling.
 */
#include "VImageScale.h"

#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{

// One axis of the separable quadratic B-spline filter. Weights are deliberately not
// normalised: taps outside the image are left out, so edges come out darker.
class FilterAxis
{
  public:
    // Shrinking stretches the kernel, whose reach of 1.5 becomes 1.5 / scale source pixels:
    // halving gives scale 0.5 and radius 3. Enlarging keeps the kernel as it is, and radius 2
    // covers it. Neither size may be zero, which resample checks before it builds an axis.
    FilterAxis(uint32_t sourceSize, uint32_t destinationSize)
        : size(sourceSize), scale(float(destinationSize) / float(sourceSize)),
          weightScale(std::min(scale, 1.0f)), radius(scale < 1.0f ? int(std::ceil(1.5f / scale)) : 2)
    {
    }

    // Calls visit(sourceIndex, weight) for every tap of output index j.
    template <class Visit> void taps(uint32_t j, Visit&& visit) const
    {
        const float x = (float(j) + 0.5f) / scale;
        // For 4 pixels shrunk to 2 and j = 0, x is 1 and the range -2 to 4 is clipped to 0 to 3.
        // The weights are 0.25, 0.375, 0.25 and 0.0625, in sum 0.9375; the tap cut off at -1 would
        // have added the other 0.0625.
        const long first = std::max(0L, long(std::ceil(x - float(radius))));
        const long last = std::min(long(std::floor(x + float(radius))), long(size) - 1);
        for (long k = first; k <= last; ++k) {
            const float d = std::fabs(x - float(k)) * weightScale;
            // The second factor makes up for the larger number of taps under a stretched kernel,
            // so that the weights still sum to about 1 away from the edges.
            const float w = kernel(d) * weightScale;
            if (w != 0.0f)
                visit(uint32_t(k), w);
        }
    }

  private:
    // Both pieces give 0.5 at d = 0.5 and the outer one falls to 0 at 1.5, so weights change
    // without a jump as taps move.
    static float kernel(float d)
    {
        if (d < 0.5f)
            return 0.75f - d * d;
        if (d < 1.5f)
            return 0.5f * (d - 1.5f) * (d - 1.5f);
        return 0.0f;
    }

    uint32_t size;
    float scale;
    float weightScale;
    int radius;
};

// Lookup tables that turn RGBE bytes into factors: mantissa byte 128 gives 128.5 and exponent byte
// 129 gives 2^-7, together about 1.004. Exponent byte 0 has the factor 0, which makes the pixel
// black whatever its mantissas are.
struct RgbeTables {
    float mantissa[256];
    float exponent[256];
    RgbeTables()
    {
        for (int i = 0; i < 256; ++i) {
            mantissa[i] = float(i) + 0.5f;
            exponent[i] = i == 0 ? 0.0f : std::ldexp(1.0f, i - 136);
        }
    }
};

// The tables are built at the first call and only read afterwards.
const RgbeTables& rgbeTables()
{
    static const RgbeTables tables;
    return tables;
}

// Source readers: channel c of pixel index i as float.
struct ReadFloat {
    const float* pixels;
    float operator()(size_t i, int c) const { return pixels[i * 3 + size_t(c)]; }
};
// Channels is also the stride in bytes. Values stay in the range 0 to 255 and are not scaled to 1,
// which is what WriteBytes expects back.
template <int Channels> struct ReadBytes {
    const unsigned char* pixels;
    float operator()(size_t i, int c) const { return float(pixels[i * Channels + size_t(c)]); }
};
// Holding a reference to the tables spares each pixel the first-use check of the static in
// rgbeTables().
struct ReadRgbe {
    const unsigned char* pixels;
    const RgbeTables& tables = rgbeTables();
    float operator()(size_t i, int c) const
    {
        const unsigned char* p = pixels + i * 4;
        return tables.mantissa[p[c]] * tables.exponent[p[3]];
    }
};

// Destination writers.
struct WriteFloat {
    float* pixels;
    void operator()(size_t i, int c, int channels, float v) const
    {
        pixels[i * size_t(channels) + size_t(c)] = v;
    }
};
struct WriteBytes {
    unsigned char* pixels;
    void operator()(size_t i, int c, int channels, float v) const
    {
        // Unnormalised weights can overshoot 255 slightly when shrinking.
        const float truncated = std::trunc(v);
        // The clamp must come before the cast, since converting an out-of-range float to unsigned
        // char is undefined. Fractions are cut, not rounded: 200.9 is stored as 200.
        pixels[i * size_t(channels) + size_t(c)] = (unsigned char)std::clamp(truncated, 0.0f, 255.0f);
    }
};

template <int Channels, class Read, class Write>
void resample(Read read, Write write, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh)
{
    tvk_note("Scaling image <%d,%d> to <%d,%d>\n", int(sw), int(sh), int(dw), int(dh));
    // A zero size would make FilterAxis divide by zero or scale by nothing; the destination is
    // left untouched.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return;

    // The first pass changes only the width, so going from 400 x 300 to 100 x 50 needs a buffer of
    // 100 x 300 pixels. It has to start at zero because the taps are added into it.
    const size_t tempCount = size_t(dw) * size_t(sh) * Channels;
    std::vector<float> temp(tempCount, 0.0f);

    const FilterAxis horizontal(sw, dw);
    for (uint32_t y = 0; y < sh; ++y) {
        float* row = temp.data() + size_t(y) * dw * Channels;
        for (uint32_t j = 0; j < dw; ++j) {
            float* out = row + size_t(j) * Channels;
            horizontal.taps(j, [&](uint32_t k, float w) {
                const size_t sourceIndex = size_t(y) * sw + k;
                for (int c = 0; c < Channels; ++c)
                    out[c] += w * read(sourceIndex, c);
            });
        }
    }

    const FilterAxis vertical(sh, dh);
    for (uint32_t i = 0; i < dh; ++i) {
        for (uint32_t j = 0; j < dw; ++j) {
            float sums[Channels] = {};
            // Here k is a buffer row, so neighbouring taps of one column lie dw pixels apart.
            vertical.taps(i, [&](uint32_t k, float w) {
                const float* in = temp.data() + (size_t(k) * dw + j) * Channels;
                for (int c = 0; c < Channels; ++c)
                    sums[c] += w * in[c];
            });
            // Sums stay in float up to this point, so a byte destination loses its fractions only
            // once.
            for (int c = 0; c < Channels; ++c)
                write(size_t(i) * dw + j, c, Channels, sums[c]);
        }
    }
}

template <int SourceChannels>
bool padToBgra(const unsigned char* source, unsigned char* destination, uint32_t w, uint32_t h, uint32_t boxW,
               uint32_t boxH)
{
    // Must precede the unsigned subtractions below, which would wrap round for a box smaller than
    // the image.
    if (boxW < w || boxH < h)
        return false;
    // An odd remainder goes to the bottom and right: 3 rows in a box of 6 get 1 empty row above
    // and 2 below.
    const uint32_t top = (boxH - h) / 2;
    const uint32_t left = (boxW - w) / 2;
    const unsigned char* in = source;
    unsigned char* out = destination;
    for (uint32_t y = 0; y < boxH; ++y) {
        const bool imageRow = y >= top && y < top + h;
        for (uint32_t x = 0; x < boxW; ++x, out += 4) {
            if (!imageRow || x < left || x >= left + w) {
                std::memset(out, 0, 4);
                continue;
            }
            // Red and blue change places, and three-channel images become opaque. The source
            // pointer moves on only here, so margins use up no source pixels.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = SourceChannels == 4 ? in[3] : 255;
            in += SourceChannels;
        }
    }
    return true;
}

} // namespace

void image_scale_rgbe_to_rgb32f(const unsigned char* source, float* destination, uint32_t sourceWidth,
                                uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight)
{
    resample<3>(ReadRgbe{source}, WriteFloat{destination}, sourceWidth, sourceHeight, destinationWidth,
                destinationHeight);
}

void image_scale_rgb32f(const float* source, float* destination, uint32_t sourceWidth, uint32_t sourceHeight,
                        uint32_t destinationWidth, uint32_t destinationHeight)
{
    resample<3>(ReadFloat{source}, WriteFloat{destination}, sourceWidth, sourceHeight, destinationWidth,
                destinationHeight);
}

void image_scale_rgb8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                      uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight)
{
    resample<3>(ReadBytes<3>{source}, WriteBytes{destination}, sourceWidth, sourceHeight, destinationWidth,
                destinationHeight);
}

// Alpha is filtered as a fourth channel just like the colours, which are not weighted by it.
void image_scale_rgba8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                       uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight)
{
    resample<4>(ReadBytes<4>{source}, WriteBytes{destination}, sourceWidth, sourceHeight, destinationWidth,
                destinationHeight);
}

// The destination must hold 3 * pixelCount floats and the source 4 * pixelCount bytes.
void image_decode_rgbe_to_rgb32f(const unsigned char* source, float* destination, size_t pixelCount)
{
    const ReadRgbe read{source};
    for (size_t i = 0; i < pixelCount; ++i) {
        for (int c = 0; c < 3; ++c)
            destination[i * 3 + size_t(c)] = read(i, c);
    }
}

bool image_pad_rgb8_to_bgra8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                             uint32_t sourceHeight, uint32_t boxWidth, uint32_t boxHeight)
{
    return padToBgra<3>(source, destination, sourceWidth, sourceHeight, boxWidth, boxHeight);
}

bool image_pad_rgba8_to_bgra8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                              uint32_t sourceHeight, uint32_t boxWidth, uint32_t boxHeight)
{
    return padToBgra<4>(source, destination, sourceWidth, sourceHeight, boxWidth, boxHeight);
}
