#include "output/tvk_pixel_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "defs/tvk_options.h"
#include "scene/tvk_scene.h"

namespace
{
// Weight at distance x (pixels) from the pixel centre.
float weight(bool box, float half_width, float x)
{
    const float a = std::fabs(x);
    if (a > half_width)
        return 0.0f;
    if (box)
        return 1.0f;
    // A Gaussian cut off at the half width and shifted so it reaches 0 there.
    const float alpha = 2.0f / (half_width * half_width);
    return std::exp(-alpha * a * a) - std::exp(-alpha * half_width * half_width);
}
} // namespace

bool tvk_pixel_filter_taps(const char* filter, float width, int g, int b, int n, float* taps)
{
    if (!taps || g < 1 || b < 0 || n < 1 || n != g + 2 * b)
        return false;
    const bool box = filter && std::strcmp(filter, "box") == 0;
    const float half = (width > 0.0f && std::isfinite(width)) ? width * 0.5f : 0.5f;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
        // Centre of sub-pixel k relative to the pixel centre, in pixels.
        const float x = (float(k) + 0.5f - float(b) - float(g) * 0.5f) / float(g);
        taps[k] = weight(box, half, x);
        sum += taps[k];
    }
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
    if (g < 1 || g > n || (n - g) % 2 != 0)
        g = n;
    const int b = (n - g) / 2;
    tvk_pixel_filter_taps(o ? o->filter.c_str() : "gauss", o ? o->filter_width : 1.0f, g, b, n, taps);
}
