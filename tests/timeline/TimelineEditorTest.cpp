// The bar editor of a row: edge and body drags with frame and whole-second snapping, moves of
// several selected bars, the end edge that cannot cross the start, camera switch events, the
// auto-scroll margin, and painting only while the render API runs. At 30 fps and 0.005 s/px
// a bar starting at t stands at x = 10 + t / 0.005.
#include "TimelineTreeFixture.h"

#include <QImage>

#include <vector>

namespace
{

using TimelineEditor = TimelineTreeTest;

constexpr int kY = 8;

// x of a time on the bar column at the default zoom and no offset.
int at(float seconds)
{
    return int(10.0f + seconds / 0.005f);
}

TEST_F(TimelineEditor, DraggingTheStartEdgeSnapsToTheNearestFrame)
{
    buildScene({{"Slide", 0.0f, 1.0f}});
    VTimelineEditor* e = editor("Slide");
    hover(e, {at(0.0f), kY});
    ASSERT_EQ(e->dragMode(), VTimelineEditor::StartEdgeDrag);
    press(e, {at(0.0f), kY});
    // 11 px = 0.055 s = frame 1.65, which rounds to frame 2.
    drag(e, {at(0.0f) + 11, kY});
    release(e, {at(0.0f) + 11, kY});
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 2.0f / 30.0f);
    EXPECT_FLOAT_EQ(animation("Slide")->start() + animation("Slide")->duration(), 1.0f) << "the end stays";
}

TEST_F(TimelineEditor, ShiftSnapsAMoveToWholeSeconds)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        float start;
    };
    // Pressed at 1.25 s on a bar starting at 1 s and moved by 280 px (1.4 s): start 2.4 s.
    const Case cases[] = {{Qt::NoModifier, 2.4f}, {Qt::ShiftModifier, 2.0f}};
    buildScene({{"Spin", 1.0f, 2.0f}});
    for (const Case& c : cases) {
        place("Spin", 1.0f, 2.0f);
        VTimelineEditor* e = editor("Spin");
        hover(e, {at(1.25f), kY});
        ASSERT_EQ(e->dragMode(), VTimelineEditor::MoveDrag);
        press(e, {at(1.25f), kY});
        drag(e, {at(1.25f) + 280, kY}, c.modifiers);
        release(e, {at(1.25f) + 280, kY});
        EXPECT_FLOAT_EQ(animation("Spin")->start(), c.start);
        EXPECT_FLOAT_EQ(animation("Spin")->duration(), 2.0f);
    }
}

TEST_F(TimelineEditor, MovingSeveralBarsLeftStopsAtZero)
{
    struct Case {
        float early;
        float earlyAfter;
        float lateAfter;
    };
    // The late bar at 3 s is dragged 1 s (200 px) to the left. A bar already at 0 blocks the
    // move; one at 0.5 s lands at 0 and the other keeps its distance (3 - 0.5).
    const Case cases[] = {{0.0f, 0.0f, 3.0f}, {0.5f, 0.0f, 2.5f}};
    buildScene({{"Early", 0.0f, 1.0f}, {"Late", 3.0f, 1.0f}});
    for (const Case& c : cases) {
        place("Early", c.early, 1.0f);
        place("Late", 3.0f, 1.0f);
        timeline.setSelectedTimelines({bar("Early"), bar("Late")});
        VTimelineEditor* e = editor("Late");
        hover(e, {at(3.5f), kY});
        press(e, {at(3.5f), kY});
        EXPECT_EQ(timeline.selection().size(), 2) << "a press on a selected bar keeps the others";
        drag(e, {at(2.5f), kY});
        release(e, {at(2.5f), kY});
        EXPECT_FLOAT_EQ(animation("Early")->start(), c.earlyAfter) << c.early;
        EXPECT_FLOAT_EQ(animation("Late")->start(), c.lateAfter) << c.early;
    }

    // A press on a bar outside the selection selects it alone.
    timeline.setSelectedTimeline(bar("Late"));
    VTimelineEditor* e = editor("Early");
    hover(e, {at(0.5f), kY});
    press(e, {at(0.5f), kY});
    release(e, {at(0.5f), kY});
    EXPECT_EQ(timeline.selection(), QList<VTimeline*>{bar("Early")});
}

TEST_F(TimelineEditor, TheEndEdgeStopsJustAfterTheStart)
{
    buildScene({{"Slide", 0.5f, 1.0f}});
    VTimelineEditor* e = editor("Slide");
    hover(e, {at(1.5f), kY});
    ASSERT_EQ(e->dragMode(), VTimelineEditor::EndEdgeDrag);
    press(e, {at(1.5f), kY});
    drag(e, {at(0.2f), kY});
    release(e, {at(0.2f), kY});
    // Held at 0.501 s, which the bar snaps to frame 15 (0.5 s) and then widens to its
    // shortest span, one frame.
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 0.5f);
    EXPECT_FLOAT_EQ(animation("Slide")->duration(), 1.0f / 30.0f);
}

TEST_F(TimelineEditor, ACameraSwitchEventIsGrabbedWithinTenPixelsAndOnlyMoves)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    {
        tvkScene_builder& b = fixture.builder();
        b.begin_animation("camera_switch_event", "Cut");
        const char* camera = "Camera 2";
        b.set_parameter("camera1", tvkSTRING, &camera);
        b.end_animation();
    }
    fixture.animation("translation", "Slide");
    fixture.end();
    rebuild();
    place("Slide", 0.0f, 3.0f);
    animation("Cut")->setStart(1.0f);
    ASSERT_TRUE(bar("Cut")->isInstantaneous());
    VTimelineEditor* e = editor("Cut");

    // 11 px from the centre: ignored, the selection stays empty.
    hover(e, {at(1.0f) + 11, kY});
    press(e, {at(1.0f) + 11, kY});
    EXPECT_FALSE(e->isDragging());
    EXPECT_TRUE(timeline.selection().isEmpty());
    release(e, {at(1.0f) + 11, kY});

    // On the centre itself it is a move, not a resize; 9 px off it is grabbed.
    hover(e, {at(1.0f), kY});
    EXPECT_EQ(e->dragMode(), VTimelineEditor::MoveDrag);
    hover(e, {at(1.0f) + 9, kY});
    press(e, {at(1.0f) + 9, kY});
    EXPECT_TRUE(e->isDragging());
    drag(e, {at(1.0f) + 9 + 100, kY});
    release(e, {at(1.0f) + 9 + 100, kY});
    EXPECT_FLOAT_EQ(animation("Cut")->start(), 1.5f);
    EXPECT_EQ(bar("Cut")->end().seconds(), bar("Cut")->start().seconds());
}

TEST_F(TimelineEditor, TheRightMarginScrollsByItsWidthPerMove)
{
    buildScene({{"Slide", 0.5f, 2.0f}});
    VTimelineEditor* e = editor("Slide");
    const int columnWidth = tree->columnWidth(1);
    ASSERT_EQ(tree->autoScrollMargin(), 16);
    hover(e, {at(1.0f), kY});
    press(e, {at(1.0f), kY});
    drag(e, {columnWidth - 5, kY});
    EXPECT_FLOAT_EQ(timeline.timelineOffset(), 16 * 0.005f);
    drag(e, {columnWidth - 5, kY});
    EXPECT_FLOAT_EQ(timeline.timelineOffset(), 32 * 0.005f);
    release(e, {columnWidth - 5, kY});
}

// Whether every pixel of the editor shows one colour.
bool uniform(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

TEST_F(TimelineEditor, BarsArePaintedOnlyWhileTheRenderApiRuns)
{
    buildScene({{"Slide", 0.5f, 1.0f}});
    timeline.setCurrentSec(0.0f);
    const QImage painted = editor("Slide")->grab().toImage();
    // The gradient runs from the colour lightened by 120 at the top through the colour itself
    // at half height; the bar fills x 110 to 309.
    const QColor c = bar("Slide")->color();
    ASSERT_EQ(painted.height(), 20);
    EXPECT_EQ(painted.pixelColor(at(1.0f), 0).rgb(), c.lighter(150).rgb()) << "the bevel's top line";
    const QColor middle = painted.pixelColor(at(1.0f), 10);
    EXPECT_NEAR(middle.green(), c.green(), 6);
    EXPECT_NEAR(middle.red(), c.red(), 6);
    EXPECT_NE(painted.pixelColor(at(0.5f) - 2, 10), middle) << "nothing left of the bar";
    render.shutdownApi();
    EXPECT_TRUE(uniform(editor("Slide")->grab().toImage()));
}

} // namespace
