// Object operations through the API: the flag commands, the box queries, rounded edges,
// transforms and moves in the hierarchy, each run by the command processor as the render
// thread would between passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

namespace
{

// The tests count on kBoxObject naming the box's object in the fixture scene, which is itself an
// instance, and on kMissing naming nothing. The digits of kMissing are written out again in the
// warning text that one test expects, so the two change together.
constexpr int kBoxObject = 4097, kMissing = 999;

// An API call that succeeds here only queues a command. The scene changes when run() drains the
// queue on the test's own thread, so a test can look at the scene both before and after the step.
class ObjectOps : public Box_api_test
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first, because api.scene() is read only once it has finished its
        // setup. The pointer is then kept for the whole test.
        Box_api_test::SetUp();
        scene = api.scene();
    }
    void run() { api.context()->process_commands(scene, nullptr, 0, paused); }
    bool idle() const { return api.context()->queue_idle(); }
    tvkObject* object(int id) { return tvk_object_from_id(scene, id); }

    tvkScene* scene = nullptr;
    uint8_t paused = 0;
};

} // namespace

// The rows run in order on one object and depend on each other: "show" clears what "hide" set, and
// "undelete" clears what "delete" set. The box must start neither hidden nor deleted, and swapping
// the rows of a pair breaks the test.
TEST_F(ObjectOps, VisibilityAndDeletionFlags)
{
    struct Case {
        const char* name;
        bool (tvkRT_api::*call)(int);
        int flag;
        bool set;
    };
    const Case cases[] = {
        {"hide", &tvkRT_api::hide_object, tvkOBJECT_HIDDEN, true},
        {"show", &tvkRT_api::show_object, tvkOBJECT_HIDDEN, false},
        {"delete", &tvkRT_api::delete_object, tvkOBJECT_DELETED, true},
        {"undelete", &tvkRT_api::undelete_object, tvkOBJECT_DELETED, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE((api.*c.call)(kBoxObject)) << c.name;
        EXPECT_FALSE(idle()) << c.name << " queues its command";
        // Before run() the flag must still hold the opposite of the row's goal: 0 for "hide",
        // tvkOBJECT_HIDDEN for "show". After run() the expectation is reversed.
        EXPECT_EQ(object(kBoxObject)->flags & c.flag, c.set ? 0 : c.flag)
            << c.name << " waits for the render thread";
        run();
        EXPECT_EQ(object(kBoxObject)->flags & c.flag, c.set ? c.flag : 0) << c.name;
    }
}

TEST_F(ObjectOps, MissingObjectWarnsAndQueuesNothing)
{
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double point[3], other[3];
    float a = 0.0f, b = 0.0f;
    struct Case {
        const char* name;
        bool result;
    };
    // The calls are made while this table is being filled, from top to bottom, so all nine have
    // finished before the first check.
    const Case cases[] = {
        {"hide", api.hide_object(kMissing)},
        {"show", api.show_object(kMissing)},
        {"delete", api.delete_object(kMissing)},
        {"undelete", api.undelete_object(kMissing)},
        {"center", api.get_object_center(kMissing, point)},
        {"bounds", api.get_object_bounds(kMissing, point, other)},
        {"set rounded", api.set_object_rounded_edges(kMissing, 0.1f, 0.2f)},
        {"get rounded", api.get_object_rounded_edges(kMissing, &a, &b)},
        {"transform", api.set_object_transform(kMissing, identity, identity, false)},
    };
    const std::string expected = "Cannot find object with id 999\n";
    std::string warnings;
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.name;
        warnings += expected;
    }
    // The comparison is exact: nine calls must give the same line nine times, so a silent failure
    // or a second warning from one call both show up.
    EXPECT_EQ(sink.texts("warning"), warnings);
    EXPECT_TRUE(idle());
}

TEST_F(ObjectOps, BoxAndCentreOfAnObjectAndOfAnInstance)
{
    double min[3], max[3], centre[3];
    ASSERT_TRUE(api.get_object_bounds(kBoxObject, min, max));
    EXPECT_NEAR(min[0], -1.3, 1e-6); // the mesh holds floats
    EXPECT_NEAR(max[1], 1.0, 1e-6);
    ASSERT_TRUE(api.get_object_center(kBoxObject, centre));
    // The centre lies 0.5 to the right of the box's left side: -1.3 + 0.5 = -0.8. In y it is half
    // the height of the top at 1.0.
    EXPECT_NEAR(centre[0], -0.8, 1e-6);
    EXPECT_NEAR(centre[1], 0.5, 1e-6);
    EXPECT_NEAR(centre[2], 0.0, 1e-6);

    // The instance is made directly in the scene and not through the queue, so no run() is needed
    // before its id can be looked up.
    tvkObject* instance = tvk_make_instance(scene, object(kBoxObject));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->id, kBoxObject);
    ASSERT_EQ(object(instance->id), instance);
    double instance_centre[3];
    ASSERT_TRUE(api.get_object_center(instance->id, instance_centre));
    // This compares bytes, with no tolerance: an instance that has not been moved must give the
    // very same doubles as the object it was made from.
    EXPECT_EQ(std::memcmp(instance_centre, centre, sizeof centre), 0);
}

TEST_F(ObjectOps, RoundedEdgesAreAnsweredOnceSet)
{
    float radius = -1.0f, angle = -1.0f;
    // Until edges are set the query answers false, so a caller must look at the result before
    // using the two values.
    EXPECT_FALSE(api.get_object_rounded_edges(kBoxObject, &radius, &angle));
    ASSERT_TRUE(api.set_object_rounded_edges(kBoxObject, 0.05f, 30.0f));
    run();
    ASSERT_TRUE(api.get_object_rounded_edges(kBoxObject, &radius, &angle));
    EXPECT_FLOAT_EQ(radius, 0.05f);
    EXPECT_FLOAT_EQ(angle, 30.0f);
}

TEST_F(ObjectOps, TransformsNeedTheirTargets)
{
    // The translation sits in elements 12 to 14, so this matrix moves by 2 in x; full[12] is
    // checked against that 2 below.
    const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    EXPECT_FALSE(api.set_group_transform(nullptr, shift, true));
    EXPECT_FALSE(api.transform_light(nullptr, shift, false));
    // The object exists here, but its second matrix is null. That is refused at the call, like the
    // null group and the null light above, and nothing reaches the queue.
    EXPECT_FALSE(api.set_object_transform(kBoxObject, shift, nullptr, false));
    EXPECT_TRUE(idle());

    ASSERT_TRUE(api.set_object_transform(kBoxObject, shift, shift, true));
    run();
    EXPECT_DOUBLE_EQ(object(kBoxObject)->full[12], 2.0) << "an instance takes the matrices itself";
}

namespace
{

// Walks the items of a group and goes down into each item's own group. A null group counts as 0,
// which ends the recursion at items that hold no group. Only instances that refer to the object
// are counted, not the object placed directly.
int instances_showing(tvkGroup* group, const tvkObject* object)
{
    int count = 0;
    for (tvkGroup_item* item = group ? group->first : nullptr; item; item = item->next) {
        if (item->object && (item->object->flags & tvkOBJECT_INSTANCE) && item->object->reference == object)
            ++count;
        count += instances_showing(item->group, object);
    }
    return count;
}

} // namespace

// Moving an object that is not an instance moves the instance that shows it; moving it again
// and again must not add a visible copy each time.
TEST_F(ObjectOps, MovingAnObjectThroughItsInstanceAddsNoCopies)
{
    tvkObject* instance = object(kBoxObject);
    ASSERT_TRUE(instance->flags & tvkOBJECT_INSTANCE);
    tvkObject* geometry = instance->reference;
    ASSERT_NE(geometry, nullptr);
    ASSERT_FALSE(geometry->flags & tvkOBJECT_INSTANCE);
    ASSERT_EQ(instances_showing(scene->root(), geometry), 1);
    // The moves below use the id of the geometry, not that of the instance, because finding the
    // instance from the geometry is what is being tested.
    const int geometry_id = scene->object_id(geometry);
    for (const double x : {2.0, 3.0, 4.0}) {
        const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
        ASSERT_TRUE(api.set_object_transform(geometry_id, shift, shift, true));
        run();
        // Each matrix replaces the one before: x reads 2, 3, 4 and not the running sums 2, 5, 9.
        // The instance pointer was taken before the loop, so this also shows that the same
        // instance is moved each time.
        EXPECT_DOUBLE_EQ(instance->full[12], x);
    }
    EXPECT_EQ(instances_showing(scene->root(), geometry), 1);
}

TEST_F(ObjectOps, MovedNodesGoAtTheHeadOrAfterTheGivenSibling)
{
    tvkGroup* target = tvk_group_add(scene->root(), "Target");
    tvkGroup* first = tvk_group_add(target, "First");
    tvkGroup* second = tvk_group_add(target, "Second");
    // Follows the next links from the head only. The group's last pointer is not covered by this
    // walk, so it is checked separately where the tail matters.
    auto order = [&] {
        std::vector<tvkGroup_item*> items;
        for (tvkGroup_item* item = target->first; item; item = item->next)
            items.push_back(item);
        return items;
    };
    tvkGroup_item* box = object(kBoxObject)->item;
    // move_node() takes ids of group items, not of objects. A group is therefore named through its
    // holding_item, the item that places it in its parent.
    const int target_id = tvk_group_item_get_id(target->holding_item);
    ASSERT_TRUE(api.move_node(tvk_group_item_get_id(box), target_id, -1));
    run();
    EXPECT_EQ(order(), (std::vector<tvkGroup_item*>{box, first->holding_item, second->holding_item}));
    EXPECT_EQ(target->last, second->holding_item);

    ASSERT_TRUE(
        api.move_node(tvk_group_item_get_id(box), target_id, tvk_group_item_get_id(first->holding_item)));
    run();
    // The box is already in this group, so the move must unlink it before inserting it: box,
    // First, Second becomes First, box, Second.
    EXPECT_EQ(order(), (std::vector<tvkGroup_item*>{first->holding_item, box, second->holding_item}));

    ASSERT_TRUE(
        api.move_node(tvk_group_item_get_id(box), target_id, tvk_group_item_get_id(second->holding_item)));
    run();
    EXPECT_EQ(order(), (std::vector<tvkGroup_item*>{first->holding_item, second->holding_item, box}));
    EXPECT_EQ(target->last, box);

    // Parent id -1 is the hierarchy root: the box goes back to its head.
    ASSERT_TRUE(api.move_node(tvk_group_item_get_id(box), -1, -1));
    run();
    EXPECT_EQ(box->owner, scene->root());
    EXPECT_EQ(scene->root()->first, box);
    EXPECT_EQ(order(), (std::vector<tvkGroup_item*>{first->holding_item, second->holding_item}));
}

TEST_F(ObjectOps, MoveNodeKeepsTheWorldPlacementAndReportsRefusals)
{
    tvkGroup* target = tvk_group_add(scene->root(), "Target");
    const double scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1};
    // A point p in this group lands at 2p + (1, 0, 0). If the move kept the box's local matrix as
    // it was, its corner would jump by that rule, so the move has to adjust the matrix to keep the
    // world position.
    target->set_local_transform(scale);
    scene->update_locations();
    tvkObject* box = object(kBoxObject);
    tvkGroup_item* item = box->item;
    ASSERT_NE(item, nullptr);
    // A corner away from the origin is used because the origin would show a wrong translation but
    // not a wrong scale.
    const double corner[3] = {1, 1, 1};
    double before[3], after[3];
    tvk_m16_transform_point(box->full, corner, before);

    ASSERT_TRUE(api.move_node(tvk_group_item_get_id(item), tvk_group_item_get_id(target->holding_item), -1));
    run();
    EXPECT_EQ(item->owner, target);
    tvk_m16_transform_point(box->full, corner, after);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(after[axis], before[axis], 1e-9);

    // Both calls return true because move_node() only queues them. The refusals come when the
    // commands run, as critical messages: the first destination is an item that holds an object
    // and no group, and the second names an unknown node.
    ASSERT_TRUE(api.move_node(tvk_group_item_get_id(target->holding_item), tvk_group_item_get_id(item), -1));
    ASSERT_TRUE(api.move_node(kMissing, tvk_group_item_get_id(target->holding_item), -1));
    run();
    // The refused move must leave the group where it was, under the root.
    EXPECT_EQ(target->holding_item->owner, scene->root());
    const std::string critical = sink.texts("critical");
    EXPECT_NE(critical.find("Destination parent of a moved part must be a group"), std::string::npos);
    EXPECT_NE(critical.find("Cannot find node to move?"), std::string::npos);
}
