/*
 * Turns a filter name and a full width into one-dimensional weights for shrinking supersampled
 * pixels. The scene entry point reads the options and splits n into g and b. The tap builder then
 * samples the weight function at each sub-pixel centre and divides by the sum. No state is kept
 * between calls.
 */
#include "output/tvk_pixel_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "defs/tvk_options.h"
#include "scene/tvk_scene.h"

float tvk_pixel_filter_half_width(float width)
{
    // Zero, negative, infinite and NaN widths all act as a width of one pixel.
    return (width > 0.0f && std::isfinite(width)) ? width * 0.5f : 0.5f;
}

float tvk_pixel_filter_weight(const char* filter, float width, float x)
{
    const float half_width = tvk_pixel_filter_half_width(width);
    const float a = std::fabs(x);
    // Written negated so that a NaN x also gets weight 0.
    if (!(a <= half_width))
        return 0.0f;
    const char* name = filter ? filter : "gauss";
    if (std::strcmp(name, "box") == 0)
        return 1.0f;
    if (std::strcmp(name, "triangle") == 0)
        return 1.0f - a / half_width;
    if (std::strcmp(name, "mitchell") == 0) {
        // Mitchell-Netravali with B = C = 1/3 over [-2, 2], stretched to the half width.
        const float t = 2.0f * a / half_width;
        constexpr float b = 1.0f / 3.0f, c = 1.0f / 3.0f;
        if (t < 1.0f)
            return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) / 6.0f;
        return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t +
                (8 * b + 24 * c)) /
               6.0f;
    }
    // A Gaussian cut off at the half width and shifted so it reaches 0 there.
    const float alpha = 2.0f / (half_width * half_width);
    // With width 2 the centre weighs 1 - exp(-2), about 0.865.
    return std::exp(-alpha * a * a) - std::exp(-alpha * half_width * half_width);
}

bool tvk_pixel_filter_taps(const char* filter, float width, int g, int b, int n, float* taps)
{
    if (!taps || g < 1 || b < 0 || n < 1 || n != g + 2 * b)
        return false;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
        // Centre of sub-pixel k relative to the pixel centre, in pixels.
        const float x = (float(k) + 0.5f - float(b) - float(g) * 0.5f) / float(g);
        taps[k] = tvk_pixel_filter_weight(filter, width, x);
        sum += taps[k];
    }
    // Also taken for a NaN sum. With width 0.1 and g = 2 the centres at ±0.25 miss the filter, so
    // both own taps become 0.5.
    if (!(sum > 0.0f)) {
        for (int k = 0; k < n; ++k)
            taps[k] = (k >= b && k < b + g) ? 1.0f : 0.0f;
        sum = float(g);
    }
    for (int k = 0; k < n; ++k)
        taps[k] /= sum;
    return true;
}

void tvk_pixel_filter_eval1d(tvkScene* scene, int n, float* taps)
{
    if (!taps || n < 1)
        return;
    const tvkOptions* o = scene ? scene->options() : nullptr;
    int g = o ? std::max(o->bsm_supersampling, 1) : 1;
    // For n = 7 and g = 4 the three left over cannot be split evenly, so g becomes 7 and b 0.
    if (g < 1 || g > n || (n - g) % 2 != 0)
        g = n;
    const int b = (n - g) / 2;
    tvk_pixel_filter_taps(o ? o->filter.c_str() : "gauss", o ? o->filter_width : 1.0f, g, b, n, taps);
}
