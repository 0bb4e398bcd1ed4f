// The scene's materials below the material editor, with real input: the list shows each
// material the scene's parts wear with a rendered ball, a library material dragged onto the red
// plastic's row turns the red box in the view blue, and Edit › Undo brings the red back.
#include "Driver.h"
#include "RoadSupport.h"

#include <QSet>

#include <optional>

#include <gtest/gtest.h>

namespace
{

Find sceneMaterials()
{
    return Find::ofClass(QStringLiteral("VProjectMaterialList"));
}

// The middle half of a row's cell, across: its ball's middle, clear of the cell's edges.
QRect cellMiddle(const Entry& row)
{
    return QRect(row.rect.center().x() - row.rect.width() / 4, row.rect.top(), row.rect.width() / 2,
                 row.rect.height());
}

// How many colours a grab shows (a rendered ball shows many, a blank square one or two).
int coloursIn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

TEST(InprojectMaterialDrag, ALibraryMaterialDraggedOntoASceneMaterialReplacesItAndUndoBringsItBack)
{
    Driver driver;
    ASSERT_TRUE(writePlasticMaterial(driver, "Blue", "0.05 0.1 0.9"));
    const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Material")));

    // box.bip's three parts wear these three materials (the point light's own is no part's),
    // each listed with a ball of its own: the red plastic's is red, the steel's is rendered and
    // not red.
    const auto listed = [&] {
        QStringList names;
        for (const Entry& row : driver.items(sceneMaterials()))
            names << row.text;
        names.sort();
        return names;
    };
    ASSERT_TRUE(Driver::waitUntil([&] {
        return listed() == QStringList{"Ground", "Red Plastic", "Steel"};
    })) << "listed: "
        << listed().join(' ').toStdString();
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            const std::optional<Entry> row = driver.item(sceneMaterials(), QStringLiteral("Red Plastic"), 0);
            return row && pixelsOf(driver.grab(cellMiddle(*row)), Hue::Red) > 40;
        },
        Driver::kRenderWaitMs))
        << "the red plastic's ball is red";
    std::optional<Entry> steel;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            steel = driver.item(sceneMaterials(), QStringLiteral("Steel"), 0);
            return steel && coloursIn(driver.grab(cellMiddle(*steel))) > 8;
        },
        Driver::kRenderWaitMs))
        << "the steel's ball is rendered";
    if (steel) {
        EXPECT_EQ(pixelsOf(driver.grab(cellMiddle(*steel)), Hue::Red), 0) << "the steel's ball is not red";
    }

    // The red box's share of the view once the view keeps its size.
    const Find realtimeView = Find::named(QStringLiteral("RealtimeView"));
    QRect last;
    int steady = 0, redBefore = 0;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            const std::optional<Shown> view = driver.widget(realtimeView, 0);
            const QRect now = view ? view->shown : QRect();
            redBefore = now.isEmpty() ? 0 : pixelsOf(driver.grab(now), Hue::Red);
            steady = now == last && redBefore > 100 ? steady + 1 : 0;
            last = now;
            return steady >= 3;
        },
        Driver::kRenderWaitMs))
        << "the view shows the red box";
    const auto viewShows = [&](const std::function<bool(int red, int blue)>& wanted) {
        return Driver::waitUntil(
            [&] {
                const QImage image = driver.grab(last);
                return wanted(pixelsOf(image, Hue::Red), pixelsOf(image, Hue::Blue));
            },
            Driver::kRenderWaitMs);
    };

    // The library's Blue dragged onto the red plastic's row.
    const std::optional<Entry> blue =
        driver.item(Find::ofClass(QStringLiteral("VLibraryListWidget")), "Blue");
    ASSERT_TRUE(blue);
    ASSERT_TRUE(driver.drag(blue->rect.center(), [&]() -> std::optional<QPoint> {
        const std::optional<Entry> row = driver.item(sceneMaterials(), QStringLiteral("Red Plastic"), 0);
        return row ? std::optional<QPoint>(row->rect.center()) : std::nullopt;
    }));
    EXPECT_TRUE(viewShows([&](int red, int blueShown) {
        return blueShown > redBefore / 2 && red < redBefore / 4;
    })) << "the box turns blue";
    if (const std::optional<Shown> page = driver.widget(Find::ofClass(QStringLiteral("VProjectWindow")), 0))
        driver.keepGrab(QStringLiteral("inproject-materials.png"), page->rect);

    const std::optional<QString> undone = chooseUndo(driver);
    ASSERT_TRUE(undone);
    EXPECT_TRUE(viewShows([&](int red, int blueShown) {
        return red > redBefore / 2 && blueShown < redBefore / 4;
    })) << "the red comes back with "
        << undone->toStdString();
}
