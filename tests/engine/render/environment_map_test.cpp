#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/tvk_environment_map.h"
#include "render/tvk_random.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> constant_map(int w, int h, float value)
{
    return std::vector<float>(size_t(w) * size_t(h) * 3, value);
}

tvkVector uniform_sphere(tvkRandom& r)
{
    const double z = 1.0 - 2.0 * r.next_uniform();
    const double phi = 2.0 * kPi * r.next_uniform();
    const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
    return {s * std::cos(phi), s * std::sin(phi), z};
}

} // namespace

TEST(EnvironmentMap, RowsAreBottomFirstAndTheCentreLooksDownMinusZ)
{
    const int w = 8, h = 4;
    std::vector<float> rgb = constant_map(w, h, 0.f);
    // Last row in memory = top of the picture = the zenith.
    for (int x = 0; x < w; ++x)
        rgb[(size_t(h - 1) * w + x) * 3 + 0] = 5.f;
    // A green texel in the middle column of a middle row: the horizon straight ahead (-Z).
    rgb[(size_t(1) * w + w / 2) * 3 + 1] = 7.f;
    tvkEnvironment_map env(rgb.data(), w, h);
    EXPECT_FLOAT_EQ(env.lookup({0, 1, 0}).x, 5.f);
    EXPECT_FLOAT_EQ(env.lookup({0, -1, 0}).x, 0.f);
    EXPECT_FLOAT_EQ(env.lookup({0.01, -0.05, -1}).y, 7.f);
    EXPECT_FLOAT_EQ(env.lookup({0.01, -0.05, 1}).y, 0.f);
}

TEST(EnvironmentMap, OrientationAndBrightnessApply)
{
    const int w = 16, h = 8;
    std::vector<float> rgb = constant_map(w, h, 0.f);
    rgb[(size_t(4) * w + w / 2) * 3 + 2] = 3.f; // just above the horizon at -Z
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkMatrix turn;
    turn.rotate_deg(0, 90, 0);
    env.set_orientation(turn);
    env.set_brightness(2.f);
    const tvkVector ahead{0.01, 0.1, -1};
    EXPECT_FLOAT_EQ(env.lookup(turn.transform_dir(ahead)).z, 6.f);
    EXPECT_FLOAT_EQ(env.lookup(ahead).z, 0.f);
}

TEST(EnvironmentMap, SamplesAgreeWithPdfAndFindTheBrightTexel)
{
    const int w = 32, h = 16;
    std::vector<float> rgb = constant_map(w, h, 0.01f);
    for (int c = 0; c < 3; ++c)
        rgb[(size_t(10) * w + 5) * 3 + c] = 1000.f;
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkRandom r;
    int bright = 0;
    for (int i = 0; i < 2000; ++i) {
        tvkVector dir;
        tvkVectorf radiance;
        float pdf;
        ASSERT_TRUE(env.sample(r.next_uniform(), r.next_uniform(), dir, radiance, pdf));
        EXPECT_NEAR(env.pdf(dir), pdf, 1e-3f * pdf);
        EXPECT_FLOAT_EQ(env.lookup(dir).x, radiance.x);
        bright += radiance.x > 100.f ? 1 : 0;
    }
    EXPECT_GT(bright, 1500);
}

TEST(EnvironmentMap, PdfIntegratesToOneAndImportanceSamplingIsUnbiased)
{
    const int w = 24, h = 12;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * w + x) * 3 + c] = 0.1f + float((x * 7 + y * 3) % 11);
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkRandom r;
    const int n = 200000;
    double pdf_integral = 0, uniform_estimate = 0, importance_estimate = 0;
    for (int i = 0; i < n; ++i) {
        const tvkVector d = uniform_sphere(r);
        pdf_integral += env.pdf(d) * 4 * kPi;
        uniform_estimate += env.lookup(d).y * 4 * kPi;
        tvkVector s;
        tvkVectorf radiance;
        float pdf;
        ASSERT_TRUE(env.sample(r.next_uniform(), r.next_uniform(), s, radiance, pdf));
        importance_estimate += radiance.y / pdf;
    }
    EXPECT_NEAR(pdf_integral / n, 1.0, 0.02);
    EXPECT_NEAR(importance_estimate / n, uniform_estimate / n, 0.02 * uniform_estimate / n);
    EXPECT_NEAR(env.average_luminance() * 4 * kPi, uniform_estimate / n, 0.03 * uniform_estimate / n);
}

TEST(EnvironmentMap, BlackOrBrokenMapsNeverSample)
{
    std::vector<float> rgb = constant_map(4, 2, 0.f);
    rgb[0] = NAN;
    rgb[3] = -4.f;
    tvkEnvironment_map env(rgb.data(), 4, 2);
    tvkVector d;
    tvkVectorf radiance;
    float pdf;
    EXPECT_FALSE(env.sample(0.3f, 0.3f, d, radiance, pdf));
    EXPECT_EQ(env.pdf({0, 1, 0}), 0.f);
    EXPECT_EQ(env.lookup({1, 0, 0}).x, 0.f);
    tvkEnvironment_map none(nullptr, 0, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.sample(0.1f, 0.1f, d, radiance, pdf));
}
