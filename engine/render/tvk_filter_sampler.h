// Pixel filter importance sampling: image positions are drawn with the density of the pixel
// filter around the pixel centre, so a pixel is the plain mean of its samples (no splatting
// into neighbours, no per-sample weights to keep). The filter is separable; each axis is
// tabulated finely, and its inverse distribution is kept as a table of positions at evenly
// spaced probabilities, so a sample is one lookup and one interpolation. A filter with negative lobes
// (Mitchell) is sampled by its magnitude and its samples carry a weight of constant size and
// the lobe's sign.
#pragma once
#include <vector>

class tvkFilter_sampler
{
  public:
    // A box over the pixel.
    tvkFilter_sampler();
    // filter and width as the options' "filter" and "filter width" (full width in pixels).
    tvkFilter_sampler(const char* filter, float width);

    // Offset (dx, dy) from the pixel centre for u, v in [0, 1); returns the sample's weight.
    float sample(float u, float v, float& dx, float& dy) const;
    float half_width() const { return half_; }

  private:
    float sample_axis(float u, float& sign) const;

    float half_ = 0.5f;
    bool uniform_ = false;       // a box: the inverse is linear
    bool negative_ = false;      // some bins of the filter are negative
    std::vector<float> inverse_; // kTable + 1 positions where the distribution reaches k / kTable
    std::vector<float> sign_;    // +1 or -1 per bin of the filter
    float weight_ = 1.f;         // (integral of |f| / integral of f)^2
};
