// Ray differentials at a camera ray's hit: how the hit point moves from one pixel to the next,
// against the hits of the neighbouring pixels' own rays.
#include <gtest/gtest.h>

#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "scene_text_fixture.h"

TEST(RayDifferentials, CameraHitMovesAsTheNeighbouringPixelsHits)
{
    Scene_text text;
    // A floor seen at a slant from a raised camera: footprints grow with distance and slant.
    ASSERT_TRUE(
        text.load("camera \"active\" {\n  \"position\" vector 0 2 4\n  \"direction\" vector 0.2 -0.6 -1\n"
                  "  \"up\" vector 0 1 0\n  \"fov\" float 50\n}\ngroup \"Scene\" {\n" +
                      Scene_text::quad("Floor", "-20 0 -20  -20 0 20  20 0 20  20 0 -20",
                                       "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 1) +
                      "}\n",
                  64, 48));
    tvkRay* ray = tvk_get_primary_ray(text.scene(), 0, tvkRAY_CAMERA);
    for (const auto& [x, y] : {std::pair{31.5, 23.5}, std::pair{5.5, 40.5}, std::pair{60.5, 30.5}}) {
        SCOPED_TRACE(x);
        auto hit_at = [&](double px, double py) {
            EXPECT_TRUE(ray->intersect_primary(px, py, 0.0, 0.0));
            return ray->P;
        };
        const tvkVector right = hit_at(x + 1, y), below = hit_at(x, y + 1), here = hit_at(x, y);
        ray->depth = 0;
        ray->compute_ray_differentials();
        const tvkVector dx = right - here, dy = below - here;
        EXPECT_LT((ray->dPdx - dx).length(), 1e-4 * dx.length());
        EXPECT_LT((ray->dPdy - dy).length(), 1e-4 * dy.length());
        // The slant stretches the footprint down the image beyond the stand-in's width.
        EXPECT_GT(dy.length(), 1.2 * double(ray->compute_direct_pixel_size()));
    }
}
