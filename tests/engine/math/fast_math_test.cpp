#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "math/tvk_fast_math.h"

TEST(FastMath, Atan2AgreesWithTheLibraryInEveryOctantAndOnTheAxes)
{
    // Points on circles of several radii, every 0.1 degree plus the octant edges (axes and
    // diagonals), where the range reduction switches.
    double worst = 0.0;
    for (const double radius : {1e-30, 1e-3, 1.0, 7.5, 1e20})
        for (int step = 0; step < 3600; ++step) {
            const double angle = step * (2.0 * M_PI / 3600.0) - M_PI;
            const float x = float(radius * std::cos(angle)), y = float(radius * std::sin(angle));
            double error = std::fabs(double(tvk_fast_atan2(y, x)) - std::atan2(double(y), double(x)));
            error = std::min(error, std::fabs(error - 2.0 * M_PI)); // -pi and pi are one angle
            worst = std::max(worst, error);
        }
    EXPECT_LT(worst, 3e-7);
    // tan(pi / 8), where the reduced argument starts, from both sides.
    for (const float a : {0.41421354f, 0.41421357f, 0.41421360f})
        EXPECT_NEAR(tvk_fast_atan2(a, 1.f), std::atan2(double(a), 1.0), 3e-7);
    EXPECT_EQ(tvk_fast_atan2(0.f, 0.f), 0.f);
    EXPECT_NEAR(tvk_fast_atan2(0.f, -1.f), M_PI, 3e-7);
    EXPECT_NEAR(tvk_fast_atan2(-1.f, 0.f), -M_PI / 2, 3e-7);
}

TEST(FastMath, Atan2InLanesGivesTheSingleOnesBitsInEveryLane)
{
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__SSE4_1__)
    GTEST_SKIP() << "built without SSE4.1: the lanes are the single function itself";
#endif
    // Four (or two) lanes of the single function's operations, selects for its branches: the
    // same bits everywhere, octant edges, zeros of either sign, infinities and NaN included.
    std::vector<float> values = {0.f,    -0.f,    1.f,          -1.f,   0.41421354f, 0.41421357f,
                                 1e-30f, -1e-30f, 3e38f,        -3e38f, INFINITY,    -INFINITY,
                                 NAN,    2.5f,    -0.41421357f, 1e-45f};
    for (int step = 0; step < 720; ++step) {
        const double angle = step * (2.0 * M_PI / 720.0);
        values.push_back(float(std::cos(angle)));
        values.push_back(float(7.5 * std::sin(angle)));
    }
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j) {
            const float y = values[i], x = values[j];
            // Other pairs in the other lanes, so lanes are not mixed up.
            const size_t m = values.size();
            const float ys[4] = {y, values[(i + 7) % m], values[(i + 3) % m], values[(i + 11) % m]};
            const float xs[4] = {x, values[(j + 3) % m], values[(j + 5) % m], values[(j + 1) % m]};
            float lanes[4], a0, a1;
            tvk_fast_atan2_x4(ys, xs, lanes);
            tvk_fast_atan2_pair(ys[0], xs[0], ys[1], xs[1], a0, a1);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(bits(lanes[k]), bits(tvk_fast_atan2(ys[k], xs[k]))) << ys[k] << ", " << xs[k];
            ASSERT_EQ(bits(a0), bits(lanes[0]));
            ASSERT_EQ(bits(a1), bits(lanes[1]));
        }
}

TEST(FastMath, SincosOfTurnsIsTheExactValueRoundedToFloat)
{
    // Every 2^-22 of a turn from -1 to 2 turns (the quadrant edges, where the reduction
    // switches, fall on the grid), then floats near 0 and near the quarter turns: each value
    // within half a float rounding of the exact one (plus the polynomials' 1e-11).
    double worst = 0.0; // in float roundings
    const auto check = [&worst](float u) {
        float s, c;
        tvk_sincos_turns(u, s, c);
        const double angle = 2.0 * M_PI * double(u);
        for (const auto& [got, exact] : {std::pair{s, std::sin(angle)}, std::pair{c, std::cos(angle)}}) {
            const double rounding = std::nextafter(float(std::fabs(exact)), 2.f) - float(std::fabs(exact));
            worst = std::max(worst, (std::fabs(double(got) - exact) - 1e-11) / rounding);
        }
    };
    for (int step = -(1 << 22); step <= 2 << 22; ++step)
        check(float(step) * 0x1p-22f);
    for (const float quarter : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
        for (float u = quarter, v = quarter, k = 0; k < 64; ++k) {
            u = std::nextafter(u, 2.f);
            v = std::nextafter(v, -2.f);
            check(u);
            check(v);
        }
    for (const float tiny : {1e-30f, 1e-8f, -3e-6f, 0.99999994f, 1000.1f, -0.12500003f})
        check(tiny);
    EXPECT_LE(worst, 0.5);
    // Exact where the values are: the axes.
    float s, c;
    tvk_sincos_turns(0.25f, s, c);
    EXPECT_EQ(s, 1.f);
    EXPECT_EQ(c, 0.f);
    tvk_sincos_turns(0.5f, s, c);
    EXPECT_EQ(s, 0.f);
    EXPECT_EQ(c, -1.f);
    tvk_sincos_turns(NAN, s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

// The two-lane sines and cosines are the single function's, bit for bit: a grid across every
// quadrant and its edges, floats next to the quarter turns, large turns, zeros and NaN, each
// lane paired with a different other.
TEST(FastMath, SincosOfTwoTurnsIsTheSingleFunctionBitForBit)
{
    std::vector<float> turns = {0.f, -0.f, 1e-30f, -1e-30f, 1000.1f, -513.3f, NAN, INFINITY};
    for (int step = -(1 << 12); step <= 2 << 12; ++step)
        turns.push_back(float(step) * 0x1p-12f + float(step % 7) * 0x1p-20f);
    for (const float quarter : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
        for (float u = quarter, v = quarter, k = 0; k < 16; ++k) {
            u = std::nextafter(u, 2.f);
            v = std::nextafter(v, -2.f);
            turns.push_back(u);
            turns.push_back(v);
        }
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const size_t n = turns.size();
    for (size_t i = 0; i < n; ++i) {
        const float u0 = turns[i], u1 = turns[(i * 13 + 5) % n];
        float s0, c0, s1, c1, s, c;
        tvk_sincos_turns_pair(u0, u1, s0, c0, s1, c1);
        tvk_sincos_turns(u0, s, c);
        ASSERT_EQ(bits(s0), bits(s)) << u0;
        ASSERT_EQ(bits(c0), bits(c)) << u0;
        tvk_sincos_turns(u1, s, c);
        ASSERT_EQ(bits(s1), bits(s)) << u1;
        ASSERT_EQ(bits(c1), bits(c)) << u1;
    }
}
