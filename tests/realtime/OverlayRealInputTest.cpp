// The realtime view's overlay in the running program, driven with real input while the
// project window shows the scene: H shows the heads-up display's box at the view's top left;
// a click on a part selects it (its row in the scene tree) and an orange band follows its
// outline; a Shift-drag around two parts selects both and not the part outside the band. The
// parts are flat light-emitting tiles facing the camera, each in a colour of its own, so the
// test knows every part's outline on the screen from its colour.
#include "ViewRealInputSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// The band's colour, (1, 0.5, 0) at alpha 0.8, over whatever the frame shows.
bool outlineOrange(const QColor& c)
{
    return c.red() >= 200 && c.green() >= 95 && c.green() <= 160 && c.blue() <= 55 &&
           c.red() - c.green() >= 50;
}

bool isGreen(const QColor& c)
{
    return c.green() > 150 && c.red() < 80 && c.blue() < 80;
}

bool isMagenta(const QColor& c)
{
    return c.red() > 150 && c.blue() > 150 && c.green() < 80;
}

bool isCyan(const QColor& c)
{
    return c.green() > 150 && c.blue() > 150 && c.red() < 80;
}

Find sceneTree()
{
    return Find::ofClass(QStringLiteral("VSceneTreeWidget"));
}

// The parts whose rows the scene tree shows selected.
QStringList selectedRows(Driver& driver)
{
    QStringList selected;
    for (const Entry& row : driver.items(sceneTree()))
        if (row.selected)
            selected << row.text;
    selected.sort();
    return selected;
}

// How far a point lies from a rectangle's outline (0 on it).
double distanceToOutline(const QRect& box, QPoint at)
{
    const QRectF r(box);
    const double dx = std::max({r.left() - at.x(), 0.0, at.x() - r.right()});
    const double dy = std::max({r.top() - at.y(), 0.0, at.y() - r.bottom()});
    if (dx > 0 || dy > 0)
        return std::hypot(dx, dy);
    return std::min({at.x() - r.left(), r.right() - at.x(), at.y() - r.top(), r.bottom() - at.y()});
}

} // namespace

TEST(OverlayRealInput, AClickOutlinesThePartAndAShiftDragSelectsThePartsInItsBand)
{
    Driver driver;
    const std::optional<QRect> view = startOnTiles(driver, {{"Cabinet", -1.0, 0, 0, 1.0, 1.4, "0 1 0"},
                                                            {"Woofer", 0.9, 0.75, 0, 0.5, 0.5, "0 0 1"},
                                                            {"Tweeter", 0.9, 0.1, 0, 0.3, 0.3, "1 0 1"},
                                                            {"Knob", 0.9, -0.85, 0, 0.3, 0.3, "0 1 1"}});
    ASSERT_TRUE(view) << "the view shows";
    // The project window with its scene tree: clicks in the view select parts while it shows.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Model")));
    ASSERT_TRUE(driver.item(sceneTree(), QStringLiteral("Knob")));
    // The project window takes room from the view.
    const std::optional<QRect> shownArea = settledViewRect(driver);
    ASSERT_TRUE(shownArea);
    const QRect area = *shownArea;

    std::map<std::string, TilePixels> parts;
    const std::pair<const char*, bool (*)(const QColor&)> colours[] = {
        {"Cabinet", isGreen}, {"Woofer", isBlueTile}, {"Tweeter", isMagenta}, {"Knob", isCyan}};
    for (const auto& [name, colour] : colours) {
        const std::optional<TilePixels> part = settledTile(driver, area, colour);
        ASSERT_TRUE(part) << name << " shows";
        parts[name] = *part;
    }

    // H: the heads-up display's box at the top left, its grey (200, 200, 200) at alpha 128
    // over the picture (two pixels in: inside its frame, left of its text).
    const QRect corner(area.topLeft() + QPoint(2, 2), QSize(1, 1));
    const QColor under = driver.grab(corner).pixelColor(0, 0);
    driver.screen().click(area.topLeft() + QPoint(area.width() / 2, 12));
    driver.screen().key(QStringLiteral("h"));
    const auto blended = [&](int channel) { return (200 * 128 + channel * 127) / 255.0; };
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QColor now = driver.grab(corner).pixelColor(0, 0);
        return std::abs(now.red() - blended(under.red())) < 4 &&
               std::abs(now.green() - blended(under.green())) < 4 &&
               std::abs(now.blue() - blended(under.blue())) < 4;
    })) << "the box shows over "
        << under.name().toStdString();

    // A click on the cabinet selects it, and the band follows its outline.
    const QImage before = driver.grab(area);
    driver.screen().click(area.topLeft() + parts["Cabinet"].middle.toPoint());
    EXPECT_TRUE(Driver::waitUntil([&] { return selectedRows(driver) == QStringList{"Cabinet"}; }))
        << "selected: " << selectedRows(driver).join(", ").toStdString();
    const QRect cabinet = parts["Cabinet"].bounds;
    int orange = 0, awayFromOutline = 0;
    Driver::waitUntil([&] {
        const QImage outlined = driver.grab(area);
        orange = awayFromOutline = 0;
        for (int y = 0; y < outlined.height(); ++y)
            for (int x = 0; x < outlined.width(); ++x)
                if (outlineOrange(outlined.pixelColor(x, y)) && !outlineOrange(before.pixelColor(x, y))) {
                    ++orange;
                    // The band reaches two pixels out; the outline's projection may round a
                    // pixel apart from the picture's.
                    awayFromOutline += distanceToOutline(cabinet, QPoint(x, y)) > 4.0;
                }
        // Most of the outline's length.
        return orange > (cabinet.width() + cabinet.height()) * 2 && awayFromOutline == 0;
    });
    driver.keepGrab(QStringLiteral("outline-cabinet"), area);
    EXPECT_GT(orange, (cabinet.width() + cabinet.height()) * 2) << "the band is drawn";
    EXPECT_EQ(awayFromOutline, 0) << "orange away from the cabinet's outline";

    // A click on nothing clears the selection; a Shift-drag around the woofer and the tweeter
    // selects both and not the knob below them.
    driver.screen().click(area.topLeft() + QPoint(area.width() / 2, 12));
    EXPECT_TRUE(Driver::waitUntil([&] { return selectedRows(driver).isEmpty(); }));
    const QRect band = parts["Woofer"].bounds.united(parts["Tweeter"].bounds).adjusted(-12, -12, 12, 12);
    ASSERT_FALSE(band.intersects(parts["Knob"].bounds));
    ASSERT_FALSE(band.intersects(parts["Cabinet"].bounds));
    driver.screen().holdDown(QStringLiteral("shift"));
    EXPECT_TRUE(dragInView(driver, area.topLeft() + band.topLeft(), area.topLeft() + band.bottomRight()));
    driver.screen().letGo(QStringLiteral("shift"));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return selectedRows(driver) == (QStringList{"Tweeter", "Woofer"});
    })) << "selected: "
        << selectedRows(driver).join(", ").toStdString();
}
