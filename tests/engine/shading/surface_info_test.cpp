// Information codes of material, light, texture and lens shaders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "math/tvk_matrix.h"
#include "base/tvk_ray.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "shading/tvk_info_shader.h"
#include "shading_fixture.h"
#include <numbers>

namespace
{

// GoogleTest builds a new fixture for each test, so each has its own engine and scene, and
// parameters set in one test do not carry over to another.
struct Surface_info : ::testing::Test {
    Shading_engine engine;
    tvkShader* make(const char* type) { return tvk_shader_create(engine.scene(), type); }
    static void set_color(tvkShader* s, const char* name, float r, float g, float b)
    {
        const float c[3] = {r, g, b};
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on with the parameter unset.
        ASSERT_TRUE(s->set_parameter(name, tvkCOLOR, c));
    }
    static void set_text(tvkShader* s, const char* name, const char* text)
    {
        // A string parameter is passed as the address of the char pointer, unlike a colour, whose
        // three floats are passed directly.
        ASSERT_TRUE(s->set_parameter(name, tvkSTRING, &text));
    }
};

struct Color_case {
    const char* type;
    const char* parameter; // set to (0.1, 0.2, 0.3); nullptr keeps the defaults
    float diffuse[3];
    float specular[3];
};

TEST_F(Surface_info, DiffuseAndSpecularColoursOfMaterials)
{
    // Only the named colour is set, so the specular column also pins what each material derives or
    // keeps by default: plastic stays white, while metal repeats its colour in both halves.
    const Color_case cases[] = {
        {"tvk_diffuse", "diffuse", {0.1f, 0.2f, 0.3f}, {0, 0, 0}},
        {"tvk_plastic", "diffuse", {0.1f, 0.2f, 0.3f}, {1, 1, 1}},
        {"tvk_metal", "color", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        {"tvk_advanced", nullptr, {0.5f, 0.5f, 0.5f}, {0.04f, 0.04f, 0.04f}},
        {"metallic_paint", "base", {0.1f, 0.2f, 0.3f}, {0, 0, 0}},
    };
    for (const Color_case& c : cases) {
        SCOPED_TRACE(c.type);
        tvkShader* s = make(c.type);
        ASSERT_NE(s, nullptr);
        if (c.parameter)
            set_color(s, c.parameter, 0.1f, 0.2f, 0.3f);
        // No colour has the value -1, so an answer that reports success without writing is caught
        // by the comparisons below.
        float kd[3] = {-1, -1, -1};
        ASSERT_NE(tvk_call_info_shader(nullptr, s, 0, kd), 0);
        // Code 4 answers six floats, diffuse in the first three and specular in the last three;
        // code 0 answers the diffuse three alone.
        float kd_ks[6] = {-1, -1, -1, -1, -1, -1};
        ASSERT_NE(tvk_call_info_shader(nullptr, s, 4, kd_ks), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(kd[i], c.diffuse[i]);
            EXPECT_FLOAT_EQ(kd_ks[i], c.diffuse[i]);
            EXPECT_FLOAT_EQ(kd_ks[3 + i], c.specular[i]);
        }
    }
    float out[6];
    EXPECT_EQ(tvk_call_info_shader(nullptr, make("tvk_point_light"), 0, out), 0); // not a material
    EXPECT_EQ(tvk_call_info_shader(nullptr, make("tvk_diffuse"), 0, nullptr), 0);
}

TEST_F(Surface_info, PowerAndEmissionOfEmitters)
{
    tvkShader* point = make("tvk_point_light");
    set_color(point, "color", 1.f, 0.5f, 0.f); // mean 0.5
    const float watts = 100.f;
    ASSERT_TRUE(point->set_parameter("power", tvkFLOAT, &watts));
    tvkShader* lumen = make("tvk_mesh_light");
    const int32_t on = 1;
    const float lumens = 15.f;
    ASSERT_TRUE(lumen->set_parameter("lumen", tvkBOOLEAN, &on));
    ASSERT_TRUE(lumen->set_parameter("power", tvkFLOAT, &lumens));
    tvkShader* emissive = make("tvk_emissive");
    const float intensity = 3.f;
    ASSERT_TRUE(emissive->set_parameter("intensity", tvkFLOAT, &intensity));

    float power = 0.f;
    ASSERT_NE(tvk_call_info_shader(nullptr, point, 6, &power), 0);
    // The set power is weighted by the mean of the colour's channels: 100 × (1 + 0.5 + 0) / 3 =
    // 50.
    EXPECT_FLOAT_EQ(power, 50.f);
    ASSERT_NE(tvk_call_info_shader(nullptr, lumen, 6, &power), 0);
    EXPECT_FLOAT_EQ(power, 1.f); // 15 lm is one display watt
    ASSERT_NE(tvk_call_info_shader(nullptr, emissive, 6, &power), 0);
    EXPECT_FLOAT_EQ(power, 3.f);
    EXPECT_EQ(tvk_call_info_shader(nullptr, make("tvk_diffuse"), 6, &power), 0);

    // A point light radiates its power evenly over the sphere; code 7 needs the ray.
    tvkRay ray;
    ray.direction = {0, -1, 0};
    float toward = 0.f;
    EXPECT_EQ(tvk_call_info_shader(nullptr, point, 7, &toward), 0);
    ASSERT_NE(tvk_call_info_shader(&ray, point, 7, &toward), 0);
    // The whole sphere spans 4π steradians, so the answer is 50 / 12.57, about 3.98, and it starts
    // from the colour-weighted 50, not from the 100 that was set.
    EXPECT_FLOAT_EQ(toward, 50.f / (4.f * std::numbers::pi_v<float>));

    // An emitting object shows its surface: a one-sided quad of area 4 facing +Y.
    tvkObject quad(engine.scene());
    quad.mesh = std::make_unique<tvkMesh>();
    quad.mesh->vertices = {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1};
    // The winding sets the facing: the first triangle's edges (0, 0, 2) and (2, 0, 2) have the
    // cross product (0, 4, 0), which points to +Y with area 2. The second gives the same, so the
    // areas add up to 4.
    quad.mesh->triangles = {0, 1, 2, 0, 2, 3};
    tvk_m16_identity(quad.full);
    tvkShader* area = make("tvk_mesh_light");
    ASSERT_TRUE(area->set_parameter("power", tvkFLOAT, &watts));
    // The light's surface reaches the query through the ray, which only borrows the local quad.
    ray.current_object = &quad;
    struct Toward {
        tvkVector direction;
        bool back;
        float expected;
    };
    // The third direction has length √2, so it also checks that the query normalises: the cosine
    // is √0.5 and the result about 22.5, where an unscaled dot product of 1 would give 31.8.
    const Toward cases[] = {
        {{0, 1, 0}, false, 100.f / std::numbers::pi_v<float>}, // P/π along the normal
        {{0, -1, 0}, false, 0.f},
        {{1, 1, 0}, false, 100.f / std::numbers::pi_v<float> * std::sqrt(0.5f)},
        {{0, 1, 0}, true, 50.f / std::numbers::pi_v<float>}, // two sides share the power
        {{0, -1, 0}, true, 50.f / std::numbers::pi_v<float>},
    };
    for (const Toward& c : cases) {
        // The boolean parameter is handed over as a 32-bit integer, so the bool is widened before
        // its address is taken.
        const int32_t back = c.back;
        ASSERT_TRUE(area->set_parameter("apply to back of geometry", tvkBOOLEAN, &back));
        ray.direction = c.direction;
        ASSERT_NE(tvk_call_info_shader(&ray, area, 7, &toward), 0);
        EXPECT_NEAR(toward, c.expected, 1e-4f) << c.direction.x << " " << c.direction.y << " back " << c.back;
    }
    // The mesh has four vertices, so index 99 leaves no usable triangle. The query runs with what
    // the last case left behind, a ray pointing down and the back switched on, and expects 100 /
    // 2π, about 15.9.
    quad.mesh->triangles = {0, 1, 99}; // a broken index is skipped, not read
    ASSERT_NE(tvk_call_info_shader(&ray, area, 7, &toward), 0);
    EXPECT_FLOAT_EQ(toward, 100.f / (2.f * std::numbers::pi_v<float>));

    // For code 4100 the return value is itself the answer, so a null output is accepted here,
    // whereas code 0 refuses one.
    for (const char* type : {"tvk_point_light", "tvk_ies_light", "tvk_mesh_light", "tvk_emissive"})
        EXPECT_NE(tvk_call_info_shader(nullptr, make(type), 4100, nullptr), 0) << type;
    for (const char* type : {"tvk_diffuse", "tvk_glass", "texture_rgb"})
        EXPECT_EQ(tvk_call_info_shader(nullptr, make(type), 4100, nullptr), 0) << type;
}

TEST_F(Surface_info, TextureFileNamesOfAShaderTree)
{
    tvkShader* material = make("tvk_plastic");
    tvkShader* colour_map = make("texture_rgb");
    set_text(colour_map, "texture", "wood.png");
    set_text(colour_map, "texture2", "wood_mask.png");
    tvkShader* bump_map = make("texture_bumpmap_normal");
    set_text(bump_map, "texture", "grain.png");
    tvk_set_sub_shader(material, material->parameter_index("diffuse"), colour_map);
    // The second map hangs on another slot, so the names must be gathered from the whole tree and
    // not from the colour alone.
    tvk_set_sub_shader(material, material->parameter_index("specular"), bump_map);

    EXPECT_EQ(tvk_call_info_shader(nullptr, make("tvk_plastic"), 4097, nullptr), 0);
    // Two calls are needed: 4097 returns the number of names, and 4098 then fills an array that
    // the caller has sized by it. One shader can add several names, so two maps give three here.
    const int count = tvk_call_info_shader(nullptr, material, 4097, nullptr);
    ASSERT_EQ(count, 3);
    std::vector<char*> names(size_t(count), nullptr);
    ASSERT_EQ(tvk_call_info_shader(nullptr, material, 4098, names.data()), count);
    // The order is fixed as well: the diffuse map comes before the specular one, and "texture"
    // before "texture2" within a map.
    EXPECT_STREQ(names[0], "wood.png");
    EXPECT_STREQ(names[1], "wood_mask.png");
    EXPECT_STREQ(names[2], "grain.png");
}

TEST_F(Surface_info, DepthOfFieldBlockRoundTrip)
{
    tvkShader* lens = make("rtrt_dof_effect");
    // Focal length, samples and the last field start at zero, unlike the values expected below, so
    // the checks show that the query filled them in.
    tvkLens_block read{1.4f, 5.f, 0.f, 0, 0};
    ASSERT_NE(tvk_call_info_shader(nullptr, lens, 5889, &read), 0);
    EXPECT_EQ(read.present, 1); // the answer sets it
    EXPECT_FLOAT_EQ(read.focal_length_mm, 50.f);
    EXPECT_EQ(read.samples, 1);

    tvkLens_block set{2.8f, 3.5f, 85.f, 16, 1};
    // Code 5888 writes the block into the shader and 5889 reads it back.
    ASSERT_NE(tvk_call_info_shader(nullptr, lens, 5888, &set), 0);
    ASSERT_NE(tvk_call_info_shader(nullptr, lens, 5889, &read), 0);
    EXPECT_FLOAT_EQ(read.fstop, 2.8f);
    EXPECT_FLOAT_EQ(read.focus_distance, 3.5f);
    EXPECT_FLOAT_EQ(read.focal_length_mm, 85.f);
    EXPECT_EQ(read.samples, 16);
    float metres = 0.f;
    // The block speaks in millimetres but the shader's parameter holds metres, so 85 is stored as
    // 0.085. Code that sets the parameter directly must use metres.
    std::memcpy(&metres, lens->value(lens->parameter_index("focal_length")), sizeof metres);
    EXPECT_FLOAT_EQ(metres, 0.085f);

    // Values that make no lens are refused, the others taken.
    tvkLens_block bad{0.f, std::nanf(""), -1.f, 4, 1};
    ASSERT_NE(tvk_call_info_shader(nullptr, lens, 5888, &bad), 0);
    ASSERT_NE(tvk_call_info_shader(nullptr, lens, 5889, &read), 0);
    EXPECT_FLOAT_EQ(read.fstop, 2.8f);
    EXPECT_FLOAT_EQ(read.focus_distance, 3.5f);
    EXPECT_FLOAT_EQ(read.focal_length_mm, 85.f);
    EXPECT_EQ(read.samples, 4);

    EXPECT_EQ(tvk_call_info_shader(nullptr, lens, 5889, nullptr), 0);
    EXPECT_EQ(tvk_call_info_shader(nullptr, make("tvk_diffuse"), 5889, &read), 0);
}

} // namespace

// An IES light's profile is one of the files a scene package must carry.
TEST_F(Surface_info, IesProfileFileIsNamed)
{
    tvkShader* light = make("tvk_ies_light");
    ASSERT_NE(light, nullptr);
    set_text(light, "file", "downlight.ies");
    // The profile is held in "file" rather than "texture", yet it is counted and listed by the
    // same pair of codes as pictures are.
    ASSERT_EQ(tvk_call_info_shader(nullptr, light, 4097, nullptr), 1);
    char* name = nullptr;
    ASSERT_EQ(tvk_call_info_shader(nullptr, light, 4098, &name), 1);
    EXPECT_STREQ(name, "downlight.ies");
}

// Code 8: a texture shader's (u, v) at a ray's hit, through the hit's placement, the map's
// placement matrix, projection, scale and shift; woven procedurals by their uvmap placement;
// solid procedurals have none.
TEST_F(Surface_info, TextureCoordinatesAtAHit)
{
    tvkMatrix placed; // the hit object's world placement: moved by (0.5, 0, 0)
    placed.translate(0.5, 0, 0);
    tvkRay ray;
    ray.P = {0.9, 0.2, 0}; // object point (0.4, 0.2, 0)
    ray.N = {0, 0, 1};
    ray.hit_instance_transform = &placed;

    tvkShader* map = make("texture_rgb");
    const int32_t planar_z = 2;
    const float two = 2.f, quarter = 0.25f;
    tvkMatrix lift; // texture space 0.1 above object space
    lift.translate(0, 0.1, 0);
    ASSERT_TRUE(map->set_parameter("project", tvkINT, &planar_z));
    ASSERT_TRUE(map->set_parameter("scale_u", tvkFLOAT, &two));
    ASSERT_TRUE(map->set_parameter("shift_v", tvkFLOAT, &quarter));
    ASSERT_TRUE(map->set_parameter("transform_obj_to_uv", tvkMATRIX, lift.data()));
    float uv[2] = {-1, -1};
    ASSERT_NE(tvk_call_info_shader(&ray, map, 8, uv), 0);
    // Scale divides and shift adds: u is 0.4 / 2 = 0.2, and v is 0.2 + 0.1 from the matrix + 0.25
    // = 0.55.
    EXPECT_NEAR(uv[0], 0.4f / 2.f, 1e-6f);
    EXPECT_NEAR(uv[1], 0.3f + 0.25f, 1e-6f);

    tvkShader* weave = make("tvk_weave");
    const float half = 0.5f;
    ASSERT_TRUE(weave->set_parameter("uvmap_projection", tvkINT, &planar_z));
    ASSERT_TRUE(weave->set_parameter("uvmap_scale_v", tvkFLOAT, &half));
    ASSERT_NE(tvk_call_info_shader(&ray, weave, 8, uv), 0);
    EXPECT_NEAR(uv[0], 0.4f, 1e-6f);
    // The weave has no lift matrix, so v is 0.2 / 0.5 = 0.4; u is the unscaled 0.4 and matches it
    // only by the choice of numbers.
    EXPECT_NEAR(uv[1], 0.4f, 1e-6f);

    EXPECT_EQ(tvk_call_info_shader(&ray, make("tvk_marble"), 8, uv), 0);
    EXPECT_EQ(tvk_call_info_shader(&ray, make("tvk_plastic"), 8, uv), 0);
    // The same ray and map succeeded above, so the missing placement alone turns the answer to 0.
    ray.hit_instance_transform = nullptr; // no hit
    EXPECT_EQ(tvk_call_info_shader(&ray, map, 8, uv), 0);
}

// Every material definition answers codes 0 and 4 (MTL export and the approximate sampler).
TEST_F(Surface_info, EveryMaterialAnswersDiffuseAndSpecular)
{
    int materials = 0;
    // Walking the registered definitions brings a newly added material under this test without
    // naming it here.
    for (int i = 0; i < tvk_shader_definition_count(); ++i) {
        const tvkShader_definition* definition = tvk_shader_definition_at(i);
        if (!definition || definition->category != tvkSHADER_MATERIAL)
            continue;
        ++materials;
        tvkShader* s = make(definition->name);
        ASSERT_NE(s, nullptr) << definition->name;
        float kd[3] = {-1, -1, -1}, kd_ks[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_NE(tvk_call_info_shader(nullptr, s, 0, kd), 0) << definition->name;
        EXPECT_NE(tvk_call_info_shader(nullptr, s, 4, kd_ks), 0) << definition->name;
        // The -1 start values fall below the lower bound, so a channel left unwritten fails here
        // as well.
        for (float v : kd_ks) {
            EXPECT_GE(v, 0.f) << definition->name;
            EXPECT_LE(v, 1.f) << definition->name;
        }
    }
    // Guards against a loop that passes because it found few or no materials to check.
    EXPECT_GT(materials, 20);
}
