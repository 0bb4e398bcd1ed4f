#include "math/tvk_distribution.h"

#include <algorithm>
#include <cmath>

namespace
{

// A 1-D distribution's tables: cdf (count + 1 values), pdf per bin and guide.
struct Tables {
    std::vector<float> cdf, pdf;
    std::vector<uint32_t> guide;
    float integral = 0.f;
};

// A power of two at least the bin count (at most 2^20): u times it is exact in float.
size_t guide_cells(int count)
{
    size_t cells = 1;
    while (cells < size_t(count) && cells < (size_t(1) << 20))
        cells *= 2;
    return cells;
}

Tables build_tables(const float* weights, int count)
{
    Tables out;
    std::vector<float> function(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float w = weights[i];
        function[size_t(i)] = std::isfinite(w) && w > 0.f ? w : 0.f;
    }
    std::vector<float>& cdf = out.cdf;
    cdf.resize(size_t(count) + 1);
    cdf[0] = 0.f;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += double(function[size_t(i)]) / count;
        cdf[size_t(i) + 1] = float(sum);
    }
    out.integral = float(sum);
    if (sum <= 0.0) {
        // Nothing to prefer: sample uniformly.
        std::fill(function.begin(), function.end(), 1.f);
        for (int i = 0; i <= count; ++i)
            cdf[size_t(i)] = float(i) / count;
        out.integral = 1.f;
    } else {
        for (int i = 1; i <= count; ++i)
            cdf[size_t(i)] = float(double(cdf[size_t(i)]) / sum);
        cdf[size_t(count)] = 1.f;
    }
    out.pdf.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        out.pdf[size_t(i)] = function[size_t(i)] / out.integral;
    const size_t cells = guide_cells(count);
    out.guide.resize(cells);
    // The last bin whose cdf start is <= u (std::upper_bound less one), for u rising with g:
    // one sweep along the cdf instead of a binary search per cell.
    int bin = 0;
    for (size_t g = 0; g < cells; ++g) {
        const float u = float(g) / float(cells);
        while (bin < count && cdf[size_t(bin) + 1] <= u)
            ++bin;
        out.guide[g] = uint32_t(std::min(bin, count - 1));
    }
    return out;
}

// The draw of both distributions: start(i) is bin i's cdf start (start(count) = 1), pdf_of(i)
// its pdf. The guide cell's start is <= u, so its bin is <= u's: scan forward from it to the
// bin std::upper_bound over the whole cdf would find.
template <class Start, class Pdf>
inline float draw(float u, const uint32_t* guide, size_t cells, int count, Start start, Pdf pdf_of,
                  float& pdf, int& bin)
{
    const float clamped = u > 0.f ? std::min(u, 1.f) : 0.f; // NaN too
    const size_t cell = std::min(size_t(clamped * float(cells)), cells - 1);
    int b = int(guide[cell]);
    const int last = count - 1;
    while (b < last && start(b + 1) <= u)
        ++b;
    // Bins of zero weight have zero width in the cdf and are never chosen.
    while (b < last && pdf_of(b) <= 0.f)
        ++b;
    const float width = start(b + 1) - start(b);
    const float offset = width > 0.f ? (u - start(b)) / width : 0.f;
    pdf = pdf_of(b);
    bin = b;
    const float x = (float(b) + std::clamp(offset, 0.f, 1.f)) / float(count);
    return std::min(x, std::nextafter(1.f, 0.f));
}

} // namespace

tvkDistribution1D::tvkDistribution1D(const float* weights, int count)
{
    if (count <= 0)
        return;
    Tables tables = build_tables(weights, count);
    cdf_ = std::move(tables.cdf);
    pdf_ = std::move(tables.pdf);
    guide_ = std::move(tables.guide);
    integral_ = tables.integral;
}

float tvkDistribution1D::sample(float u, float& pdf, int& bin) const
{
    if (pdf_.empty()) {
        pdf = 0.f;
        bin = 0;
        return 0.f;
    }
    const float* cdf = cdf_.data();
    const float* pdfs = pdf_.data();
    return draw(
        u, guide_.data(), guide_.size(), count(), [cdf](int i) { return cdf[i]; },
        [pdfs](int i) { return pdfs[i]; }, pdf, bin);
}

tvkDistribution2D::tvkDistribution2D(const float* weights, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
    guide_cells_ = guide_cells(width);
    bins_.resize(size_t(width + 1) * size_t(height));
    guide_.resize(guide_cells_ * size_t(height));
    std::vector<float> row_integrals(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const float* row = weights + size_t(y) * size_t(width);
        const Tables tables = build_tables(row, width);
        Bin* bins = &bins_[size_t(y) * size_t(width + 1)];
        for (int x = 0; x < width; ++x)
            bins[x] = {tables.cdf[size_t(x)], tables.pdf[size_t(x)]};
        bins[width] = {1.f, 0.f};
        std::copy(tables.guide.begin(), tables.guide.end(),
                  guide_.begin() + ptrdiff_t(guide_cells_ * size_t(y)));
        // An all-zero row samples uniformly inside but must not be chosen.
        float sum = 0.f;
        for (int x = 0; x < width; ++x) {
            const float w = row[x];
            sum += std::isfinite(w) && w > 0.f ? w : 0.f;
        }
        row_integrals[size_t(y)] = sum / float(width);
    }
    marginal_ = tvkDistribution1D(row_integrals.data(), height);
}

void tvkDistribution2D::sample(float u, float v, float& s, float& t, float& pdf) const
{
    if (empty()) {
        s = t = pdf = 0.f;
        return;
    }
    float pdf_row = 0.f, pdf_column = 0.f;
    int row = 0, column = 0;
    t = marginal_.sample(v, pdf_row, row);
    const Bin* bins = &bins_[size_t(row) * size_t(width_ + 1)];
    s = draw(
        u, &guide_[guide_cells_ * size_t(row)], guide_cells_, width_, [bins](int i) { return bins[i].start; },
        [bins](int i) { return bins[i].pdf; }, pdf_column, column);
    pdf = pdf_row * pdf_column;
}
