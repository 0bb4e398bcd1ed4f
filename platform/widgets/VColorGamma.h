// namespace VCOLOR: process-wide colour settings of the widgets library and the gamma functions the
// colour library applies between dialog picks and stored colours. GUI thread only.
#pragma once

class VColor;

namespace VCOLOR
{

void setGamma(float gamma);
float gamma();
void setEnableGammaCorrection(bool enable);
bool isGammaCorrectionEnabled();
void setBackingScaleFactor(float factor);
float backingScaleFactor();

// Encodes each component as max(c, 0)^(1/gamma). Identity when correction is off or
// the gamma is not a positive finite number.
VColor gammaCorrect(const VColor& color);
// The inverse: max(c, 0)^gamma, under the same conditions.
VColor inverseGammaCorrect(const VColor& color);

} // namespace VCOLOR
