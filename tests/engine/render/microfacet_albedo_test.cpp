#include <gtest/gtest.h>

#include <cmath>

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
