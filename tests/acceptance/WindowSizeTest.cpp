// The main window's size as a user meets it, with real input: a resolution preset gives the
// realtime view exactly its size however wide the docks were dragged, an undone preset gives
// the view and the window of the one before back, a window closed at a size comes back at that
// size, and a backplate from the library leaves the window its size on the screen.
#include "Driver.h"
#include "RoadSupport.h"

#include <QImage>

#include <optional>

#include <gtest/gtest.h>

namespace
{

const QString kRealtimeView = QStringLiteral("RealtimeView");

std::optional<QRect> rectOf(Driver& driver, const QString& name)
{
    // Waited for: a program busy rendering a frame larger than the screen may let one probe
    // answer go by without it.
    const std::optional<Shown> shown = driver.widget(Find::named(name));
    return shown ? std::optional<QRect>(shown->rect) : std::nullopt;
}

QSize viewSize(Driver& driver)
{
    const std::optional<QRect> view = rectOf(driver, kRealtimeView);
    return view ? view->size() : QSize();
}

// The dock the window shows beside the view at start (the library's), by its object name.
QString shownDock(Driver& driver)
{
    std::optional<QString> name;
    Driver::waitUntil([&] {
        for (const Shown& dock : driver.widgets(Find::ofClass(QStringLiteral("QDockWidget"))))
            if (!dock.shown.isEmpty() && !dock.name.isEmpty())
                name = dock.name;
        return name.has_value();
    });
    return name.value_or(QString());
}

struct Separator {
    QPoint grip;
    int towardTheView; // +1 or -1 along x
};

// Puts the pointer on the separator between the view and the dock, looked for again as long as
// the window is still laying itself out, until the program shows the separator's grip there.
std::optional<Separator> hoverSeparator(Driver& driver, const QString& dockName)
{
    std::optional<Separator> found;
    Driver::waitUntil([&] {
        const std::optional<Shown> dock = driver.widget(Find::named(dockName), 0);
        const std::optional<QRect> view = rectOf(driver, kRealtimeView);
        if (!dock || !view)
            return false;
        // The separator lies in the gap between the central widget and the dock.
        const bool dockOnTheRight = dock->rect.left() > view->center().x();
        const QPoint grip = dockOnTheRight ? QPoint(dock->rect.left() - 2, dock->rect.center().y())
                                           : QPoint(dock->rect.right() + 3, dock->rect.center().y());
        driver.screen().moveTo(grip);
        const QJsonObject pointer = driver.pointer();
        if (QPoint(pointer.value(QLatin1String("x")).toInt(), pointer.value(QLatin1String("y")).toInt()) !=
                grip ||
            pointer.value(QLatin1String("underCursor")).toInt() != Qt::SplitHCursor)
            return false;
        found = Separator{grip, dockOnTheRight ? -1 : 1};
        return true;
    });
    return found;
}

// Drags the separator between the view and the dock by `by` pixels toward the view, as a user
// widens the dock; the dock's new width, once it has taken it.
std::optional<int> dragDockWider(Driver& driver, const QString& dockName, int by)
{
    const std::optional<Separator> separator = hoverSeparator(driver, dockName);
    const std::optional<QRect> before = rectOf(driver, dockName);
    if (!separator || !before)
        return std::nullopt;
    XScreen& screen = driver.screen();
    screen.press();
    if (!Driver::waitUntil(
            [&] { return driver.pointer().value(QLatin1String("buttons")).toInt() & Qt::LeftButton; })) {
        screen.release();
        return std::nullopt;
    }
    // One round trip per step, so the program has taken each before the next.
    for (int moved = 10; moved <= by; moved += 10) {
        screen.moveTo(separator->grip + QPoint(separator->towardTheView * moved, 0));
        driver.pointer();
    }
    screen.release();
    std::optional<int> width;
    Driver::waitUntil([&] {
        const std::optional<QRect> now = rectOf(driver, dockName);
        if (now && now->width() >= before->width() + by - 4)
            width = now->width();
        return width.has_value();
    });
    return width;
}

// The dock widened as a user does it: a drag that met the window still laying itself out after
// the start (the separator moved away under the pointer) is done again.
std::optional<int> widenDock(Driver& driver, const QString& dockName, int by)
{
    for (int attempt = 0; attempt < 3; ++attempt)
        if (const std::optional<int> width = dragDockWider(driver, dockName, by))
            return width;
    return std::nullopt;
}

// Chooses Settings > Resolution Presets > `text`; whether the view then shows `wanted` pixels
// (a large preset renders a frame of its size first, slow on a busy machine).
bool choosePreset(Driver& driver, const QString& text, QSize wanted)
{
    if (!driver.chooseMenu({QStringLiteral("Settings"), QStringLiteral("Resolution Presets"), text}))
        return false;
    Driver::waitUntil([&] { return viewSize(driver) == wanted; }, Driver::kStartWaitMs);
    return viewSize(driver) == wanted;
}

// Quits through File > Exit and starts the program again in the size it chooses itself; whether
// the second run's scene is ready.
bool quitAndStartAgain(Driver& driver)
{
    if (!driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Exit")}) ||
        !driver.clickButton(QStringLiteral("Quit")) || driver.waitForExit() != 0 || !driver.startInOwnSize())
        return false;
    // The log goes on from the first run.
    return Driver::waitUntil([&] { return driver.log().count(QStringLiteral("Scene ready")) >= 2; },
                             Driver::kStartWaitMs);
}

} // namespace

// Every entry of Settings > Resolution Presets, chosen from the menu after the dock beside it was
// dragged wider than it asks to be: the view shows exactly the preset's pixels, whether or not
// the window then fits the screen (a preset does not fit itself to the screen), and the dock
// keeps its width. The aspect entries keep the view's width.
TEST(WindowSize, EveryResolutionPresetGivesTheViewItsSizeWithAWidenedDock)
{
    Driver driver;
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    const QString dockName = shownDock(driver);
    ASSERT_FALSE(dockName.isEmpty()) << "no dock shows beside the view";
    const std::optional<int> dockWidth = widenDock(driver, dockName, 150);
    ASSERT_TRUE(dockWidth) << "the dock did not widen";
    // The project window docks on the other side; it is widened too.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("VProjectWindow"))));
    const std::optional<int> projectWidth = widenDock(driver, QStringLiteral("VProjectWindow"), 120);
    ASSERT_TRUE(projectWidth) << "the project dock did not widen";

    struct Preset {
        QString text;
        int width, height;
        bool aspectOnly;
    };
    const Preset presets[] = {
        {QStringLiteral("800 x 600"), 800, 600, false},
        {QStringLiteral("1024 x 768"), 1024, 768, false},
        {QStringLiteral("640 x 480"), 640, 480, false},
        {QStringLiteral("720 x 480"), 720, 480, false},
        {QStringLiteral("1280 x 720"), 1280, 720, false},
        {QStringLiteral("US Letter"), 792, 612, false},
        {QStringLiteral("A4"), 842, 595, false},
        {QStringLiteral("1:1"), 1, 1, true},
        {QStringLiteral("4:3"), 4, 3, true},
        {QStringLiteral("5:4"), 5, 4, true},
        {QStringLiteral("16:9"), 16, 9, true},
        {QStringLiteral("16:10"), 16, 10, true},
        {QStringLiteral("1280 x 1024"), 1280, 1024, false},
        {QStringLiteral("1600 x 1200"), 1600, 1200, false},
        {QStringLiteral("1920 x 1080"), 1920, 1080, false},
        {QStringLiteral("1440\u00d7900"), 1440, 900, false},
        {QStringLiteral("1680\u00d71050"), 1680, 1050, false},
        {QStringLiteral("1920\u00d71200"), 1920, 1200, false},
        {QStringLiteral("2560\u00d71600"), 2560, 1600, false},
        {QStringLiteral("US Tabloid"), 1224, 792, false},
        {QStringLiteral("A3"), 1191, 842, false},
    };
    for (const Preset& preset : presets) {
        SCOPED_TRACE(preset.text.toStdString());
        // An aspect entry keeps the width the view has.
        const QSize before = viewSize(driver);
        const QSize wanted = preset.aspectOnly
                                 ? QSize(before.width(), preset.height * before.width() / preset.width)
                                 : QSize(preset.width, preset.height);
        ASSERT_TRUE(driver.chooseMenu(
            {QStringLiteral("Settings"), QStringLiteral("Resolution Presets"), preset.text}));
        // A preset larger than the screen makes the view render a frame of that size first: on a
        // busy machine the program has answered its probe only after more than half a minute.
        Driver::waitUntil([&] { return viewSize(driver) == wanted; }, Driver::kStartWaitMs);
        EXPECT_EQ(viewSize(driver), wanted);
        const std::optional<QRect> dock = rectOf(driver, dockName);
        ASSERT_TRUE(dock);
        EXPECT_EQ(dock->width(), *dockWidth) << "the dock keeps the width it was dragged to";
        const std::optional<QRect> project = rectOf(driver, QStringLiteral("VProjectWindow"));
        ASSERT_TRUE(project);
        EXPECT_EQ(project->width(), *projectWidth) << "the project dock keeps its width";
    }
}

// The window is given another size (as a user drags its frame) and its dock widened, the
// program ends through File > Exit and starts again: the window comes back at that size, the
// dock at its width.
TEST(WindowSize, TheWindowComesBackAtTheSizeItWasClosedAt)
{
    Driver driver;
    const QSize closedAt(1400, 900);
    ASSERT_TRUE(driver.start({}, closedAt));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    ASSERT_EQ(driver.mainWindowRect().size(), closedAt);
    const QString dockName = shownDock(driver);
    ASSERT_FALSE(dockName.isEmpty()) << "no dock shows beside the view";
    const std::optional<int> dockWidth = widenDock(driver, dockName, 100);
    ASSERT_TRUE(dockWidth) << "the dock did not widen";
    ASSERT_EQ(driver.mainWindowRect().size(), closedAt);

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Exit")}));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Quit")));
    ASSERT_EQ(driver.waitForExit(), 0);

    ASSERT_TRUE(driver.startInOwnSize());
    // The log goes on from the first run.
    ASSERT_TRUE(Driver::waitUntil([&] { return driver.log().count(QStringLiteral("Scene ready")) >= 2; },
                                  Driver::kStartWaitMs));
    // The window takes its size around the view once the first frame is there.
    Driver::waitUntil([&] { return driver.mainWindowRect().size() == closedAt; });
    EXPECT_EQ(driver.mainWindowRect().size(), closedAt);
    const std::optional<QRect> dock = rectOf(driver, dockName);
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->width(), *dockWidth) << "the dock comes back at the width it was dragged to";
}

// "1024 x 768", then "1280 x 720", then Ctrl+Z: the view is 1024 x 768 again, not letterboxed at
// the later preset's aspect, in the window the first preset made, with the docks at their widths.
TEST(WindowSize, UndoingAPresetGivesBackTheViewAndTheWindowOfThePresetBefore)
{
    Driver driver;
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    const QString dockName = shownDock(driver);
    ASSERT_FALSE(dockName.isEmpty()) << "no dock shows beside the view";
    ASSERT_TRUE(choosePreset(driver, QStringLiteral("1024 x 768"), QSize(1024, 768)));
    const QSize window = driver.mainWindowRect().size();
    const std::optional<QRect> dock = rectOf(driver, dockName);
    ASSERT_TRUE(dock);
    ASSERT_TRUE(choosePreset(driver, QStringLiteral("1280 x 720"), QSize(1280, 720)));
    ASSERT_NE(driver.mainWindowRect().size(), window) << "the second preset sized the window anew";

    ASSERT_TRUE(driver.mainWindowKey(QStringLiteral("ctrl+z")));
    Driver::waitUntil(
        [&] { return viewSize(driver) == QSize(1024, 768) && driver.mainWindowRect().size() == window; });
    EXPECT_EQ(viewSize(driver), QSize(1024, 768));
    EXPECT_EQ(driver.mainWindowRect().size(), window);
    const std::optional<QRect> dockAfter = rectOf(driver, dockName);
    ASSERT_TRUE(dockAfter);
    EXPECT_EQ(dockAfter->width(), dock->width()) << "the dock keeps its width";
}

// A preset chosen, the window then given another size and its dock widened, the program ended
// and started again: the window comes back at the size it was closed at, not at one made from
// the view's last size and the preset's aspect, and the dock at its width.
TEST(WindowSize, AfterAPresetTheWindowComesBackAtTheSizeItWasClosedAt)
{
    Driver driver;
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    ASSERT_TRUE(choosePreset(driver, QStringLiteral("1280 x 720"), QSize(1280, 720)));
    const QSize closedAt(1400, 900);
    ASSERT_TRUE(driver.placeMainWindow(closedAt));
    const QString dockName = shownDock(driver);
    ASSERT_FALSE(dockName.isEmpty()) << "no dock shows beside the view";
    const std::optional<int> dockWidth = widenDock(driver, dockName, 100);
    ASSERT_TRUE(dockWidth) << "the dock did not widen";
    ASSERT_EQ(driver.mainWindowRect().size(), closedAt);

    ASSERT_TRUE(quitAndStartAgain(driver));
    Driver::waitUntil([&] { return driver.mainWindowRect().size() == closedAt; });
    EXPECT_EQ(driver.mainWindowRect().size(), closedAt);
    const std::optional<QRect> dock = rectOf(driver, dockName);
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->width(), *dockWidth) << "the dock comes back at the width it was dragged to";
}

// A 2:1 backplate dragged from the library's Backplates page onto the view of a 1600 x 1000
// window: the view takes the plate's aspect inside the window, which keeps its size and its place
// on the screen.
TEST(WindowSize, ABackplateDroppedFromTheLibraryLeavesTheWindowItsSizeOnTheScreen)
{
    Driver driver;
    QImage plate(400, 200, QImage::Format_RGB32);
    plate.fill(QColor(0, 160, 0));
    ASSERT_TRUE(
        plate.save(driver.resourceFolder(QStringLiteral("Backplates")) + QStringLiteral("/Wide.png")));
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    const QRect window = driver.mainWindowRect();
    ASSERT_EQ(window.size(), QSize(1600, 1000));
    const QSize before = viewSize(driver);
    ASSERT_GT(2 * before.height(), before.width() + 2) << "the view is not 2:1 already";

    ASSERT_TRUE(showLibraryPage(driver, QStringLiteral("Backplates")));
    const std::optional<Entry> row =
        driver.selectItem(Find::ofClass(QStringLiteral("VLibraryListWidget")), QStringLiteral("Wide"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver.drag(row->rect.center(), [&]() -> std::optional<QPoint> {
        const std::optional<Shown> view = driver.widget(Find::named(kRealtimeView));
        return view ? std::optional<QPoint>(view->shown.center()) : std::nullopt;
    }));
    QSize now;
    EXPECT_TRUE(Driver::waitUntil([&] {
        now = viewSize(driver);
        return !now.isEmpty() && std::abs(now.width() - 2 * now.height()) <= 1;
    })) << "the view is "
        << now.width() << "x" << now.height();
    // Letterboxed in the room the view had: the full width or the full height of it.
    EXPECT_TRUE(now.width() == before.width() || now.height() == before.height())
        << "the view is " << now.width() << "x" << now.height() << ", had " << before.width() << "x"
        << before.height();
    EXPECT_EQ(driver.mainWindowRect(), window) << "the window keeps its size and place";
    EXPECT_TRUE(QRect(QPoint(0, 0), driver.screen().size()).contains(driver.mainWindowRect()));
}
