/*
 * Keeps three process-wide settings and applies the gamma curve per component. The setters store
 * what they are given; unusable values are caught where they are used. Both correction functions
 * share one test, so they switch to identity together and remain inverses for components of 0 or
 * more.
 */
#include "VColorGamma.h"

#include "VColor.h"

#include <algorithm>
#include <cmath>

namespace
{

float g_gamma = 2.2f;
bool g_gammaEnabled = true;
float g_backingScale = 1.0f;

bool gammaUsable()
{
    // A gamma of 0 would make gammaCorrect() divide by zero.
    return g_gammaEnabled && std::isfinite(g_gamma) && g_gamma > 0.0f;
}

VColor raise(const VColor& color, float exponent)
{
    const VColor::RGB c = color.getRGB();
    // pow() of a negative base with a fractional exponent is NaN, hence the floor at 0; values
    // above 1 pass. With gamma 2.2, encoding 0.5 gives about 0.73.
    auto f = [exponent](float x) { return std::pow(std::max(x, 0.0f), exponent); };
    return VColor(VColor::RGB(f(c.r), f(c.g), f(c.b)));
}

} // namespace

namespace VCOLOR
{

void setGamma(float gamma)
{
    g_gamma = gamma;
}

float gamma()
{
    return g_gamma;
}

void setEnableGammaCorrection(bool enable)
{
    g_gammaEnabled = enable;
}

bool isGammaCorrectionEnabled()
{
    return g_gammaEnabled;
}

void setBackingScaleFactor(float factor)
{
    g_backingScale = factor;
}

float backingScaleFactor()
{
    // A zero, negative or non-finite factor reads as 1, so callers can divide by the result.
    return std::isfinite(g_backingScale) && g_backingScale > 0.0f ? g_backingScale : 1.0f;
}

VColor gammaCorrect(const VColor& color)
{
    return gammaUsable() ? raise(color, 1.0f / g_gamma) : color;
}

VColor inverseGammaCorrect(const VColor& color)
{
    return gammaUsable() ? raise(color, g_gamma) : color;
}

} // namespace VCOLOR
