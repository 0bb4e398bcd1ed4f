// Lights given photometrically and by profile share one unit: a candela is a lumen per
// steradian and a display watt is 15 lumen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "shading_fixture.h"
#include <numbers>

namespace
{

std::string light_text(const std::string& name, const std::string& shader, double x)
{
    return "  light \"" + name + "\" {\n    #define material \"" + name + "\" {\n      shader " + shader +
           "\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  " + std::to_string(x) + " 3 0 1\n  }\n";
}

// A profile of the same candela everywhere.
void write_constant_profile(const std::string& path, double candela)
{
    std::ofstream out(path);
    out << "IESNA:LM-63-2002\nTILT=NONE\n1 " << candela << " 1 3 3 1 2 0 0 0\n1 1 100\n0 90 180\n0 90 180\n";
    for (int i = 0; i < 9; ++i)
        out << candela << " ";
    out << "\n";
}

struct CompiledLight {
    Shading_engine engine;
    tvkRender_scene out;
};

bool compile(CompiledLight& c, const std::string& lights)
{
    if (!c.engine.read("group \"Scene\" {\n" + lights + "}\n"))
        return false;
    tvkCompile_settings settings;
    settings.width = 16;
    settings.height = 16;
    return tvk_compile_scene(c.engine.scene(), settings, c.out);
}

} // namespace

// 600 lumen from a point light and from a 600 / 4pi candela profile: both 40 display watts,
// so 40 / 4pi watts per steradian in every direction.
TEST(Light_units, ProfileAndPointLightOfEqualFluxShineAlike)
{
    Image_folder folder;
    const double lumen = 600.0;
    write_constant_profile(folder.file("even.ies"), lumen / (4 * std::numbers::pi));
    CompiledLight c;
    ASSERT_TRUE(
        compile(c, light_text("Bulb", "\"tvk_point_light\" { \"power\" float 600 \"lumen\" bool 1 }", 0) +
                       light_text("Profile", "\"tvk_ies_light\" { \"file\" string \"even.ies\" }", 5)));
    ASSERT_EQ(c.out.point_lights().size(), 2u);
    const double expected = lumen / 15.0 / (4 * std::numbers::pi);
    for (const tvkVector& d : {tvkVector(0, -1, 0), tvkVector(0.6, 0.8, 0), tvkVector(0, 0, 1)})
        for (const tvkPoint_light& light : c.out.point_lights())
            EXPECT_NEAR(light.intensity_toward(d).y, expected, 1e-4 * expected);
}

// A profile that cannot be read leaves an isotropic light of "multiplier" x "color".
TEST(Light_units, UnusableProfileFallsBackToAnEvenLight)
{
    Image_folder folder;
    std::ofstream(folder.file("cut.ies"))
        << "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 100\n0 45";
    for (const char* file : {"cut.ies", "missing.ies"}) {
        CompiledLight c;
        ASSERT_TRUE(compile(c, light_text("Spot",
                                          std::string("\"tvk_ies_light\" { \"file\" string \"") + file +
                                              "\" \"multiplier\" float 2 \"color\" color 1 0.5 0.25 }",
                                          0)));
        ASSERT_EQ(c.out.point_lights().size(), 1u) << file;
        const tvkVectorf i = c.out.point_lights()[0].intensity_toward({0.3, -0.9, 0.1});
        EXPECT_FLOAT_EQ(i.x, 2.f) << file;
        EXPECT_FLOAT_EQ(i.y, 1.f) << file;
        EXPECT_FLOAT_EQ(i.z, 0.5f) << file;
    }
}
