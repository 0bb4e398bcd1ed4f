// The labels page over the material of the cube in tests/data/mat.bip: the order of the label
// stack as labels are added, duplicated, deleted and moved; undo steps per control; what the
// projection changes; and placement that ends when the label vector changes.
#include "MaterialEditorTestSupport.h"
#include "VAccordionWidget.h"
#include "VComboBox.h"
#include "VDoubleSliderEdit.h"
#include "VLabelListWidget.h"
#include "VMaterialLabelPage.h"
#include "VMoveTool.h"
#include "VSelection.h"
#include "VTextureButton.h"
#include "VTimelineContext.h"

#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace
{

// gtest builds a new fixture for each test, so each one starts with a new, empty folder.
// holdLabels fills the label vector directly, while rows() and stack() read the page's list and
// the vector back as file names, so a test can compare the two.
class MaterialLabelPageTest : public MaterialEditorTest
{
  protected:
    void SetUp() override
    {
        MaterialEditorTest::SetUp();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without a folder for its pictures.
        ASSERT_TRUE(folder.isValid());
        materials->edit_material(kSticker, kCube);
    }
    // Writes the picture the first time a name is asked for and returns the same path afterwards,
    // so one name can be used twice. The fill is needed because a new QImage of a given size holds
    // uninitialised pixels.
    QString image(const char* name)
    {
        const QString path = folder.filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(path)) {
            QImage picture(16, 8, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            picture.save(path);
        }
        return path;
    }
    // Labels of those files, first on top, committed as the scene would hold them.
    void holdLabels(std::initializer_list<const char*> names, int projection = ProjectionPlanar)
    {
        // The front of the vector is the top of the stack, so pushing back keeps the order of the
        // names: {"a.png", "b.png"} puts a.png at index 0 and b.png at index 1.
        for (const char* name : names) {
            tvkMaterial_texture label;
            label.projection = projection;
            load_texture_map_image(&label, image(name), context, true);
            materials->labels.push_back(label);
        }
        materials->rebuild_composite();
    }
    QStringList rows(const VMaterialLabelPage& page) const
    {
        QStringList texts;
        for (int i = 0; i < page.list()->count(); ++i)
            texts << page.list()->item(i)->text();
        return texts;
    }
    QStringList stack() const
    {
        QStringList names;
        for (const tvkMaterial_texture& label : materials->labels)
            names << QFileInfo(label.path).fileName();
        return names;
    }

    QTemporaryDir folder;
};

TEST_F(MaterialLabelPageTest, NewAndDuplicatedLabelsGoOnTopOfTheStack)
{
    holdLabels({"a.png", "b.png", "c.png"});
    VMaterialLabelPage page(context, materials, kCube);
    ASSERT_EQ(rows(page), (QStringList{"a.png", "b.png", "c.png"}));
    // The step counts below are absolute, so whatever was recorded during the set-up has to go
    // first.
    undo.clear();

    // The answers are queued before the call because addLabel takes them while it runs.
    prompts.menuChoices.push_back(0); // "Add Label"
    prompts.files.push_back({image("d.png")});
    page.addLabel();
    EXPECT_EQ(rows(page), (QStringList{"d.png", "a.png", "b.png", "c.png"}));
    EXPECT_EQ(stack(), rows(page));
    EXPECT_EQ(page.currentLabelRow(), 0);
    EXPECT_EQ(materials->labels.front().projection, int(ProjectionPlanar));
    EXPECT_FALSE(materials->labels.front().repeat);
    EXPECT_TRUE(page.positionToolButton()->isChecked()) << "placing the new label starts at once";
    EXPECT_EQ(realtime.clickMode(), ClickModeLabel);
    EXPECT_EQ(materialSteps(), 1);

    // Row 2 is b.png because d.png pushed the older labels down by one. Its copy goes to the top
    // and not beside it, so the original ends up at index 3, where the edit pointers are compared
    // below.
    page.setCurrentLabelRow(2);       // b.png
    prompts.menuChoices.push_back(1); // "Duplicate Label"
    page.addLabel();
    EXPECT_EQ(rows(page), (QStringList{"b.png", "d.png", "a.png", "b.png", "c.png"}));
    EXPECT_EQ(stack(), rows(page));
    EXPECT_EQ(page.currentLabelRow(), 0);
    EXPECT_EQ(page.current(), &materials->labels.front());
    EXPECT_NE(materials->labels.front().edit, materials->labels[3].edit) << "the copy gets its own edit";
    EXPECT_EQ(materialSteps(), 2);

    // Moving: down from the top, then up again; the stack follows the list.
    page.moveDown();
    // The copy changes places with d.png and the selection follows it to row 1. The first moveUp
    // below swaps it back; the second finds no row above, so order and row stay as they are.
    EXPECT_EQ(stack(), (QStringList{"d.png", "b.png", "a.png", "b.png", "c.png"}));
    EXPECT_EQ(page.currentLabelRow(), 1);
    page.moveUp();
    page.moveUp(); // the top row stays on top
    EXPECT_EQ(stack(), (QStringList{"b.png", "d.png", "a.png", "b.png", "c.png"}));
    EXPECT_EQ(page.currentLabelRow(), 0);
}

// The stack is empty here and a file is queued without a menu choice. A failed load must leave
// neither a label in the vector nor a row in the list.
TEST_F(MaterialLabelPageTest, AFileTheEngineCannotReadIsReportedAndAddsNothing)
{
    VMaterialLabelPage page(context, materials, kCube);
    QFile broken(folder.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the buffered text to disk before the loader opens the file.
    broken.close();
    prompts.files.push_back({broken.fileName()});
    page.addLabel();
    EXPECT_EQ(prompts.log.last(), "warning: Load Label: Failed to load " + broken.fileName());
    EXPECT_TRUE(materials->labels.empty());
    EXPECT_EQ(page.list()->count(), 0);
}

TEST_F(MaterialLabelPageTest, DeletingTheLastLabelLeavesThePlaceholderAndDisabledControls)
{
    holdLabels({"a.png"});
    VMaterialLabelPage page(context, materials, kCube);
    EXPECT_TRUE(page.deleteButton()->isEnabled());
    EXPECT_EQ(page.fileNameField()->text(), "a.png");
    page.deleteLabel();
    EXPECT_TRUE(materials->labels.empty());
    EXPECT_EQ(page.list()->count(), 0);
    EXPECT_EQ(page.current(), nullptr);
    EXPECT_EQ(page.labelButton()->placeholder(), "No\nLabel\nLoaded");
    EXPECT_TRUE(page.labelButton()->texturePath().isEmpty());
    EXPECT_TRUE(page.fileNameField()->text().isEmpty());
    // The explicit list type gives these different widget classes one common pointer type, which a
    // plain braced list could not deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{
             page.deleteButton(), page.upButton(), page.downButton(), page.positionToolButton(),
             page.fileNameField(), page.mappingSection(), page.propertiesSection()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
}

// Changes are merged by the control they come from. Three values typed into shift x make step 1,
// the first into shift y makes step 2, and a second one into shift y stays within step 2.
TEST_F(MaterialLabelPageTest, ADragOfOneSliderIsOneStepAndTheNextSliderANewOne)
{
    holdLabels({"a.png"});
    VMaterialLabelPage page(context, materials, kCube);
    undo.clear();
    for (const char* value : {"0.1", "0.2", "0.3"})
        typeInto(page.shiftXEdit(), QString::fromLatin1(value));
    EXPECT_EQ(materialSteps(), 1);
    EXPECT_FLOAT_EQ(materials->labels[0].shift_u, 0.3f);
    typeInto(page.shiftYEdit(), QStringLiteral("-0.4"));
    EXPECT_EQ(materialSteps(), 2);
    EXPECT_FLOAT_EQ(materials->labels[0].shift_v, -0.4f);
    typeInto(page.shiftYEdit(), QStringLiteral("-0.5"));
    EXPECT_EQ(materialSteps(), 2);

    // A new page starts with no remembered source: the same key there is a new step.
    page.parametersChanged(9);
    // The key 9 differs from the shift y source before it, hence step 3. The second page gets the
    // same 9 and still adds step 4, then merges its own repeat.
    EXPECT_EQ(materialSteps(), 3);
    VMaterialLabelPage second(context, materials, kCube);
    second.parametersChanged(9);
    EXPECT_EQ(materialSteps(), 4);
    second.parametersChanged(9);
    EXPECT_EQ(materialSteps(), 4);
}

TEST_F(MaterialLabelPageTest, TheProjectionChoosesThePlacementToolAndTheDepthControl)
{
    holdLabels({"a.png"});
    VMaterialLabelPage page(context, materials, kCube);
    struct Case {
        int projection;
        QString tool;
        bool depth;
    };
    for (const Case& c :
         {Case{ProjectionSpherical, "Mapping Tool", false}, Case{ProjectionPlanar, "Position", true},
          Case{ProjectionBox, "Mapping Tool", false}, Case{ProjectionUV, "Position", false},
          Case{ProjectionCylindrical, "Mapping Tool", false}}) {
        const int index = page.projectionBox()->findData(c.projection);
        ASSERT_GE(index, 0) << c.projection;
        page.projectionBox()->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the test sends it
        // itself.
        emit page.projectionBox()->activated(index);
        EXPECT_EQ(materials->labels[0].projection, c.projection);
        EXPECT_EQ(page.positionToolButton()->text(), c.tool) << c.projection;
        EXPECT_EQ(page.depthEdit()->isEnabled(), c.depth) << c.projection;
    }
    // Projections labels do not offer show no item.
    EXPECT_EQ(page.projectionBox()->findData(int(ProjectionCamera)), -1);
}

TEST_F(MaterialLabelPageTest, ChangingTheLabelStackEndsTheRunningPlacement)
{
    VSelection selection(context);
    VTimelineContext timeline(context);
    // The context outlives the local objects set below. What it pointed at before is kept here and
    // put back at the end, so that it is not left with addresses of destroyed objects.
    VSelection* previousSelection = context->selection();
    VTimelineContext* previousTimeline = context->timeline();
    context->setSelection(&selection);
    context->setTimeline(&timeline);
    VMoveTool move(context);
    context->setMoveTool(&move);

    holdLabels({"a.png", "b.png"}, ProjectionSpherical);
    VMaterialLabelPage page(context, materials, kCube);
    page.setCurrentLabelRow(1);
    // setChecked emits toggled but not clicked, so the test calls position() itself.
    page.positionToolButton()->setChecked(true);
    page.position();
    EXPECT_EQ(move.mode(), int(VMoveTool::Moving)) << "a texture move starts as a move";
    // The number follows the row chosen above: row 1 gives target 1001. Once the stack changes,
    // such a number may stand for no label or for another one, which is why the move has to end.
    EXPECT_EQ(move.textureTarget(), 1001);
    page.deleteLabel();
    EXPECT_EQ(move.mode(), int(VMoveTool::Idle)) << "label 1001 is gone";
    EXPECT_FALSE(page.positionToolButton()->isChecked());

    // Clicking into the view: a planar label stays in click mode until the stack changes.
    page.projectionBox()->setCurrentIndex(page.projectionBox()->findData(int(ProjectionPlanar)));
    emit page.projectionBox()->activated(page.projectionBox()->currentIndex());
    page.positionToolButton()->setChecked(true);
    page.position();
    EXPECT_EQ(realtime.clickMode(), ClickModeLabel);
    // Duplicating puts a copy on top and shifts the rows, so a waiting click must be called off
    // just as a running move is: the click mode returns to none and the button comes up.
    page.duplicateLabel();
    EXPECT_EQ(realtime.clickMode(), ClickModeNone);
    EXPECT_FALSE(page.positionToolButton()->isChecked());

    context->setMoveTool(nullptr);
    context->setSelection(previousSelection);
    context->setTimeline(previousTimeline);
}

} // namespace
