// The move gizmo in a realtime view wider than the largest realtime image, driven with real
// input (see tests/acceptance/README.md): the view shows the image scaled up, so a drag of the
// gizmo's x arrow has to ask the renderer about the image pixels under the pointer. A flat tile
// facing the camera then follows the pointer: its picture moves as far as the pointer went.
#include "Driver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{

// A blue light-emitting tile, 0.4 wide, facing a camera 5 away on a white background: the tile's
// middle (its pivot) is the middle of the picture, and all of it lies at one depth, so its
// picture moves with its pivot's.
constexpr const char* kTileScene = R"(//---tarvik:tsk:7---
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
  object "Tile" {
    id 7001
    geometry "triangles" {
      "vertices" point[] {
        -0.2 0.8 0  0.2 0.8 0  0.2 1.2 0  -0.2 1.2 0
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
      id 1
    }
  }
}
)";

bool isTileBlue(const QColor& c)
{
    return c.blue() > 150 && c.red() < 80 && c.green() < 80;
}

bool isArrowRed(const QColor& c)
{
    return c.red() > c.green() + 50 && c.red() > c.blue() + 50;
}

// The middle of the tile's pixels in a grab of the view, none when too few show.
std::optional<QPointF> tileMiddle(const QImage& view)
{
    double x = 0.0, y = 0.0;
    int count = 0;
    for (int row = 0; row < view.height(); ++row)
        for (int column = 0; column < view.width(); ++column)
            if (isTileBlue(view.pixelColor(column, row))) {
                x += column;
                y += row;
                ++count;
            }
    if (count < 200)
        return std::nullopt;
    return QPointF(x / count, y / count);
}

// The tile's middle once the picture has settled: the first passes after a change show the tile
// coarser, and their middle can lie a few pixels off. Settled means every grab over the last
// two seconds, at least three of them, put the middle within a third of a pixel of the latest.
std::optional<QPointF> settledTileMiddle(const Driver& driver, const QRect& view)
{
    struct Seen {
        qint64 at;
        QPointF middle;
    };
    QList<Seen> seen;
    QElapsedTimer clock;
    clock.start();
    std::optional<QPointF> settled;
    Driver::waitUntil(
        [&] {
            const std::optional<QPointF> middle = tileMiddle(driver.grab(view));
            if (!middle) {
                seen.clear();
                return false;
            }
            seen.append({clock.elapsed(), *middle});
            const auto far = [&](const Seen& one) {
                return std::hypot(one.middle.x() - middle->x(), one.middle.y() - middle->y()) > 0.33;
            };
            // Only a run of agreeing grabs is kept: one that disagrees starts the run anew.
            for (qsizetype i = seen.size() - 1; i >= 0; --i)
                if (far(seen[i])) {
                    seen.remove(0, i + 1);
                    break;
                }
            if (seen.size() < 3 || seen.last().at - seen.first().at < 2000)
                return false;
            settled = middle;
            return true;
        },
        Driver::kRenderWaitMs);
    return settled;
}

int redPixelsAround(const QImage& view, QPoint centre, int half)
{
    int count = 0;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            const QPoint at = centre + QPoint(dx, dy);
            count += view.rect().contains(at) && isArrowRed(view.pixelColor(at));
        }
    return count;
}

struct MoveEntry {
    const char* entry;
    friend void PrintTo(const MoveEntry& move, std::ostream* out) { *out << move.entry; }
};

class LargeViewGizmo : public ::testing::TestWithParam<MoveEntry>
{
  protected:
    Driver driver;
};

} // namespace

TEST_P(LargeViewGizmo, TheXArrowDraggedSidewaysMovesTheTileAsFarAsThePointerWent)
{
    const QString scene = driver.scratchPath(QStringLiteral("tile.bip"));
    {
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTileScene);
    }
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- tile.bip"), Driver::kRenderWaitMs));
    // Opening a scene sizes the window to the scene's view; the user drags its frame to nearly
    // fill the screen (the window keeps the size its layout allows). The scene's sizing can come
    // after the drag (late on a loaded machine): the user drags the frame again then.
    const QRect wanted(0, 0, 3700, 2250);
    std::optional<Shown> shown;
    QRect window;
    QDeadlineTimer placeAgain(0);
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            shown = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
            // The view is wider than the largest realtime image (2560).
            if (shown && shown->shown.width() > 2700)
                return true;
            window = driver.mainWindowRect();
            if (window != wanted && placeAgain.hasExpired()) {
                driver.screen().placeWindow(window, wanted);
                placeAgain.setRemainingTime(2000);
            }
            return false;
        },
        Driver::kRenderWaitMs))
        << "the view is " << (shown ? shown->shown.width() : 0) << " pixels wide, the window at "
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    const QRect view = shown->shown;

    const std::optional<QPointF> before = settledTileMiddle(driver, view);
    ASSERT_TRUE(before) << "the tile shows";

    // The context menu on the tile, and the move it offers.
    driver.screen().click(view.topLeft() + before->toPoint(), 3);
    ASSERT_TRUE(driver.chooseMenu({QString::fromLatin1(GetParam().entry)}));
    // The pointer away from the gizmo: no handle hovered, every one in its own colour.
    driver.screen().moveTo(view.topLeft() + QPoint(40, 40));

    // The x arrow's head lies 96 to 116 pixels (1.2 to 1.45 gizmo units of 80 pixels) from the
    // pivot along the view's horizontal, to one side or the other.
    const QPoint pivot = before->toPoint();
    int side = 0;
    ASSERT_TRUE(Driver::waitUntil([&] {
        const QImage grab = driver.grab(view);
        const int right = redPixelsAround(grab, pivot + QPoint(104, -6), 4);
        const int left = redPixelsAround(grab, pivot + QPoint(-104, -6), 4);
        side = right > 10 && right > left ? 1 : left > 10 && left > right ? -1 : 0;
        return side != 0;
    })) << "the gizmo's red x arrow shows beside the tile";

    constexpr int kDrag = 240;
    const QPoint press = view.topLeft() + pivot + QPoint(side * 104, 0);
    driver.screen().moveTo(press);
    driver.screen().press();
    for (int step = 1; step <= 8; ++step)
        driver.screen().moveTo(press + QPoint(side * kDrag * step / 8, 0));
    driver.screen().release();
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("MoveDoneButton"))));

    // The tile's new place, the gizmo gone: as far along as the pointer went (within a pixel of
    // the scaled picture and the few hundredths the drag's sphere about the eye takes off).
    std::optional<QPointF> after;
    const auto movedFar = [&] {
        after = tileMiddle(driver.grab(view));
        return after && std::abs(after->x() - before->x()) > kDrag / 2;
    };
    ASSERT_TRUE(Driver::waitUntil(movedFar, Driver::kRenderWaitMs)) << "the tile moves";
    ASSERT_TRUE(Driver::waitUntil([&] {
        return movedFar() &&
               !redPixelsAround(driver.grab(view), after->toPoint() + QPoint(side * 104, -6), 4);
    })) << "Done takes the gizmo away";
    after = settledTileMiddle(driver, view);
    ASSERT_TRUE(after) << "the moved tile's picture settles";
    EXPECT_NEAR(after->x() - before->x(), side * kDrag, 0.02 * kDrag + 2.0);
    // The tile stays on its row. The view scales the image up by about one and a half, and the
    // tile's top and bottom edges each fall to a whole image pixel, before and after the move.
    EXPECT_NEAR(after->y(), before->y(), 3.0);
}

INSTANTIATE_TEST_SUITE_P(ContextMenu, LargeViewGizmo,
                         ::testing::Values(MoveEntry{"Move Part"}, MoveEntry{"Move Model"}),
                         [](const ::testing::TestParamInfo<MoveEntry>& info) {
                             return std::string(info.param.entry == std::string("Move Part") ? "MovePart"
                                                                                             : "MoveModel");
                         });
