// Moving nodes, adding groups, relinking engine chains, fade order, camera animation chains
// and the turntable hiding of animations.
#include "SceneModelTestSupport.h"
#include "VSceneTreeModel.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"

#include <QSignalSpy>

namespace
{

using NodeStructure = SceneModelTest;

// Lists the children in node order without filtering, so deleted or hidden ones appear too. Tests
// compare it with chainNames to see that the tree and the engine agree.
std::vector<std::string> childNamesOf(const VNode* node)
{
    std::vector<std::string> names;
    for (const VNode* child : node->children)
        names.emplace_back(child->name.constData());
    return names;
}

// Follows the engine's own links from first through next, so it also shows a chain that was
// relinked wrongly or cut short.
std::vector<std::string> chainNames(const tvkGroup* group)
{
    std::vector<std::string> names;
    // The name comes from the group or the object if the item holds one, otherwise from the item
    // itself, as for an animation such as "Spin".
    for (const tvkGroup_item* item = group->first; item; item = item->next)
        names.push_back(item->group ? item->group->name : item->object ? item->object->name : item->name);
    return names;
}

// The third argument of moveTo decides the place: null means first, a child of the target means
// directly after it, and a node from elsewhere means last. After each move the node order and the
// engine chain must match.
TEST_F(NodeStructure, MovesPlaceTheNodeFirstAfterASiblingOrLastAndTheRootStays)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkGroup* target = fixture.group("Target", tvkGROUP_KEEP_ROW);
    fixture.instance("T1");
    fixture.instance("T2");
    fixture.end();
    fixture.instance("Mover");
    fixture.instance("Stranger");
    fixture.end();
    rebuild();
    MessageLog log;
    // rebuilt() is the root here. The move is refused with a message and the tree stays as it was,
    // so the next moves start from the built order.
    VNode::moveTo(rebuilt(), node("Target"), nullptr);
    ASSERT_EQ(log.criticals, std::vector<std::string>{"Cannot move root node\n"});

    VNode::moveTo(node("Mover"), node("Target"), nullptr);
    EXPECT_EQ(childNamesOf(node("Target")), (std::vector<std::string>{"Mover", "T1", "T2"}));
    EXPECT_EQ(node("Mover")->parent, node("Target"));
    EXPECT_EQ(chainNames(target), (std::vector<std::string>{"Mover", "T1", "T2"}));
    // One wait for the render side in total: the accepted move made it, the refused one did not.
    EXPECT_EQ(api.waits, 1);

    VNode::moveTo(node("Mover"), node("Target"), node("T1"));
    EXPECT_EQ(childNamesOf(node("Target")), (std::vector<std::string>{"T1", "Mover", "T2"}));
    EXPECT_EQ(chainNames(target), (std::vector<std::string>{"T1", "Mover", "T2"}));

    // Stranger is a child of Model and not of Target, so it gives no position there and Mover goes
    // to the end.
    VNode::moveTo(node("Mover"), node("Target"), node("Stranger"));
    EXPECT_EQ(childNamesOf(node("Target")), (std::vector<std::string>{"T1", "T2", "Mover"}));
    EXPECT_EQ(chainNames(target), (std::vector<std::string>{"T1", "T2", "Mover"}));

    // Undo of a reorganisation puts it back where it was.
    VUndo_elem* element = undo.push(UndoReorganize, 0, node("Mover"));
    // The element is filled in by hand after the push. Undo reads the old place from it: below
    // Target and right after T1, which brings Mover back from the last place to the middle.
    element->node = node("Mover");
    element->previousParent = node("Target");
    element->previousSibling = node("T1");
    undo.undo();
    EXPECT_EQ(childNamesOf(node("Target")), (std::vector<std::string>{"T1", "Mover", "T2"}));
}

// Wrapper has no row of its own, so the row the user sees for Wrapped stands for both. Moving
// Wrapped must therefore carry Wrapper along, or an empty group would stay behind in Holder.
TEST_F(NodeStructure, MovingANodeWhoseParentHasNoRowMovesTheRowTheUserSees)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Target", tvkGROUP_KEEP_ROW);
    fixture.instance("T1");
    fixture.end();
    fixture.group("Holder", tvkGROUP_KEEP_ROW);
    fixture.group("Wrapper");
    fixture.instance("Wrapped");
    fixture.end();
    fixture.instance("Other");
    fixture.end();
    fixture.end();
    rebuild();
    // The rest depends on this: Wrapper was made without tvkGROUP_KEEP_ROW and holds a single
    // child, so it gets no row.
    ASSERT_EQ(node("Wrapper")->shown, 0);
    VNode::moveTo(node("Wrapped"), node("Target"), nullptr);
    EXPECT_EQ(childNamesOf(node("Target")), (std::vector<std::string>{"Wrapper", "T1"}));
    EXPECT_EQ(childNamesOf(node("Holder")), (std::vector<std::string>{"Other"}));

    // Undo puts the wrapper back; the views see its row move among the holder's rows.
    QSignalSpy rows(manager.tree_model(), &QAbstractItemModel::rowsMoved);
    VUndo_elem* element = undo.push(UndoReorganize, 0, node("Wrapper"));
    // No previousSibling is filled in, and the wrapper comes back as the first child, before
    // Other.
    element->node = node("Wrapper");
    element->previousParent = node("Holder");
    undo.undo();
    EXPECT_EQ(childNamesOf(node("Holder")), (std::vector<std::string>{"Wrapper", "Other"}));
    ASSERT_EQ(rows.count(), 1);
    // Arguments 3 and 4 of rowsMoved are the destination parent and the destination row.
    EXPECT_EQ(VSceneTreeModel::nodeAt(rows.at(0).at(3).toModelIndex()), node("Holder"));
    EXPECT_EQ(rows.at(0).at(4).toInt(), 0) << "first among the holder's rows";

    // A previous parent without a row of its own stands for nothing: the row that would move
    // is that parent itself, which cannot go below itself; both are reported.
    MessageLog log;
    element = undo.push(UndoReorganize, 0, node("Wrapped"));
    element->node = node("Wrapped");
    element->previousParent = node("Wrapper");
    element->previousSibling = nullptr;
    undo.undo();
    EXPECT_EQ(log.criticals, std::vector<std::string>{"Cannot move a node below itself\n"});
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Could not find: Wrapped\n"});
    // The undo that could not be carried out leaves the order from the previous one in place.
    EXPECT_EQ(childNamesOf(node("Holder")), (std::vector<std::string>{"Wrapper", "Other"}));
}

// With a set active, a group added at the root goes into that set's group, since anything outside
// the set would be excluded. An instance cannot take a group and returns null.
TEST_F(NodeStructure, NewGroupsGoFirstIntoTheActiveSetOrTheRoot)
{
    fixture.group("Plain", tvkGROUP_KEEP_ROW);
    fixture.instance("P");
    fixture.end();
    fixture.group("Set A", tvkGROUP_KEEP_ROW, "A");
    fixture.instance("Q");
    fixture.end();
    api.activeSet = "A";
    rebuild();
    // Drops the pauses noted during the rebuild, so the comparison below sees those of addGroup
    // alone.
    api.pauses.clear();
    MessageLog log;
    EXPECT_EQ(node("Q")->addGroup("Bad"), nullptr);
    EXPECT_EQ(log.criticals, std::vector<std::string>{"Can only add a group to a group\n"});

    VNode* added = rebuilt()->addGroup("Fresh");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent, node("Set A"));
    EXPECT_EQ(node("Set A")->children.front(), added);
    ASSERT_NE(added->item, nullptr);
    // Both bits of 0x201 have to be set; the mask lets other bits pass.
    EXPECT_EQ(added->item->group->flags & 0x201, 0x201);
    EXPECT_EQ(added->item->owner->name, "Set A");
    EXPECT_EQ(added->isModel, 0);
    EXPECT_EQ(undo.topType(), UndoNewGroup);
    // The first pair pauses rendering and the second lets it run again, so the chain is not
    // changed under a running render.
    EXPECT_EQ(api.pauses, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
    undo.undo();
    // Undoing a new group marks it deleted and keeps the node, which is why the pointer can still
    // be read here.
    EXPECT_EQ(added->deleted, 1);
}

// The new node becomes the first child, while its engine item is appended at the end of the chain.
// Only the group added directly below the root counts as a model.
TEST_F(NodeStructure, ASubGroupGoesBelowItsGroupAndWithoutASetTheRootsGroupIsAModel)
{
    tvkGroup* plain = fixture.group("Plain", tvkGROUP_KEEP_ROW);
    fixture.instance("P");
    fixture.end();
    rebuild();
    VNode* sub = node("Plain")->addGroup("Inner");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(node("Plain")->children.front(), sub);
    EXPECT_EQ(sub->isModel, 0);
    EXPECT_EQ(plain->last, sub->item);

    VNode* added = rebuilt()->addGroup("Fresh");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(rebuilt()->children.front(), added);
    EXPECT_EQ(added->isModel, 1);
    EXPECT_EQ(fixture.root()->last, added->item);
}

// The node order is changed by hand behind the engine's back, and relinkEngineItems then has to
// bring the engine in line with it.
TEST_F(NodeStructure, RelinkingFollowsTheNodeOrderAndLeadsTheObjectsChainWithItsFirstAnimation)
{
    tvkGroup* model = fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("A");
    fixture.instance("B");
    fixture.end();
    rebuild();
    VNode* b = node("B");
    b->addAnimation("rotation", "Spin", false, false);
    b->addAnimation("translation", "Slide", false, false);
    // Puts Slide before Spin among B's child nodes. The engine object still has the old order
    // until the relink.
    std::swap(b->children[0], b->children[1]);
    auto& children = node("Model")->children;
    std::reverse(children.begin(), children.end());
    api.pauses.clear();
    VNode::relinkEngineItems(node("Model"), 0);
    EXPECT_EQ(chainNames(model), (std::vector<std::string>{"B", "A"}));
    // The tail pointer has to follow the new order as well, because new items are appended through
    // it.
    EXPECT_EQ(model->last->object->name, "A");
    EXPECT_EQ(b->item->object->animations.front()->animation->name, "Slide");
    EXPECT_EQ(api.pauses, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}))
        << "rendering runs again afterwards";
}

// Late starts at 2 and Early at 1, so Early must lead although it was created second. Part and
// Spin follow in the order they had.
TEST_F(NodeStructure, FadesLeadTheChainInStartOrderAndOneFadeIsLeftAlone)
{
    tvkGroup* model = fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkAnimation* late = fixture.animation("fade", "Late");
    fixture.animation("rotation", "Spin");
    tvkAnimation* early = fixture.animation("fade", "Early");
    fixture.end();
    rebuild();
    late->start = 2.0f;
    early->start = 1.0f;
    node("Model")->orderFadeAnimations();
    EXPECT_EQ(chainNames(model), (std::vector<std::string>{"Early", "Late", "Part", "Spin"}));
    // Cleared so that the second call can show that it neither relinks nor pauses when the order
    // is already right.
    api.pauses.clear();
    node("Model")->orderFadeAnimations();
    EXPECT_TRUE(api.pauses.empty()) << "already in order";

    // A scene with a single fade has nothing to sort: the fade stays behind Part and rendering is
    // not paused.
    SceneFixture single;
    SceneModelApi singleApi(single);
    tvkGroup* alone = single.group("Model", tvkGROUP_KEEP_ROW);
    single.instance("Part");
    single.animation("fade", "Only");
    single.end();
    single.finish();
    manager.set_render_api(&singleApi);
    manager.rebuild_tree();
    singleApi.pauses.clear();
    manager.top_nodes().front()->findByName("Model")->orderFadeAnimations();
    EXPECT_EQ(chainNames(alone), (std::vector<std::string>{"Part", "Only"}));
    EXPECT_TRUE(singleApi.pauses.empty());
    // The nodes go and the shared api returns before the local scene and its API are destroyed at
    // the end of the test.
    manager.clear_nodes();
    manager.set_render_api(&api);
}

// A second flag records which animations were hidden for the turntable. Restoring clears only
// those, so Spin goes back to 0 while the one the user had hidden keeps its mark. The turntable's
// own vr_object is not touched.
TEST_F(NodeStructure, TurntableOutputHidesOnlyVisibleOrdinaryAnimationsAndRestoresThem)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkAnimation* spin = fixture.animation("rotation", "Spin");
    tvkAnimation* userHidden = fixture.animation("rotation", "Hidden");
    tvkAnimation* object = fixture.animation("vr_object", "__vro__");
    fixture.end();
    rebuild();
    // Set on the engine before the call, as if the user had hidden it earlier; it must not gain
    // the turntable flag.
    userHidden->flags |= tvkANIMATION_HIDDEN;
    rebuilt()->hideAnimationsForVR();
    EXPECT_EQ(spin->flags, tvkANIMATION_HIDDEN | tvkANIMATION_TURNTABLE_HIDDEN);
    EXPECT_EQ(userHidden->flags, tvkANIMATION_HIDDEN);
    EXPECT_EQ(object->flags, 0);
    rebuilt()->restoreAnimationsAfterVR();
    EXPECT_EQ(spin->flags, 0);
    EXPECT_EQ(userHidden->flags, tvkANIMATION_HIDDEN) << "hidden by the user before, hidden after";
}

} // namespace
