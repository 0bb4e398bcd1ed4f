// Direct light at a hit from one light of the light list: the light object's illuminate for a
// point light and tvk_call_illum_shader for an emitting panel, each with its shadow test,
// against the analytic irradiance; and photons asked through the installed illumination.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/tvk_illum_api.h"
#include "render/tvk_light_illumination.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_status.h"
#include "form_factor.h"
#include "scene_text_fixture.h"
#include <numbers>

namespace
{

constexpr double kLampWatts = 60.0, kLampHeight = 2.0, kPanelRadiance = 3.0;
constexpr double kPanelHalf = 0.1, kPanelHeight = 1.0, kPanelX = 2.0;

// A 6 x 6 floor, a 60 W lamp 2 above its centre, a small two-sided emitting panel at height 1
// over (2, 0, 0), and a shade at height 1 over (-1, 0, 0) on the way from (-2, 0, 0) to the lamp.
std::string lamp_panel_scene()
{
    return "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n"
           "  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\ngroup \"Scene\" {\n" +
           Scene_text::quad("Floor", "-3 0 -3  -3 0 3  3 0 3  3 0 -3",
                            "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 1) +
           Scene_text::quad(
               "Panel", "1.9 1 -0.1  1.9 1 0.1  2.1 1 0.1  2.1 1 -0.1",
               "shader \"tvk_emissive\" { \"intensity\" float 3 \"color\" color 1 1 1 \"twosided\" bool 1 }",
               2) +
           Scene_text::quad("Shade", "-1.2 1 -0.2  -1.2 1 0.2  -0.8 1 0.2  -0.8 1 -0.2",
                            "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 3) +
           "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
           "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id 4\n    "
           "}\n"
           "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n}\n";
}

// The mean green of an emitting shader's illumination at a hit over `calls` draws.
double mean_illumination(tvkRay* hit, tvkShader* shader, int calls)
{
    double sum = 0.0;
    for (int i = 0; i < calls; ++i) {
        float colour[3] = {0.f, 0.f, 0.f};
        tvk_call_illum_shader(colour, hit, nullptr, shader);
        sum += colour[1];
    }
    return sum / calls;
}

class Light_illumination : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(text.load(lamp_panel_scene()));
        hit = tvk_get_primary_ray(text.scene(), 1, tvkRAY_CAMERA);
        ASSERT_NE(hit, nullptr);
        for (auto* entry = static_cast<tvkLight_entry*>(tvk_info(hit, 9)); entry; entry = entry->next)
            if (entry->light)
                lamp = entry->light;
        ASSERT_NE(lamp, nullptr);
    }
    // Puts hit on the floor at (x, 0, z), seen from above.
    void hit_floor(double x, double z)
    {
        hit->origin = {x, 0.5, z};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        ASSERT_TRUE(hit->intersect());
        ASSERT_NEAR(hit->P.y, 0.0, 1e-6);
    }

    Scene_text text;
    tvkRay* hit = nullptr;
    tvkLight* lamp = nullptr;
};

} // namespace

// A point light: I cos / d^2 / pi, exactly, and nothing behind the shade.
TEST_F(Light_illumination, PointLightGivesTheInverseSquareIrradianceAndItsShadow)
{
    struct Case {
        double x, z;
        bool shaded;
    };
    for (const Case& c : {Case{0.5, 0.3, false}, Case{1.5, -1.0, false}, Case{-2.0, 0.0, true}}) {
        SCOPED_TRACE(c.x);
        hit_floor(c.x, c.z);
        const double d2 = c.x * c.x + c.z * c.z + kLampHeight * kLampHeight;
        const double expected = c.shaded ? 0.0
                                         : kLampWatts / (4 * std::numbers::pi) *
                                               (kLampHeight / std::sqrt(d2)) / d2 / std::numbers::pi;
        float colour[3] = {0.f, 0.f, 0.f};
        tvkRay* light_ray = hit->new_ray(tvkRAY_SHADOW);
        EXPECT_EQ(lamp->illuminate(colour, hit, light_ray), 1);
        EXPECT_NEAR(colour[1], expected, 1e-5 * expected + 1e-9);
        // The light ray points at the lamp, as far as it is from where the ray leaves the
        // floor (the floor's offset, 3e-6, above the hit).
        EXPECT_NEAR(light_ray->max_length, std::sqrt(d2), 1e-5);
        EXPECT_NEAR(light_ray->direction.y, kLampHeight / std::sqrt(d2), 1e-6);
        EXPECT_EQ(light_ray->light, lamp);
        hit->delete_ray(light_ray);
    }
}

// An emitting panel through its shader: L times the cosine share the panel covers, within
// Monte Carlo error; the object itself (current object) or its shader name the light.
TEST_F(Light_illumination, EmittingPanelThroughItsShaderGivesItsFormFactor)
{
    int count = 0;
    tvkObject** emissive = tvk_get_emissive_objects(text.scene(), &count);
    ASSERT_EQ(count, 1);
    tvkShader* shader = tvk_material_get(text.scene(), 2)->shader();
    hit_floor(kPanelX, 0.0);
    const double expected = kPanelRadiance * centred_square_form_factor(kPanelHalf, kPanelHeight);
    for (tvkObject* current : {emissive[0], static_cast<tvkObject*>(nullptr)}) {
        SCOPED_TRACE(current ? "current object" : "shader");
        hit->current_object = current;
        EXPECT_NEAR(mean_illumination(hit, shader, 4000), expected, 0.02 * expected);
    }
    hit->current_object = nullptr;
}

// A small panel 1.2 above a floor 2000 wide, through its shader: the floor's offset (its size
// times 2^-20, 2e-3) is more than the margin the shadow test stops short of the light by, so a
// shadow ray along the sample's direction from where it leaves the floor found the panel
// itself (no light at all). Aimed at the light point, it gets the panel's irradiance over pi,
// against quadrature.
TEST(Light_illumination_far, ASmallPanelLightsAFloorMuchLargerThanItsDistance)
{
    Scene_text text;
    ASSERT_TRUE(text.load(
        "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n"
        "  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\ngroup \"Scene\" {\n" +
        Scene_text::quad("Floor", "-1000 0 -1000  -1000 0 1000  1000 0 1000  1000 0 -1000",
                         "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 1) +
        Scene_text::quad("Panel", "-0.35 1.2 -1.5  -0.05 1.2 -1.5  -0.05 1.2 -1.2  -0.35 1.2 -1.2",
                         "shader \"tvk_emissive\" { \"intensity\" float 20 \"color\" color 1 1 1 }", 2) +
        "}\n"));
    tvkRay* hit = tvk_get_primary_ray(text.scene(), 1, tvkRAY_CAMERA);
    hit->origin = {0, 0.5, 0};
    hit->direction = {0, -1, 0};
    hit->max_length = 1e20;
    ASSERT_TRUE(hit->intersect());
    ASSERT_NEAR(hit->P.y, 0.0, 1e-6);
    ASSERT_GT(hit->surface_offset, 5e-4) << "the floor's own size sets its offset";
    tvkShader* shader = tvk_material_get(text.scene(), 2)->shader();
    // The panel's radiance (its intensity) times its form factor: pi L F / pi.
    const double expected = 20.0 * rectangle_form_factor(-0.35, -0.05, -1.5, -1.2, 1.2);
    EXPECT_NEAR(mean_illumination(hit, shader, 4000), expected, 0.02 * expected);
}

namespace
{

// Answers photon queries by counting them.
class Counting_illumination : public tvkIllum_api
{
  public:
    int locate_photons(tvkRay* ray, int map, float radius, int count, float* distances, tvkPhoton**) override
    {
        ++calls;
        last_map = map;
        distances[0] = radius * radius;
        return ray && count > 0 ? 7 : 0;
    }
    int calls = 0, last_map = -1;
};

} // namespace

TEST_F(Light_illumination, PhotonsAreAskedOfTheInstalledIllumination)
{
    hit_floor(0.0, 0.0);
    float distances[8];
    tvkPhoton* photons[8];
    EXPECT_EQ(tvk_locate_photons(hit, tvkPHOTONMAP_CAUSTIC, 0.5f, 8, distances, photons),
              0); // the default has none
    Counting_illumination counting;
    tvk_install_illum_api(text.scene(), &counting);
    EXPECT_EQ(tvk_locate_photons(hit, tvkPHOTONMAP_CAUSTIC, 0.5f, 8, distances, photons), 7);
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(counting.last_map, tvkPHOTONMAP_CAUSTIC);
    EXPECT_FLOAT_EQ(distances[0], 0.25f);
    EXPECT_EQ(tvk_locate_photons(nullptr, 0, 0.5f, 8, distances, photons), 0);
    tvk_install_illum_api(text.scene(), nullptr);
}

// The ray form of the keyed per-thread storage reaches the storage of the ray's own slot,
// whichever thread asks.
TEST_F(Light_illumination, ThreadStorageOfARayIsItsSlots)
{
    tvkRay* slot1 = hit; // slot 1's primary ray
    tvkRay* slot2 = tvk_get_primary_ray(text.scene(), 2, tvkRAY_CAMERA);
    ASSERT_NE(slot1->thread, nullptr);
    void* own = tvk_tls_get(slot1, 5);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, tvk_tls_slot_get(text.scene(), 1, 5));
    EXPECT_NE(own, tvk_tls_get(slot2, 5));
    EXPECT_NE(own, tvk_tls_get(slot1, 6));
    // A thread working for slot 2 asks by scene and gets what slot 2's ray gets.
    ASSERT_TRUE(tvk_scene_thread_init(text.scene(), 2));
    EXPECT_EQ(tvk_tls_get(text.scene(), 5), tvk_tls_get(slot2, 5));
    tvk_scene_thread_exit(text.scene(), 2);
    EXPECT_EQ(tvk_tls_get(static_cast<tvkRay*>(nullptr), 5), nullptr);
}
