#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/tvk_random.h"
#include "render/tvk_bsdf.h"
#include "render/tvk_microfacet_albedo.h"
#include "render/tvk_microfacet_albedo_tables.h"

using namespace tvk_albedo_tables;

// The tables the program is built with are what the quadrature gives today: a change to the
// quadrature, the microfacet model or the nodes without running tools/tvkalbedo fails here.
// The tolerance lets the last digits follow the sampled normals' sine and cosine (a polynomial
// within 1.5e-7 moves the tables by up to 7e-6); a change of the model moves them by far more.
TEST(MicrofacetAlbedo, BuiltInTablesAreTheQuadrature)
{
    constexpr float kTolerance = 5e-5f;
    const Computed c = compute();
    for (int t = 0; t < kTableCount; ++t) {
        const size_t values = size_t(eta_count(t)) * kRough * kMu, averages = size_t(eta_count(t)) * kRough;
        ASSERT_EQ(c.e[t].size(), values) << t;
        ASSERT_EQ(c.average[t].size(), averages) << t;
        int differing = 0;
        for (size_t n = 0; n < size_t(kEta) * kRough * kMu; ++n) {
            const float expected = n < values ? c.e[t][n] : 0.f;
            if (!(std::fabs(built_in_e[t][n] - expected) <= kTolerance) && ++differing <= 3)
                ADD_FAILURE() << "table " << t << " value " << n << ": " << built_in_e[t][n] << " vs "
                              << expected;
        }
        for (size_t n = 0; n < size_t(kEta) * kRough; ++n) {
            const float expected = n < averages ? c.average[t][n] : 0.f;
            if (!(std::fabs(built_in_average[t][n] - expected) <= kTolerance) && ++differing <= 3)
                ADD_FAILURE() << "table " << t << " average " << n << ": " << built_in_average[t][n] << " vs "
                              << expected;
        }
        EXPECT_EQ(differing, 0) << "table " << t << ": run tools/tvkalbedo";
    }
    ASSERT_EQ(c.fresnel_average.size(), size_t(kFresnel));
    for (int k = 0; k < kFresnel; ++k)
        EXPECT_NEAR(built_in_fresnel_average[k], c.fresnel_average[size_t(k)], kTolerance) << k;
}

// Lookups at the nodes give the tables' values, and between nodes they interpolate; the known
// ends: a white conductor at a mirror's roughness reflects everything, and the mean smooth
// Fresnel reflectance of glass (eta 1.5) from outside is 0.0918 (from inside 0.596).
TEST(MicrofacetAlbedo, LookupsReadTheTables)
{
    namespace albedo = tvk_microfacet_albedo;
    EXPECT_FLOAT_EQ(albedo::conductor(0.5f, 0.f), 1.f);
    EXPECT_NEAR(albedo::fresnel_average(1.5f), 0.0918f, 2e-4f);
    EXPECT_NEAR(albedo::fresnel_average(1.f / 1.5f), 0.596f, 1e-3f);
    const int j = 6, i = 10, k = 3; // roughness 0.4, mu 0.4375, eta 1 + 6 / 11
    const float r = float(j) / float(kRough - 1), mu = (float(i) + 0.5f) / float(kMu);
    const float eta = 1.f + 2.f * float(k) / float(kEta - 1);
    EXPECT_NEAR(albedo::conductor(mu, r), built_in_e[kConductor][j * kMu + i], 1e-6f);
    EXPECT_NEAR(albedo::coat(mu, r, eta), built_in_e[kCoat][(k * kRough + j) * kMu + i], 1e-6f);
    EXPECT_NEAR(albedo::dielectric(mu, r, 1.f / eta),
                built_in_e[kDielectricInside][(k * kRough + j) * kMu + i], 1e-6f);
    EXPECT_NEAR(albedo::coat_average(r, eta), built_in_average[kCoat][k * kRough + j], 1e-6f);
    const float halfway =
        0.5f * (built_in_e[kConductor][j * kMu + i] + built_in_e[kConductor][j * kMu + i + 1]);
    EXPECT_NEAR(albedo::conductor(mu + 0.5f / float(kMu), r), halfway, 1e-6f);
}

namespace
{

// The tables' interpolation written out again: trilinear in (eta, roughness, mu) between the
// nodes, clamped at the ends, mu first, then roughness, then eta.
void position(float x, float x0, float step, int count, int& i, float& f)
{
    const float t = std::clamp((x - x0) / step, 0.f, float(count - 1));
    i = std::min(int(t), count - 2);
    f = t - float(i);
}

float reference_e(Table_id table, float eta_pos, float roughness, float mu)
{
    const int etas = eta_count(table);
    int k = 0, j, i;
    float fk = 0.f, fj, fi;
    if (etas > 1)
        position(eta_pos, 0.f, 1.f, etas, k, fk);
    position(std::clamp(roughness, 0.f, 1.f), 0.f, 1.f / float(kRough - 1), kRough, j, fj);
    position(mu, 0.5f / float(kMu), 1.f / float(kMu), kMu, i, fi);
    auto at = [&](int kk, int jj, int ii) { return built_in_e[table][(kk * kRough + jj) * kMu + ii]; };
    auto slice = [&](int kk) {
        const float a = at(kk, j, i) * (1 - fi) + at(kk, j, i + 1) * fi;
        const float b = at(kk, j + 1, i) * (1 - fi) + at(kk, j + 1, i + 1) * fi;
        return a * (1 - fj) + b * fj;
    };
    return etas > 1 ? slice(k) * (1 - fk) + slice(k + 1) * fk : slice(0);
}

float reference_average(Table_id table, float eta_pos, float roughness)
{
    const int etas = eta_count(table);
    int k = 0, j;
    float fk = 0.f, fj;
    if (etas > 1)
        position(eta_pos, 0.f, 1.f, etas, k, fk);
    position(std::clamp(roughness, 0.f, 1.f), 0.f, 1.f / float(kRough - 1), kRough, j, fj);
    auto at = [&](int kk, int jj) { return built_in_average[table][kk * kRough + jj]; };
    auto slice = [&](int kk) { return at(kk, j) * (1 - fj) + at(kk, j + 1) * fj; };
    return etas > 1 ? slice(k) * (1 - fk) + slice(k + 1) * fk : slice(0);
}

float eta_position(float eta)
{
    return (std::clamp(eta, 1.f, 3.f) - 1.f) * float(kEta - 1) / 2.f;
}

} // namespace

// A curve found once per hit gives, at every mu, the bits of the interpolation it replaces, and
// so do the plain functions; smooth coats are the Fresnel reflectance, smooth dielectrics 1.
// Roughness, index and mu run past the tables' ends too.
TEST(MicrofacetAlbedo, CurvesAreTheTablesInterpolation)
{
    namespace albedo = tvk_microfacet_albedo;
    tvkRandom r;
    r.seed(77);
    for (int n = 0; n < 3000; ++n) {
        const float roughness = -0.1f + 1.2f * r.next_uniform();
        const float eta = 0.25f + 3.f * r.next_uniform();
        const bool smooth = roughness * roughness < 1e-3f;
        const tvkAlbedo_curve conductor = albedo::conductor_curve(roughness);
        const tvkAlbedo_curve coat = albedo::coat_curve(roughness, eta);
        const tvkAlbedo_curve dielectric = albedo::dielectric_curve(roughness, eta);
        const bool inside = eta < 1.f;
        const Table_id side = inside ? kDielectricInside : kDielectricOutside;
        const float side_pos = eta_position(inside ? 1.f / eta : eta);
        ASSERT_EQ(conductor.average, reference_average(kConductor, 0.f, roughness));
        ASSERT_EQ(coat.average, smooth ? albedo::fresnel_average(std::max(eta, 1.f))
                                       : reference_average(kCoat, eta_position(eta), roughness));
        ASSERT_EQ(dielectric.average, smooth ? 1.f : reference_average(side, side_pos, roughness));
        for (int m = 0; m < 8; ++m) {
            const float mu = -0.05f + 1.1f * r.next_uniform();
            const float e_conductor = reference_e(kConductor, 0.f, roughness, mu);
            const float e_coat = smooth ? tvk_fresnel_dielectric(mu, std::max(eta, 1.f))
                                        : reference_e(kCoat, eta_position(eta), roughness, mu);
            const float e_dielectric = smooth ? 1.f : reference_e(side, side_pos, roughness, mu);
            ASSERT_EQ(conductor.at(mu), e_conductor) << roughness << " " << mu;
            ASSERT_EQ(albedo::conductor(mu, roughness), e_conductor);
            ASSERT_EQ(coat.at(mu), e_coat) << roughness << " " << eta << " " << mu;
            ASSERT_EQ(albedo::coat(mu, roughness, eta), e_coat);
            ASSERT_EQ(dielectric.at(mu), e_dielectric) << roughness << " " << eta << " " << mu;
            ASSERT_EQ(albedo::dielectric(mu, roughness, eta), e_dielectric);
            ASSERT_EQ(albedo::sheen(mu, roughness), reference_e(kSheen, 0.f, roughness, mu));
        }
    }
}
