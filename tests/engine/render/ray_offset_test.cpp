/*
 * Builds small scenes of level squares from text and shoots hand-aimed rays at them, to check that
 * a ray leaving a surface does not find that surface again and yet still finds a wall very close
 * by. Each test makes a scene object, asserts its ok flag and only then asks for rays. A parent
 * ray must hit first; a child made from it gets its own direction, is intersected and is handed
 * back to the parent. The random generators have fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "language/tvk_scene_reader.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"

namespace
{

// A square of half size 10 at height y around (cx, cz), facing up (or down).
std::string square(const char* name, int id, double cx, double y, double cz, bool facing_up,
                   const char* materials)
{
    char text[2048];
    // Corners 0, 1, 2 give edges (0, 0, 20) and (20, 0, 20), whose cross product points to +y.
    // Swapping the last two indices of each triangle turns it to -y.
    const char* order = facing_up ? "0 1 2  0 2 3" : "0 2 1  0 3 2";
    // 17 significant digits bring a double back unchanged from text, so a height such as 1e-3
    // survives the reader.
    std::snprintf(text, sizeof text,
                  "  object \"%s\" {\n    id %d\n    geometry \"triangles\" {\n"
                  "      \"vertices\" point[] { %.17g %.17g %.17g  %.17g %.17g %.17g  %.17g %.17g %.17g  "
                  "%.17g %.17g %.17g }\n"
                  "      \"triangles\" int[] { %s }\n    }\n%s  }\n",
                  name, id, cx - 10, y, cz - 10, cx - 10, y, cz + 10, cx + 10, y, cz + 10, cx + 10, y,
                  cz - 10, order, materials);
    return text;
}

const char* kGrey =
    "    #define material \"Grey\" { shader \"tvk_plastic\" { \"diffuse\" color 0.5 0.5 0.5 } id 1 }\n";

// An engine holding the given objects under a camera looking down at them.
class Offset_scene
{
  public:
    explicit Offset_scene(const std::string& objects, double cx = 0.0, double cz = 0.0)
    {
        engine = tvk_init(0);
        render = tvk_get_render(engine);
        scene = render->scene();
        char camera[256];
        std::snprintf(camera, sizeof camera,
                      "camera \"top\" { \"position\" vector %.17g 20 %.17g \"direction\" vector 0 -1 0.001 "
                      "\"up\" vector 0 0 1 }\n",
                      cx, cz);
        const std::string text = std::string(camera) + "group \"All\" {\n" + objects + "}\n";
        tvkScene_builder& builder = *render->scene_builder();
        builder.begin_read(nullptr);
        ok = tvk_scene_read_memory(&builder, text.data(), text.size(), "offsets");
        builder.close();
        // Preparing is skipped when the read failed; ok then stays false and the test stops before
        // it shoots a ray.
        ok = ok && tvk_render_prepare(scene, 32, 32);
    }
    ~Offset_scene()
    {
        // The scene was reached through the engine, so its render state goes first, while the
        // engine still exists.
        tvk_render_state_release(scene);
        tvk_exit(engine, 0);
    }
    // A ray that found the surface straight below (above) a point at distance 1.
    tvkRay* hit_at(double x, double y, double z, bool from_above)
    {
        tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
        ray->origin = tvkVector(x, y + (from_above ? 1.0 : -1.0), z);
        // The slight slant moves the hit off the given point: from above, (1, 0, 1) is hit at
        // (1.01, 0, 1.02). A miss returns null.
        ray->direction = tvkVector(0.01, from_above ? -1.0 : 1.0, 0.02);
        ray->max_length = 1e20;
        return ray->intersect() ? ray : nullptr;
    }

    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
    bool ok = false;
};

tvkVector hemisphere(std::mt19937& rng, const tvkVector& n)
{
    // Uniform over the hemisphere around n: grazing directions as often as steep ones.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (;;) {
        const tvkVector d(2 * u(rng) - 1, 2 * u(rng) - 1, 2 * u(rng) - 1);
        const double l = d.length();
        // Dropping points outside the unit ball keeps the cube's corners from being favoured; very
        // short vectors would divide badly.
        if (l > 1.0 || l < 1e-3)
            continue;
        const tvkVector unit = d / l;
        return dot(unit, n) >= 0.0 ? unit : -unit;
    }
}

} // namespace

TEST(Ray_offsets, ChildRaysLeavingAPlaneTowardOpenSkyNeverFindItNearTheOriginOrFarAway)
{
    // Near 1e5 neighbouring floats lie 1/128 apart, so rounding there is far coarser than at the
    // origin.
    for (const double centre : {0.0, 1e5}) {
        SCOPED_TRACE(centre);
        Offset_scene s(square("Plane", 4096, centre, 0.25, centre, true, kGrey), centre, centre);
        ASSERT_TRUE(s.ok);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> spot(-8.0, 8.0);
        int rays = 0, self_hits = 0, traced_hits = 0;
        for (int i = 0; i < 4000; ++i) {
            const bool above = i % 2 == 0;
            tvkRay* ray = s.hit_at(centre + spot(rng), 0.25, centre + spot(rng), above);
            ASSERT_NE(ray, nullptr);
            ASSERT_EQ(ray->hit_object->id, 4096);
            tvkRay* child = ray->new_ray(tvkRAY_DIFFUSE);
            // Away from the plane on the side the parent came from: nothing else is there.
            child->direction = hemisphere(rng, above ? tvkVector(0, 1, 0) : tvkVector(0, -1, 0));
            ++rays;
            self_hits += child->intersect() ? 1 : 0;
            // Starts the second probe from the hit point again, whatever the first one did to the
            // child.
            child->origin = ray->P;
            float rgb[3];
            traced_hits += child->trace_diffuse(rgb) ? 1 : 0;
            ray->delete_ray(child);
        }
        EXPECT_EQ(rays, 4000);
        EXPECT_EQ(self_hits, 0);
        EXPECT_EQ(traced_hits, 0);
    }
}

TEST(Ray_offsets, ARayThroughAThinGapFindsTheFarWall)
{
    const double gap = 1e-3;
    Offset_scene s(square("Floor", 4096, 0, 0, 0, true, kGrey) +
                   square("Ceiling", 4097, 0, gap, 0, false, kGrey));
    ASSERT_TRUE(s.ok);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> spot(-5.0, 5.0);
    int found = 0;
    for (int i = 0; i < 500; ++i) {
        tvkRay* ray = tvk_get_primary_ray(s.scene, 1, tvkRAY_CAMERA);
        // Starts between the squares, because hit_at would start a whole unit up and meet the
        // ceiling first.
        ray->origin = tvkVector(spot(rng), 0.5 * gap, spot(rng));
        ray->direction = tvkVector(0.1, -1, 0);
        ray->max_length = 1e20;
        ASSERT_TRUE(ray->intersect());
        ASSERT_EQ(ray->hit_object->id, 4096);
        tvkRay* child = ray->new_ray(tvkRAY_DIFFUSE);
        tvkVector d = hemisphere(rng, tvkVector(0, 1, 0));
        // Limits the slant: d.y stays above about 0.196, so the path to the ceiling is at most
        // about 0.0051 and cannot run past the square's edge.
        if (d.y < 0.2)
            d = tvkVector(d.x, 0.2, d.z).normalized();
        child->direction = d;
        // The id tells the ceiling from a second hit on the floor, which is 4096.
        if (child->intersect() && child->hit_object && child->hit_object->id == 4097) {
            ++found;
            // The far wall lies gap / cos away (less the small offset off the floor).
            EXPECT_NEAR(child->d, gap / d.y, 1e-4 / d.y);
        }
        ray->delete_ray(child);
    }
    EXPECT_EQ(found, 500);
}

TEST(Ray_offsets, AFadeHitCarriesTheObjectsSecondMaterial)
{
    const char* materials = "    #define material \"Fade\" { shader \"tvk_fade\" { } id 5 }\n"
                            "    #define material \"Under\" { shader \"tvk_plastic\" { } id 6 }\n";
    // The squares span x from -10 to 10 and from 20 to 40, so each ray below can meet just one.
    Offset_scene s(square("Faded", 4096, 0, 0, 0, true, materials) +
                   square("Plain", 4097, 30, 0, 0, true, kGrey));
    ASSERT_TRUE(s.ok);
    tvkRay* ray = s.hit_at(1, 0, 1, true);
    ASSERT_NE(ray, nullptr);
    ASSERT_NE(ray->hit_material, nullptr);
    EXPECT_EQ(ray->hit_material->id, 5);
    ASSERT_NE(ray->second_material, nullptr);
    EXPECT_EQ(ray->second_material->id, 6);
    // Coming after the faded hit, this would also show a second material left over from it.
    ray = s.hit_at(31, 0, 1, true);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->hit_material->id, 1);
    EXPECT_EQ(ray->second_material, nullptr);
}
