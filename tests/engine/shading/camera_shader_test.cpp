// The realtime camera shader's information codes: settings stored in the shader's parameters
// and reported in the 726 state block, orientation, preview mode, images and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/tvk_image.h"
#include "math/tvk_matrix.h"
#include "base/tvk_ray.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_camera_shader.h"
#include "shading/tvk_info_shader.h"
#include "shading/tvk_scene_images.h"
#include "shading_fixture.h"

namespace
{

struct Camera_shader : ::testing::Test {
    Shading_engine engine;
    tvkShader* shader = tvk_shader_create(engine.scene(), "rtrt_environment");

    int call(int code, const void* data)
    {
        return tvk_call_info_shader(nullptr, shader, code, const_cast<void*>(data));
    }
    int call(tvkRay& ray, int code, const void* data)
    {
        return tvk_call_info_shader(&ray, shader, code, const_cast<void*>(data));
    }
    std::vector<unsigned char> block()
    {
        std::vector<unsigned char> bytes(sizeof(tvkCamera_shader_block), 0xCD);
        EXPECT_NE(call(726, bytes.data()), 0);
        return bytes;
    }
    template <class T> T parameter(const char* name)
    {
        T value;
        std::memcpy(&value, shader->value(shader->parameter_index(name)), sizeof value);
        return value;
    }
    tvkRay ray_along(double x, double y, double z)
    {
        tvkRay ray;
        ray.scene = engine.scene();
        ray.direction = {x, y, z};
        return ray;
    }
};

template <class T> T at(const std::vector<unsigned char>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// One setting: the bytes a caller passes, where it lands in the shader and in the block.
struct Setting {
    int code;
    enum { BYTE, INT, FLOAT, COLOR, SIZE_BLOCK } kind;
    double value; // the value sent (for colours: the first of (v, v + 0.1, v + 0.2))
    const char* parameter;
    int offset; // byte offset in the 726 block, -1 when the block lacks it
};

// Values differ from the defaults, so a code that stores nothing fails.
const Setting k_settings[] = {
    {705, Setting::INT, 0, "environment_visible", 28},
    {707, Setting::BYTE, 0, "ground_shadows", 12},
    {708, Setting::BYTE, 0, "ground_visible", -1},
    {709, Setting::BYTE, 0, "flatten_ground", 8},
    {710, Setting::INT, 1, "sharp_shadows", 40},
    {711, Setting::COLOR, 0.25, "background_color", 48},
    {712, Setting::BYTE, 1, "ground_reflections", 36},
    {714, Setting::FLOAT, 3.5, "environment_brightness", 76},
    {722, Setting::BYTE, 0, "backplate_visible", 32},
    {723, Setting::FLOAT, 2.2, "environment_gamma", 72},
    {724, Setting::FLOAT, 4, "shadow_quality", 80},
    {727, Setting::SIZE_BLOCK, 250, "environment_size", 24},
    {733, Setting::FLOAT, 12.5, "ground_size", 20},
    {734, Setting::FLOAT, 1.7, "environment_height", 84},
    {736, Setting::INT, 0x80000, "flag_80000", 44},
    {738, Setting::COLOR, 0.5, "shadow_color", 60},
    {742, Setting::INT, 16, "lens_samples", -1},
    {748, Setting::INT, 1, "ground_illumination", -1},
    {8200, Setting::FLOAT, 1.8, "backplate_gamma", -1},
    {8201, Setting::FLOAT, 0.75, "backplate_brightness", -1},
};

TEST_F(Camera_shader, EverySettingReachesItsParameterAndTheStateBlock)
{
    for (const Setting& s : k_settings) {
        SCOPED_TRACE(s.code);
        unsigned char data[32] = {};
        const int32_t as_int = int32_t(s.value);
        const float as_float = float(s.value);
        const float color[3] = {as_float, as_float + 0.1f, as_float + 0.2f};
        switch (s.kind) {
        case Setting::BYTE:
            data[0] = uint8_t(s.value);
            break;
        case Setting::INT:
            std::memcpy(data, &as_int, 4);
            break;
        case Setting::FLOAT:
            std::memcpy(data, &as_float, 4);
            break;
        case Setting::COLOR:
            std::memcpy(data, color, 12);
            break;
        case Setting::SIZE_BLOCK:
            std::memcpy(data + 24, &as_float, 4);
            break; // seventh word
        }
        if (s.kind == Setting::BYTE)
            std::memset(data + 1, 0xFF, 3); // only the byte counts
        ASSERT_NE(call(s.code, data), 0);

        const std::vector<unsigned char> b = block();
        if (s.kind == Setting::COLOR) {
            const float* stored =
                static_cast<const float*>(shader->value(shader->parameter_index(s.parameter)));
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(stored[i], color[i]);
                EXPECT_FLOAT_EQ(at<float>(b, size_t(s.offset + 4 * i)), color[i]);
            }
        } else if (s.kind == Setting::FLOAT || s.kind == Setting::SIZE_BLOCK) {
            EXPECT_FLOAT_EQ(parameter<float>(s.parameter), as_float);
            if (s.offset >= 0) {
                EXPECT_FLOAT_EQ(at<float>(b, size_t(s.offset)), as_float);
            }
        } else {
            EXPECT_EQ(parameter<int32_t>(s.parameter), as_int);
            if (s.offset >= 0) {
                EXPECT_EQ(at<int32_t>(b, size_t(s.offset)), as_int);
            }
        }
    }
}

TEST_F(Camera_shader, BlockPointsAtTheStoredOrientationAndComposesIt)
{
    tvkMatrix turn;
    turn.rotate_deg(0, 90, 0);
    tvkMatrix shift;
    shift.translate(1, 2, 3);
    ASSERT_NE(call(721, turn.data()), 0);
    ASSERT_NE(call(721, shift.data()), 0);

    const std::vector<unsigned char> b = block();
    const double* orientation = at<const double*>(b, 0);
    ASSERT_EQ(orientation,
              static_cast<const double*>(shader->value(shader->parameter_index("environment_orientation"))));
    const tvkMatrix expected = turn * shift;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(orientation[i], expected.data()[i], 1e-12) << i;

    // A preview shows stored × m but keeps the stored value; the next 721 ends the preview.
    ASSERT_NE(call(720, turn.data()), 0);
    const double* preview = at<const double*>(block(), 0);
    const tvkMatrix previewed = expected * turn;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(preview[i], previewed.data()[i], 1e-12) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(orientation[i], expected.data()[i], 1e-12) << i;
    const tvkMatrix identity;
    ASSERT_NE(call(721, identity.data()), 0);
    EXPECT_EQ(at<const double*>(block(), 0), orientation);
}

TEST_F(Camera_shader, AnswersAndRefusals)
{
    // A null shader and unknown codes answer 0; realtime support is reported.
    EXPECT_EQ(tvk_call_info_shader(nullptr, nullptr, 726, nullptr), 0);
    EXPECT_EQ(tvk_call_info_shader(nullptr, nullptr, 741, nullptr), 0);
    EXPECT_EQ(call(9999, nullptr), 0);
    EXPECT_NE(call(741, nullptr), 0);
    int one = 1;
    EXPECT_NE(call(740, &one), 0);
    EXPECT_NE(call(740, nullptr), 0);
    for (int code : {706, 715, 745, 750, 751, 8193, 8197})
        EXPECT_NE(call(code, nullptr), 0) << code;

    // "In" codes without data, and values that make no sense, change nothing.
    for (int code : {705, 707, 709, 710, 711, 714, 716, 717, 720, 721, 723, 724, 726, 727, 733, 738})
        EXPECT_EQ(call(code, nullptr), 0) << code;
    const float too_low = 0.1f, zero = 0.f, nan = std::nanf("");
    EXPECT_EQ(call(724, &too_low), 0);
    EXPECT_EQ(call(723, &zero), 0);
    EXPECT_EQ(call(714, &nan), 0);
    EXPECT_FLOAT_EQ(parameter<float>("shadow_quality"), 1.f);
    EXPECT_FLOAT_EQ(parameter<float>("environment_gamma"), 1.f);
    EXPECT_FLOAT_EQ(parameter<float>("environment_brightness"), 1.f);

    // 725 sets the background mode and answers the previous one, so a preview can restore it.
    const int32_t five = 5, zero_mode = 0;
    EXPECT_EQ(call(725, &five), 0);
    EXPECT_EQ(call(725, &zero_mode), 5);
    EXPECT_EQ(parameter<int32_t>("background_mode"), 0);
}

TEST_F(Camera_shader, EnvironmentAndBackplateImagesThroughTheSearchPath)
{
    Image_folder folder;
    const float sky[3] = {2.f, 1.f, 0.5f};
    folder.write_pfm("sky.pfm", 8, 4, sky);
    const unsigned char grey[3] = {128, 128, 128};
    folder.write_ppm("plate.ppm", 5, 3, grey);

    const char* name = nullptr;
    EXPECT_EQ(call(8198, &name), 0); // nothing given yet
    EXPECT_EQ(call(704, "missing.pfm"), 0);
    ASSERT_NE(call(704, "sky.pfm"), 0);
    ASSERT_NE(call(8198, &name), 0);
    EXPECT_STREQ(name, "sky.pfm");

    tvkRay up = ray_along(0, 1, 0);
    float seen[3] = {};
    ASSERT_NE(call(up, 703, seen), 0);
    EXPECT_NEAR(seen[0], 2.f, 1e-4f);
    EXPECT_NEAR(seen[1], 1.f, 1e-4f);
    EXPECT_NEAR(seen[2], 0.5f, 1e-4f);
    ASSERT_NE(call(up, 702, seen), 0);
    EXPECT_NEAR(seen[0], 2.f, 1e-4f);
    // A ray that hit a surface sees nothing of the sky past it.
    tvkRay hit = up;
    hit.hit_triangle = 0;
    ASSERT_NE(call(hit, 702, seen), 0);
    EXPECT_EQ(seen[0] + seen[1] + seen[2], 0.f);
    const float brightness = 2.f;
    ASSERT_NE(call(714, &brightness), 0);
    ASSERT_NE(call(up, 703, seen), 0);
    EXPECT_NEAR(seen[0], 4.f, 1e-4f);
    EXPECT_EQ(call(703, seen), 0); // no ray, no direction

    // A hidden environment shows the background colour to primary rays but still lights.
    const float background[3] = {0.1f, 0.2f, 0.3f};
    const int32_t hidden = 0;
    ASSERT_NE(call(711, background), 0);
    ASSERT_NE(call(705, &hidden), 0);
    ASSERT_NE(call(up, 702, seen), 0);
    EXPECT_FLOAT_EQ(seen[2], 0.3f);
    ASSERT_NE(call(hit, 702, seen), 0);
    EXPECT_EQ(seen[0] + seen[1] + seen[2], 0.f);
    ASSERT_NE(call(up, 703, seen), 0);
    EXPECT_NEAR(seen[0], 4.f, 1e-4f);
    float power = 0.f;
    ASSERT_NE(call(up, 6, &power), 0);
    EXPECT_GT(power, 0.f);

    int32_t size[2] = {-1, -1};
    EXPECT_EQ(call(716, size), 0);
    EXPECT_EQ(size[0], 0);
    ASSERT_NE(call(713, "plate.ppm"), 0);
    ASSERT_NE(call(716, size), 0);
    EXPECT_EQ(size[0], 5);
    EXPECT_EQ(size[1], 3);
    ASSERT_NE(call(8199, &name), 0);
    EXPECT_STREQ(name, "plate.ppm");
    ASSERT_NE(call(713, nullptr), 0); // null removes the backplate
    EXPECT_EQ(call(8199, &name), 0);
    EXPECT_EQ(call(716, size), 0);
}

// The realtime lookup filters the picture as the renderer's environment does: halfway between
// two texel centres of the top row it returns their mean, not either texel.
// A scene file names the environment in the shader's parameters; the image is loaded at the
// first lookup. A setting sent before that lookup (a render's set-up sends several) must not
// leave the lookups without the image: they answered black for the rest of the process.
TEST(Camera_shader_images, TheNamedEnvironmentLightsAfterASettingSentBeforeAnyLookup)
{
    Image_folder folder;
    const float sky[3] = {2.f, 1.f, 0.5f};
    folder.write_pfm("named.pfm", 8, 4, sky);
    Shading_engine engine;
    ASSERT_TRUE(engine.read(R"(camera "active" {
  "position" vector 0 0 5
  "direction" vector 0 0 -1
  "reflection map" shader "rtrt_environment" {
    "environment" string "named.pfm"
  }
}
)"));
    tvkCamera* camera = tvk_camera_get(engine.scene());
    ASSERT_TRUE(camera && camera->environment);
    const float brightness = 2.f;
    ASSERT_EQ(tvk_camera_shader_info(nullptr, camera->environment, 714, const_cast<float*>(&brightness)), 1);
    tvkRay up;
    up.scene = engine.scene();
    up.direction = {0, 1, 0};
    float seen[3] = {};
    ASSERT_NE(tvk_camera_shader_info(&up, camera->environment, 703, seen), 0);
    EXPECT_NEAR(seen[0], 4.f, 1e-4f);
    EXPECT_NEAR(seen[2], 1.f, 1e-4f);
}

TEST_F(Camera_shader, EnvironmentLookupsAreFilteredBetweenTexels)
{
    Image_folder folder;
    const int w = 4, h = 2;
    std::vector<float> rgb(size_t(w) * h * 3, 0.f);
    rgb[(size_t(1) * w + 1) * 3 + 0] = 6.f; // top row, column 1: red 6
    rgb[(size_t(1) * w + 2) * 3 + 0] = 2.f; // top row, column 2: red 2
    folder.write_pfm_pixels("pair.pfm", w, h, rgb);
    ASSERT_NE(call(704, "pair.pfm"), 0);
    // s = 0.5 (straight down -Z) lies halfway between columns 1 and 2; t = 1/4 is the top row's centre line.
    const double theta = M_PI / 4;
    tvkRay ray = ray_along(0, std::cos(theta), -std::sin(theta));
    float seen[3] = {};
    ASSERT_NE(call(ray, 703, seen), 0);
    EXPECT_NEAR(seen[0], 4.f, 1e-3f);
    // A quarter texel toward column 1: 3/4 of it.
    const double phi = -2 * M_PI * 0.0625;
    tvkRay nearer =
        ray_along(std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi));
    ASSERT_NE(call(nearer, 703, seen), 0);
    EXPECT_NEAR(seen[0], 0.75f * 6.f + 0.25f * 2.f, 1e-3f);
}

TEST_F(Camera_shader, CopiedShaderTakesTheImagesByName)
{
    Image_folder folder;
    const float sky[3] = {0.5f, 0.5f, 0.5f};
    folder.write_pfm("copy.pfm", 4, 2, sky);
    ASSERT_NE(call(704, "copy.pfm"), 0);

    // The copy protocol: copy the settings, reset the target, hand it the source's names.
    tvkShader* target = tvk_shader_create(engine.scene(), "rtrt_environment");
    ASSERT_TRUE(tvk_shader_copy(engine.scene(), shader, target));
    ASSERT_NE(tvk_call_info_shader(nullptr, target, 8197, nullptr), 0);
    const char* name = nullptr;
    ASSERT_NE(call(8198, &name), 0);
    ASSERT_NE(tvk_call_info_shader(nullptr, target, 8195, const_cast<char*>(name)), 0);

    tvkRay ray = ray_along(1, 0, 0);
    float seen[3] = {};
    ASSERT_NE(tvk_call_info_shader(&ray, target, 703, seen), 0);
    EXPECT_NEAR(seen[1], 0.5f, 1e-4f);
}

TEST_F(Camera_shader, RegisteredImageIsFoundBeforeAFile)
{
    Image_folder folder;
    const float file_colour[3] = {1.f, 1.f, 1.f};
    folder.write_pfm("hdri_internal1.hdr", 4, 2, file_colour);
    tvkImage* registered = tvk_image_create_rgb_float(4, 2);
    ASSERT_NE(registered, nullptr);
    for (int i = 0; i < 8 * 3; ++i)
        static_cast<float*>(registered->data)[i] = 3.f;
    tvk_image_db_add(engine.scene(), "hdri_internal1.hdr", registered);

    ASSERT_NE(call(704, "hdri_internal1.hdr"), 0);
    tvkRay ray = ray_along(0, 0, -1);
    float seen[3] = {};
    ASSERT_NE(call(ray, 703, seen), 0);
    EXPECT_NEAR(seen[0], 3.f, 1e-4f);
    // Re-reading keeps a registered image: there is no file behind it to read.
    ASSERT_NE(call(735, nullptr), 0);
    ASSERT_NE(call(ray, 703, seen), 0);
    EXPECT_NEAR(seen[0], 3.f, 1e-4f);
}

} // namespace

namespace
{

TEST(Camera_shader_life, AShadersImagesEndWithIt)
{
    Image_folder folder;
    const float sky[3] = {5.f, 5.f, 5.f};
    folder.write_pfm("life.pfm", 4, 2, sky);
    for (int round = 0; round < 3; ++round) {
        // A later shader may get the address of an ended one: it must start without images.
        Shading_engine engine;
        tvkShader* shader = tvk_shader_create(engine.scene(), "rtrt_environment");
        tvkRay ray;
        ray.scene = engine.scene();
        ray.direction = {0, 1, 0};
        float seen[3] = {};
        ASSERT_NE(tvk_call_info_shader(&ray, shader, 703, seen), 0);
        EXPECT_FLOAT_EQ(seen[0], 1.f) << round; // the default background colour
        ASSERT_NE(tvk_call_info_shader(&ray, shader, 704, const_cast<char*>("life.pfm")), 0);
        ASSERT_NE(tvk_call_info_shader(&ray, shader, 703, seen), 0);
        EXPECT_NEAR(seen[0], 5.f, 1e-4f) << round;
    }
}

} // namespace
