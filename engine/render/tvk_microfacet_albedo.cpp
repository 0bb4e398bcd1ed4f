/*
 * Turns a roughness, and for dielectrics an index, into a directional albedo by linear
 * interpolation in constant built-in tables. The curve functions choose a table or a closed form,
 * and located() fixes the roughness and eta position and blends the average once. at() then only
 * has to interpolate over mu, so one curve serves many directions. The scalar functions build a
 * curve for each call and read one value from it.
 */
#include "render/tvk_microfacet_albedo.h"

#include <algorithm>
#include <cmath>

#include "render/tvk_bsdf.h"
#include "render/tvk_microfacet_albedo_tables.h"

namespace
{

using namespace tvk_albedo_tables;

// Matches the threshold used when the tables are computed; in roughness it is about 0.032, since
// alpha is roughness squared.
constexpr float kSmoothAlpha = 1e-3f;

float mu_node(int i)
{
    return (float(i) + 0.5f) / float(kMu);
}

// Linear position of x among nodes x0 + step * n, clamped: index and fraction.
void locate(float x, float x0, float step, int count, int& i, float& f)
{
    const float t = std::clamp((x - x0) / step, 0.f, float(count - 1));
    // Stopping at count - 2 keeps i + 1 a valid node. With 8 nodes, t = 7 gives i = 6 and f = 1,
    // which is the last node exactly. Needs count >= 2.
    i = std::min(int(t), count - 2);
    f = t - float(i);
}

// The row of E at (eta_pos, roughness), the positions between nodes and the average there.
tvkAlbedo_curve located(Table_id table, float eta_pos, float roughness)
{
    const int etas = eta_count(table);
    int k = 0, j;
    tvkAlbedo_curve c;
    if (etas > 1)
        locate(eta_pos, 0.f, 1.f, etas, k, c.fk);
    locate(std::clamp(roughness, 0.f, 1.f), 0.f, 1.f / float(kRough - 1), kRough, j, c.fj);
    // Layout is eta, then roughness, then mu, so the next roughness lies kMu floats on and the
    // next eta kRough * kMu.
    c.row = built_in_e[table] + size_t((k * kRough + j) * kMu);
    c.across_eta = etas > 1;
    // The averages lie at the same (k, j) of their own table.
    const float* at = built_in_average[table] + size_t(k * kRough + j);
    auto slice = [&](int kk) { return at[kk * kRough] * (1 - c.fj) + at[kk * kRough + 1] * c.fj; };
    c.average = c.across_eta ? slice(0) * (1 - c.fk) + slice(1) * c.fk : slice(0);
    return c;
}

// Position of eta >= 1 among the eta nodes.
float eta_position(float eta)
{
    // Eta 2 lands halfway, at (kEta - 1) / 2; anything above 3 reads the last node.
    return (std::clamp(eta, 1.f, 3.f) - 1.f) * float(kEta - 1) / 2.f;
}

} // namespace

float tvkAlbedo_curve::at(float mu) const
{
    if (!row)
        return fresnel ? tvk_fresnel_dielectric(mu, eta) : 1.f;
    int i;
    float fi;
    // Nodes are cell centres, so mu within half a cell of 0 or 1 takes the edge node's value.
    locate(mu, mu_node(0), 1.f / float(kMu), kMu, i, fi);
    auto slice = [&](const float* r) {
        const float a = r[i] * (1 - fi) + r[i + 1] * fi;
        const float b = r[kMu + i] * (1 - fi) + r[kMu + i + 1] * fi;
        return a * (1 - fj) + b * fj;
    };
    // locate() leaves k + 1 within the table.
    return across_eta ? slice(row) * (1 - fk) + slice(row + kRough * kMu) * fk : slice(row);
}

namespace tvk_microfacet_albedo
{

tvkAlbedo_curve conductor_curve(float roughness)
{
    return located(kConductor, 0.f, roughness);
}

tvkAlbedo_curve coat_curve(float roughness, float eta)
{
    // A smooth coat skips the table and keeps no row, so at() evaluates Fresnel at the exact mu
    // and eta.
    if (roughness * roughness < kSmoothAlpha) {
        tvkAlbedo_curve smooth;
        smooth.fresnel = true;
        smooth.eta = std::max(eta, 1.f);
        smooth.average = fresnel_average(smooth.eta);
        return smooth;
    }
    return located(kCoat, eta_position(eta), roughness);
}

tvkAlbedo_curve dielectric_curve(float roughness, float eta)
{
    if (roughness * roughness < kSmoothAlpha)
        return {}; // E = 1
    const bool inside = eta < 1.f;
    // The inside table is indexed by the reciprocal: eta 0.5 reads the position of 2.
    return located(inside ? kDielectricInside : kDielectricOutside, eta_position(inside ? 1.f / eta : eta),
                   roughness);
}

float sheen(float mu, float roughness)
{
    return located(kSheen, 0.f, roughness).at(mu);
}
float sheen_average(float roughness)
{
    return located(kSheen, 0.f, roughness).average;
}

float conductor(float mu, float roughness)
{
    return conductor_curve(roughness).at(mu);
}
float conductor_average(float roughness)
{
    return conductor_curve(roughness).average;
}

float coat(float mu, float roughness, float eta)
{
    return coat_curve(roughness, eta).at(mu);
}
float coat_average(float roughness, float eta)
{
    return coat_curve(roughness, eta).average;
}

float dielectric(float mu, float roughness, float eta)
{
    return dielectric_curve(roughness, eta).at(mu);
}
float dielectric_average(float roughness, float eta)
{
    return dielectric_curve(roughness, eta).average;
}

float fresnel_average(float eta)
{
    // Written as a negation so that NaN also returns 0.
    if (!(eta > 0.f))
        return 0.f;
    const float* table = built_in_fresnel_average;
    const bool inside = eta < 1.f;
    const float outer = std::clamp(inside ? 1.f / eta : eta, 1.f, 3.f);
    int k;
    float f;
    locate(outer, 1.f, 2.f / float(kFresnel - 1), kFresnel, k, f);
    // If this were 0.1 for eta 0.5, outer would be 2 and the inside result 1 - 0.9 / 4 = 0.775.
    const float out = table[size_t(k)] * (1 - f) + table[size_t(k + 1)] * f;
    // Seen from the dense side, what is not reflected is what crosses: (1 - F_in) = (1 - F_out) / eta^2.
    return inside ? 1.f - (1.f - out) / (outer * outer) : out;
}

} // namespace tvk_microfacet_albedo
