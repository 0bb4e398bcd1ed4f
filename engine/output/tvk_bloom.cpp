/*
 * Adds a glow around bright pixels and then darkens the image towards its corners, in place. What
 * exceeds 1 is copied to a packed three-channel buffer, blurred there and added back. Vignetting
 * comes last, so it dims the glow too. Channels after the third are left alone.
 */
#include "output/tvk_bloom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace
{
// Running-sum box blur of one line of 3-float pixels (edges clamped): reads `count` pixels
// `in_step` floats apart, writes them to `out` packed.
void box_line(const float* in, size_t in_step, int count, float* out, int r)
{
    // An empty line would give the clamp below an upper bound under its lower one.
    if (count <= 0)
        return;
    const float scale = 1.0f / float(2 * r + 1);
    float sum[3] = {0, 0, 0};
    auto at = [&](int i) { return in + size_t(std::clamp(i, 0, count - 1)) * in_step; };
    for (int i = -r; i <= r; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += at(i)[c];
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c)
            out[size_t(i) * 3 + size_t(c)] = sum[c] * scale;
        // Slides the window by one pixel, so the cost does not depend on r. Pixels already passed
        // are read again at i - r, so `out` must not overlap `in`.
        for (int c = 0; c < 3; ++c)
            sum[c] += at(i + r + 1)[c] - at(i - r)[c];
    }
}

// Three box passes per direction approximate a Gaussian of about the radius.
void blur(std::vector<float>& image, int width, int height, int radius)
{
    std::vector<float> line(size_t(std::max(width, height)) * 3);
    // A radius of 10 gives r = 5, a window of 11 pixels, and three passes reach 15 pixels out. The
    // minimum of 1 keeps small radii blurring.
    const int r = std::max(1, radius / 2);
    const size_t row_step = size_t(width) * 3;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            float* row = image.data() + size_t(y) * row_step;
            box_line(row, 3, width, line.data(), r);
            std::copy(line.begin(), line.begin() + std::ptrdiff_t(row_step), row);
        }
        for (int x = 0; x < width; ++x) {
            float* column = image.data() + size_t(x) * 3;
            box_line(column, row_step, height, line.data(), r);
            for (int y = 0; y < height; ++y)
                for (int c = 0; c < 3; ++c)
                    column[size_t(y) * row_step + size_t(c)] = line[size_t(y) * 3 + size_t(c)];
        }
    }
}
} // namespace

void tvk_bloom_apply(float* pixels, int width, int height, int stride, const tvkBloom_settings& s)
{
    if (!pixels || width <= 0 || height <= 0 || stride < 3)
        return;
    const size_t count = size_t(width) * size_t(height);
    if (s.intensity > 0.0f && s.radius > 0.0f) {
        std::vector<float> glow(count * 3);
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < 3; ++c)
                glow[i * 3 + c] = std::max(pixels[i * size_t(stride) + c] - 1.0f, 0.0f);
        // The cap bounds the blur and keeps the conversion to int in range; adding 0.5 rounds to
        // nearest.
        blur(glow, width, height, int(std::min(s.radius, 1000.0f) + 0.5f));
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < 3; ++c)
                pixels[i * size_t(stride) + c] += s.intensity * glow[i * 3 + c];
    }
    if (s.vignetting > 0.0f) {
        const float cx = 0.5f * float(width), cy = 0.5f * float(height);
        // Squared distance from centre to corner, above zero because both sizes are at least 1.
        const float corner2 = cx * cx + cy * cy;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                // In a 4 x 2 image corner2 is 5 and pixel (0, 0) lies at squared distance 2.5, so
                // a vignetting of 1 halves it. Stronger settings stop at black.
                const float f = std::max(0.0f, 1.0f - s.vignetting * (dx * dx + dy * dy) / corner2);
                float* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * size_t(stride);
                for (int c = 0; c < 3; ++c)
                    p[c] *= f;
            }
    }
}
