/*
 * Converts roughness to a gloss percentage and back with the same exponent, so each function
 * undoes the other, up to rounding, for in-range input.
 */
#include "defs/tvk_gloss.h"

#include <algorithm>
#include <cmath>

namespace
{

float clamp_unit(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

float tvk_gloss_from_roughness(float roughness, float power)
{
    // The negated test also catches NaN.
    if (!(power > 0.0f))
        power = 1.0f;
    return 100.0f * std::pow(1.0f - clamp_unit(roughness), 1.0f / power);
}

float tvk_roughness_from_gloss(float gloss, float power)
{
    if (!(power > 0.0f))
        power = 1.0f;
    return 1.0f - std::pow(clamp_unit(gloss / 100.0f), power);
}
