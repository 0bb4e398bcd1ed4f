#include "render/tvk_microfacet_albedo.h"

#include <algorithm>
#include <cmath>

#include "render/tvk_bsdf.h"
#include "render/tvk_microfacet_albedo_tables.h"

namespace
{

using namespace tvk_albedo_tables;
using Table = Table_view;

constexpr float kSmoothAlpha = 1e-3f;

float mu_node(int i)
{
    return (float(i) + 0.5f) / float(kMu);
}

// Linear position of x among nodes x0 + step * n, clamped: index and fraction.
void locate(float x, float x0, float step, int count, int& i, float& f)
{
    const float t = std::clamp((x - x0) / step, 0.f, float(count - 1));
    i = std::min(int(t), count - 2);
    f = t - float(i);
}

float lookup3(const Table& t, int etas, float eta_pos, float roughness, float mu)
{
    int k = 0, j, i;
    float fk = 0.f, fj, fi;
    if (etas > 1)
        locate(eta_pos, 0.f, 1.f, etas, k, fk);
    locate(std::clamp(roughness, 0.f, 1.f), 0.f, 1.f / float(kRough - 1), kRough, j, fj);
    locate(mu, mu_node(0), 1.f / float(kMu), kMu, i, fi);
    auto at = [&](int kk, int jj, int ii) { return t.e[size_t((kk * kRough + jj) * kMu + ii)]; };
    auto slice = [&](int kk) {
        const float a = at(kk, j, i) * (1 - fi) + at(kk, j, i + 1) * fi;
        const float b = at(kk, j + 1, i) * (1 - fi) + at(kk, j + 1, i + 1) * fi;
        return a * (1 - fj) + b * fj;
    };
    return etas > 1 ? slice(k) * (1 - fk) + slice(std::min(k + 1, etas - 1)) * fk : slice(0);
}

float lookup_average(const Table& t, int etas, float eta_pos, float roughness)
{
    int k = 0, j;
    float fk = 0.f, fj;
    if (etas > 1)
        locate(eta_pos, 0.f, 1.f, etas, k, fk);
    locate(std::clamp(roughness, 0.f, 1.f), 0.f, 1.f / float(kRough - 1), kRough, j, fj);
    auto at = [&](int kk, int jj) { return t.average[size_t(kk * kRough + jj)]; };
    auto slice = [&](int kk) { return at(kk, j) * (1 - fj) + at(kk, j + 1) * fj; };
    return etas > 1 ? slice(k) * (1 - fk) + slice(std::min(k + 1, etas - 1)) * fk : slice(0);
}

// Position of eta >= 1 among the eta nodes.
float eta_position(float eta)
{
    return (std::clamp(eta, 1.f, 3.f) - 1.f) * float(kEta - 1) / 2.f;
}

} // namespace

namespace tvk_microfacet_albedo
{

float sheen(float mu, float roughness)
{
    return lookup3(built_in(kSheen), 1, 0.f, roughness, mu);
}
float sheen_average(float roughness)
{
    return lookup_average(built_in(kSheen), 1, 0.f, roughness);
}

float conductor(float mu, float roughness)
{
    return lookup3(built_in(kConductor), 1, 0.f, roughness, mu);
}
float conductor_average(float roughness)
{
    return lookup_average(built_in(kConductor), 1, 0.f, roughness);
}

float coat(float mu, float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return tvk_fresnel_dielectric(mu, std::max(eta, 1.f));
    return lookup3(built_in(kCoat), kEta, eta_position(eta), roughness, mu);
}

float coat_average(float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return fresnel_average(std::max(eta, 1.f));
    return lookup_average(built_in(kCoat), kEta, eta_position(eta), roughness);
}

float dielectric(float mu, float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return 1.f;
    const bool inside = eta < 1.f;
    return lookup3(built_in(inside ? kDielectricInside : kDielectricOutside), kEta,
                   eta_position(inside ? 1.f / eta : eta), roughness, mu);
}

float dielectric_average(float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return 1.f;
    const bool inside = eta < 1.f;
    return lookup_average(built_in(inside ? kDielectricInside : kDielectricOutside), kEta,
                          eta_position(inside ? 1.f / eta : eta), roughness);
}

float fresnel_average(float eta)
{
    if (!(eta > 0.f))
        return 0.f;
    const float* table = built_in_fresnel_average;
    const bool inside = eta < 1.f;
    const float outer = std::clamp(inside ? 1.f / eta : eta, 1.f, 3.f);
    int k;
    float f;
    locate(outer, 1.f, 2.f / float(kFresnel - 1), kFresnel, k, f);
    const float out = table[size_t(k)] * (1 - f) + table[size_t(k + 1)] * f;
    // Seen from the dense side, what is not reflected is what crosses: (1 - F_in) = (1 - F_out) / eta^2.
    return inside ? 1.f - (1.f - out) / (outer * outer) : out;
}

} // namespace tvk_microfacet_albedo
