#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/tvk_distribution.h"
#include "render/tvk_light_selector.h"
#include "base/tvk_random.h"

TEST(Random, RewindAndReseedRepeatTheSameNumbers)
{
    tvkRandom a;
    a.seed(1234, 5, 6);
    std::vector<float> first;
    for (int i = 0; i < 16; ++i)
        first.push_back(a.next_uniform());
    a.rewind();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.next_uniform(), first[size_t(i)]);

    tvkRandom b;
    b.seed(1234, 5, 6);
    EXPECT_EQ(b.next_uniform(), first[0]);
    b.seed(1234, 6, 5); // neighbouring pixel: another stream
    EXPECT_NE(b.next_uniform(), first[0]);
}

TEST(Random, UniformStaysBelowOneAndCoversTheInterval)
{
    tvkRandom r;
    r.seed(-7);
    double sum = 0;
    float lo = 1.f, hi = 0.f;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const float u = r.next_uniform();
        ASSERT_GE(u, 0.f);
        ASSERT_LT(u, 1.f);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
}

TEST(Distribution1D, SamplesFollowTheWeightsAndSkipZeroBins)
{
    const float weights[] = {1.f, 0.f, 3.f, NAN, -2.f, 4.f};
    tvkDistribution1D d(weights, 6);
    std::vector<int> histogram(6, 0);
    const int n = 80000;
    for (int i = 0; i < n; ++i) {
        float pdf;
        int bin;
        const float x = d.sample((i + 0.5f) / n, pdf, bin);
        ASSERT_GE(x, 0.f);
        ASSERT_LT(x, 1.f);
        ASSERT_EQ(int(x * 6), bin);
        EXPECT_GT(pdf, 0.f);
        ++histogram[size_t(bin)];
    }
    EXPECT_EQ(histogram[1], 0);
    EXPECT_EQ(histogram[3], 0); // NaN counts as zero
    EXPECT_EQ(histogram[4], 0); // negative counts as zero
    EXPECT_NEAR(histogram[0] / double(n), 1.0 / 8, 0.002);
    EXPECT_NEAR(histogram[2] / double(n), 3.0 / 8, 0.002);
    EXPECT_NEAR(histogram[5] / double(n), 4.0 / 8, 0.002);
    // The pdf integrates to one over [0, 1).
    double integral = 0;
    for (int b = 0; b < 6; ++b)
        integral += d.pdf(b) / 6.0;
    EXPECT_NEAR(integral, 1.0, 1e-6);
}

TEST(Distribution1D, GuidedSearchFindsTheBinHoldingEveryNumber)
{
    // Weights with runs of zeros (zero-width bins) at the start, inside and at the end, for
    // counts that do and do not fill the guide; every u, including the exact bin edges, must
    // land in the bin whose [start, end) in the cdf holds it.
    tvkRandom random;
    random.seed(11);
    for (const int count : {1, 3, 7, 64, 1000, 1025}) {
        std::vector<float> weights(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            weights[size_t(i)] =
                (i % 5 == 1 || i == 0 || i == count - 1) ? 0.f : random.next_uniform() * 10.f;
        if (count <= 3)
            weights[size_t(count / 2)] = 1.f; // one bin with weight between the zeros
        tvkDistribution1D d(weights.data(), count);
        double total = 0;
        for (float w : weights)
            total += w;
        std::vector<double> edges(size_t(count) + 1, 0.0); // plain running sums
        for (int i = 0; i < count; ++i)
            edges[size_t(i) + 1] = edges[size_t(i)] + weights[size_t(i)] / total;
        std::vector<float> us;
        for (int i = 0; i < 4000; ++i)
            us.push_back(random.next_uniform());
        for (int i = 0; i <= count; ++i) // on (or next to) the bins' edges
            us.push_back(std::min(float(edges[size_t(i)]), std::nextafter(1.f, 0.f)));
        for (const float u : us) {
            float pdf;
            int bin;
            const float x = d.sample(u, pdf, bin);
            ASSERT_GT(weights[size_t(bin)], 0.f) << "count " << count << " u " << u;
            // Bin found by the running sums, allowing for float rounding of the cdf.
            EXPECT_GE(u, edges[size_t(bin)] - 1e-5) << "count " << count;
            EXPECT_LE(u, edges[size_t(bin) + 1] + 1e-5) << "count " << count;
            // Inside the bin (its far edge included: a u on it may round there).
            EXPECT_GE(double(x) * count, bin - 1e-3);
            EXPECT_LE(double(x) * count, bin + 1 + 1e-3);
            EXPECT_FLOAT_EQ(pdf, float(weights[size_t(bin)] / total * count));
        }
    }
}

TEST(Distribution1D, AllZeroWeightsSampleUniformly)
{
    const float weights[] = {0.f, 0.f, 0.f, 0.f};
    tvkDistribution1D d(weights, 4);
    float pdf;
    int bin;
    d.sample(0.6f, pdf, bin);
    EXPECT_EQ(bin, 2);
    EXPECT_FLOAT_EQ(pdf, 1.f);
}

TEST(Distribution2D, PdfMatchesSampledDensityAndAvoidsDarkRows)
{
    // 4 x 3 image: the middle row is black.
    const float image[] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 2, 3, 10};
    tvkDistribution2D d(image, 4, 3);
    const int n = 200;
    double pdf_sum = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float s, t, pdf;
            d.sample((i + 0.5f) / n, (j + 0.5f) / n, s, t, pdf);
            ASSERT_GE(s, 0.f);
            ASSERT_LT(s, 1.f);
            ASSERT_FALSE(t >= 1.f / 3 && t < 2.f / 3) << "sampled a black row";
            EXPECT_NEAR(d.pdf(s, t), pdf, 1e-4f * pdf);
        }
    // Brightest pixel: weight 10 of a total of 20 over 12 cells → pdf 10 / (20 / 12) = 6.
    EXPECT_NEAR(d.pdf(0.9f, 0.9f), 6.0f, 1e-4);
    // Integral of the pdf over the unit square is one.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            pdf_sum += d.pdf((x + 0.5f) / 4, (y + 0.5f) / 3) / 12.0;
    EXPECT_NEAR(pdf_sum, 1.0, 1e-5);
}

namespace
{
tvkLight_selector two_point_lights(double power_a, double power_b)
{
    tvkLight_selector::Light a, b;
    a.centre = tvkVector(0, -1, 0); // distance 1 from the origin, straight below
    a.power = power_a;
    b.centre = tvkVector(0, 3, 0); // distance 3
    b.power = power_b;
    b.first = 1;
    tvkLight_selector selector;
    selector.build({a, b}, 10.0);
    return selector;
}
} // namespace

TEST(LightSelector, ChoiceFollowsInverseSquareIrradianceAndForgetsLightsReplacedInPlace)
{
    // Point lights: importance power / d^2, so light a's share is (Pa / 1) / (Pa / 1 + Pb / 9).
    const tvkVector origin(0, 0, 0);
    struct Case {
        double power_a, power_b;
    };
    tvkLight_selector selector;
    for (const Case c : {Case{1.0, 9.0}, Case{3.0, 9.0}, Case{1.0, 81.0}}) {
        // Rebuilt in the same object, asked at the same point: the weights must be the new lights'.
        selector = two_point_lights(c.power_a, c.power_b);
        const double expected_a = c.power_a / (c.power_a + c.power_b / 9.0);
        float u = 0.25f, pdf = 0.f;
        const int chosen = selector.pick(origin, nullptr, u, pdf);
        ASSERT_GE(chosen, 0);
        EXPECT_NEAR(pdf, chosen == 0 ? expected_a : 1.0 - expected_a, 1e-6);
        EXPECT_NEAR(selector.probability(origin, nullptr, 0), expected_a, 1e-6);
        EXPECT_NEAR(selector.probability(origin, nullptr, 1), 1.0 - expected_a, 1e-6);
        // A surface facing down, away from light b, keeps only the floor share (5 %) of its weight.
        const tvkVector down(0, -1, 0);
        const double below = 0.05 * c.power_b / 9.0;
        EXPECT_NEAR(selector.probability(origin, &down, 1), below / (c.power_a + below), 1e-6);
        EXPECT_NEAR(selector.probability(origin, nullptr, 1), 1.0 - expected_a, 1e-6);
    }
}

TEST(LightSelector, AChoiceSettledOnceAtAPointPicksAsWeighingTheLightsThere)
{
    // Two lights (the sky and a lamp): the chance settled into a lobe at a point must give the
    // light, pdf and handed-on number that weighing the lights at that point gives, for every
    // side faced and lobe; pdfs asked with the settled lobe are those of the weighed one.
    tvkLight_selector::Light sky, lamp;
    sky.kind = tvkLight_selector::ENVIRONMENT;
    sky.power = 0.4;
    lamp.centre = tvkVector(0.5, 2, 0);
    lamp.power = 30.0;
    lamp.first = 1;
    tvkLight_selector selector;
    selector.build({sky, lamp}, 10.0);
    const tvkVector up(0, 1, 0), side(-1, 0, 0), down(0, -1, 0);
    tvkLight_lobe glossy;
    glossy.found_share = 0.3f;
    glossy.glossy = 0.8f;
    glossy.alpha = 0.05f;
    glossy.axis = tvkVector(0.6, 0.8, 0);
    struct Case {
        tvkVector p;
        const tvkVector* normal;
        tvkLight_lobe lobe;
    };
    for (const Case& c : {Case{{0, 0, 0}, &up, {}}, Case{{3, 0, 1}, &side, {}},
                          Case{{0, 0.5, 0}, &down, glossy}, Case{{-2, 1, 4}, nullptr, glossy}}) {
        tvkLight_lobe settled = c.lobe;
        selector.settle(c.p, c.normal, settled);
        ASSERT_GE(settled.first_chance, 0.f);
        const float weighed_first = selector.probability(c.p, c.normal, 0, c.lobe);
        EXPECT_NEAR(settled.first_chance, weighed_first, 1e-6f);
        EXPECT_GT(weighed_first, 0.01f); // both lights are picked at every case
        EXPECT_LT(weighed_first, 0.99f);
        for (int light : {0, 1})
            EXPECT_NEAR(selector.probability(c.p, c.normal, light, settled),
                        selector.probability(c.p, c.normal, light, c.lobe), 1e-6f);
        for (int i = 0; i < 64; ++i) {
            const float u0 = (float(i) + 0.37f) / 64.f;
            float u_weighed = u0, u_settled = u0, pdf_weighed = 0.f, pdf_settled = 0.f;
            const int weighed = selector.pick(c.p, c.normal, u_weighed, pdf_weighed, c.lobe);
            const int chosen = selector.pick(c.p, c.normal, u_settled, pdf_settled, settled);
            ASSERT_EQ(chosen, weighed) << "u " << u0;
            EXPECT_NEAR(pdf_settled, pdf_weighed, 1e-6f);
            EXPECT_NEAR(u_settled, u_weighed, 1e-5f);
        }
    }
    // Three lights: nothing settled, the choice weighs them at each call.
    tvkLight_selector::Light lamp2 = lamp;
    lamp2.centre = tvkVector(-3, 1, 0);
    lamp2.first = 2;
    selector.build({sky, lamp, lamp2}, 10.0);
    tvkLight_lobe lobe;
    selector.settle(tvkVector(0, 0, 0), &up, lobe);
    EXPECT_LT(lobe.first_chance, 0.f);
}

TEST(LightSelector, TheOnlyLightIsChosenWithCertaintyAndKeepsItsNumber)
{
    // One light, local choice or not: what a one-bin distribution gives (choice 0, pdf 1, the
    // number handed on for the point on the light unchanged), at any point and facing.
    tvkLight_selector::Light sky;
    sky.kind = tvkLight_selector::ENVIRONMENT;
    sky.power = 0.7;
    tvkLight_selector selector;
    selector.build({sky}, 5.0);
    const float one_weight = 3.f;
    const tvkDistribution1D one_bin(&one_weight, 1);
    const tvkVector up(0, 1, 0);
    for (const float u0 : {0.f, 0.25f, 0.5f, 0.999f, std::nextafter(1.f, 0.f)}) {
        float u = u0, pdf = 0.f;
        EXPECT_EQ(selector.pick(tvkVector(1, 2, 3), &up, u, pdf), 0);
        float bin_pdf;
        int bin;
        const float x = one_bin.sample(u0, bin_pdf, bin);
        EXPECT_EQ(pdf, bin_pdf);
        EXPECT_EQ(u, x);
        EXPECT_EQ(selector.probability(tvkVector(-4, 0, 1), nullptr, 0), bin_pdf);
    }
}

TEST(LightSelector, AGlossyLobeIsANormalisedReflectedGgxLobe)
{
    // pi times a solid-angle density: its integral over the sphere is pi, by quadrature in the
    // cosine to the axis (the lobe is symmetric about it).
    for (const double alpha : {0.03, 0.1, 0.3, 0.6}) {
        const int n = 400000;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double c = -1.0 + 2.0 * (i + 0.5) / n;
            sum += tvkLight_selector::lobe_gain(alpha, c);
        }
        const double integral = 2.0 * 3.14159265358979323846 * sum * (2.0 / n);
        EXPECT_NEAR(integral, 3.14159265358979323846, 0.01) << "alpha " << alpha;
        EXPECT_NEAR(tvkLight_selector::lobe_gain(alpha, 1.0), 0.25 / (alpha * alpha), 1e-9 / (alpha * alpha));
    }
}

TEST(LightSelector, AGlossyLobeWeighsTheLightsItReflectsAndKeepsEachLobesWeightsApart)
{
    // Two equal point lights at distance 1, straight up and to the side. A diffuse surface
    // chooses them alike; a glossy lobe along one of them chooses it as its gain says, and a
    // lobe asked next at the same point gets its own weights, not the kept ones.
    tvkLight_selector::Light up, side;
    up.centre = tvkVector(0, 1, 0);
    up.power = 1.0;
    side.centre = tvkVector(1, 0, 0);
    side.power = 1.0;
    side.first = 1;
    tvkLight_selector selector;
    selector.build({up, side}, 10.0);
    const tvkVector origin(0, 0, 0);
    EXPECT_NEAR(selector.probability(origin, nullptr, 0), 0.5, 1e-6);
    struct Case {
        tvkVector axis;
        float glossy;
        int favoured;
    };
    const float alpha = 0.1f;
    for (const Case c : {Case{{0, 1, 0}, 1.f, 0}, Case{{1, 0, 0}, 1.f, 1}, Case{{1, 0, 0}, 0.5f, 1}}) {
        tvkLight_lobe lobe;
        lobe.glossy = c.glossy;
        lobe.alpha = alpha;
        lobe.axis = c.axis;
        // The other light lies 90 degrees off the axis.
        auto factor = [&](double gain) { return std::max(0.1, (1.0 - c.glossy) + c.glossy * gain); };
        const double on = factor(tvkLight_selector::lobe_gain(alpha, 1.0)),
                     off = factor(tvkLight_selector::lobe_gain(alpha, 0.0));
        const double expected = on / (on + off);
        float u = 0.999f, pdf = 0.f;
        const int chosen = selector.pick(origin, nullptr, u, pdf, lobe);
        ASSERT_GE(chosen, 0);
        EXPECT_NEAR(pdf, chosen == c.favoured ? expected : 1.0 - expected, 1e-5);
        EXPECT_NEAR(selector.probability(origin, nullptr, c.favoured, lobe), expected, 1e-5);
        EXPECT_NEAR(selector.probability(origin, nullptr, 1 - c.favoured, lobe), 1.0 - expected, 1e-5);
    }
}
