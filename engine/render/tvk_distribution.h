// Piecewise-constant distributions for importance sampling: 1-D over n bins and 2-D over an
// image (environment maps: rows weighted by their brightness and by sin(theta)).
#pragma once
#include <vector>

class tvkDistribution1D {
public:
    tvkDistribution1D() = default;
    // Negative or non-finite weights count as zero. All-zero weights sample uniformly.
    explicit tvkDistribution1D(const float* weights, int count);

    int count() const { return int(function_.size()); }
    float integral() const { return integral_; }
    // Continuous sample in [0, 1): returns the position, its pdf and the bin.
    float sample(float u, float& pdf, int& bin) const;
    float pdf(int bin) const;

private:
    std::vector<float> function_;
    std::vector<float> cdf_;
    // function_ / integral_ per bin, divided once: pdf lookups sit on the tracer's hot path.
    std::vector<float> pdf_;
    float integral_ = 0.f;
};

class tvkDistribution2D {
public:
    tvkDistribution2D() = default;
    // weights: height rows of width values, row 0 first.
    tvkDistribution2D(const float* weights, int width, int height);

    bool empty() const { return rows_.empty(); }
    // (u, v) in [0, 1)^2 → (s, t) in [0, 1)^2 with its pdf over the unit square.
    void sample(float u, float v, float& s, float& t, float& pdf) const;
    float pdf(float s, float t) const;

private:
    std::vector<tvkDistribution1D> rows_;
    tvkDistribution1D marginal_;
};
