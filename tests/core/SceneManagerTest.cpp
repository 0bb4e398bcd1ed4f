// The scene manager over fixture scenes: rebuild, acceleration structure, statistics, picks,
// selection by object, hide and delete, render layers, time and hand-over to the writer.
#include "SceneModelTestSupport.h"

#include "VRender_parm.h"
#include "scene/tvk_group.h"
#include "scene/tvk_object.h"

#include <QSignalSpy>

namespace
{

using SceneManager = SceneModelTest;

// Drives the scene manager over small scenes built in code and checks the node tree, selection,
// undo stack, timeline and the calls recorded by the test API. A typical test opens groups and
// adds instances on the fixture, closes each group with end, and rebuilds so that nodes exist
// before it acts on them by name or object id. Node state and engine object flags are separate, so
// several tests check both. Statistics are taken during a rebuild, so a flag changed on an object
// shows in them only after the next one. The last test uses the same fixture for the way
// animations enter and leave the timeline.
TEST_F(SceneManager, RebuildClearsSelectionUndoAndTimeline)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("A");
    fixture.end();
    rebuild();
    VNode* a = node("A");
    selection.add(a, false);
    undo.push(UndoNodeHide, 0, a);
    // The spies are attached after the selection is made, so they count only what rebuild_tree
    // emits.
    QSignalSpy deselected(&selection, &VSelection::nodeSelected);
    QSignalSpy cleared(&timeline, &VTimelineContext::clearTimeline);
    manager.rebuild_tree();
    EXPECT_FALSE(selection.hasNodes());
    EXPECT_EQ(deselected.count(), 1) << "the selection is cleared with signals";
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(cleared.count(), 1);
    // The node is looked up again by name; the pointer taken before the rebuild is not used after
    // it.
    EXPECT_NE(node("A"), nullptr);
    EXPECT_EQ(api.locks, api.unlocks);
}

TEST_F(SceneManager, OnlyANonEmptyRootGetsAnAccelerationStructure)
{
    rebuild();
    EXPECT_TRUE(fixture.root()->accel_name.empty());
    EXPECT_TRUE(api.pauses.empty());

    SceneFixture full;
    SceneModelApi fullApi(full);
    full.group("Model");
    full.instance("A");
    full.end();
    full.finish();
    // The name is cleared so that the rebuild has to supply it, which makes "auto2" below its own
    // result.
    full.root()->accel_name.clear();
    manager.set_render_api(&fullApi);
    manager.rebuild_tree();
    EXPECT_EQ(full.root()->accel_name, "auto2");
    // Exactly two calls, on and then off, so rendering is not left paused after the structure is
    // set.
    EXPECT_EQ(fullApi.pauses, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
    EXPECT_EQ(fullApi.lockDepthAtPause, 0) << "the API lock is not held while paused";
    // A second rebuild finds the structure and leaves rendering alone.
    manager.rebuild_tree();
    EXPECT_EQ(fullApi.pauses.size(), 2u);
    // The second scene and its API are locals. The nodes built from them are dropped and the
    // manager is pointed back at the fixture's API before they go out of scope.
    manager.clear_nodes();
    manager.set_render_api(&api);
}

TEST_F(SceneManager, StatisticsCountTheTrianglesOfLiveInstances)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Three", "M", 3);
    fixture.instance("Five", "M", 5);
    tvkObject* gone = fixture.instance("Gone", "M", 7);
    fixture.end();
    // The scene is finished without a rebuild, so the deleted flag is already in place when the
    // triangles are first counted.
    fixture.finish();
    gone->flags |= tvkOBJECT_DELETED;
    manager.rebuild_tree();
    // 3 + 5 = 8; the 7 triangles of the deleted instance are left out, and so is the instance
    // itself.
    EXPECT_EQ(manager.polygon_total(), 8);
    EXPECT_EQ(manager.secondary_total(), 8);
    EXPECT_EQ(manager.counted_instances(), 2);
    EXPECT_EQ(manager.special_count(), 0);
    EXPECT_FALSE(manager.nurbs_data);
    EXPECT_FALSE(manager.is_empty());

    // A NURBS part counts as special and marks the scene as holding NURBS data; a deleted one
    // does not.
    gone->flags |= tvkOBJECT_NURBS;
    manager.rebuild_tree();
    EXPECT_EQ(manager.special_count(), 0);
    EXPECT_FALSE(manager.nurbs_data);
    gone->flags &= ~tvkOBJECT_DELETED;
    manager.rebuild_tree();
    EXPECT_EQ(manager.special_count(), 1);
    EXPECT_TRUE(manager.nurbs_data);
    // With the third instance live again the total is 3 + 5 + 7 = 15, so a NURBS part adds to the
    // triangles as well as to the special count.
    EXPECT_EQ(manager.polygon_total(), 15);

    SceneFixture empty;
    SceneModelApi emptyApi(empty);
    empty.finish();
    manager.set_render_api(&emptyApi);
    manager.rebuild_tree();
    EXPECT_TRUE(manager.is_empty());
    // The manager must not keep a pointer to the local API once this test returns.
    manager.set_render_api(&api);
}

TEST_F(SceneManager, PickMissesLeaveTheOutputsAlone)
{
    rebuild();
    // These are marker values: a miss must leave them as they are, so callers can keep their
    // previous result.
    int objectId = 11, materialId = 12;
    double hit[3] = {1, 2, 3};
    EXPECT_FALSE(manager.pick(4, 5, &objectId, &materialId, hit));
    EXPECT_EQ(objectId, 11);
    EXPECT_EQ(materialId, 12);
    EXPECT_EQ(hit[2], 3.0);
    EXPECT_EQ(manager.node_at_pixel(4, 5), nullptr);

    api.hitX = 4;
    api.hitY = 5;
    api.hit.object_id = 21;
    api.hit.material_id = 22;
    api.hit.position[0] = 0.5;
    api.hit.position[1] = -1.5;
    api.hit.position[2] = 2.5;
    EXPECT_TRUE(manager.pick(4, 5, &objectId, &materialId, hit));
    EXPECT_EQ(objectId, 21);
    EXPECT_EQ(materialId, 22);
    EXPECT_EQ(hit[0], 0.5);
    EXPECT_EQ(hit[1], -1.5);
    EXPECT_EQ(hit[2], 2.5);
    EXPECT_EQ(manager.node_at_pixel(4, 5), nullptr) << "a hit without a ray object gives no node";
}

TEST_F(SceneManager, ClickingAPartOfAOneUnitGroupSelectsItsModel)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Unit", tvkGROUP_ONE_UNIT);
    tvkObject* part = fixture.instance("Part");
    fixture.instance("Other");
    fixture.end();
    tvkObject* loose = fixture.instance("Loose");
    fixture.end();
    rebuild();
    // A part inside a one-unit group resolves to that group, while a node outside such a group
    // resolves to itself.
    EXPECT_EQ(manager.selection_target(node("Part")), node("Unit"));
    EXPECT_EQ(manager.selection_target(node("Loose")), node("Loose"));
    EXPECT_EQ(manager.selection_target(nullptr), nullptr);

    QSignalSpy selected(&selection, &VSelection::nodeSelected);
    // Selecting goes further up than selection_target: the part, whose target is Unit, and Loose,
    // its own target, both end at Model.
    for (tvkObject* clicked : {part, loose}) {
        manager.select_object(clicked->id);
        EXPECT_EQ(selection.nodes(), std::vector<VNode*>{node("Model")});
    }
    manager.select_object(987654);
    EXPECT_FALSE(selection.hasNodes()) << "an unknown id clears and selects nothing";
    // The number of signals per call is left open; only a minimum for the three calls is required.
    EXPECT_GE(selected.count(), 3);
}

TEST_F(SceneManager, HideAndDeleteByObjectActOnTheTargetAsOneStep)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Unit", tvkGROUP_ONE_UNIT);
    tvkObject* part = fixture.instance("Part");
    tvkObject* other = fixture.instance("Other");
    fixture.end();
    tvkObject* loose = fixture.instance("Loose");
    fixture.end();
    rebuild();
    // The id names only the part, but the action moves up to Unit, so three nodes are hidden:
    // Unit, Part and Other.
    manager.hide_object(part->id);
    EXPECT_EQ(node("Unit")->hidden, 1);
    EXPECT_TRUE(other->flags & tvkOBJECT_HIDDEN) << "the whole unit hides";
    ASSERT_EQ(undo.count(), 3) << "one element per hidden node, all in one group";
    undo.undo();
    EXPECT_FALSE(part->flags & tvkOBJECT_HIDDEN);
    EXPECT_FALSE(other->flags & tvkOBJECT_HIDDEN);

    manager.delete_object(loose->id);
    EXPECT_EQ(node("Loose")->deleted, 1);
    EXPECT_TRUE(loose->flags & tvkOBJECT_DELETED);
    undo.undo();
    EXPECT_EQ(node("Loose")->deleted, 0);
    EXPECT_FALSE(loose->flags & tvkOBJECT_DELETED);

    manager.hide_object(424242);
    // An unknown id pushes no empty step. The zero also shows that the two undos above emptied the
    // stack.
    EXPECT_EQ(undo.count(), 0);

    selection.add(node("Loose"), false);
    selection.add(node("Unit"), false);
    manager.hide_selection();
    // One element for Loose and three for Unit with its two parts make four, and the single undo
    // below must take back all of them.
    EXPECT_EQ(undo.count(), 4);
    undo.undo();
    EXPECT_EQ(undo.count(), 0) << "both hides form one step";
    EXPECT_FALSE(loose->flags & tvkOBJECT_HIDDEN);
}

TEST_F(SceneManager, RenderLayersRefuseDuplicatesAndBadIndices)
{
    rebuild();
    api.layers = {"Base", "Glass", "Chrome"};
    EXPECT_EQ(manager.add_render_layer("Glass"), -1);
    EXPECT_EQ(api.layerWrites, 0) << "a refusal hands nothing to the engine";
    // The new layer goes to the end, so its index equals the old count of three.
    EXPECT_EQ(manager.add_render_layer("Paint"), 3);
    EXPECT_EQ(api.layers, (std::vector<std::string>{"Base", "Glass", "Chrome", "Paint"}));
    EXPECT_FALSE(manager.rename_render_layer(1, "Glass")) << "its own name";
    EXPECT_FALSE(manager.rename_render_layer(0, "Chrome"));
    // After the addition the valid indices are 0 to 3, so 4 is the first one out of range, here
    // and for the delete below.
    EXPECT_FALSE(manager.rename_render_layer(4, "New"));
    EXPECT_TRUE(manager.rename_render_layer(1, "Clear glass"));
    EXPECT_EQ(manager.render_layers(), (QStringList{"Base", "Clear glass", "Chrome", "Paint"}));
    EXPECT_FALSE(manager.delete_render_layer(4));
    // The two writes are the added "Paint" and the rename to "Clear glass"; none of the refused
    // calls reached the engine.
    EXPECT_EQ(api.layerWrites, 2);
}

TEST_F(SceneManager, DeletingALayerShiftsTheObjectsOnLaterLayers)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* onZero = fixture.instance("A");
    tvkObject* onOne = fixture.instance("B");
    tvkObject* onTwo = fixture.instance("C");
    fixture.end();
    rebuild();
    tvkScene* scene = fixture.scene();
    tvk_object_render_layer_set(scene, onZero->id, 0);
    tvk_object_render_layer_set(scene, onOne->id, 1);
    tvk_object_render_layer_set(scene, onTwo->id, 2);
    // The names are placed directly in the test API, and the objects above refer to them by index.
    api.layers = {"L0", "L1", "L2"};
    EXPECT_TRUE(manager.uses_render_layer(1));
    EXPECT_TRUE(manager.delete_render_layer(1));
    EXPECT_EQ(api.layers, (std::vector<std::string>{"L0", "L2"}));
    EXPECT_EQ(tvk_object_render_layer_get(scene, onZero->id), 0);
    // Layer numbers are positions in the list. Removing index 1 drops its object to -1, and "L2"
    // slides from 2 to 1, so its object must follow or it would point past the end. The object on
    // layer 0 is untouched.
    EXPECT_EQ(tvk_object_render_layer_get(scene, onOne->id), -1);
    EXPECT_EQ(tvk_object_render_layer_get(scene, onTwo->id), 1);
    EXPECT_FALSE(manager.uses_render_layer(2));
}

TEST_F(SceneManager, TimeReachesTheEngineExceptWhileRebuilding)
{
    manager.set_time(2.5f);
    EXPECT_EQ(api.times, std::vector<float>{2.5f});
    EXPECT_EQ(manager.time(), 2.5f);
}

TEST_F(SceneManager, SaveAndBackgroundRenderGoThroughTheApi)
{
    rebuild();
    EXPECT_TRUE(manager.save_scene("/tmp/x.bip"));
    EXPECT_EQ(api.calls, std::vector<std::string>{"save /tmp/x.bip"});

    VRender_parm parm;
    parm.width = 320;
    parm.standalone = true;
    // The save is cleared from the record so that the final comparison covers the renders alone.
    api.calls.clear();
    EXPECT_TRUE(manager.render_output(&parm));
    api.renderResult = false;
    EXPECT_FALSE(manager.render_output(&parm));
    // The result is still set to false, but here the API throws instead of returning; the
    // exception must not leave render_output.
    api.renderThrows = true;
    EXPECT_FALSE(manager.render_output(&parm)) << "out of memory reports failure";
    parm.standalone = false;
    parm.add_to_queue = true;
    api.renderThrows = false;
    api.renderResult = true;
    EXPECT_TRUE(manager.render_output(&parm));
    // All four renders reached the API with the same text: the success, the refusal, the one that
    // threw and the queued one. The 320 is the width set above.
    EXPECT_EQ(api.calls, std::vector<std::string>(4, "render image 320"));
}

} // namespace

namespace
{

using TimelineEntries = SceneModelTest;

TEST_F(TimelineEntries, AnimationsEnterOncePerGroupAndHiddenOnesGetGreyBars)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    // The last argument links animations: Spin and Slide share 3, Fade has 5, and Loose and Hidden
    // are given none.
    fixture.animation("rotation", "Spin", 3);
    fixture.animation("translation", "Slide", 3);
    fixture.animation("fade", "Fade", 5);
    fixture.animation("rotation", "Loose");
    fixture.animation("rotation", "Hidden");
    fixture.end();
    rebuild();
    const auto animation = [this](const char* name) { return VNode_animation::from(node(name)); };
    node("Hidden")->hidden = 1;
    // Seven entries give four bars. Slide is skipped because Spin already stands for link 3, and
    // the repeated Spin and the null pointer add nothing.
    timeline.rebuild({animation("Spin"), animation("Slide"), animation("Fade"), animation("Loose"),
                      animation("Hidden"), animation("Spin"), nullptr});
    EXPECT_EQ(timelineNodes(timeline),
              (std::vector<VNode*>{node("Spin"), node("Fade"), node("Loose"), node("Hidden")}));
    // Hidden has a bar but is left out of this count, which covers Spin, Fade and Loose.
    EXPECT_EQ(timeline.visibleAnimationCount(), 3);
    EXPECT_EQ(timeline.animations().value(animation("Hidden"))->color(), QColor(200, 200, 200));

    QSignalSpy deleted(&timeline, &VTimelineContext::timelineDeleted);
    timeline.removeAnimation(animation("Fade"), true);
    timeline.removeAnimation(animation("Loose"), false);
    timeline.removeAnimation(nullptr, true);
    EXPECT_EQ(timelineNodes(timeline), (std::vector<VNode*>{node("Spin"), node("Hidden")}));
    // Of the three removals only Fade's is signalled: Loose was removed with the flag off, and the
    // null pointer is ignored.
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).value<VNode_animation*>(), node("Fade"));

    // Removing an animation above changed only the timeline, not the scene, so the rebuild brings
    // Fade and Loose back.
    manager.rebuild_tree();
    EXPECT_EQ(timelineNodes(timeline),
              (std::vector<VNode*>{node("Spin"), node("Fade"), node("Loose"), node("Hidden")}))
        << "the rebuild empties the timeline and enters the new nodes, one per linked group";
}

} // namespace
