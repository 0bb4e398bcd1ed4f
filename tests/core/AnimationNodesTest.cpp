// Animation nodes: creation from engine items, adding by installer, copies beside and
// mirrored, duplicate and mirror of selections, tree order and the turntable animations.
#include "SceneModelTestSupport.h"

#include "VCameraContext.h"
#include "VSceneTreeModel.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"

#include <QSignalSpy>

#include <cstring>

namespace
{

using AnimationNodes = SceneModelTest;

// Lists the direct children in their stored order, without leaving out deleted or hidden ones.
std::vector<std::string> childNames(const VNode* node)
{
    std::vector<std::string> names;
    for (const VNode* child : node->children)
        names.emplace_back(child->name.constData());
    return names;
}

// Copies the raw bytes of the value, which avoids reading them through a pointer of another type.
// The index goes unchecked, so the name must be a parameter this kind of animation has.
float parameter(tvkAnimation* animation, const char* name)
{
    const int index = animation->parameter_index(name);
    float value = 0.0f;
    std::memcpy(&value, animation->value(index), sizeof value);
    return value;
}

// The same for parameters stored as 32-bit integers; reading a float one this way would give its
// bit pattern.
int intParameter(tvkAnimation* animation, const char* name)
{
    const int index = animation->parameter_index(name);
    int32_t value = 0;
    std::memcpy(&value, animation->value(index), sizeof value);
    return value;
}

// The cast is unchecked: callers pass only nodes they know to be animations.
VNode_animation* animationNode(VNode* node)
{
    return static_cast<VNode_animation*>(node);
}

// Covers what adding does around the new node as well: its start time, its place in the engine's
// chain, the counter, the undo step, the pauses and the signal. The second half adds to an
// instance and to a light.
TEST_F(AnimationNodes, ANewAnimationTakesThePlaceOfTheFirstOtherChild)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.animation("rotation", "A1");
    fixture.group("G1", tvkGROUP_KEEP_ROW);
    fixture.instance("P1");
    fixture.end();
    fixture.group("G2", tvkGROUP_KEEP_ROW);
    fixture.instance("P2");
    fixture.end();
    fixture.light("Light-less");
    fixture.end();
    rebuild();
    ASSERT_EQ(childNames(node("Model")), (std::vector<std::string>{"A1", "G1", "G2", "Light-less"}));
    api.timelineTime = 3.5f;
    // Forgets the pauses recorded so far, so that the exact comparison below sees only those
    // addAnimation() causes.
    api.pauses.clear();
    QSignalSpy opened(context, &VContext::openTimelineWindow);
    VNode* added = node("Model")->addAnimation("translation", "A2", true, true);
    ASSERT_NE(added, nullptr);
    // A2 takes index 1, where G1 stood as the first child that is no animation, and G1 goes to the
    // end instead of everything shifting down by one.
    EXPECT_EQ(childNames(node("Model")), (std::vector<std::string>{"A1", "A2", "G2", "Light-less", "G1"}));
    EXPECT_FLOAT_EQ(animationNode(added)->start(), 3.5f);
    EXPECT_EQ(added->engineAnimation()->animated, node("Model")->item);
    EXPECT_EQ(added->item->owner->name, "Model") << "a group carries it in its chain";
    EXPECT_EQ(manager.kind_counter("translation"), 1);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(undo.topType(), UndoAddAnimation);
    // Exactly one pause and one matching resume, in that order; an unbalanced pair would show up
    // here.
    EXPECT_EQ(api.pauses, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
    EXPECT_EQ(api.modifiedMarks, 1);
    EXPECT_EQ(manager.node_by_group_id(added->item->id), added) << "registered";
    undo.undo();
    // Undoing only flags the engine item as deleted: the node and its animation are still there to
    // be read.
    EXPECT_TRUE(added->engineAnimation()->flags & tvkANIMATION_DELETED);

    // An instance carries it on its object's animation chain.
    VNode* onPart = node("P1")->addAnimation("rotation", "On part", false, false);
    ASSERT_NE(onPart, nullptr);
    EXPECT_EQ(node("P1")->item->object->animations, std::vector<tvkGroup_item*>{onPart->item});
    EXPECT_EQ(onPart->engineAnimation()->animated, node("P1")->item);
    // A light takes no animation, and the refusal is a null result.
    EXPECT_EQ(node("Light-less")->addAnimation("rotation", "x", false, false), nullptr);
}

TEST_F(AnimationNodes, NodesFromEngineItemsAreCountedFiledAndTimed)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkAnimation* colour = fixture.animation("material_color", "Colour");
    fixture.animation("camera_switch_event", "Switch");
    tvkAnimation* gone = fixture.animation("rotation", "Gone");
    fixture.animation("vr_object", "__vro__");
    fixture.end();
    // The material id is the key under which the colour animation is filed, so it has to be set
    // before the tree is built.
    const int32_t material = 7;
    colour->set_parameter("material_id", tvkINT, &material);
    // Set on the engine item before rebuild(), to see the node pick the state up when it is made.
    gone->flags = tvkANIMATION_DELETED;
    rebuild();
    // All four count, the deleted one and `__vro__` included; it is the timeline that leaves those
    // two out.
    EXPECT_EQ(manager.animation_node_count(), 4);
    EXPECT_EQ(node("Colour")->shown, 0);
    EXPECT_EQ(node("Switch")->shown, 0);
    // An assertion rather than an expectation, because at(7) on the next line throws when the key
    // is missing.
    ASSERT_EQ(manager.material_color_animations().count(7), 1u);
    EXPECT_EQ(manager.material_color_animations().at(7), std::vector<VNode*>{node("Colour")});
    EXPECT_EQ(manager.camera_switch_events(), std::vector<VNode*>{node("Switch")});
    EXPECT_EQ(node("Gone")->hidden, 1);
    EXPECT_EQ(node("Gone")->deleted, 1);
    EXPECT_EQ(manager.kind_counter("rotation"), 1);
    EXPECT_EQ(timelineNodes(timeline), (std::vector<VNode*>{node("Colour"), node("Switch")}))
        << "deleted and turntable-output animations stay off the timeline";
}

// A plain copy is named after its kind and the next counter value, whatever number the source's
// name carries; a mirrored one keeps the source's name and adds a word.
TEST_F(AnimationNodes, CopiesAreNamedFromTheKindCounterOrMirrored)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.animation("translation", "Translation 12");
    fixture.animation("translation", "Move");
    fixture.animation("translation", "Push");
    fixture.animation("rotation", "Spin");
    fixture.end();
    rebuild();
    ASSERT_EQ(manager.kind_counter("translation"), 3);
    // The copy reaches the views as a new row after the other animations of the part.
    QSignalSpy rows(manager.tree_model(), &QAbstractItemModel::rowsInserted);
    VNode* copy = node("Translation 12")->cloneAnimationBeside(-1);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(rows.count(), 1);
    // The signal's arguments are the parent index, the first new row and the last; the first two
    // are enough to find the single inserted row.
    const QModelIndex parent = rows.at(0).at(0).toModelIndex();
    EXPECT_EQ(VSceneTreeModel::nodeAt(parent), node("Translation 12")->parent);
    EXPECT_EQ(VSceneTreeModel::nodeAt(manager.tree_model()->index(rows.at(0).at(1).toInt(), 0, parent)),
              copy);
    // Three translations exist, so the copy is number 4, not the 13 that "Translation 12" might
    // suggest. The engine item must carry the same name as the node.
    EXPECT_EQ(copy->name, "Translation 4");
    EXPECT_EQ(copy->engineAnimation()->name, "Translation 4");
    EXPECT_EQ(undo.topType(), UndoPasteAnimation);
    VNode* mirrored = node("Spin")->cloneAnimationMirrored(0.0f, 10.0f, -1);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->name, "Spin mirror");
    EXPECT_FLOAT_EQ(parameter(mirrored->engineAnimation(), "degrees"), -90.0f) << "reversed";
    // Called on a node that is no animation, cloning gives null.
    EXPECT_EQ(node("Spin")->parent->cloneAnimation(nullptr, false, false, -1, false), nullptr);
}

// Checks the reflection in time. A runs from 2 to 5 and B from 3 to 4, so the span ends at 5 and a
// time t goes to 10 - t: A's copy runs from 5 to 8, B's from 6 to 7.
TEST_F(AnimationNodes, MirroringTwoAnimationsPlacesTheReflectedCopiesAfterTheSpan)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkAnimation* a = fixture.animation("translation", "A");
    tvkAnimation* b = fixture.animation("rotation", "B");
    fixture.end();
    rebuild();
    animationNode(node("A"))->setStart(2.0f);
    animationNode(node("A"))->setDuration(3.0f);
    animationNode(node("B"))->setStart(3.0f);
    animationNode(node("B"))->setDuration(1.0f);
    (void)a;
    (void)b;
    std::vector<VNode*> copies;
    // Passed with B first on purpose: the copies come back with A's first all the same.
    manager.mirror_animations({node("B"), node("A")}, &copies);
    ASSERT_EQ(copies.size(), 2u);
    const VNode_animation* first = animationNode(copies[0]);
    const VNode_animation* second = animationNode(copies[1]);
    EXPECT_EQ(first->name, "A mirror");
    EXPECT_FLOAT_EQ(first->start(), 5.0f);
    EXPECT_FLOAT_EQ(first->start() + first->duration(), 8.0f);
    EXPECT_FLOAT_EQ(second->start(), 6.0f);
    EXPECT_FLOAT_EQ(second->start() + second->duration(), 7.0f);
    EXPECT_EQ(copies[0]->animationGroupId(), -1);
    ASSERT_EQ(undo.count(), 2);
    // Each copy has an undo element of its own, and the shared group id ties the two together.
    EXPECT_EQ(undo.element(0)->groupId, undo.element(1)->groupId) << "one undo step";
}

// Only Left and Free are passed, yet three copies result: Right has the same link id 3 and is
// brought along. The originals keep their id, and the two linked copies share another one, so the
// old and new pairs stay independent.
TEST_F(AnimationNodes, DuplicatingOneOfALinkedPairCopiesBothUnderOneNewId)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.animation("rotation", "Left", 3);
    fixture.animation("rotation", "Right", 3);
    fixture.animation("rotation", "Free");
    fixture.end();
    rebuild();
    std::vector<VNode*> copies;
    manager.duplicate_animations({node("Left"), node("Free")}, &copies);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0]->animationGroupId(), -1) << "the unlinked one first (id -1)";
    const int fresh = copies[1]->animationGroupId();
    EXPECT_NE(fresh, 3);
    // -1 marks an unlinked animation, so it must not be handed out as a link id.
    EXPECT_NE(fresh, -1);
    EXPECT_EQ(copies[2]->animationGroupId(), fresh);
    EXPECT_EQ(node("Left")->animationGroupId(), 3);
    EXPECT_EQ(node("Right")->animationGroupId(), 3);
    // Fresh ids keep coming.
    EXPECT_NE(manager.new_animation_group_id(), fresh);
}

// The input order does not count: Three and One come back as One, Three. Part is dropped because
// it is no animation, Two is absent because it was not asked for, and the list ends with a null
// entry that readers have to expect.
TEST_F(AnimationNodes, TreeOrderFollowsTheParentsChildOrder)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.animation("rotation", "One");
    fixture.animation("rotation", "Two");
    fixture.animation("rotation", "Three");
    fixture.end();
    rebuild();
    EXPECT_EQ(manager.order_animation_nodes({node("Three"), node("Part"), node("One")}),
              (std::vector<VNode*>{node("One"), node("Three"), nullptr}));
}

// The set-up creates the `__vro__` node on the first call and reuses it on the second. It leaves
// no undo step, and the node gets no bar on the timeline.
TEST_F(AnimationNodes, TurntableAnimationsNeedOneModelRootAndSetTheirParameters)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkAnimation* spin = fixture.animation("rotation", "Spin");
    fixture.end();
    rebuild();
    ASSERT_TRUE(manager.setup_vr_animations(24, 3, 10.0f, 350.0f, 0.0f, 60.0f));
    VNode* object = rebuilt()->findByName("__vro__");
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->type, NodeAnimation);
    tvkAnimation* vro = object->engineAnimation();
    // The arguments arrive as parameters: 24 as "hframes", 10 and 350 as the two angles.
    EXPECT_FLOAT_EQ(parameter(vro, "begin_angle"), 10.0f);
    EXPECT_FLOAT_EQ(parameter(vro, "end_angle"), 350.0f);
    EXPECT_EQ(intParameter(vro, "hframes"), 24);
    EXPECT_EQ(intParameter(vro, "center_mode"), 2);
    // The model's own rotation is put out of the way by a flag of its own, while the turntable
    // animation itself carries none.
    EXPECT_TRUE(spin->flags & tvkANIMATION_TURNTABLE_HIDDEN);
    EXPECT_EQ(vro->flags, 0);
    EXPECT_EQ(undo.count(), 0);
    const std::vector<VNode*> bars = timelineNodes(timeline);
    EXPECT_TRUE(std::find(bars.begin(), bars.end(), object) == bars.end());

    // A second set-up finds the existing node, even when deleted.
    object->remove(true, false);
    ASSERT_TRUE(manager.setup_vr_animations(24, 3, 0.0f, 360.0f, 0.0f, 60.0f));
    // The same pointer as before: the deleted node is revived, not replaced, which is why `vro`
    // can still be read below.
    EXPECT_EQ(rebuilt()->findByName("__vro__"), object);
    EXPECT_EQ(object->deleted, 0);
    EXPECT_FALSE(vro->flags & tvkANIMATION_DELETED);
}

} // namespace

// Follows the count of selection signals through the whole test: setting a selection announces
// twice and clearing it once, so the total goes 2, 3, 5 and, after the rebuild, 6.
TEST_F(AnimationNodes, TheTimelineSelectsBarsAndForgetsThemWithTheTree)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.animation("rotation", "Spin A", 4);
    fixture.animation("rotation", "Spin B", 4);
    fixture.animation("translation", "Slide");
    fixture.instance("Part");
    fixture.end();
    rebuild();
    ASSERT_EQ(timelineNodes(timeline), (std::vector<VNode*>{node("Spin A"), node("Slide")}))
        << "a linked pair shares one bar";
    QSignalSpy selections(&timeline, &VTimelineContext::timelineSelectionChanged);
    QSignalSpy changes(&timeline, &VTimelineContext::timelineChanged);
    auto* spinA = animationNode(node("Spin A"));
    auto* spinB = animationNode(node("Spin B"));
    auto* slide = animationNode(node("Slide"));

    // The second of a linked pair has no bar: its entry is null, and readers skip it.
    timeline.setSelectedAnimations({spinB, spinA, slide});
    // The null entry keeps its place, so the list is as long as the one passed in; selectedNodes()
    // yields just the two nodes that have bars.
    ASSERT_EQ(timeline.selection().size(), 3);
    EXPECT_EQ(timeline.selection().at(0), nullptr);
    EXPECT_EQ(selectedNodes(timeline), (std::vector<VNode*>{spinA, slide}));
    EXPECT_EQ(selections.count(), 2) << "emptied, then set";
    // Spin B comes first and must stay silent, so the single signal counted below can only be Spin
    // A's.
    timeline.updateTimeline(spinB);
    timeline.updateTimeline(spinA);
    ASSERT_EQ(changes.count(), 1) << "only a node with a bar announces a change";
    EXPECT_EQ(changes.at(0).at(0).value<VTimeline*>(), timeline.animations().value(spinA));

    timeline.clearSelection();
    EXPECT_TRUE(timeline.selectedAnimations().isEmpty());
    EXPECT_EQ(selections.count(), 3);
    timeline.setSelectedAnimations({slide});
    // Two more signals again, although the selection was already empty before this call.
    EXPECT_EQ(selections.count(), 5);
    // The tree is built again: the old bars go, and the selection with them, announced once.
    manager.rebuild_tree();
    EXPECT_TRUE(timeline.selection().isEmpty());
    EXPECT_EQ(selections.count(), 6);
}
