// A dock resize changes the realtime resolution: the view renders a new image of its new size. In
// the built program with real input (the main toolbar's Animation button docks the animation
// window under the view and makes it lower), every part of the new image is rendered: no block of
// the view stays flat and dark (a tile the renderer never rendered, its buffer's black shown
// through the display's tone) while the scene around it shows.
#include "Driver.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

constexpr int kCell = 16;

double meanGrey(const QImage& image, const QRect& cell)
{
    double sum = 0.0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / double(cell.width() * cell.height());
}

// Cells of one nearly flat dark grey, well darker than a cell beside, above or below them: the
// lit scene is no darker than the floor, an unrendered tile shows its buffer's black through the
// display's tone (a tile holds four cells, so only some of a cell's neighbours lie outside it).
QStringList unrenderedCells(const QImage& image)
{
    QStringList found;
    const QRect inside = image.rect();
    for (int y = 0; y + kCell <= image.height(); y += kCell)
        for (int x = 0; x + kCell <= image.width(); x += kCell) {
            const QRect cell(x, y, kCell, kCell);
            int low = 255, high = 0;
            for (int yy = cell.top(); yy <= cell.bottom(); ++yy)
                for (int xx = cell.left(); xx <= cell.right(); ++xx) {
                    const int grey = qGray(image.pixel(xx, yy));
                    low = std::min(low, grey);
                    high = std::max(high, grey);
                }
            if (high - low > 8 || high > 45)
                continue;
            double brightest = 0.0;
            for (const QPoint step :
                 {QPoint(-kCell, 0), QPoint(kCell, 0), QPoint(0, -kCell), QPoint(0, kCell)})
                if (inside.contains(cell.translated(step)))
                    brightest = std::max(brightest, meanGrey(image, cell.translated(step)));
            if (brightest > high + 15.0)
                found << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    return found;
}

} // namespace

TEST(DockResize, TheViewRendersEveryPartOfItsNewSize)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    const std::optional<Shown> before = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(before);
    ASSERT_TRUE(
        Driver::waitUntil([&] { return meanGrey(driver.grab(before->shown), QRect(0, 0, 64, 64)) > 20.0; },
                          Driver::kRenderWaitMs))
        << "the view shows the scene";

    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Animation"))));
    std::optional<Shown> view;
    ASSERT_TRUE(Driver::waitUntil([&] {
        view = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        return view && view->shown.height() < before->shown.height();
    })) << "the docked animation window makes the view lower";
    // The new image refines for a few seconds: a tile left out stays out through every look.
    QStringList unrendered;
    int looks = 0;
    Driver::waitUntil(
        [&] {
            const std::optional<Shown> now = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
            if (!now || now->shown != view->shown) {
                view = now;
                return false;
            }
            const QImage grab = driver.grab(view->shown);
            if (meanGrey(grab, QRect(0, 0, 64, 64)) < 20.0)
                return false; // nothing of the new size shown yet
            unrendered = unrenderedCells(grab);
            return ++looks >= 6 || !unrendered.isEmpty();
        },
        Driver::kRenderWaitMs);
    EXPECT_GE(looks, 1) << "the view showed the scene at its new size";
    EXPECT_TRUE(unrendered.isEmpty())
        << "flat dark cells at " << unrendered.join(QLatin1Char(' ')).toStdString();
    driver.keepGrab(QStringLiteral("after-dock.png"), view->shown);
}
