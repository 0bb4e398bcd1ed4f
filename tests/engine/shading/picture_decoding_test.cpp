// Pictures that feed light or colour decode alike wherever they are used: the render set-up's
// textures, backplate and environment, and the realtime camera shader's environment. An 8-bit
// mid grey (128) is sRGB-encoded and stands for linear 0.2158605; a float 0.2158605 is that
// value already.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/tvk_image_write.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"
#include "base/tvk_ray.h"
#include "shading_fixture.h"

namespace
{

const double kMidGreyLinear = std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4); // the sRGB curve at 128

// A camera at z = 5 looking down -Z with the environment and backplate named, and a unit
// square at z = 0 facing it whose base colour is the named texture.
std::string scene_text(const std::string& environment, const std::string& backplate,
                       const std::string& texture)
{
    return R"(camera "active" {
  "position" vector 0 0 5
  "direction" vector 0 0 -1
  "up" vector 0 1 0
  "fov" float 45
  "reflection map" shader "rtrt_environment" {
    "environment" string ")" +
           environment + R"("
    "backplate" string ")" +
           backplate + R"("
  }
  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 0 5 1
}
#define shader "label" "texture_rgba" { "texture" string ")" +
           texture + R"(" "project" int 2 }
group "Scene" {
  id 4100
  object "Card" {
    id 4096
    geometry "triangles" {
      "vertices" point[] { -0.5 -0.5 0  0.5 -0.5 0  0.5 0.5 0  -0.5 0.5 0 }
      "triangles" int[] { 0 1 2  0 2 3 }
    }
    #define material "Card" {
      shader "tvk_plastic" {
        "diffuse" color 1 1 1
        sub "diffuse" shader use "label"
      }
      id 1
    }
  }
}
)";
}

struct Seen {
    tvkVectorf environment, backplate, texture;
    float realtime_environment[3] = {};
};

// Compiles the scene and reads what the tracer would see: the environment straight up, the
// backplate at the image corner, the card's colour at (card_x, 0); and the realtime shader's
// environment lookup straight up.
Seen render_set_up(const Shading_engine& engine, const std::string& text, double card_x = 0.0)
{
    Seen seen;
    EXPECT_TRUE(engine.read(text));
    tvkRender_scene out;
    tvkCompile_settings settings;
    settings.width = 64;
    settings.height = 64;
    EXPECT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    EXPECT_TRUE(out.build());
    if (out.environment())
        seen.environment = out.environment()->lookup({0, 1, 0});
    tvkVector o, d;
    out.camera().generate(1, 1, 0.5f, 0.5f, o, d);
    EXPECT_TRUE(out.backplate_lookup(o, d, seen.backplate));
    tvkSurface_hit hit;
    if (out.intersect({card_x, 0, 5}, {0, 0, -1}, 100.0, hit))
        seen.texture = out.shading_bsdf(out.material(hit.material), hit).diffuse;
    else
        ADD_FAILURE() << "the ray misses the card";

    tvkCamera* camera = tvk_camera_get(engine.scene());
    tvkShader* shader = camera ? camera->environment : nullptr;
    tvkRay ray;
    ray.scene = engine.scene();
    ray.direction = {0, 1, 0};
    EXPECT_NE(shader ? tvk_call_info_shader(&ray, shader, 703, seen.realtime_environment) : 0, 0);
    return seen;
}

void expect_all(const Seen& seen, double value, double tolerance)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(seen.environment[k], value, tolerance) << "environment " << k;
        EXPECT_NEAR(seen.backplate[k], value, tolerance) << "backplate " << k;
        EXPECT_NEAR(seen.texture[k], value, tolerance) << "texture " << k;
        EXPECT_NEAR(seen.realtime_environment[k], value, tolerance) << "realtime environment " << k;
    }
}

} // namespace

TEST(Picture_decoding, EightBitMidGreyAndItsLinearFloatRenderAlike)
{
    Image_folder folder;
    const unsigned char grey[3] = {128, 128, 128};
    folder.write_ppm("grey8.ppm", 4, 2, grey);
    const float linear[3] = {float(kMidGreyLinear), float(kMidGreyLinear), float(kMidGreyLinear)};
    folder.write_pfm("greyf.pfm", 4, 2, linear);
    {
        Shading_engine engine;
        SCOPED_TRACE("8-bit");
        expect_all(render_set_up(engine, scene_text("grey8.ppm", "grey8.ppm", "grey8.ppm")), kMidGreyLinear,
                   1e-5);
    }
    {
        Shading_engine engine;
        SCOPED_TRACE("float");
        expect_all(render_set_up(engine, scene_text("greyf.pfm", "greyf.pfm", "greyf.pfm")), kMidGreyLinear,
                   1e-5);
    }
}

// The same soft-edged label as an 8-bit PNG (straight colour) and as an EXR (premultiplied
// linear colour), laid over a white card: the card shows the same colours, the label over white
// by its coverage.
TEST(Picture_decoding, LabelFromPngOrExrColoursTheCardAlike)
{
    Image_folder folder;
    const int w = 4, h = 1;
    const float colour[3] = {200 / 255.f, 60 / 255.f, 30 / 255.f};
    const float alphas[w] = {255 / 255.f, 128 / 255.f, 20 / 255.f, 0.f};
    auto linear = [](float v) { return float(std::pow((v + 0.055) / 1.055, 2.4)); };
    std::vector<float> straight, premultiplied;
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) {
            straight.push_back(k < 3 ? colour[k] : alphas[i]);
            premultiplied.push_back(k < 3 ? linear(colour[k]) * alphas[i] : alphas[i]);
        }
    ASSERT_TRUE(tvk_image_write(folder.file("label.png").c_str(), "png", "rgba",
                                tvkFloat_pixels{straight.data(), w, h, 4}));
    ASSERT_TRUE(tvk_image_write(folder.file("label.exr").c_str(), "exr", "rgba",
                                tvkFloat_pixels{premultiplied.data(), w, h, 4}));
    const float plate[3] = {1.f, 1.f, 1.f};
    folder.write_pfm("white.pfm", 2, 2, plate);
    // The card spans x in [-0.5, 0.5]; planar projection along z puts texel i's centre at
    // x = (i + 0.5) / 4, less one unit past the card's edge (the picture repeats every unit).
    for (int i = 0; i < w; ++i) {
        const double x = (i + 0.5) / w - (i >= w / 2 ? 1.0 : 0.0);
        tvkVectorf from_png, from_exr;
        {
            Shading_engine engine;
            from_png = render_set_up(engine, scene_text("white.pfm", "white.pfm", "label.png"), x).texture;
        }
        {
            Shading_engine engine;
            from_exr = render_set_up(engine, scene_text("white.pfm", "white.pfm", "label.exr"), x).texture;
        }
        for (int k = 0; k < 3; ++k) {
            const double over_white = (1.0 - alphas[i]) + linear(colour[k]) * alphas[i];
            EXPECT_NEAR(from_png[k], over_white, 1e-5) << "texel " << i << " channel " << k;
            EXPECT_NEAR(from_exr[k], from_png[k], 1e-5) << "texel " << i << " channel " << k;
        }
    }
}
