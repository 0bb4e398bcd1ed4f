// Folders of the timeline tree: typed names, sub-folders, copies, folders rebuilt from the texts
// the animations keep, renames, folder check boxes, drops with their renumbering and refusals,
// and a rebuild from the scene bringing everything back.
#include "TimelineTreeFixture.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <memory>

namespace
{

using TimelineFolders = TimelineTreeTest;

// Reads the folder text from the animation itself, so a test can compare it with what the tree
// shows. A null pointer becomes a null QString, which compares equal to an empty one, so these
// checks cannot tell a missing text from an empty one.
QString storedText(VNode* node)
{
    const char* text = node->timelineFolder();
    return text ? QString::fromUtf8(text) : QString();
}

// Each addToFolder() call takes one queued text and one queued answer: the first call declines the
// shortened name, the second accepts it. The typed "a/b|c" loses "/", which separates path
// elements, and "|", which stands before the id in a stored text, leaving "abc".
TEST_F(TimelineFolders, ForbiddenCharactersAreOfferedAwayAndDecliningChangesNothing)
{
    buildScene({{"Slide", 0.0f, 1.0f}});
    answers.texts = {QString("a/b|c"), QString("a/b|c")};
    answers.answers = {VPromptService::No, VPromptService::Yes};
    tree->addToFolder();
    ASSERT_EQ(answers.log.size(), 2);
    EXPECT_TRUE(answers.log.at(1).contains("The name will change to \"abc\""))
        << answers.log.at(1).toStdString();
    EXPECT_TRUE(tree->folderPaths().isEmpty());
    tree->addToFolder();
    EXPECT_EQ(tree->folderPaths(), QStringList{"abc"});
}

// With a single folder selected, the new folder goes inside it and the selection itself is not
// moved. Slide therefore stays a direct child of Doors beside the new, empty Left.
TEST_F(TimelineFolders, ASubFolderOfTheOnlySelectedFolderStartsEmptyInsideIt)
{
    buildScene({{"Slide", 0.0f, 1.0f}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    doors->addChild(bar("Slide"));
    timeline.setSelectedTimeline(doors);
    answers.texts = {QString("Left")};
    tree->addSubFolder();
    VFolderTimeline* left = tree->folder("Doors/Left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->parent(), doors);
    EXPECT_EQ(left->childCount(), 0);
    EXPECT_EQ(doors->parent(), timeline.rootTimeline()) << "Doors does not move into its own child";
    // Each leading dot is one level of depth, so Left and Slide are siblings under Doors.
    EXPECT_EQ(shownRows(), (QStringList{"Doors", ".Left", ".Slide"}));
}

TEST_F(TimelineFolders, CopiesOfAFolderGetNumberedNames)
{
    buildScene({{"Slide", 0.0f, 1.0f}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    doors->addChild(bar("Slide"));
    for (int i = 0; i < 2; ++i) {
        // Doors is selected again on each pass so that both copies come from the original and not
        // from an earlier copy.
        timeline.setSelectedTimeline(doors);
        tree->duplicateAnimations();
    }
    QStringList paths = tree->folderPaths();
    // Sorted because only the set of names matters here. The first copy gets the bare suffix and
    // the second the number 2.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"Doors", "Doors duplicate", "Doors duplicate 2"}));
    EXPECT_EQ(tree->folder("Doors duplicate")->childCount(), 1) << "the copy holds the copied animation";
    EXPECT_EQ(timeline.animations().size(), 3);
}

// The id in a stored text belongs to the innermost folder of its path. Left takes 100007 as read,
// the counter moves to 100008, Doors has no id in any text and takes that one, and the next free
// id is 100009.
TEST_F(TimelineFolders, AStoredTextRebuildsItsFoldersAndMovesTheCounterOn)
{
    buildScene({{"Slide", 0.0f, 1.0f}, {"Lift", 0.0f, 1.0f}});
    // The counter must start below the stored id. Otherwise reading 100007 would not move it, and
    // the ids expected below would not follow.
    ASSERT_LT(tree->nextFolderIdValue(), 100007);
    animation("Slide")->setTimelineFolder("Doors/Left|100007");
    animation("Lift")->setTimelineFolder("");
    manager.rebuild_tree();
    ASSERT_NE(tree->folder("Doors/Left"), nullptr);
    EXPECT_EQ(tree->folder("Doors")->folderId(), 100008);
    EXPECT_EQ(tree->folder("Doors/Left")->folderId(), 100007);
    EXPECT_EQ(tree->nextFolderIdValue(), 100009);
    EXPECT_EQ(bar("Slide")->parent(), tree->folder("Doors/Left"));
    EXPECT_EQ(bar("Lift")->parent(), timeline.rootTimeline()) << "an empty text stays at the top";
    EXPECT_EQ(storedText(animation("Slide")), "Doors/Left|100007");
}

// 2147483647 is the largest int, so counting on from it would overflow. The folder still comes
// back under its name, but with a fresh id from the normal range, and the animation's text is
// rewritten to match.
TEST_F(TimelineFolders, AStoredIdAtTheLimitIsReplacedAndLaterIdsStayPositive)
{
    buildScene({{"Slide", 0.0f, 1.0f}});
    animation("Slide")->setTimelineFolder("Doors|2147483647");
    manager.rebuild_tree();
    ASSERT_NE(tree->folder("Doors"), nullptr);
    const int doorsId = tree->folder("Doors")->folderId();
    EXPECT_GE(doorsId, VTimelineTree::kFirstFolderId);
    EXPECT_LT(doorsId, 2147483647);
    VFolderTimeline* hinges = tree->createFolder("Hinges", nullptr, -1);
    // A later folder must get a larger id, which shows that the refused value never reached the
    // counter.
    EXPECT_GT(tree->ensureFolderId(hinges), doorsId);
    EXPECT_EQ(storedText(animation("Slide")), QString("Doors|%1").arg(doorsId));
}

// A stored text holds the full path, so renaming Doors must also rewrite the texts of animations
// in Left. Only the path part changes: the ids read before the rename are expected again after it.
TEST_F(TimelineFolders, ARenameRewritesEveryTextBelowAndRefusesASiblingsName)
{
    buildScene({{"Spin", 0.0f, 1.0f, 7}, {"Swing", 0.0f, 1.0f, 7}, {"Slide", 0.0f, 1.0f}});
    VFolderTimeline* left = tree->ensureFolderPath("Doors/Left");
    tree->ensureFolderId(left);
    // Spin and Swing share the value 7, which links them under a single bar. That bar may be found
    // by either name, so both are tried.
    VTimeline* spin = bar("Spin") ? bar("Spin") : bar("Swing");
    left->addChild(spin);
    tree->folder("Doors")->addChild(bar("Slide"));
    const int leftId = left->folderId();
    const int doorsId = tree->folder("Doors")->folderId();
    EXPECT_EQ(storedText(animation("Swing")), QString("Doors/Left|%1").arg(leftId))
        << "linked animations too";

    timeline.setSelectedTimeline(tree->folder("Doors"));
    answers.texts = {QString("Gates")};
    tree->renameFolder();
    // Left is the same object as before, now found under its parent's new name.
    EXPECT_EQ(tree->folder("Gates/Left"), left);
    for (const char* name : {"Spin", "Swing"})
        EXPECT_EQ(storedText(animation(name)), QString("Gates/Left|%1").arg(leftId)) << name;
    EXPECT_EQ(storedText(animation("Slide")), QString("Gates|%1").arg(doorsId));

    // Renaming a sibling onto "Gates" is refused with a message; both folders stay.
    VFolderTimeline* hinges = tree->createFolder("Hinges", nullptr, -1);
    timeline.setSelectedTimeline(hinges);
    // Cleared so that the two entries expected below come from this rename alone, with the warning
    // second.
    answers.log.clear();
    answers.texts = {QString("Gates")};
    tree->renameFolder();
    ASSERT_EQ(answers.log.size(), 2);
    EXPECT_TRUE(answers.log.at(1).startsWith("warning: Rename folder")) << answers.log.at(1).toStdString();
    EXPECT_EQ(tree->folder("Hinges"), hinges);
    EXPECT_EQ(tree->folder("Gates")->childCount(), 2);
}

// The folder's check box acts on every animation below it, including both linked ones behind the
// shared bar, and in turn shows the mixed state of its children.
TEST_F(TimelineFolders, UncheckingAFolderHidesEverythingBelowIt)
{
    buildScene({{"Spin", 0.0f, 1.0f, 7}, {"Swing", 0.0f, 1.0f, 7}, {"Slide", 0.0f, 1.0f}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    VTimeline* spin = bar("Spin") ? bar("Spin") : bar("Swing");
    doors->addChild(spin);
    doors->addChild(bar("Slide"));
    QTreeWidgetItem* folderRow = tree->itemForTimeline(doors);
    folderRow->setCheckState(0, Qt::Unchecked);
    // setCheckState() does not send itemClicked as a mouse click would, so the test emits it after
    // setting the state.
    emit tree->itemClicked(folderRow, 0);
    for (const char* name : {"Spin", "Swing", "Slide"})
        EXPECT_TRUE(animation(name)->hidden) << name;
    EXPECT_EQ(folderRow->checkState(0), Qt::Unchecked);

    // Showing one of the folder's two bars again leaves its children mixed, hence the partly
    // checked state.
    row("Slide")->setCheckState(0, Qt::Checked);
    emit tree->itemClicked(row("Slide"), 0);
    EXPECT_EQ(folderRow->checkState(0), Qt::PartiallyChecked);
    // A click on a partly checked folder counts as checked: everything shows.
    emit tree->itemClicked(folderRow, 0);
    for (const char* name : {"Spin", "Swing", "Slide"})
        EXPECT_FALSE(animation(name)->hidden) << name;
}

// Sends drag events straight to the tree's viewport. What is dragged is the current selection, so
// a test must select its timelines before calling dragOver() or dropAt().
class TimelineDrops : public TimelineTreeTest
{
  protected:
    // Sends a drag entering and moving (the application routes moves to the widget that
    // accepted the enter) and returns whether the tree accepted the move.
    bool dragOver(QPoint at)
    {
        // The events only point to the MIME data and do not own it, so it has to outlive both of
        // them.
        std::unique_ptr<QMimeData> data(tree->makeDragData());
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        return move.isAccepted();
    }
    // Goes through enter and move first, as a real drag does. A failed ASSERT leaves only this
    // helper: the drop is not sent, but the calling test runs on.
    void dropAt(QPoint at)
    {
        ASSERT_TRUE(dragOver(at));
        std::unique_ptr<QMimeData> data(tree->makeDragData());
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
    }
    // The rectangle is in viewport coordinates, the same ones the drag events use. It is empty for
    // a row inside a collapsed folder, so tests expand folders first.
    QRect rect(QTreeWidgetItem* item) { return tree->visualItemRect(item); }
};

// Rows with a higher order stand higher. The target keeps its 500, the moved row takes 501, the
// rows above count up from there (Up1 502, Up2 503) and those below count down (Down1 499, Down2
// 498), closing the old gaps of 100.
TEST_F(TimelineDrops, DroppingAboveATargetNumbersTheRowsAroundIt)
{
    buildScene(
        {{"Up2", 0, 1}, {"Up1", 0, 1}, {"Target", 0, 1}, {"Down1", 0, 1}, {"Down2", 0, 1}, {"Moved", 0, 1}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    const std::pair<const char*, int> orders[] = {
        {"Up2", 700}, {"Up1", 600}, {"Target", 500}, {"Down1", 400}, {"Down2", 300}};
    for (const auto& [name, order] : orders) {
        animation(name)->setTimelineOrder(order);
        doors->addChild(bar(name));
        // The order was written directly to the animation, so the row's sort key has to be
        // refreshed before the rows stand in the new order.
        tree->updateSortKey(bar(name));
    }
    animation("Moved")->setTimelineOrder(100);
    tree->updateSortKey(bar("Moved"));
    tree->itemForTimeline(doors)->setExpanded(true);
    QApplication::processEvents();
    ASSERT_EQ(shownRows(), (QStringList{"Doors", ".Up2", ".Up1", ".Target", ".Down1", ".Down2", "Moved"}));

    timeline.setSelectedTimeline(bar("Moved"));
    // 3 px into the target row: the upper half, so above it; the line at the row's top edge,
    // indented one folder level.
    const QRect target = rect(row("Target"));
    ASSERT_TRUE(dragOver(target.topLeft() + QPoint(50, 3)));
    EXPECT_TRUE(tree->dropLineVisible());
    EXPECT_EQ(tree->dropLine(), QPoint(40, target.top()));
    dropAt(target.topLeft() + QPoint(50, 3));

    const std::pair<const char*, int> expected[] = {{"Moved", 501},  {"Up1", 502},   {"Up2", 503},
                                                    {"Target", 500}, {"Down1", 499}, {"Down2", 498}};
    for (const auto& [name, order] : expected)
        EXPECT_EQ(animation(name)->timelineOrder(), order) << name;
    EXPECT_EQ(bar("Moved")->parent(), doors);
    EXPECT_EQ(shownRows(), (QStringList{"Doors", ".Up2", ".Up1", ".Moved", ".Target", ".Down1", ".Down2"}));
    // The drop also writes the folder's path and id to the animation, not just the new parent in
    // the tree.
    EXPECT_EQ(storedText(animation("Moved")), QString("Doors|%1").arg(doors->folderId()));
}

// The height within a folder row decides the drop: the middle puts the selection into the folder,
// the upper part places it beside the row and shows the line.
TEST_F(TimelineDrops, TheMiddleOfAFolderRowDropsIntoItAndRefusalsAreIgnored)
{
    buildScene({{"Slide", 0, 1}, {"Lift", 0, 1}});
    VFolderTimeline* doors = tree->createFolder("Doors", nullptr, -1);
    VFolderTimeline* left = tree->createFolder("Doors/Left", doors, -1);
    tree->ensureFolderId(doors);
    tree->ensureFolderId(left);
    left->addChild(bar("Lift"));
    tree->itemForTimeline(doors)->setExpanded(true);
    tree->itemForTimeline(left)->setExpanded(true);
    QApplication::processEvents();
    const QRect folderRow = rect(tree->itemForTimeline(doors));

    struct Band {
        int y;
        bool line;
    };
    // Row height 20: 6..14 is the middle band (no line, into the folder); 3 is the upper 30 %.
    timeline.setSelectedTimeline(bar("Slide"));
    for (const Band& band : {Band{10, false}, Band{3, true}}) {
        ASSERT_TRUE(dragOver(folderRow.topLeft() + QPoint(50, band.y)));
        EXPECT_EQ(tree->dropLineVisible(), band.line) << band.y;
    }
    dropAt(folderRow.topLeft() + QPoint(50, 10));
    EXPECT_EQ(bar("Slide")->parent(), doors);

    // A folder with an animation, and a folder onto its own child, are refused while moving.
    timeline.setSelectedTimelines({left, bar("Slide")});
    EXPECT_FALSE(dragOver(folderRow.topLeft() + QPoint(50, 10)));
    timeline.setSelectedTimeline(doors);
    // Accepting this would make Doors a descendant of itself.
    EXPECT_FALSE(dragOver(rect(tree->itemForTimeline(left)).topLeft() + QPoint(50, 10)));
    EXPECT_FALSE(tree->dropLineVisible());

    // A drag that is not this tree's does nothing.
    timeline.setSelectedTimeline(bar("Slide"));
    QMimeData foreign;
    // Built by hand because dragOver() always carries the tree's own data.
    QDragEnterEvent enter(folderRow.topLeft() + QPoint(50, 10), Qt::MoveAction, &foreign, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(folderRow.topLeft() + QPoint(50, 10), Qt::MoveAction, &foreign, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
}

// The rebuild has only what the animations keep, so equal rows and paths mean that their texts and
// orders describe the whole layout.
TEST_F(TimelineFolders, ARebuildFromTheSceneBringsBackFoldersRowsAndOrder)
{
    buildScene({{"Slide", 0, 1}, {"Lift", 0, 1}, {"Turn", 0, 1}});
    timeline.setSelectedTimelines({bar("Slide"), bar("Lift")});
    answers.texts = {QString("Doors")};
    tree->addToFolder();
    timeline.setSelectedTimeline(bar("Lift"));
    answers.texts = {QString("Left")};
    tree->addToFolder();
    ASSERT_NE(tree->folder("Doors"), nullptr);
    for (QTreeWidgetItemIterator it(tree.get()); *it; ++it)
        (*it)->setExpanded(true);
    const QStringList before = shownRows();
    QStringList paths = tree->folderPaths();

    manager.rebuild_tree();
    // Expanded again, as before the rebuild, so that open or closed folders cannot make the two
    // row lists differ.
    for (QTreeWidgetItemIterator it(tree.get()); *it; ++it)
        (*it)->setExpanded(true);
    EXPECT_EQ(shownRows(), before);
    EXPECT_EQ(tree->folderPaths(), paths);
}

} // namespace
