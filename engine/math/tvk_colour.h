// Colour helpers the shaders and the tracer share, on linear RGB. Inline: they sit on the
// tracer's hot paths.
#pragma once
#include <algorithm>
#include <cmath>

#include "math/tvk_vector.h"

// Relative luminance of linear Rec. 709 RGB.
inline float tvk_luminance(const tvkVectorf& c)
{
    return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
}
inline float tvk_luminance(const float rgb[3])
{
    return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
}

// Each channel into [0, 1]; a channel that is not finite becomes 0.
inline tvkVectorf tvk_clamp01(const tvkVectorf& c)
{
    auto channel = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; };
    return {channel(c.x), channel(c.y), channel(c.z)};
}
