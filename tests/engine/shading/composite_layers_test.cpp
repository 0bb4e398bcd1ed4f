// Composites as the material editor writes them: overlays first (the opacity overlay first of
// all when "opacity_map" is 1), the material below last. A label covers by its coverage as a
// stochastic layer choice, so the result is the convex blend; an opacity overlay decides
// whether the surface is there at all, for camera and shadow rays alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/tvk_image_write.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "scene/tvk_object.h"
#include "shading/tvk_shading_state.h"
#include "shading_fixture.h"

namespace
{

// An overlay as the editor writes it: "tvk_advanced" with the picture on "diffuse".
std::string overlay(const std::string& picture, int opacity_mode)
{
    return R"(shader "tvk_advanced" {
        "diffuse" color 0 0 0
        "use_diffuse_map_alpha" bool 1
        "opacity_mode" int )" +
           std::to_string(opacity_mode) + R"(
        sub "diffuse" shader "texture_rgba" { "texture" string ")" +
           picture + R"(" "project" int 2 }
      })";
}

// Camera at z = 5 looking down -Z at a unit square at z = 0 whose material is a composite of
// the given overlays over a diffuse of colour 0.2 0.4 0.6.
std::string scene_text(const std::vector<std::string>& overlays, bool opacity_map)
{
    std::string list;
    for (const std::string& o : overlays)
        list += o + "\n      ";
    return card_scene_head() + R"(    #define material "Card" {
      shader "tvk_composite" {
        "opacity_map" int )" +
           std::string(opacity_map ? "1" : "0") + R"(
        "shaders" shader[] {
          )" +
           list + R"(shader "tvk_diffuse" { "diffuse" color 0.2 0.4 0.6 }
        }
      }
      id 1
    }
  }
}
)";
}

// 1 x 1 pictures of one colour and alpha, written as 8-bit PNG with straight alpha.
void write_picture(const Image_folder& folder, const std::string& name, float r, float g, float b,
                   float alpha)
{
    const float rgba[4] = {r, g, b, alpha};
    ASSERT_TRUE(tvk_image_write(folder.file(name).c_str(), "png", "rgba", tvkFloat_pixels{rgba, 1, 1, 4}));
}

struct Compiled {
    Shading_engine engine;
    tvkRender_scene out;
    tvkSurface_hit hit; // the camera ray's hit at the card's centre, normals toward the camera

    explicit Compiled(const std::string& text)
    {
        EXPECT_TRUE(engine.read(text));
        tvkCompile_settings settings;
        settings.width = settings.height = 32;
        EXPECT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
        EXPECT_TRUE(out.build());
        EXPECT_TRUE(out.intersect({0.1, 0.1, 5}, {0, 0, -1}, 100.0, hit));
        if (hit.ng.z < 0) {
            hit.ng = -hit.ng;
            hit.ns = -hit.ns;
        }
    }
    // The diffuse colour the layer chosen by u shows.
    tvkVectorf layer_colour(float& u) const
    {
        const int chosen = out.choose_layer(hit.material, hit, 0.0, u);
        return out.shading_bsdf(out.material(chosen), hit).diffuse;
    }
};

void expect_colour(const tvkVectorf& seen, const tvkVectorf& expected, const std::string& what,
                   float tolerance = 1e-5f)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(seen[k], expected[k], tolerance) << what << " channel " << k;
}

const tvkVectorf kBelow(0.2f, 0.4f, 0.6f);

} // namespace

// A label of alpha 0 is never chosen, of alpha 1 always; between, it takes exactly its
// coverage's share of u (so the average is the convex blend), and the u handed on is
// uniform again.
TEST(Composite_layers, LabelIsChosenByItsCoverage)
{
    Image_folder folder;
    write_picture(folder, "clear.png", 1, 0, 0, 0);
    write_picture(folder, "solid.png", 1, 0, 0, 1);
    write_picture(folder, "part.png", 1, 0, 0, 77 / 255.f);
    const tvkVectorf red(1, 0, 0);
    {
        Compiled c(scene_text({overlay("clear.png", 1)}, false));
        for (float u : {0.f, 0.5f, 0.99f}) {
            float v = u;
            expect_colour(c.layer_colour(v), kBelow, "alpha 0");
            EXPECT_NEAR(v, u, 1e-6f);
        }
    }
    {
        Compiled c(scene_text({overlay("solid.png", 1)}, false));
        for (float u : {0.f, 0.5f, 0.99f}) {
            float v = u;
            expect_colour(c.layer_colour(v), red, "alpha 1");
            EXPECT_NEAR(v, u, 1e-6f);
        }
    }
    {
        Compiled c(scene_text({overlay("part.png", 1)}, false));
        const float coverage = 77 / 255.f;
        float below_u = 0.6f, label_u = 0.15f;
        expect_colour(c.layer_colour(label_u), red, "inside the coverage");
        EXPECT_NEAR(label_u, 0.15f / coverage, 1e-5f);
        expect_colour(c.layer_colour(below_u), kBelow, "past the coverage");
        EXPECT_NEAR(below_u, (0.6f - coverage) / (1 - coverage), 1e-5f);
        // Mean over evenly spread u: the blend by coverage.
        tvkVectorf mean;
        const int n = 10000;
        for (int i = 0; i < n; ++i) {
            float u = (i + 0.5f) / n;
            mean += c.layer_colour(u) / float(n);
        }
        // (within the midpoint rule's step of 1 / n)
        expect_colour(mean, red * coverage + kBelow * (1 - coverage), "blend", 1e-4f);
    }
    // Two labels: the first (topmost) takes its share first, the second its share of the rest.
    {
        Compiled c(scene_text({overlay("part.png", 1), overlay("solid.png", 1)}, false));
        float u = 0.9f;
        const int chosen = c.out.choose_layer(c.hit.material, c.hit, 0.0, u);
        EXPECT_NE(chosen, c.hit.material); // the second label covers all the first leaves
    }
}

// Opacity modes of an overlay: its alpha, its colour, its inverse colour; without the map's
// alpha the overlay covers wherever its picture lies.
TEST(Composite_layers, OpacityModesSetThePresence)
{
    Image_folder folder;
    write_picture(folder, "grey.png", 1, 1, 1, 0.25f); // alpha 64/255 after 8-bit rounding
    const double alpha = std::round(0.25 * 255) / 255.0;
    struct Case {
        int mode;
        double presence;
    } cases[] = {{1, alpha}, {2, alpha}, {3, 1 - alpha}};
    for (const Case& k : cases) {
        Compiled c(scene_text({overlay("grey.png", k.mode)}, true));
        EXPECT_NEAR(c.out.presence(c.hit.material, c.hit), k.presence, 1e-5) << "mode " << k.mode;
        // Light from z = 5 to z = -5 crosses the card once.
        EXPECT_NEAR(c.out.transmittance({0.1, 0.1, 5}, {0, 0, -1}, 10.0), 1 - k.presence, 1e-5) << k.mode;
    }
}

// Camera rays pass a fully transparent opacity overlay as if the card were not there, and a
// fully opaque one shows the card; shadow rays do alike.
TEST(Composite_layers, TransparentSurfacePassesCameraAndShadowRays)
{
    Image_folder folder;
    write_picture(folder, "clear.png", 1, 1, 1, 0);
    write_picture(folder, "solid.png", 1, 1, 1, 1);
    for (bool clear : {true, false}) {
        Compiled c(scene_text({overlay(clear ? "clear.png" : "solid.png", 1)}, true));
        std::vector<float> sky(8 * 4 * 3, 0.5f);
        c.out.set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), 8, 4));
        ASSERT_TRUE(c.out.build());
        EXPECT_NEAR(c.out.transmittance({0.1, 0.1, 5}, {0, 0, -1}, 10.0), clear ? 1.f : 0.f, 1e-6f);
        tvkPath_settings settings;
        settings.max_depth = 1;
        tvkPath_tracer tracer(c.out, settings);
        tvkRandom random;
        float alpha = -1.f;
        tvkVectorf mean;
        const int n = 256;
        for (int i = 0; i < n; ++i)
            mean += tracer.radiance({0.1, 0.1, 5}, {0, 0, -1}, random, &alpha) / float(n);
        if (clear) {
            expect_colour(mean, {0.5f, 0.5f, 0.5f}, "through the card"); // the sky, exactly
            EXPECT_EQ(alpha, 0.f);
        } else {
            // The diffuse card lit by the sky above it: albedo x sky.
            EXPECT_EQ(alpha, 1.f);
            EXPECT_NEAR(mean.x, 0.2f * 0.5f, 0.01f);
            EXPECT_NEAR(mean.z, 0.6f * 0.5f, 0.03f);
        }
    }
}

// A base material whose colour map's alpha is its presence ("use_diffuse_map_alpha"): a
// cut-out. Without the flag the picture lies over the material's colour and the surface is
// whole.
TEST(Composite_layers, DiffuseMapAlphaCutsTheSurface)
{
    Image_folder folder;
    write_picture(folder, "quarter.png", 1, 0, 0, 64 / 255.f);
    for (bool cut : {true, false}) {
        const std::string text = card_scene_head() + R"(    #define material "Card" {
      shader "tvk_advanced" {
        "diffuse" color 0 0 1
        "use_diffuse_map_alpha" bool )" +
                                 std::string(cut ? "1" : "0") + R"(
        "opacity_mode" int 1
        sub "diffuse" shader "texture_rgba" { "texture" string "quarter.png" "project" int 2 }
      }
      id 1
    }
  }
}
)";
        Compiled c(text);
        const float alpha = 64 / 255.f;
        EXPECT_NEAR(c.out.presence(c.hit.material, c.hit), cut ? alpha : 1.f, 1e-6f) << cut;
        EXPECT_NEAR(c.out.transmittance({0.1, 0.1, 5}, {0, 0, -1}, 10.0), cut ? 1 - alpha : 0.f, 1e-6f)
            << cut;
        const tvkVectorf colour = c.out.shading_bsdf(c.out.material(c.hit.material), c.hit).diffuse;
        if (cut)
            expect_colour(colour, {1, 0, 0}, "straight colour of the cut-out");
        else
            expect_colour(colour, {alpha, 0, 1 - alpha}, "label over the blue");
    }
}

// A fade shows the object's next material, present by the opacity its fade animations give
// the object: 0 lets every ray through, 1 is the material itself, between by that share.
TEST(Composite_layers, FadeMakesTheObjectPartlyPresent)
{
    const std::string text = card_scene_head() + R"(    #define material "Fade" { shader "tvk_fade" { } id 5 }
    #define material "Under" { shader "tvk_diffuse" { "diffuse" color 0.2 0.4 0.6 } id 6 }
  }
}
)";
    for (float opacity : {0.f, 0.3f, 1.f}) {
        Shading_engine engine;
        ASSERT_TRUE(engine.read(text));
        tvkObject* card = tvk_object_from_id(engine.scene(), 4096);
        ASSERT_NE(card, nullptr);
        tvk_scene_shading(engine.scene())->opacity[card] = opacity;
        tvkRender_scene out;
        tvkCompile_settings settings;
        ASSERT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
        ASSERT_TRUE(out.build());
        tvkSurface_hit hit;
        ASSERT_TRUE(out.intersect({0.1, 0.1, 5}, {0, 0, -1}, 100.0, hit));
        EXPECT_NEAR(out.presence(hit.material, hit), opacity, 1e-6f);
        EXPECT_NEAR(out.transmittance({0.1, 0.1, 5}, {0, 0, -1}, 10.0), 1.f - opacity, 1e-6f);
        float u = 0.5f;
        const int shown = out.choose_layer(hit.material, hit, 0.0, u);
        expect_colour(out.shading_bsdf(out.material(shown), hit).diffuse, kBelow,
                      "the object's own material");
    }
}

// A label or opacity overlay whose map is a procedural: the pattern has no extent and no
// alpha, so it covers everywhere (modes 0 and 1), or by its colour's luminance (2) or one
// minus it (3). Its colour is the pattern's at the hit: a red-to-blue ramp along x is
// 0.9 red + 0.1 blue at x = 0.1.
TEST(Composite_layers, ProceduralOverlaysCoverEverywhereOrByTheirColour)
{
    auto procedural_overlay = [](int use_alpha, int mode) {
        return R"(shader "tvk_advanced" {
        "diffuse" color 0 0 0
        "use_diffuse_map_alpha" bool )" +
               std::to_string(use_alpha) + R"(
        "opacity_mode" int )" +
               std::to_string(mode) + R"(
        sub "diffuse" shader "tvk_color_gradient" { "color1" color 1 0 0 "color2" color 0 0 1 "direction" int 0 }
      })";
    };
    const tvkVectorf ramp(0.9f, 0.f, 0.1f);
    const double luminance = 0.2126 * 0.9 + 0.0722 * 0.1;
    // As a label: chosen for every u, the ramp's colour shown, u handed on unchanged.
    {
        Compiled c(scene_text({procedural_overlay(0, 0)}, false));
        for (float u : {0.f, 0.5f, 0.99f}) {
            float v = u;
            expect_colour(c.layer_colour(v), ramp, "procedural label");
            EXPECT_NEAR(v, u, 1e-6f);
        }
    }
    // As the opacity overlay: presence by mode, for camera and shadow rays alike.
    struct Case {
        int use_alpha, mode;
        double presence;
    } cases[] = {{0, 0, 1.0}, {1, 1, 1.0}, {1, 2, luminance}, {1, 3, 1 - luminance}};
    for (const Case& k : cases) {
        Compiled c(scene_text({procedural_overlay(k.use_alpha, k.mode)}, true));
        EXPECT_NEAR(c.out.presence(c.hit.material, c.hit), k.presence, 1e-5) << "mode " << k.mode;
        EXPECT_NEAR(c.out.transmittance({0.1, 0.1, 5}, {0, 0, -1}, 10.0), 1 - k.presence, 1e-5) << k.mode;
        float u = 0.5f;
        expect_colour(c.layer_colour(u), kBelow, "below the opacity overlay");
    }
}
