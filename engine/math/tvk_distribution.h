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
    float pdf(int bin) const;

  private:
    // The bin holding u: the last whose cdf start is <= u (zero-width bins skipped).
    int find_bin(float u) const;

    std::vector<float> cdf_;
    // weight / integral per bin, divided once: pdf lookups sit on the tracer's hot path.
    std::vector<float> pdf_;
    // guide_[g]: the bin holding u = g / guide size, so a search starts next to its answer
    // (a binary search over a large map's rows misses the cache at every step).
    std::vector<uint32_t> guide_;
    float integral_ = 0.f;
};

class tvkDistribution2D
{
  public:
    tvkDistribution2D() = default;
    // weights: height rows of width values, row 0 first.
    tvkDistribution2D(const float* weights, int width, int height);

    bool empty() const { return rows_.empty(); }
    int width() const { return width_; }
    int height() const { return int(rows_.size()); }
    // (u, v) in [0, 1)^2 → (s, t) in [0, 1)^2 with its pdf over the unit square.
    void sample(float u, float v, float& s, float& t, float& pdf) const;
    float pdf(float s, float t) const
    {
        if (rows_.empty())
            return 0.f;
        return cell_pdf(clamp_index(int(s * float(width_)), width_),
                        clamp_index(int(t * float(rows_.size())), int(rows_.size())));
    }
    // The pdf over the unit square of the cell (column, row), both in range.
    float cell_pdf(int column, int row) const
    {
        return cell_pdf_[size_t(row) * size_t(width_) + size_t(column)];
    }

  private:
    static int clamp_index(int i, int count) { return i < 0 ? 0 : i >= count ? count - 1 : i; }

    std::vector<tvkDistribution1D> rows_;
    tvkDistribution1D marginal_;
    // Row pdf times column pdf per cell, multiplied once: one load per pdf lookup.
    std::vector<float> cell_pdf_;
    int width_ = 0;
};
