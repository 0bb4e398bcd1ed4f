// The backplate's gamma and brightness (camera shader codes 8200 and 8201) against the image's
// tone. The image shows radiance x as (b x)^(1/g); a backplate with gamma G and brightness B
// shows as (B p)^(1/G), p being how the picture shows under the default tone (v^(1/2.2) of its
// linear value v). So 1 and 1 keep the picture's look whatever the image's tone, and the image's
// own values (what the render front end hands over for a backplate that is not fixed) give it
// the image's adjustment once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/tvk_ray.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "scene/tvk_camera.h"
#include "shading/tvk_camera_shader.h"
#include "shading/tvk_camera_shader_codes.h"
#include "shading_fixture.h"

namespace
{

const double kMidGrey = std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4); // 8-bit 128, linear

std::string scene_text()
{
    return R"(camera "active" {
  "position" vector 0 0 5
  "direction" vector 0 0 -1
  "up" vector 0 1 0
  "fov" float 45
  "reflection map" shader "rtrt_environment" {
    "backplate" string "grey8.ppm"
  }
  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 0 5 1
}
)";
}

struct Case {
    const char* what;
    float backplate_gamma, backplate_brightness; // handed with 8200 and 8201
    float image_gamma, image_brightness;         // the image's tone
};

// What the compiled backplate shows on screen at the image's corner.
double shown(const Case& c)
{
    Image_folder folder;
    const unsigned char grey[3] = {128, 128, 128};
    folder.write_ppm("grey8.ppm", 4, 2, grey);
    Shading_engine engine;
    EXPECT_TRUE(engine.read(scene_text()));
    tvkCamera* camera = tvk_camera_get(engine.scene());
    tvkShader* shader = camera ? camera->environment : nullptr;
    EXPECT_NE(shader, nullptr);
    tvkRay ray;
    ray.scene = engine.scene();
    float gamma = c.backplate_gamma, brightness = c.backplate_brightness;
    EXPECT_EQ(tvk_camera_shader_info(&ray, shader, tvkCamera_code::BACKPLATE_GAMMA, &gamma), 1);
    EXPECT_EQ(tvk_camera_shader_info(&ray, shader, tvkCamera_code::BACKPLATE_BRIGHTNESS, &brightness), 1);

    tvkRender_scene out;
    tvkCompile_settings settings;
    settings.width = settings.height = 64;
    settings.image_gamma = c.image_gamma;
    settings.image_brightness = c.image_brightness;
    EXPECT_TRUE(tvk_compile_scene(engine.scene(), settings, out));
    EXPECT_TRUE(out.build());
    tvkVector o, d;
    out.camera().generate(1, 1, 0.5f, 0.5f, o, d);
    tvkVectorf radiance;
    EXPECT_TRUE(out.backplate_lookup(o, d, radiance));
    return std::pow(c.image_brightness * radiance[0], 1.0 / c.image_gamma);
}

} // namespace

TEST(Backplate_tone, GammaAndBrightnessOfOneKeepThePicturesLookWhateverTheImagesTone)
{
    const double look = std::pow(kMidGrey, 1.0 / 2.2); // under the default tone
    for (const Case& c : {Case{"default tone", 1, 1, 2.2f, 1}, Case{"brighter image", 1, 1, 2.2f, 2.5f},
                          Case{"flatter image", 1, 1, 1.6f, 1}, Case{"both", 1, 1, 3.0f, 0.4f}}) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(shown(c), look, 1e-5);
    }
}

TEST(Backplate_tone, TheImagesOwnValuesAdjustThePictureOnce)
{
    const double p = std::pow(kMidGrey, 1.0 / 2.2);
    for (const Case& c :
         {Case{"default tone", 2.2f, 1, 2.2f, 1}, Case{"brighter image", 2.2f, 2.5f, 2.2f, 2.5f},
          Case{"flatter image", 1.6f, 1, 1.6f, 1}, Case{"other values", 1.8f, 0.7f, 2.4f, 1.3f}}) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(shown(c), std::pow(c.backplate_brightness * p, 1.0 / c.backplate_gamma), 1e-5);
    }
}
