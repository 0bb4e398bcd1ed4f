// Animation evaluation: ease curves, motions of objects and cameras at points of their span,
// idempotence, rest placements, fades, material colours, camera switches, ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_ease.h"
#include "shading_fixture.h"

namespace
{

TEST(Ease, CurvesOfEveryKind)
{
    struct Case {
        int kind;
        double t, expected;
    };
    const Case cases[] = {
        {0, 0.25, 0.25}, {1, 0.25, 0.0625}, {2, 0.25, 0.4375}, {3, 0.25, 0.125},
        {3, 0.5, 0.5},   {3, 0.75, 0.875},  {1, -1.0, 0.0},    {2, 2.0, 1.0},
        {4, 0.5, 0.0},   {4, 1.0, 1.0},     {-1, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tvk_ease_value(c.kind, c.t), c.expected) << c.kind << " at " << c.t;
}

// An object whose box is x 1..3, y 0..2, z -1..1 (centre (2, 1, 0)) with the given
// animation blocks, and two cameras.
std::string scene_text(const std::string& object_animations, const std::string& camera_animations = "",
                       const std::string& group_animations = "")
{
    return R"(
#define material "Paint" { shader "tvk_diffuse" { "diffuse" color 1 1 1 } id 12 }
group "Model" {
)" + group_animations +
           R"(
  object "Box" {
    geometry "triangles" {
      "vertices" point[] { 1 0 -1  3 0 -1  3 2 1  1 2 1 }
      "triangles" int[] { 0 1 2  0 2 3 }
    }
    material "Paint"
)" + object_animations +
           R"(
  }
}
camera "B" { "position" vector 0 0 -10 "direction" vector 0 0 1 "up" vector 0 1 0 }
camera "A" {
  "position" vector 0 0 -10 "direction" vector 0 0 1 "up" vector 0 1 0 "look_at" vector 0 0 0
)" + camera_animations +
           R"(
}
)";
}

struct Animation_eval : ::testing::Test {
    Shading_engine engine;
    tvkScene* scene() const { return engine.scene(); }
    void load(const std::string& object_animations, const std::string& camera_animations = "",
              const std::string& group_animations = "")
    {
        ASSERT_TRUE(engine.read(scene_text(object_animations, camera_animations, group_animations)));
        scene()->update_locations();
        ASSERT_NE(box(), nullptr);
    }
    tvkObject* box() const
    {
        tvkGroup* model = scene()->root()->first ? scene()->root()->first->group : nullptr;
        for (tvkGroup_item* it = model ? model->first : nullptr; it; it = it->next)
            if (it->object)
                return it->object;
        return nullptr;
    }
    tvkVector world(const tvkVector& p) const
    {
        tvkMatrix full;
        std::memcpy(full.data(), box()->full, sizeof box()->full);
        return full.transform_pos(p);
    }
    tvkAnimation* animation(int i) const { return box()->animations.at(size_t(i))->animation; }
};

void expect_near(const tvkVector& a, const tvkVector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-6) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6) << what;
    EXPECT_NEAR(a.z, b.z, 1e-6) << what;
}

TEST_F(Animation_eval, TurntableAtPointsOfItsSpan)
{
    load(R"(animation "turntable" "T" { "degrees" float 360 "center_mode" int 1 "duration" float 8 })");
    const tvkVector corner{3, 0, 0}; // one unit right of the centre's vertical axis
    struct Case {
        float t;
        double x;
        double abs_z;
    };
    const Case cases[] = {{0.f, 3, 0}, {2.f, 2, 1},  {4.f, 1, 0}, {6.f, 2, 1},
                          {8.f, 3, 0}, {20.f, 3, 0}, {-5.f, 3, 0}};
    for (const Case& c : cases) {
        tvk_animation_eval(scene(), c.t);
        const tvkVector p = world(corner);
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.t;
        EXPECT_NEAR(p.y, 0.0, 1e-6) << c.t;
        EXPECT_NEAR(std::fabs(p.z), c.abs_z, 1e-6) << c.t;
        expect_near(world({2, 1, 0}), {2, 1, 0}, "the centre stays");
    }
    // The sign of the degrees is the direction: a quarter turn each way ends on opposite sides.
    tvk_animation_eval(scene(), 2.f);
    const double forward = world(corner).z;
    const float back = -360.f;
    animation(0)->set_parameter("degrees", tvkFLOAT, &back);
    tvk_animation_eval(scene(), 2.f);
    EXPECT_NEAR(world(corner).z, -forward, 1e-6);
}

TEST_F(Animation_eval, EvaluatingTwiceGivesTheSameSceneAndAUserMoveBecomesRest)
{
    load(R"(animation "translation" "M" { "translation" color 4 0 0 "duration" float 4 "ease" int 1 })");
    tvk_animation_eval(scene(), 2.f);
    expect_near(world({0, 0, 0}), {1, 0, 0}, "eased in: a quarter of the way at half time");
    tvk_animation_eval(scene(), 2.f);
    expect_near(world({0, 0, 0}), {1, 0, 0}, "not moved twice");
    tvk_animation_eval(scene(), 0.f);
    expect_near(world({0, 0, 0}), {0, 0, 0}, "back at rest");

    // The user places the object between evaluations: that is its new rest placement.
    tvkMatrix placed;
    placed.translate(0, 5, 0);
    std::memcpy(box()->local, placed.data(), sizeof box()->local);
    tvk_animation_eval(scene(), 4.f);
    expect_near(world({0, 0, 0}), {4, 5, 0}, "moved from the new rest");

    // A hidden animation no longer moves it: the object goes back to rest.
    animation(0)->flags |= tvkANIMATION_HIDDEN;
    tvk_animation_eval(scene(), 4.f);
    expect_near(world({0, 0, 0}), {0, 5, 0}, "hidden");
}

TEST_F(Animation_eval, GroupAndObjectMotionsCombine)
{
    // The group turns a quarter about the world origin; the box moves along its own X inside it.
    load(R"(animation "translation" "M" { "translation" color 1 0 0 "duration" float 1 })", "",
         R"(animation "turntable" "T" { "degrees" float 90 "center_mode" int 0 "duration" float 1 })");
    tvk_animation_eval(scene(), 1.f);
    const tvkVector origin = world({0, 0, 0});
    EXPECT_NEAR(origin.x, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(origin.z), 1.0, 1e-6); // the box's move, turned with its group
    tvk_animation_eval(scene(), 1.f);
    EXPECT_NEAR(std::fabs(world({0, 0, 0}).z), 1.0, 1e-6);
    tvk_animation_eval(scene(), 0.f);
    expect_near(world({3, 0, 0}), {3, 0, 0}, "both at rest");
}

TEST_F(Animation_eval, RotationAboutTheAxisThroughThePivot)
{
    // pivot mode 1: the box centre; local Z axis.
    load(
        R"(animation "rotation" "R" { "degrees" float 180 "axis" int 2 "pivot_mode" int 1 "duration" float 1 })");
    tvk_animation_eval(scene(), 1.f);
    expect_near(world({3, 0, 0}), {1, 2, 0}, "half a turn about Z through (2, 1, 0)");
}

TEST_F(Animation_eval, StartTimeOrderOrListOrder)
{
    // Listed first but starting later: a quarter turntable about the world origin.
    load(
        R"(animation "turntable" "T" { "degrees" float 90 "center_mode" int 0 "start_time" float 1 "duration" float 1 }
    animation "translation" "M" { "translation" color 5 0 0 "world_space" bool 1 "duration" float 1 })");
    tvk_animation_eval(scene(), 2.f);
    const tvkVector by_start = world({0, 0, 0}); // moved, then turned about the origin
    EXPECT_NEAR(by_start.x, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(by_start.z), 5.0, 1e-6);

    scene()->options()->animation_ordering = 1;
    tvk_animation_eval(scene(), 2.f);
    expect_near(world({0, 0, 0}), {5, 0, 0}, "turned in place, then moved");
}

TEST_F(Animation_eval, CameraMotions)
{
    load("", R"(animation "dolly" "D" { "distance" float 4 "duration" float 2 }
    animation "orbit" "O" { "degrees" float 90 "axis" int 1 "start_time" float 2 "duration" float 2 })");
    tvkCamera* a = tvk_camera_get(scene(), "A");
    ASSERT_NE(a, nullptr);
    tvk_animation_eval(scene(), 1.f);
    EXPECT_NEAR(a->position[2], -8.0, 1e-6); // half the dolly
    tvk_animation_eval(scene(), 4.f);
    EXPECT_NEAR(std::fabs(a->position[0]), 6.0, 1e-6); // dollied to 6 from the look-at, orbited
    EXPECT_NEAR(a->position[2], 0.0, 1e-6);
    const double toward_target = a->direction[0] * -a->position[0] + a->direction[2] * -a->position[2];
    EXPECT_NEAR(toward_target, 6.0, 1e-6); // still looking at the look-at point
    tvk_animation_eval(scene(), 0.f);
    EXPECT_NEAR(a->position[0], 0.0, 1e-9);
    EXPECT_NEAR(a->position[2], -10.0, 1e-9);
}

TEST_F(Animation_eval, FadeMaterialColourAndCameraSwitch)
{
    load(R"(animation "fade" "F" { "fade from" float 1 "fade to" float 0 "duration" float 2 }
    animation "material_color" "C" { "material_id" int 12 "parameter" string "surface/diffuse"
      "color1" color 1 0 0 "color2" color 0 0 1 "duration" float 2 }
    animation "camera_switch_event" "S" { "camera1" string "A" "camera2" string "B" "start_time" float 1.5 })");
    tvkMaterial* paint = tvk_material_get(scene(), 12);
    ASSERT_NE(paint, nullptr);
    const float* diffuse =
        static_cast<const float*>(paint->shader()->value(paint->shader()->parameter_index("diffuse")));

    EXPECT_FLOAT_EQ(tvk_object_opacity(scene(), box()), 1.f);
    tvk_animation_eval(scene(), 1.f);
    EXPECT_FLOAT_EQ(tvk_object_opacity(scene(), box()), 0.5f);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[2], 0.5f);
    EXPECT_EQ(tvk_camera_get(scene())->name, "A");
    tvk_animation_eval(scene(), 2.f);
    EXPECT_EQ(tvk_camera_get(scene())->name, "B");
    tvk_animation_eval(scene(), 0.f);
    EXPECT_EQ(tvk_camera_get(scene())->name, "A");

    // Material animations alone, as a save evaluates them at time 0.
    tvk_animation_materials_eval(scene(), 2.f);
    EXPECT_FLOAT_EQ(diffuse[0], 0.f);
    EXPECT_FLOAT_EQ(diffuse[2], 1.f);
}

TEST_F(Animation_eval, TurntableGridFollowsTheFrameNumber)
{
    load(
        R"(animation "vr_object" "__vro__" { "begin_angle" float 0 "end_angle" float 360 "hframes" int 4
      "center_mode" int 2 })",
        R"(animation "vr_camera" "__vrc__" { "begin_angle" float 0 "end_angle" float 60 "hframes" int 4 "vframes" int 2 })");
    tvkCamera* a = tvk_camera_get(scene(), "A");
    struct Case {
        int frame;
        double x, abs_z, camera_height; // the box corner (3, 0, 0); the camera's height
    };
    const Case cases[] = {{0, 3, 0, 0},
                          {1, 2, 1, 0},
                          {2, 1, 0, 0},
                          {4, 3, 0, 10 * std::sin(30 * M_PI / 180)},
                          {5, 2, 1, 10 * std::sin(30 * M_PI / 180)}};
    for (const Case& c : cases) {
        scene()->options()->frame_number = c.frame;
        tvk_animation_eval(scene(), 0.f);
        const tvkVector p = world({3, 0, 0});
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.frame;
        EXPECT_NEAR(std::fabs(p.z), c.abs_z, 1e-6) << c.frame;
        EXPECT_NEAR(std::fabs(a->position[1]), c.camera_height, 1e-6) << c.frame;
    }
}

// The turntable output frames its camera on the chosen centre: with a look-at point the grid
// turns the model about the vertical axis through it, not about the model's own centre.
TEST_F(Animation_eval, TurntableGridTurnsAboutTheCamerasLookAtPoint)
{
    load(R"(animation "vr_object" "__vro__" { "begin_angle" float 0 "end_angle" float 360 "hframes" int 4
      "center_mode" int 2 })");
    tvkCamera* view = tvk_camera_get(scene());
    ASSERT_NE(view, nullptr);
    const double lookAt[3] = {5, 7, -3};
    std::copy(lookAt, lookAt + 3, view->look_at);
    struct Case {
        int frame;
        double degrees;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 90}, Case{2, 180}, Case{3, 270}}) {
        scene()->options()->frame_number = c.frame;
        tvk_animation_eval(scene(), 0.f);
        // The corner (3, 0, 0) lies at (-2, 3) from the axis in x and z; a quarter turn per frame
        // keeps it at that distance, on the opposite side after half a turn.
        const tvkVector p = world({3, 0, 0});
        EXPECT_NEAR(std::hypot(p.x - 5, p.z + 3), std::sqrt(13.0), 1e-6) << c.frame;
        EXPECT_NEAR(p.y, 0.0, 1e-6) << c.frame;
        const double angle = std::atan2(p.z + 3, p.x - 5) - std::atan2(3.0, -2.0);
        EXPECT_NEAR(std::cos(angle), std::cos(c.degrees * M_PI / 180), 1e-6) << c.frame;
    }
}

} // namespace
