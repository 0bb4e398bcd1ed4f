// The project window and the realtime view in the built program, driven with real input (see
// tests/acceptance/README.md): parts selected by their material from the Material page, and
// parts that come back into the scene (undo of a delete, Show All Parts) picked with a click.
#include "Driver.h"

#include <QFile>
#include <QImage>
#include <QPoint>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{

// Two light-emitting tiles on a white background, each the only part of its group: a red one
// on the left and a blue one on the right.
constexpr const char* kTilesScene = R"(//---tarvik:tsk:7---
// Vistrel Scene File
module "tvkrtopt.so" {
  "version" int 83886160
  "revision" int 1
}
image {
  "width" int 640
  "height" int 400
}
camera "view" {
  "position" vector 0 1 -5
  "direction" vector 0 0 1
  "up" vector 0 1 0
  "fov" float 45
}
group "Board:--tvk--x--nocollapse--" {
  group "Left:--tvk--x--nocollapse--" {
    object "Red Tile" {
      id 7001
      geometry "triangles" {
        "vertices" point[] {
          0.3 0.6 0  1.1 0.6 0  1.1 1.4 0  0.3 1.4 0
        }
        "triangles" int[] {
          0 1 2  0 2 3
        }
      }
      #define material "Red Light" {
        shader "tvk_emissive" {
          "intensity" float 1
          "color" color 1 0 0
          "twosided" bool 1
        }
        id 1
      }
    }
  }
  group "Right:--tvk--x--nocollapse--" {
    object "Blue Tile" {
      id 7002
      geometry "triangles" {
        "vertices" point[] {
          -1.1 0.6 0  -0.3 0.6 0  -0.3 1.4 0  -1.1 1.4 0
        }
        "triangles" int[] {
          0 1 2  0 2 3
        }
      }
      #define material "Blue Light" {
        shader "tvk_emissive" {
          "intensity" float 1
          "color" color 0 0 1
          "twosided" bool 1
        }
        id 2
      }
    }
  }
}
)";

Find sceneTree()
{
    return Find::ofClass(QStringLiteral("VSceneTreeWidget"));
}

bool isRed(const QColor& c)
{
    return c.red() > 150 && c.green() < 80 && c.blue() < 80;
}

// The middle of the red tile's pixels in a grab of the view, none when too few show.
std::optional<QPoint> redMiddle(const QImage& view)
{
    qint64 x = 0, y = 0, count = 0;
    for (int row = 0; row < view.height(); ++row)
        for (int column = 0; column < view.width(); ++column)
            if (isRed(view.pixelColor(column, row))) {
                x += column;
                y += row;
                ++count;
            }
    if (count < 200)
        return std::nullopt;
    return QPoint(int(x / count), int(y / count));
}

class ProjectRealInput : public ::testing::Test
{
  protected:
    // The program on the two tiles, its window filling the screen, the Project window's tree
    // open down to the tiles, and the red tile in the view.
    void startOnTheTiles()
    {
        const QString scene = driver.scratchPath(QStringLiteral("tiles.bip"));
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTilesScene);
        file.close();
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("- tiles.bip"), Driver::kRenderWaitMs));
        // Opening a scene sizes the window to the scene's view; the user makes it room again.
        ASSERT_TRUE(driver.placeMainWindow());
        if (!driver.widget(sceneTree(), 2000)) {
            ASSERT_TRUE(
                driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
        }
        for (const char* row : {"Models", "Board", "Left", "Right"})
            ASSERT_TRUE(driver.expandItem(sceneTree(), QString::fromLatin1(row)));
        ASSERT_TRUE(driver.item(sceneTree(), QStringLiteral("Red Tile")));
        ASSERT_TRUE(redShows()) << "the red tile shows";
    }

    QRect view()
    {
        const std::optional<Shown> shown = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        return shown ? shown->shown : QRect();
    }

    // Waits until the red tile shows in the view; its middle on the screen.
    std::optional<QPoint> redShows()
    {
        std::optional<QPoint> middle;
        Driver::waitUntil(
            [&] {
                const QRect now = view();
                middle = redMiddle(driver.grab(now));
                if (middle)
                    *middle += now.topLeft();
                return middle.has_value();
            },
            Driver::kRenderWaitMs);
        return middle;
    }

    bool redGone()
    {
        return Driver::waitUntil([&] { return !redMiddle(driver.grab(view())); }, Driver::kRenderWaitMs);
    }

    QStringList selectedRows()
    {
        QStringList rows;
        for (const Entry& row : driver.items(sceneTree()))
            if (row.selected)
                rows << row.text;
        return rows;
    }

    // Clicks the row until it is selected (a view lays its rows out again as thumbnails come).
    std::optional<Entry> selectRow(const Find& list, const QString& text)
    {
        return driver.selectItem(list, text);
    }

    // The context menu of the view at that place on the screen, and one of its entries.
    bool viewMenu(QPoint at, const QString& entry)
    {
        driver.screen().click(at, 3);
        return driver.chooseMenu({entry});
    }

    Driver driver;
};

class ProjectRealInputBack;

struct Return {
    const char* name;
    // Takes the red tile (at that place on the screen) out of the scene, then brings it back.
    std::function<void(ProjectRealInputBack&, QPoint)> takeAwayAndBack;
    friend void PrintTo(const Return& steps, std::ostream* out) { *out << steps.name; }
};

class ProjectRealInputBack : public ProjectRealInput, public ::testing::WithParamInterface<Return>
{
  public:
    void deleteInTheTreeAndUndo(QPoint)
    {
        ASSERT_TRUE(selectRow(sceneTree(), QStringLiteral("Red Tile")));
        driver.screen().key(QStringLiteral("Delete"));
        ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));
        ASSERT_TRUE(redGone()) << "the deleted tile leaves the view";
        // Edit > Undo, whose entry names the step it takes back.
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Edit")}));
        std::optional<Entry> undo;
        ASSERT_TRUE(Driver::waitUntil([&] {
            for (const Entry& entry : driver.menuEntries())
                if (entry.text.startsWith(QStringLiteral("Undo")))
                    undo = entry;
            return undo.has_value();
        }));
        driver.screen().click(undo->rect.center());
        ASSERT_TRUE(redShows()) << "\"" << undo->text.toStdString() << "\" brings the tile back";
    }
    void hideInTheViewAndShowAll(QPoint tile)
    {
        ASSERT_TRUE(viewMenu(tile, QStringLiteral("Hide Part")));
        ASSERT_TRUE(redGone()) << "the hidden tile leaves the view";
        ASSERT_TRUE(viewMenu(view().topLeft() + QPoint(30, 30), QStringLiteral("Show All Parts")));
    }
};

} // namespace

TEST_F(ProjectRealInput, SelectPartsWithMaterialShowsTheSceneTreeWithOnlyThoseParts)
{
    startOnTheTiles();
    ASSERT_TRUE(selectRow(sceneTree(), QStringLiteral("Blue Tile")));

    const Find pageTabs = Find::ofClass(QStringLiteral("VTextIconTabBar"));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Material"), pageTabs));
    const Find materials = Find::ofClass(QStringLiteral("VProjectMaterialList"));
    const std::optional<Entry> red = selectRow(materials, QStringLiteral("Red Light"));
    ASSERT_TRUE(red) << "the Material page lists the red tile's material";
    driver.screen().click(red->rect.center(), 3);
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Select Parts with Material")}));

    EXPECT_TRUE(Driver::waitUntil([&] {
        for (const Entry& tab : driver.tabs(pageTabs))
            if (tab.text == QStringLiteral("Scene"))
                return tab.current;
        return false;
    })) << "the Scene page comes up";
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Scene"), pageTabs));
    EXPECT_TRUE(Driver::waitUntil([&] { return selectedRows() == QStringList{QStringLiteral("Red Tile")}; }))
        << "selected rows: " << selectedRows().join(QStringLiteral(", ")).toStdString();
}

TEST_P(ProjectRealInputBack, APartBackInTheSceneIsSelectedByAClickOnIt)
{
    startOnTheTiles();
    const std::optional<QPoint> tile = redShows();
    ASSERT_TRUE(tile);
    GetParam().takeAwayAndBack(*this, *tile);
    const std::optional<QPoint> back = redShows();
    ASSERT_TRUE(back) << "the tile shows again";

    // A click elsewhere first: nothing selected, then the click on the tile.
    driver.screen().click(view().topLeft() + QPoint(30, 30));
    ASSERT_TRUE(Driver::waitUntil([&] { return selectedRows().isEmpty(); }));
    driver.screen().click(*back);
    EXPECT_TRUE(Driver::waitUntil([&] { return selectedRows() == QStringList{QStringLiteral("Red Tile")}; }))
        << "selected rows: " << selectedRows().join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Restored, ProjectRealInputBack,
    ::testing::Values(Return{"UndoOfADeleteInTheTree", &ProjectRealInputBack::deleteInTheTreeAndUndo},
                      Return{"ShowAllAfterHidingInTheView", &ProjectRealInputBack::hideInTheViewAndShowAll}),
    [](const ::testing::TestParamInfo<Return>& info) { return std::string(info.param.name); });
