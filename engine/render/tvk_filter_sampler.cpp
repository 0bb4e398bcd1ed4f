#include "render/tvk_filter_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "output/tvk_pixel_filter.h"

namespace
{
constexpr int kBins = 512;
constexpr int kSubsteps = 8; // midpoint quadrature points per bin
constexpr int kGuide = 1024; // cells of the lookup that starts the search (about one bin each)
} // namespace

tvkFilter_sampler::tvkFilter_sampler() : tvkFilter_sampler("box", 1.f) {}

tvkFilter_sampler::tvkFilter_sampler(const char* filter, float width)
{
    half_ = tvk_pixel_filter_half_width(width);
    cdf_.assign(kBins + 1, 0.f);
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
    double running = 0.0;
    for (int i = 0; i < kBins; ++i) {
        running += mass[size_t(i)];
        cdf_[size_t(i) + 1] = float(running / absolute);
    }
    cdf_[kBins] = 1.f;
    uniform_ = std::strcmp(filter ? filter : "", "box") == 0;
    guide_.assign(kGuide, 0);
    for (int cell = 0, bin = 0; cell < kGuide; ++cell) {
        const float u = float(cell) / float(kGuide);
        while (bin < kBins - 1 && cdf_[size_t(bin) + 1] <= u)
            ++bin;
        guide_[size_t(cell)] = bin;
    }
    const double ratio = absolute / signed_sum;
    weight_ = float(ratio * ratio);
}

float tvkFilter_sampler::sample_axis(float u, float& sign) const
{
    if (uniform_) {
        sign = 1.f;
        return (2.f * u - 1.f) * half_;
    }
    // The bin whose cdf interval holds u (from the guide cell's first bin), then linearly inside it.
    int bin = guide_[size_t(std::clamp(int(u * float(kGuide)), 0, kGuide - 1))];
    while (bin < kBins - 1 && cdf_[size_t(bin) + 1] <= u)
        ++bin;
    const float low = cdf_[size_t(bin)], high = cdf_[size_t(bin) + 1];
    const float t = high > low ? std::clamp((u - low) / (high - low), 0.f, 1.f) : 0.5f;
    sign = sign_[size_t(bin)];
    return -half_ + (float(bin) + t) * (2.f * half_ / float(kBins));
}

float tvkFilter_sampler::sample(float u, float v, float& dx, float& dy) const
{
    float sx, sy;
    dx = sample_axis(u, sx);
    dy = sample_axis(v, sy);
    return weight_ * sx * sy;
}
