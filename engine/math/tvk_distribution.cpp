#include "math/tvk_distribution.h"

#include <algorithm>
#include <cmath>

tvkDistribution1D::tvkDistribution1D(const float* weights, int count)
{
    if (count <= 0)
        return;
    std::vector<float> function(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float w = weights[i];
        function[size_t(i)] = std::isfinite(w) && w > 0.f ? w : 0.f;
    }
    cdf_.resize(size_t(count) + 1);
    cdf_[0] = 0.f;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += double(function[size_t(i)]) / count;
        cdf_[size_t(i) + 1] = float(sum);
    }
    integral_ = float(sum);
    if (sum <= 0.0) {
        // Nothing to prefer: sample uniformly.
        std::fill(function.begin(), function.end(), 1.f);
        for (int i = 0; i <= count; ++i)
            cdf_[size_t(i)] = float(i) / count;
        integral_ = 1.f;
    } else {
        for (int i = 1; i <= count; ++i)
            cdf_[size_t(i)] = float(double(cdf_[size_t(i)]) / sum);
        cdf_[size_t(count)] = 1.f;
    }
    pdf_.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        pdf_[size_t(i)] = function[size_t(i)] / integral_;
    // A power of two at least the bin count (at most 2^20): u times it is exact in float.
    size_t cells = 1;
    while (cells < size_t(count) && cells < (size_t(1) << 20))
        cells *= 2;
    guide_.resize(cells);
    for (size_t g = 0; g < cells; ++g) {
        const float u = float(g) / float(cells);
        const auto it = std::upper_bound(cdf_.begin(), cdf_.end(), u);
        guide_[g] = uint32_t(std::clamp(int(it - cdf_.begin()) - 1, 0, count - 1));
    }
}

inline int tvkDistribution1D::find_bin(float u) const
{
    // The guide cell's start is <= u, so its bin is <= u's: scan forward from it. This is the
    // bin std::upper_bound over the whole cdf would find.
    const size_t cells = guide_.size();
    const float clamped = u > 0.f ? std::min(u, 1.f) : 0.f; // NaN too
    const size_t cell = std::min(size_t(clamped * float(cells)), cells - 1);
    int bin = int(guide_[cell]);
    const int last = count() - 1;
    while (bin < last && cdf_[size_t(bin) + 1] <= u)
        ++bin;
    return bin;
}

float tvkDistribution1D::sample(float u, float& pdf, int& bin) const
{
    if (pdf_.empty()) {
        pdf = 0.f;
        bin = 0;
        return 0.f;
    }
    bin = find_bin(u);
    // Bins of zero weight have zero width in the cdf and are never chosen.
    while (bin < count() - 1 && pdf_[size_t(bin)] <= 0.f)
        ++bin;
    const float width = cdf_[size_t(bin) + 1] - cdf_[size_t(bin)];
    const float offset = width > 0.f ? (u - cdf_[size_t(bin)]) / width : 0.f;
    pdf = pdf_[size_t(bin)];
    const float x = (float(bin) + std::clamp(offset, 0.f, 1.f)) / float(count());
    return std::min(x, std::nextafter(1.f, 0.f));
}

float tvkDistribution1D::pdf(int bin) const
{
    if (bin < 0 || bin >= count() || integral_ <= 0.f)
        return 0.f;
    return pdf_[size_t(bin)];
}

tvkDistribution2D::tvkDistribution2D(const float* weights, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    rows_.reserve(size_t(height));
    std::vector<float> row_integrals(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows_.emplace_back(weights + size_t(y) * size_t(width), width);
        // An all-zero row samples uniformly inside but must not be chosen.
        float sum = 0.f;
        for (int x = 0; x < width; ++x) {
            const float w = weights[size_t(y) * size_t(width) + size_t(x)];
            sum += std::isfinite(w) && w > 0.f ? w : 0.f;
        }
        row_integrals[size_t(y)] = sum / float(width);
    }
    marginal_ = tvkDistribution1D(row_integrals.data(), height);
    width_ = width;
    cell_pdf_.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cell_pdf_[size_t(y) * size_t(width) + size_t(x)] = marginal_.pdf(y) * rows_[size_t(y)].pdf(x);
}

void tvkDistribution2D::sample(float u, float v, float& s, float& t, float& pdf) const
{
    if (rows_.empty()) {
        s = t = pdf = 0.f;
        return;
    }
    float pdf_row = 0.f, pdf_column = 0.f;
    int row = 0, column = 0;
    t = marginal_.sample(v, pdf_row, row);
    s = rows_[size_t(row)].sample(u, pdf_column, column);
    pdf = pdf_row * pdf_column;
}
