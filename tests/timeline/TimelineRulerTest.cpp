// The ruler above the bar column: where labels and ticks stand at two zooms (read from a grab
// of the header), which press grabs a work-area marker or moves the current time, and the
// border zone that resizes the name column without touching a time.
#include "TimelineTreeFixture.h"

#include <QImage>
#include <QLabel>

#include <vector>

namespace
{

using TimelineRuler = TimelineTreeTest;

// The row of the grab where frame ticks (15..18) and label ticks (13..18) both show.
constexpr int kTickRow = 16;

TEST_F(TimelineRuler, LabelsStandOnTheAxisAndFrameTicksShowOnlyWhenZoomedIn)
{
    buildScene({{"Slide", 0.0f, 3.0f}});
    struct Case {
        float secsPerPixel;
        std::vector<int> labels; // ruler x of two consecutive labels
        int ticksBetween;        // grey ticks strictly between them
    };
    // 0.005 s/px: a label every second (200 px), a tick per frame (6.67 px at 30 fps), so 29
    // frame ticks between labels. 0.05 s/px: step int(0.05 * 100 + 1) = 6 s, 120 px apart,
    // a tick every second (20 px) and none per frame: 5 ticks between.
    const Case cases[] = {{0.005f, {210, 410}, 29}, {0.05f, {130, 250}, 5}};
    for (const Case& c : cases) {
        timeline.setSecsPerPixel(c.secsPerPixel);
        const QImage grab = header()->grab().toImage();
        const int left = header()->sectionPosition(1);
        ASSERT_GT(grab.height(), kTickRow);
        for (int x : c.labels)
            EXPECT_EQ(grab.pixelColor(left + x, kTickRow), QColor(Qt::darkGray))
                << "label tick at " << x << " for " << c.secsPerPixel;
        int ticks = 0;
        for (int x = c.labels[0] + 1; x < c.labels[1]; ++x)
            ticks += grab.pixelColor(left + x, kTickRow) == QColor(Qt::gray);
        EXPECT_EQ(ticks, c.ticksBetween) << c.secsPerPixel;
    }
}

TEST_F(TimelineRuler, APressNearAMarkerGrabsItAndElsewhereMovesTheCurrentTime)
{
    buildScene({{"Slide", 0.0f, 3.0f}});
    timeline.setWorkAreaEnd(100.0f); // beyond the end: the end follows the timeline's
    struct Case {
        int offsetFromStart; // pixels right of the work-area start line (start at 1 s: x 210)
        int mode;
        float currentAfterPress;
    };
    // The start marker's zone reaches 7 px left of its line and 2 px right; 5 px right misses
    // and moves the current time to (215 - 10) * 0.005 = 1.025 s, snapped to frame 31.
    const Case cases[] = {
        {-5, VTimelineTreeHeaderView::WorkAreaStartDrag, 2.5f},
        {5, VTimelineTreeHeaderView::CurrentTimeDrag, 31.0f / 30.0f},
    };
    for (const Case& c : cases) {
        timeline.setCurrentSec(2.5f);
        timeline.setWorkAreaStart(1.0f);
        hover(header()->viewport(), {kNameWidth + 300, 5});
        const QPoint at(kNameWidth + 210 + c.offsetFromStart, 5);
        press(header()->viewport(), at);
        EXPECT_EQ(header()->dragMode(), c.mode) << c.offsetFromStart;
        EXPECT_FLOAT_EQ(timeline.currentSec(), c.currentAfterPress) << c.offsetFromStart;
        EXPECT_FLOAT_EQ(timeline.workAreaStart(), 1.0f);
        release(header()->viewport(), at);
    }

    // Dragging the start marker to x 260: (250 * 0.005) = 1.25 s, frame 37.5 rounds up to 38.
    timeline.setWorkAreaStart(1.0f);
    hover(header()->viewport(), {kNameWidth + 300, 5});
    press(header()->viewport(), {kNameWidth + 205, 5});
    drag(header()->viewport(), {kNameWidth + 260, 5});
    EXPECT_FLOAT_EQ(timeline.workAreaStart(), 38.0f / 30.0f);
    EXPECT_EQ(header()->tipLabel()->text(), "Start: 1.267 s\nEnd: 3.000 s");
    release(header()->viewport(), {kNameWidth + 260, 5});

    // With the stored end at -1 the end marker stands at the timeline's end, 3 s (x 610).
    timeline.setUnit(1);
    hover(header()->viewport(), {kNameWidth + 300, 5});
    press(header()->viewport(), {kNameWidth + 615, 5});
    EXPECT_EQ(header()->dragMode(), VTimelineTreeHeaderView::WorkAreaEndDrag);
    drag(header()->viewport(), {kNameWidth + 510, 5});
    EXPECT_FLOAT_EQ(timeline.workAreaEnd(), 2.5f);
    EXPECT_EQ(header()->tipLabel()->text(), "Start: 38\nEnd: 75");
    release(header()->viewport(), {kNameWidth + 510, 5});
}

TEST_F(TimelineRuler, TheBorderZoneResizesTheNameColumnAndChangesNoTime)
{
    buildScene({{"Slide", 0.0f, 3.0f}});
    timeline.setCurrentSec(1.0f);
    const int before = header()->sectionSize(0);
    hover(header()->viewport(), {kNameWidth + 300, 5});
    press(header()->viewport(), {kNameWidth, 5});
    drag(header()->viewport(), {kNameWidth + 40, 5});
    release(header()->viewport(), {kNameWidth + 40, 5});
    EXPECT_EQ(header()->sectionSize(0), before + 40);
    EXPECT_FLOAT_EQ(timeline.currentSec(), 1.0f);
    EXPECT_FLOAT_EQ(timeline.workAreaStart(), 0.0f);
    EXPECT_EQ(header()->dragMode(), VTimelineTreeHeaderView::NoDrag);
}

} // namespace
