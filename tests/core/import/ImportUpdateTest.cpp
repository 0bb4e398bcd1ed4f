// A second read of the same model with "Update Geometry": the earlier import is updated in place
// (the same group, the same items and ids, the user's materials), a changed part shows its new
// geometry, a part the model gained is added, and an update without an earlier import of the
// model imports it like any other read.
#include "ImportBench.h"

#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{

using Point = std::array<double, 3>;

// Both reads use the same record except for update_geometry, so differences in the outcome come
// from that flag. Retaining materials keeps the scene's "Paint" and "Steel" in use on later reads
// instead of numbered copies.
VImport_parm addRecord(bool update)
{
    VImport_parm parm;
    parm.keep_scene = true;
    parm.new_scene = false;
    parm.adjust_camera = parm.adjust_environment = false;
    // The model's own coordinates: the expected vertices are those of the file.
    parm.size_mode = VImport_parm::kKeepOriginalSize;
    parm.center = parm.snap_to_ground = false;
    parm.retain_materials = true;
    parm.update_geometry = update;
    return parm;
}

// The extra level puts the parts two steps below the scene's root: import group, "Assembly", then
// the parts. An update thus has to match items in nested groups too.
std::string assembly(const std::string& parts)
{
    return "group \"Assembly\" {\n" + parts + "}\n";
}

// Counts the items below the group, nested ones included, but not the group itself; null gives 0.
// An imported model with two parts counts 4: its import group, "Assembly", "Box" and "Bolt".
int itemCount(const tvkGroup* group)
{
    int n = 0;
    for (const tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next)
        n += 1 + (it->group ? itemCount(it->group) : 0);
    return n;
}

// Depth first, with an item checked before its contents; the first match wins and null means no
// match. Names repeat between imports, so callers start from the import group they mean rather
// than from the root.
tvkGroup_item* findItem(const tvkGroup* group, const std::string& name)
{
    for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
        if (it->name == name)
            return it;
        if (tvkGroup_item* below = it->group ? findItem(it->group, name) : nullptr)
            return below;
    }
    return nullptr;
}

// Groups directly below the root read from the model (its own group, not the scene's).
int importGroupsOf(tvkScene* scene, const std::string& file)
{
    // The condition adds 1 or 0 per item, and nested groups are not searched.
    int n = 0;
    for (const tvkGroup_item* it = tvk_scene_hierarchy_get(scene)->first; it; it = it->next)
        n += it->group && it->group->source_file == file;
    return n;
}

// A null item or a failed listing records a test failure and yields an empty list instead of
// crashing. The flat x, y, z numbers are grouped into points and sorted, so that the order in
// which the object stores its vertices does not matter.
std::vector<Point> worldVertices(const tvkGroup_item* item)
{
    std::vector<double> flat;
    EXPECT_TRUE(item && item->object && item->object->list_vertices(flat));
    std::vector<Point> points;
    for (size_t i = 0; i + 2 < flat.size(); i += 3)
        points.push_back({flat[i], flat[i + 1], flat[i + 2]});
    std::sort(points.begin(), points.end());
    return points;
}

// The eight corners of an axis-aligned box, written out.
std::vector<Point> corners(const Point& lo, const Point& hi)
{
    std::vector<Point> points = {
        {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]},
        {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]},
    };
    // The same ordering as in worldVertices, so the two lists can be compared directly. That
    // comparison is exact: new test boxes should use coordinates that binary floating point holds
    // exactly, such as 0.25 or 2.5.
    std::sort(points.begin(), points.end());
    return points;
}

// The unit box and the big box differ in extent, so an update that kept the old geometry would be
// noticed. The bolt lies beyond x = 2, apart from both.
const double kUnit[3] = {0, 0, 0}, kUnitMax[3] = {1, 1, 1};
const double kBoltMin[3] = {2, 0, 0}, kBoltMax[3] = {2.5, 0.5, 0.5};
const double kBigMin[3] = {-1, 0, -1}, kBigMax[3] = {1, 3, 1};

// Each test starts from a scene with a floor and one finished import of model.stp, whose box has
// since been given the floor's material. The pointers refer to objects in the bench's scene and
// are kept across the update on purpose: comparing them later proves that the group and item were
// updated, not replaced by equal ones.
class ImportUpdate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The floor brings "Chrome" into the scene, a material the model itself does not use, so
        // finding it on the box later can only be the user's assignment.
        bench.load(boxObject("Floor", kUnit, kUnitMax, "Chrome", 7));
        VImport_parm first = addRecord(false);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointers without checking them again.
        ASSERT_TRUE(bench.importOutput(first, "model.stp", model(kUnit, kUnitMax)));
        imported = tvk_scene_hierarchy_last_import(bench.scene());
        ASSERT_NE(imported, nullptr);
        box = findItem(imported, "Box");
        ASSERT_NE(box, nullptr);
        // The user gives the box another material after the first read.
        chrome = tvk_material_find(bench.scene(), "Chrome");
        ASSERT_NE(chrome, nullptr);
        ASSERT_FALSE(box->object->materials.empty());
        box->object->materials[0].material_id = chrome->id;
    }

    // The bolt is the same in each version of the model; just the box and the additional parts
    // vary. Additional parts land inside "Assembly", beside the other two.
    static std::string model(const double boxMin[3], const double boxMax[3], const std::string& extra = {})
    {
        return assembly(boxObject("Box", boxMin, boxMax, "Paint", 1) +
                        boxObject("Bolt", kBoltMin, kBoltMax, "Steel", 2) + extra);
    }

    // The file name repeats the one from SetUp, which is what ties this read to the earlier
    // import.
    bool update(const std::string& body)
    {
        VImport_parm parm = addRecord(true);
        return bench.importOutput(parm, "model.stp", body);
    }

    ImportBench bench;
    tvkGroup* imported = nullptr;
    tvkGroup_item* box = nullptr;
    tvkMaterial* chrome = nullptr;
};

} // namespace

TEST_F(ImportUpdate, TheSameModelAgainUpdatesTheGroupInPlaceWithTheNewGeometry)
{
    tvkScene* scene = bench.scene();
    const int items = itemCount(tvk_scene_hierarchy_get(scene));
    const int materials = tvk_material_count(scene);
    const int32_t boxId = box->id;
    // The bolt serves as the control: its geometry does not change in the second read and must
    // come out as it was.
    const std::vector<Point> bolt = worldVertices(findItem(imported, "Bolt"));
    EXPECT_EQ(worldVertices(box), corners({0, 0, 0}, {1, 1, 1}));

    ASSERT_TRUE(update(model(kBigMin, kBigMax)));

    // Identity is checked together with the counts, because a duplicate placed beside the old
    // group would leave the old pointers valid.
    EXPECT_EQ(tvk_scene_hierarchy_last_import(scene), imported);
    EXPECT_EQ(importGroupsOf(scene, bench.file), 1);
    EXPECT_EQ(itemCount(tvk_scene_hierarchy_get(scene)), items);
    EXPECT_EQ(findItem(imported, "Box"), box);
    EXPECT_EQ(box->id, boxId);
    EXPECT_EQ(worldVertices(box), corners({-1, 0, -1}, {1, 3, 1}));
    EXPECT_EQ(worldVertices(findItem(imported, "Bolt")), bolt);
    // Materials: the user's choice stays and the model's names are not copied again.
    ASSERT_FALSE(box->object->materials.empty());
    EXPECT_EQ(box->object->materials[0].material_id, chrome->id);
    EXPECT_EQ(tvk_material_count(scene), materials);
    // This is the name a copy would get if the model's "Paint" were treated as a collision.
    EXPECT_EQ(tvk_material_find(scene, "Paint #1"), nullptr);
}

TEST_F(ImportUpdate, APartTheModelGainedIsAddedToTheSameGroup)
{
    tvkScene* scene = bench.scene();
    const int items = itemCount(tvk_scene_hierarchy_get(scene));
    const double washerMin[3] = {0, 2, 0}, washerMax[3] = {0.25, 2.25, 0.25};
    ASSERT_TRUE(update(model(kUnit, kUnitMax, boxObject("Washer", washerMin, washerMax, "Steel", 2, false))));

    EXPECT_EQ(importGroupsOf(scene, bench.file), 1);
    EXPECT_EQ(itemCount(tvk_scene_hierarchy_get(scene)), items + 1);
    tvkGroup_item* washer = findItem(imported, "Washer");
    ASSERT_NE(washer, nullptr);
    // The new part must sit in the nested "Assembly" group, where the model has it, and not
    // directly in the import group.
    EXPECT_EQ(washer->owner, findItem(imported, "Assembly")->group);
    EXPECT_EQ(worldVertices(washer), corners({0, 2, 0}, {0.25, 2.25, 0.25}));
    EXPECT_EQ(worldVertices(box), corners({0, 0, 0}, {1, 1, 1}));
}

// The part names equal those of the first model, yet nothing is matched: the source file decides
// what an update applies to. The new read gets its own group, and the first box keeps its
// geometry.
TEST_F(ImportUpdate, AnUpdateOfAnotherModelIsImportedBesideTheFirst)
{
    tvkScene* scene = bench.scene();
    const int items = itemCount(tvk_scene_hierarchy_get(scene));
    VImport_parm parm = addRecord(true);
    ASSERT_TRUE(bench.importOutput(parm, "other.stp", model(kBigMin, kBigMax)));

    tvkGroup* other = tvk_scene_hierarchy_last_import(scene);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, imported);
    // One group for the new model with its assembly of two boxes.
    EXPECT_EQ(itemCount(tvk_scene_hierarchy_get(scene)), items + 4);
    EXPECT_EQ(worldVertices(box), corners({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(worldVertices(findItem(other, "Box")), corners({-1, 0, -1}, {1, 3, 1}));
}

TEST_F(ImportUpdate, AFailedUpdateLeavesTheEarlierImport)
{
    tvkScene* scene = bench.scene();
    const int items = itemCount(tvk_scene_hierarchy_get(scene));
    // The text ends inside two open blocks, after "Box" has been named but before it has any
    // geometry. The earlier group, item count and box vertices must all survive the failed read.
    EXPECT_FALSE(update("group \"Assembly\" {\n  object \"Box\" {\n"));
    EXPECT_EQ(tvk_scene_hierarchy_last_import(scene), imported);
    EXPECT_EQ(itemCount(tvk_scene_hierarchy_get(scene)), items);
    EXPECT_EQ(worldVertices(box), corners({0, 0, 0}, {1, 1, 1}));
}
