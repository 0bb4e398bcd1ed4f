#include "render/tvk_microfacet_albedo_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/tvk_bsdf.h"
#include "render/tvk_microfacet.h"

using namespace tvk_microfacet;

namespace tvk_albedo_tables
{
namespace
{

constexpr int kStrata = 20; // kStrata^2 visible normals a table entry
constexpr float kSmoothAlpha = 1e-3f;

float mu_node(int i)
{
    return (float(i) + 0.5f) / float(kMu);
}
float rough_node(int j)
{
    return float(j) / float(kRough - 1);
}
float eta_node(int k)
{
    return 1.f + 2.f * float(k) / float(kEta - 1);
}

tvkVectorf outgoing(float mu)
{
    return {std::sqrt(std::max(0.f, 1.f - mu * mu)), 0.f, mu};
}

// The visible normals of one (mu, roughness) entry and what of them does not depend on eta:
// every eta of a table reuses them (the sums below are the same, term by term).
struct Visible_normals {
    tvkVectorf wo;
    float alpha = 0.f, g1 = 1.f;
    std::array<tvkVectorf, kStrata * kStrata> h;
    std::array<float, kStrata * kStrata> g_reflected; // G(wo, wr), or -1 when wr is below
};

void sample_visible_normals(float mu, float roughness, Visible_normals& out)
{
    out.alpha = roughness * roughness;
    out.wo = outgoing(mu);
    out.g1 = ggx_g1(out.wo, out.alpha);
    for (int a = 0; a < kStrata; ++a)
        for (int b = 0; b < kStrata; ++b) {
            const float u1 = (float(a) + 0.5f) / float(kStrata), u2 = (float(b) + 0.5f) / float(kStrata);
            const size_t n = size_t(a * kStrata + b);
            out.h[n] = sample_visible_normal(out.wo, out.alpha, u1, u2);
            const tvkVectorf wr = reflect(out.wo, out.h[n]);
            out.g_reflected[n] = wr.z > 0.f ? ggx_g(out.wo, wr, out.alpha) : -1.f;
        }
}

// Albedo of the lobes an eta-interface scatters from wo: reflection weighted by Fresnel, plus
// (with transmission) refraction weighted by 1 - Fresnel. eta <= 0 means a white conductor.
float quadrature(const Visible_normals& v, float mu, float eta, bool transmission)
{
    if (v.alpha < kSmoothAlpha) {
        if (eta <= 0.f || transmission)
            return 1.f;
        return tvk_fresnel_dielectric(mu, eta);
    }
    double sum = 0.0;
    for (size_t n = 0; n < v.h.size(); ++n) {
        const tvkVectorf& h = v.h[n];
        const float f = eta <= 0.f ? 1.f : tvk_fresnel_dielectric(dot(v.wo, h), eta);
        if (v.g_reflected[n] >= 0.f)
            sum += f * v.g_reflected[n] / v.g1;
        tvkVectorf wt;
        if (transmission && f < 1.f && refract(v.wo, h, eta, wt) && wt.z < 0.f)
            sum += (1.f - f) * ggx_g(v.wo, wt, v.alpha) / v.g1;
    }
    return float(sum / double(kStrata * kStrata));
}

// One table over (eta, roughness, mu) with the cosine-weighted means over mu.
template <typename EtaOf>
void fill(int etas, EtaOf eta_of, bool transmission, std::vector<float>& e, std::vector<float>& average)
{
    e.assign(size_t(etas) * kRough * kMu, 0.f);
    std::vector<double> means(size_t(etas) * kRough, 0.0);
    Visible_normals normals;
    for (int j = 0; j < kRough; ++j)
        for (int i = 0; i < kMu; ++i) {
            if (rough_node(j) * rough_node(j) >= kSmoothAlpha)
                sample_visible_normals(mu_node(i), rough_node(j), normals);
            else
                normals.alpha = 0.f;
            for (int k = 0; k < etas; ++k) {
                const float v = quadrature(normals, mu_node(i), eta_of(k), transmission);
                e[size_t((k * kRough + j) * kMu + i)] = std::clamp(v, 0.f, 1.f);
                means[size_t(k * kRough + j)] +=
                    2.0 * v * mu_node(i) / kMu; // midpoint rule of 2 * integral E mu dmu
            }
        }
    average.resize(means.size());
    for (size_t n = 0; n < means.size(); ++n)
        average[n] = float(std::clamp(means[n], 0.0, 1.0));
}

// Albedo of the sheen lobe by cosine-weighted stratified quadrature.
float sheen_quadrature(float mu, float roughness)
{
    const tvkVectorf wo = outgoing(mu);
    const float alpha = roughness * roughness;
    double sum = 0.0;
    for (int a = 0; a < kStrata; ++a)
        for (int b = 0; b < kStrata; ++b) {
            const float u1 = (float(a) + 0.5f) / float(kStrata), u2 = (float(b) + 0.5f) / float(kStrata);
            const float r = std::sqrt(u1), phi = 2.f * kPi * u2;
            const tvkVectorf wi(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.f, 1.f - u1)));
            sum += sheen_value(wo, wi, alpha) * kPi; // f cos / (cos / pi)
        }
    return float(sum / double(kStrata * kStrata));
}

void fill_sheen(std::vector<float>& e, std::vector<float>& average)
{
    e.assign(size_t(kRough) * kMu, 0.f);
    average.assign(size_t(kRough), 0.f);
    for (int j = 0; j < kRough; ++j) {
        double mean = 0.0;
        for (int i = 0; i < kMu; ++i) {
            const float v = std::clamp(sheen_quadrature(mu_node(i), rough_node(j)), 0.f, 1.f);
            e[size_t(j * kMu + i)] = v;
            mean += 2.0 * v * mu_node(i) / kMu;
        }
        average[size_t(j)] = float(mean);
    }
}

// Cosine-weighted means of the smooth Fresnel reflectance from the thin side, 1 <= eta <= 3,
// by a fine midpoint rule.
std::vector<float> fresnel_averages()
{
    std::vector<float> t(kFresnel);
    for (int k = 0; k < kFresnel; ++k) {
        const float n_rel = 1.f + 2.f * float(k) / float(kFresnel - 1);
        constexpr int steps = 512;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            const float mu = (float(i) + 0.5f) / float(steps);
            sum += 2.0 * tvk_fresnel_dielectric(mu, n_rel) * mu / steps;
        }
        t[size_t(k)] = float(sum);
    }
    return t;
}

} // namespace

Computed compute()
{
    Computed c;
    fill(
        1, [](int) { return -1.f; }, false, c.e[kConductor], c.average[kConductor]);
    fill(
        kEta, [](int k) { return std::max(eta_node(k), 1.0001f); }, false, c.e[kCoat], c.average[kCoat]);
    fill(
        kEta, [](int k) { return std::max(eta_node(k), 1.0001f); }, true, c.e[kDielectricOutside],
        c.average[kDielectricOutside]);
    fill(
        kEta, [](int k) { return 1.f / std::max(eta_node(k), 1.0001f); }, true, c.e[kDielectricInside],
        c.average[kDielectricInside]);
    fill_sheen(c.e[kSheen], c.average[kSheen]);
    c.fresnel_average = fresnel_averages();
    return c;
}

} // namespace tvk_albedo_tables
