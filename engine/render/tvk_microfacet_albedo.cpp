#include "render/tvk_microfacet_albedo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/tvk_bsdf.h"
#include "render/tvk_microfacet.h"

using namespace tvk_microfacet;

namespace
{

constexpr int kMu = 24;     // nodes at mu = (i + 0.5) / kMu
constexpr int kRough = 16;  // nodes at r = j / (kRough - 1)
constexpr int kEta = 12;    // nodes at eta = 1 + 2 k / (kEta - 1) (or its inverse)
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
struct Table {
    std::array<float, kEta * kRough * kMu> e{};
    std::array<float, kEta * kRough> average{};

    template <typename EtaOf> void fill(int etas, EtaOf eta_of, bool transmission)
    {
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
        for (size_t n = 0; n < means.size(); ++n)
            average[n] = float(std::clamp(means[n], 0.0, 1.0));
    }
};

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

const Table& conductor_table()
{
    static const Table table = [] {
        Table t;
        t.fill(
            1, [](int) { return -1.f; }, false);
        return t;
    }();
    return table;
}

const Table& coat_table()
{
    static const Table table = [] {
        Table t;
        t.fill(
            kEta, [](int k) { return std::max(eta_node(k), 1.0001f); }, false);
        return t;
    }();
    return table;
}

const Table& dielectric_table(bool inside)
{
    static const Table outside_table = [] {
        Table t;
        t.fill(
            kEta, [](int k) { return std::max(eta_node(k), 1.0001f); }, true);
        return t;
    }();
    static const Table inside_table = [] {
        Table t;
        t.fill(
            kEta, [](int k) { return 1.f / std::max(eta_node(k), 1.0001f); }, true);
        return t;
    }();
    return inside ? inside_table : outside_table;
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

const Table& sheen_table()
{
    static const Table table = [] {
        Table t;
        for (int j = 0; j < kRough; ++j) {
            double mean = 0.0;
            for (int i = 0; i < kMu; ++i) {
                const float v = std::clamp(sheen_quadrature(mu_node(i), rough_node(j)), 0.f, 1.f);
                t.e[size_t(j * kMu + i)] = v;
                mean += 2.0 * v * mu_node(i) / kMu;
            }
            t.average[size_t(j)] = float(mean);
        }
        return t;
    }();
    return table;
}

} // namespace

namespace tvk_microfacet_albedo
{

float sheen(float mu, float roughness)
{
    return lookup3(sheen_table(), 1, 0.f, roughness, mu);
}
float sheen_average(float roughness)
{
    return lookup_average(sheen_table(), 1, 0.f, roughness);
}

float conductor(float mu, float roughness)
{
    return lookup3(conductor_table(), 1, 0.f, roughness, mu);
}
float conductor_average(float roughness)
{
    return lookup_average(conductor_table(), 1, 0.f, roughness);
}

float coat(float mu, float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return tvk_fresnel_dielectric(mu, std::max(eta, 1.f));
    return lookup3(coat_table(), kEta, eta_position(eta), roughness, mu);
}

float coat_average(float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return fresnel_average(std::max(eta, 1.f));
    return lookup_average(coat_table(), kEta, eta_position(eta), roughness);
}

float dielectric(float mu, float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return 1.f;
    const bool inside = eta < 1.f;
    return lookup3(dielectric_table(inside), kEta, eta_position(inside ? 1.f / eta : eta), roughness, mu);
}

float dielectric_average(float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return 1.f;
    const bool inside = eta < 1.f;
    return lookup_average(dielectric_table(inside), kEta, eta_position(inside ? 1.f / eta : eta), roughness);
}

float fresnel_average(float eta)
{
    if (!(eta > 0.f))
        return 0.f;
    // Cosine-weighted means from the thin side, 1 <= eta <= 3, by a fine midpoint rule.
    constexpr int nodes = 129;
    static const std::array<float, nodes> table = [] {
        std::array<float, nodes> t{};
        for (int k = 0; k < nodes; ++k) {
            const float n_rel = 1.f + 2.f * float(k) / float(nodes - 1);
            constexpr int steps = 512;
            double sum = 0.0;
            for (int i = 0; i < steps; ++i) {
                const float mu = (float(i) + 0.5f) / float(steps);
                sum += 2.0 * tvk_fresnel_dielectric(mu, n_rel) * mu / steps;
            }
            t[size_t(k)] = float(sum);
        }
        return t;
    }();
    const bool inside = eta < 1.f;
    const float outer = std::clamp(inside ? 1.f / eta : eta, 1.f, 3.f);
    int k;
    float f;
    locate(outer, 1.f, 2.f / float(nodes - 1), nodes, k, f);
    const float out = table[size_t(k)] * (1 - f) + table[size_t(k + 1)] * f;
    // Seen from the dense side, what is not reflected is what crosses: (1 - F_in) = (1 - F_out) / eta^2.
    return inside ? 1.f - (1.f - out) / (outer * outer) : out;
}

} // namespace tvk_microfacet_albedo
