/*
 * Maps image positions to world-space rays, and world points back to image positions. The setters
 * store an orthonormal frame, the edges of the view, the lens and the image size, which the const
 * methods only read. For a ray, plane_offsets turns a pixel into distances along right and up;
 * generate adds them to the position when orthographic, or to the forward vector when perspective.
 * pixel_location inverts that mapping for the pinhole or window and ignores the lens.
 */
#include "render/tvk_camera_rays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "math/tvk_fast_math.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Angles are kept short of 90 degrees so the tangent stays finite.
double tangent_of_half_angle(float degrees)
{
    return std::tan(std::clamp(double(degrees), 0.0, 89.9) * kPi / 180.0);
}
} // namespace

bool tvkCamera_rays::set_frame(const tvkVector& position, const tvkVector& direction, const tvkVector& up)
{
    // Nothing is stored until the frame is known to be valid, so a zero direction returns false
    // and keeps the previous frame.
    tvkVector forward = direction.normalized();
    tvkVector right = cross(forward, up);
    if (forward.length_squared() == 0.0 || right.length_squared() < 1e-24) {
        // Looking straight along the up vector: pick any perpendicular right.
        if (forward.length_squared() == 0.0)
            return false;
        // The y axis serves unless forward is nearly parallel to it, so this cross product cannot
        // vanish.
        right = cross(forward, std::fabs(forward.y) < 0.9 ? tvkVector(0, 1, 0) : tvkVector(1, 0, 0));
    }
    right.normalize();
    position_ = position;
    forward_ = forward;
    right_ = right;
    // Already unit length, as right and forward are perpendicular unit vectors; it replaces the
    // caller's up, which may be tilted.
    up_ = cross(right, forward);
    return true;
}

void tvkCamera_rays::set_perspective(float left, float right, float bottom, float top)
{
    orthographic_ = false;
    tan_left_ = tangent_of_half_angle(left);
    tan_right_ = tangent_of_half_angle(right);
    tan_bottom_ = tangent_of_half_angle(bottom);
    tan_top_ = tangent_of_half_angle(top);
}

void tvkCamera_rays::set_orthographic(float left, float right, float bottom, float top)
{
    orthographic_ = true;
    window_[0] = left;
    window_[1] = right;
    window_[2] = bottom;
    window_[3] = top;
}

void tvkCamera_rays::set_lens(double aperture_radius, double focus_distance)
{
    aperture_ = std::max(0.0, aperture_radius);
    focus_ = focus_distance > 0.0 ? focus_distance : 1.0;
}

void tvkCamera_rays::set_image_size(int width, int height)
{
    // At least 1, because plane_offsets divides by both sizes.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

// Inline: every camera ray goes through it.
[[gnu::always_inline]] inline void tvkCamera_rays::plane_offsets(double x, double y, double& h,
                                                                 double& v) const
{
    // With 45 degree half-angles and width 200, x = 50 gives sx = 0.25 and h = -1 + 0.25 * 2 =
    // -0.5. Rows count downwards, so v starts at the top edge and decreases.
    const double sx = x / width_, sy = y / height_;
    if (orthographic_) {
        h = window_[0] + sx * (window_[1] - window_[0]);
        v = window_[3] - sy * (window_[3] - window_[2]);
    } else {
        h = -tan_left_ + sx * (tan_left_ + tan_right_);
        v = tan_top_ - sy * (tan_top_ + tan_bottom_);
    }
}

void tvkCamera_rays::set_lens_samples(int count)
{
    lens_samples_ = std::clamp(count, 1, 4096);
}

void tvkCamera_rays::lens_point(int k, int n, float u, float v, float& lens_u, float& lens_v)
{
    if (k <= 0 || n <= 1) {
        lens_u = u;
        lens_v = v;
        return;
    }
    // Radical inverse of k in base 2 for the second coordinate.
    uint32_t bits = uint32_t(k);
    // The swaps reverse all 32 bits; scaled by 2^-32, k = 1, 2, 3 give 0.5, 0.25, 0.75.
    bits = (bits << 16) | (bits >> 16);
    bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
    bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
    bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
    bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
    const double a = double(u) + double(k) / double(n);
    const double b = double(v) + double(bits) * (1.0 / 4294967296.0);
    // Wraps the shifted point back into the unit square, so 1.25 becomes 0.25. The cap stops the
    // conversion to float from rounding up to 1.
    lens_u = float(std::min(a - std::floor(a), 0.99999994));
    lens_v = float(std::min(b - std::floor(b), 0.99999994));
}

void tvkCamera_rays::generate(double x, double y, float lens_u, float lens_v, tvkVector& origin,
                              tvkVector& direction) const
{
    double h, v;
    plane_offsets(x, y, h, v);
    if (orthographic_) {
        origin = position_ + right_ * h + up_ * v;
        direction = forward_;
        return;
    }
    origin = position_;
    // Left unnormalised until the end: its forward component is 1, so scaling by focus_ lands on a
    // flat plane at that depth, not on a sphere.
    direction = forward_ + right_ * h + up_ * v;
    if (aperture_ > 0.0) {
        // Polar lens sample; every lens ray meets the pinhole ray at the focus plane.
        const tvkVector focus_point = position_ + direction * focus_;
        // The square root spreads points evenly by area: lens_u = 0.25 gives half the radius,
        // which encloses a quarter of the disc.
        const double r = aperture_ * std::sqrt(double(lens_u));
        float sin_phi, cos_phi;
        tvk_sincos_turns(lens_v, sin_phi, cos_phi);
        origin = position_ + right_ * (r * double(cos_phi)) + up_ * (r * double(sin_phi));
        direction = focus_point - origin;
    }
    direction.normalize();
}

void tvkCamera_rays::pixel_cone(double& width, double& spread) const
{
    const double rows = height_ > 0 ? double(height_) : 1.0;
    if (orthographic_) {
        width = std::fabs(window_[3] - window_[2]) / rows;
        spread = 0.0;
    } else {
        width = 0.0;
        spread = (tan_top_ + tan_bottom_) / rows;
    }
}

bool tvkCamera_rays::pixel_location(const tvkVector& point, double& x, double& y) const
{
    const tvkVector v = point - position_;
    const double depth = dot(v, forward_);
    double h = dot(v, right_), u = dot(v, up_);
    if (orthographic_) {
        if (window_[1] == window_[0] || window_[3] == window_[2])
            return false;
        x = (h - window_[0]) / (window_[1] - window_[0]) * width_;
        y = (window_[3] - u) / (window_[3] - window_[2]) * height_;
        return true;
    }
    // Points level with the camera are refused too, since the offsets are divided by depth next.
    if (depth <= 0.0)
        return false;
    h /= depth;
    u /= depth;
    // Not clipped to the image: a point outside the view gives coordinates beyond its edges and
    // still returns true.
    x = (h + tan_left_) / (tan_left_ + tan_right_) * width_;
    y = (tan_top_ - u) / (tan_top_ + tan_bottom_) * height_;
    return true;
}
