#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/tvk_random.h"
#include "render/tvk_microfacet.h"

using namespace tvk_microfacet;

namespace
{

tvkVectorf random_direction(tvkRandom& r, bool upper)
{
    const float z = upper ? r.next_uniform() : 1.f - 2.f * r.next_uniform();
    const float phi = 2.f * kPi * r.next_uniform();
    const float s = std::sqrt(std::max(0.f, 1.f - z * z));
    return {s * std::cos(phi), s * std::sin(phi), z};
}

} // namespace

// (1 - cos)^5 by multiplications against the C library's pow, over the clamped ends and every
// cosine step of 2^-20 in [0, 1], plus cosines near 1 where the weight underflows.
TEST(Microfacet, SchlickWeightIsThePowerWithinFiveRoundings)
{
    EXPECT_EQ(schlick_weight(1.f), 0.f);
    EXPECT_EQ(schlick_weight(0.f), 1.f);
    EXPECT_EQ(schlick_weight(-0.5f), 1.f); // clamped like the power's argument
    EXPECT_EQ(schlick_weight(1.5f), 0.f);
    double worst = 0.0;
    for (int k = 0; k <= (1 << 20); ++k) {
        const float c = float(k) / float(1 << 20);
        const float exact = std::pow(std::clamp(1.f - c, 0.f, 1.f), 5.f);
        const float fast = schlick_weight(c);
        if (exact > 1e-30f)
            worst = std::max(worst, std::fabs(double(fast) - double(exact)) / double(exact));
        else
            ASSERT_LE(std::fabs(fast - exact), 1e-37f) << c;
    }
    EXPECT_LE(worst, 5.0 * std::ldexp(1.0, -24)); // four roundings here, half an ulp in pow
    for (float c = 0.999f; c < 1.f; c = std::nextafter(c, 2.f))
        ASSERT_NEAR(schlick_weight(c), std::pow(1.f - c, 5.f), 3e-7f * std::pow(1.f - c, 5.f) + 1e-37f) << c;
}

// The forms with wo's terms known give the full functions' values to the bit.
TEST(Microfacet, MaskingWithWosTermsKnownIsTheFullForm)
{
    tvkRandom r;
    r.seed(23);
    const float alphas[][2] = {{0.01f, 0.01f}, {0.2f, 0.2f}, {0.8f, 0.8f}, {0.05f, 0.5f}, {1.f, 0.3f}};
    for (const auto& a : alphas)
        for (int n = 0; n < 2000; ++n) {
            const tvkVectorf wo = random_direction(r, true), wi = random_direction(r, false);
            const tvkVectorf h = (wo + random_direction(r, true)).normalized();
            const float lambda_o = ggx_lambda(wo, a[0], a[1]);
            ASSERT_EQ(ggx_g_given(lambda_o, wi, a[0], a[1]), ggx_g(wo, wi, a[0], a[1]));
            ASSERT_EQ(visible_normal_pdf_given(1.f / (1.f + lambda_o), ggx_d(h, a[0], a[1]), wo, h),
                      visible_normal_pdf(wo, h, a[0], a[1]));
            // Isotropic: G from the isotropic lambda, the pdf from the general G1.
            ASSERT_EQ(ggx_g_given(ggx_lambda(wo, a[0]), wi, a[0]), ggx_g(wo, wi, a[0]));
            ASSERT_EQ(visible_normal_pdf_given(ggx_g1(wo, a[0], a[0]), ggx_d(h, a[0]), wo, h),
                      visible_normal_pdf(wo, h, a[0]));
        }
}

// Bins of a microfacet normal: its stretched slope (x, y) = -(h.x / ax, h.y / ay) / h.z in polar
// form, the radius as t = r^2 / (1 + r^2) (GGX's D cos is uniform in t, so every lobe spreads
// over the bins) taken as v = 1 - sqrt(1 - t) (which takes the solid angle's singularity at
// t = 1 out of the integrals), and the angle phi.
struct Slope_bins {
    static constexpr int kT = 16, kPhi = 24;
    float ax, ay;
    int of(const tvkVectorf& h) const
    {
        const double x = -h.x / (h.z * double(ax)), y = -h.y / (h.z * double(ay));
        const double r2 = x * x + y * y, v = 1 - std::sqrt(1 / (1 + r2));
        double phi = std::atan2(y, x);
        if (phi < 0)
            phi += 2 * kPi;
        return std::clamp(int(v * kT), 0, kT - 1) * kPhi +
               std::clamp(int(phi / (2 * kPi) * kPhi), 0, kPhi - 1);
    }
    // The normal at (v, phi) and the solid angle of dv dphi there: cos^3 ax ay / (2 (1 - t)^2)
    // of dt dphi, times dt / dv = 2 (1 - v).
    tvkVectorf normal(double v, double phi, double& jacobian) const
    {
        const double t = 1 - (1 - v) * (1 - v);
        const double r = std::sqrt(t / (1 - t));
        const double px = -ax * r * std::cos(phi), py = -ay * r * std::sin(phi);
        const double cos_h = 1 / std::sqrt(1 + px * px + py * py);
        jacobian = cos_h * cos_h * cos_h * ax * ay / ((1 - t) * (1 - t)) * (1 - v);
        return {float(px * cos_h), float(py * cos_h), float(cos_h)};
    }
};

// Sampled visible normals follow visible_normal_pdf: counts in slope bins against the pdf
// integrated over each bin (a fine midpoint rule), by a chi-square test, for steep, oblique,
// grazing, anisotropic and near-mirror lobes. The pdf's integral is
// one, so a sampler that put normals elsewhere, or a pdf that lost mass, fails either way.
TEST(Microfacet, SampledVisibleNormalsFollowTheirPdf)
{
    struct Case {
        float theta, phi, ax, ay;
    } cases[] = {{10.f, 0.f, 0.3f, 0.3f},   {70.f, 30.f, 0.5f, 0.5f},  {85.f, 200.f, 0.2f, 0.2f},
                 {45.f, 60.f, 0.1f, 0.6f},  {30.f, 120.f, 0.9f, 0.9f}, {60.f, 0.f, 0.04f, 0.04f},
                 {89.f, 300.f, 0.7f, 0.05f}};
    constexpr int kSub = 32, kSamples = 400000;
    for (const Case& c : cases) {
        const float t = c.theta * kPi / 180.f, p = c.phi * kPi / 180.f;
        const tvkVectorf wo(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
        const Slope_bins bins{c.ax, c.ay};
        std::vector<double> expected(Slope_bins::kT * Slope_bins::kPhi, 0.0);
        double total = 0.0;
        for (int bt = 0; bt < Slope_bins::kT; ++bt)
            for (int bp = 0; bp < Slope_bins::kPhi; ++bp)
                for (int st = 0; st < kSub; ++st)
                    for (int sp = 0; sp < kSub; ++sp) {
                        const double tt = (bt + (st + 0.5) / kSub) / Slope_bins::kT;
                        const double phi = 2 * kPi * (bp + (sp + 0.5) / kSub) / Slope_bins::kPhi;
                        double jacobian;
                        const tvkVectorf h = bins.normal(tt, phi, jacobian);
                        const double area =
                            jacobian / (Slope_bins::kT * kSub) * (2 * kPi / (Slope_bins::kPhi * kSub));
                        const double mass = visible_normal_pdf(wo, h, c.ax, c.ay) * area;
                        expected[size_t(bt * Slope_bins::kPhi + bp)] += mass;
                        total += mass;
                    }
        EXPECT_NEAR(total, 1.0, 2e-3) << c.theta;
        std::vector<int> counts(expected.size(), 0);
        tvkRandom r;
        r.seed(101);
        for (int n = 0; n < kSamples; ++n) {
            const tvkVectorf h = sample_visible_normal(wo, c.ax, c.ay, r.next_uniform(), r.next_uniform());
            ASSERT_NEAR(h.length(), 1.f, 1e-5f);
            ASSERT_GE(dot(h, wo), -1e-5f); // visible from wo
            ++counts[size_t(bins.of(h))];
        }
        // Bins expecting fewer than 20 samples are pooled into one.
        double chi2 = 0.0, pooled_expected = 0.0, pooled_count = 0.0;
        int dof = 0;
        for (size_t b = 0; b < counts.size(); ++b) {
            const double e = expected[b] / total * kSamples;
            if (e < 20.0) {
                pooled_expected += e;
                pooled_count += counts[b];
                continue;
            }
            chi2 += (counts[b] - e) * (counts[b] - e) / e;
            ++dof;
        }
        if (pooled_expected >= 20.0) {
            chi2 += (pooled_count - pooled_expected) * (pooled_count - pooled_expected) / pooled_expected;
            ++dof;
        } else {
            EXPECT_LT(pooled_count, 40.0) << c.theta;
        }
        // The statistic's mean is dof and its deviation sqrt(2 dof): six deviations above.
        EXPECT_LT(chi2, dof + 6.0 * std::sqrt(2.0 * dof))
            << "theta " << c.theta << " ax " << c.ax << " ay " << c.ay;
    }
}
