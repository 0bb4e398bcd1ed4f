// Things a user meets in the main window, with real input: the Material page from the Window
// menu, the unsaved-changes mark in the title, "Undo Hide Part" only after a hide, the folder the scene's
// Save As dialog opens in, the cloud button with no cloud dock, and the update check's answer.
#include "Driver.h"
#include "RoadSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <optional>

#include <gtest/gtest.h>

namespace
{

class MainWindowUse : public ::testing::Test
{
  protected:
    // road.bip: a red base with two blue pins on a floor, under the studio environment.
    void startOnTheRoad(QSize windowSize = QSize(1600, 1000))
    {
        scene = driver.copyTestData(QStringLiteral("road.bip"));
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        ASSERT_TRUE(driver.start({scene}, windowSize));
        ASSERT_TRUE(
            driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip"), Driver::kRenderWaitMs));
        ASSERT_TRUE(driver.placeMainWindow(windowSize));
    }

    QRect view()
    {
        const std::optional<Shown> shown = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        return shown ? shown->shown : QRect();
    }

    // The main window's title as its frame shows it.
    QString mainTitle()
    {
        for (const QJsonValue& window : driver.windows().value(QLatin1String("windows")).toArray())
            if (window.toObject().value(QLatin1String("class")) == QLatin1String("VMainWindow"))
                return window.toObject().value(QLatin1String("title")).toString();
        return QString();
    }

    // The entries of the view's context menu, opened with a right click at the point.
    QList<Entry> contextMenuAt(QPoint point)
    {
        driver.screen().click(point, 3);
        QList<Entry> entries;
        Driver::waitUntil([&] {
            entries = driver.menuEntries();
            for (const Entry& entry : entries)
                if (entry.text == QLatin1String("Show All Parts"))
                    return true;
            return false;
        });
        return entries;
    }

    static std::optional<Entry> entryNamed(const QList<Entry>& entries, const QString& text)
    {
        for (const Entry& entry : entries)
            if (entry.text == text)
                return entry;
        return std::nullopt;
    }

    Driver driver;
    QString scene;
};

} // namespace

TEST_F(MainWindowUse, WindowProjectMaterialShowsTheMaterialPage)
{
    startOnTheRoad();
    ASSERT_TRUE(driver.chooseMenu(
        {QStringLiteral("Window"), QStringLiteral("Project"), QStringLiteral("Material...")}));
    EXPECT_TRUE(driver.widget(Find::ofClass(QStringLiteral("VMaterialEditPage"))))
        << "the project window shows its Material page";
    const QList<Entry> tabs = driver.tabs();
    bool current = false;
    for (const Entry& tab : tabs)
        current = current || (tab.text == QLatin1String("Material") && tab.current);
    EXPECT_TRUE(current) << "the Material tab is in front";
}

// A change marks the title; Ctrl+S saves the scene and the mark goes.
TEST_F(MainWindowUse, TheTitleMarksUnsavedChangesUntilTheSceneIsSaved)
{
    startOnTheRoad();
    EXPECT_EQ(mainTitle(), QStringLiteral("Vistrel 5.0  - road.bip  - 64 bit"));
    std::optional<QPoint> base;
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return (base = middleOf(driver.grab(view()), Hue::Red)).has_value(); }, Driver::kRenderWaitMs));
    const QList<Entry> entries = contextMenuAt(view().topLeft() + *base);
    const std::optional<Entry> hide = entryNamed(entries, QStringLiteral("Hide Part"));
    ASSERT_TRUE(hide);
    driver.screen().click(hide->rect.center());
    EXPECT_TRUE(Driver::waitUntil([&] {
        return mainTitle() == QStringLiteral("Vistrel 5.0  - road.bip*  - 64 bit");
    })) << mainTitle().toStdString();
    ASSERT_TRUE(driver.mainWindowKey(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return mainTitle() == QStringLiteral("Vistrel 5.0  - road.bip  - 64 bit");
    })) << mainTitle().toStdString();
}

// On the view's background: "Undo Hide Part" stays disabled until a part was hidden, and takes
// the hide back once one was.
TEST_F(MainWindowUse, UndoHidePartIsOfferedOnlyAfterAHide)
{
    startOnTheRoad();
    std::optional<QPoint> base;
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return (base = middleOf(driver.grab(view()), Hue::Red)).has_value(); }, Driver::kRenderWaitMs));
    // The top of the view shows the environment, no part.
    const QPoint background(view().center().x(), view().top() + 6);
    std::optional<Entry> undoHide = entryNamed(contextMenuAt(background), QStringLiteral("Undo Hide Part"));
    ASSERT_TRUE(undoHide);
    EXPECT_FALSE(undoHide->enabled) << "nothing was hidden";
    driver.screen().key(QStringLiteral("Escape"));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.windows().value(QLatin1String("activePopup")).isNull();
    })) << "Escape closes the menu";

    const std::optional<Entry> hide =
        entryNamed(contextMenuAt(view().topLeft() + *base), QStringLiteral("Hide Part"));
    ASSERT_TRUE(hide);
    driver.screen().click(hide->rect.center());
    ASSERT_TRUE(
        Driver::waitUntil([&] { return !middleOf(driver.grab(view()), Hue::Red); }, Driver::kRenderWaitMs))
        << "the base is hidden";
    undoHide = entryNamed(contextMenuAt(background), QStringLiteral("Undo Hide Part"));
    ASSERT_TRUE(undoHide);
    EXPECT_TRUE(undoHide->enabled);
    driver.screen().click(undoHide->rect.center());
    EXPECT_TRUE(Driver::waitUntil([&] { return middleOf(driver.grab(view()), Hue::Red).has_value(); },
                                  Driver::kRenderWaitMs))
        << "the base shows again";
}

// A new scene's File > Save As opens in the Scenes folder.
TEST_F(MainWindowUse, SaveAsOfANewSceneOpensInTheScenesFolder)
{
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
    QString folder;
    EXPECT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> combo = driver.widget(Find::named(QStringLiteral("lookInCombo")), 0);
        folder = combo ? combo->text : QString();
        return !folder.isEmpty();
    }));
    EXPECT_EQ(QDir(folder).canonicalPath(),
              QDir(driver.resourceFolder(QStringLiteral("Scenes"))).canonicalPath())
        << folder.toStdString();
    EXPECT_TRUE(driver.clickButton(QStringLiteral("Cancel"), QStringLiteral("QFileDialog")));
}

// The offline cloud plug-in has no dock to open: the tool button does not stay checked.
TEST_F(MainWindowUse, TheCloudButtonFollowsTheDock)
{
    startOnTheRoad();
    const Find button = Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Vistrel Cloud"));
    ASSERT_TRUE(driver.click(button));
    // What the click led to is handled once the next event round has run: a second look, after
    // the program answered another request.
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RealtimeView"))));
    std::optional<Shown> shown = driver.widget(button);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->checked) << "no cloud window opened";
    EXPECT_TRUE(driver.widgets(Find::named(QStringLiteral("VLoftBayDock"))).isEmpty());
}

// Help > Check for Updates... answers in a message box with what the updater found.
TEST_F(MainWindowUse, CheckForUpdatesShowsTheUpdatersAnswer)
{
    startOnTheRoad();
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Help"), QStringLiteral("Check for Updates...")}));
    const std::optional<Shown> answer = driver.widget(Find::named(QStringLiteral("qt_msgbox_label")));
    ASSERT_TRUE(answer) << "an answer shows";
    EXPECT_TRUE(answer->text.startsWith(QStringLiteral("No update available.")))
        << answer->text.toStdString();
    EXPECT_TRUE(driver.clickButton(QStringLiteral("OK")));
}
