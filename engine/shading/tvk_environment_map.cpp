#include "shading/tvk_environment_map.h"

#include <algorithm>
#include <cmath>

#include "math/tvk_colour.h"
#include "math/tvk_fast_math.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kInverseTwoPiSquared = float(1.0 / (2.0 * kPi * kPi));
// The solid-angle pdf of a uniform map's draws: the whole sphere alike.
constexpr float kInverseFourPi = tvkEnvironment_map::kUniformPdf; // 1 / (4 pi)
const float kBelowOne = std::nextafter(1.f, 0.f);

float clean(float v)
{
    return std::isfinite(v) && v > 0.f ? v : 0.f;
}

// ∫ f(t) sin(pi t) dt over [a, b] for f linear from f(a) to f(b) is start * f(a) + end * f(b).
struct Linear_sine_weights {
    double start, end;
};
Linear_sine_weights linear_sine_weights(double a, double b)
{
    const double whole = (std::cos(kPi * a) - std::cos(kPi * b)) / kPi;
    // ∫ (t - a) sin(pi t) dt over [a, b], divided by (b - a).
    const double ramp =
        (-(b - a) * std::cos(kPi * b) / kPi + (std::sin(kPi * b) - std::sin(kPi * a)) / (kPi * kPi)) /
        (b - a);
    return {whole - ramp, ramp};
}

int wrap(int x, int n)
{
    // Lookups land inside or one texel past an edge: no division for those.
    if (x >= 0 && x < n)
        return x;
    if (x < 0 && x >= -n)
        return x + n;
    if (x >= n && x < 2 * n)
        return x - n;
    const int r = x % n;
    return r < 0 ? r + n : r;
}
} // namespace

tvkEnvironment_map::tvkEnvironment_map(const float* rgb, int width, int height, Use use)
{
    if (!rgb || width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
    texels_.resize(size_t(width) * size_t(height) * kTexel);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        for (size_t c = 0; c < 3; ++c)
            texels_[i * kTexel + c] = clean(rgb[i * 3 + c]);
    uniform_ = true;
    for (size_t i = 1; i < size_t(width) * size_t(height) && uniform_; ++i)
        for (size_t c = 0; c < 3; ++c)
            uniform_ = uniform_ && texels_[i * kTexel + c] == texels_[c];
    uniform_radiance_ = {texels_[0], texels_[1], texels_[2]};

    double average = 0.0;
    const std::vector<float> weights = texel_integrals(average);
    average_ = float(average);
    if (average > 0.0 && use == SAMPLING) {
        distribution_ = tvkDistribution2D(weights.data(), width, height);
        const std::vector<float> above = above_mean(weights, average);
        if (!above.empty())
            above_mean_ = tvkDistribution2D(above.data(), width, height);
        // The paired distribution's pdf per cell, in each texel (the escapes of the tracer's
        // paths look up radiance and pdf in one cache line) and in a table of its own (a
        // quarter of the texels' size, for pdfs alone: the mirror images of light samples).
        const tvkDistribution2D& paired = distribution(true);
        paired_pdf_.resize(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const float pdf = paired.cell_pdf(x, row);
                paired_pdf_[size_t(row) * size_t(width) + size_t(x)] = pdf;
                texels_[(size_t(height - 1 - row) * size_t(width) + size_t(x)) * kTexel + 3] = pdf;
            }
        irradiance_harmonics();
    }
}

namespace
{

// The real spherical harmonics of order 0 to 2 at unit direction d, without their constants
// (irradiance_harmonics folds those in).
void harmonics(const tvkVector& d, double out[9])
{
    out[0] = 1.0;
    out[1] = d.y;
    out[2] = d.z;
    out[3] = d.x;
    out[4] = d.x * d.y;
    out[5] = d.y * d.z;
    out[6] = 3.0 * d.z * d.z - 1.0;
    out[7] = d.x * d.z;
    out[8] = d.x * d.x - d.y * d.y;
}

} // namespace

void tvkEnvironment_map::irradiance_harmonics()
{
    // Squared normalisation constants of the harmonics above, times the cosine lobe's
    // convolution factors (pi, 2 pi / 3, pi / 4 for orders 0, 1, 2).
    const double c0 = 1.0 / (4.0 * kPi), c1 = 3.0 / (4.0 * kPi), c2 = 15.0 / (4.0 * kPi),
                 c6 = 5.0 / (16.0 * kPi), c8 = 15.0 / (16.0 * kPi);
    const double a0 = kPi, a1 = 2.0 * kPi / 3.0, a2 = kPi / 4.0;
    const double factor[9] = {c0 * a0, c1 * a1, c1 * a1, c1 * a1, c2 * a2,
                              c2 * a2, c6 * a2, c2 * a2, c8 * a2};
    double sum[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int step_s = std::max(1, width_ / 512), step_t = std::max(1, height_ / 256);
    // Each column's sine and cosine once (st_to_direction's, so the same directions): every row
    // samples the same columns.
    struct Column {
        int x, count;
        float sin_phi, cos_phi;
    };
    std::vector<Column> columns;
    columns.reserve(size_t(width_ / step_s + 1));
    for (int x = 0; x < width_; x += step_s) {
        Column c{x, std::min(step_s, width_ - x), 0.f, 0.f};
        tvk_sincos_turns((float(x) + 0.5f * float(c.count)) / float(width_) - 0.5f, c.sin_phi, c.cos_phi);
        columns.push_back(c);
    }
    for (int row = 0; row < height_; row += step_t) {
        const int rows = std::min(step_t, height_ - row);
        const double t0 = double(row) / height_, t1 = double(row + rows) / height_;
        const double solid_angle = (std::cos(kPi * t0) - std::cos(kPi * t1)) * 2.0 * kPi / double(width_);
        float sin_theta, cos_theta;
        tvk_sincos_turns(0.5f * float(0.5 * (t0 + t1)), sin_theta, cos_theta);
        const float* texels = &texels_[size_t(height_ - 1 - row) * size_t(width_) * kTexel];
        for (const Column& c : columns) {
            const tvkVector dir{double(sin_theta * c.sin_phi), double(cos_theta),
                                double(-sin_theta * c.cos_phi)};
            double y[9];
            harmonics(dir, y);
            const double weight =
                double(tvk_luminance(texels + size_t(c.x) * kTexel)) * solid_angle * double(c.count);
            for (int k = 0; k < 9; ++k)
                sum[k] += weight * y[k];
        }
    }
    for (int k = 0; k < 9; ++k)
        irradiance_sh_[k] = float(sum[k] * factor[k]);
}

float tvkEnvironment_map::irradiance(const tvkVector& n) const
{
    if (empty())
        return 0.f;
    double y[9];
    harmonics(to_local(n), y);
    double e = 0.0;
    for (int k = 0; k < 9; ++k)
        e += double(irradiance_sh_[k]) * y[k];
    return float(std::max(0.0, e) * double(brightness_));
}

std::vector<float> tvkEnvironment_map::above_mean(const std::vector<float>& weights, double average) const
{
    // A texel's share of the sphere in the weights' measure (sin(theta) over t, the mean
    // across the texel in s), as texel_integrals counts it.
    const int w = width_, h = height_;
    std::vector<float> above(weights.size());
    double total = 0.0, kept = 0.0;
    for (int row = 0; row < h; ++row) {
        const double share = (std::cos(kPi * double(row) / h) - std::cos(kPi * double(row + 1) / h)) / kPi;
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(row) * size_t(w) + size_t(x);
            above[i] = float(std::max(0.0, double(weights[i]) - average * share));
            total += double(weights[i]);
            kept += double(above[i]);
        }
    }
    // Less than a tenth above the mean: the sky is nearly even, and the plain distribution
    // serves light samples as well.
    if (!(kept > 0.1 * total))
        return {};
    return above;
}

std::vector<float> tvkEnvironment_map::texel_integrals(double& average) const
{
    // Each texel's integral of the filtered luminance times sin(theta) over (s, t). The filter
    // is linear in s on each half texel, so a row's mean across a texel is the mean of its
    // values at the two quarter points (1/8 left + 3/4 centre + 1/8 right; rows across the
    // pole are read half a turn away).
    const int w = width_, h = height_;
    std::vector<float> lum(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        const float* src = &texels_[size_t(h - 1 - row) * size_t(w) * kTexel];
        for (int x = 0; x < w; ++x)
            lum[size_t(row) * size_t(w) + size_t(x)] = tvk_luminance(src + size_t(x) * kTexel);
    }
    auto lum_at = [&](int row, float s) {
        const float px = s * float(w) - 0.5f;
        const float x0 = std::floor(px);
        const float f = px - x0;
        const int a = wrap(int(x0), w), b = wrap(int(x0) + 1, w);
        const float* r = &lum[size_t(row) * size_t(w)];
        return (1.f - f) * r[a] + f * r[b];
    };
    auto row_means = [&](int row, float shift) {
        std::vector<float> out(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            out[size_t(x)] = 0.5f * (lum_at(row, (float(x) + 0.25f) / float(w) + shift) +
                                     lum_at(row, (float(x) + 0.75f) / float(w) + shift));
        return out;
    };
    // Down a texel the s-means are linear from the top edge to the centre and on to the bottom
    // edge (edges hold the mean of the two rows they part); integrated against sin(theta) exactly.
    std::vector<float> above = row_means(0, 0.5f), here = row_means(0, 0.f), below;
    std::vector<float> weights(size_t(w) * size_t(h));
    double total = 0.0, solid_angle_total = 0.0;
    for (int row = 0; row < h; ++row) {
        below = row + 1 < h ? row_means(row + 1, 0.f) : row_means(h - 1, 0.5f);
        const double t0 = double(row) / h, tc = (row + 0.5) / h, t1 = double(row + 1) / h;
        const Linear_sine_weights top = linear_sine_weights(t0, tc), bottom = linear_sine_weights(tc, t1);
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(x);
            const double top_edge = 0.5 * (above[i] + here[i]), bottom_edge = 0.5 * (here[i] + below[i]);
            const double integral =
                top.start * top_edge + (top.end + bottom.start) * here[i] + bottom.end * bottom_edge;
            weights[size_t(row) * size_t(w) + i] = float(integral);
            total += integral;
        }
        solid_angle_total += w * (std::cos(kPi * t0) - std::cos(kPi * t1)) / kPi;
        above = std::move(here);
        here = std::move(below);
    }
    average = solid_angle_total > 0.0 ? total / solid_angle_total : 0.0;
    return weights;
}

void tvkEnvironment_map::set_orientation(const tvkMatrix& orientation)
{
    to_world_ = orientation;
    // Only the rotation matters for directions.
    to_world_.m[3][0] = to_world_.m[3][1] = to_world_.m[3][2] = 0.0;
    to_local_ = to_world_;
    if (!to_local_.invert()) {
        to_world_.make_identity();
        to_local_.make_identity();
    }
    turned_ = !to_world_.is_identity();
}

inline tvkVector tvkEnvironment_map::to_local(const tvkVector& dir) const
{
    // At the identity the product is dir itself (up to the sign of a zero, which no mapping
    // below tells apart).
    return turned_ ? to_local_.transform_dir(dir) : dir;
}

namespace
{

// A direction's coordinates in single precision and its length across the pole axis: the
// two atan2 arguments of each angle.
struct Direction_parts {
    float x, y, z, horizontal;
};

inline Direction_parts direction_parts(const tvkVector& d)
{
    const float x = float(d.x), y = float(d.y), z = float(d.z);
    return {x, y, z, std::sqrt(x * x + z * z)};
}

// (s, t) from the angles phi = atan2(x, -z) and theta = atan2(horizontal, y); returns sin(theta).
inline float finish_st(const Direction_parts& d, float phi, float theta, float& s, float& t)
{
    constexpr float kInversePi = 0.318309886f;
    s = 0.5f + phi * (0.5f * kInversePi);
    t = theta * kInversePi;
    s = std::clamp(s - std::floor(s), 0.f, kBelowOne);
    t = std::clamp(t, 0.f, kBelowOne);
    const float length = std::sqrt(d.horizontal * d.horizontal + d.y * d.y);
    return length > 0.f ? d.horizontal / length : 0.f;
}

} // namespace

inline float tvkEnvironment_map::direction_to_st(const tvkVector& d, float& s, float& t)
{
    // Single precision: a texel of the widest map allowed spans thousands of float roundings.
    // theta from atan2 as well (not acos of y / length): as accurate at the poles as elsewhere.
    const Direction_parts p = direction_parts(d);
    float phi, theta;
    tvk_fast_atan2_pair(p.x, -p.z, p.horizontal, p.y, phi, theta);
    return finish_st(p, phi, theta, s, t);
}

inline void tvkEnvironment_map::directions_to_st(const tvkVector& a, const tvkVector& b, float s[2],
                                                 float t[2], float sin_theta[2])
{
    // Both directions' four angles in one vector: the same values as direction_to_st of each.
    const Direction_parts pa = direction_parts(a), pb = direction_parts(b);
    const float y[4] = {pa.x, pa.horizontal, pb.x, pb.horizontal}, x[4] = {-pa.z, pa.y, -pb.z, pb.y};
    float angles[4];
    tvk_fast_atan2_x4(y, x, angles);
    sin_theta[0] = finish_st(pa, angles[0], angles[1], s[0], t[0]);
    sin_theta[1] = finish_st(pb, angles[2], angles[3], s[1], t[1]);
}

inline tvkVector tvkEnvironment_map::st_to_direction(float s, float t, float& sin_theta)
{
    // Single precision, as the way back (direction_to_st); the angles in turns, phi = s - 1/2
    // and theta = t / 2, so no multiple of pi is rounded (within 1.5e-7 of the exact sines).
    float sin_phi, cos_phi, cos_theta;
    tvk_sincos_turns_pair(s - 0.5f, 0.5f * t, sin_phi, cos_phi, sin_theta, cos_theta);
    return {double(sin_theta * sin_phi), double(cos_theta), double(-sin_theta * cos_phi)};
}

tvkVectorf tvkEnvironment_map::row_value(int row_from_top, float s) const
{
    if (row_from_top < 0 || row_from_top >= height_) {
        row_from_top = row_from_top < 0 ? 0 : height_ - 1;
        s += 0.5f;
    }
    const Columns c = columns(s);
    return row_between(row_from_top, c);
}

inline tvkEnvironment_map::Columns tvkEnvironment_map::columns(float s) const
{
    const float px = s * float(width_) - 0.5f;
    const float x0 = std::floor(px);
    return {size_t(wrap(int(x0), width_)) * kTexel, size_t(wrap(int(x0) + 1, width_)) * kTexel, px - x0};
}

inline tvkVectorf tvkEnvironment_map::row_between(int row_from_top, const Columns& c) const
{
    const float* row = &texels_[size_t(height_ - 1 - row_from_top) * size_t(width_) * kTexel];
    const float* a = row + c.left;
    const float* b = row + c.right;
    const float f = c.fraction;
    return {(1.f - f) * a[0] + f * b[0], (1.f - f) * a[1] + f * b[1], (1.f - f) * a[2] + f * b[2]};
}

inline tvkVectorf tvkEnvironment_map::filtered(float s, float t) const
{
    // A weighted mean of equal texels is the texel (the filter's weights would only add
    // roundings).
    if (uniform_)
        return uniform_radiance_;
    const float py = t * float(height_) - 0.5f;
    const float y0 = std::floor(py);
    const float f = py - y0;
    const int upper_row = int(y0), lower_row = upper_row + 1;
    tvkVectorf upper, lower;
    if (upper_row >= 0 && lower_row < height_) [[likely]] {
        // Both rows on this side of the poles: the same two columns.
        const Columns c = columns(s);
        upper = row_between(upper_row, c);
        lower = row_between(lower_row, c);
    } else {
        upper = row_value(upper_row, s);
        lower = row_value(lower_row, s);
    }
    return upper * (1.f - f) + lower * f;
}

namespace
{
// The cell of s (or t) among count, as tvkDistribution2D::pdf finds it.
inline int cell_index(float x, int count)
{
    const int i = int(x * float(count));
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}
} // namespace

inline float tvkEnvironment_map::cell_pdf(float s, float t, bool paired) const
{
    if (!paired && !above_mean_.empty())
        return distribution_.pdf(s, t);
    return paired_pdf_[size_t(cell_index(t, height_)) * size_t(width_) + size_t(cell_index(s, width_))];
}

inline float tvkEnvironment_map::texel_pdf(float s, float t, bool paired) const
{
    if (!paired && !above_mean_.empty())
        return distribution_.pdf(s, t);
    const size_t texel =
        size_t(height_ - 1 - cell_index(t, height_)) * size_t(width_) + size_t(cell_index(s, width_));
    return texels_[texel * kTexel + 3];
}

tvkVectorf tvkEnvironment_map::radiance_at(const Sample_point& point) const
{
    return filtered(point.s, point.t) * brightness_;
}

tvkVector tvkEnvironment_map::irradiance_direction(const tvkVector& up) const
{
    // A few texels per degree are plenty for a mean direction: step over large pictures.
    const int step_s = std::max(1, width_ / 512), step_t = std::max(1, height_ / 256);
    tvkVector sum{0, 0, 0};
    for (int row = 0; row < height_; row += step_t)
        for (int x = 0; x < width_; x += step_s) {
            const float s = (float(x) + 0.5f) / float(width_), t = (float(row) + 0.5f) / float(height_);
            float sin_theta;
            const tvkVector dir = to_world_.transform_dir(st_to_direction(s, t, sin_theta));
            const double cosine = dot(dir, up);
            if (cosine <= 0.0)
                continue;
            const float* texel = &texels_[(size_t(height_ - 1 - row) * size_t(width_) + size_t(x)) * kTexel];
            sum += dir * (double(tvk_luminance(texel)) * double(sin_theta) * cosine);
        }
    const double length = sum.length();
    return length > 0.0 && std::isfinite(length) ? sum / length : tvkVector(0, 0, 0);
}

tvkVectorf tvkEnvironment_map::lookup(const tvkVector& dir) const
{
    if (empty())
        return {0.f, 0.f, 0.f};
    if (uniform_) // every direction alike: nothing to map
        return uniform_radiance_ * brightness_;
    float s, t;
    direction_to_st(to_local(dir), s, t);
    return filtered(s, t) * brightness_;
}

tvkVectorf tvkEnvironment_map::lookup(const tvkVector& dir, float& pdf_out, bool paired) const
{
    pdf_out = 0.f;
    if (empty())
        return {0.f, 0.f, 0.f};
    if (uniform_) {
        pdf_out = distribution_.empty() ? 0.f : kInverseFourPi;
        return uniform_radiance_ * brightness_;
    }
    float s, t;
    const float sin_theta = direction_to_st(to_local(dir), s, t);
    if (!distribution_.empty() && sin_theta > 0.f)
        pdf_out = texel_pdf(s, t, paired) * (kInverseTwoPiSquared / sin_theta);
    return filtered(s, t) * brightness_;
}

tvkVectorf tvkEnvironment_map::lookup(const tvkVector& dir, float& pdf_out, const tvkVector& other,
                                      float& other_pdf, bool paired) const
{
    pdf_out = other_pdf = 0.f;
    if (empty())
        return {0.f, 0.f, 0.f};
    if (uniform_) {
        pdf_out = other_pdf = distribution_.empty() ? 0.f : kInverseFourPi;
        return uniform_radiance_ * brightness_;
    }
    float s[2], t[2], sin_theta[2];
    directions_to_st(to_local(dir), to_local(other), s, t, sin_theta);
    if (!distribution_.empty()) {
        if (sin_theta[0] > 0.f)
            pdf_out = texel_pdf(s[0], t[0], paired) * (kInverseTwoPiSquared / sin_theta[0]);
        if (sin_theta[1] > 0.f)
            other_pdf = cell_pdf(s[1], t[1], paired) * (kInverseTwoPiSquared / sin_theta[1]);
    }
    return filtered(s[0], t[0]) * brightness_;
}

bool tvkEnvironment_map::sample(float u1, float u2, tvkVector& dir, tvkVectorf& radiance, float& pdf) const
{
    Sample_point point;
    if (!sample_direction(u1, u2, dir, pdf, point))
        return false;
    radiance = radiance_at(point);
    return true;
}

bool tvkEnvironment_map::sample_direction(float u1, float u2, tvkVector& dir, float& pdf, Sample_point& point,
                                          bool paired) const
{
    if (empty() || distribution_.empty())
        return false;
    if (uniform_) {
        // Uniform over the sphere in closed form (the map's frame turns nothing here); the
        // point is any texel's, all of them answer the same radiance.
        const float z = 1.f - 2.f * u1;
        const float r = std::sqrt(std::max(0.f, 1.f - z * z));
        float sin_phi, cos_phi;
        tvk_sincos_turns(u2, sin_phi, cos_phi);
        dir = {double(r * cos_phi), double(z), double(r * sin_phi)};
        pdf = kInverseFourPi;
        point = Sample_point{0.5f, 0.5f};
        return true;
    }
    float pdf_st;
    distribution(paired).sample(u1, u2, point.s, point.t, pdf_st);
    float sin_theta;
    const tvkVector local = st_to_direction(point.s, point.t, sin_theta);
    if (!(pdf_st > 0.f) || !(sin_theta > 0.f))
        return false;
    dir = to_world_.transform_dir(local);
    pdf = pdf_st * (kInverseTwoPiSquared / sin_theta);
    return true;
}

float tvkEnvironment_map::pdf(const tvkVector& dir, bool paired) const
{
    if (empty() || distribution_.empty())
        return 0.f;
    if (uniform_)
        return kInverseFourPi;
    // Single precision here: the pdf is constant over a texel, and a texel of the widest map
    // allowed spans thousands of float roundings (lookups keep double for their filtering).
    float s, t;
    const float sin_theta = direction_to_st(to_local(dir), s, t);
    if (!(sin_theta > 0.f))
        return 0.f;
    return cell_pdf(s, t, paired) * (kInverseTwoPiSquared / sin_theta);
}
