// Undo: coalescing by type and key, groups, the undo loop, the cap, unhiding the last hidden
// node, type texts and the restoring of nodes and settings.
#include "SceneModelTestSupport.h"

#include "render_api/tvkShader_edit.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_object.h"

#include <QSignalSpy>

namespace
{

using Undo = SceneModelTest;

// The coalescing rule, written out per type: 0 never coalesces, 1 coalesces with the same
// type, 2 with the same type and node, 3 with the same type and key value.
int coalescing(int type)
{
    // The types are written as plain numbers, so renumbering the undo types makes the test fail
    // instead of changing the expectation along with the code.
    switch (type) {
    case 18:
    case 28:
    case 29:
    case 30:
        return 2;
    // Here the key value has to match, so two changes with different keys remain two steps, even
    // for the same type.
    case 2:
    case 3:
        return 3;
    // The type alone is enough for these: a run of pushes becomes one step whatever key or node
    // comes with it.
    case 1:
    case 6:
    case 20:
    case 22:
    case 31:
        return 1;
    default:
        return 0;
    }
}

TEST_F(Undo, PushesCoalesceByTypeAndKey)
{
    VNode first, second;
    for (int type = 1; type <= 37; ++type) {
        SCOPED_TRACE(type);
        const int rule = coalescing(type);
        // Same key twice.
        undo.clear();
        // A merged push returns the scratch element instead of null, so callers can fill in the
        // old state without asking. What they write there is not on the stack, and the first
        // element keeps the state from before the run.
        VUndo_elem* e1 = undo.push(type, 5, &first);
        VUndo_elem* e2 = undo.push(type, 5, &first);
        EXPECT_NE(e1, undo.scratchElement());
        EXPECT_EQ(undo.count(), rule == 0 ? 2 : 1);
        EXPECT_EQ(e2 == undo.scratchElement(), rule != 0);
        // Different key value and node.
        undo.clear();
        undo.push(type, 5, &first);
        undo.push(type, 6, &second);
        // Key and node both differ here, so only rule 1 still merges. Rules 2 and 3 yield two
        // elements, as rule 0 does.
        EXPECT_EQ(undo.count(), rule == 1 ? 1 : 2);
    }
    // A different type on top breaks a run.
    undo.clear();
    // Both types merge with their own kind, but only with the element on top. The resolution step
    // lies between the two camera steps, so three elements remain.
    undo.push(UndoCamera, 0, nullptr);
    undo.push(UndoResolution, 0, nullptr);
    undo.push(UndoCamera, 0, nullptr);
    EXPECT_EQ(undo.count(), 3);
}

// A group is undone as a whole: an element pushed in it never merges into the element of
// another step (the group would be undone without it), and later edits start a run of their
// own; inside one step elements merge as before.
TEST_F(Undo, AnElementOfAGroupNeverMergesIntoAnotherStep)
{
    // Same type and same key throughout the test, so nothing but the group decides whether a push
    // merges.
    undo.push(UndoSettings, 3, nullptr);
    undo.beginGroup();
    VUndo_elem* first = undo.push(UndoSettings, 3, nullptr);
    VUndo_elem* again = undo.push(UndoSettings, 3, nullptr);
    undo.endGroup();
    EXPECT_NE(first, undo.scratchElement()) << "the group's element is its own";
    EXPECT_EQ(again, undo.scratchElement()) << "within the group it merges";
    EXPECT_EQ(undo.count(), 2);
    undo.push(UndoSettings, 3, nullptr);
    // The element on top belongs to the finished group. Merging into it would tie the new edit to
    // that group, and undoing one would take back the other.
    EXPECT_EQ(undo.count(), 3) << "an edit after the group is a step of its own";
    undo.push(UndoSettings, 3, nullptr);
    EXPECT_EQ(undo.count(), 3) << "and merges with the edits after it";
}

TEST_F(Undo, NestedGroupsShareOneIdAndUngroupedElementsHaveNone)
{
    VNode n;
    // Hide and show elements do not coalesce, so each push here leaves an element whose group id
    // can be read back.
    undo.push(UndoNodeHide, 0, &n);
    undo.beginGroup();
    undo.beginGroup();
    undo.push(UndoNodeHide, 0, &n);
    // Closes the inner pair only. The outer group is still open, so the next push gets the same id
    // as the one before.
    undo.endGroup();
    undo.push(UndoNodeShow, 0, &n);
    undo.endGroup();
    undo.beginGroup();
    undo.push(UndoNodeHide, 0, &n);
    undo.endGroup();
    ASSERT_EQ(undo.count(), 4);
    EXPECT_EQ(undo.element(0)->groupId, -1);
    EXPECT_GT(undo.element(1)->groupId, 0);
    EXPECT_EQ(undo.element(1)->groupId, undo.element(2)->groupId);
    // The next outermost group gets the following number, which keeps neighbouring groups apart on
    // the stack.
    EXPECT_EQ(undo.element(3)->groupId, undo.element(1)->groupId + 1);

    // The hold keeps the id across further begin/end pairs.
    undo.beginGroup();
    const int held = undo.currentGroupId();
    // With the hold set, endGroup no longer drops the id and the next beginGroup takes it up
    // again. Several begin/end pairs thus become one undo step.
    undo.groupHold = true;
    undo.endGroup();
    undo.beginGroup();
    EXPECT_EQ(undo.currentGroupId(), held);
    undo.endGroup();
    // Releasing the hold does not close the group by itself. It takes one more begin/end pair
    // until the current id is -1 again.
    undo.groupHold = false;
    undo.beginGroup();
    undo.endGroup();
    EXPECT_EQ(undo.currentGroupId(), -1);
}

TEST_F(Undo, OneStepIsOneGroupOrOneUngroupedElement)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("A");
    fixture.instance("B");
    fixture.instance("C");
    fixture.end();
    rebuild();
    VNode* a = node("A");
    VNode* b = node("B");
    VNode* c = node("C");
    // The stack becomes: hide a, hide b, then hide c and show a under one group id. Node a occurs
    // twice, so the order in which steps are undone shows in its state.
    a->hide(true, true); // ungrouped
    b->hide(true, true); // ungrouped
    undo.beginGroup();
    c->hide(true, true);
    a->show(true, true);
    undo.endGroup();
    ASSERT_EQ(undo.count(), 4);

    // Takes two elements at once, and the show is undone to a hide without recording a new
    // element: the count drops from 4 to 2.
    undo.undo(); // the group: a hidden again, c shown
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(a->hidden, 1);
    EXPECT_EQ(c->hidden, 0);
    EXPECT_EQ(b->hidden, 1);
    // Both remaining elements carry the id -1. Equal ids of -1 do not make a group, or a and b
    // would come back together.
    undo.undo(); // b alone, although the element below is also ungrouped
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(b->hidden, 0);
    EXPECT_EQ(a->hidden, 1);
    undo.undo();
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(a->hidden, 0);
    // The hidden flag in the engine must follow the node, otherwise the tree and the rendered
    // scene would disagree.
    EXPECT_FALSE(tvk_object_from_id(fixture.scene(), a->objectId)->flags & tvkOBJECT_HIDDEN);
    // On an empty stack undo does nothing, and the top reads as an empty text and type 0.
    undo.undo(); // empty: nothing
    EXPECT_EQ(undo.topText(), QString());
    EXPECT_EQ(undo.topType(), 0);
}

TEST_F(Undo, HidingTwoNodesInOneGroupIsUndoneTogether)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("A");
    fixture.instance("B");
    fixture.end();
    rebuild();
    undo.beginGroup();
    node("A")->hide(true, true);
    node("B")->hide(true, true);
    undo.endGroup();
    // Hides do not merge, so the group holds two elements, and a single undo takes both.
    EXPECT_EQ(undo.count(), 2);
    undo.undo();
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(node("A")->hidden + node("B")->hidden, 0);
}

TEST_F(Undo, UndoingOneGroupByIdLeavesLaterStepsAndOtherGroups)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("A");
    fixture.instance("B");
    fixture.instance("C");
    fixture.end();
    rebuild();
    undo.beginGroup();
    node("A")->hide(true, true);
    undo.endGroup();
    undo.beginGroup();
    // Read while the group is open, because the id is back to -1 after endGroup.
    const int target = undo.currentGroupId();
    node("B")->hide(true, true);
    node("C")->hide(true, true);
    undo.endGroup();
    // Pushed after the group, as a resize does while a drag runs.
    undo.push(UndoResolution, 0, nullptr)->valueA = 640;
    ASSERT_EQ(undo.count(), 4);

    // The group lies at indices 1 and 2, with another group below it and an ungrouped step on top.
    // Its elements are taken out of the middle, and the resolution step moves down to index 1 with
    // its value intact.
    undo.undoGroup(target);
    EXPECT_EQ(node("B")->hidden + node("C")->hidden, 0);
    EXPECT_EQ(node("A")->hidden, 1);
    ASSERT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.topType(), int(UndoResolution));
    EXPECT_EQ(undo.element(1)->valueA, 640);
    EXPECT_EQ(undo.element(0)->type, int(UndoNodeHide));

    // Ungrouped elements (-1) and ids no longer on the stack are left alone.
    undo.undoGroup(-1);
    // The group was undone already, so its id matches nothing and a second request has no effect.
    // An owner may thus ask again without harm to other steps.
    undo.undoGroup(target);
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(node("A")->hidden, 1);
}

TEST_F(Undo, TheCapDropsAndReleasesTheOldest)
{
    std::vector<int> markers(3);
    // The addresses of the markers serve as edit pointers that are compared but not read, so the
    // test can tell which edit was released.
    auto edit = [&](int i) { return reinterpret_cast<tvkInstaller_edit*>(&markers[std::size_t(i)]); };
    // The loop includes kMaxElements itself, which makes 10001 pushes. All of them stay, so the
    // stack holds one element more than the constant says.
    for (int i = 0; i <= VUndoStack::kMaxElements; ++i) {
        VUndo_elem* e = undo.push(UndoAnimationChange, 0, nullptr);
        e->valueA = i;
        // Just the two oldest elements own an edit, so a release seen later can be traced to the
        // drop or to clear.
        if (i < 2)
            e->installerEdit = edit(i);
    }
    ASSERT_EQ(undo.count(), 10001);
    EXPECT_TRUE(api.freedEdits.empty());
    // This push exceeds the cap. Element 0 goes and hands back its edit, and the remaining
    // elements move down by one index.
    undo.push(UndoAnimationChange, 0, nullptr)->valueA = 10001;
    EXPECT_EQ(undo.count(), 10001);
    EXPECT_EQ(undo.element(0)->valueA, 1);
    EXPECT_EQ(undo.element(10000)->valueA, 10001);
    EXPECT_EQ(api.freedEdits, std::vector<tvkInstaller_edit*>{edit(0)});
    // Clearing releases what the remaining elements own. The first edit was handed back already
    // and must not appear twice.
    undo.clear();
    EXPECT_EQ(api.freedEdits, (std::vector<tvkInstaller_edit*>{edit(0), edit(1)}));
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(Undo, ShowLastHiddenShowsTheMostRecentHideWhereverItLies)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Old");
    fixture.instance("Recent");
    fixture.end();
    rebuild();
    VNode* old = node("Old");
    VNode* recent = node("Recent");
    old->hide(true, true);
    recent->hide(true, true);
    // Puts two unrelated steps above the hides, so the newest hide is at index 1 and not on top.
    undo.push(UndoResolution, 0, nullptr)->valueA = 640;
    undo.push(UndoEnvironment, 0, nullptr)->path = "env.hdr";
    undo.showLastHidden();
    EXPECT_EQ(recent->hidden, 0);
    EXPECT_EQ(old->hidden, 1);
    // The element is taken from the middle of the stack, which has four entries before and three
    // after. The steps above it keep their order.
    ASSERT_EQ(undo.count(), 3) << "only the hide element goes; the show records nothing";
    EXPECT_EQ(undo.element(0)->type, UndoNodeHide);
    EXPECT_EQ(undo.element(0)->node, old);
    EXPECT_EQ(undo.element(1)->type, UndoResolution);
    EXPECT_EQ(undo.element(2)->type, UndoEnvironment);

    // Undoing a hide shows only its own node, though an older hide lies deeper.
    recent->hide(true, true);
    undo.undo();
    EXPECT_EQ(recent->hidden, 0);
    EXPECT_EQ(old->hidden, 1);
    EXPECT_EQ(undo.count(), 3);

    undo.clear();
    undo.push(UndoResolution, 0, nullptr);
    undo.showLastHidden(); // no hide on the stack: nothing happens
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(Undo, TypeTextsAndUnknownTypes)
{
    // The entry for a type is at index type - 1, since type 0 has no text. Several types share a
    // text, so the text does not identify the type.
    const char* const texts[] = {"Resolution change",
                                 "Settings change",
                                 "Effects change",
                                 "New environment",
                                 "New backplate",
                                 "Camera change",
                                 "Node delete",
                                 "Node undelete",
                                 "Node hide",
                                 "Node show",
                                 "Material change",
                                 "Material change",
                                 "Material assign",
                                 "Material link",
                                 "Material assign",
                                 "Move Model",
                                 "Reset",
                                 "Rename",
                                 "Move Model",
                                 "Move Model",
                                 "Render layer change",
                                 "Environment transformation",
                                 "Add animation",
                                 "Paste animation",
                                 "Animation change",
                                 "Animation change",
                                 "Animation change",
                                 "Rotate",
                                 "Translate",
                                 "Scale",
                                 "Depth of Field",
                                 "New Group",
                                 "Reorganize scene tree",
                                 "Convert scene units",
                                 "Correlate scene units",
                                 "Scene set delete",
                                 "Pattern"};
    for (int type = 1; type <= 37; ++type)
        EXPECT_EQ(VUndo::typeText(type), QString::fromLatin1(texts[type - 1])) << type;
    EXPECT_EQ(VUndo::typeText(0), QStringLiteral("Unknown"));
    EXPECT_EQ(VUndo::typeText(38), QStringLiteral("Unknown"));

    MessageLog log;
    // 12 and 14 have texts but cannot be applied, so a text does not mean that undo can handle the
    // type. Together with the two values outside the range they give four warnings.
    for (int type : {12, 14, 0, 38}) {
        VUndo_elem element;
        element.type = type;
        undo.apply(&element);
    }
    EXPECT_EQ(log.warnings, std::vector<std::string>(4, "Unknown undo type?\n"));

    undo.push(UndoRename, 0, nullptr);
    EXPECT_EQ(undo.topText(), QStringLiteral("Rename"));
    EXPECT_EQ(undo.topType(), int(UndoRename));
}

TEST_F(Undo, ARunOfSettingsChangesUndoesToTheStateBeforeTheRun)
{
    QSignalSpy actions(context, &VContext::undoAction);
    for (float gamma : {1.0f, 1.5f, 2.0f}) {
        // The three pushes share type and key, so just the first creates an element. The gammas
        // 1.5 and 2.0 go to the scratch element, and undoing writes 1.0, the value before the run.
        VUndo_elem* e = undo.push(UndoSettings, int(RTSET_IMAGE_ADJUST), nullptr);
        e->settings.gamma = gamma;
        e->mask = RTSET_IMAGE_ADJUST;
    }
    ASSERT_EQ(undo.count(), 1);
    undo.undo();
    ASSERT_EQ(api.settingsWrites.size(), 1u);
    EXPECT_EQ(api.settingsWrites[0].first.gamma, 1.0f);
    // The mask goes along with the settings, so the write names the part that changed.
    EXPECT_EQ(api.settingsWrites[0].second, uint32_t(RTSET_IMAGE_ADJUST));
    EXPECT_EQ(actions.count(), 1);
}

TEST_F(Undo, RenameIsUndoneInTheNodeAndTheEngine)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* part = fixture.instance("Part");
    fixture.end();
    rebuild();
    VNode* n = node("Part");
    // The old name has to be stored before the rename, and the element must be pushed by the
    // caller, as the rename itself records nothing.
    undo.push(UndoRename, 0, n)->text = n->name;
    n->rename("Wheel");
    // This stores "Wheel" in the scratch element. The one real element still holds "Part", so a
    // single undo goes back over both renames.
    undo.push(UndoRename, 0, n)->text = n->name; // coalesced: same node
    n->rename("Tyre");
    EXPECT_EQ(part->name, "Tyre");
    ASSERT_EQ(undo.count(), 1);
    undo.undo();
    EXPECT_EQ(n->name, QByteArray("Part"));
    EXPECT_EQ(part->name, "Part");
}

TEST_F(Undo, HandlersRegisteredByOwnersApplyTheirTypes)
{
    std::vector<int> applied;
    // The handler receives the popped element with what the pusher put into it, here the 7. The
    // owner of the type does the restoring, and the stack only passes the element on.
    undo.setHandler(UndoMoveModel, [&](VUndo_elem* e) { applied.push_back(e->valueA); });
    undo.push(UndoMoveModel, 0, nullptr)->valueA = 7;
    undo.undo();
    EXPECT_EQ(applied, std::vector<int>{7});
}

TEST_F(Undo, AnAnimationChangeRestoresTheOldParametersAndKeepsItsCopyUntilReleased)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkAnimation* spin = fixture.animation("turntable", "Spin");
    fixture.end();
    rebuild();
    const int degrees = spin->parameter_index("degrees");
    ASSERT_GE(degrees, 0);
    // 360 degrees is the parameter's value as created. The assertion makes sure that the 90 set
    // below really is a change.
    ASSERT_FLOAT_EQ(*static_cast<const float*>(spin->value(degrees)), 360.0f);

    // The copy has to be made before set_parameter, since it is what undo writes back. Made
    // afterwards it would hold the 90 degrees.
    tvkInstaller_edit* before = tvkInstaller_edit::build(spin);
    const float quarter = 90.0f;
    ASSERT_TRUE(spin->set_parameter("degrees", tvkFLOAT, &quarter));
    undo.push(UndoAnimationChange, 0, nullptr)->installerEdit = before;

    QSignalSpy actions(context, &VContext::undoAction);
    undo.undo();
    EXPECT_FLOAT_EQ(*static_cast<const float*>(spin->value(degrees)), 360.0f);
    EXPECT_EQ(actions.count(), 1);
    // The popped element hands its copy back to the API exactly once.
    EXPECT_EQ(api.freedEdits, std::vector<tvkInstaller_edit*>{before});
    // In this test the API only records the release and does not delete the edit, so the copy is
    // deleted here, after undo has finished with it.
    delete before;
}

} // namespace

// A resolution step keeps the aspect the view had and its lock: undoing it gives both back
// before the size is asked for, from the window when the step resized it, or from the view's
// layout in the window when the step only changed the view's aspect inside it.
TEST_F(Undo, AResolutionStepGivesBackTheAspectAndItsLockWithTheSize)
{
    struct Case {
        const char* name;
        bool viewOnly;
    };
    for (const Case c : {Case{"window resized", false}, Case{"view letterboxed", true}}) {
        SCOPED_TRACE(c.name);
        undo.clear();
        context->setKeepAspect(true);
        // The ratio is height over width: 768 / 1024 is 0.75, and the later 720 / 1280 is 0.5625.
        // The two differ clearly, so the restored one can be recognised.
        context->setAspectRatio(0.75);
        QSignalSpy windowSizes(&undo, &VUndo::changeResolution);
        QSignalSpy viewSizes(&undo, &VUndo::restoreViewSize);
        double aspectWhenAsked = 0.0;
        bool keptWhenAsked = true;
        // Runs while the size signal is being emitted and notes what a receiver would see at that
        // moment. Checking after undo alone could not show that aspect and lock are restored
        // before the size is asked for.
        const auto note = [&] {
            aspectWhenAsked = context->aspectRatio();
            keptWhenAsked = context->keepAspect();
        };
        const QMetaObject::Connection first = QObject::connect(&undo, &VUndo::changeResolution, note);
        const QMetaObject::Connection second = QObject::connect(&undo, &VUndo::restoreViewSize, note);
        // Records the aspect and the lock as they are now along with the size, so it has to come
        // before the change.
        undo.pushResolution(1024, 768, c.viewOnly);
        // The change: another aspect, locked off.
        context->setAspectRatio(720.0 / 1280.0);
        context->setKeepAspect(false);

        undo.undo();
        EXPECT_DOUBLE_EQ(context->aspectRatio(), 0.75);
        EXPECT_TRUE(context->keepAspect());
        EXPECT_DOUBLE_EQ(aspectWhenAsked, 0.75);
        EXPECT_TRUE(keptWhenAsked);
        // The flag chooses the road: a step that resized the window asks for the window size, and
        // one that changed only the view asks for the view size. The other signal must stay
        // silent.
        QSignalSpy& asked = c.viewOnly ? viewSizes : windowSizes;
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0), (QList<QVariant>{1024, 768}));
        EXPECT_EQ((c.viewOnly ? windowSizes : viewSizes).count(), 0);
        // The lambda refers to locals of this pass of the loop. Left connected, it would be called
        // in the next pass, when they are gone.
        QObject::disconnect(first);
        QObject::disconnect(second);
    }
}
