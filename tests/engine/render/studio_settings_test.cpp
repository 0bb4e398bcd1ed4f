// The realtime camera shader's studio settings, written in a scene file, reach the render:
// environment size and height and flatten ground make the dome, sharp shadows and ground
// illumination the ground, lens samples the camera.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "render/tvk_render_state.h"
#include "scene_text_fixture.h"

namespace
{

class Studio_settings : public ::testing::Test
{
  protected:
    // A 2 x 2 square at y = 0.5 seen from above by a camera with a thin lens, and a camera
    // shader with `settings` (lines of parameters) and a sky brighter toward +x.
    void load(const std::string& settings)
    {
        sky_path = ::testing::TempDir() + "/studio_sky_" + std::to_string(getpid()) + ".exr";
        constexpr int kW = 64, kH = 32;
        std::vector<float> pixels(size_t(kW) * kH * 3, 0.f);
        for (int row = kH / 2; row < kH; ++row) // the upper half (rows stored bottom first)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c) // brightest at s = 0.75: toward +x
                    pixels[(size_t(row) * kW + x) * 3 + c] =
                        1.f + std::cos(2 * M_PI * ((x + 0.5) / kW - 0.75));
        tvkFloat_pixels image;
        image.data = pixels.data();
        image.width = kW;
        image.height = kH;
        image.channels = 3;
        ASSERT_TRUE(tvk_image_write(sky_path.c_str(), "exr", "rgb", image));
        ASSERT_TRUE(
            text.load("camera \"active\" {\n  \"position\" vector 0 4 0\n  \"direction\" vector 0 -1 0\n"
                      "  \"up\" vector 0 0 1\n  \"fov\" float 60\n"
                      "  \"lens\" shader \"rtrt_dof_effect\" {\n    \"fstop\" float 2\n    \"focal_length\" "
                      "float 0.05\n"
                      "    \"focal_dist\" float 3.5\n  }\n"
                      "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
                      sky_path + "\"\n" + settings + "  }\n}\ngroup \"Scene\" {\n" +
                      Scene_text::quad("Square", "-1 0.5 -1  -1 0.5 1  1 0.5 1  1 0.5 -1",
                                       "shader \"tvk_diffuse\" { \"diffuse\" color 0.8 0.8 0.8 }", 1) +
                      "}\n"));
    }
    const tvkRender_scene& compiled() { return *tvk_render_state(text.scene()).compiled; }

    void TearDown() override { std::remove(sky_path.c_str()); }

    std::string sky_path;
    Scene_text text;
};

} // namespace

TEST_F(Studio_settings, EveryStudioSettingReachesTheRender)
{
    load("    \"environment_size\" float 40\n    \"environment_height\" float 0.25\n"
         "    \"flatten_ground\" bool 1\n    \"sharp_shadows\" bool 1\n    \"ground_illumination\" bool 1\n"
         "    \"lens_samples\" int 9\n");
    const tvkEnvironment_dome& dome = compiled().dome();
    ASSERT_TRUE(dome.enabled());
    EXPECT_DOUBLE_EQ(dome.radius(), 40.0);
    EXPECT_DOUBLE_EQ(dome.floor(), 0.5);                  // the model's lowest point
    EXPECT_DOUBLE_EQ(dome.centre().y, 0.5 + 0.25 * 40.0); // a quarter of the radius above it
    EXPECT_TRUE(dome.flatten());
    const tvkGround& ground = compiled().ground();
    EXPECT_TRUE(ground.illumination);
    // The sky's irradiance leans toward +x: the sharp shadows' direction does too.
    EXPECT_GT(ground.sharp_direction.x, 0.2);
    EXPECT_GT(ground.sharp_direction.y, 0.2);
    EXPECT_NEAR(ground.sharp_direction.z, 0.0, 0.02);
    EXPECT_EQ(compiled().camera().lens_samples(), 9);
}

TEST_F(Studio_settings, SettingsOffLeaveTheRenderAsBefore)
{
    load("    \"flatten_ground\" bool 0\n    \"sharp_shadows\" bool 0\n    \"ground_illumination\" bool 0\n"
         "    \"ground_visible\" bool 1\n");
    const tvkEnvironment_dome& dome = compiled().dome();
    EXPECT_TRUE(dome.enabled()); // the default size: a round dome
    EXPECT_FALSE(dome.flatten());
    EXPECT_FALSE(compiled().ground().illumination);
    EXPECT_EQ(compiled().ground().sharp_direction.length_squared(), 0.0);
    EXPECT_EQ(compiled().camera().lens_samples(), 1);
}
