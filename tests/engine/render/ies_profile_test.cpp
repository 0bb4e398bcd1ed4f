/*
 * Feeds small photometric texts to the parser and checks the candela a direction gets back, the
 * reason given when a text is refused, and the light a profiled lamp throws on a floor. The same
 * downlight table (1000, 500 and 0 cd at 0, 45 and 90 degrees) serves the lookup test and the
 * rendered one, so the floor's brightness can be worked out by hand from values the lookup test
 * pins down. Directions point away from the lamp, with -y as the table's zero angle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "render/tvk_ies_profile.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"

namespace
{

// A downlight: 1000 cd straight down, 500 cd at 45 degrees, nothing at the horizon.
const char* kDownlight = "IESNA:LM-63-2002\n"
                         "[TEST] made for the tests\n"
                         "TILT=NONE\n"
                         "1 1000 1 3 1 1 2 0 0 0\n"
                         "1 1 100\n"
                         "0 45 90\n"
                         "0\n"
                         "1000 500 0\n";

} // namespace

TEST(IesProfile, CandelaByVerticalAngleWithInterpolation)
{
    std::string error;
    auto profile = tvkIes_profile::parse(kDownlight, &error);
    ASSERT_NE(profile, nullptr) << error;
    const double d = std::sqrt(0.5);
    EXPECT_NEAR(profile->candela(0, -1, 0), 1000.0, 1e-9);
    EXPECT_NEAR(profile->candela(d, -d, 0), 500.0, 1e-6);
    EXPECT_NEAR(profile->candela(0, -d, d), 500.0, 1e-6); // rotationally symmetric
    // Halfway between the 0 and 45 degree entries, so interpolation linear in the angle gives
    // (1000 + 500) / 2 = 750; linear in the cosine it would be about 870.
    const double t = 22.5 * 3.14159265358979323846 / 180.0;
    EXPECT_NEAR(profile->candela(std::sin(t), -std::cos(t), 0), 750.0, 1e-6);
    EXPECT_EQ(profile->candela(0, 1, 0), 0.0); // above the measured cone
    EXPECT_EQ(profile->max_candela(), 1000.0);
    EXPECT_GT(profile->mean_candela(), 0.0);
}

TEST(IesProfile, MalformedFilesAreRefusedWithAReason)
{
    // Each text breaks at a different point or in a different way, and `why` need only be part of
    // the message. The second, for instance, declares three vertical angles but brings two candela
    // values.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"IESNA\nno tilt here\n1 2 3", "no TILT"},
        {"TILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 100\n0 45 90\n0\n1000 500\n", "fewer values"},
        {"TILT=NONE\n1 1000 1 -3 1 1 2 0 0 0\n1 1 100\n", "bad angle counts"},
        {"TILT=NONE\n1 1000 1 99999999 1 1 2 0 0 0\n1 1 100\n", "bad angle counts"},
        {"TILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 100\n90 45 0\n0\n1 2 3\n", "not increasing"},
        {"TILT=NONE\n1 1000", "incomplete"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(tvkIes_profile::parse(c.text, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(IesProfile, ShapedLightFollowsItsProfileOnTheFloor)
{
    tvkRender_scene scene;
    tvkRender_mesh floor;
    floor.vertices = {-50, 0, 50, 50, 0, 50, 50, 0, -50, -50, 0, -50};
    floor.triangles = {0, 1, 2, 0, 2, 3};
    tvkRender_material grey;
    grey.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    scene.add_instance(scene.add_mesh(floor), tvkMatrix(), {scene.add_material(grey)});
    tvkPoint_light light;
    light.position = {0, 2, 0};
    // Unit intensity leaves the profile's candela as the whole strength of the lamp, which the
    // expected values below rely on.
    light.intensity = {1, 1, 1};
    light.profile = tvkIes_profile::parse(kDownlight);
    scene.add_point_light(light);
    ASSERT_TRUE(scene.build());
    tvkPath_settings settings;
    settings.max_depth = 1;
    tvkPath_tracer tracer(scene, settings);
    tvkRandom random;
    // Both rays start below the lamp and look straight down. The z of 0.001 keeps this one off the
    // diagonal the floor's two triangles share, which runs through the origin.
    const float below = tracer.radiance({0, 1, 0.001}, {0, -1, 0}, random).y;
    const float aside = tracer.radiance({2, 1, 0.001}, {0, -1, 0}, random).y;
    // Irradiance I cos / r^2: 1000 / 4 below, 500 * cos 45 / 8 at 45 degrees.
    EXPECT_NEAR(below, 0.5 / 3.14159265 * 1000.0 / 4.0, 0.05);
    // The ratio cancels albedo and pi, leaving distance, cosine and profile: 44.19 / 250, about
    // 0.177.
    EXPECT_NEAR(aside / below, (500.0 * std::sqrt(0.5) / 8.0) / 250.0, 1e-3);
}

// TILT=INCLUDE blocks are read past; a tilt file is noted and ignored; only type C is used;
// counts the file cannot hold are refused before anything is sized by them.
TEST(IesProfile, TiltFormsTypesAndBoundedCounts)
{
    const std::string body = "1 1000 1 3 1 1 2 0 0 0\n1 1 100\n0 45 90\n0\n1000 500 0\n";
    std::string error;
    // The four lines after TILT=INCLUDE are the tilt block: a geometry code, a count of 2, two
    // angles and two factors. Unless exactly these are consumed, the lamp line would be read from
    // the wrong numbers.
    auto included = tvkIes_profile::parse("IESNA91\nTILT=INCLUDE\n1\n2\n0 90\n1 0.5\n" + body, &error);
    ASSERT_NE(included, nullptr) << error;
    EXPECT_NEAR(included->candela(0, -1, 0), 1000.0, 1e-9);
    EXPECT_TRUE(included->note().empty());
    auto tilt_file = tvkIes_profile::parse("TILT=lamp.tlt\n" + body, &error);
    ASSERT_NE(tilt_file, nullptr) << error;
    EXPECT_NE(tilt_file->note().find("tilt file"), std::string::npos);
    EXPECT_NEAR(tilt_file->candela(0, -1, 0), 1000.0, 1e-9);

    // The third text asks for 10000 x 10000 values but holds only a few numbers. In the last,
    // "nan" does not count as a value, so the table comes up short.
    const struct {
        std::string text;
        const char* why;
    } refused[] = {
        {"TILT=NONE\n1 1000 1 3 1 2 2 0 0 0\n1 1 100\n0 45 90\n0\n1000 500 0\n", "type C"},
        {"TILT=INCLUDE\n1\n5\n0 90\n", "TILT=INCLUDE"},
        {"TILT=NONE\n1 1000 1 10000 10000 1 2 0 0 0\n1 1 100\n0 1 2 3\n", "fewer values"},
        {"TILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 100\n0 45 90\n0\n1000 nan 0\n", "fewer values"},
    };
    for (const auto& c : refused) {
        // The string is shared with the parses above and between cases, so an old message must not
        // satisfy the search.
        error.clear();
        EXPECT_EQ(tvkIes_profile::parse(c.text, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}
