// Hiding, showing, deleting and restoring nodes: engine marks, undo, row notices, the
// polygon total, bounds and statistics.
#include "SceneModelTestSupport.h"
#include "VSceneTreeModel.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_light.h"
#include "scene/tvk_object.h"

#include <QSignalSpy>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using NodeVisibility = SceneModelTest;

// A render side that takes every command the moment it is posted: after each change of what
// shows, it notes the objects it would trace then, walking the engine's groups as the renderer's
// scene update does (a hidden or deleted group hides all below it).
class PromptRenderApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    // The base call is evaluated first, as the argument of noted, so the walk sees the engine with
    // this command already applied. The three overrides below work the same way.
    bool hide_object(int id) override { return noted(SceneModelApi::hide_object(id)); }
    bool show_object(int id) override { return noted(SceneModelApi::show_object(id)); }
    bool delete_object(int id) override { return noted(SceneModelApi::delete_object(id)); }
    bool undelete_object(int id) override { return noted(SceneModelApi::undelete_object(id)); }
    // Changes nothing itself and only takes a new note of what would be traced, whatever the flag
    // says.
    void update_visibility(bool) override { noted(true); }

    // Names of the objects traced after the latest command. Marks changed after that command do
    // not show up here until another one comes.
    std::set<std::string> traced;

  private:
    // Starts the set from empty and hands the result of the base call through unchanged, so
    // callers notice no difference.
    bool noted(bool result)
    {
        traced.clear();
        walk(fixture.root());
        return result;
    }
    void walk(const tvkGroup* group)
    {
        // One failing group ends the descent, so an object can be missing from the set although
        // its own flags are clear.
        if (!group->include || (group->flags & (tvkGROUP_DELETED | tvkGROUP_HIDDEN)))
            return;
        for (const tvkGroup_item* item = group->first; item; item = item->next) {
            // The item's own visible flag counts before its content is looked at, for groups and
            // objects alike.
            if (!(item->flags & tvkITEM_VISIBLE))
                continue;
            if (item->group)
                walk(item->group);
            else if (item->object && !(item->object->flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED)))
                traced.insert(item->object->name);
        }
    }
};

// Puts the prompt API in the place of the usual one for a whole test. The steps are public because
// the table of cases takes their addresses outside the class.
class NodeVisibilityTraced : public SceneModelTest
{
  protected:
    // Both the context and the manager hold a pointer to the API, so both have to be switched.
    NodeVisibilityTraced() : prompt(fixture)
    {
        context->setRealtimeApi(&prompt);
        manager.set_render_api(&prompt);
    }
    // The body runs before the member prompt is destroyed and before the base class tears down, so
    // neither is left with a pointer to a dead API.
    ~NodeVisibilityTraced() override
    {
        manager.set_render_api(&api);
        context->setRealtimeApi(&api);
    }

  public:
    // The steps the cases below are made of.
    void deleteOnly()
    {
        // Deleting Only also deletes the groups it leaves empty. The undo group joins these
        // elements so that one undoLast brings everything back.
        undo.beginGroup();
        node("Only")->remove(true, true);
        undo.endGroup();
    }
    void hideOuter()
    {
        undo.beginGroup();
        node("Outer")->hide(false, true);
        undo.endGroup();
    }
    void undoLast() { undo.undo(); }
    // Needs no undo group, as no case takes this step back.
    void showOnly() { node("Only")->show(false, true); }

  protected:
    PromptRenderApi prompt;
};

// With set A active, Plain lies outside it and is excluded. Hiding it has to stop before the node,
// its children, the engine marks and the undo list are touched.
TEST_F(NodeVisibility, HidingAnExcludedNodeChangesNothingNotEvenItsChildren)
{
    fixture.group("Plain", tvkGROUP_KEEP_ROW);
    tvkObject* outside = fixture.instance("Outside");
    fixture.end();
    fixture.group("Set A", tvkGROUP_KEEP_ROW, "A");
    fixture.instance("Inside");
    fixture.end();
    api.activeSet = "A";
    rebuild();
    // Without this flag the rest would test an ordinary hide.
    ASSERT_TRUE(node("Plain")->flags & kNodeExcluded);
    node("Plain")->hide(false, true);
    EXPECT_EQ(node("Plain")->hidden, 0);
    EXPECT_EQ(node("Outside")->hidden, 0);
    EXPECT_FALSE(outside->flags & tvkOBJECT_HIDDEN);
    EXPECT_EQ(undo.count(), 0);
}

// The tree is A > B > (C > (Deep, Sibling), Aside). Showing Deep has to clear each hidden group
// above it, or it would stay invisible, but must not reveal Sibling or Aside.
TEST_F(NodeVisibility, ShowClimbsThroughHiddenAncestorsWithoutTheirOtherChildren)
{
    tvkGroup* a = fixture.group("A", tvkGROUP_KEEP_ROW);
    tvkGroup* b = fixture.group("B", tvkGROUP_KEEP_ROW);
    fixture.group("C", tvkGROUP_KEEP_ROW);
    tvkObject* deep = fixture.instance("Deep");
    tvkObject* sibling = fixture.instance("Sibling");
    fixture.end();
    tvkObject* aside = fixture.instance("Aside");
    fixture.end();
    fixture.end();
    rebuild();
    // Each node's row hears that its box changed.
    QSignalSpy rows(manager.tree_model(), &QAbstractItemModel::dataChanged);
    // Gives the node of a notice and whether the check box role is among the changed roles.
    // Arguments 0 and 2 of dataChanged are the first index and the role list.
    const auto told = [&rows](int at) {
        return std::make_pair(VSceneTreeModel::nodeAt(rows.at(at).at(0).toModelIndex()),
                              rows.at(at).at(2).value<QList<int>>().contains(Qt::CheckStateRole));
    };
    // Hides all six nodes: A, B, C, Deep, Sibling and Aside. The notice for A comes first, so the
    // walk goes from the top down.
    node("A")->hide(false, true);
    EXPECT_TRUE(a->flags & tvkGROUP_HIDDEN);
    EXPECT_TRUE(b->flags & tvkGROUP_HIDDEN);
    EXPECT_TRUE(deep->flags & tvkOBJECT_HIDDEN);
    EXPECT_EQ(undo.count(), 6) << "one element per node of the subtree";
    EXPECT_EQ(rows.count(), 6);
    EXPECT_EQ(told(0), std::make_pair(node("A"), true));

    // Empties both counters, so the show below is measured alone.
    undo.clear();
    rows.clear();
    node("Deep")->show(false, true);
    for (const char* shown : {"Deep", "C", "B", "A"})
        EXPECT_EQ(node(shown)->hidden, 0) << shown;
    EXPECT_FALSE(deep->flags & tvkOBJECT_HIDDEN);
    EXPECT_FALSE(a->flags & tvkGROUP_HIDDEN);
    EXPECT_EQ(node("Sibling")->hidden, 1);
    EXPECT_TRUE(sibling->flags & tvkOBJECT_HIDDEN);
    EXPECT_TRUE(aside->flags & tvkOBJECT_HIDDEN);
    // Deep, C, B and A make four elements and four notices. They come from the bottom up, with
    // Deep first and A last.
    EXPECT_EQ(undo.count(), 4);
    ASSERT_EQ(rows.count(), 4);
    EXPECT_EQ(told(0), std::make_pair(node("Deep"), true));
    EXPECT_EQ(told(3), std::make_pair(node("A"), true));

    // Undo hides the four again (each element hides its node's subtree).
    undo.undo();
    EXPECT_TRUE(deep->flags & tvkOBJECT_HIDDEN);
    EXPECT_EQ(node("A")->hidden, 1);
}

// The tree is Top > Gone > (Mid > Part, Other). The climb shows Part and Mid, then ends at the
// deleted group, so neither Gone nor Top loses its hidden mark.
TEST_F(NodeVisibility, ShowStopsBelowADeletedAncestor)
{
    fixture.group("Top", tvkGROUP_KEEP_ROW);
    tvkGroup* gone = fixture.group("Gone", tvkGROUP_KEEP_ROW);
    fixture.group("Mid", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    fixture.instance("Other");
    fixture.end();
    fixture.end();
    rebuild();
    node("Top")->hide(false, false);
    // Node and engine group are marked by hand, as a deleted group has the mark in both places.
    // The hide above has already set hidden on all of them.
    node("Gone")->deleted = 1;
    gone->flags |= tvkGROUP_DELETED;
    node("Part")->show(false, false);
    EXPECT_EQ(node("Part")->hidden, 0);
    EXPECT_EQ(node("Mid")->hidden, 0);
    EXPECT_EQ(node("Gone")->hidden, 1);
    EXPECT_EQ(node("Top")->hidden, 1);
}

// Hiding the group reaches the light and the animation too, each in its own flag word. For the
// light, 0x4000 is the bit that hiding sets and 0x8000 the bit that deleting sets and undelete
// clears.
TEST_F(NodeVisibility, LightsAndAnimationsCarryTheirOwnMarks)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkLight* lamp = fixture.light("Lamp");
    tvkAnimation* spin = fixture.animation("rotation", "Spin");
    fixture.end();
    rebuild();
    node("Model")->hide(false, false);
    EXPECT_TRUE(lamp->flags & 0x4000);
    EXPECT_TRUE(spin->flags & tvkANIMATION_HIDDEN);
    node("Lamp")->remove(true, false);
    EXPECT_TRUE(lamp->flags & 0x8000);
    node("Lamp")->undelete();
    EXPECT_FALSE(lamp->flags & 0x8000);
    node("Spin")->remove(true, false);
    EXPECT_TRUE(spin->flags & tvkANIMATION_DELETED);
    node("Spin")->undelete();
    EXPECT_FALSE(spin->flags & tvkANIMATION_DELETED);
}

// A render API that sees whether the engine's flag words (and other watched fields) change only
// while its lock is held (the render thread reads them as it updates its scene): what they hold
// when the lock is let go must still be there when it is next taken.
class LockWatchingApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    // A piece of engine memory given by address and size. It is read again at each comparison, so
    // it has to stay valid for as long as it is watched.
    struct Field {
        const void* at;
        size_t size;
    };
    // Shorthand for plain flag words: each becomes a field of four bytes and goes on to the other
    // overload.
    void watch(const std::vector<const int32_t*>& words)
    {
        std::vector<Field> fields;
        for (const int32_t* word : words)
            fields.push_back({word, sizeof *word});
        watch(std::move(fields));
    }
    // Replaces the earlier fields and takes their present content as the starting point, so
    // changes made before this call do not count.
    void watch(std::vector<Field> fields)
    {
        watched = std::move(fields);
        released = values();
    }
    // Only the outermost lock compares. It does so before the base call, while the depth still
    // tells whether the lock was free; a nested lock is already inside.
    void lock() override
    {
        if (lockDepth == 0)
            noteChangesOutsideTheLock();
        SceneModelApi::lock();
    }
    // The base call comes first, so that depth 0 now means the lock was really let go. The values
    // at that moment are what the next lock has to find.
    void unlock() override
    {
        SceneModelApi::unlock();
        if (lockDepth == 0)
            released = values();
    }
    // The changes made outside the lock since the last call (those since the lock was last let
    // go included).
    int changesOutsideTheLock()
    {
        // Compares once more, since a change after the last unlock would otherwise wait unseen for
        // the next lock.
        noteChangesOutsideTheLock();
        // Returns the count and sets it back to 0, so each step of a test is judged by itself.
        return std::exchange(outside, 0);
    }

  private:
    // Copies the raw bytes of each field. The string is built with an explicit length, so zero
    // bytes are kept and take part in the comparison.
    std::vector<std::string> values() const
    {
        std::vector<std::string> now;
        for (const Field& field : watched)
            now.emplace_back(static_cast<const char*>(field.at), field.size);
        return now;
    }
    // Adds one per comparison, however many fields differ, then takes the new values as the base
    // so that the same change is not counted twice.
    void noteChangesOutsideTheLock()
    {
        if (values() != released)
            ++outside;
        released = values();
    }
    std::vector<Field> watched;
    // One entry per watched field, in the same order; watch() renews both lists together.
    std::vector<std::string> released;
    int outside = 0;
};

// One step of the table and the mark it must leave: after the step, at least one of the bits is
// set in the holder's word if set is true, and none if it is false.
struct MarkChange {
    const char* name;
    std::function<void()> step;
    const char* holder; // whose flag word the step changes
    int32_t bits;
    bool set;
};

// Runs the tests with the watching API in place of the usual one, for the context and the manager
// alike.
class EngineMarks : public SceneModelTest
{
  protected:
    EngineMarks() : watching(fixture)
    {
        context->setRealtimeApi(&watching);
        manager.set_render_api(&watching);
    }
    // The usual API goes back in before the member watching is destroyed.
    ~EngineMarks() override
    {
        manager.set_render_api(&api);
        context->setRealtimeApi(&api);
    }
    LockWatchingApi watching;
};

// Runs a chain of steps on one tree, and after each one checks that the mark changed and that no
// watched word changed while the lock was free. The steps build on each other, so their order
// matters: what one hides or deletes, a later one brings back.
TEST_F(EngineMarks, ChangeOnlyUnderTheRenderApisLock)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkGroup* outer = fixture.group("Outer");
    tvkGroup* inner = fixture.group("Inner");
    fixture.instance("Only", "M", 3);
    fixture.end();
    fixture.end();
    tvkLight* lamp = fixture.light("Lamp");
    tvkAnimation* spin = fixture.animation("rotation", "Spin");
    fixture.instance("Beside", "M", 2);
    fixture.end();
    rebuild();
    // Maps the holder names of the table to the live flag words, which are read again after each
    // step.
    const std::map<std::string, int32_t*> words{
        {"Outer", &outer->flags}, {"Inner", &inner->flags}, {"Lamp", &lamp->flags}, {"Spin", &spin->flags}};
    // Starts only after the rebuild, so what the set-up of the scene wrote is not counted.
    watching.watch({&outer->flags, &inner->flags, &lamp->flags, &spin->flags});

    // Makes a step that deletes the named node inside an undo group of its own. The inner lambda
    // keeps a copy of the pointer, which is fine for the string literals used here.
    auto remove = [this](const char* name) {
        return [this, name] {
            undo.beginGroup();
            node(name)->remove(true, true);
            undo.endGroup();
        };
    };
    // Deleting the only part empties Inner and then Outer. The table looks for the mark on Inner
    // after the delete and for its absence on Outer after the undo, so both ends of the chain are
    // covered.
    const MarkChange changes[] = {
        {"hide a group", [this] { node("Outer")->hide(false, true); }, "Outer", tvkGROUP_HIDDEN, true},
        {"show it", [this] { node("Outer")->show(false, true); }, "Outer", tvkGROUP_HIDDEN, false},
        {"expand a group", [this] { node("Inner")->setExpanded(true); }, "Inner", tvkGROUP_EXPANDED, true},
        {"delete its only part", remove("Only"), "Inner", tvkGROUP_DELETED, true},
        {"undo that", [this] { undo.undo(); }, "Outer", tvkGROUP_DELETED, false},
        {"hide a light", [this] { node("Lamp")->hide(false, true); }, "Lamp", tvkLIGHT_HIDDEN, true},
        {"delete it", remove("Lamp"), "Lamp", tvkLIGHT_DELETED, true},
        {"bring it back", [this] { node("Lamp")->undelete(); }, "Lamp", tvkLIGHT_DELETED, false},
        {"hide an animation", [this] { node("Spin")->hide(false, true); }, "Spin", tvkANIMATION_HIDDEN, true},
        {"delete it", remove("Spin"), "Spin", tvkANIMATION_DELETED, true},
        {"bring it back", [this] { node("Spin")->undelete(); }, "Spin", tvkANIMATION_DELETED, false},
    };
    for (const MarkChange& change : changes) {
        SCOPED_TRACE(change.name);
        change.step();
        // Guards the lock check below: a step that did nothing would pass that one without proving
        // anything.
        EXPECT_EQ((*words.at(change.holder) & change.bits) != 0, change.set) << "the step changed its mark";
        EXPECT_EQ(watching.changesOutsideTheLock(), 0);
    }
}

// The turntable's set-up adds its animation to the top node's item chain, brings it back when
// deleted and sets its parameters: the render thread walks that chain and reads those values.
TEST_F(EngineMarks, TheTurntableSetUpChangesTheEngineOnlyUnderTheLock)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    tvkAnimation* spin = fixture.animation("rotation", "Spin");
    fixture.end();
    rebuild();
    tvkGroup* model = rebuilt()->engineGroup();
    ASSERT_NE(model, nullptr);
    // Watches the two ends of the chain. An appended animation has to change last, so joining the
    // chain outside the lock would be noticed.
    watching.watch({{&model->first, sizeof model->first}, {&model->last, sizeof model->last}});
    ASSERT_TRUE(manager.setup_vr_animations(24, 3, 0.0f, 360.0f, 0.0f, 60.0f));
    VNode* object = node("__vro__");
    ASSERT_NE(object, nullptr);
    tvkAnimation* vro = object->engineAnimation();
    ASSERT_NE(vro, nullptr);
    EXPECT_EQ(model->last, vro->item) << "the animation joined the model's chain";
    EXPECT_EQ(watching.changesOutsideTheLock(), 0) << "the chain";

    // Leaves the animation deleted, so the second set-up has to bring back the existing one
    // instead of making a new one.
    object->remove(true, false);
    ASSERT_TRUE(vro->flags & tvkANIMATION_DELETED);
    // Points at the stored value of a parameter inside the animation, looked up by name, and
    // watches four bytes of it.
    auto parameter = [vro](const char* name) {
        return LockWatchingApi::Field{vro->value(vro->parameter_index(name)), sizeof(int32_t)};
    };
    // Takes the place of the chain fields. The base is taken after the removal above, so that
    // change is not counted.
    watching.watch({{&vro->flags, sizeof vro->flags},
                    {&spin->flags, sizeof spin->flags},
                    parameter("begin_angle"),
                    parameter("end_angle"),
                    parameter("hframes")});
    // The arguments differ from the first call (24 to 36, 0 to 15, 360 to 300). Writing equal
    // values would leave the bytes as they were, and the lock check would see nothing.
    ASSERT_TRUE(manager.setup_vr_animations(36, 3, 15.0f, 300.0f, 0.0f, 60.0f));
    EXPECT_FALSE(vro->flags & tvkANIMATION_DELETED);
    EXPECT_TRUE(spin->flags & tvkANIMATION_TURNTABLE_HIDDEN);
    EXPECT_EQ(*static_cast<const int32_t*>(vro->value(vro->parameter_index("hframes"))), 36);
    EXPECT_EQ(watching.changesOutsideTheLock(), 0) << "the flags and parameters";
}

// Removing Only empties Inner, which in turn empties Outer, so both are deleted with it. Model
// still holds Pair and stays. The total goes from 3 + 5 + 7 = 15 to 12 and back.
TEST_F(NodeVisibility, DeletingTheOnlyContentDeletesTheChainOfGroupsAndUndoRestoresIt)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkGroup* outer = fixture.group("Outer");
    tvkGroup* inner = fixture.group("Inner");
    fixture.instance("Only", "M", 3);
    fixture.end();
    fixture.end();
    fixture.group("Pair", tvkGROUP_KEEP_ROW);
    fixture.instance("One", "M", 5);
    fixture.instance("Two", "M", 7);
    fixture.end();
    fixture.end();
    rebuild();
    ASSERT_EQ(manager.polygon_total(), 15);

    // Joins the elements of the instance and its two groups, so that the single undo below
    // restores all three.
    undo.beginGroup();
    node("Only")->remove(true, true);
    undo.endGroup();
    EXPECT_EQ(node("Inner")->deleted, 1);
    EXPECT_EQ(node("Outer")->deleted, 1);
    EXPECT_TRUE(inner->flags & tvkGROUP_DELETED);
    EXPECT_TRUE(outer->flags & tvkGROUP_DELETED);
    EXPECT_EQ(node("Model")->deleted, 0) << "the model still holds the pair";
    EXPECT_EQ(manager.polygon_total(), 12);

    // A second delete of the deleted instance leaves the total alone.
    node("Only")->remove(true, false);
    EXPECT_EQ(manager.polygon_total(), 12);

    undo.undo();
    for (const char* name : {"Only", "Inner", "Outer"})
        EXPECT_EQ(node(name)->deleted, 0) << name;
    EXPECT_FALSE(outer->flags & tvkGROUP_DELETED);
    EXPECT_EQ(manager.polygon_total(), 15);
    // Undeleting a live instance adds nothing.
    node("Only")->undelete();
    EXPECT_EQ(manager.polygon_total(), 15);

    node("One")->remove(true, false);
    EXPECT_EQ(node("Pair")->deleted, 0) << "one of two instances leaves the group alone";
}

// Box, A and B give one element each, all with the same group id, so one undo would treat the
// subtree as a whole.
TEST_F(NodeVisibility, UndeletingASubtreeRecordsOneElementPerNodeInTheCurrentGroup)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Box", tvkGROUP_KEEP_ROW);
    fixture.instance("A");
    fixture.instance("B");
    fixture.end();
    fixture.end();
    rebuild();
    // Passes false for undo, and the count of 3 below confirms that this removal left no element.
    node("Box")->remove(true, false);
    undo.beginGroup();
    node("Box")->undelete();
    undo.endGroup();
    ASSERT_EQ(undo.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(undo.element(i)->type, UndoNodeUndelete);
        EXPECT_EQ(undo.element(i)->groupId, undo.element(0)->groupId);
    }
}

// Linked animations share one timeline entry, held by one of them. When the holder is deleted the
// entry has to pass to another, or the whole group would vanish from the timeline.
TEST_F(NodeVisibility, DeletingAnAnimationHandsItsTimelineEntryToALinkedOne)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    // Both animations get 4 as last argument, which links them; the rebuild gives the entry to
    // First.
    fixture.animation("rotation", "First", 4);
    fixture.animation("translation", "Second", 4);
    fixture.end();
    rebuild();
    ASSERT_EQ(timelineNodes(timeline), std::vector<VNode*>{node("First")});
    // Counts over the whole test: still 0 after the hand-over, then 1 once the entry is really
    // dropped.
    QSignalSpy deleted(&timeline, &VTimelineContext::timelineDeleted);
    node("First")->remove(false, false);
    EXPECT_EQ(timelineNodes(timeline), std::vector<VNode*>{node("Second")});
    EXPECT_EQ(deleted.count(), 0);

    // First comes back but its group already has its entry; with the drop flag Second's entry
    // goes without a hand-over and its removal is announced.
    node("First")->undelete();
    EXPECT_EQ(timelineNodes(timeline), std::vector<VNode*>{node("Second")});
    node("Second")->remove(true, false);
    EXPECT_TRUE(timelineNodes(timeline).empty());
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).value<VNode_animation*>(), node("Second"));
}

// Checks the counts before and after the model is deleted. Deleted parts drop out of the
// statistics, whereas the bounds still include them.
TEST_F(NodeVisibility, StatisticsSkipDeletedAndExcludedPartsAndBoundsCoverTheSubtree)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Three", "M", 3);
    tvkObject* five = fixture.instance("Five", "M", 5);
    fixture.end();
    rebuild();
    five->flags |= tvkOBJECT_NO_SECONDARY;
    // The results come back through these references, so they are set to zero before each call and
    // the numbers belong to that call alone.
    qint64 polygons = 0, secondary = 0;
    int special = 0, instances = 0;
    // 3 + 5 = 8 polygons. Five is kept out of the secondary total, which leaves 3.
    EXPECT_EQ(rebuilt()->countGeometry(polygons, secondary, special, instances), 8);
    EXPECT_EQ(secondary, 3) << "0x1000000 keeps an object out of the secondary total";
    EXPECT_EQ(instances, 2);

    node("Model")->remove(true, false);
    polygons = secondary = 0;
    special = instances = 0;
    EXPECT_EQ(rebuilt()->countGeometry(polygons, secondary, special, instances), 0);
    EXPECT_EQ(instances, 0);
    EXPECT_EQ(manager.polygon_total(), 0);

    // The strips span x 0..floor((n+1)/2) and z 0..1; hidden and deleted nodes count too.
    double low[3] = {1e20, 1e20, 1e20}, high[3] = {-1e20, -1e20, -1e20};
    // Low starts very large and high very small, so the first point replaces both. Five reaches x
    // = floor((5 + 1) / 2) = 3 and Three only 2, so the union ends at 3. Model is deleted by now
    // and still reports its bounds.
    EXPECT_TRUE(node("Model")->bounds(low, high));
    EXPECT_DOUBLE_EQ(low[0], 0.0);
    EXPECT_DOUBLE_EQ(high[0], 3.0);
    EXPECT_DOUBLE_EQ(high[2], 1.0);
    double none[3] = {1e20, 1e20, 1e20}, noneHigh[3] = {-1e20, -1e20, -1e20};
    // A node without content returns false, which tells the caller that the start values are not a
    // real box.
    EXPECT_FALSE(VNode().bounds(none, noneHigh));
}

// The renderer updates its scene when a command comes: whatever the scene model changes for a
// part to show again has to be in place before the command that shows it is posted, or a quick
// render side leaves the part out of the picture and the picks until the next change.
struct BringBack {
    // One case: a step that makes Only disappear and a step that brings it back, both as member
    // pointers called on the running test.
    const char* name;
    void (NodeVisibilityTraced::*takeAway)();
    void (NodeVisibilityTraced::*bringBack)();
    // GoogleTest finds this by argument lookup and prints the case name in its messages instead of
    // the raw bytes.
    friend void PrintTo(const BringBack& steps, std::ostream* out) { *out << steps.name; }
};

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface and not through TestWithParam, which would add a second test base.
class PartBack : public NodeVisibilityTraced, public testing::WithParamInterface<BringBack>
{
};

// The set is the one noted at the last command. If the model posted that command first and cleared
// a group's mark afterwards, Only would be missing from the second comparison even though the
// final flags are right.
TEST_P(PartBack, ThePartIsTracedOnceTheLastCommandIsTaken)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Outer");
    fixture.group("Inner");
    fixture.instance("Only", "M", 3);
    fixture.end();
    fixture.end();
    fixture.instance("Beside", "M", 2);
    fixture.end();
    rebuild();

    (this->*GetParam().takeAway)();
    // Confirms that the first step took Only out of the picture and left Beside, which hangs
    // directly below Model.
    EXPECT_EQ(prompt.traced, std::set<std::string>{"Beside"});
    (this->*GetParam().bringBack)();
    EXPECT_EQ(prompt.traced, (std::set<std::string>{"Beside", "Only"}));
}

// The cases cover a delete that also took the groups, a show that climbs through hidden groups,
// and the undo of hiding them. The lambda turns the names into test names, which may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    NodeVisibility, PartBack,
    testing::Values(BringBack{"UndoOfADeleteThatTookItsGroups", &NodeVisibilityTraced::deleteOnly,
                              &NodeVisibilityTraced::undoLast},
                    BringBack{"ShownBelowItsHiddenGroups", &NodeVisibilityTraced::hideOuter,
                              &NodeVisibilityTraced::showOnly},
                    BringBack{"UndoOfHidingItsGroups", &NodeVisibilityTraced::hideOuter,
                              &NodeVisibilityTraced::undoLast}),
    [](const testing::TestParamInfo<BringBack>& info) { return std::string(info.param.name); });

} // namespace
