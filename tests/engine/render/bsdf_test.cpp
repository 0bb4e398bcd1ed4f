#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "render/tvk_bsdf.h"
#include "base/tvk_random.h"
#include <numbers>

namespace
{

tvkVectorf direction(float theta_deg, float phi_deg = 0.f)
{
    const float t = theta_deg * std::numbers::pi_v<float> / 180.f,
                p = phi_deg * std::numbers::pi_v<float> / 180.f;
    return {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
}

tvkBsdf white_diffuse()
{
    tvkBsdf b;
    b.diffuse = {1, 1, 1};
    return b;
}

tvkBsdf rough_plastic()
{
    tvkBsdf b;
    b.diffuse = {0.5f, 0.5f, 0.5f};
    b.specular = {1, 1, 1};
    b.roughness = 0.4f;
    return b;
}

tvkBsdf rough_metal()
{
    tvkBsdf b;
    b.specular = {0.95f, 0.95f, 0.95f};
    b.metal = true;
    b.roughness = 0.3f;
    return b;
}

tvkBsdf glass(float roughness)
{
    tvkBsdf b;
    b.specular = {1, 1, 1};
    b.transmission = {1, 1, 1};
    b.ior = 1.5f;
    b.roughness = roughness;
    return b;
}

} // namespace

TEST(Fresnel, KnownValues)
{
    EXPECT_NEAR(tvk_fresnel_dielectric(1.f, 1.5f), 0.04f, 1e-5f);
    EXPECT_NEAR(tvk_fresnel_dielectric(1.f, 1.f / 1.5f), 0.04f, 1e-5f);
    EXPECT_NEAR(tvk_fresnel_dielectric(0.f, 1.5f), 1.f, 1e-5f);
    // From inside glass beyond the critical angle (41.8 degrees): total internal reflection.
    EXPECT_FLOAT_EQ(tvk_fresnel_dielectric(std::cos(50.f * std::numbers::pi_v<float> / 180.f), 1.f / 1.5f),
                    1.f);
}

// The sampled weights' mean is the directional albedo. It is compared with an independent
// value: exactly 1 where no energy can be lost (white Lambert, smooth clear glass), else the
// integral of the evaluated BSDF over the sphere by fine midpoint quadrature. The tolerance
// is five standard errors of the Monte Carlo mean (plus the quadrature's own small error).
TEST(Bsdf, WhiteFurnace)
{
    struct Case {
        const char* name;
        tvkBsdf bsdf;
        float theta;
        double exact;    // < 0: integrate the evaluated BSDF instead
        double expected; // what the integral gives (stated, and checked against it)
    } cases[] = {
        {"white diffuse", white_diffuse(), 30.f, 1.0, 1.0},
        {"rough plastic", rough_plastic(), 45.f, -1.0, 0.53},
        {"rough metal near normal", rough_metal(), 10.f, -1.0, 0.94},
        {"smooth glass", glass(0.f), 40.f, 1.0, 1.0},
        {"rough glass", glass(0.3f), 40.f, -1.0, 1.0},
    };
    for (const Case& c : cases) {
        const tvkVectorf wo = direction(c.theta);
        // Monte Carlo mean and its standard error.
        tvkRandom r;
        r.seed(11);
        const int n = 200000;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            tvkBsdf_sample s;
            const double w =
                tvk_bsdf_sample(c.bsdf, wo, r.next_uniform(), r.next_uniform(), r.next_uniform(), s)
                    ? s.weight.y
                    : 0.0;
            sum += w;
            sum2 += w * w;
        }
        const double mean = sum / n, error = std::sqrt(std::max(0.0, sum2 / n - mean * mean) / n);
        double expected = c.exact;
        if (expected < 0) {
            // f |cos| over the whole sphere (reflection and transmission) on a theta-phi grid.
            const int nt = 1500, np = 1200;
            double integral = 0;
            for (int i = 0; i < nt; ++i) {
                const double theta = (i + 0.5) * std::numbers::pi_v<float> / nt;
                for (int j = 0; j < np; ++j) {
                    const double phi = (j + 0.5) * 2 * std::numbers::pi_v<float> / np;
                    const tvkVectorf wi(float(std::sin(theta) * std::cos(phi)),
                                        float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)));
                    integral += tvk_bsdf_eval(c.bsdf, wo, wi).y * std::sin(theta);
                }
            }
            expected = integral * (std::numbers::pi_v<float> / nt) * (2 * std::numbers::pi_v<float> / np);
            EXPECT_NEAR(expected, c.expected, 0.01) << c.name << ": the stated albedo";
        }
        EXPECT_LE(expected, 1.0 + 1e-3) << c.name << ": no surface gives back more than it gets";
        EXPECT_NEAR(mean, expected, 5 * error + 0.002 * expected) << c.name;
    }
}

TEST(Bsdf, SampledWeightMatchesEvalOverPdf)
{
    const tvkBsdf cases[] = {rough_plastic(), rough_metal(), glass(0.3f), white_diffuse(), glass(0.8f)};
    tvkRandom r;
    r.seed(5);
    for (const tvkBsdf& b : cases) {
        const tvkVectorf wo = direction(35.f, 20.f);
        int checked = 0;
        for (int i = 0; i < 2000; ++i) {
            tvkBsdf_sample s;
            if (!tvk_bsdf_sample(b, wo, r.next_uniform(), r.next_uniform(), r.next_uniform(), s) || s.delta)
                continue;
            const float pdf = tvk_bsdf_pdf(b, wo, s.wi);
            const tvkVectorf f = tvk_bsdf_eval(b, wo, s.wi);
            ASSERT_GT(pdf, 0.f);
            EXPECT_NEAR(s.pdf, pdf, 1e-3f * pdf);
            EXPECT_NEAR(s.weight.y, f.y / pdf, 1e-3f * (1.f + s.weight.y));
            ++checked;
        }
        EXPECT_GT(checked, 1000);
    }
}

TEST(Bsdf, PdfIntegratesToOneOverTheSphere)
{
    // Uniform sphere directions: E[pdf / (1 / 4pi)] = integral of the pdf.
    const tvkBsdf cases[] = {rough_plastic(), glass(0.4f)};
    for (const tvkBsdf& b : cases) {
        tvkRandom r;
        r.seed(3);
        const tvkVectorf wo = direction(30.f);
        const int n = 400000;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const float z = 1.f - 2.f * r.next_uniform();
            const float phi = 2.f * std::numbers::pi_v<float> * r.next_uniform();
            const float s = std::sqrt(std::max(0.f, 1.f - z * z));
            sum += tvk_bsdf_pdf(b, wo, tvkVectorf(s * std::cos(phi), s * std::sin(phi), z)) * 4.0 *
                   std::numbers::pi_v<float>;
        }
        // Microfacet samples that fall below the horizon are lost, so slightly under one.
        EXPECT_NEAR(sum / n, 0.97, 0.04);
    }
}

TEST(Bsdf, MetalReflectionIsReciprocal)
{
    const tvkBsdf b = rough_metal();
    const tvkVectorf a = direction(20.f, 10.f), c = direction(60.f, 200.f);
    const float fab = tvk_bsdf_eval(b, a, c).y / c.z;
    const float fba = tvk_bsdf_eval(b, c, a).y / a.z;
    EXPECT_NEAR(fab, fba, 1e-4f * fab);
}

TEST(Bsdf, InsideGlassBeyondTheCriticalAngleOnlyReflects)
{
    const tvkBsdf b = glass(0.f);
    tvkVectorf wo = direction(60.f);
    wo.z = -wo.z; // below the surface: inside the glass
    tvkRandom r;
    for (int i = 0; i < 100; ++i) {
        tvkBsdf_sample s;
        ASSERT_TRUE(tvk_bsdf_sample(b, wo, r.next_uniform(), r.next_uniform(), r.next_uniform(), s));
        EXPECT_TRUE(s.delta);
        EXPECT_LT(s.wi.z, 0.f); // stays inside
        EXPECT_NEAR(s.weight.y, 1.f, 1e-5f);
    }
}

TEST(Bsdf, OpaqueSurfacesSeenFromBehindAreBlack)
{
    tvkVectorf below = direction(30.f);
    below.z = -below.z;
    tvkBsdf_sample s;
    EXPECT_FALSE(tvk_bsdf_sample(rough_plastic(), below, 0.5f, 0.5f, 0.5f, s));
    EXPECT_EQ(tvk_bsdf_eval(rough_plastic(), below, direction(10.f)).y, 0.f);
    tvkBsdf black;
    EXPECT_FALSE(tvk_bsdf_sample(black, direction(10.f), 0.5f, 0.5f, 0.5f, s));
}

namespace
{

// Mean of the sampled weights (the directional albedo) and its standard error.
void sampled_albedo(const tvkBsdf& b, const tvkVectorf& wo, int n, double& mean, double& error,
                    uint32_t seed = 17)
{
    tvkRandom r;
    r.seed(int32_t(seed));
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        tvkBsdf_sample s;
        const double w = tvk_bsdf_sample(b, wo, r.next_uniform(), r.next_uniform(), r.next_uniform(), s)
                             ? s.weight.y
                             : 0.0;
        sum += w;
        sum2 += w * w;
    }
    mean = sum / n;
    error = std::sqrt(std::max(0.0, sum2 / n - mean * mean) / n);
}

tvkBsdf white_metal(float roughness)
{
    tvkBsdf b;
    b.specular = {1, 1, 1};
    b.metal = true;
    b.roughness = roughness;
    return b;
}

tvkBsdf white_coated_diffuse(float roughness)
{
    tvkBsdf b;
    b.diffuse = {1, 1, 1};
    b.specular = {1, 1, 1};
    b.roughness = roughness;
    b.ior = 1.5f;
    return b;
}

tvkVectorf below(tvkVectorf w)
{
    w.z = -w.z;
    return w;
}

// Fresnel of unpolarised light from the textbook formulas in angles (Snell's law), written
// apart from the engine's own cosine form.
double fresnel_by_angles(double theta_i, double n1, double n2)
{
    const double s = n1 / n2 * std::sin(theta_i);
    if (s >= 1.0)
        return 1.0;
    const double theta_t = std::asin(s);
    if (theta_i == 0.0) {
        const double r = (n1 - n2) / (n1 + n2);
        return r * r;
    }
    const double rs = std::sin(theta_i - theta_t) / std::sin(theta_i + theta_t);
    const double rp = std::tan(theta_i - theta_t) / std::tan(theta_i + theta_t);
    return 0.5 * (rs * rs + rp * rp);
}

} // namespace

// Lossless white surfaces reflect (and transmit) everything they receive at any roughness:
// the multiple-scattering terms give back what single scattering loses to masking.
TEST(Bsdf, WhiteFurnaceHoldsAcrossRoughness)
{
    struct Case {
        const char* name;
        tvkBsdf (*make)(float);
        bool from_inside;
    } cases[] = {
        {"white metal", white_metal, false},
        {"coated white diffuse", white_coated_diffuse, false},
        {"rough glass from outside", glass, false},
        {"rough glass from inside", glass, true},
    };
    for (const Case& c : cases)
        for (float roughness : {0.1f, 0.3f, 0.5f, 0.7f, 1.f})
            for (float theta : {0.f, 30.f, 60.f, 80.f}) {
                const tvkVectorf wo = c.from_inside ? below(direction(theta)) : direction(theta);
                double mean, error;
                sampled_albedo(c.make(roughness), wo, 20000, mean, error);
                EXPECT_NEAR(mean, 1.0, 0.03 + 5 * error)
                    << c.name << " roughness " << roughness << " at " << theta << " degrees";
            }
}

// Without the compensation a rough white metal keeps far less: the lobe it adds must be there.
TEST(Bsdf, RoughMetalGainsItsMultipleScatteringLobe)
{
    const tvkVectorf wo = direction(40.f), wi = direction(70.f, 180.f + 30.f);
    // At roughness 1 the single-scattering albedo is well under one, so the added diffuse-like
    // part is a sizeable share of the value away from the mirror direction.
    double mean, error;
    sampled_albedo(white_metal(1.f), wo, 40000, mean, error);
    EXPECT_GT(tvk_bsdf_eval(white_metal(1.f), wo, wi).y, 0.f);
    EXPECT_NEAR(mean, 1.0, 0.03);
}

// f(wo, wi) = f(wi, wo) for every reflecting lobe: camera paths and photons see one BSDF.
TEST(Bsdf, ReflectionIsReciprocal)
{
    tvkBsdf tinted_coat = white_coated_diffuse(0.35f);
    tinted_coat.diffuse = {0.8f, 0.3f, 0.1f};
    tinted_coat.specular = {0.9f, 0.8f, 0.7f};
    tvkBsdf smooth_coat = white_coated_diffuse(0.f);
    smooth_coat.diffuse = {0.2f, 0.6f, 0.9f};
    tvkBsdf gold = white_metal(0.6f);
    gold.specular = {1.f, 0.78f, 0.34f};
    const tvkBsdf cases[] = {tinted_coat, smooth_coat, gold, white_metal(1.f), glass(0.5f)};
    const tvkVectorf pairs[][2] = {{direction(5.f), direction(75.f, 120.f)},
                                   {direction(30.f, 10.f), direction(50.f, 250.f)},
                                   {direction(85.f), direction(20.f, 180.f)}};
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const auto& p : pairs) {
            const tvkVectorf ab = tvk_bsdf_eval(cases[i], p[0], p[1]) / p[1].z;
            const tvkVectorf ba = tvk_bsdf_eval(cases[i], p[1], p[0]) / p[0].z;
            ASSERT_GT(ab.x + ab.y + ab.z, 0.f) << "case " << i;
            EXPECT_NEAR(ab.x, ba.x, 2e-3f * ab.x + 1e-6f) << "case " << i;
            EXPECT_NEAR(ab.y, ba.y, 2e-3f * ab.y + 1e-6f) << "case " << i;
            EXPECT_NEAR(ab.z, ba.z, 2e-3f * ab.z + 1e-6f) << "case " << i;
        }
}

// A thin sheet has air on both sides: from either side it reflects the slab's
// R + T^2 R / (1 - R^2) and passes the rest straight through, never a mirror beyond 41.8 degrees.
TEST(Bsdf, ThinSheetIsTheSameFromBothSides)
{
    tvkBsdf sheet = glass(0.f);
    sheet.thin = true;
    for (float theta : {0.f, 45.f, 60.f, 80.f}) {
        const double r = fresnel_by_angles(theta * std::numbers::pi_v<float> / 180.0, 1.0, 1.5);
        const double slab = r + (1 - r) * (1 - r) * r / (1 - r * r);
        for (bool back : {false, true}) {
            const tvkVectorf wo = back ? below(direction(theta, 30.f)) : direction(theta, 30.f);
            tvkRandom rnd;
            rnd.seed(9);
            double reflected = 0, transmitted = 0;
            const int n = 4000;
            for (int i = 0; i < n; ++i) {
                tvkBsdf_sample s;
                ASSERT_TRUE(tvk_bsdf_sample(sheet, wo, rnd.next_uniform(), rnd.next_uniform(),
                                            rnd.next_uniform(), s));
                ASSERT_TRUE(s.delta);
                if (s.transmitted) {
                    EXPECT_NEAR((s.wi + wo).length(), 0.f, 1e-5f) << "straight through";
                    transmitted += s.weight.y;
                } else {
                    EXPECT_NEAR(s.wi.z, wo.z, 1e-5f);
                    reflected += s.weight.y;
                }
            }
            EXPECT_NEAR(reflected / n, slab, 0.02) << theta << (back ? " back" : " front");
            EXPECT_NEAR(transmitted / n, 1.0 - slab, 0.02) << theta << (back ? " back" : " front");
        }
    }
}

namespace
{

tvkBsdf brushed_metal(float along, float across)
{
    tvkBsdf b = white_metal(along);
    b.roughness_y = across;
    return b;
}

} // namespace

// Anisotropic reflection: the lobe spreads across the tangent more than along it, samples what
// it evaluates, is reciprocal, and a white one keeps its energy within a few per cent.
TEST(Bsdf, AnisotropicLobeFollowsItsTwoRoughnesses)
{
    const tvkBsdf b = brushed_metal(0.15f, 0.6f);
    const tvkVectorf wo = direction(30.f, 45.f);
    tvkRandom r;
    r.seed(41);
    double sx = 0, sy = 0, mx = 0, my = 0;
    int n = 0;
    for (int i = 0; i < 20000; ++i) {
        tvkBsdf_sample s;
        if (!tvk_bsdf_sample(b, wo, r.next_uniform(), r.next_uniform(), r.next_uniform(), s))
            continue;
        // Deviation from the mirror direction along and across the tangent.
        const double dx = s.wi.x + wo.x, dy = s.wi.y + wo.y;
        mx += dx, my += dy, sx += dx * dx, sy += dy * dy;
        ++n;
        if (!s.delta) {
            const float pdf = tvk_bsdf_pdf(b, wo, s.wi);
            EXPECT_NEAR(s.pdf, pdf, 1e-3f * pdf);
            EXPECT_NEAR(s.weight.y, tvk_bsdf_eval(b, wo, s.wi).y / pdf, 1e-3f * (1.f + s.weight.y));
        }
    }
    const double var_x = sx / n - (mx / n) * (mx / n), var_y = sy / n - (my / n) * (my / n);
    EXPECT_GT(var_y, 4 * var_x);
    const tvkVectorf a = direction(20.f, 10.f), c = direction(60.f, 250.f);
    EXPECT_NEAR(tvk_bsdf_eval(b, a, c).y / c.z, tvk_bsdf_eval(b, c, a).y / a.z,
                1e-3f * tvk_bsdf_eval(b, a, c).y / c.z);
    for (float theta : {0.f, 45.f, 75.f}) {
        double mean, error;
        sampled_albedo(b, direction(theta, 60.f), 20000, mean, error);
        EXPECT_NEAR(mean, 1.0, 0.05 + 5 * error) << theta;
    }
}

// Cloth sheen: reciprocal, and it rises toward grazing (retro-reflection at 80 degrees outshines
// it at 10 degrees), which a Lambertian base cannot do.
TEST(Bsdf, SheenIsReciprocalAndRisesAtGrazingAngles)
{
    tvkBsdf cloth;
    cloth.sheen = {1, 1, 1};
    cloth.sheen_roughness = 0.5f;
    const tvkVectorf a = direction(25.f, 10.f), c = direction(70.f, 140.f);
    const float ab = tvk_bsdf_eval(cloth, a, c).y / c.z, ba = tvk_bsdf_eval(cloth, c, a).y / a.z;
    ASSERT_GT(ab, 0.f);
    EXPECT_NEAR(ab, ba, 1e-4f * ab);
    const tvkVectorf grazing = direction(80.f), steep = direction(10.f);
    EXPECT_GT(tvk_bsdf_eval(cloth, grazing, grazing).y / grazing.z,
              3.f * tvk_bsdf_eval(cloth, steep, steep).y / steep.z);
}

TEST(Bsdf, ValuesDoNotDependOnWhatTheThreadEvaluatedBefore)
{
    // The lobes of the last (bsdf, wo) a thread prepared are kept for the next call: a BSDF
    // changed in place, another BSDF at the same address or the same BSDF seen from elsewhere
    // must give what a thread that never saw the earlier ones computes.
    struct Answer {
        tvkVectorf value;
        float pdf;
        tvkBsdf_sample sample;
    };
    auto ask = [](const tvkBsdf& b, const tvkVectorf& wo) {
        Answer a;
        a.value = tvk_bsdf_eval_pdf(b, wo, direction(30.f, 120.f), a.pdf);
        tvk_bsdf_sample(b, wo, 0.3f, 0.7f, 0.9f, a.sample);
        return a;
    };
    auto fresh = [&](const tvkBsdf& b, const tvkVectorf& wo) {
        Answer a;
        std::thread([&] { a = ask(b, wo); }).join();
        return a;
    };
    auto same = [](const Answer& a, const Answer& b) {
        return a.value.x == b.value.x && a.value.y == b.value.y && a.value.z == b.value.z && a.pdf == b.pdf &&
               a.sample.wi.x == b.sample.wi.x && a.sample.wi.z == b.sample.wi.z &&
               a.sample.weight.x == b.sample.weight.x && a.sample.pdf == b.sample.pdf;
    };
    tvkBsdf b = rough_plastic();
    const tvkVectorf wo = direction(50.f, 10.f);
    ASSERT_TRUE(same(ask(b, wo), fresh(b, wo)));
    b.roughness = 0.8f; // in place: same address, same wo
    const Answer rougher = fresh(b, wo);
    EXPECT_TRUE(same(ask(b, wo), rougher));
    b.metal = true;
    EXPECT_TRUE(same(ask(b, wo), fresh(b, wo)));
    const tvkVectorf other = direction(20.f, 200.f);
    EXPECT_TRUE(same(ask(b, other), fresh(b, other)));
    b.metal = false;
    EXPECT_TRUE(same(ask(b, wo), rougher));
    // The plain calls agree with the joint one.
    float pdf;
    const tvkVectorf value = tvk_bsdf_eval_pdf(b, wo, direction(30.f, 120.f), pdf);
    EXPECT_EQ(tvk_bsdf_pdf(b, wo, direction(30.f, 120.f)), pdf);
    EXPECT_EQ(tvk_bsdf_eval(b, wo, direction(30.f, 120.f)).y, value.y);
    EXPECT_GT(pdf, 0.f);
}

// A plain Lambertian surface takes a shorter way through the lobes: it gives albedo cos / pi with
// the cosine pdf, what the general lobes give for a surface that differs from it by a coat of
// 1e-20 (whose own terms are below float resolution), and a signed zero elsewhere keeps it plain.
TEST(Bsdf, APlainLambertianSurfaceIsTheGeneralModelWithoutItsOtherLobes)
{
    tvkBsdf plain;
    plain.diffuse = {0.8f, 0.5f, 0.2f};
    tvkBsdf signed_zero = plain;
    signed_zero.specular = {-0.f, 0.f, -0.f};
    signed_zero.flake_share = -0.f;
    tvkBsdf almost = plain;
    almost.specular = {1e-20f, 1e-20f, 1e-20f};
    const tvkVectorf wo = direction(40.f, 30.f);
    tvkRandom r;
    r.seed(9);
    for (int n = 0; n < 500; ++n) {
        const float u1 = r.next_uniform(), u2 = r.next_uniform(), u3 = r.next_uniform();
        tvkBsdf_sample s, z, a;
        ASSERT_TRUE(tvk_bsdf_sample(plain, wo, u1, u2, u3, s));
        ASSERT_TRUE(tvk_bsdf_sample(signed_zero, wo, u1, u2, u3, z));
        ASSERT_TRUE(tvk_bsdf_sample(almost, wo, u1, u2, std::min(u3, 0.999f), a));
        EXPECT_FALSE(s.delta || s.transmitted);
        EXPECT_NEAR(s.pdf, s.wi.z / std::numbers::pi_v<float>, 1e-6f);
        EXPECT_NEAR(s.weight.x, 0.8f, 1e-6f);
        EXPECT_NEAR(s.weight.z, 0.2f, 1e-6f);
        EXPECT_EQ(z.wi.x, s.wi.x);
        EXPECT_EQ(z.weight.y, s.weight.y);
        EXPECT_NEAR(a.wi.z, s.wi.z, 1e-6f);
        EXPECT_NEAR(a.pdf, s.pdf, 1e-6f * s.pdf);
        EXPECT_NEAR(a.weight.y, s.weight.y, 1e-6f);
        // Evaluated at the sampled direction and below the surface.
        float pdf_plain, pdf_almost;
        const tvkVectorf f = tvk_bsdf_eval_pdf(plain, wo, s.wi, pdf_plain);
        const tvkVectorf g = tvk_bsdf_eval_pdf(almost, wo, s.wi, pdf_almost);
        EXPECT_EQ(pdf_plain, s.pdf);
        EXPECT_NEAR(f.y, 0.5f * s.wi.z / std::numbers::pi_v<float>, 1e-7f);
        EXPECT_NEAR(g.y, f.y, 1e-6f * f.y);
        EXPECT_NEAR(pdf_almost, pdf_plain, 1e-6f * pdf_plain);
        const tvkVectorf below(s.wi.x, s.wi.y, -s.wi.z);
        EXPECT_EQ(tvk_bsdf_eval_pdf(plain, wo, below, pdf_plain).y, 0.f);
        EXPECT_EQ(pdf_plain, 0.f);
    }
    tvkBsdf_sample s;
    EXPECT_FALSE(tvk_bsdf_sample(plain, wo, 0.5f, 0.5f, 1.f, s)); // u3 past every lobe's share
    tvkBsdf black;
    EXPECT_FALSE(tvk_bsdf_sample(black, wo, 0.5f, 0.5f, 0.5f, s));
}

// Delta-only BSDFs (no light sample can help): mirrors, smooth clear glass and thin sheets;
// anything with a diffuse, sheen or flake base, or a rough lobe, is not.
TEST(Bsdf, OnlySmoothMirrorsAndGlassAreDelta)
{
    auto with = [](auto change) {
        tvkBsdf b;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        tvkBsdf bsdf;
        bool delta;
    } cases[] = {
        {"white diffuse", white_diffuse(), false},
        {"rough plastic", rough_plastic(), false},
        {"smooth plastic", with([](tvkBsdf& b) {
             b.diffuse = {0.5f, 0.5f, 0.5f}, b.specular = {1, 1, 1};
         }),
         false},
        {"rough metal", rough_metal(), false},
        {"mirror", with([](tvkBsdf& b) {
             b.metal = true, b.specular = {0.9f, 0.9f, 0.9f};
         }),
         true},
        {"mirror with a diffuse colour", with([](tvkBsdf& b) {
             b.metal = true, b.diffuse = {0.5f, 0.5f, 0.5f};
         }),
         true},
        {"anisotropic mirror", with([](tvkBsdf& b) { b.metal = true, b.roughness_y = 0.2f; }), false},
        {"smooth glass", glass(0.f), true},
        {"rough glass", glass(0.3f), false},
        {"smooth glass, rough transmission",
         with([](tvkBsdf& b) { b = glass(0.f), b.transmission_roughness = 0.5f; }), false},
        {"thin smooth sheet", with([](tvkBsdf& b) { b = glass(0.f), b.thin = true; }), true},
        {"sheen", with([](tvkBsdf& b) {
             b.sheen = {0.5f, 0.5f, 0.5f};
         }),
         false},
        {"flakes", with([](tvkBsdf& b) {
             b.flake = {1, 1, 1}, b.flake_share = 0.5f;
         }),
         false},
        {"translucent", with([](tvkBsdf& b) {
             b.diffuse_transmission = {0.5f, 0.5f, 0.5f}, b.thin = true;
         }),
         false},
        {"black", tvkBsdf(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvk_bsdf_is_delta(c.bsdf), c.delta) << c.name;
}

// The surfaces a caustic path can bounce off: whether tvk_bsdf_sample ever makes a delta sample,
// over directions on both sides and every lobe choice, is what the predicate says beforehand.
TEST(Bsdf, DeltaLobeIsThereExactlyWhenTheSamplerMakesDeltaSamples)
{
    auto with = [](auto change) {
        tvkBsdf b;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        tvkBsdf bsdf;
        bool delta;
    } cases[] = {
        {"white diffuse", white_diffuse(), false},
        {"black", tvkBsdf(), false},
        {"rough plastic", rough_plastic(), false},
        {"smooth plastic", with([](tvkBsdf& b) { b = rough_plastic(), b.roughness = 0.f; }), true},
        {"smooth plastic, anisotropic",
         with([](tvkBsdf& b) { b = rough_plastic(), b.roughness = 0.f, b.roughness_y = 0.f; }), false},
        {"car paint: smooth coat over flakes", with([](tvkBsdf& b) {
             b = rough_plastic(), b.roughness = 0.f, b.flake = {1, 1, 1}, b.flake_share = 0.3f;
         }),
         true},
        {"flakes without a coat", with([](tvkBsdf& b) {
             b.diffuse = {0.5f, 0.5f, 0.5f}, b.flake = {1, 1, 1}, b.flake_share = 0.3f;
         }),
         false},
        {"rough metal", rough_metal(), false},
        {"mirror", with([](tvkBsdf& b) { b = rough_metal(), b.roughness = 0.f; }), true},
        {"anisotropic mirror",
         with([](tvkBsdf& b) { b = rough_metal(), b.roughness = 0.f, b.roughness_y = 0.f; }), false},
        {"smooth glass", glass(0.f), true},
        {"rough glass", glass(0.3f), false},
        {"rough glass, smooth transmission",
         with([](tvkBsdf& b) { b = glass(0.3f), b.transmission_roughness = 0.f; }), true},
        {"smooth glass, rough transmission",
         with([](tvkBsdf& b) { b = glass(0.f), b.transmission_roughness = 0.5f; }), true},
        {"rough thin sheet", with([](tvkBsdf& b) { b = glass(0.3f), b.thin = true; }), true},
        {"sheen", with([](tvkBsdf& b) {
             b.diffuse = {0.5f, 0.5f, 0.5f}, b.sheen = {0.5f, 0.5f, 0.5f};
         }),
         false},
        {"translucent", with([](tvkBsdf& b) {
             b.diffuse_transmission = {0.5f, 0.5f, 0.5f}, b.thin = true;
         }),
         false},
    };
    tvkRandom random;
    random.seed(7);
    for (const Case& c : cases) {
        bool sampled_delta = false;
        for (int i = 0; i < 20000 && !sampled_delta; ++i) {
            const float cos_theta = 2.f * random.next_uniform() - 1.f;
            const tvkVectorf wo = direction(std::acos(cos_theta) * 180.f / std::numbers::pi_v<float>,
                                            360.f * random.next_uniform());
            const float u1 = random.next_uniform(), u2 = random.next_uniform(), u3 = random.next_uniform();
            tvkBsdf_sample s;
            sampled_delta = tvk_bsdf_sample(c.bsdf, wo, u1, u2, u3, s) && s.delta;
        }
        EXPECT_EQ(sampled_delta, c.delta) << c.name;
        EXPECT_EQ(tvk_bsdf_has_delta_lobe(c.bsdf), c.delta) << c.name;
    }
}
