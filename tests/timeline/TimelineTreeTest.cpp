// The timeline tree's rows: order numbers and sort keys, the time in the header, check boxes of
// linked animations, selection after a ctrl-click, the context menu by selection, and deletion
// as one undo step.
#include "TimelineTreeFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace
{

using TimelineTree = TimelineTreeTest;

// Drives the tree with clicks, keys and direct calls, then compares its rows, the timeline's
// selection, the animation nodes and the prompt log. Every test calls buildScene() before it looks
// up a bar or a row. Selection runs both ways: a click in the tree reaches the timeline, and
// setSelectedTimelines() decides what the menu and the deletion work on. Rows are clicked at their
// laid-out rectangle in the viewport, so a folder must be expanded and the events processed before
// a row inside it can be hit.
QPoint centre(QTreeWidget* tree, QTreeWidgetItem* item)
{
    return tree->visualItemRect(item).center();
}

TEST_F(TimelineTree, NewAnimationsAreNumberedInTurnAndShowNewestFirstBelowFolders)
{
    // Asking for the next number does not use it up: the first animation made below gets this very
    // number. The start is not fixed, hence the lower bound only.
    const int first = VTimelineTree::nextAnimationOrder();
    EXPECT_GE(first, 100000);
    // The spy is set up before the scene, because the order in which the bars are made is read
    // from it and not assumed to be the order of the list.
    QSignalSpy made(&timeline, &VTimelineContext::newTimeline);
    buildScene({{"Slide", 0.0f, 1.0f}, {"Lift", 0.0f, 1.0f}, {"Turn", 0.0f, 1.0f}});
    ASSERT_EQ(made.count(), 3);
    QStringList createdOrder;
    for (const QList<QVariant>& call : made)
        createdOrder << call.at(0).value<VTimeline*>()->name();
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = createdOrder.at(i).toUtf8();
        EXPECT_EQ(animation(name.constData())->timelineOrder(), first + i) << name.constData();
        // Column 2 holds the sort key as text. Padding to 12 digits makes the text order equal the
        // number order: 100000 becomes "000000100000".
        EXPECT_EQ(row(name.constData())->text(2),
                  QString::number(first + i).rightJustified(12, QLatin1Char('0')));
    }
    std::reverse(createdOrder.begin(), createdOrder.end());
    EXPECT_EQ(shownRows(), createdOrder);

    tree->createFolder("Doors", nullptr, -1);
    EXPECT_EQ(shownRows().first(), "Doors");
    // Also 12 digits, but starting with 9, so it is greater than the padded animation numbers;
    // with the greatest key on top, the folder comes first.
    EXPECT_EQ(tree->itemForTimeline(tree->folder("Doors"))->text(2), "900000000000");
}

TEST_F(TimelineTree, TheHeaderShowsTheCurrentTimeInTheChosenUnit)
{
    buildScene({{"Long", 0.0f, 7000.0f}});
    struct Case {
        int unit;
        float seconds;
        const char* text;
    };
    // 65.25 s is 1 minute, 5 seconds and 250 ms. There is no hour field, so 3600 s reads as 60
    // minutes, and the two minute digits start again at 100 minutes, which is 6000 s. In unit 1,
    // one second at 30 frames per second is frame 30.
    const Case cases[] = {{0, 65.25f, "01:05:250"},
                          {0, 3600.0f, "60:00:000"},
                          {0, 6000.0f, "00:00:000"},
                          {1, 1.0f, "Frame 30"}};
    for (const Case& c : cases) {
        timeline.setUnit(c.unit);
        timeline.setCurrentSec(c.seconds);
        EXPECT_EQ(tree->headerItem()->text(0), c.text) << c.seconds;
    }
}

TEST_F(TimelineTree, UncheckingALinkedAnimationHidesTheWholeGroup)
{
    buildScene({{"Spin A", 0.0f, 1.0f, 7}, {"Spin B", 0.0f, 1.0f, 7}, {"Spin C", 0.0f, 1.0f, 7}});
    // The common group number 7 gives the three animations one bar, so the first top-level row
    // stands for all of them.
    ASSERT_EQ(timeline.animations().size(), 1);
    QTreeWidgetItem* item = tree->topLevelItem(0);
    QSignalSpy hidden(&timeline, &VTimelineContext::animationHidden);
    for (bool visible : {false, true}) {
        hidden.clear();
        item->setCheckState(0, visible ? Qt::Checked : Qt::Unchecked);
        // setCheckState() does not emit itemClicked, so the signal is sent by hand, after the
        // change, as with a real click on the box.
        emit tree->itemClicked(item, 0);
        ASSERT_EQ(hidden.count(), 3);
        // The second argument tells whether the animation is hidden, the reverse of the check
        // mark.
        for (const QList<QVariant>& call : hidden)
            EXPECT_EQ(call.at(1).toBool(), !visible);
        for (const char* name : {"Spin A", "Spin B", "Spin C"})
            EXPECT_EQ(animation(name)->hidden != 0, !visible) << name;
    }
}

TEST_F(TimelineTree, ACtrlClickInsideASelectedFolderLeavesOnlyTheInnerRow)
{
    buildScene({{"Slide", 0.0f, 1.0f}, {"Lift", 0.0f, 1.0f}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    doors->addChild(bar("Slide"));
    tree->itemForTimeline(doors)->setExpanded(true);
    QApplication::processEvents();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre(tree.get(), tree->itemForTimeline(doors)));
    ASSERT_EQ(timeline.selection(), QList<VTimeline*>{doors});
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      centre(tree.get(), row("Slide")));
    // A ctrl-click normally adds to the selection; here the folder holding the clicked row drops
    // out, and tree and timeline must agree on that.
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{row("Slide")});
    EXPECT_EQ(timeline.selection(), QList<VTimeline*>{bar("Slide")});
}

TEST_F(TimelineTree, TheMenuOffersWhatTheSelectionAllows)
{
    buildScene({{"Slide", 0.0f, 1.0f}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    doors->addChild(bar("Slide"));
    tree->itemForTimeline(doors)->setExpanded(true);
    QApplication::processEvents();
    struct Case {
        QList<VTimeline*> selected;
        VTimeline* under; // the row pressed on; null for empty space
        QStringList log;
    };
    // Rename and Add sub-folder are offered for a folder only, and a folder selected together with
    // an animation brings up no menu. Each row pressed on belongs to the selection of its case.
    const Case cases[] = {
        {{}, nullptr, {"menu: Add folder"}},
        {{doors}, doors, {"menu: Delete | Rename | Add to folder | Add sub-folder |  | Duplicate | Mirror"}},
        {{bar("Slide")}, bar("Slide"), {"menu: Delete | Add to folder |  | Duplicate | Mirror"}},
        {{doors, bar("Slide")}, doors, {}},
    };
    for (const Case& c : cases) {
        answers.log.clear();
        timeline.setSelectedTimelines(c.selected);
        // The tree is 300 px high and shows two rows, so y = 250 lies below them.
        const QPoint at = c.under ? centre(tree.get(), tree->itemForTimeline(c.under)) : QPoint(100, 250);
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(answers.log, c.log) << c.selected.size();
    }
}

TEST_F(TimelineTree, BackspaceAsksThenDeletesAsOneUndoStep)
{
    buildScene({{"Slide", 0.0f, 1.0f}, {"Lift", 0.0f, 1.0f}, {"Turn", 0.0f, 1.0f}});
    // The scene page's part: a deleted bar's node goes, with undo.
    QObject::connect(&timeline, &VTimelineContext::timelineDeleted, &timeline,
                     [](VNode_animation* node) { node->remove(true, true); });
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    doors->addChild(bar("Lift"));
    const QStringList before = shownRows();
    timeline.setSelectedTimelines({bar("Slide"), doors});
    tree->setFocus();

    answers.answers.push_back(VPromptService::No);
    QTest::keyClick(tree.get(), Qt::Key_Backspace);
    EXPECT_EQ(shownRows(), before) << "declined";
    ASSERT_EQ(answers.log.size(), 1);
    // The question names what is selected, in that order; Lift goes with its folder but is not
    // listed.
    EXPECT_TRUE(answers.log.first().contains("Are you sure you want to delete?\n\nSlide\nDoors"))
        << answers.log.first().toStdString();

    answers.answers.push_back(VPromptService::Yes);
    // Selected afresh, so this pass does not depend on what the declined one left behind.
    timeline.setSelectedTimelines({bar("Slide"), doors});
    QTest::keyClick(tree.get(), Qt::Key_Backspace);
    EXPECT_EQ(shownRows(), QStringList{"Turn"});
    EXPECT_TRUE(animation("Slide")->deleted);
    EXPECT_TRUE(animation("Lift")->deleted);
    EXPECT_TRUE(tree->folderPaths().isEmpty());

    // A single undo has to bring back both animations and the folder.
    undo.undo();
    QStringList back = shownRows();
    QStringList expected = before;
    // Both lists are sorted because the order of the rows is not checked here; the leading dot of
    // ".Lift" still checks its depth.
    back.sort();
    expected.sort();
    EXPECT_EQ(back, expected);
    EXPECT_FALSE(animation("Slide")->deleted);
    EXPECT_FALSE(animation("Lift")->deleted);
    EXPECT_EQ(bar("Lift")->parent(), tree->folder("Doors")) << "the folder comes back from the stored text";
}

} // namespace
