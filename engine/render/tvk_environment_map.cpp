/*
 * Turns an image wrapped around the sphere into light seen along a direction, and picks directions
 * in proportion to its brightness. The constructor cleans the pixels and builds the sampling
 * weights once. Afterwards lookup, sample and pdf share one mapping between directions and (s, t),
 * with the orientation applied on the way in or out. sample and pdf also share the same change of
 * density, so they have to be changed together.
 */
#include "render/tvk_environment_map.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

float clean(float v) { return std::isfinite(v) && v > 0.f ? v : 0.f; }
} // namespace

tvkEnvironment_map::tvkEnvironment_map(const float* rgb, int width, int height)
{
    if (!rgb || width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
    rgb_.resize(size_t(width) * size_t(height) * 3);
    // One NaN, infinite or negative pixel would spoil the sums and weights below, so it turns
    // black first.
    for (size_t i = 0; i < rgb_.size(); ++i)
        rgb_[i] = clean(rgb[i]);

    // Weights top row first (t grows downwards), scaled by the solid angle of the row.
    std::vector<float> weights(size_t(width) * size_t(height));
    double total = 0.0, solid_angle_total = 0.0;
    for (int row = 0; row < height; ++row) {
        const double t = (row + 0.5) / height;
        const double sin_theta = std::sin(kPi * t);
        const float* src = &rgb_[size_t(height - 1 - row) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            const float lum = 0.2126f * src[x * 3] + 0.7152f * src[x * 3 + 1] + 0.0722f * src[x * 3 + 2];
            weights[size_t(row) * size_t(width) + size_t(x)] = float(lum * sin_theta);
            total += lum * sin_theta;
            solid_angle_total += sin_theta;
        }
    }
    // Mean luminance over the sphere, without brightness_. Dividing by the summed sines makes an
    // image of constant luminance 2 average 2 at any size.
    average_ = solid_angle_total > 0.0 ? float(total / solid_angle_total) : 0.f;
    // A black image leaves the distribution empty: sample then fails and pdf gives 0, while lookup
    // still answers.
    if (total > 0.0)
        distribution_ = tvkDistribution2D(weights.data(), width, height);
}

void tvkEnvironment_map::set_orientation(const tvkMatrix& orientation)
{
    to_world_ = orientation;
    // Only the rotation matters for directions.
    to_world_.m[3][0] = to_world_.m[3][1] = to_world_.m[3][2] = 0.0;
    to_local_ = to_world_;
    // Both matrices fall back together, so they stay inverses of each other.
    if (!to_local_.invert()) {
        to_world_.make_identity();
        to_local_.make_identity();
    }
}

void tvkEnvironment_map::direction_to_st(const tvkVector& d, float& s, float& t)
{
    const double len = d.length();
    const double y = len > 0.0 ? std::clamp(d.y / len, -1.0, 1.0) : 1.0;
    // -z lands in the middle of the image (s = 0.5) and +x at 0.75. +z can come out as exactly 1,
    // which the wrap below takes to 0.
    s = float(0.5 + std::atan2(d.x, -d.z) / (2.0 * kPi));
    t = float(std::acos(y) / kPi);
    s = std::clamp(s - std::floor(s), 0.f, std::nextafter(1.f, 0.f));
    t = std::clamp(t, 0.f, std::nextafter(1.f, 0.f));
}

tvkVector tvkEnvironment_map::st_to_direction(float s, float t)
{
    const double phi = (double(s) - 0.5) * 2.0 * kPi;
    const double theta = double(t) * kPi;
    const double sin_theta = std::sin(theta);
    return {sin_theta * std::sin(phi), std::cos(theta), -sin_theta * std::cos(phi)};
}

tvkVectorf tvkEnvironment_map::texel(float s, float t) const
{
    const int x = std::clamp(int(s * float(width_)), 0, width_ - 1);
    const int row_from_top = std::clamp(int(t * float(height_)), 0, height_ - 1);
    // Pixel rows are stored bottom first while t counts from the top: with 4 rows, t = 0.1 is row
    // 0 from the top and stored row 3.
    const float* p = &rgb_[(size_t(height_ - 1 - row_from_top) * size_t(width_) + size_t(x)) * 3];
    return tvkVectorf(p[0], p[1], p[2]) * brightness_;
}

tvkVectorf tvkEnvironment_map::lookup(const tvkVector& dir) const
{
    if (empty())
        return {0.f, 0.f, 0.f};
    float s, t;
    direction_to_st(to_local_.transform_dir(dir), s, t);
    return texel(s, t);
}

bool tvkEnvironment_map::sample(float u1, float u2, tvkVector& dir, tvkVectorf& radiance, float& pdf) const
{
    if (empty() || distribution_.empty())
        return false;
    float s, t, pdf_st;
    distribution_.sample(u1, u2, s, t, pdf_st);
    const double sin_theta = std::sin(kPi * t);
    if (!(pdf_st > 0.f) || sin_theta <= 0.0)
        return false;
    dir = to_world_.transform_dir(st_to_direction(s, t));
    radiance = texel(s, t);
    // From density over the unit square to density per solid angle: the square spans 2 pi by pi
    // radians, shrunk by sin(theta). A pdf_st of 1 at the horizon gives about 0.051.
    pdf = float(pdf_st / (2.0 * kPi * kPi * sin_theta));
    return true;
}

float tvkEnvironment_map::pdf(const tvkVector& dir) const
{
    if (empty() || distribution_.empty())
        return 0.f;
    float s, t;
    direction_to_st(to_local_.transform_dir(dir), s, t);
    const double sin_theta = std::sin(kPi * t);
    if (sin_theta <= 0.0)
        return 0.f;
    return float(distribution_.pdf(s, t) / (2.0 * kPi * kPi * sin_theta));
}
