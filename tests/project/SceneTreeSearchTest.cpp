// The search above the scene tree: which rows the words leave visible by part or material
// names, the selection of the matches (in the scene at once, in the tree when typing pauses),
// and the filter menu with the stored filter state.
#include "SceneTreeTestSupport.h"
#include "VSceneTreeHelpers.h"
#include "VSearchLineEdit.h"

#include "scene/tvk_group.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace
{

class SceneTreeSearchTest : public SceneTreeTest
{
  protected:
    // Two models of bolts and washers, a part without material, a scene set's part the default
    // arrangement hides, and a camera.
    void buildScene()
    {
        fixture.group("Engine", tvkGROUP_KEEP_ROW);
        fixture.instance("Bolt M6", "Steel");
        fixture.instance("bolt-m6 long", "Zinc");
        fixture.instance("Washer M6", "Steel");
        fixture.group("Sub", tvkGROUP_KEEP_ROW);
        fixture.instance("M6 BOLT short", "Brass");
        fixture.end();
        fixture.end();
        fixture.group("Frame", tvkGROUP_KEEP_ROW);
        fixture.instance("Bolt M8", "Steel");
        fixture.instance("Panel", nullptr);
        fixture.instance("Handle", "Rubber");
        fixture.end();
        fixture.group("Variant", tvkGROUP_KEEP_ROW | tvkGROUP_SCENE_SET, "Variant");
        fixture.instance("Bolt M6 spare", "Steel");
        fixture.end();
        fixture.camera("Camera 1");
        rebuild();
    }
    void type(const char* text) { page->searchField()->setText(QString::fromUtf8(text)); }
    // The rows under Models that show.
    QStringList visibleModelRows() const
    {
        QStringList names;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            for (int i = 0; i < item->childCount(); ++i) {
                if (item->child(i)->isHidden())
                    continue;
                names << item->child(i)->text(0);
                walk(item->child(i));
            }
        };
        walk(page->modelsTopItem());
        names.sort();
        return names;
    }
    QAction* filterAction(const char* text) const
    {
        for (QAction* action : page->searchFilterMenu()->actions())
            if (action->text() == QLatin1String(text))
                return action;
        return nullptr;
    }
    QStringList checkedFilters() const
    {
        QStringList names;
        for (QAction* action : page->searchFilterMenu()->actions())
            if (action->isChecked())
                names << action->text();
        return names;
    }
    static QStringList sorted(QStringList names)
    {
        names.sort();
        return names;
    }
};

} // namespace

TEST_F(SceneTreeSearchTest, WordsLeaveTheMatchingRowsAndTheirAncestorsVisible)
{
    buildScene();
    configuration.filterState = 2; // part names, no selection
    make();
    collapse_item_recursive(page->modelsTopItem());
    const QStringList everything = {"Bolt M6",       "Bolt M8", "Engine", "Frame",     "Handle",
                                    "M6 BOLT short", "Panel",   "Sub",    "Washer M6", "bolt-m6 long"};
    struct Case {
        const char* filters; // the entry clicked before typing, or none
        const char* text;
        QStringList visible;
    };
    const Case cases[] = {
        // Two blanks count as one; the words in any case and in any order.
        {nullptr, "bolt  M6", {"Bolt M6", "Engine", "M6 BOLT short", "Sub", "bolt-m6 long"}},
        {nullptr, "washer", {"Engine", "Washer M6"}},
        // A matching group keeps its row, its children are still filtered.
        {nullptr, "frame", {"Frame"}},
        {nullptr, "nothing like it", {}},
        {nullptr, "", everything},
        // Material names: the Materials column only ("-" is what a row without one shows).
        {"Filter by Material Names", "steel", {"Bolt M6", "Bolt M8", "Engine", "Frame", "Washer M6"}},
        {"Filter by Material Names", "-", {"Engine", "Frame", "Panel"}},
        {"Filter by Material Names", "brass", {"Engine", "M6 BOLT short", "Sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.filters && !filterAction(c.filters)->isChecked())
            filterAction(c.filters)->trigger();
        type(c.text);
        EXPECT_EQ(visibleModelRows(), sorted(c.visible));
        EXPECT_TRUE(row("Bolt M6 spare")->isHidden()) << "a row the scene set hides stays hidden";
        for (const char* top : {"Models", "Cameras", "Scene Sets", "Camera 1", "Default", "Variant"})
            EXPECT_FALSE(row(top)->isHidden()) << top;
    }
    // The ancestors of the matches were opened, and their nodes remember it.
    filterAction("Filter by Part Names")->trigger();
    collapse_item_recursive(page->modelsTopItem());
    type("short");
    EXPECT_TRUE(row("Engine")->isExpanded());
    EXPECT_TRUE(row("Sub")->isExpanded());
    EXPECT_TRUE(node("Sub")->isExpanded());
    EXPECT_FALSE(row("Frame")->isExpanded());
}

TEST_F(SceneTreeSearchTest, SelectPartsSelectsInTheSceneAtOnceAndInTheTreeWhenTypingPauses)
{
    buildScene();
    configuration.filterState = 3;
    make();
    row("Handle")->setSelected(true);
    ASSERT_EQ(sceneSelection(), QStringList{"Handle"});

    type("bolt m6");
    EXPECT_EQ(sceneSelection(), (QStringList{"Bolt M6", "M6 BOLT short", "bolt-m6 long"}));
    EXPECT_TRUE(treeSelection().isEmpty()) << "the tree waits for the pause";
    QTimer* timer = page->searchSelectionTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);

    // A keystroke within the pause starts over with the new matches.
    type("bolt m6 lo");
    EXPECT_EQ(sceneSelection(), QStringList{"bolt-m6 long"});
    EXPECT_TRUE(treeSelection().isEmpty());
    EXPECT_TRUE(timer->isActive());
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(treeSelection(), QStringList{"bolt-m6 long"});
    EXPECT_EQ(sceneSelection(), QStringList{"bolt-m6 long"});

    // Clearing shows every row and empties both selections.
    type("");
    EXPECT_EQ(visibleModelRows().size(), 10);
    EXPECT_TRUE(sceneSelection().isEmpty());
    EXPECT_TRUE(treeSelection().isEmpty());
    EXPECT_FALSE(timer->isActive());
}

TEST_F(SceneTreeSearchTest, WithoutSelectPartsNothingIsSelected)
{
    buildScene();
    configuration.filterState = 2;
    make();
    type("bolt");
    EXPECT_TRUE(sceneSelection().isEmpty());
    EXPECT_FALSE(page->searchSelectionTimer()->isActive());
    EXPECT_TRUE(page->pendingSearchSelection().isEmpty());
}

TEST_F(SceneTreeSearchTest, ARebuildDropsThePendingRowsBeforeTheyGo)
{
    buildScene();
    configuration.filterState = 3;
    make();
    type("bolt");
    ASSERT_FALSE(page->pendingSearchSelection().isEmpty());
    page->rebuildTree();
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_TRUE(page->pendingSearchSelection().isEmpty());
    EXPECT_FALSE(page->searchSelectionTimer()->isActive());
    // A late timeout selects nothing (and reaches no destroyed row).
    QMetaObject::invokeMethod(page->searchSelectionTimer(), "timeout");
    EXPECT_TRUE(treeSelection().isEmpty());
    EXPECT_FALSE(row("Bolt M8")->isHidden());
}

TEST_F(SceneTreeSearchTest, TheFilterMenuStartsFromTheStoredStateAndStoresItsChanges)
{
    buildScene();
    struct Start {
        int stored;
        QStringList checked;
    };
    // One name filter is always on: Part Names when Material Names is not.
    const Start starts[] = {
        {0, {"Filter by Part Names"}},
        {1, {"Select Parts", "Filter by Part Names"}},
        {3, {"Select Parts", "Filter by Part Names"}},
        {4, {"Filter by Material Names"}},
        {5, {"Select Parts", "Filter by Material Names"}},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.stored);
        configuration.filterState = start.stored;
        make();
        EXPECT_EQ(checkedFilters(), start.checked);
        EXPECT_EQ(configuration.filterState, start.stored) << "reading changes nothing";
    }

    configuration.filterState = 1;
    make();
    // A stored 1 filters by part names, as its menu shows.
    type("washer");
    EXPECT_EQ(visibleModelRows(), (QStringList{"Engine", "Washer M6"}));
    filterAction("Filter by Part Names")->trigger();
    EXPECT_EQ(checkedFilters(), (QStringList{"Select Parts", "Filter by Material Names"}));
    EXPECT_EQ(configuration.filterState, 5);
    EXPECT_EQ(visibleModelRows(), (QStringList{"Engine", "Washer M6"})) << "the search is not run again";
    filterAction("Select Parts")->trigger();
    EXPECT_EQ(configuration.filterState, 4);
    filterAction("Filter by Material Names")->trigger();
    EXPECT_EQ(checkedFilters(), QStringList{"Filter by Part Names"});
    EXPECT_EQ(configuration.filterState, 2);

    // "Clear" empties the field.
    filterAction("Clear")->trigger();
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_EQ(visibleModelRows().size(), 10);
}

TEST_F(SceneTreeSearchTest, ASearchLeavesNoPanelOnANodeItUnselected)
{
    buildScene();
    configuration.filterState = 3;
    make();
    row("Camera 1")->setSelected(true);
    ASSERT_EQ(page->properties()->shownNodes(), QList<VNode*>{manager.find_camera_node("Camera 1")});

    // The camera's row is unselected at the first keystroke, its panel goes with it; the
    // matches' rows follow after the pause, and still no panel names another node.
    type("washer");
    EXPECT_TRUE(treeSelection().isEmpty());
    EXPECT_TRUE(page->properties()->shownNodes().isEmpty());
    QMetaObject::invokeMethod(page->searchSelectionTimer(), "timeout");
    EXPECT_EQ(treeSelection(), QStringList{"Washer M6"});
    EXPECT_EQ(panelsOfUnselectedNodes(), QStringList());

    // A row chosen by hand during a search shows its panel, and the next keystroke drops it.
    tree()->clearSelection();
    row("Washer M6")->setSelected(true);
    ASSERT_EQ(page->properties()->shownNodes(), QList<VNode*>{node("Washer M6")});
    type("wash");
    EXPECT_EQ(panelsOfUnselectedNodes(), QStringList());
}
