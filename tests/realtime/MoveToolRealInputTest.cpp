// The move tool in the running program, driven with real input: "Move Part" from the context
// menu on a part brings up the move panel at the bottom centre of the view and the gizmo over
// the part; a drag of the gizmo's x arrow moves that part, and only it, along x; Cancel puts
// it back and takes panel and gizmo away. The parts are two flat light-emitting tiles facing
// the camera, a blue one and a green one, so each part's place is the middle of its colour.
#include "ViewRealInputSupport.h"

#include <gtest/gtest.h>

namespace
{

bool isGreenTile(const QColor& c)
{
    return c.green() > 150 && c.red() < 80 && c.blue() < 80;
}

bool isArrowRed(const QColor& c)
{
    return c.red() > c.green() + 50 && c.red() > c.blue() + 50;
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

// The x arrow's head lies 96 to 116 pixels (1.2 to 1.45 gizmo units of 80 pixels) from the
// pivot along the view's horizontal, to one side or the other: 1 right, -1 left, 0 not seen.
int arrowSide(const QImage& view, QPoint pivot)
{
    const int right = redPixelsAround(view, pivot + QPoint(104, -6), 4);
    const int left = redPixelsAround(view, pivot + QPoint(-104, -6), 4);
    return right > 10 && right > left ? 1 : left > 10 && left > right ? -1 : 0;
}

} // namespace

TEST(MoveToolRealInput, MovePartDragsOnlyThatPartAlongTheXArrowAndCancelPutsItBack)
{
    Driver driver;
    // The knob is the part moved; the board beside it stays.
    const std::optional<QRect> view = startOnTiles(
        driver, {{"Knob", 0, 0, 0, 0.5, 0.5, "0 0 1"}, {"Board", -1.4, -0.2, 0, 0.6, 0.9, "0 1 0"}});
    ASSERT_TRUE(view) << "the view shows";
    const std::optional<TilePixels> knob = settledTile(driver, *view, isBlueTile);
    const std::optional<TilePixels> board = settledTile(driver, *view, isGreenTile);
    ASSERT_TRUE(knob && board) << "both parts show";

    // The context menu on the knob, and its move.
    driver.screen().click(view->topLeft() + knob->middle.toPoint(), 3);
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Move Part")}));
    // The pointer away from the gizmo: no handle hovered, every one in its own colour.
    driver.screen().moveTo(view->topLeft() + QPoint(10, 10));

    // The panel at the bottom centre of the view, two pixels above its lower edge.
    std::optional<Shown> panel;
    ASSERT_TRUE(Driver::waitUntil([&] {
        panel = driver.widget(Find::ofClass(QStringLiteral("VMoveControl")), 0);
        return panel && !panel->shown.isEmpty();
    })) << "the move panel shows";
    EXPECT_NEAR(panel->rect.left() + panel->rect.width() / 2.0, view->left() + view->width() / 2.0, 1.0);
    EXPECT_EQ(panel->rect.bottom(), view->bottom() - 2);

    // The gizmo about the knob's middle: its red x arrow beside it.
    const QPoint pivot = knob->middle.toPoint();
    int side = 0;
    ASSERT_TRUE(Driver::waitUntil([&] {
        side = arrowSide(driver.grab(*view), pivot);
        return side != 0;
    })) << "the gizmo's red x arrow shows beside the knob";
    // The knob's place with the gizmo over it, as the drag will find it again.
    const std::optional<TilePixels> gizmoOver = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(gizmoOver);

    // The arrow dragged sideways: the knob follows along x as far as the pointer went (it faces
    // the camera at the pivot's depth), on its row; the board stays.
    constexpr int kDrag = 120;
    const QPoint press = view->topLeft() + pivot + QPoint(side * 104, 0);
    ASSERT_TRUE(dragInView(driver, press, press + QPoint(side * kDrag, 0)));
    driver.screen().moveTo(view->topLeft() + QPoint(10, 10));
    std::optional<TilePixels> moved;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            moved = tilePixels(driver.grab(*view), isBlueTile);
            return moved && std::abs(moved->middle.x() - gizmoOver->middle.x()) > kDrag / 2;
        },
        Driver::kRenderWaitMs))
        << "the knob moves";
    moved = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->middle.x() - gizmoOver->middle.x(), side * kDrag, 0.03 * kDrag + 1.5);
    EXPECT_NEAR(moved->middle.y(), gizmoOver->middle.y(), 1.0) << "along x only";
    // The board looked at on its own place (the gizmo's green handles lie elsewhere).
    const QRect boardArea = board->bounds.adjusted(-20, -20, 20, 20).translated(view->topLeft());
    const std::optional<TilePixels> boardDuring = settledTile(driver, boardArea, isGreenTile);
    ASSERT_TRUE(boardDuring);
    EXPECT_NEAR(boardDuring->middle.x() + boardArea.left() - view->left(), board->middle.x(), 0.5)
        << "the other part stays";
    EXPECT_NEAR(boardDuring->middle.y() + boardArea.top() - view->top(), board->middle.y(), 0.5);

    // Cancel: the knob back where it was, the panel and the gizmo gone.
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("MoveCancelButton"))));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.widget(Find::ofClass(QStringLiteral("VMoveControl")), 0) == std::nullopt;
    })) << "Cancel takes the panel away";
    std::optional<TilePixels> back;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            back = tilePixels(driver.grab(*view), isBlueTile);
            return back && std::abs(back->middle.x() - knob->middle.x()) < 3.0 &&
                   arrowSide(driver.grab(*view), pivot) == 0;
        },
        Driver::kRenderWaitMs))
        << "the knob goes back, the gizmo goes";
    back = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->middle.x(), knob->middle.x(), 0.5);
    EXPECT_NEAR(back->middle.y(), knob->middle.y(), 0.5);
    EXPECT_NEAR(back->area, knob->area, 0.02 * knob->area);
}
