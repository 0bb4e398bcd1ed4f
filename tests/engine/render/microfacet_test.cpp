#include <gtest/gtest.h>

#include <cmath>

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
