// Leaving the program: File > Exit ends the process whatever windows are open, and what the
// user would miss after a crash (the recent-scenes list) is on disk as soon as it changes.
#include "Driver.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace
{

// The scenes of the recent list in the configuration file as it is on disk now.
QStringList recentScenesOnDisk(Driver& driver)
{
    QFile file(driver.resourceFolder(QString()) + QStringLiteral("/vistrel5.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList scenes;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("recentfile"))
            scenes << QFileInfo(reader.readElementText()).fileName();
    return scenes;
}

// Whether the program's own log says a final render wrote its image.
bool renderSaved(const Driver& driver)
{
    QFile log(driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log")));
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("Saved render to ");
}

} // namespace

TEST(Exit, FileExitEndsTheProgramWhileTheOutputWindowIsOpen)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("cube.bip"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- cube.bip")));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("VOutputWindow"))))
        << "the render shows its output";
    ASSERT_TRUE(Driver::waitUntil([&] { return renderSaved(driver); }, Driver::kRenderWaitMs));
    // The render dialog stays after its render; its toolbar button closes it.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Render"))));
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return driver.widgets(Find::named(QStringLiteral("RenderAction"))).isEmpty(); }));
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("VOutputWindow"))))
        << "the output window stays open";

    // Back in the main window (a click on its menu bar's empty end), File > Exit from the keys:
    // without a window manager a click on the menu bar of the window the output window
    // followed opens no menu.
    const QRect bar = driver.mainWindowRect();
    driver.screen().click(QPoint(bar.right() - 20, bar.top() + 8));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.windows()
                   .value(QLatin1String("activeWindow"))
                   .toObject()
                   .value(QLatin1String("class")) == QLatin1String("VMainWindow");
    }));
    driver.screen().key(QStringLiteral("alt+f"));
    std::optional<Entry> exit;
    ASSERT_TRUE(Driver::waitUntil([&] {
        for (const Entry& entry : driver.menuEntries())
            if (QString(entry.text).remove(QLatin1Char('&')).startsWith(QLatin1String("Exit")))
                exit = entry;
        return exit.has_value();
    })) << "Alt+F opens the File menu";
    driver.screen().click(exit->rect.center());
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Quit")));
    EXPECT_EQ(driver.waitForExit(), 0) << "the process ends after File > Exit";
}

// A scene saved or opened is in the recent list on disk at once: a program killed right after
// (no clean exit) still offers it next time.
TEST(Exit, TheRecentListOnDiskNamesASceneSavedOrOpenedBeforeTheProgramIsKilled)
{
    struct Case {
        const char* what;
        QString scene;
        std::function<void(Driver&, const QString& path)> act;
    };
    const Case cases[] = {
        {"saved with File > Save As", QStringLiteral("kept.bip"),
         [](Driver& driver, const QString& path) {
             ASSERT_TRUE(driver.start());
             ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
             ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
             ASSERT_TRUE(driver.answerFileDialog(path));
             ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo::exists(path); })) << "the scene is saved";
         }},
        {"opened from the command line", QStringLiteral("cube.bip"),
         [](Driver& driver, const QString& path) {
             driver.copyTestData(QStringLiteral("cube.bip"), path);
             ASSERT_TRUE(driver.start({path}));
             ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - cube.bip")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver driver;
        const QString path = driver.scratchPath(c.scene);
        c.act(driver, path);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(Driver::waitUntil([&] { return recentScenesOnDisk(driver).contains(c.scene); }))
            << "before the kill the recent list on disk holds "
            << recentScenesOnDisk(driver).join(QStringLiteral(", ")).toStdString();
        driver.kill();
        EXPECT_TRUE(recentScenesOnDisk(driver).contains(c.scene))
            << "after the kill the recent list on disk holds "
            << recentScenesOnDisk(driver).join(QStringLiteral(", ")).toStdString();
    }
}
