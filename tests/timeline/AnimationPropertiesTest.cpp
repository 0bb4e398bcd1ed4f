// The animation properties panel: which sections and controls each engine installer's
// parameters give, how the values are shown, and the record fetched only once per node.
#include "AnimationPanelFixture.h"

#include "VAccordionButton.h"
#include "VAccordionWidget.h"
#include "VAnimationParameters.h"
#include "VDialWidget.h"
#include "VTimeEdit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace
{

using AnimationProperties = AnimationPanelTest;

// Titles come in the order in which findChildren meets the sections, so comparing the result with
// a list checks the order and number of sections as well as their names.
QStringList sectionTitles(QWidget* panel)
{
    QStringList titles;
    for (VAccordionWidget* section : panel->findChildren<VAccordionWidget*>())
        titles << section->button()->text();
    return titles;
}

// The row labels of the time settings' form.
QStringList timeRows(QWidget* panel)
{
    QStringList rows;
    // Rows without an item in the label column are left out. The scan does not look at visibility,
    // and each label item must hold a QLabel, since its text is read straight from the cast.
    for (QFormLayout* form : panel->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
                rows << qobject_cast<QLabel*>(label->widget())->text();
    return rows;
}

// At file scope because qInstallMessageHandler takes a plain function pointer, which cannot carry
// a list of its own. A test clears it before installing the handler.
QStringList warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

TEST_F(AnimationProperties, EachInstallerGivesTheSectionsAndControlsOfItsEntries)
{
    buildScene();
    // The Material section needs an id that the scene knows; with id 999 another test expects the
    // section to be gone.
    setEngineInt(anim("Tint"), "material_id", fixture.materialId("Paint"));
    ASSERT_TRUE(manager.set_camera_switch_cameras(anim("Switch"), "Cam", "Cam 2"));

    // The flags are filled by position, so a new one must go at the same place in every row of the
    // table. Turntable and rotation show the contrast: both have a dial, but "Tilt" also expects
    // axis and world space buttons.
    struct Case {
        const char* node;
        QStringList sections;
        QStringList plainRows; // entries shown as plain rows
        bool dial, axisButtons, worldSpace, translate, distance, fade, color;
    };
    const Case cases[] = {
        {"Spin",
         {"Rotation", "Pivot point", "Time Settings"},
         {},
         true,
         false,
         false,
         false,
         false,
         false,
         false},
        {"Tilt",
         {"Rotation", "Pivot point", "Time Settings"},
         {},
         true,
         true,
         true,
         false,
         false,
         false,
         false},
        {"Slide", {"Translation", "Time Settings"}, {}, false, false, true, true, false, false, false},
        {"Fade", {"Time Settings"}, {}, false, false, false, false, false, true, false},
        {"Tint", {"Material", "Colors", "Time Settings"}, {}, false, false, false, false, false, false, true},
        {"Switch", {"Camera switch", "Time Settings"}, {}, false, false, false, false, false, false, false},
        {"Frames",
         {"Time Settings"},
         {"hframes", "begin_angle", "end_angle"},
         false,
         false,
         false,
         false,
         false,
         false,
         false},
        // On a camera the axis is a plain row and there is no pivot.
        {"Around", {"Rotation", "Time Settings"}, {"axis"}, true, false, false, false, false, false, false},
        {"Push", {"Time Settings"}, {}, false, false, false, false, true, false, false},
        {"Nod", {"Rotation", "Time Settings"}, {"axis"}, true, false, false, false, false, false, false},
    };
    // One panel is led through all the nodes in turn, so a control left over from the node before
    // would fail the checks for a null pointer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        show(c.node);
        ASSERT_EQ(panel->animationNode(), anim(c.node));
        EXPECT_EQ(sectionTitles(panel.get()), c.sections);
        // Checked in both directions: a listed entry must have a plain control and an unlisted one
        // must not. For "Tilt" the axis has buttons, so its plain control must be null, while
        // "Around" expects the plain row and no buttons.
        for (const char* entry : {"hframes", "axis", "begin_angle", "end_angle"})
            EXPECT_EQ(panel->plainControl(entry) != nullptr, c.plainRows.contains(entry)) << entry;
        EXPECT_EQ(panel->degreesDial() != nullptr, c.dial);
        EXPECT_EQ(panel->axisButtons() != nullptr, c.axisButtons);
        EXPECT_EQ(panel->worldSpaceButtons() != nullptr, c.worldSpace);
        EXPECT_EQ(panel->translateEdit(2) != nullptr, c.translate);
        EXPECT_EQ(panel->distanceEdit() != nullptr, c.distance);
        EXPECT_EQ(panel->fadeEdit(0) != nullptr && panel->fadeEdit(1) != nullptr, c.fade);
        EXPECT_EQ(panel->colorWidget() != nullptr, c.color);
        EXPECT_EQ(panel->nameEdit()->text(), QString::fromUtf8(c.node));
        EXPECT_EQ(panel->easeChooser() != nullptr, true);
    }
}

TEST_F(AnimationProperties, ValuesShowAsTheEngineHoldsThem)
{
    buildScene();
    setEngineFloat(anim("Spin"), "degrees", -90.0f);
    show("Spin");
    // A turntable splits the sign off: -90 shows as 90 on the dial, with the direction given by
    // button 1.
    EXPECT_DOUBLE_EQ(panel->degreesDial()->value(), 90.0);
    EXPECT_TRUE(panel->directionButtons()->button(1)->isChecked()); // Counter Clockwise
    EXPECT_TRUE(panel->centerButtons()->button(1)->isChecked());    // Model (center_mode 1)

    setEngineFloat(anim("Tilt"), "degrees", -90.0f);
    show("Tilt");
    // A rotation keeps the sign in the dial, so -90 stays -90 and the dial counts as backward.
    EXPECT_DOUBLE_EQ(panel->degreesDial()->value(), -90.0);
    EXPECT_TRUE(panel->degreesDial()->isBackward());
    EXPECT_TRUE(panel->axisButtons()->button(1)->isChecked()); // the installer's axis 1
    EXPECT_TRUE(panel->worldSpaceButtons()->button(0)->isChecked());
    EXPECT_EQ(panel->pivotField()->text(), "Self");
    EXPECT_TRUE(panel->pivotField()->font().italic());

    show("Fade"); // from 1 to 0
    EXPECT_FLOAT_EQ(panel->fadeEdit(0)->value(), 100.0f);
    EXPECT_FLOAT_EQ(panel->fadeEdit(1)->value(), 0.0f);

    show("Push");
    EXPECT_FLOAT_EQ(panel->distanceEdit()->value(), 1.0f);

    // A value outside 0 to 99 is shown as it is.
    setEngineInt(anim("Frames"), "hframes", 150);
    // QSpinBox has a default maximum of 99, so 150 survives only if the range is widened before
    // the value is set.
    show("Frames");
    EXPECT_EQ(qobject_cast<QSpinBox*>(panel->plainControl("hframes"))->value(), 150);

    ASSERT_TRUE(manager.set_camera_switch_cameras(anim("Switch"), "Cam", "Cam 2"));
    anim("Switch")->setStart(3.0f);
    show("Switch");
    EXPECT_EQ(timeRows(panel.get()), QStringList({"Motion ease", "Start"}));
    EXPECT_FLOAT_EQ(panel->startEdit()->seconds().seconds(), 3.0f);
    // isHidden tells the edit's own state; isVisible would also be false for a hidden parent.
    EXPECT_TRUE(panel->endEdit()->isHidden());
    EXPECT_TRUE(panel->durationEdit()->isHidden());
    // "Free Camera" and the "from" camera are not offered.
    ASSERT_EQ(panel->cameraCombo()->count(), 1);
    EXPECT_EQ(panel->cameraCombo()->currentText(), "Cam 2");

    show("Slide");
    EXPECT_EQ(timeRows(panel.get()), QStringList({"Motion ease", "Start", "End", "Duration"}));
}

TEST_F(AnimationProperties, AMaterialTheSceneLacksGivesNoMaterialSection)
{
    buildScene();
    setEngineInt(anim("Tint"), "material_id", 999);
    show("Tint");
    EXPECT_FALSE(sectionTitles(panel.get()).contains("Material"));
    EXPECT_TRUE(sectionTitles(panel.get()).contains("Colors"));
}

TEST_F(AnimationProperties, AnEntryOfUnknownTypeIsReportedOnceAndTheOthersAreBuilt)
{
    buildScene();
    tvkInstaller_edit* record = VAnimationParameters::fetch(context, anim("Tilt"));
    ASSERT_NE(record, nullptr);
    VAnimationParameters::entry(record, "axis")->type = tvkVECTOR;
    warnings.clear();
    // Installed just around the call under test and put back before the checks, so later messages
    // reach the usual handler again.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    panel->setAnimationNode(anim("Tilt"), record);
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList({"Unknown tvkShader_edit_parm::typ : axis"}));
    EXPECT_EQ(panel->axisButtons(), nullptr);
    EXPECT_NE(panel->degreesDial(), nullptr);
    EXPECT_NE(panel->worldSpaceButtons(), nullptr);
    EXPECT_NE(panel->pivotField(), nullptr);
    // The record was fetched by the test, not by the panel, so the test releases it.
    panelApi.free_installer_edit(record);
}

TEST_F(AnimationProperties, TheShownNodeIsNotFetchedAgainAndEveryRecordIsReleasedOnce)
{
    buildScene();
    show("Glide A");
    const std::size_t fetched = panelApi.madeEdits.size();
    tvkInstaller_edit* working = panel->parameters();
    QWidget* nameEdit = panel->nameEdit();
    // Showing the same node again must leave the record count, the working record and the widgets
    // as they were; equal pointers show that nothing was rebuilt.
    show("Glide A");
    EXPECT_EQ(panelApi.madeEdits.size(), fetched);
    EXPECT_EQ(panel->parameters(), working);
    EXPECT_EQ(panel->nameEdit(), nameEdit);

    // An edit copies the values to the two linked animations through records of their own.
    dragSlider(panel->translateEdit(0), {30});
    // Moving to another node and then clearing gives up the working records of "Glide A" and
    // "Spin"; only then can a count of one be asked of each record made. Zero would be a leak, two
    // a double release.
    show("Spin");
    panel->clearAnimationNode();
    EXPECT_EQ(panel->parameters(), nullptr);
    for (tvkInstaller_edit* edit : panelApi.madeEdits)
        EXPECT_EQ(panelApi.timesFreed(edit), 1);
}

} // namespace
