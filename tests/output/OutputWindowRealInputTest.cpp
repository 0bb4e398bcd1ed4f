// The output window in the built program, driven with real clicks and keys: a render's image is
// adjusted in the effects panel, the window's Close button closes it, the question about the
// unsaved adjustments is answered Yes and the file dialog that follows is cancelled with
// Escape. The window stays, with its adjustments still unsaved: closing it again asks again.
#include "Driver.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

bool outputWindowShown(Driver& driver)
{
    return !driver.widgets(Find::ofClass(QStringLiteral("VOutputWindow"))).isEmpty();
}

bool fileDialogShown(Driver& driver)
{
    return !driver.widgets(Find::ofClass(QStringLiteral("QFileDialog"))).isEmpty();
}

} // namespace

TEST(OutputWindowRealInput, CancellingTheSaveOfAdjustmentsKeepsTheWindow)
{
    Driver driver;
    ASSERT_TRUE(driver.start({driver.copyTestData(QStringLiteral("cube.bip"))}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- cube.bip")));

    // A small still, rendered from the render dialog into the output window.
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderWidth"))));
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(QStringLiteral("160"));
    driver.screen().key(QStringLiteral("Tab"));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            QFile log(driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Saved render to ");
        },
        Driver::kRenderWaitMs));
    ASSERT_TRUE(Driver::waitUntil([&] { return outputWindowShown(driver); }));

    // An adjustment: the gamma slider of the effects panel, clicked off its handle.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QToolButton"), QStringLiteral("Effects panel"))));
    const std::optional<Shown> gamma = driver.widget(Find::named(QStringLiteral("EffectsGamma")));
    ASSERT_TRUE(gamma);
    driver.screen().click(QPoint(gamma->shown.center().x(), gamma->shown.center().y()));

    // Close (the Stop button once the render is done) closes the window; Yes to saving the adjustments, then
    // Escape in the file dialog.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QToolButton"), QStringLiteral("Close"))));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes"))) << "the question about the adjustments";
    ASSERT_TRUE(Driver::waitUntil([&] { return fileDialogShown(driver); }));
    driver.screen().key(QStringLiteral("Escape"));
    ASSERT_TRUE(Driver::waitUntil([&] { return !fileDialogShown(driver); }));
    EXPECT_TRUE(outputWindowShown(driver)) << "the window with unsaved adjustments stays";

    // Still unsaved: closing again asks again, and No closes the window.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QToolButton"), QStringLiteral("Close"))));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("No")));
    EXPECT_TRUE(Driver::waitUntil([&] { return !outputWindowShown(driver); }));
    EXPECT_TRUE(driver.isRunning());
}
