#include "render/tvk_filter_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "output/tvk_pixel_filter.h"

namespace
{
constexpr int kBins = 512;
constexpr int kSubsteps = 8; // midpoint quadrature points per bin
// Evenly spaced probabilities of the inverse table: four a bin on average, so the table's
// straight pieces follow the tabulated distribution's to well within its own bins.
constexpr int kTable = 2048;
} // namespace

tvkFilter_sampler::tvkFilter_sampler() : tvkFilter_sampler("box", 1.f) {}

tvkFilter_sampler::tvkFilter_sampler(const char* filter, float width)
{
    half_ = tvk_pixel_filter_half_width(width);
    sign_.assign(kBins, 1.f);
    double absolute = 0.0, signed_sum = 0.0;
    std::vector<double> mass(kBins, 0.0);
    const double bin_width = 2.0 * double(half_) / kBins;
    for (int i = 0; i < kBins; ++i) {
        double sum = 0.0;
        for (int k = 0; k < kSubsteps; ++k) {
            const double x = -double(half_) + (i + (k + 0.5) / kSubsteps) * bin_width;
            sum += double(tvk_pixel_filter_weight(filter, width, float(x)));
        }
        sign_[size_t(i)] = sum < 0.0 ? -1.f : 1.f;
        mass[size_t(i)] = std::fabs(sum);
        absolute += std::fabs(sum);
        signed_sum += sum;
    }
    if (!(absolute > 0.0) || !(signed_sum > 0.0)) {
        // Nothing to sample: a box over the pixel.
        *this = tvkFilter_sampler("box", 1.f);
        return;
    }
    std::vector<float> cdf(kBins + 1, 0.f);
    double running = 0.0;
    for (int i = 0; i < kBins; ++i) {
        running += mass[size_t(i)];
        cdf[size_t(i) + 1] = float(running / absolute);
    }
    cdf[kBins] = 1.f;
    uniform_ = std::strcmp(filter ? filter : "", "box") == 0;
    negative_ = std::find(sign_.begin(), sign_.end(), -1.f) != sign_.end();
    // The piecewise linear distribution's inverse at k / kTable: the bin whose interval holds
    // it, then linearly inside that bin.
    inverse_.assign(kTable + 1, 0.f);
    for (int k = 0, bin = 0; k <= kTable; ++k) {
        const float u = float(k) / float(kTable);
        while (bin < kBins - 1 && cdf[size_t(bin) + 1] <= u)
            ++bin;
        const float low = cdf[size_t(bin)], high = cdf[size_t(bin) + 1];
        const double t = high > low ? std::clamp(double(u - low) / double(high - low), 0.0, 1.0) : 0.5;
        inverse_[size_t(k)] = float(-double(half_) + (double(bin) + t) * bin_width);
    }
    // Probability 1 is reached at the end of the last bin with mass (not inside a bin without).
    int last = kBins - 1;
    while (last > 0 && !(mass[size_t(last)] > 0.0))
        --last;
    inverse_[kTable] = float(-double(half_) + double(last + 1) * bin_width);
    const double ratio = absolute / signed_sum;
    weight_ = float(ratio * ratio);
}

// Inline in sample(): every camera sample draws both axes.
[[gnu::always_inline]] inline float tvkFilter_sampler::sample_axis(float u, float& sign) const
{
    if (uniform_) {
        sign = 1.f;
        return (2.f * u - 1.f) * half_;
    }
    const float scaled = u * float(kTable);
    const int cell = std::clamp(int(scaled), 0, kTable - 1);
    const float low = inverse_[size_t(cell)], high = inverse_[size_t(cell) + 1];
    const float x = low + (scaled - float(cell)) * (high - low);
    sign = 1.f;
    if (negative_) // the lobe the position lies in
        sign = sign_[size_t(std::clamp(int((x + half_) * (float(kBins) / (2.f * half_))), 0, kBins - 1))];
    return x;
}

float tvkFilter_sampler::sample(float u, float v, float& dx, float& dy) const
{
    float sx, sy;
    dx = sample_axis(u, sx);
    dy = sample_axis(v, sy);
    return weight_ * sx * sy;
}
