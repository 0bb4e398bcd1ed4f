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
