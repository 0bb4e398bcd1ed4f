// A bump wrapper in a scene: its normal map is read as data (no colour decoding) and bends the
// normal of the surface it wraps, whose own colour map still applies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "shading_fixture.h"

TEST(Bump_maps, NormalMapInABumpWrapperBendsTheWrappedSurface)
{
    Image_folder folder;
    const unsigned char normal[3] = {191, 128, 255}; // tangent-space (0.498, 0.004, 1) as data
    folder.write_ppm("normals.ppm", 2, 2, normal);
    const unsigned char grey[3] = {128, 128, 128};
    folder.write_ppm("grey.ppm", 2, 2, grey);
    const std::string text = R"(group "Scene" {
  object "Card" {
    id 4096
    geometry "triangles" {
      "vertices" point[] { -0.5 -0.5 0  0.5 -0.5 0  0.5 0.5 0  -0.5 0.5 0 }
      "triangles" int[] { 0 1 2  0 2 3 }
    }
    #define material "Card" {
      shader "tvk_bumpmap" {
        "bumpmap" shader "texture_normalmap_normal" { "texture" string "normals.ppm" "project" int 2 }
        "shader" shader "tvk_plastic" {
          "diffuse" color 1 1 1
          sub "diffuse" shader "texture_rgb" { "texture" string "grey.ppm" "project" int 2 }
        }
      }
      id 1
    }
  }
}
)";
    Shading_engine engine;
    ASSERT_TRUE(engine.read(text));
    tvkRender_scene out;
    tvkCompile_settings settings;
    settings.width = 16;
    settings.height = 16;
    ASSERT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    ASSERT_TRUE(out.build());
    tvkSurface_hit hit;
    ASSERT_TRUE(out.intersect({0.1, 0.1, 5}, {0, 0, -1}, 100.0, hit));
    const tvkRender_material& m = out.material(hit.material);
    ASSERT_GE(m.bump_texture, 0);
    EXPECT_TRUE(m.bump_is_normal_map);
    // The wrapped plastic's colour map: 8-bit 128 decoded as colour.
    EXPECT_NEAR(out.shading_bsdf(m, hit).diffuse.y, std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4), 1e-4);
    // Planar along z: s grows with x, so the normal leans toward +x by (191/255 * 2 - 1).
    const tvkVector bent = out.bumped_normal(m, hit, {0, 0, 1});
    const double x = 191.0 / 255.0 * 2 - 1, y = 128.0 / 255.0 * 2 - 1;
    const double length = std::sqrt(x * x + y * y + 1);
    EXPECT_NEAR(bent.x, x / length, 1e-4);
    EXPECT_NEAR(bent.y, y / length, 1e-4);
    EXPECT_NEAR(bent.z, 1 / length, 1e-4);
}
