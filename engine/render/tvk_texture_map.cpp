#include "render/tvk_texture_map.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

tvkTexture_map::tvkTexture_map(std::vector<float> rgb, int width, int height)
    : rgb_(std::move(rgb)), width_(std::max(width, 0)), height_(std::max(height, 0))
{
    if (rgb_.size() != size_t(width_) * size_t(height_) * 3) {
        rgb_.clear();
        width_ = height_ = 0;
    }
}

void tvkTexture_map::set_alpha(const std::vector<float>& alpha)
{
    if (width_ == 0 || alpha.size() != size_t(width_) * size_t(height_))
        return;
    alpha_ = alpha;
    for (size_t i = 0; i < alpha_.size(); ++i) {
        alpha_[i] = std::isfinite(alpha_[i]) ? std::clamp(alpha_[i], 0.f, 1.f) : 0.f;
        for (size_t k = 0; k < 3; ++k)
            rgb_[i * 3 + k] *= alpha_[i];
    }
}

tvkVectorf tvkTexture_map::sample(float s, float t, float* alpha) const
{
    if (alpha)
        *alpha = 1.f;
    if (width_ == 0)
        return {0.f, 0.f, 0.f};
    if (wrap) {
        s -= std::floor(s);
        t -= std::floor(t);
    } else {
        s = std::clamp(s, 0.f, 1.f);
        t = std::clamp(t, 0.f, 1.f);
    }
    // t = 0 is the bottom row, as the picture is stored.
    const float x = s * float(width_) - 0.5f, y = t * float(height_) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto texel = [this](int xi, int yi) {
        if (wrap) {
            xi = ((xi % width_) + width_) % width_;
            yi = ((yi % height_) + height_) % height_;
        } else {
            xi = std::clamp(xi, 0, width_ - 1);
            yi = std::clamp(yi, 0, height_ - 1);
        }
        const float* p = &rgb_[(size_t(yi) * size_t(width_) + size_t(xi)) * 3];
        return tvkVectorf(p[0], p[1], p[2]);
    };
    const tvkVectorf a = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
    const tvkVectorf b = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
    if (alpha && !alpha_.empty()) {
        auto coverage = [this](int xi, int yi) {
            if (wrap) {
                xi = ((xi % width_) + width_) % width_;
                yi = ((yi % height_) + height_) % height_;
            } else {
                xi = std::clamp(xi, 0, width_ - 1);
                yi = std::clamp(yi, 0, height_ - 1);
            }
            return alpha_[size_t(yi) * size_t(width_) + size_t(xi)];
        };
        const float ca = coverage(x0, y0) * (1 - fx) + coverage(x0 + 1, y0) * fx;
        const float cb = coverage(x0, y0 + 1) * (1 - fx) + coverage(x0 + 1, y0 + 1) * fx;
        *alpha = ca * (1 - fy) + cb * fy;
    }
    return (a * (1 - fy) + b * fy) * colour_scale;
}

tvkVectorf tvkTexture_map::lookup(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv) const
{
    float s, t;
    coordinates(p, n, u, v, has_uv, s, t);
    return sample(s, t);
}

tvkVectorf tvkTexture_map::shade(const tvkVectorf& below, const tvkVector& p, const tvkVector& n, float u, float v,
                                 bool has_uv) const
{
    float s, t, alpha = 1.f;
    coordinates(p, n, u, v, has_uv, s, t);
    if (!wrap && !(s >= 0.f && s <= 1.f && t >= 0.f && t <= 1.f))
        return alpha_.empty() ? default_colour : below;
    const tvkVectorf colour = sample(s, t, &alpha);
    return alpha_.empty() ? colour : below * (1.f - alpha) + colour;
}

void tvkTexture_map::coordinates(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv, float& out_s,
                                 float& out_t) const
{
    double s = 0.0, t = 0.0;
    int mode = projection;
    if (mode == tvkPROJECT_UV && !has_uv)
        mode = tvkPROJECT_BOX;
    if (mode == tvkPROJECT_BOX) {
        // The axis the normal points along most picks the plane.
        const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        mode = ax >= ay && ax >= az ? tvkPROJECT_PLANAR_X : (ay >= az ? tvkPROJECT_PLANAR_Y : tvkPROJECT_PLANAR_Z);
    }
    switch (mode) {
    case tvkPROJECT_PLANAR_X: s = p.z; t = p.y; break;
    case tvkPROJECT_PLANAR_Y: s = p.x; t = p.z; break;
    case tvkPROJECT_PLANAR_Z: s = p.x; t = p.y; break;
    case tvkPROJECT_UV:
        out_s = u / scale_u + shift_u;
        out_t = v / scale_v + shift_v;
        return;
    case tvkPROJECT_SPHERICAL: {
        const double r = p.length();
        s = 0.5 + std::atan2(p.x, -p.z) / (2 * kPi);
        t = r > 0 ? 1.0 - std::acos(std::clamp(p.y / r, -1.0, 1.0)) / kPi : 0.5;
        break;
    }
    case tvkPROJECT_CYLINDRICAL:
        s = 0.5 + std::atan2(p.x, -p.z) / (2 * kPi);
        t = p.y;
        break;
    default: s = p.x; t = p.z; break;
    }
    if (angle != 0.f) {
        const double a = double(angle) * kPi / 180.0, c = std::cos(a), sn = std::sin(a);
        const double rs = s * c - t * sn, rt = s * sn + t * c;
        s = rs;
        t = rt;
    }
    out_s = float(s / scale_u) + shift_u;
    out_t = float(t / scale_v) + shift_v;
}

namespace {

float height_of(const tvkVectorf& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// Two unit tangents across n.
void tangents_of(const tvkVector& n, tvkVector& e1, tvkVector& e2)
{
    const tvkVector helper = std::fabs(n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    e1 = cross(helper, n).normalized();
    e2 = cross(n, e1);
}

} // namespace

tvkVector tvkTexture_map::perturb_normal(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv,
                                         const tvkVector& grad_u, const tvkVector& grad_v, bool normal_map,
                                         float strength) const
{
    if (width_ == 0 || !std::isfinite(strength))
        return n;
    // Gradients of the picture coordinates s and t on the surface.
    tvkVector grad_s, grad_t;
    float s0, t0;
    coordinates(p, n, u, v, has_uv, s0, t0);
    if (projection == tvkPROJECT_UV && has_uv) {
        grad_s = grad_u / double(scale_u);
        grad_t = grad_v / double(scale_v);
    } else {
        // Any other projection: by differences along two tangents, a small step of the scale.
        tvkVector e1, e2;
        tangents_of(n, e1, e2);
        const double h = 1e-3 * std::max(1e-6, double(std::min(std::fabs(scale_u), std::fabs(scale_v))));
        float s1, t1, s2, t2;
        coordinates(p + e1 * h, n, u, v, has_uv, s1, t1);
        coordinates(p + e2 * h, n, u, v, has_uv, s2, t2);
        grad_s = (e1 * double(s1 - s0) + e2 * double(s2 - s0)) / h;
        grad_t = (e1 * double(t1 - t0) + e2 * double(t2 - t0)) / h;
    }
    tvkVector out;
    if (normal_map) {
        // Tangent frame: where s and t grow, made orthonormal around n.
        tvkVector tangent = grad_s - n * dot(n, grad_s);
        if (!(tangent.length_squared() > 0.0))
            return n;
        tangent = tangent.normalized();
        tvkVector bitangent = cross(n, tangent);
        if (dot(bitangent, grad_t) < 0.0)
            bitangent = -bitangent;
        const tvkVectorf c = sample(s0, t0) / (colour_scale != 0.f ? colour_scale : 1.f);
        const double x = (2.0 * c.x - 1.0) * strength, y = (2.0 * c.y - 1.0) * strength;
        const double z = std::max(0.0, 2.0 * c.z - 1.0);
        out = tangent * x + bitangent * y + n * z;
    } else {
        // Height by central differences of half a texel.
        const float ds = 0.5f / float(width_), dt = 0.5f / float(height_);
        const double h_s = (height_of(sample(s0 + ds, t0)) - height_of(sample(s0 - ds, t0))) / (2.0 * ds);
        const double h_t = (height_of(sample(s0, t0 + dt)) - height_of(sample(s0, t0 - dt))) / (2.0 * dt);
        const tvkVector slope = (grad_s * h_s + grad_t * h_t) * double(strength);
        out = n - (slope - n * dot(n, slope));
    }
    const double length = out.length();
    if (!(length > 1e-12) || !std::isfinite(length))
        return n;
    return out / length;
}
