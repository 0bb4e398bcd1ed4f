// The library's favourites in the running program, with real input: materials gathered in a new
// favourite group from their context menu are written to the group's file and listed on the
// Favorites page, and one of them dragged from there onto a part colours it.
#include "Driver.h"
#include "RoadSupport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

Find libraryList()
{
    return Find::ofClass(QStringLiteral("VLibraryListWidget"));
}

Find favoritesList()
{
    return Find::ofClass(QStringLiteral("VFavoritesListWidget"));
}

} // namespace

// The road's scene: a red base and blue pins; the library holds red, green and blue plastics.
TEST(FavoritesDrag, MaterialsGatheredInANewFavoriteAreListedThereAndOneDraggedOntoAPartColoursIt)
{
    Driver driver;
    ASSERT_TRUE(writePlasticMaterial(driver, "Red", "0.8 0.05 0.05"));
    ASSERT_TRUE(writePlasticMaterial(driver, "Green", "0.05 0.7 0.1"));
    ASSERT_TRUE(writePlasticMaterial(driver, "Blue", "0.05 0.1 0.8"));
    const QString scene = driver.copyTestData(QStringLiteral("road.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(
        driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());

    // Green, then Blue with Ctrl held; a right click on Blue; Add to Favorite › Add to new
    // Favorite, named in the question that follows.
    const std::optional<Entry> green = driver.selectItem(libraryList(), QStringLiteral("Green"));
    ASSERT_TRUE(green) << "the Green row takes a click";
    const std::optional<Entry> blue = driver.item(libraryList(), QStringLiteral("Blue"));
    ASSERT_TRUE(blue);
    driver.screen().clickWith(QStringLiteral("ctrl"), blue->rect.center());
    const auto selected = [&] {
        QStringList names;
        for (const Entry& row : driver.items(libraryList()))
            if (row.selected)
                names << row.text;
        names.sort();
        return names;
    };
    ASSERT_TRUE(Driver::waitUntil([&] {
        return selected() == QStringList{"Blue", "Green"};
    })) << "selected: "
        << selected().join(' ').toStdString();
    driver.screen().click(blue->rect.center(), 3);
    ASSERT_TRUE(Driver::waitUntil([&] {
        return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty();
    })) << "a right click on the rows opens their menu";
    ASSERT_TRUE(
        driver.chooseMenu({QStringLiteral("Add to Favorite"), QStringLiteral("Add to new Favorite")}));
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("QInputDialog")))) << "the group's name is asked";
    driver.screen().type(QStringLiteral("Showroom picks\n"));

    const QString group =
        driver.resourceFolder(QStringLiteral("Favorites")) + QStringLiteral("/Showroom picks.xml");
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QByteArray written = readAll(group);
        return written.contains("<material>Materials/Green.mtl</material>") &&
               written.contains("<material>Materials/Blue.mtl</material>");
    })) << "the group's file: "
        << readAll(group).constData();
    EXPECT_FALSE(readAll(group).contains("Red"));

    // The Favorites page lists the group, and the group its two materials, each with its ball.
    ASSERT_TRUE(showLibraryPage(driver, QStringLiteral("Favorites")));
    const Find groups = Find::ofClass(QStringLiteral("VFavoritesTreeWidget"));
    const auto listed = [&] {
        QStringList names;
        for (const Entry& row : driver.items(favoritesList()))
            names << row.text;
        names.sort();
        return names;
    };
    // The page reads its libraries on its first show and then rebuilds the tree with the root
    // open, so a click on the root's expander can land before or after that rebuild and close
    // the root again. The root is opened and the group clicked, each at most every 2 s, until
    // the group's materials are listed.
    QDeadlineTimer nextClick(0);
    ASSERT_TRUE(Driver::waitUntil([&] {
        if (listed() == QStringList{"Blue", "Green"})
            return true;
        if (!nextClick.hasExpired())
            return false;
        nextClick.setRemainingTime(2000);
        if (const std::optional<Entry> group = driver.item(groups, QStringLiteral("Showroom picks"), 0)) {
            driver.screen().click(group->rect.center());
            return false;
        }
        const std::optional<Entry> root = driver.item(groups, QStringLiteral("Favorites"), 0);
        if (root && root->expandable && !root->expanded)
            driver.screen().click(root->expander.center());
        return false;
    })) << "the group's materials are listed; listed: "
        << listed().join(' ').toStdString();
    for (const auto& [name, hue] :
         {std::pair{QStringLiteral("Green"), Hue::Green}, {QStringLiteral("Blue"), Hue::Blue}}) {
        EXPECT_TRUE(Driver::waitUntil(
            [&] {
                const std::optional<Entry> row = driver.item(favoritesList(), name, 0);
                return row && pixelsOf(driver.grab(row->rect), hue) > 40;
            },
            Driver::kRenderWaitMs))
            << name.toStdString() << "'s row shows a ball of its colour";
    }

    // Green dragged from the Favorites page onto the red base: the base turns green.
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view);
    std::optional<QPoint> base;
    ASSERT_TRUE(
        Driver::waitUntil([&] { return (base = middleOf(driver.grab(view->shown), Hue::Red)).has_value(); },
                          Driver::kRenderWaitMs))
        << "the base shows red";
    const std::optional<Entry> favorite = driver.item(favoritesList(), QStringLiteral("Green"));
    ASSERT_TRUE(favorite);
    ASSERT_TRUE(driver.drag(favorite->rect.center(), view->shown.topLeft() + *base));
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QImage now = driver.grab(view->shown);
        return pixelsOf(now, Hue::Red) < 20 && pixelsOf(now, Hue::Green) > 200;
    })) << "the base wears the dropped green";
    EXPECT_GT(pixelsOf(driver.grab(view->shown), Hue::Blue), 50) << "the pins keep their blue";
}
