// Edits in the animation properties panel reach the engine, follow the linked animations and
// undo in runs: one step per run of like edits.
#include "AnimationPanelFixture.h"

#include "VDialWidget.h"
#include "VDoubleSliderEdit.h"
#include "VElementSelectionDialog.h"
#include "VSceneTreeModel.h"
#include "VTimeEdit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeWidget>

#include <set>

namespace
{

using AnimationEdits = AnimationPanelTest;

// Edits of the same kind that follow each other must merge into one undo step that leads back to
// the value before the first of them.
TEST_F(AnimationEdits, ADragIsOneUndoStepBackToTheValueBeforeIt)
{
    buildScene();
    show("Push");
    ASSERT_FLOAT_EQ(engineValue<float>(anim("Push"), "distance"), 1.0f);
    // Slider positions 0..1000 span -10..10: position 600 is 2.
    std::vector<int> positions;
    // Gives the positions 560, 562 and so on up to 598.
    for (int step = 0; step < 20; ++step)
        positions.push_back(560 + 2 * step);
    // Each position is a drag of its own, so the single undo step below can't come from one call
    // carrying many positions.
    for (int position : positions)
        dragSlider(panel->distanceEdit(), {position});
    // One position is worth 20/1000 = 0.02, so the last one, 598, gives -10 + 11.96 = 1.96.
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Push"), "distance"), -10.0f + 598 * 0.02f);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.topText(), "Animation change");
    undo.undo();
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Push"), "distance"), 1.0f);
    // An undone step no longer counts.
    EXPECT_EQ(undo.count(), 0);
}

// A change of degrees followed by a change of axis must not merge, as they are edits of different
// kinds.
TEST_F(AnimationEdits, EditsOfTwoKindsUndoNewestFirst)
{
    buildScene();
    show("Tilt"); // degrees 90, axis 1
    // Emits the dial's signal directly, so what is tested is the panel's reaction and not the
    // handling of the mouse.
    emit panel->degreesDial()->valueChanged(30.0);
    panel->axisButtons()->button(2)->click();
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Tilt"), "degrees"), 30.0f);
    EXPECT_EQ(engineValue<int32_t>(anim("Tilt"), "axis"), 2);
    ASSERT_EQ(undo.count(), 2);

    // Takes back only the axis; the 30 degrees set before it must stay.
    undo.undo();
    EXPECT_EQ(engineValue<int32_t>(anim("Tilt"), "axis"), 1);
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Tilt"), "degrees"), 30.0f);
    // The panel shows the restored record.
    EXPECT_TRUE(panel->axisButtons()->button(1)->isChecked());
    // Undoing also puts the remembered kind of edit back to 0.
    EXPECT_EQ(panel->lastEditKind(), 0);

    undo.undo();
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Tilt"), "degrees"), 90.0f);
    EXPECT_DOUBLE_EQ(panel->degreesDial()->value(), 90.0);
}

// Edits made while one of three linked animations is shown must reach all three, and one undo must
// take each edit back in all of them.
TEST_F(AnimationEdits, LinkedAnimationsFollowParameterAndTimeEditsAndTheirUndo)
{
    buildScene();
    const char* names[] = {"Glide A", "Glide B", "Glide C"};
    show("Glide B");
    // The shown animation counts as one of the three.
    ASSERT_EQ(panel->linkedAnimations().size(), 3u);

    panel->worldSpaceButtons()->button(1)->click();
    for (const char* name : names)
        EXPECT_EQ(engineValue<int32_t>(anim(name), "world_space"), 1) << name;

    panel->durationEdit()->setSeconds(7.0f);
    for (const char* name : names)
        EXPECT_FLOAT_EQ(anim(name)->duration(), 7.0f) << name;
    // The animation starts at 0, so a duration of 7 also moves the end field to 7.
    EXPECT_FLOAT_EQ(panel->endEdit()->seconds().seconds(), 7.0f);

    // Undoes the duration alone. The world space setting is an earlier step of its own and goes
    // with the second undo.
    undo.undo();
    for (const char* name : names)
        EXPECT_FLOAT_EQ(anim(name)->duration(), 5.0f) << name;
    EXPECT_FLOAT_EQ(panel->durationEdit()->seconds().seconds(), 5.0f);
    EXPECT_FLOAT_EQ(panel->endEdit()->seconds().seconds(), 5.0f);

    undo.undo();
    for (const char* name : names)
        EXPECT_EQ(engineValue<int32_t>(anim(name), "world_space"), 0) << name;
}

TEST_F(AnimationEdits, StartAndEndFieldsKeepTheEndAfterTheStart)
{
    buildScene();
    anim("Slide")->setStart(2.0f);
    show("Slide"); // 2 to 7
    // An end equal to the start is refused: the field returns to 7, the duration stays 5 and no
    // undo step appears.
    panel->endEdit()->setSeconds(2.0f);
    EXPECT_FLOAT_EQ(panel->endEdit()->seconds().seconds(), 7.0f);
    EXPECT_FLOAT_EQ(anim("Slide")->duration(), 5.0f);
    EXPECT_EQ(undo.count(), 0);

    // Moving the end changes the duration: 4.5 - 2 = 2.5.
    panel->endEdit()->setSeconds(4.5f);
    EXPECT_FLOAT_EQ(anim("Slide")->duration(), 2.5f);
    EXPECT_FLOAT_EQ(panel->durationEdit()->seconds().seconds(), 2.5f);

    // Moving the start keeps the duration and shifts the end: 3 + 2.5 = 5.5.
    panel->startEdit()->setSeconds(3.0f);
    EXPECT_FLOAT_EQ(anim("Slide")->start(), 3.0f);
    EXPECT_FLOAT_EQ(panel->endEdit()->seconds().seconds(), 5.5f);
    // One step for the end and one for the start; the refused edit added none.
    ASSERT_EQ(undo.count(), 2);
    undo.undo();
    EXPECT_FLOAT_EQ(anim("Slide")->start(), 2.0f);
    EXPECT_FLOAT_EQ(panel->startEdit()->seconds().seconds(), 2.0f);
}

// Picks another node as pivot through the dialog, then checks that Reset drops the pick but keeps
// the centre setting.
TEST_F(AnimationEdits, APickedPivotThenResetLeavesSelf)
{
    buildScene();
    show("Tilt");
    VNode* lid = rebuilt()->findByName("Lid");
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->text() == "Pick")
            button->click();
    // The click returns with the dialog still there, so the test can select a row and confirm it
    // from here.
    VElementSelectionDialog* dialog = panel->pivotSelectionDialog();
    ASSERT_NE(dialog, nullptr);
    QTreeWidget* tree = dialog->elementTree();
    QTreeWidgetItem* row = VElementSelectionDialog::findItem(lid, tree->topLevelItem(0));
    ASSERT_NE(row, nullptr);
    tree->setCurrentItem(row);
    dialog->clicked(dialog->buttons()->button(QDialogButtonBox::Ok));

    EXPECT_EQ(engineValue<int32_t>(anim("Tilt"), "pivot_id"), lid->engineItemId());
    // Bit 1 (value 2) marks a picked pivot. The mask leaves the other bits out of this check.
    EXPECT_EQ(engineValue<int32_t>(anim("Tilt"), "pivot_mode") & 2, 2);
    EXPECT_EQ(panel->pivotField()->text(), "Lid");
    // Upright type goes with a picked node, italics with the "Self" shown after a reset.
    EXPECT_FALSE(panel->pivotField()->font().italic());

    panel->pivotModeButtons()->button(1)->click(); // Center: bit 0
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->text() == "Reset")
            button->click();
    EXPECT_EQ(engineValue<int32_t>(anim("Tilt"), "pivot_id"), -1);
    // Reset clears bit 1 and leaves bit 0 set by the centre button, so the mode goes from 3 to 1.
    EXPECT_EQ(engineValue<int32_t>(anim("Tilt"), "pivot_mode"), 1);
    EXPECT_EQ(panel->pivotField()->text(), "Self");
    EXPECT_TRUE(panel->pivotField()->font().italic());
}

// The direction has no parameter of its own here: the buttons flip the sign of the degrees, and
// the dial supplies the size.
TEST_F(AnimationEdits, ATurntableDirectionIsTheSignOfItsDegrees)
{
    buildScene();
    // Set before show(), so the panel loads 45 and checks the button for positive degrees.
    setEngineFloat(anim("Spin"), "degrees", 45.0f);
    show("Spin");
    ASSERT_TRUE(panel->directionButtons()->button(0)->isChecked());
    panel->directionButtons()->button(1)->click();
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Spin"), "degrees"), -45.0f);
    // The dial gives 60, but the chosen direction still applies, so -60 is stored.
    emit panel->degreesDial()->valueChanged(60.0);
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Spin"), "degrees"), -60.0f);
    panel->directionButtons()->button(0)->click();
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Spin"), "degrees"), 60.0f);
    panel->centerButtons()->button(0)->click(); // Environment
    EXPECT_EQ(engineValue<int32_t>(anim("Spin"), "center_mode"), 0);
}

// The scene tree's rows hear of the renames through the scene-tree model.
TEST_F(AnimationEdits, RenamingRenamesTheLinkedNodesAndTheirRowsWithoutUndo)
{
    buildScene();
    const char* names[] = {"Glide A", "Glide B", "Glide C"};
    VNode* nodes[3];
    // The nodes are looked up before the rename, because the old names find nothing afterwards.
    for (int i = 0; i < 3; ++i)
        nodes[i] = anim(names[i]);
    QSignalSpy changes(manager.tree_model(), &QAbstractItemModel::dataChanged);
    show("Glide A");
    panel->nameEdit()->setText("Drift");
    // setText() alone does not emit editingFinished, so it is emitted by hand.
    emit panel->nameEdit()->editingFinished();
    std::set<VNode*> renamedRows;
    // Argument 2 of dataChanged lists the changed roles. Only changes that name the display role
    // count, and for each the row of its first index is noted.
    for (const QList<QVariant>& change : changes)
        if (change.at(2).value<QList<int>>().contains(Qt::DisplayRole))
            renamedRows.insert(VSceneTreeModel::nodeAt(change.at(0).toModelIndex()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[i]->name, "Drift");
        EXPECT_EQ(manager.tree_model()->indexOf(nodes[i]).data().toString(), "Drift");
        EXPECT_TRUE(renamedRows.count(nodes[i])) << names[i];
    }
    EXPECT_EQ(undo.count(), 0);
    // With no steps to undo, this must leave the new names alone.
    undo.undo();
    for (VNode* node : nodes)
        EXPECT_EQ(node->name, "Drift");
}

// A QSpinBox stops at 99 unless its range is widened. An edit elsewhere must not write a value cut
// to that limit back over the 150.
TEST_F(AnimationEdits, AnIntegerBeyondNinetyNineSurvivesOtherEdits)
{
    buildScene();
    setEngineInt(anim("Frames"), "hframes", 150);
    show("Frames");
    panel->easeChooser()->setCurrentIndex(2);
    emit panel->easeChooser()->easeChanged(VEase::Kind(2));
    EXPECT_EQ(engineValue<int32_t>(anim("Frames"), "ease"), 2);
    EXPECT_EQ(engineValue<int32_t>(anim("Frames"), "hframes"), 150);
    auto* box = qobject_cast<QSpinBox*>(panel->plainControl("hframes"));
    // A box still limited to 99 would cut 151 down, and the check below would fail.
    box->setValue(151);
    EXPECT_EQ(engineValue<int32_t>(anim("Frames"), "hframes"), 151);
}

TEST_F(AnimationEdits, FadesStoreFractionsOfTheirPercentages)
{
    buildScene();
    show("Fade");
    // 25 % is stored as 0.25. The other end of the fade keeps its 1.0, so each field writes only
    // its own parameter.
    dragSlider(panel->fadeEdit(1), {250}); // 0..1000 over 0..100 %: 25 %
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Fade"), "fade to"), 0.25f);
    EXPECT_FLOAT_EQ(engineValue<float>(anim("Fade"), "fade from"), 1.0f);
}

} // namespace
