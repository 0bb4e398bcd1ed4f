// A bump wrapper in a scene: its normal map is read as data (no colour decoding) and bends the
// normal of the surface it wraps, whose own colour map still applies.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "shading_fixture.h"

namespace
{

// A card whose plastic (grey colour map) is wrapped by a normal map "normals.ppm", planar
// along z over the unit square.
const char* const kCardText = R"(group "Scene" {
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

struct Card {
    Shading_engine engine;
    tvkRender_scene out;
    tvkSurface_hit hit; // at (x, y)

    explicit Card(double x = 0.1, double y = 0.1)
    {
        EXPECT_TRUE(engine.read(kCardText));
        tvkCompile_settings settings;
        settings.width = 16;
        settings.height = 16;
        EXPECT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
        EXPECT_TRUE(out.build());
        EXPECT_TRUE(out.intersect({x, y, 5}, {0, 0, -1}, 100.0, hit));
    }
};

} // namespace

TEST(Bump_maps, NormalMapInABumpWrapperBendsTheWrappedSurface)
{
    Image_folder folder;
    const unsigned char normal[3] = {191, 128, 255}; // tangent-space (0.498, 0.004, 1) as data
    folder.write_ppm("normals.ppm", 2, 2, normal);
    const unsigned char grey[3] = {128, 128, 128};
    folder.write_ppm("grey.ppm", 2, 2, grey);
    Card card;
    tvkRender_scene& out = card.out;
    const tvkSurface_hit& hit = card.hit;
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

// The shading footprint reaches the normal map: columns leaning +x and -x by the same amount
// bend the normal one way or the other when read sharply, and average to the normal's own
// direction when the footprint covers the whole picture.
TEST(Bump_maps, WideFootprintAveragesTheNormalMap)
{
    Image_folder folder;
    {
        const unsigned char columns[12] = {191, 128, 255, 64, 128, 255, 191, 128, 255, 64, 128, 255};
        std::ofstream picture(folder.file("normals.ppm"), std::ios::binary);
        picture << "P6\n2 2\n255\n";
        picture.write(reinterpret_cast<const char*>(columns), sizeof columns);
    }
    const unsigned char grey[3] = {128, 128, 128};
    folder.write_ppm("grey.ppm", 2, 2, grey);
    Card card(0.25, 0.25);
    const tvkRender_material& m = card.out.material(card.hit.material);
    const double x = 191.0 / 255.0 * 2 - 1, y = 128.0 / 255.0 * 2 - 1;
    // (0.25, 0.25) is the left column's centre: leaning +x.
    EXPECT_NEAR(card.out.bumped_normal(m, card.hit, {0, 0, 1}).x, x / std::sqrt(x * x + y * y + 1), 1e-3);
    // Over the whole picture: the columns' mean, (127.5/255 * 2 - 1, y, 1), within the byte
    // the 8-bit pyramid rounds it to.
    const tvkVector wide = card.out.bumped_normal(m, card.hit, {0, 0, 1}, 2.0);
    const double mean_x = 127.5 / 255.0 * 2 - 1;
    EXPECT_NEAR(wide.x, mean_x / std::sqrt(mean_x * mean_x + y * y + 1), 1.01 / 255);
    EXPECT_NEAR(wide.y, y / std::sqrt(mean_x * mean_x + y * y + 1), 1e-4);
}
