// Placement of imported geometry: sizing, centring, grounding and turning by the up axis, the
// fixed box for broken bounds, the scene set that receives the import, and the environment
// sizes a new scene gets from its extent. Expected boxes are worked out by hand from the
// fixture's corners.
#include "ImportBench.h"

#include "math/tvk_matrix.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_scene.h"
#include "tvkRT_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

class CriticalMessages : public tvkMessages
{
  public:
    CriticalMessages() { previous = tvk_register_messages_class(this); }
    ~CriticalMessages() override { tvk_register_messages_class(previous); }
    void critical(const char* text) override
    {
        std::lock_guard lock(mutex);
        texts.emplace_back(text);
    }
    bool has(const std::string& text)
    {
        std::lock_guard lock(mutex);
        for (const std::string& t : texts)
            if (t == text)
                return true;
        return false;
    }

  private:
    tvkMessages* previous = nullptr;
    std::mutex mutex;
    std::vector<std::string> texts;
};

// A new scene: the file's geometry replaces what was there.
VImport_parm newSceneRecord()
{
    VImport_parm parm;
    parm.keep_scene = false;
    parm.new_scene = true;
    parm.adjust_camera = false;
    parm.adjust_environment = false;
    parm.import_cameras = false;
    return parm;
}

struct PlacementCase {
    const char* what;
    double min[3], max[3]; // the box in the file
    int upAxis;
    int sizeMode;
    bool centre, snap;
    double expectedMin[3], expectedMax[3];
    int sizeModeAfter;
};

const PlacementCase kPlacements[] = {
    // 2 x 8 x 2 around (10, 0, 10): k = min(4/8, 6/2, 6/2) = 0.5, centred, lowest y 0.
    {"Y up, automatic", {9, -4, 9}, {11, 4, 11}, 1, 0, true, true, {-0.5, 0, -0.5}, {0.5, 4, 0.5}, 0},
    // The same box lying along z: turned -90 degrees about X it stands 8 high again.
    {"Z up, automatic", {9, 9, -4}, {11, 11, 4}, 2, 0, true, true, {-0.5, 0, -0.5}, {0.5, 4, 0.5}, 0},
    // Kept where the file put it.
    {"Y up, original", {9, -4, 9}, {11, 4, 11}, 1, 11, false, false, {9, -4, 9}, {11, 4, 11}, 11},
    // (x, y, z) -> (x, z, -y).
    {"Z up, original", {9, 9, -4}, {11, 11, 4}, 2, 11, false, false, {9, -4, -11}, {11, 4, -9}, 11},
    {"original, centred and grounded",
     {9, -4, 9},
     {11, 4, 11},
     1,
     11,
     true,
     true,
     {-1, 0, -1},
     {1, 8, 1},
     11},
    // Same scale without an earlier import: automatic after all.
    {"same scale, first import",
     {9, -4, 9},
     {11, 4, 11},
     1,
     10,
     true,
     true,
     {-0.5, 0, -0.5},
     {0.5, 4, 0.5},
     0},
    // A flat box: the zero height is left out of the sizing, k = min(6/2, 6/3) = 2.
    {"flat, automatic", {0, 1, 0}, {2, 1, 3}, 1, 0, true, true, {-2, 0, -3}, {2, 0, 3}, 0},
    // No extent at all: the size stays 1 rather than becoming infinite.
    {"point, automatic", {5, 5, 5}, {5, 5, 5}, 1, 0, true, true, {0, 0, 0}, {0, 0, 0}, 0},
};

} // namespace

TEST(ImportPlacement, SizesCentresGroundsAndTurnsTheImport)
{
    for (const PlacementCase& c : kPlacements) {
        SCOPED_TRACE(c.what);
        ImportBench bench;
        bench.load("");
        VImport_parm parm = newSceneRecord();
        parm.up_axis = c.upAxis;
        parm.size_mode = c.sizeMode;
        parm.center = c.centre;
        parm.snap_to_ground = c.snap;
        ASSERT_TRUE(bench.importOutput(parm, "box.stl", boxObject("Box", c.min, c.max, "Grey", 1)));
        double min[3], max[3];
        bench.sceneBox(min, max);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(min[i], c.expectedMin[i], 1e-9) << "axis " << i;
            EXPECT_NEAR(max[i], c.expectedMax[i], 1e-9) << "axis " << i;
        }
        EXPECT_EQ(parm.size_mode, c.sizeModeAfter);
        // The record's transform is the placement that was applied: it takes a file corner
        // where the corner now is.
        tvkMatrix applied;
        std::memcpy(applied.data(), parm.transform, sizeof parm.transform);
        const tvkVector corner = applied.transform_pos(tvkVector(c.min[0], c.min[1], c.min[2]));
        const double far[3] = {corner.x, corner.y, corner.z};
        bool onCorner = true;
        for (int i = 0; i < 3; ++i)
            onCorner = onCorner && (std::abs(far[i] - c.expectedMin[i]) < 1e-9 ||
                                    std::abs(far[i] - c.expectedMax[i]) < 1e-9);
        EXPECT_TRUE(onCorner) << corner.x << " " << corner.y << " " << corner.z;
    }
}

TEST(ImportPlacement, CornersThatAreNotFiniteNumbersAreLeftOutOfTheFit)
{
    // One corner of the triangle is not a finite number: the fit frames the other two, from
    // (0, 0, 0) to (0, 1, 1), so the automatic size is 4 (the height 1 fitted to 4), and the
    // camera is fitted to that box; the corner never reaches a box or a ray.
    for (const char* corner : {"nan 1 0", "inf 1 0", "0 -inf 0", "0 1 inf"}) {
        SCOPED_TRACE(corner);
        CriticalMessages messages;
        ImportBench bench;
        bench.load("");
        const std::string body = std::string("object \"Broken\" {\n  geometry \"triangles\" {\n"
                                             "    \"vertices\" point[] { 0 0 0  ") +
                                 corner +
                                 "  0 1 1 }\n"
                                 "    \"triangles\" int[] { 0 1 2 }\n  }\n}\n";
        VImport_parm parm = newSceneRecord();
        parm.center = false;
        parm.snap_to_ground = true;
        parm.adjust_camera = true;
        ASSERT_TRUE(bench.importOutput(parm, "broken.stl", body));
        EXPECT_FALSE(messages.has("Failed bounding box calculation. Using fixed size\n"));
        tvkMatrix expected;
        expected.scale(4, 4, 4);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(parm.transform[i], expected.data()[i], 1e-12) << i;
        double min[3], max[3];
        ASSERT_TRUE(bench.manager.take_camera_fit(min, max));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(min[i], 0.0, 1e-9) << i;
            EXPECT_NEAR(max[i], i == 0 ? 0.0 : 4.0, 1e-9) << i;
        }
    }
}

TEST(ImportPlacement, TheActiveSceneSetReceivesTheImport)
{
    ImportBench bench;
    const double min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    bench.load("group \"Set\" {\n" + boxObject("Old", min, max, "Grey", 1) + "}\n");
    tvkGroup* root = tvk_scene_hierarchy_get(bench.scene());
    ASSERT_NE(root->first, nullptr);
    tvkGroup* set = root->first->group;
    ASSERT_NE(set, nullptr);
    bench.host.sceneSet = set;

    const std::string path = bench.write("box.bip", boxObject("Box", min, max, "Blue", 2));
    VImport_parm parm;
    parm.new_scene = false;
    parm.adjust_camera = parm.adjust_environment = false;
    ASSERT_TRUE(bench.import(parm, path));
    tvkGroup* imported = tvk_scene_hierarchy_last_import(bench.scene());
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->parent, set);
    EXPECT_EQ(root->first->next, nullptr) << "the import is still under the root";
}

TEST(ImportPlacement, NewSceneEnvironmentFollowsTheExtent)
{
    const struct {
        double r;
        float environment, ground;
    } cases[] = {
        {0.5, 10, 5}, {0.05, 1, 0.5}, {5, 100, 50}, {0.0005, 0.1f, 0.05f}, {37.5, 370, 180}, {10, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        float environment = 0, ground = 0;
        tvkImport_manager::environment_sizes(c.r, environment, ground);
        EXPECT_FLOAT_EQ(environment, c.environment);
        EXPECT_FLOAT_EQ(ground, c.ground);
    }
}

TEST(ImportPlacement, NewSceneImportFitsCameraAndSizesTheEnvironment)
{
    ImportBench bench;
    bench.load("");
    const double min[3] = {9, -4, 9}, max[3] = {11, 4, 11};
    const std::string path = bench.write("box.bip", boxObject("Box", min, max, "Grey", 1));
    VImport_parm parm;
    parm.keep_scene = false;
    ASSERT_TRUE(bench.import(parm, path));
    // Placed at (-0.5, 0, -0.5)..(0.5, 4, 0.5): the camera is fitted to that box, and the
    // larger corner length sqrt(0.25 + 16 + 0.25) = 4.06 gives an environment of 100.
    ASSERT_EQ(bench.host.fits, 1);
    const double expectedMin[3] = {-0.5, 0, -0.5}, expectedMax[3] = {0.5, 4, 0.5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(bench.host.fitMin[i], expectedMin[i], 1e-9);
        EXPECT_NEAR(bench.host.fitMax[i], expectedMax[i], 1e-9);
    }
    tvkRT_settings sizes{};
    ASSERT_TRUE(bench.api->get_settings(&sizes, RTSET_ENVIRONMENT_SIZE, RTX_NONE));
    EXPECT_FLOAT_EQ(sizes.environment_size, 100.0f);
}
