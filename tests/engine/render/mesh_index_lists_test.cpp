// Normals and texture coordinates with index lists of their own reach the render mesh: a quad
// whose corner normals lean apart shades smoothly between them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

// A 2 x 2 quad at y = 0 whose normals lean toward -x on its x = -1 edge and +x on its x = 1
// edge, given through "normal_triangles"; shared positions, two normals.
TEST(MeshIndexLists, OwnNormalIndicesShadeSmooth)
{
    const std::string path = ::testing::TempDir() + "/mesh_index_lists_" + std::to_string(getpid()) + ".bip";
    const std::string text =
        "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
        "camera \"active\" {\n  \"position\" vector 0 4 0\n  \"direction\" vector 0 -1 0\n"
        "  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\n"
        "group \"Scene\" {\n  object \"Quad\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { -1 0 -1  -1 0 1  1 0 1  1 0 -1 }\n"
        "      \"triangles\" int[] { 0 1 2  0 2 3 }\n"
        "      \"normals\" vector[] { -0.5 1 0  0.5 1 0 }\n"
        "      \"normal_triangles\" int[] { 0 0 1  0 1 1 }\n    }\n"
        "    #define material \"Matte\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
        "      id 1\n    }\n  }\n}\n";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path(path.c_str());
    ASSERT_TRUE(render->parse());
    tvkScene* scene = render->scene();
    ASSERT_TRUE(tvk_render_prepare(scene, 32, 32));
    tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
    // Equal-length corner normals interpolate linearly in x: (0.5 x, 1, 0), normalised.
    for (const double x : {-0.75, 0.0, 0.5}) {
        ray->origin = tvkVector(x, 1.0, 0.3);
        ray->direction = tvkVector(0, -1, 0);
        ray->max_length = 1e20;
        ASSERT_TRUE(ray->intersect());
        const tvkVector expected = tvkVector(0.5 * x, 1.0, 0.0).normalized();
        tvkVector n = ray->N;
        n.normalize();
        EXPECT_NEAR(n.x, expected.x, 1e-4) << "x " << x;
        EXPECT_NEAR(n.y, expected.y, 1e-4) << "x " << x;
        EXPECT_NEAR(n.z, 0.0, 1e-4) << "x " << x;
        EXPECT_NEAR(ray->Ng.y, 1.0, 1e-6); // the surface itself stays flat
    }
    tvk_render_state_release(scene);
    tvk_exit(engine, 0);
    std::remove(path.c_str());
}

} // namespace
