// The colour and frame helpers every shading and tracing file shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/tvk_colour.h"
#include "math/tvk_frame.h"

namespace
{

TEST(Frame, OrthonormalRightHandedAroundTheNormal)
{
    // Both directions of each axis are included, since a formula for tangents can break down where
    // the normal lines up with an axis.
    const tvkVector normals[] = {{0, 0, 1},
                                 {0, 0, -1},
                                 {1, 0, 0},
                                 {-1, 0, 0},
                                 {0, 1, 0},
                                 {0, -1, 0},
                                 {0.6, 0.0, 0.8},
                                 {0.0, 0.6, -0.8},
                                 // Either side of the z = 0 plane, where the tangents flip.
                                 {0.8, 0.6, 1e-9},
                                 {0.8, 0.6, -1e-9}};
    for (tvkVector n : normals) {
        // Decimal components such as 0.8 and 0.6 are not exact in binary, so the length is brought
        // to 1 before the frame is made.
        n.normalize();
        tvkVector f[3];
        tvk_make_frame(n, f);
        SCOPED_TRACE(testing::Message() << "n = (" << n.x << ", " << n.y << ", " << n.z << ")");
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(f[i].length(), 1.0, 1e-12);
        EXPECT_NEAR(dot(f[0], f[1]), 0.0, 1e-12);
        EXPECT_NEAR(dot(f[0], n), 0.0, 1e-12);
        EXPECT_NEAR(dot(f[1], n), 0.0, 1e-12);
        // Unit length and right angles would also hold for a mirrored frame. Only the cross
        // product giving n, not -n, proves the frame right-handed.
        const tvkVector c = cross(f[0], f[1]);
        EXPECT_NEAR(c.x, n.x, 1e-12);
        EXPECT_NEAR(c.y, n.y, 1e-12);
        EXPECT_NEAR(c.z, n.z, 1e-12);
        // Exact comparison is intended: the third axis must be the normal itself, not a recomputed
        // one.
        EXPECT_EQ(f[2].x, n.x);
        EXPECT_EQ(f[2].y, n.y);
        EXPECT_EQ(f[2].z, n.z);
    }
}

TEST(Colour, LuminanceWeighsRec709Primaries)
{
    // The last case has components above 1 and expects 0.4252 + 2.8608 + 0.5776 = 3.8636, so
    // luminance must stay linear and must not clamp.
    struct Case {
        float rgb[3];
        float expected;
    } cases[] = {{{1, 1, 1}, 1.0f},
                 {{1, 0, 0}, 0.2126f},
                 {{0, 1, 0}, 0.7152f},
                 {{0, 0, 1}, 0.0722f},
                 {{2, 4, 8}, 2 * 0.2126f + 4 * 0.7152f + 8 * 0.0722f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(tvk_luminance(c.rgb), c.expected, 1e-6f);
        // The array and vector forms must agree exactly, not just within a tolerance.
        EXPECT_EQ(tvk_luminance(tvkVectorf(c.rgb[0], c.rgb[1], c.rgb[2])), tvk_luminance(c.rgb));
    }
}

TEST(Colour, Clamp01KeepsRangeAndZeroesWhatIsNotFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        // Infinity goes to 0, not to 1 as an ordinary clamp would give, while the finite 3 does go
        // to 1.
        float in, out;
    } cases[] = {{-1.f, 0.f}, {0.f, 0.f}, {0.25f, 0.25f}, {1.f, 1.f},
                 {3.f, 1.f},  {inf, 0.f}, {-inf, 0.f},    {nan, 0.f}};
    for (const Case& c : cases) {
        // The tested value sits in x and z around a fixed 0.5, which shows that a channel that is
        // not finite leaves its neighbour untouched.
        const tvkVectorf v = tvk_clamp01(tvkVectorf(c.in, 0.5f, c.in));
        EXPECT_EQ(v.x, c.out) << c.in;
        EXPECT_EQ(v.y, 0.5f);
        EXPECT_EQ(v.z, c.out) << c.in;
    }
}

} // namespace
