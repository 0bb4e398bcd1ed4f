/*
 * Drives two small widgets through their accessors. The parameter group is shown for real and its
 * flip label is clicked twice, so one test sees the body open and close again. The progress dialog
 * is never shown, and its test reads flags, ranges and values straight from the object.
 */
#include "VFlipLabel.h"
#include "VParameterGroup.h"
#include "VProgressDialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

TEST(ParameterGroupTest, TitleClicksToggleTheBody)
{
    VParameterGroup group("Reflection");
    auto* header = new QLabel("always");
    auto* editor = new QLabel("editor");
    group.addHeaderWidget(header);
    group.addWidget(editor);
    group.show();
    EXPECT_TRUE(group.body()->isHidden());
    // isVisible needs every ancestor shown as well, hence the show() above, while isHidden reads
    // only the widget's own flag.
    EXPECT_TRUE(header->isVisible());
    EXPECT_FALSE(editor->isVisible());

    QTest::mouseClick(group.flipLabel(), Qt::LeftButton);
    EXPECT_FALSE(group.body()->isHidden());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(group.flipLabel()->isOpen());

    QTest::mouseClick(group.flipLabel(), Qt::LeftButton);
    EXPECT_TRUE(group.body()->isHidden());
    EXPECT_FALSE(group.flipLabel()->isOpen());
    EXPECT_TRUE(header->isVisible());
}

TEST(ProgressDialogTest, BarsRangesAndWindow)
{
    VProgressDialog dialog("Saving package");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Vistrel 5");
    EXPECT_EQ(dialog.label()->text().toStdString(), "Saving package");
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dialog.mainBar()->maximum(), 100);
    EXPECT_TRUE(dialog.secondBar()->isHidden());

    dialog.setRange(0, 10);
    dialog.setValue(4);
    dialog.setRange2(5, 15);
    dialog.setValue2(20); // beyond the range: the bar keeps its value
    dialog.setValue2(7);
    dialog.setSecondBarVisible(true);
    EXPECT_EQ(dialog.mainBar()->value(), 4);
    EXPECT_EQ(dialog.secondBar()->minimum(), 5);
    // 7 lies inside 5 to 15, so the bar takes it.
    EXPECT_EQ(dialog.secondBar()->value(), 7);
    // The dialog itself was never shown, so isVisible would be false here whatever
    // setSecondBarVisible did.
    EXPECT_FALSE(dialog.secondBar()->isHidden());
}

} // namespace
