// An equirectangular (latitude-longitude) HDR environment as seen from the scene: lookups by
// direction and importance sampling by brightness. World up is +Y; the image's horizontal
// centre looks along -Z before the orientation is applied. Rows are stored bottom row first,
// as every engine image.
//
// Lookups are bilinear between texel centres: across the seam at s = 0/1 the columns wrap,
// and past the first or last row's centre the neighbour is the same row on the other side of
// the pole (half a turn away), so a great circle through the pole stays continuous. The
// sampling distribution holds each texel's integral of that filtered function, which is
// positive wherever the function is, so estimates stay unbiased.
#pragma once
#include <vector>

#include "math/tvk_matrix.h"
#include "math/tvk_distribution.h"

class tvkEnvironment_map
{
  public:
    tvkEnvironment_map() = default;
    // What a map is built for: lookups alone (radiance and the mean; what a camera shader's
    // view asks) need neither the sampling distributions nor the irradiance harmonics.
    enum Use { SAMPLING, LOOKUPS_ONLY };
    // rgb: width * height * 3 floats, bottom row first. Non-finite and negative values
    // are treated as black. A LOOKUPS_ONLY map never samples (sample() and the pdfs answer
    // as for a black map) and its irradiance is zero; lookups and the mean are the same.
    tvkEnvironment_map(const float* rgb, int width, int height, Use use = SAMPLING);

    bool empty() const { return width_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes of the picture and its sampling tables.
    size_t memory_bytes() const
    {
        return (texels_.size() + paired_pdf_.size()) * sizeof(float) + distribution_.memory_bytes() +
               above_mean_.memory_bytes();
    }

    // World placement of the environment (rotation only is meaningful) and its brightness.
    void set_orientation(const tvkMatrix& orientation);
    void set_brightness(float brightness) { brightness_ = brightness; }
    float brightness() const { return brightness_; }

    // Radiance arriving from world direction dir (need not be normalised).
    tvkVectorf lookup(const tvkVector& dir) const;
    // Direction toward the environment with probability proportional to its brightness.
    // Returns false for an empty or black map.
    //
    // paired: for a light sample that multiple importance sampling pairs with scattering
    // samples (which can reach every direction), the distribution of the brightness above the
    // map's mean instead: scattering finds the even part of the sky as well as light samples
    // would, so they go to what stands out (suns, soft boxes). A map with next to nothing above
    // its mean (a uniform sky) keeps the plain distribution. The pdfs below take the same flag.
    bool sample(float u1, float u2, tvkVector& dir, tvkVectorf& radiance, float& pdf) const;
    // Where a sample() lands on the map: its radiance is asked for only if the draw is kept.
    struct Sample_point {
        float s = 0.f, t = 0.f;
    };
    // sample() without the radiance, which radiance_at(point) gives.
    bool sample_direction(float u1, float u2, tvkVector& dir, float& pdf, Sample_point& point,
                          bool paired = false) const;
    tvkVectorf radiance_at(const Sample_point& point) const;
    // Solid-angle pdf of sample() producing dir.
    float pdf(const tvkVector& dir, bool paired = false) const;
    // lookup(dir) and pdf(dir) for the price of one.
    tvkVectorf lookup(const tvkVector& dir, float& pdf, bool paired = false) const;
    // lookup(dir, pdf, paired) and pdf(other, paired) at once (the two directions mapped together).
    tvkVectorf lookup(const tvkVector& dir, float& pdf, const tvkVector& other, float& other_pdf,
                      bool paired = false) const;
    // A uniform sky that samples: every direction is drawn alike, with pdf kUniformPdf (what
    // sample(), pdf() and the lookups answer everywhere, paired or not), and its radiance is
    // uniform_radiance(), so a light sample or a bounce's weight needs no lookup of the map.
    bool drawn_uniformly() const { return uniform_ && !distribution_.empty(); }
    tvkVectorf uniform_radiance() const { return uniform_radiance_ * brightness_; }
    static constexpr float kUniformPdf = float(1.0 / (4.0 * 3.14159265358979323846));

    // Mean radiance over the sphere (for the emitter power).
    float average_luminance() const { return average_; }
    // Irradiance (luminance) a plane facing world direction n (unit) receives from the whole
    // sky above it, unoccluded, brightness applied: from the picture's spherical harmonics up
    // to order 2, so smooth in n and approximate for small bright parts (never negative).
    float irradiance(const tvkVector& n) const;
    // Unit direction of the irradiance a plane facing up (world, unit) receives: the
    // luminance-and-cosine weighted mean of the directions above it; zero when none is lit.
    tvkVector irradiance_direction(const tvkVector& up) const;

  private:
    // Map direction in the environment's own frame ↔ (s, t) in [0, 1)^2, t = 0 at the zenith.
    // Returns sin(theta) of the direction (0 at the poles or for a zero vector).
    static float direction_to_st(const tvkVector& d, float& s, float& t);
    static tvkVector st_to_direction(float s, float t, float& sin_theta);
    // direction_to_st of two directions at once.
    static void directions_to_st(const tvkVector& a, const tvkVector& b, float s[2], float t[2],
                                 float sin_theta[2]);
    // World direction → the environment's frame.
    tvkVector to_local(const tvkVector& dir) const;
    // Filtered radiance (brightness not applied) at (s, t).
    tvkVectorf filtered(float s, float t) const;
    // Row row_from_top linearly interpolated along s (wrapping); rows -1 and height are the
    // first and last rows seen across the pole.
    tvkVectorf row_value(int row_from_top, float s) const;
    // The two texel columns (float offsets into a row) around s and the weight of the right one.
    struct Columns {
        size_t left, right;
        float fraction;
    };
    Columns columns(float s) const;
    tvkVectorf row_between(int row_from_top, const Columns& c) const;
    // The pdf over the unit square of the distribution(paired) cell holding (s, t), from the
    // table of pdfs or from the texel (where its radiance is read as well).
    float cell_pdf(float s, float t, bool paired) const;
    float texel_pdf(float s, float t, bool paired) const;
    // Luminance weights of the sampling distribution, top row first.
    std::vector<float> texel_integrals(double& average) const;
    // Those weights less the mean's share of each texel, where positive; empty when that leaves
    // too little to sample by.
    std::vector<float> above_mean(const std::vector<float>& weights, double average) const;
    // The luminance's projection on the nine spherical harmonics of order 0 to 2 (own frame),
    // times the cosine lobe's factors: irradiance(n) sums them against the harmonics at n.
    void irradiance_harmonics();

    // Per texel red, green, blue and the pdf over the unit square of the paired distribution
    // (distribution(true)) in its cell, bottom row first.
    static constexpr size_t kTexel = 4;
    std::vector<float> texels_;
    std::vector<float> paired_pdf_; // distribution(true)'s pdf per cell, top row first
    int width_ = 0, height_ = 0;
    tvkDistribution2D distribution_;
    tvkDistribution2D above_mean_; // empty: paired samples use distribution_
    const tvkDistribution2D& distribution(bool paired) const
    {
        return paired && !above_mean_.empty() ? above_mean_ : distribution_;
    }
    // Every texel the same colour (a uniform sky): lookups answer it without filtering.
    bool uniform_ = false;
    tvkVectorf uniform_radiance_{0.f, 0.f, 0.f};
    tvkMatrix to_world_;  // environment frame → world
    tvkMatrix to_local_;  // world → environment frame
    bool turned_ = false; // orientation other than the identity
    float brightness_ = 1.f;
    float average_ = 0.f;
    float irradiance_sh_[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};
