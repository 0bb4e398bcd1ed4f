// What a newcomer meets first, in the running program with real input: the welcome panel in
// the window the program opens, the options tool bar's turntable button, a scene opened into a
// window the user has arranged, and a first import after a start file that could not be opened.
#include "Driver.h"
#include "RoadSupport.h"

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

// Starts the program with `arguments` (answering a box before the main window with OK when
// `answerBox`), imports the assembly into the start scene with the import's own options, and
// gives the share of the view its red box takes once the picture has settled.
std::optional<double> redShareAfterFirstImport(const QStringList& arguments, bool answerBox)
{
    Driver driver;
    const QString model = driver.copyTestData(QStringLiteral("assembly.stp"));
    QStringList paths;
    for (const QString& argument : arguments)
        paths << driver.scratchPath(argument);
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("plainly some text, not a scene\n") < 0)
            return std::nullopt;
    }
    const auto answer = [&] {
        EXPECT_TRUE(driver.clickButton(QStringLiteral("OK"))) << "the box about the file";
    };
    if (!driver.startInOwnSize(paths, answerBox ? std::function<void()>(answer) : std::function<void()>()) ||
        !driver.placeMainWindow() || !driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs))
        return std::nullopt;
    if (!driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}) ||
        !driver.answerFileDialog(model) ||
        !driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))))
        return std::nullopt;
    // The share once the import's progress box (whose preview shows the box too) is gone and
    // three looks in a row agree within 2 %.
    std::optional<double> last;
    int steady = 0;
    const bool settled = Driver::waitUntil(
        [&] {
            if (!driver.widgets(Find::ofClass(QStringLiteral("VImportProgressDialog"))).isEmpty())
                return false;
            const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
            if (!view || view->shown.isEmpty())
                return false;
            const double share = double(pixelsOf(driver.grab(view->shown), Hue::Red)) /
                                 (double(view->shown.width()) * view->shown.height());
            steady = last && share > 0.0 && std::abs(share - *last) <= 0.02 * *last ? steady + 1 : 0;
            last = share;
            return steady >= 3;
        },
        Driver::kRenderWaitMs);
    return settled ? last : std::nullopt;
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

// A file named on the command line that is no scene: after the program's box about it, the
// program goes on as started without a file, and the first import frames the model as after a
// fresh start. (It was framed with the start scene's ground, forty units wide: a speck.)
TEST(FirstStart, AfterAStartFileThatIsNoSceneTheFirstImportFramesTheModelAsAfterAFreshStart)
{
    const std::optional<double> fresh = redShareAfterFirstImport({}, false);
    ASSERT_TRUE(fresh) << "a fresh start imports the assembly";
    const std::optional<double> afterBox = redShareAfterFirstImport({QStringLiteral("notascene.bip")}, true);
    ASSERT_TRUE(afterBox) << "a start on a file that is no scene imports the assembly";
    EXPECT_NEAR(*afterBox / *fresh, 1.0, 0.2) << *afterBox << " of the view against " << *fresh;
}
