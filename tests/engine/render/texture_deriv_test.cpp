// Texture coordinates at a hit with their derivatives (dP/du, dP/dv) and the bump basis,
// against finite differences of hits on a placed, tilted quad whose (u, v) is a known skewed
// function of its object-space position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "math/tvk_matrix.h"
#include "scene_text_fixture.h"
#include "shading/tvk_texture_deriv.h"

namespace
{

// (u, v) of the quad at object-space (x, z): u = 0.5 x + 0.3 z + 0.1, v = -0.2 x + 0.7 z + 0.4.
void uv_of(const tvkVector& object, double& u, double& v)
{
    u = 0.5 * object.x + 0.3 * object.z + 0.1;
    v = -0.2 * object.x + 0.7 * object.z + 0.4;
}

// Turned 30 degrees about x, scaled by 2 and moved: the same numbers as the scene's transform.
tvkMatrix placement()
{
    const double c = std::cos(M_PI / 6) * 2, s = std::sin(M_PI / 6) * 2;
    tvkMatrix m;
    const double rows[4][4] = {{2, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0.5, 1, -0.3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            m.m[r][k] = rows[r][k];
    return m;
}

std::string sheet_scene(bool with_uv)
{
    const tvkMatrix m = placement();
    std::string transform = "    transform";
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            transform += " " + std::to_string(m.m[r][k]);
    // uv records listed in another order than the corners, reached through uv_triangles:
    // corners (-1, -1) (-1, 1) (1, 1) (1, -1) in (x, z) are records 2, 0, 3, 1.
    const std::string uv = with_uv ? "      \"uv_stride\" int 2\n"
                                     "      \"uv\" float[] { -0.1 1.3  0.3 -0.5  -0.7 -0.1  0.9 0.9 }\n"
                                     "      \"uv_triangles\" int[] { 2 0 3  2 3 1 }\n"
                                   : "";
    return "camera \"active\" {\n  \"position\" vector 0 6 0\n  \"direction\" vector 0 -1 0\n"
           "  \"up\" vector 0 0 1\n  \"fov\" float 60\n}\n"
           "group \"Scene\" {\n  object \"Sheet\" {\n    geometry \"triangles\" {\n"
           "      \"vertices\" point[] { -1 0 -1  -1 0 1  1 0 1  1 0 -1 }\n"
           "      \"triangles\" int[] { 0 1 2  0 2 3 }\n" +
           uv +
           "    }\n    #define material \"Matte\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 "
           "0.5 0.5 }\n"
           "      id 1\n    }\n" +
           transform + "\n  }\n}\n";
}

bool hit_at(tvkRay* ray, double x, double z)
{
    ray->origin = tvkVector(x, 6.0, z);
    ray->direction = tvkVector(0, -1, 0);
    ray->max_length = 1e20;
    return ray->intersect();
}

} // namespace

TEST(TextureDeriv, CoordinatesAndDerivativesFollowNearbyHits)
{
    Scene_text scene;
    ASSERT_TRUE(scene.load(sheet_scene(true)));
    tvkRay* ray = tvk_get_primary_ray(scene.scene(), 1, tvkRAY_CAMERA);
    tvkMatrix to_object = placement();
    ASSERT_TRUE(to_object.invert());
    const double h = 1e-3;
    for (const auto& at : {std::pair{0.6, 0.3}, std::pair{0.2, 1.2}, std::pair{1.8, -1.5}}) {
        ASSERT_TRUE(hit_at(ray, at.first, at.second));
        float uv[2];
        tvkVector du, dv;
        ASSERT_TRUE(tvk_texture_and_deriv_eval(ray, uv, du, dv));
        const tvkVector p = ray->P;
        double u0, v0;
        uv_of(to_object.transform_pos(p), u0, v0);
        EXPECT_NEAR(uv[0], u0, 1e-5);
        EXPECT_NEAR(uv[1], v0, 1e-5);
        // Hits a small step away: their displacement is du * (u1 - u0) + dv * (v1 - v0).
        for (const auto& step : {std::pair{h, 0.0}, std::pair{0.0, h}, std::pair{-h, h}}) {
            ASSERT_TRUE(hit_at(ray, at.first + step.first, at.second + step.second));
            double u1, v1;
            uv_of(to_object.transform_pos(ray->P), u1, v1);
            const tvkVector predicted = du * (u1 - u0) + dv * (v1 - v0);
            const tvkVector actual = ray->P - p;
            EXPECT_NEAR((predicted - actual).length(), 0.0, 1e-3 * actual.length());
        }
    }
}

TEST(TextureDeriv, BumpBasisIsAFrameAlongGrowingUAndV)
{
    Scene_text scene;
    ASSERT_TRUE(scene.load(sheet_scene(true)));
    tvkRay* ray = tvk_get_primary_ray(scene.scene(), 1, tvkRAY_CAMERA);
    tvkMatrix to_object = placement();
    ASSERT_TRUE(to_object.invert());
    ASSERT_TRUE(hit_at(ray, 0.4, 0.7));
    tvkVector bu, bv;
    ASSERT_TRUE(tvk_texture_vectors_eval(ray, bu, bv));
    const tvkVector n = ray->N.normalized();
    EXPECT_NEAR(bu.length(), 1.0, 1e-9);
    EXPECT_NEAR(bv.length(), 1.0, 1e-9);
    EXPECT_NEAR(dot(bu, bv), 0.0, 1e-9);
    EXPECT_NEAR(dot(bu, n), 0.0, 1e-9);
    EXPECT_NEAR(dot(bv, n), 0.0, 1e-9);
    // u grows fastest along bu: not at all across it, and at the rate of its gradient along it.
    const double h = 1e-4;
    double u0, v0, u1, v1, u2, v2;
    uv_of(to_object.transform_pos(ray->P), u0, v0);
    uv_of(to_object.transform_pos(ray->P + bu * h), u1, v1);
    uv_of(to_object.transform_pos(ray->P + bv * h), u2, v2);
    EXPECT_NEAR((u2 - u0) / h, 0.0, 1e-6);
    EXPECT_GT((u1 - u0) / h, 0.0);
    EXPECT_GT((v2 - v0) / h, 0.0); // bv turned toward growing v
    // The rate along bu is the largest over directions in the surface.
    const tvkVector other = (bu + bv).normalized();
    double u3, v3;
    uv_of(to_object.transform_pos(ray->P + other * h), u3, v3);
    EXPECT_GT(u1 - u0, u3 - u0);
}

TEST(TextureDeriv, NoCoordinatesNoHitNoAnswer)
{
    Scene_text scene;
    ASSERT_TRUE(scene.load(sheet_scene(false)));
    tvkRay* ray = tvk_get_primary_ray(scene.scene(), 1, tvkRAY_CAMERA);
    float uv[2];
    tvkVector du, dv;
    ASSERT_TRUE(hit_at(ray, 0.4, 0.7));
    EXPECT_FALSE(tvk_texture_and_deriv_eval(ray, uv, du, dv));
    EXPECT_FALSE(tvk_texture_vectors_eval(ray, du, dv));
    EXPECT_FALSE(hit_at(ray, 50.0, 50.0));
    EXPECT_FALSE(tvk_texture_and_deriv_eval(ray, uv, du, dv));
    EXPECT_FALSE(tvk_texture_and_deriv_eval(nullptr, uv, du, dv));
}
