// What a newcomer meets first, in the running program with real input: the welcome panel in
// the window the program opens, the options tool bar's turntable button, and a scene opened
// into a window the user has arranged.
#include "Driver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

// The top-level windows of a class the program shows.
int windowsOfClass(Driver& driver, const QString& className)
{
    int count = 0;
    for (const QJsonValue& window : driver.windows().value(QLatin1String("windows")).toArray())
        if (window.toObject().value(QLatin1String("class")).toString() == className)
            ++count;
    return count;
}

} // namespace

// In the size the program opens in, the welcome panel's buttons are whole: inside the view
// (nothing of them cut off) and inside the window on the screen.
TEST(FirstStart, TheWelcomePanelsButtonsAreWholeInTheWindowTheProgramOpens)
{
    Driver driver;
    ASSERT_TRUE(driver.startInOwnSize());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    const QRect window = driver.mainWindowRect();
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view);
    for (const QString& text : {QStringLiteral("Import Model"), QStringLiteral("Open Scene")}) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<Shown> button =
            driver.widget(Find::withText(QStringLiteral("QPushButton"), text));
        ASSERT_TRUE(button) << "the welcome panel shows the button";
        EXPECT_EQ(button->shown, button->rect) << "part of the button is cut off";
        EXPECT_TRUE(view->shown.contains(button->rect));
        EXPECT_TRUE(window.contains(button->rect));
    }
    // The button works where it shows: a real click asks for a model file.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("Import Model"))));
    EXPECT_TRUE(driver.widget(Find::ofClass(QStringLiteral("QFileDialog"))));
}

// The turntable button of the options tool bar, whole in the window the program opens, opens
// the turntable wizard on its first page and hides it again, at start and after File > Open has
// replaced the scene.
TEST(FirstStart, TheToolBarsTurntableButtonOpensTheWizardBeforeAndAfterOpeningAScene)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("cube.bip"));
    ASSERT_TRUE(driver.startInOwnSize());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    const Find firstPage = Find::withText(QStringLiteral("QLabel"), QStringLiteral("Pick VistrelVR Mode"));
    const auto wizards = [&] { return windowsOfClass(driver, QStringLiteral("VVRWizard")); };
    const auto openAndHide = [&] {
        ASSERT_EQ(wizards(), 0);
        const std::optional<Shown> button = driver.widget(Find::named(QStringLiteral("VistrelVR")));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->shown, button->rect) << "part of the button is cut off";
        EXPECT_TRUE(driver.mainWindowRect().contains(button->rect));
        ASSERT_TRUE(driver.click(Find::named(QStringLiteral("VistrelVR"))));
        EXPECT_TRUE(driver.widget(firstPage));
        EXPECT_EQ(wizards(), 1);
        ASSERT_TRUE(driver.click(Find::named(QStringLiteral("VistrelVR"))));
        EXPECT_TRUE(Driver::waitUntil([&] { return wizards() == 0; }));
    };
    {
        SCOPED_TRACE("at start");
        openAndHide();
    }
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(scene));
    ASSERT_TRUE(
        driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - cube.bip"), Driver::kRenderWaitMs));
    {
        SCOPED_TRACE("after File > Open");
        openAndHide();
    }
}

// A scene saved at another realtime size opens into the window as the user arranged it: the
// window keeps its place and size, and the view keeps filling it.
TEST(FirstStart, OpeningASceneKeepsTheWindowsSize)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("cube.bip"));
    ASSERT_TRUE(driver.start({}, QSize(1500, 1000)));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    const QRect window = driver.mainWindowRect();
    const std::optional<Shown> before = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(before);
    // The cube scene keeps a 320 x 240 view: nothing like this window's.
    ASSERT_GT(before->rect.width(), 640);

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(scene));
    ASSERT_TRUE(
        driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - cube.bip"), Driver::kRenderWaitMs));
    EXPECT_EQ(driver.mainWindowRect(), window);
    const std::optional<Shown> after = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(after);
    // The docks beside it may settle anew; the view is not shrunk to the scene's saved size.
    EXPECT_GE(after->rect.width() * after->rect.height(),
              before->rect.width() * before->rect.height() * 9 / 10)
        << after->rect.width() << " x " << after->rect.height();
}
