// The menu registry alone, over a plain main window: entries land at the end of their group
// whatever was added after it, registered docks join the dock list and the Window menu,
// entries of windows not built yet stay disabled, and a twin shortcut has its entry's key only
// while the menu bar is hidden.
#include "VMenuRegistry.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <gtest/gtest.h>

namespace
{

// The menu's entries as shown, "-" for a separator.
QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

class MenuRegistryTest : public ::testing::Test
{
  protected:
    QMainWindow window;
    VMenuRegistry menus{window.menuBar()};
};

} // namespace

TEST_F(MenuRegistryTest, EntriesLandAtTheEndOfTheirGroupInAnyOrderOfAdding)
{
    QMenu* tools = menus.addMenu("Tools", QStringLiteral("&Tools"), {"Tools.A", "Tools.B", "Tools.C"});
    // Group C first, then A, then B, then A again: the groups keep their declared order.
    menus.addAction("Tools.C", QStringLiteral("c1"));
    menus.addAction("Tools.A", QStringLiteral("a1"));
    menus.addSeparator("Tools.B");
    menus.addAction("Tools.B", QStringLiteral("b1"));
    menus.addAction("Tools.A", QStringLiteral("a2"));
    menus.addSeparator("Tools.C");
    QMenu* sub = menus.addSubmenu("Tools.B", QStringLiteral("sub"));
    EXPECT_EQ(entryTexts(tools), (QStringList{"a1", "a2", "-", "b1", "sub", "c1", "-"}));
    EXPECT_EQ(sub->parent(), tools);
    EXPECT_EQ(menus.menu("Tools"), tools);
    EXPECT_EQ(menus.menu("Tools.B"), tools);
    EXPECT_EQ(menus.menu("Nowhere"), nullptr);

    // An entry already in the menu moves to the end of the group it is added to.
    QAction* moved = tools->actions().constFirst();
    EXPECT_TRUE(menus.addAction("Tools.C", moved));
    EXPECT_EQ(entryTexts(tools), (QStringList{"a2", "-", "b1", "sub", "c1", "-", "a1"}));
    // Group A is left with a2 as its first entry: a new entry of A still goes before B.
    menus.addAction("Tools.A", QStringLiteral("a3"));
    EXPECT_EQ(entryTexts(tools), (QStringList{"a2", "a3", "-", "b1", "sub", "c1", "-", "a1"}));

    QAction stray(QStringLiteral("stray"));
    EXPECT_FALSE(menus.addAction("Tools.Missing", &stray));
    EXPECT_EQ(menus.addAction("Tools.Missing", QStringLiteral("x")), nullptr);
}

TEST_F(MenuRegistryTest, MenusFollowEachOtherInTheMenuBarAndEntriesAppendedDirectlyStayInTheirGroup)
{
    QMenu* first = menus.addMenu("First", QStringLiteral("First"), {"First.A", "First.B"});
    menus.addMenu("Second", QStringLiteral("Second"), {"Second.A"});
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"First", "Second"}));

    // A builder marks each group's first entry and appends the rest to the menu itself.
    menus.addAction("First.A", first->addAction(QStringLiteral("a1")));
    first->addAction(QStringLiteral("a2"));
    menus.addAction("First.B", first->addSeparator());
    first->addAction(QStringLiteral("b1"));
    // A feature adding to A later lands after a2, not after b1.
    menus.addAction("First.A", QStringLiteral("a3"));
    menus.addAction("First.B", QStringLiteral("b2"));
    EXPECT_EQ(entryTexts(first), (QStringList{"a1", "a2", "a3", "-", "b1", "b2"}));
}

TEST_F(MenuRegistryTest, ARegisteredDockJoinsTheDockListAndItsGroup)
{
    QMenu* windows = menus.addMenu("Window", QStringLiteral("Window"), {"Window.Docks", "Window.Tail"});
    menus.addAction("Window.Tail", QStringLiteral("tail"));
    QDockWidget first(QStringLiteral("First"), &window);
    auto* second = new QDockWidget(QStringLiteral("Second"), &window);
    menus.addDock(&first, Qt::LeftDockWidgetArea, Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    menus.addDock(second, Qt::BottomDockWidgetArea, Qt::AllDockWidgetAreas, "Window.Docks");
    // Added twice, a dock is listed once.
    menus.addDock(second, Qt::TopDockWidgetArea, Qt::TopDockWidgetArea, "Window.Docks");
    menus.addDock(nullptr, Qt::TopDockWidgetArea, Qt::TopDockWidgetArea);

    EXPECT_EQ(menus.docks(), (std::vector<QDockWidget*>{&first, second}));
    EXPECT_EQ(menus.homeArea(second), Qt::BottomDockWidgetArea);
    EXPECT_EQ(menus.allowedAreas(&first), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    EXPECT_EQ(menus.homeArea(nullptr), Qt::NoDockWidgetArea);
    EXPECT_EQ(entryTexts(windows), (QStringList{"Second", "tail"}));
    EXPECT_EQ(windows->actions().constFirst(), second->toggleViewAction());

    // A deleted dock leaves the list.
    delete second;
    EXPECT_EQ(menus.docks(), (std::vector<QDockWidget*>{&first}));
}

TEST_F(MenuRegistryTest, AnUnbuiltEntryStaysDisabledWhenItIsEnabledAgain)
{
    menus.addMenu("Tools", QStringLiteral("Tools"), {"Tools.A"});
    QAction* built = menus.addCheckAction("Tools.A", QStringLiteral("built"));
    QAction* unbuilt = menus.addAction("Tools.A", QStringLiteral("unbuilt"));
    menus.setUnbuilt(unbuilt);
    EXPECT_TRUE(built->isCheckable());
    EXPECT_FALSE(menus.isUnbuilt(built));
    EXPECT_TRUE(menus.isUnbuilt(unbuilt));
    EXPECT_FALSE(menus.isUnbuilt(nullptr));
    for (bool enabled : {false, true}) {
        built->setEnabled(enabled);
        unbuilt->setEnabled(enabled);
        EXPECT_EQ(built->isEnabled(), enabled);
        EXPECT_FALSE(unbuilt->isEnabled()) << enabled;
    }
    // Its trigger does nothing while disabled.
    int triggered = 0;
    QObject::connect(unbuilt, &QAction::triggered, [&triggered] { ++triggered; });
    unbuilt->trigger();
    EXPECT_EQ(triggered, 0);
}

TEST_F(MenuRegistryTest, ATwinShortcutHasTheKeyOnlyWhileTheMenuBarIsHidden)
{
    menus.addMenu("Tools", QStringLiteral("Tools"), {"Tools.A"});
    QAction* entry = menus.addAction("Tools.A", QStringLiteral("entry"));
    QAction* unbuilt = menus.addAction("Tools.A", QStringLiteral("unbuilt"));
    menus.setUnbuilt(unbuilt);
    QShortcut* twin = menus.addShortcut(QKeySequence(Qt::Key_X), entry);
    QShortcut* unbuiltTwin = menus.addShortcut(QKeySequence(Qt::Key_Y), unbuilt);
    QShortcut* alone = menus.addShortcut(QKeySequence(Qt::Key_Z));
    EXPECT_EQ(twin->parent(), &window);
    EXPECT_EQ(twin->context(), Qt::WindowShortcut);
    EXPECT_EQ(twin->key(), QKeySequence(Qt::Key_X));
    // The entry carries the key at first.
    EXPECT_FALSE(twin->isEnabled());
    EXPECT_TRUE(alone->isEnabled());

    const struct {
        bool shown, entryOn, twinOn;
    } cases[] = {{false, false, true}, {true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        menus.setMenuBarShown(c.shown);
        EXPECT_EQ(window.menuBar()->isHidden(), !c.shown);
        EXPECT_EQ(entry->isEnabled(), c.entryOn) << c.shown;
        EXPECT_EQ(twin->isEnabled(), c.twinOn) << c.shown;
        // An entry whose window is not built yet keeps its key off either way.
        EXPECT_FALSE(unbuilt->isEnabled()) << c.shown;
        EXPECT_FALSE(unbuiltTwin->isEnabled()) << c.shown;
        EXPECT_TRUE(alone->isEnabled()) << c.shown;
    }

    // An entry made anew takes over the key as the old one had it: off while the shortcut has it.
    QAction* anew = menus.addAction("Tools.A", QStringLiteral("anew"));
    menus.setTwin(twin, anew);
    EXPECT_FALSE(anew->isEnabled());
    menus.setMenuBarShown(true);
    EXPECT_TRUE(anew->isEnabled());
    EXPECT_FALSE(twin->isEnabled());
    // The old entry is no one's twin any more.
    entry->setEnabled(false);
    menus.setMenuBarShown(true);
    EXPECT_FALSE(entry->isEnabled());
}
