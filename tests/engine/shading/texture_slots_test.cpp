// Image maps as a scene names them: the parameters the material editor writes by name reach
// the render set-up, and a map that is disabled or whose picture cannot be read gives its
// "default_color".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_scene_compiler.h"
#include "shading_fixture.h"

namespace
{

// A camera at z = 5 looking down -Z at a unit square at z = 0 (x, y in [-0.5, 0.5]) whose
// white base colour carries the map with the given parameter lines.
std::string scene_text(const std::string& map_type, const std::string& map_parameters)
{
    return card_scene_head("#define shader \"map\" \"" + map_type + "\" { " + map_parameters + " }\n") +
           R"(    #define material "Card" {
      shader "tvk_plastic" {
        "diffuse" color 1 1 1
        sub "diffuse" shader use "map"
      }
      id 1
    }
  }
}
)";
}

// The card's diffuse colour at (x, y) as the tracer shades it.
tvkVectorf card_colour(const std::string& text, double x = 0.1, double y = 0.1)
{
    Shading_engine engine;
    EXPECT_TRUE(engine.read(text));
    tvkRender_scene out;
    tvkCompile_settings settings;
    settings.width = settings.height = 64;
    EXPECT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    EXPECT_TRUE(out.build());
    tvkSurface_hit hit;
    if (!out.intersect({x, y, 5}, {0, 0, -1}, 100.0, hit)) {
        ADD_FAILURE() << "the ray misses the card";
        return {};
    }
    return out.shading_bsdf(out.material(hit.material), hit).diffuse;
}

void expect_colour(const tvkVectorf& seen, const tvkVectorf& expected, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(seen[k], expected[k], 1e-5f) << what << " channel " << k;
}

} // namespace

TEST(Texture_slots, DisabledOrMissingPictureGivesTheDefaultColour)
{
    Image_folder folder;
    const float red[3] = {1.f, 0.f, 0.f};
    folder.write_pfm("red.pfm", 2, 2, red);
    const std::string fallback = R"("default_color" color 0.2 0.4 0.6 "project" int 2 )";
    const tvkVectorf expected(0.2f, 0.4f, 0.6f);
    for (const char* type : {"texture_rgb", "texture_rgba"}) {
        SCOPED_TRACE(type);
        expect_colour(card_colour(scene_text(type, fallback + R"("texture" string "red.pfm")")), {1, 0, 0},
                      "shown");
        expect_colour(
            card_colour(scene_text(type, fallback + R"("texture" string "red.pfm" "disabled" bool 1)")),
            expected, "disabled");
        expect_colour(card_colour(scene_text(type, fallback + R"("texture" string "no such picture.png")")),
                      expected, "missing");
        expect_colour(card_colour(scene_text(type, fallback)), expected, "no file named");
    }
    // A corrupt file counts as missing.
    Image_folder broken;
    {
        std::FILE* f = std::fopen(broken.file("broken.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\x89PNG\r\n\x1a\nnot really", f);
        std::fclose(f);
    }
    expect_colour(card_colour(scene_text("texture_rgb", fallback + R"("texture" string "broken.png")")),
                  expected, "corrupt");
    // So does a picture too large to render (refused from its header).
    broken.write_png_header("huge.png", 20000, 20000);
    expect_colour(card_colour(scene_text("texture_rgb", fallback + R"("texture" string "huge.png")")),
                  expected, "too large");
}

// Every adjustment and placement parameter is read by its name. A 2 x 1 picture: grey 0.8 on
// the left half of each repeat, black on the right.
TEST(Texture_slots, ParametersAreReadByName)
{
    Image_folder folder;
    folder.write_pfm_pixels("halves.pfm", 2, 1, {0.8f, 0.8f, 0.8f, 0.f, 0.f, 0.f});
    const std::string base =
        R"("texture" string "halves.pfm" "project" int 2 "default_color" color 0.5 1 0.25 )";
    struct Case {
        const char* what;
        std::string parameters;
        double x;
        tvkVectorf expected;
    } cases[] = {
        {"left texel", "", 0.25, {0.8f, 0.8f, 0.8f}},
        {"right texel", "", 0.75 - 1.0, {0.f, 0.f, 0.f}},
        {"color_scale", R"("color_scale" float 0.5)", 0.25, {0.4f, 0.4f, 0.4f}},
        {"contrast", R"("contrast" float 1.5)", 0.25, {0.95f, 0.95f, 0.95f}},
        {"modulate", R"("modulate" bool 1)", 0.25, {0.4f, 0.8f, 0.2f}},
        {"shift_u", R"("shift_u" float 0.5)", 0.25, {0.f, 0.f, 0.f}},
        {"scale_u negative", R"("scale_u" float -1)", 0.25, {0.f, 0.f, 0.f}},
        {"transform_obj_to_uv",
         R"("transform_obj_to_uv" matrix 1 0 0 0  0 1 0 0  0 0 1 0  0.5 0 0 1)",
         0.25,
         {0.f, 0.f, 0.f}},
        {"two_sided off, seen from the front", R"("two_sided" bool 0)", 0.25, {0.8f, 0.8f, 0.8f}},
        {"wrap off outside", R"("wrap" bool 0)", -0.25, {0.5f, 1.f, 0.25f}},
    };
    for (const Case& c : cases)
        expect_colour(card_colour(scene_text("texture_rgb", base + c.parameters), c.x, 0.25), c.expected,
                      c.what);
}

// A procedural texture on the colour and in a bump wrapper's "bumpmap", read by name: a ramp
// along texture-space x (moved half a unit by its placement) colours the card by x and, as a
// height (the gradient has no "bump_height" of its own: 0.1), tilts its normal by atan(0.1).
TEST(Texture_slots, ProceduralsOnTheColourAndInTheBumpSlot)
{
    const std::string ramp =
        R"("tvk_color_gradient" { "color1" color 0 0 0 "color2" color 1 0.5 0.25 "direction" int 0
        "transform_obj_to_uv" matrix 1 0 0 0  0 1 0 0  0 0 1 0  0.5 0 0 1 })";
    const std::string text = card_scene_head() + R"(    #define material "Card" {
      shader "tvk_bumpmap" {
        "bumpmap" shader )" + ramp +
                             R"(
        "shader" shader "tvk_plastic" {
          "diffuse" color 1 1 1
          sub "diffuse" shader )" +
                             ramp + R"(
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
    settings.width = settings.height = 64;
    ASSERT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    ASSERT_TRUE(out.build());
    tvkSurface_hit hit;
    ASSERT_TRUE(out.intersect({0.1, 0.2, 5}, {0, 0, -1}, 100.0, hit));
    const tvkRender_material& m = out.material(hit.material);
    expect_colour(out.shading_bsdf(m, hit).diffuse, {0.6f, 0.3f, 0.15f}, "ramp colour");
    const tvkVector bent = out.bumped_normal(m, hit, {0, 0, 1});
    EXPECT_NEAR(bent.x, -0.1 / std::sqrt(1.01), 1e-4);
    EXPECT_NEAR(bent.y, 0.0, 1e-6);
}

// Leather's own grain: colours between "color2" (creases) and "color1" (tops) that reach
// both, and a bumped normal, across a card of a few cells.
TEST(Texture_slots, LeatherHasItsGrain)
{
    const std::string text = card_scene_head() + R"(    #define material "Card" {
      shader "tvk_leather" { "color1" color 0.8 0.4 0.2 "color2" color 0.2 0.1 0.05 "scale" float 0.5
                             "bumpiness" float 1 }
      id 1
    }
  }
}
)";
    Shading_engine engine;
    ASSERT_TRUE(engine.read(text));
    tvkRender_scene out;
    tvkCompile_settings settings;
    ASSERT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    ASSERT_TRUE(out.build());
    float low = 1.f, high = 0.f;
    double most_tilt = 0.0;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            tvkSurface_hit hit;
            ASSERT_TRUE(out.intersect({-0.49 + i * 0.0245, -0.49 + j * 0.0245, 5}, {0, 0, -1}, 100.0, hit));
            const tvkRender_material& m = out.material(hit.material);
            const tvkVectorf c = out.shading_bsdf(m, hit).diffuse;
            EXPECT_GE(c.x, 0.2f - 1e-6f);
            EXPECT_LE(c.x, 0.8f + 1e-6f);
            EXPECT_NEAR(c.y, c.x * 0.5f, 1e-5f); // every mix of the two keeps their ratio
            low = std::min(low, c.x);
            high = std::max(high, c.x);
            const tvkVector n = out.bumped_normal(m, hit, {0, 0, 1});
            most_tilt = std::max(most_tilt, std::hypot(n.x, n.y));
        }
    EXPECT_LT(low, 0.3f);
    EXPECT_GT(high, 0.7f);
    EXPECT_GT(most_tilt, 0.05);
}

// Camera rays of the tracing API are filtered to their pixel: a card whose one-texel checker
// is far finer than a pixel shows its mean grey at every pixel, not the texel that happens to
// lie under the pixel's centre.
TEST(Texture_slots, CameraRaysSeeTexturesFilteredToTheirPixel)
{
    Image_folder folder;
    const int n = 256;
    std::vector<float> checks;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            checks.insert(checks.end(), 3, float((x + y) % 2));
    folder.write_pfm_pixels("checks.pfm", n, n, checks);
    const float white[3] = {1.f, 1.f, 1.f};
    folder.write_pfm("sky.pfm", 8, 4, white);
    std::string text = scene_text("texture_rgb", R"("texture" string "checks.pfm" "project" int 2)");
    text.replace(text.find("  transform 1 0 0 0"), 0,
                 "  \"reflection map\" shader \"rtrt_environment\" { \"environment\" string \"sky.pfm\" }\n");
    text.replace(text.find("shader \"tvk_plastic\""), std::string("shader \"tvk_plastic\"").size(),
                 "shader \"tvk_diffuse\"");
    Shading_engine engine;
    ASSERT_TRUE(engine.read(text));
    ASSERT_TRUE(tvk_render_prepare(engine.scene(), 16, 16));
    tvkRay* ray = tvk_get_primary_ray(engine.scene(), 1, tvkRAY_CAMERA);
    ASSERT_NE(ray, nullptr);
    for (int x : {7, 8}) {
        double sum = 0.0;
        const int samples = 256;
        for (int i = 0; i < samples; ++i) {
            float rgb[3];
            ASSERT_TRUE(ray->trace_primary(rgb, x, 8, 0.5, 0.5));
            sum += rgb[1];
        }
        EXPECT_NEAR(sum / samples, 0.5, 0.08) << "pixel " << x; // white sky x mean albedo
    }
    tvk_render_state_release(engine.scene());
}

// Procedurals are filtered to the camera ray's pixel too: a twill of tows far finer than a
// pixel shows its mean at a fixed point of every pixel. Each tow of a "tvk_carbon" weave lies
// along s or t by turns (half and half) and shows f = sin(pi x) across it, times 1 or 0.35:
// the mean of f is (1 + 0.35) / 2 x 2 / pi, and the colour 1 - f on a white-lit diffuse card.
TEST(Texture_slots, CameraRaysSeeProceduralsFilteredToTheirPixel)
{
    Image_folder folder;
    const float white[3] = {1.f, 1.f, 1.f};
    folder.write_pfm("sky.pfm", 8, 4, white);
    std::string text = card_scene_head() + R"(    #define material "Card" {
      shader "tvk_diffuse" {
        "diffuse" color 1 1 1
        sub "diffuse" shader "tvk_carbon" { "color_1" color 1 1 1 "color_2" color 0 0 0 "uvmap_projection" int 2
          "uvmap_scale_u" float 0.0005 "uvmap_scale_v" float 0.0005 }
      }
      id 1
    }
  }
}
)";
    text.replace(text.find("  transform 1 0 0 0"), 0,
                 "  \"reflection map\" shader \"rtrt_environment\" { \"environment\" string \"sky.pfm\" }\n");
    Shading_engine engine;
    ASSERT_TRUE(engine.read(text));
    ASSERT_TRUE(tvk_render_prepare(engine.scene(), 16, 16));
    tvkRay* ray = tvk_get_primary_ray(engine.scene(), 1, tvkRAY_CAMERA);
    ASSERT_NE(ray, nullptr);
    const double mean = 1.0 - 1.35 / 3.14159265358979323846;
    for (int x : {7, 8}) {
        double sum = 0.0;
        const int samples = 64;
        for (int i = 0; i < samples; ++i) {
            float rgb[3];
            ASSERT_TRUE(ray->trace_primary(rgb, x, 8, 0.5, 0.5));
            sum += rgb[1];
        }
        EXPECT_NEAR(sum / samples, mean, 0.03) << "pixel " << x;
    }
    tvk_render_state_release(engine.scene());
}

// An 8-bit label file stays 8-bit in the compiled scene: 4 bytes a texel over its pyramid (a
// 2 x 2 picture has 4 + 1 texels), and the card shows the label's decoded colour over its own
// white by the label's coverage.
TEST(Texture_slots, EightBitLabelIsKeptEightBit)
{
    Image_folder folder;
    const uint8_t texel[4] = {200, 100, 50, 128};
    std::vector<float> pixels;
    for (int i = 0; i < 4; ++i)
        for (uint8_t b : texel)
            pixels.push_back(float(b) / 255.f);
    ASSERT_TRUE(tvk_image_write(folder.file("label.png").c_str(), "png", "rgba", {pixels.data(), 2, 2, 4}));
    const std::string text = scene_text("texture_rgba", R"("texture" string "label.png" "project" int 2)");
    Shading_engine engine;
    ASSERT_TRUE(engine.read(text));
    tvkRender_scene out;
    tvkCompile_settings settings;
    settings.width = settings.height = 64;
    ASSERT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    ASSERT_TRUE(out.build());
    tvkSurface_hit hit;
    ASSERT_TRUE(out.intersect({0.1, 0.1, 5}, {0, 0, -1}, 100.0, hit));
    const tvkRender_material& material = out.material(hit.material);
    ASSERT_GE(material.colour_texture, 0);
    EXPECT_EQ(out.texture(material.colour_texture).memory_bytes(), size_t(5 * 4));
    const float a = 128.f / 255.f;
    const tvkVectorf expected(tvk_srgb_to_linear(200.f / 255.f) * a + (1 - a),
                              tvk_srgb_to_linear(100.f / 255.f) * a + (1 - a),
                              tvk_srgb_to_linear(50.f / 255.f) * a + (1 - a));
    expect_colour(out.shading_bsdf(material, hit).diffuse, expected, "label over white");
}
