// The camera list, the active camera, view changes with lock, editing and undo, and the
// scene-set operations with their undo.
#include "SceneModelTestSupport.h"

#include "VCameraContext.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"

#include <QSignalSpy>

#include <set>

namespace
{

// Each test gets its own VCameraContext, registered with the application context for exactly as
// long as the fixture lives. The destructor body runs before the members are destroyed, so the
// context lets go of the pointer while the camera still exists.
class CamerasAndSets : public SceneModelTest
{
  protected:
    CamerasAndSets() : camera(context) { context->setCamera(&camera); }
    ~CamerasAndSets() override { context->setCamera(nullptr); }

    // Keeps the manager's own order and leaves nothing out, so comparing the result with a whole
    // vector checks order, number and spelling of the listed cameras at once.
    std::vector<std::string> cameraNames() const
    {
        std::vector<std::string> names;
        for (const VNode* node : manager.camera_nodes())
            names.emplace_back(node->name.constData());
        return names;
    }
    // The smallest scene the camera tests need: one group with one instance. end() closes the
    // group, so cameras added afterwards stand outside it.
    void model()
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.instance("Part");
        fixture.end();
    }

    VCameraContext camera;
};

TEST_F(CamerasAndSets, TheOnlyActiveCameraIsListedAsFreeCameraAndBecomesActive)
{
    model();
    fixture.camera("active");
    fixture.camera("last_active");
    fixture.camera("hidden", tvkCAMERA_UNLISTED);
    // The spy has to be connected before rebuild(), because the signal is emitted during it. The
    // count of one at the end shows that a single rebuild announces the list once, not once per
    // camera.
    QSignalSpy listed(&camera, &VCameraContext::cameraListUpdated);
    rebuild();
    // Of the three engine cameras only "active" is listed, and under another name. "last_active"
    // and the one flagged tvkCAMERA_UNLISTED get no entry.
    EXPECT_EQ(cameraNames(), std::vector<std::string>{"Free Camera"});
    ASSERT_NE(manager.active_camera(), nullptr);
    EXPECT_EQ(manager.active_camera(), manager.free_camera_node());
    EXPECT_TRUE(tvk_camera_get(fixture.scene(), "active")->flags & tvkCAMERA_ACTIVE);
    EXPECT_EQ(listed.count(), 1);
}

TEST_F(CamerasAndSets, TheEngineActiveBitPicksTheActiveNodeAndActivationMovesIt)
{
    model();
    fixture.camera("active");
    fixture.camera("Studio", tvkCAMERA_ACTIVE);
    // This camera carries the active bit as well, yet "Studio" is expected to become the active
    // node. A deleted camera stays in the list with its node marked deleted, which is what lets it
    // be found below.
    fixture.camera("Gone", tvkCAMERA_DELETED | tvkCAMERA_ACTIVE);
    rebuild();
    EXPECT_EQ(cameraNames(), (std::vector<std::string>{"Free Camera", "Studio", "Gone"}));
    EXPECT_EQ(manager.active_camera()->name, "Studio");
    EXPECT_EQ(manager.find_camera_node("Gone")->deleted, 1);
    manager.set_active_camera(manager.free_camera_node(), true);
    EXPECT_FALSE(tvk_camera_get(fixture.scene(), "Studio")->flags & tvkCAMERA_ACTIVE);
    // Comparing the whole vector also shows that the rebuild itself asked for no camera: the
    // single entry comes from set_active_camera(). The node is called "Free Camera", but the
    // engine is given "active".
    EXPECT_EQ(api.usedCameras, std::vector<std::string>{"active"})
        << "the camera context uses the engine name";
    manager.apply_active_camera();
    EXPECT_EQ(api.usedCameras.back(), "active");
}

TEST_F(CamerasAndSets, DeletingTheActiveCameraActivatesTheFreeCamera)
{
    model();
    fixture.camera("active");
    fixture.camera("Studio", tvkCAMERA_ACTIVE);
    rebuild();
    VNode* studio = manager.find_camera_node("Studio");
    ASSERT_EQ(manager.active_camera(), studio);
    // The group gathers whatever the removal records, so that the one undo() call below takes all
    // of it back.
    undo.beginGroup();
    studio->remove(true, true);
    undo.endGroup();
    EXPECT_TRUE(tvk_camera_get(fixture.scene(), "Studio")->flags & tvkCAMERA_DELETED);
    // Removing the active node must not leave the manager pointing at a deleted camera, so the
    // free camera takes over within the same removal.
    EXPECT_EQ(manager.active_camera(), manager.free_camera_node());
    undo.undo();
    EXPECT_FALSE(tvk_camera_get(fixture.scene(), "Studio")->flags & tvkCAMERA_DELETED);
}

TEST_F(CamerasAndSets, UniqueCameraNamesCountOnUntilOneIsFree)
{
    model();
    fixture.camera("active");
    fixture.camera("Camera 1");
    rebuild();
    // The count starts at the number of listed cameras less one. Two are listed here, "Free
    // Camera" and "Camera 1", so it starts at 1, finds that taken and settles on 2.
    VNode* added = manager.add_camera("Camera", true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, "Camera 2");
    // Three listed: the count starts at 2, which is taken.
    EXPECT_EQ(manager.add_camera("Camera", true)->name, "Camera 3");
    // With false as the second argument the name is used as given. "Camera 4" stays free on
    // purpose: the later count starts above it and does not go back to fill the gap.
    manager.add_camera("Camera 5", false);
    ASSERT_NE(manager.find_camera_node("Camera 5"), nullptr);
    // This record goes straight into the scene and not through the manager, so the list has to be
    // rebuilt before the camera counts. It makes six listed, and the next count therefore starts
    // at 5.
    auto* taken = new tvkCamera;
    taken->name = "Camera 5b";
    tvk_camera_add(fixture.scene(), taken);
    manager.rebuild_camera_list();
    ASSERT_EQ(cameraNames().size(), 6u);
    EXPECT_EQ(manager.add_camera("Camera", true)->name, "Camera 6") << "5 is taken, 6 is free";
    // When the engine refuses to save the camera, add_camera() reports it with a null pointer
    // instead of returning a node.
    api.refuseSave = true;
    EXPECT_EQ(manager.add_camera("Refused", false), nullptr);
}

TEST_F(CamerasAndSets, ADragOfFiftyStepsLeavesOneCameraUndoElementOnlyWhenAsked)
{
    model();
    fixture.camera("active");
    rebuild();
    VCameraRecord record;
    // Both passes make the same 50 calls and must send the engine the same 50 updates; the option
    // may change only what is recorded for undo. The undo stack and the update list are emptied at
    // the start of each pass, so the counts don't add up across passes.
    for (const bool undoMoves : {false, true}) {
        VCameraNavigationOptions options;
        options.undoCameraMovements = undoMoves;
        camera.setNavigationOptions(options);
        undo.clear();
        api.activeUpdates.clear();
        for (int step = 0; step < 50; ++step) {
            // Moving the camera a little on each step makes every call a real change, as in a
            // drag. With the option on, the 50 changes must still merge into one undo element.
            record.position[0] = float(step);
            manager.set_camera(record);
        }
        EXPECT_EQ(api.activeUpdates.size(), 50u);
        ASSERT_EQ(undo.count(), undoMoves ? 1 : 0);
        if (undoMoves) {
            EXPECT_EQ(undo.element(0)->type, UndoCamera);
        }
    }
    // The list of reads is not cleared between the passes, so it covers all 100 calls. Its single
    // entry means that the pass without undo reads nothing, and that the other pass reads the old
    // view once and not on every step.
    EXPECT_EQ(api.cameraReads, std::vector<std::string>{"active"}) << "the view before the drag";
}

TEST_F(CamerasAndSets, ALockedCameraIgnoresViewChangesUnlessEditedAndEditingFollowsTheView)
{
    model();
    fixture.camera("active");
    fixture.camera("Studio", tvkCAMERA_ACTIVE | tvkCAMERA_LOCKED);
    rebuild();
    VCameraRecord record;
    // "Studio" is both active and locked, so this change is dropped before it reaches the engine:
    // not even the active view is updated.
    manager.set_camera(record);
    EXPECT_TRUE(api.activeUpdates.empty());
    manager.set_camera_editing(true, false);
    // While editing is on, one call has two effects: the active view is updated and the same view
    // is stored under the camera's own name, in spite of the lock.
    manager.set_camera(record);
    EXPECT_EQ(api.activeUpdates.size(), 1u);
    ASSERT_EQ(api.namedUpdates.size(), 1u);
    EXPECT_EQ(api.namedUpdates[0].first, "Studio");
    manager.set_camera_editing(false, false);
    EXPECT_EQ(api.namedUpdates.size(), 2u) << "ending commits the view once more";
    // The lock holds again as soon as editing has ended. The count stays at 2: one update from the
    // edit and one from the commit.
    manager.set_camera(record);
    EXPECT_EQ(api.namedUpdates.size(), 2u);

    // Neither this call nor set_active_camera_viewset() takes a camera; both work on the active
    // one, which is still "Studio".
    manager.set_camera_locked(false);
    EXPECT_FALSE(tvk_camera_get(fixture.scene(), "Studio")->flags & tvkCAMERA_LOCKED);
    manager.set_active_camera_viewset(true);
    EXPECT_EQ(api.ownEnvironment, (std::vector<std::pair<std::string, bool>>{{"Studio", true}}));
}

TEST_F(CamerasAndSets, TheNodeReadsAndSetsTheLockAndViewsetBitsTheSceneStores)
{
    model();
    fixture.camera("active");
    fixture.camera("Plain", 0);
    fixture.camera("Locked", tvkCAMERA_LOCKED);
    fixture.camera("Views", tvkCAMERA_VIEWSET);
    fixture.camera("Both", tvkCAMERA_LOCKED | tvkCAMERA_VIEWSET);
    rebuild();
    // The four cameras cover every combination of the two bits, so a node that mixed them up or
    // derived one from the other would fail for "Locked" or "Views". The expected values come from
    // the flags in the scene, not from the arguments above.
    for (const char* name : {"Plain", "Locked", "Views", "Both"}) {
        SCOPED_TRACE(name);
        const VNode* node = manager.find_camera_node(name);
        ASSERT_NE(node, nullptr);
        const auto flags = tvk_camera_get(fixture.scene(), name)->flags;
        EXPECT_EQ(node->isLocked(), (flags & tvkCAMERA_LOCKED) != 0);
        EXPECT_EQ(node->isViewset(), (flags & tvkCAMERA_VIEWSET) != 0);
    }
    VNode* both = manager.find_camera_node("Both");
    // Starting from a camera with both bits set shows that clearing the lock writes through to the
    // scene and leaves the viewset bit alone.
    both->setLocked(false);
    EXPECT_FALSE(both->isLocked());
    EXPECT_FALSE(tvk_camera_get(fixture.scene(), "Both")->flags & tvkCAMERA_LOCKED);
    EXPECT_TRUE(both->isViewset());
    // Nodes other than cameras carry neither bit.
    ASSERT_FALSE(manager.top_nodes().empty());
    EXPECT_FALSE(manager.top_nodes().front()->isLocked());
    EXPECT_FALSE(manager.top_nodes().front()->isViewset());
}

// The fixture adds no camera at all, so there is no active node. A view change needs none and goes
// to the engine, while locking does need one and only warns.
TEST_F(CamerasAndSets, WithoutAListedCameraTheViewStillReachesTheEngine)
{
    model();
    rebuild();
    MessageLog log;
    manager.set_camera(VCameraRecord());
    EXPECT_EQ(api.activeUpdates.size(), 1u);
    manager.set_camera_locked(true);
    // The log was opened before both calls, so the exact match also proves that set_camera() gave
    // no warning.
    EXPECT_EQ(log.warnings, std::vector<std::string>{"No active camera\n"});
}

// One plain group and four scene-set groups that share three names. The sets come in the order b,
// A, a, a, so that sorting, case and the duplicate name each make a visible difference.
void sets(SceneFixture& fixture)
{
    fixture.group("Plain", tvkGROUP_KEEP_ROW);
    fixture.instance("P", "Grey");
    fixture.end();
    tvkGroup* b = fixture.group("Variant b", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "b");
    fixture.instance("Pb", "Grey");
    fixture.end();
    fixture.group("Variant A", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "A");
    fixture.instance("PA", "Grey");
    fixture.end();
    fixture.group("Variant a", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "a");
    fixture.instance("Pa", "Grey");
    fixture.end();
    fixture.group("Variant a again", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "a");
    fixture.instance("Pa2", "Grey");
    fixture.end();
    // The binding is only a name stored in the group. No camera called "Studio" has to exist, and
    // the renaming test below indeed adds none.
    b->scene_set_camera = "Studio";
}

TEST_F(CamerasAndSets, SetNamesAreListedOnceSortedAndRenamedBoundAndDeletedWithUndo)
{
    sets(fixture);
    fixture.camera("active");
    rebuild();
    // The leftover entry shows that scene_set_names() replaces the contents of the set instead of
    // adding to them.
    std::set<QByteArray> names{"stale"};
    manager.scene_set_names(names);
    EXPECT_EQ(names, (std::set<QByteArray>{"A", "a", "b"}));
    EXPECT_STREQ(manager.scene_set_camera("b"), "Studio");
    EXPECT_EQ(manager.scene_set_camera("A"), nullptr);
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), QStringList{"b"});

    EXPECT_TRUE(manager.set_scene_set_camera("A", "Studio"));
    // The sets come back in scene order, b before A, and not sorted as the names above.
    EXPECT_EQ(manager.scene_sets_using_camera("Studio"), (QStringList{"b", "A"}));
    // A null camera name removes the binding and counts as success. An unknown set name is
    // refused, and so is a null new name when renaming.
    EXPECT_TRUE(manager.set_scene_set_camera("A", nullptr));
    EXPECT_FALSE(manager.set_scene_set_camera("none", "Studio"));
    EXPECT_TRUE(manager.rename_scene_set("b", "c"));
    EXPECT_FALSE(manager.rename_scene_set("b", "d"));
    EXPECT_FALSE(manager.rename_scene_set("c", nullptr));

    QSignalSpy undone(&undo, &VUndo::undo_delete_scene_set);
    EXPECT_FALSE(manager.delete_scene_set(nullptr));
    EXPECT_TRUE(manager.delete_scene_set("c"));
    // Renaming changed the name of the set but not that of the node, so the group is still found
    // as "Variant b".
    EXPECT_EQ(node("Variant b")->deleted, 1);
    manager.scene_set_names(names);
    EXPECT_EQ(names, (std::set<QByteArray>{"A", "a"}));
    EXPECT_TRUE(manager.delete_scene_set("A"));
    ASSERT_EQ(undo.count(), 2) << "never coalesced";
    // Each deletion has its own undo element, so one step brings back only "A", the last one
    // deleted, and the signal carries that set's name.
    undo.undo();
    EXPECT_EQ(node("Variant A")->deleted, 0);
    ASSERT_EQ(undone.count(), 1);
    EXPECT_STREQ(undone.at(0).at(0).value<const char*>(), "A");
}

TEST_F(CamerasAndSets, ActivatingSwitchesGroupsTellsTheEngineAndFollowsTheBoundCamera)
{
    sets(fixture);
    fixture.camera("active");
    fixture.camera("Studio");
    rebuild();
    // A null name selects the plain model: groups outside the sets are shown, set groups are
    // excluded and hidden, and the root stands in as the active group.
    manager.activate_scene_set(nullptr);
    EXPECT_EQ(node("Plain")->flags & kNodeExcluded, 0u);
    EXPECT_EQ(node("Plain")->shown, 1);
    for (const char* set : {"Variant b", "Variant A", "Variant a"}) {
        EXPECT_TRUE(node(set)->flags & kNodeExcluded) << set;
        EXPECT_EQ(node(set)->shown, 0) << set;
    }
    EXPECT_EQ(manager.active_scene_set_group(), rebuilt());

    manager.activate_scene_set("b");
    EXPECT_EQ(api.activeSet, "b") << "the engine is told the active set";
    EXPECT_TRUE(node("Plain")->flags & kNodeExcluded);
    EXPECT_EQ(node("Variant b")->flags & kNodeExcluded, 0u);
    EXPECT_EQ(manager.active_camera()->name, "Studio") << "the set's bound camera becomes active";
    EXPECT_EQ(manager.active_scene_set_name(), QStringLiteral("b"));
    EXPECT_EQ(manager.active_scene_set_group(), node("Variant b"));

    // A set bound to a camera no node carries leaves the active camera alone.
    manager.set_scene_set_camera("A", "Nobody");
    manager.activate_scene_set("A");
    EXPECT_EQ(manager.active_camera()->name, "Studio");
}

TEST_F(CamerasAndSets, ANewSetClonesTheLiveModelWithItsOwnMaterials)
{
    fixture.group("Body", tvkGROUP_KEEP_ROW);
    tvkObject* shell = fixture.instance("Shell", "Red");
    fixture.end();
    fixture.group("Old", tvkGROUP_KEEP_ROW | tvkGROUP_DELETED);
    fixture.instance("Gone", "Red");
    fixture.end();
    fixture.camera("active");
    rebuild();
    ASSERT_TRUE(manager.add_scene_set("Variant"));
    VNode* set = nullptr;
    // The scene had no set before, so the one child of the root that carries a set name must be
    // the new group.
    for (VNode* child : rebuilt()->children)
        if (child->sceneSetName())
            set = child;
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->sceneSetName(), "Variant");
    EXPECT_EQ(set->item->group->flags & tvkGROUP_SCENE_SET, tvkGROUP_SCENE_SET);
    VNode* copy = set->findByName("Shell");
    ASSERT_NE(copy, nullptr);
    // The copy keeps its name but gets an object id of its own, so a change to one of the two
    // objects can be told from a change to the other.
    EXPECT_NE(copy->objectId, shell->id);
    EXPECT_NE(copy->materialId, fixture.materialId("Red")) << "each set owns its materials";
    EXPECT_EQ(set->findByName("Gone"), nullptr) << "deleted top-level groups are not copied";
    EXPECT_EQ(api.pauses.back(), (std::pair<bool, bool>{false, true}));
}

} // namespace

namespace
{

TEST_F(CamerasAndSets, TheTurntableCameraAnimationHangsOnTheActiveCameraLessTheInclination)
{
    model();
    fixture.camera("active");
    fixture.camera("Studio", tvkCAMERA_ACTIVE);
    rebuild();
    // The camera is expected to sweep from 10 to 50 degrees in 4 vertical frames. The stored
    // angles are relative to the inclination the camera already has, so that is subtracted from
    // both ends.
    ASSERT_TRUE(manager.setup_vr_animations(36, 4, 0.0f, 360.0f, 10.0f, 50.0f));
    VNode* vrc = manager.active_camera()->findByName("__vrc__");
    ASSERT_NE(vrc, nullptr);
    tvkAnimation* animation = vrc->engineAnimation();
    ASSERT_NE(animation, nullptr);
    const float inclination = camera.inclination();
    // Looks a parameter up by name and reads it as a float. "vframes" holds an integer, which is
    // why it is read separately with its own cast.
    auto value = [&](const char* name) {
        return *static_cast<const float*>(animation->value(animation->parameter_index(name)));
    };
    EXPECT_FLOAT_EQ(value("begin_angle"), 10.0f - inclination);
    EXPECT_FLOAT_EQ(value("end_angle"), 50.0f - inclination);
    EXPECT_EQ(*static_cast<const int32_t*>(animation->value(animation->parameter_index("vframes"))), 4);
    const tvkCamera* studio = tvk_camera_get(fixture.scene(), "Studio");
    // Compares pointers: the animation the node refers to must be the very one in the engine
    // camera's list, not a copy.
    EXPECT_NE(std::find(studio->animations.begin(), studio->animations.end(), animation),
              studio->animations.end());
}

} // namespace
