/*
 * Checks the rays a camera generates for pixel positions, and the projection of points back to
 * pixels, against values worked out by hand. The projection and lens tests share a helper that
 * sets the frame and image size; each then chooses a perspective or orthographic view before
 * asking for rays. Pixel x runs right and y runs down from the top-left corner, while world y
 * points up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/tvk_camera_rays.h"

namespace
{
tvkCamera_rays looking_down_minus_z(int w, int h)
{
    tvkCamera_rays c;
    c.set_frame({0, 1, 5}, {0, 0, -1}, {0, 1, 0});
    c.set_image_size(w, h);
    return c;
}
} // namespace

TEST(CameraRays, PerspectiveCentreCornersAndRoundTrip)
{
    tvkCamera_rays c = looking_down_minus_z(200, 100);
    c.set_perspective(45.f, 45.f, 26.565f, 26.565f); // tan = 1 and 0.5
    tvkVector o, d;
    c.generate(100, 50, 0, 0, o, d);
    EXPECT_NEAR(d.z, -1.0, 1e-12);
    // Top-left corner: left and up.
    c.generate(0, 0, 0, 0, o, d);
    EXPECT_NEAR(d.x / -d.z, -1.0, 1e-9);
    // Looser than the x check because 26.565 degrees is a rounded arctangent of 0.5.
    EXPECT_NEAR(d.y / -d.z, 0.5, 1e-4);
    EXPECT_EQ(c.right().x, 1.0);

    // A point on a pixel's ray projects back onto that pixel.
    c.generate(37.5, 81.25, 0, 0, o, d);
    double x, y;
    ASSERT_TRUE(c.pixel_location(o + d * 7.0, x, y));
    EXPECT_NEAR(x, 37.5, 1e-9);
    EXPECT_NEAR(y, 81.25, 1e-9);
    EXPECT_FALSE(c.pixel_location({0, 1, 9}, x, y)); // behind
}

TEST(CameraRays, AsymmetricHalfAnglesShiftTheView)
{
    tvkCamera_rays c = looking_down_minus_z(100, 100);
    c.set_perspective(0.f, 45.f, 45.f, 45.f);
    tvkVector o, d;
    c.generate(0, 50, 0, 0, o, d);
    EXPECT_NEAR(d.x, 0.0, 1e-12); // left edge looks straight ahead
}

TEST(CameraRays, OrthographicWindow)
{
    tvkCamera_rays c = looking_down_minus_z(200, 100);
    c.set_orthographic(-4.f, 4.f, -2.f, 2.f);
    tvkVector o, d;
    c.generate(0, 0, 0, 0, o, d);
    EXPECT_NEAR(o.x, -4.0, 1e-12);
    // Window bounds are relative to the eye, so the top edge is eye height 1 plus 2.
    EXPECT_NEAR(o.y, 1.0 + 2.0, 1e-12);
    EXPECT_NEAR(d.z, -1.0, 1e-12);
    double x, y;
    ASSERT_TRUE(c.pixel_location({2, 1, -30}, x, y)); // depth does not matter
    // x = 2 lies 6/8 across the window from -4 to 4, and 6/8 of 200 is 150; y = 1 is eye height,
    // hence the middle row.
    EXPECT_NEAR(x, 150.0, 1e-9);
    EXPECT_NEAR(y, 50.0, 1e-9);
}

TEST(CameraRays, LensRaysMeetAtTheFocusDistance)
{
    tvkCamera_rays c = looking_down_minus_z(64, 64);
    c.set_perspective(30.f, 30.f, 30.f, 30.f);
    c.set_lens(0.2, 4.0);
    tvkVector pinhole_o, pinhole_d;
    tvkCamera_rays pinhole = c;
    pinhole.set_lens(0.0, 4.0);
    pinhole.generate(10.5, 20.5, 0, 0, pinhole_o, pinhole_d);
    // Focus distance is measured along the view axis, not the ray: dividing by -d.z makes the
    // point drop exactly 4 in z, from 5 to 1.
    const tvkVector focus = pinhole_o + pinhole_d * (4.0 / -pinhole_d.z);
    const float samples[][2] = {{0.1f, 0.2f}, {0.9f, 0.7f}, {0.5f, 0.0f}};
    for (const auto& s : samples) {
        tvkVector o, d;
        c.generate(10.5, 20.5, s[0], s[1], o, d);
        EXPECT_NEAR(d.length(), 1.0, 1e-12);
        EXPECT_LE((o - pinhole_o).length(), 0.2 + 1e-12);
        const tvkVector at_focus = o + d * ((o.z - focus.z) / -d.z);
        EXPECT_NEAR((at_focus - focus).length(), 0.0, 1e-9);
    }
}

TEST(CameraRays, DegenerateFramesAreHandled)
{
    tvkCamera_rays c;
    EXPECT_FALSE(c.set_frame({0, 0, 0}, {0, 0, 0}, {0, 1, 0}));
    // View and up are parallel here, so their cross product vanishes and the frame needs another
    // sideways axis.
    ASSERT_TRUE(c.set_frame({0, 0, 0}, {0, 1, 0}, {0, 1, 0})); // looking straight up
    EXPECT_NEAR(dot(c.right(), c.direction()), 0.0, 1e-12);
    EXPECT_NEAR(c.up().length(), 1.0, 1e-12);
}
