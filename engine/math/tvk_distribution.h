// Piecewise-constant distributions for importance sampling: 1-D over n bins and 2-D over an
// image (environment maps: rows weighted by their brightness and by sin(theta)).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class tvkDistribution1D
{
  public:
    tvkDistribution1D() = default;
    // Negative or non-finite weights count as zero. All-zero weights sample uniformly.
    explicit tvkDistribution1D(const float* weights, int count);

    int count() const { return int(pdf_.size()); }
    float integral() const { return integral_; }
    // Continuous sample in [0, 1): returns the position, its pdf and the bin.
    float sample(float u, float& pdf, int& bin) const;
    float pdf(int bin) const
    {
        if (bin < 0 || bin >= count() || integral_ <= 0.f)
            return 0.f;
        return pdf_[size_t(bin)];
    }
    size_t memory_bytes() const
    {
        return (cdf_.size() + pdf_.size()) * sizeof(float) + guide_.size() * sizeof(uint32_t);
    }

  private:
    std::vector<float> cdf_;
    // weight / integral per bin, divided once: pdf lookups sit on the tracer's hot path.
    std::vector<float> pdf_;
    // guide_[g]: the bin holding u = g / guide size, so a search starts next to its answer
    // (a binary search over a large map's rows misses the cache at every step).
    std::vector<uint32_t> guide_;
    float integral_ = 0.f;
};

// Rows of a 2-D distribution are kept in one flat array, each bin's cdf start beside its pdf, so
// a draw in a large map reads one or two cache lines of its row (and its guide's) instead of
// three arrays of a row's own.
class tvkDistribution2D
{
  public:
    tvkDistribution2D() = default;
    // weights: height rows of width values, row 0 first.
    tvkDistribution2D(const float* weights, int width, int height);

    bool empty() const { return height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    // (u, v) in [0, 1)^2 → (s, t) in [0, 1)^2 with its pdf over the unit square.
    void sample(float u, float v, float& s, float& t, float& pdf) const;
    float pdf(float s, float t) const
    {
        if (empty())
            return 0.f;
        return cell_pdf(clamp_index(int(s * float(width_)), width_),
                        clamp_index(int(t * float(height_)), height_));
    }
    // The pdf over the unit square of the cell (column, row), both in range.
    float cell_pdf(int column, int row) const
    {
        return marginal_.pdf(row) * bins_[size_t(row) * size_t(width_ + 1) + size_t(column)].pdf;
    }
    size_t memory_bytes() const
    {
        return marginal_.memory_bytes() + bins_.size() * sizeof(Bin) + guide_.size() * sizeof(uint32_t);
    }

  private:
    static int clamp_index(int i, int count) { return i < 0 ? 0 : i >= count ? count - 1 : i; }

    struct Bin {
        float start; // the row's cdf at the bin's left edge
        float pdf;   // the bin's pdf within its row
    };
    tvkDistribution1D marginal_;
    // height rows of width + 1 bins; the last of a row closes it (start 1, pdf 0).
    std::vector<Bin> bins_;
    // Per row guide_cells_ entries: the bin holding u = g / guide_cells_, as tvkDistribution1D's.
    std::vector<uint32_t> guide_;
    size_t guide_cells_ = 0;
    int width_ = 0, height_ = 0;
};
