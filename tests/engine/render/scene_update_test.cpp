#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/tvk_types.h"
#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "render/tvk_accel.h"
#include "base/tvk_ray.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_gate.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_animation_eval.h"

namespace
{

constexpr int kUpdateWidth = 48, kUpdateHeight = 36;

// tests/data/box.bip (a ground, a box, a sphere, a lamp) prepared for a small image.
class Scene_updates : public ::testing::Test
{
  protected:
    void SetUp() override { load(std::string(VISTREL_TEST_DATA) + "/box.bip"); }
    void load(const std::string& path)
    {
        engine = tvk_init(0);
        ASSERT_NE(engine, nullptr);
        render = tvk_get_render(engine);
        render->set_scene_path(path.c_str());
        ASSERT_TRUE(render->parse());
        scene = render->scene();
        ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
        box = tvk_object_from_id(scene, 4097);
        sphere = tvk_object_from_id(scene, 4098);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(sphere, nullptr);
    }
    void TearDown() override
    {
        if (scene)
            tvk_render_state_release(scene);
        if (engine)
            tvk_exit(engine, 0);
    }

    tvkRender_scene& compiled() { return *tvk_render_state(scene).compiled; }

    struct Hit {
        int object = -1, material = -1;
        double distance = 0.0;
    };
    // What the camera ray through every pixel centre hits.
    std::vector<Hit> primary_hits()
    {
        std::vector<Hit> hits;
        tvkRay* ray = tvk_get_primary_ray(scene, 1, tvkRAY_CAMERA);
        for (int y = 0; y < kUpdateHeight; ++y)
            for (int x = 0; x < kUpdateWidth; ++x) {
                Hit h;
                if (ray->intersect_primary(x, y, 0.5, 0.5) && ray->hit_object) {
                    h.object = ray->hit_object->id;
                    h.material = ray->hit_material ? ray->hit_material->id : -1;
                    h.distance = ray->d;
                }
                hits.push_back(h);
            }
        return hits;
    }
    // A path-traced image with a fixed random sequence per pixel.
    std::vector<float> image(int samples)
    {
        std::vector<float> rgb;
        tvkRay* ray = tvk_get_primary_ray(scene, 2, tvkRAY_CAMERA);
        for (int y = 0; y < kUpdateHeight; ++y)
            for (int x = 0; x < kUpdateWidth; ++x) {
                ray->random.seed(y * 65537 + x * 347, x, y);
                float sum[3] = {0, 0, 0};
                for (int s = 0; s < samples; ++s) {
                    float c[3];
                    ray->trace_primary(c, x, y, ray->random.next_uniform(), ray->random.next_uniform());
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k];
                }
                rgb.insert(rgb.end(), {sum[0] / samples, sum[1] / samples, sum[2] / samples});
            }
        return rgb;
    }
    void move_box(double dx)
    {
        box->local[12] += dx;
        box->has_transform = true;
        render->update(0x40);
    }
    void set_hidden(tvkObject* object, bool hidden)
    {
        if (hidden)
            object->flags |= tvkOBJECT_HIDDEN;
        else
            object->flags &= ~tvkOBJECT_HIDDEN;
        render->update(0x2);
    }

    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
    tvkObject* box = nullptr;
    tvkObject* sphere = nullptr;
};

// The same scene with the box lifted by one unit over 0.04 s by a translation animation.
class Animated_scene_updates : public Scene_updates
{
  protected:
    void SetUp() override
    {
        std::ifstream in(std::string(VISTREL_TEST_DATA) + "/box.bip");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string anchor = "      id 2\n    }\n"; // the end of the box's material
        const size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + anchor.size(), "    animation \"translation\" \"Lift\" { \"translation\" color 0 1 "
                                        "0 \"duration\" float 0.04 }\n");
        path = ::testing::TempDir() + "animated_box_update_" + std::to_string(getpid()) + ".bip";
        std::ofstream(path) << text;
        load(path);
    }
    void TearDown() override
    {
        Scene_updates::TearDown();
        std::remove(path.c_str());
    }
    std::string path;
};

double mean_abs_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::fabs(double(a[i]) - double(b[i]));
    return sum / double(a.size());
}

} // namespace

TEST_F(Scene_updates, MoveHideAndShowRoundTripMatchesAFreshPrepareWithoutCopyingOrRebuildingMeshes)
{
    const tvkRender_scene* before_scene = &compiled();
    const tvkRender_update_counts counts = compiled().update_counts();
    const tvkAccel_counters built = compiled().accel().counters();
    const uint64_t devices = tvkAccel_device::created_count();
    const std::vector<Hit> hits_before = primary_hits();

    move_box(3.0);
    set_hidden(sphere, true);
    // The moved box and the hidden sphere are what the camera sees now.
    int box_pixels = 0, sphere_pixels = 0;
    for (const Hit& h : primary_hits()) {
        box_pixels += h.object == 4097;
        sphere_pixels += h.object == 4098;
    }
    EXPECT_EQ(sphere_pixels, 0);
    EXPECT_GT(box_pixels, 0);

    move_box(-3.0);
    set_hidden(sphere, false);

    EXPECT_EQ(&compiled(), before_scene); // updated in place, not compiled again
    const tvkRender_update_counts& now = compiled().update_counts();
    const tvkAccel_counters& accel = compiled().accel().counters();
    EXPECT_EQ(now.full_builds, counts.full_builds);
    EXPECT_EQ(now.meshes_added, counts.meshes_added); // no mesh copied from the model
    EXPECT_EQ(accel.copied_bytes, built.copied_bytes);
    EXPECT_EQ(accel.mesh_builds, built.mesh_builds);     // no mesh BVH built
    EXPECT_EQ(accel.top_commits, built.top_commits + 4); // the top level, once an update
    EXPECT_EQ(now.instances_moved, counts.instances_moved + 2);
    EXPECT_EQ(now.instances_hidden, counts.instances_hidden + 1);
    EXPECT_EQ(now.instances_shown, counts.instances_shown + 1);
    EXPECT_EQ(now.environment_builds, counts.environment_builds);
    EXPECT_EQ(tvkAccel_device::created_count(), devices);

    const std::vector<Hit> hits_after = primary_hits();
    const std::vector<float> updated_image = image(4);
    tvk_render_discard(scene);
    ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
    EXPECT_EQ(compiled().update_counts().full_builds, 1u);
    const std::vector<Hit> hits_fresh = primary_hits();
    ASSERT_EQ(hits_after.size(), hits_fresh.size());
    int differing = 0;
    for (size_t i = 0; i < hits_fresh.size(); ++i) {
        EXPECT_EQ(hits_before[i].object, hits_fresh[i].object);
        if (hits_after[i].object != hits_fresh[i].object ||
            hits_after[i].material != hits_fresh[i].material ||
            std::fabs(hits_after[i].distance - hits_fresh[i].distance) > 1e-5)
            ++differing;
    }
    EXPECT_EQ(differing, 0);
    // Same scene, same random numbers: the images agree up to float differences of the BVHs.
    EXPECT_LT(mean_abs_difference(updated_image, image(4)), 1e-4);
}

TEST_F(Scene_updates, AFlattenedSceneRendersAndUpdatesLikeAnInstancedOne)
{
    const std::vector<Hit> hits_instanced = primary_hits();
    const std::vector<float> image_instanced = image(4);
    const tvkAccel_counters instanced = compiled().accel().counters();

    tvk_render_set_flatten(scene, true);
    tvk_render_discard(scene);
    ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
    const tvkAccel_counters built = compiled().accel().counters();
    EXPECT_EQ(built.flat_builds, 1u);
    EXPECT_LT(built.mesh_builds, instanced.mesh_builds); // objects placed once have no tree of their own
    auto same_hits = [&](const std::vector<Hit>& want, const char* what) {
        SCOPED_TRACE(what);
        const std::vector<Hit> got = primary_hits();
        ASSERT_EQ(got.size(), want.size());
        int differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i].object != want[i].object || got[i].material != want[i].material ||
                         std::fabs(got[i].distance - want[i].distance) > 1e-5 * (1.0 + want[i].distance);
        EXPECT_EQ(differing, 0);
    };
    same_hits(hits_instanced, "flattened");
    // The same paths up to float roundings of the placed copies.
    EXPECT_LT(mean_abs_difference(image(4), image_instanced), 1e-4);

    // Moved and hidden objects leave the flat tree; back in place, the camera sees what it saw.
    move_box(3.0);
    set_hidden(sphere, true);
    int box_pixels = 0, sphere_pixels = 0;
    for (const Hit& h : primary_hits()) {
        box_pixels += h.object == 4097;
        sphere_pixels += h.object == 4098;
    }
    EXPECT_EQ(sphere_pixels, 0);
    EXPECT_GT(box_pixels, 0);
    move_box(-3.0);
    set_hidden(sphere, false);
    same_hits(hits_instanced, "moved back and shown");
    const tvkAccel_counters changed = compiled().accel().counters();
    EXPECT_EQ(changed.mesh_builds, built.mesh_builds + 2); // the box's and the sphere's trees, once
    move_box(1.0);
    move_box(-1.0);
    EXPECT_EQ(compiled().accel().counters().mesh_builds, changed.mesh_builds);
    EXPECT_EQ(compiled().accel().counters().flat_builds, changed.flat_builds);
}

// The box alone leaves the flat tree and comes back to where it stood: it is the one placed
// instance, at the identity, and the camera must see it there, not where it went.
TEST_F(Scene_updates, AnObjectMovedAloneAndBackIsSeenWhereItStands)
{
    struct Case {
        bool flatten;
        int quickBuilds;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 0}, Case{false, 1}}) {
        SCOPED_TRACE(std::to_string(c.flatten) + " " + std::to_string(c.quickBuilds));
        tvk_render_set_flatten(scene, c.flatten);
        tvk_render_set_quick_builds(scene, c.quickBuilds);
        tvk_render_discard(scene);
        ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
        const std::vector<Hit> standing = primary_hits();
        move_box(3.0);
        move_box(-3.0);
        const std::vector<Hit> back = primary_hits();
        ASSERT_EQ(back.size(), standing.size());
        int differing = 0;
        for (size_t i = 0; i < back.size(); ++i)
            differing +=
                back[i].object != standing[i].object ||
                std::fabs(back[i].distance - standing[i].distance) > 1e-5 * (1.0 + standing[i].distance);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Scene_updates, EachKindOfEditRebuildsOnlyWhatItChanged)
{
    struct Case {
        const char* what;
        std::function<void()> edit;
        int update_bits;
        uint64_t meshes_added, environment_builds, top_commits; // mesh BVHs built = meshes_added
        std::function<void()> check;
    };
    tvkMaterial* red = tvk_material_get(scene, 2);
    ASSERT_NE(red, nullptr);
    tvkCamera* camera = tvk_camera_get(scene);
    ASSERT_NE(camera, nullptr);
    const Case cases[] = {
        {"material colour",
         [&] {
             const float green[3] = {0.1f, 0.7f, 0.2f};
             red->shader()->set_parameter("diffuse", tvkCOLOR, green);
         },
         0, 0, 0, 0,
         [&] {
             bool found = false;
             for (int i = 0; i < compiled().material_count(); ++i)
                 if (compiled().material(i).source == red) {
                     EXPECT_NEAR(compiled().material(i).bsdf.diffuse.y, 0.7f, 1e-6);
                     found = true;
                 }
             EXPECT_TRUE(found);
         }},
        {"environment brightness",
         [&] {
             const float brighter = 2.5f;
             camera->environment->set_parameter("environment_brightness", tvkFLOAT, &brighter);
         },
         0, 0, 1, 0, [] {}},
        {"camera position", [&] { camera->position[0] += 0.5; }, 0, 0, 0, 0,
         [&] {
             double p[3], d[3], u[3];
             camera->get_position_direction_up(p, d, u);
             EXPECT_NEAR(compiled().camera().position().x, p[0], 1e-9);
         }},
        {"sphere geometry rewritten",
         [&] {
             for (size_t i = 1; i < sphere->geometry()->mesh->vertices.size(); i += 3)
                 sphere->geometry()->mesh->vertices[i] += 0.25f;
             ++sphere->geometry()->mesh->revision;
         },
         0x40, 1, 0, 1, [] {}},
        {"hidden sphere", [&] { sphere->flags |= tvkOBJECT_HIDDEN; }, 0x2, 0, 0, 1, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tvkRender_update_counts counts = compiled().update_counts();
        const tvkAccel_counters built = compiled().accel().counters();
        c.edit();
        if (c.update_bits)
            render->update(c.update_bits);
        else
            ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
        const tvkRender_update_counts& now = compiled().update_counts();
        EXPECT_EQ(now.full_builds, counts.full_builds);
        EXPECT_EQ(now.meshes_added - counts.meshes_added, c.meshes_added);
        EXPECT_EQ(now.environment_builds - counts.environment_builds, c.environment_builds);
        EXPECT_EQ(compiled().accel().counters().top_commits - built.top_commits, c.top_commits);
        EXPECT_EQ(compiled().accel().counters().mesh_builds - built.mesh_builds, c.meshes_added);
        EXPECT_EQ(now.material_compiles, counts.material_compiles + 1);
        c.check();
    }
}

TEST_F(Scene_updates, AnUpdateRefusedForItsCameraLeavesTheScenePreparedAsBefore)
{
    const std::vector<float> before = image(2);
    tvkCamera* camera = tvk_camera_get(scene);
    ASSERT_NE(camera, nullptr);
    const double direction[3] = {camera->direction[0], camera->direction[1], camera->direction[2]};
    camera->direction[0] = camera->direction[1] = camera->direction[2] = 0.0;
    EXPECT_FALSE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight)); // no viewing direction
    // Materials and lights were compiled again; the old camera stays: the same image.
    EXPECT_EQ(mean_abs_difference(before, image(2)), 0.0);
    std::copy(direction, direction + 3, camera->direction);
    EXPECT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
}

TEST_F(Scene_updates, ACameraThatIsNotFiniteIsRefusedAndTheOldOneStays)
{
    const std::vector<float> before = image(2);
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        const char* what;
        std::function<void(tvkCamera&)> spoil;
    } cases[] = {
        {"position", [&](tvkCamera& c) { c.position[0] = nan; }},
        {"direction", [&](tvkCamera& c) { c.direction[2] = inf; }},
        {"up", [&](tvkCamera& c) { c.up[1] = -inf; }},
        {"half angle", [&](tvkCamera& c) { c.half_angles[2] = float(nan); }},
        {"half angle of a right angle", [&](tvkCamera& c) { std::fill_n(c.half_angles, 4, 90.0f); }},
        {"orthographic window", [&](tvkCamera& c) { c.orthographic = 1, c.window[1] = float(inf); }},
        {"transform", [&](tvkCamera& c) { c.matrix[12] = nan; }},
    };
    tvkCamera* camera = tvk_camera_get(scene);
    ASSERT_NE(camera, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvkCamera kept;
        kept = *camera;
        c.spoil(*camera);
        EXPECT_FALSE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
        EXPECT_EQ(mean_abs_difference(before, image(2)), 0.0) << "the old camera stays";
        *camera = kept;
        EXPECT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
    }
}

TEST_F(Scene_updates, RewrittenGeometryIsWhatTheRaysFind)
{
    // The sphere lifted by 2: the pixel that saw its top now sees past it.
    const double top[3] = {0.8, 1.0, 0.0};
    double x, y;
    ASSERT_TRUE(tvk_pixel_location(scene, top, &x, &y));
    tvkRay* ray = tvk_get_primary_ray(scene, 3, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)));
    ASSERT_EQ(ray->hit_object, sphere);
    const double lower_distance = ray->d;
    for (size_t i = 1; i < sphere->geometry()->mesh->vertices.size(); i += 3)
        sphere->geometry()->mesh->vertices[i] -= 0.5f;
    ++sphere->geometry()->mesh->revision;
    render->update(0x40);
    ASSERT_TRUE(ray->intersect_primary(std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)));
    // Lowered by half a unit, the sphere's top is farther along the same camera ray (or missed).
    EXPECT_TRUE(ray->hit_object != sphere || ray->d > lower_distance + 0.05);
}

TEST_F(Scene_updates, AClearedSceneLeavesNothingInTheRenderSceneAndTheNextFileIsWhatTheRaysFind)
{
    // box.bip with the sphere's upper ring lowered by half a unit: the same objects, ids and
    // array sizes, other vertices.
    std::ifstream in(std::string(VISTREL_TEST_DATA) + "/box.bip");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string upper = "0.484561 1.11039 0  1.115439 1.11039 0";
    const size_t at = text.find(upper);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, upper.size(), "0.484561 0.61039 0  1.115439 0.61039 0");
    const std::string lowered = ::testing::TempDir() + "vistrel_box_lowered.bip";
    std::ofstream(lowered) << text;
    const std::string original = std::string(VISTREL_TEST_DATA) + "/box.bip";
    const size_t box_triangles = 2 + 12 + 20; // ground, box, sphere

    // Cleared and read again several times without a fresh compile in between: the new
    // objects and arrays may well take the addresses of the ones just freed.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        tvk_clear_scene(scene, 1);
        render->set_scene_path(round % 2 ? original.c_str() : lowered.c_str());
        ASSERT_TRUE(render->parse());
        ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
        // Only the file just read is in the render scene: no hidden meshes of cleared scenes.
        EXPECT_EQ(compiled().live_triangles(), box_triangles);
        EXPECT_EQ(compiled().retired_triangles(), 0u);
        const std::vector<Hit> hits = primary_hits();

        tvk_render_discard(scene);
        ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
        const std::vector<Hit> fresh = primary_hits();
        int differing = 0;
        for (size_t i = 0; i < fresh.size(); ++i)
            differing += hits[i].object != fresh[i].object ||
                         std::fabs(hits[i].distance - fresh[i].distance) > 1e-5 * (1.0 + fresh[i].distance);
        EXPECT_EQ(differing, 0);
    }
    std::remove(lowered.c_str());
}

TEST_F(Scene_updates, HitsReportThePlacementOfTheObjectTheyFound)
{
    move_box(2.0);
    const double centre[3] = {1.2, 0.5, -0.5}; // the middle of the moved box's front face
    double x, y;
    ASSERT_TRUE(tvk_pixel_location(scene, centre, &x, &y));
    tvkRay* ray = tvk_get_primary_ray(scene, 3, tvkRAY_CAMERA);
    ASSERT_TRUE(ray->intersect_primary(std::floor(x), std::floor(y), x - std::floor(x), y - std::floor(y)));
    ASSERT_EQ(ray->hit_object, box);
    ASSERT_NE(ray->hit_instance_transform, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(ray->hit_instance_transform->data()[i], box->full[i]) << i;
    EXPECT_EQ(ray->triangle_tests, 1u); // one acceleration query for the one intersection
}

TEST_F(Scene_updates, OneEmbreeDeviceForTheProcess)
{
    const uint64_t devices = tvkAccel_device::created_count();
    ASSERT_TRUE(tvk_render_prepare(scene, 20, 10));
    move_box(1.0);
    tvk_render_discard(scene);
    ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
    EXPECT_EQ(tvkAccel_device::created_count(), devices);

    tvkEngine* second = tvk_init(0);
    tvkRender* other = tvk_get_render(second);
    other->set_scene_path((std::string(VISTREL_TEST_DATA) + "/box.bip").c_str());
    ASSERT_TRUE(other->parse());
    ASSERT_TRUE(tvk_render_prepare(other->scene(), kUpdateWidth, kUpdateHeight));
    ASSERT_TRUE(tvk_render_prepare(other->scene(), kUpdateWidth, kUpdateHeight));
    EXPECT_EQ(tvkAccel_device::created_count(), devices) << "a second engine shares the device";
    tvk_render_state_release(other->scene());
    tvk_exit(second, 0);
}

TEST(Render_gate, AnUpdateWaitsForTheThreadsInsideAndHoldsNewOnesBack)
{
    tvkRender_gate gate;
    std::atomic<bool> started{false}, updated{false};

    gate.enter();
    std::thread updater([&] {
        started = true;
        tvkRender_update_lock hold(gate);
        updated = true;
    });
    while (!started)
        std::this_thread::yield();
    // However long this thread stays inside, the update cannot have run.
    for (int i = 0; i < 20000; ++i) {
        ASSERT_FALSE(updated.load());
        std::this_thread::yield();
    }
    gate.leave();
    updater.join();
    EXPECT_TRUE(updated.load());
    EXPECT_EQ(gate.update_count(), 1u);

    std::atomic<bool> inside{false};
    std::thread tracer;
    {
        tvkRender_update_lock hold(gate);
        tracer = std::thread([&] {
            tvkRender_pass pass(&gate);
            inside = true;
        });
        for (int i = 0; i < 20000; ++i) {
            ASSERT_FALSE(inside.load());
            std::this_thread::yield();
        }
    }
    tracer.join();
    EXPECT_TRUE(inside.load());

    // A thread inside may update itself (it does not wait for its own stay), nested or not.
    gate.enter();
    gate.enter();
    gate.lock_update();
    gate.unlock_update();
    gate.leave();
    gate.leave();
    EXPECT_FALSE(gate.entered_here());
    EXPECT_EQ(gate.update_count(), 3u);
}

TEST_F(Animated_scene_updates, AnAnimatedPlacementAtANewTimeReachesTheRenderAfterAnUpdate)
{
    const int instance = compiled().find_instance(box);
    ASSERT_GE(instance, 0);
    const double resting_lift = compiled().instance_transform(instance)->data()[13];
    const uint64_t moved = compiled().update_counts().instances_moved;

    // Half way through the animation the box is half a unit up.
    tvk_animation_eval(scene, 0.02f);
    render->update(0x40);
    EXPECT_EQ(compiled().update_counts().full_builds, 1u); // updated in place
    EXPECT_EQ(compiled().update_counts().instances_moved, moved + 1);
    const tvkMatrix* placed = compiled().instance_transform(compiled().find_instance(box));
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->data()[13] - resting_lift, 0.5, 1e-6);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(placed->data()[i], box->full[i]) << i;

    // What the rays find is what a prepare from nothing at that time finds.
    const std::vector<Hit> hits_updated = primary_hits();
    const std::vector<float> updated_image = image(4);
    tvk_render_discard(scene);
    ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
    const std::vector<Hit> hits_fresh = primary_hits();
    EXPECT_LT(mean_abs_difference(updated_image, image(4)), 1e-4);
    ASSERT_EQ(hits_updated.size(), hits_fresh.size());
    int differing = 0, box_pixels = 0;
    for (size_t i = 0; i < hits_fresh.size(); ++i) {
        box_pixels += hits_fresh[i].object == 4097;
        if (hits_updated[i].object != hits_fresh[i].object ||
            std::fabs(hits_updated[i].distance - hits_fresh[i].distance) > 1e-5)
            ++differing;
    }
    EXPECT_GT(box_pixels, 0);
    EXPECT_EQ(differing, 0);
}

// With motion blur sampled over time, the lift animation (0 to 1 over 0.04 s) moves the box
// from its rest to half a unit up over a shutter of [0, 0.02]: a ray down onto its top meets it
// that much nearer in proportion to the ray's share of the shutter, and the hit says it moves.
TEST_F(Animated_scene_updates, WithMotionBlurTheBoxIsPlacedAtTheRaysShareOfTheShutter)
{
    tvkOptions* o = scene->options();
    o->motion_blur = 1;
    o->time_samples = 8;
    o->time_sampling = 1;
    o->shutter_open = 0.f;
    o->shutter_close = 0.02f;
    render->update(0x40);
    EXPECT_FLOAT_EQ(compiled().shutter_share(0.01f), 0.5f);

    const int instance = compiled().find_instance(box);
    ASSERT_GE(instance, 0);
    double low[3], high[3];
    ASSERT_TRUE(box->get_bounds(low, high));
    const tvkVector centre = compiled().instance_transform(instance)->transform_pos(
        tvkVector((low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2));
    const tvkVector from(centre.x, centre.y + 10.0, centre.z), down(0, -1, 0);
    tvkSurface_hit open;
    ASSERT_TRUE(compiled().intersect(from, down, 1e30, open, 0.0, 0.f));
    ASSERT_EQ(open.instance, instance);
    EXPECT_TRUE(open.moving);
    for (float share : {0.25f, 0.5f, 1.f}) {
        tvkSurface_hit hit;
        ASSERT_TRUE(compiled().intersect(from, down, 1e30, hit, 0.0, share));
        EXPECT_EQ(hit.instance, instance);
        EXPECT_TRUE(hit.moving);
        EXPECT_NEAR(open.t - hit.t, 0.5 * share, 1e-5) << share;
    }

    // Motion blur off: the box stands where the animation was left, and nothing is moving.
    o->motion_blur = 0;
    o->time_sampling = 0;
    render->update(0x40);
    EXPECT_FLOAT_EQ(compiled().shutter_share(0.01f), 0.f);
    for (float share : {0.f, 1.f}) {
        tvkSurface_hit hit;
        ASSERT_TRUE(compiled().intersect(from, down, 1e30, hit, 0.0, share));
        EXPECT_FALSE(hit.moving);
        EXPECT_NEAR(hit.t, open.t, 1e-5);
    }
}

// The shutter counts from the engine's time base: with the base at 0.01 s the lift animation
// (linear, a unit over 0.04 s) places the box 0.25 up at shutter open and 0.75 up at close, so
// a ray onto its top meets it 0.25 + 0.5 x share nearer than at its rest.
TEST_F(Animated_scene_updates, TheShutterCountsFromTheTimeBase)
{
    const int instance = compiled().find_instance(box);
    ASSERT_GE(instance, 0);
    double low[3], high[3];
    ASSERT_TRUE(box->get_bounds(low, high));
    const tvkVector centre = compiled().instance_transform(instance)->transform_pos(
        tvkVector((low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2));
    const tvkVector from(centre.x, centre.y + 10.0, centre.z), down(0, -1, 0);
    tvkSurface_hit rest;
    ASSERT_TRUE(compiled().intersect(from, down, 1e30, rest));

    tvkOptions* o = scene->options();
    o->animation_time = 0.01f;
    o->motion_blur = 1;
    o->time_samples = 8;
    o->time_sampling = 1;
    o->shutter_open = 0.f;
    o->shutter_close = 0.02f;
    render->update(0x40);
    EXPECT_FLOAT_EQ(o->animation_time, 0.01f) << "the compile leaves the base as it was";
    for (float share : {0.f, 0.5f, 1.f}) {
        tvkSurface_hit hit;
        ASSERT_TRUE(compiled().intersect(from, down, 1e30, hit, 0.0, share));
        EXPECT_EQ(hit.instance, instance);
        EXPECT_NEAR(rest.t - hit.t, 0.25 + 0.5 * share, 1e-5) << share;
    }
}

// Interactive use builds meshes quickly first; a final image still traces the full-quality
// trees only: the same image as without quick builds, and every quick build adopted.
TEST_F(Scene_updates, AFinalImageAfterQuickFirstBuildsIsTheImageOfFullBuilds)
{
    tvkImage_sampler* sampler = tvk_get_image_sampler(scene);
    ASSERT_NE(sampler, nullptr);
    scene->options()->samples = 4;
    tvkRender_state& state = tvk_render_state(scene);
    ASSERT_EQ(sampler->render(scene), 0);
    const std::vector<float> expected = state.image;
    ASSERT_FALSE(expected.empty());

    tvk_render_set_quick_builds(scene, 1);
    tvk_render_discard(scene);
    ASSERT_TRUE(tvk_render_prepare(scene, kUpdateWidth, kUpdateHeight));
    const tvkAccel_counters& counters = state.compiled->accel().counters();
    EXPECT_GT(counters.quick_builds, 0u);
    EXPECT_EQ(counters.quick_builds, counters.mesh_builds);

    ASSERT_EQ(sampler->render(scene), 0);
    const tvkAccel_counters& after = state.compiled->accel().counters();
    EXPECT_EQ(after.full_builds_adopted, after.quick_builds);
    EXPECT_FALSE(state.compiled->accel().full_builds_pending());
    EXPECT_FALSE(tvk_render_adopt_full_builds(scene, true)); // nothing left
    EXPECT_EQ(state.image, expected);
}
