/*
 * Paints one row's bar or event circle and turns mouse moves over it into new times. Moving
 * without a drag lets hover() choose the drag mode; a press then records the pointer's pixel and
 * the time it stands for, and later moves turn the pixel distance from there into a time. The drag
 * methods limit that time, write it to the bar and, when several are selected, to the others, and
 * announce each change through the shared context. The context's update signal in turn repaints
 * the row. The mode outlives the release, so the next press can use it without another hover.
 */
#include "VTimelineEditor.h"

#include "VContext.h"
#include "VRenderContext.h"
#include "VTimelineAxis.h"
#include "VTimelineContext.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// How close a start must be to 0 to count as standing there.
constexpr float kAtZero = 1e-5f;
// Edges never meet: the dragged one stops this far from the other.
constexpr float kEdgeGap = 0.001f;
// The grab zone around an edge, and around an event's centre.
constexpr int kEdgeZone = 2;
constexpr int kEventZone = 10;

} // namespace

VTimelineEditor::VTimelineEditor(QTreeView* tree, VTimeline* bar, VTimelineContext* context)
    : context(context), bar(bar), tree(tree)
{
    // Without tracking, move events come only while a button is held, and hover() could not choose
    // the mode before the press.
    setMouseTracking(true);
    setAutoFillBackground(true);
    connect(context, &VTimelineContext::timelineUpdated, this, &VTimelineEditor::timelineUpdated);

    // The Tool flag makes the tip a window of its own, so the row does not clip it; as a child it
    // is still deleted with the editor.
    tip = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    auto* layout = new QVBoxLayout(tip);
    layout->setContentsMargins(3, 3, 3, 3);
    label = new QLabel(tip);
    layout->addWidget(label);
}

VTimelineEditor::~VTimelineEditor() = default;

void VTimelineEditor::timelineUpdated(VTimeline* updated)
{
    // The signal reaches the editors of other rows too, so each one repaints for its own bar only.
    if (updated == bar)
        update();
}

bool VTimelineEditor::isSelected() const
{
    return context->selection().contains(bar);
}

// ---------------------------------------------------------------- painting

void VTimelineEditor::paintEvent(QPaintEvent*)
{
    VContext* application = context->applicationContext();
    VRenderContext* render = application ? application->renderContext() : nullptr;
    if (!render || !render->apiActive())
        return;
    QPainter painter(this);
    paintBar(painter, rect());
}

void VTimelineEditor::paintBar(QPainter& painter, const QRect& rect)
{
    // Each editor paints with its own height: a height kept from the first editor ever painted
    // would keep the size of one painted before the view laid it out.
    barHeight = rect.height();
    const float spp = context->secsPerPixel();
    const float off = context->timelineOffset();
    // Same rounding as timelineX(): truncated after the 10 pixels are added, while the bar below
    // truncates the quotient first.
    const int cx = int(10.0f + (context->currentSec() - off) / spp);
    const int bx = timelinePaintX(*context, bar->start().seconds());
    const QColor c = bar->color();
    const bool selected = isSelected();

    if (selected)
        painter.fillRect(rect, QColor(QStringLiteral("#E0E0E0")));
    if (bar->isInstantaneous())
        paintInstant(painter, c, bx, selected);
    else
        paintDuration(painter, rect, c, bx, selected);

    painter.setPen(QColor(QStringLiteral("#F0F0F0")));
    painter.drawLine(0, rect.bottom(), rect.right(), rect.bottom());
    // A current time scrolled out past the left edge gives no line. It is drawn last so that it
    // stays visible over the bar.
    if (cx > 0) {
        painter.setPen(Qt::darkGray);
        painter.drawLine(cx, 0, cx, barHeight);
    }
}

void VTimelineEditor::paintInstant(QPainter& painter, const QColor& c, int bx, bool selected)
{
    const QBrush saved = painter.brush();
    const double d = barHeight - 4;
    // The circle is centred on the event's time: at a height of 24 it is 20 wide, from bx - 10 to
    // bx + 10, and starts at y = 1.
    const QRectF circle(bx - d / 2, 1, d, d);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(c, Qt::SolidPattern));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(circle);
    painter.setPen(c.lighter(120));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: 720 is
    // 45 degrees and 2880 a half turn. The light arc thus covers the upper left, and the dark one,
    // from 225 degrees, the lower right.
    painter.drawArc(circle, 720, 2880);
    painter.setPen(c.darker(250));
    painter.drawArc(circle, 3600, 2880);
    if (selected) {
        painter.setBrush(QBrush(c.darker(160), Qt::Dense6Pattern));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(circle);
        painter.setBrush(saved);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void VTimelineEditor::paintDuration(QPainter& painter, const QRect& rect, const QColor& c, int bx,
                                    bool selected)
{
    const int h = barHeight;
    const int w = int((bar->end().seconds() - bar->start().seconds()) / context->secsPerPixel());
    // The last pixel that belongs to the bar: 2 s at 0.25 s per pixel are 8 pixels, so a bar from
    // 20 ends at 27. The rectangle below includes both its corners.
    const int xr = bx + w - 1;
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0.0, c.lighter(120));
    shade.setColorAt(0.5, c);
    shade.setColorAt(1.0, c.darker(120));
    shade.setSpread(QGradient::RepeatSpread);
    const QRect body(QPoint(bx, 0), QPoint(xr, h - 1));
    painter.fillRect(body, shade);
    if (selected)
        painter.fillRect(body, QBrush(c.darker(120), Qt::Dense6Pattern));

    painter.setPen(c.darker(200));
    painter.drawLine(xr, 0, xr, h - 2);
    painter.drawLine(bx, h - 2, xr, h - 2);
    painter.setPen(c.lighter(150));
    painter.drawLine(bx, 0, xr, 0);
    painter.drawLine(bx, 0, bx, h - 2);

    // Fades the last 10 pixels of the column to white, over the bar, so a bar that runs on past
    // the column fades out instead of ending hard.
    const int width = rect.width();
    QLinearGradient fade(width - 10, 0, width, 0);
    fade.setColorAt(0.0, Qt::transparent);
    fade.setColorAt(1.0, Qt::white);
    painter.fillRect(QRect(QPoint(width - 10, 0), QPoint(width - 1, h - 1)), fade);
}

// ---------------------------------------------------------------- the mouse

void VTimelineEditor::hover(int x)
{
    mode = NoDrag;
    const int sx = timelineX(*context, bar->start().seconds());
    const int ex = timelineX(*context, bar->end().seconds());
    const bool instant = bar->isInstantaneous();
    if (bar->isEditable()) {
        // An event has no width to grab, so its zone reaches 10 pixels to both sides of its time.
        if (instant ? (x >= sx - kEventZone && x <= sx + kEventZone) : (x >= sx && x <= ex))
            mode = MoveDrag;
    }
    if (!bar->isLocked() && !instant) {
        // Runs after the body test because the edge zones overlap the body and must win. With
        // edges at 100 and 200, 98 to 102 drags the start, 198 to 202 the end and 103 to 197 the
        // whole bar. Where a very short bar's zones overlap, the start wins.
        if (x >= sx - kEdgeZone && x <= sx + kEdgeZone)
            mode = StartEdgeDrag;
        else if (x >= ex - kEdgeZone && x <= ex + kEdgeZone)
            mode = EndEdgeDrag;
    }
    switch (mode) {
    case NoDrag:
        setCursor(Qt::ArrowCursor);
        break;
    case MoveDrag:
        setCursor(Qt::OpenHandCursor);
        break;
    default:
        setCursor(Qt::SizeHorCursor);
    }
}

void VTimelineEditor::mousePressEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    const int sx = timelineX(*context, bar->start().seconds());
    const int ex = timelineX(*context, bar->end().seconds());
    // The same outer limits as in hover(), so a press beside the bar neither selects it nor starts
    // a drag.
    if (bar->isInstantaneous() ? (x < sx - kEventZone || x > sx + kEventZone)
                               : (x < sx - kEdgeZone || x > ex + kEdgeZone))
        return;
    dragging = true;
    pressX = x;
    // The time that belongs to pressX: the end for an end drag, the start for the other modes. The
    // moves add the pointer's distance to it.
    pressTime = (mode == EndEdgeDrag ? bar->end() : bar->start()).seconds();
    if (!isSelected())
        context->setSelectedTimeline(bar);
    showTip();
}

void VTimelineEditor::autoScroll(int x)
{
    const int margin = tree ? tree->autoScrollMargin() : 16;
    const int columnWidth = tree ? tree->columnWidth(1) : width();
    int shift = 0;
    if (x + margin > columnWidth)
        shift = margin;
    else if (x < margin)
        shift = -margin;
    if (shift == 0)
        return;
    context->setTimelineOffset(context->timelineOffset() + float(shift) * context->secsPerPixel());
    // Anchors the drag anew, shift pixels behind the pointer, so the next time computed is the
    // bar's present time plus the scrolled distance. With a margin of 16, each move event in the
    // margin carries the bar on by 16 pixels' worth of time, in step with the axis.
    pressX = x - shift;
    pressTime = (mode == EndEdgeDrag ? bar->end() : bar->start()).seconds();
}

void VTimelineEditor::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (!dragging || mode == NoDrag) {
        hover(x);
        return;
    }
    autoScroll(x);
    // Measured from the press, not from the last event, so rounding does not add up. Pressed at
    // 100 on a start of 1 s, a pointer at 108 with 0.25 s per pixel gives 3 s.
    const float t = float(x - pressX) * context->secsPerPixel() + pressTime;
    float s = timelineSnapped(*context, t);
    // Rounds to the nearest whole second, halves upwards: 2.4 becomes 2 and 2.5 becomes 3.
    if (event->modifiers() & Qt::ShiftModifier)
        s = std::floor(s + 0.5f);
    const QList<VTimeline*>& selection = context->selection();
    // The others follow only if the dragged bar is itself selected.
    const bool multi = selection.size() >= 2 && selection.contains(bar);
    switch (mode) {
    case StartEdgeDrag:
        dragStartEdge(s, multi);
        break;
    case EndEdgeDrag:
        dragEndEdge(s, multi);
        break;
    case MoveDrag:
        dragMove(t, s, multi);
        break;
    default:
        hover(x);
    }
}

void VTimelineEditor::dragStartEdge(float s, bool multi)
{
    // The limit at the end is applied last: with the end at 2 s, a pointer at 2.5 s gives 1.999 s.
    const float n = std::min(std::max(s, 0.0f), bar->end().seconds() - kEdgeGap);
    if (multi) {
        // Positive when the edge goes left. It must be taken before the bar gets its new start, or
        // it would be 0 and the others would stay.
        const float delta = bar->start().seconds() - n;
        for (VTimeline* other : context->selection())
            if (other && other != bar) {
                other->setStartFrame(
                    std::max(timelineSnapped(*context, other->start().seconds() - delta), 0.0f));
                emit context->timelineChanged(other);
            }
    }
    bar->setStartFrame(n);
    emit context->timelineChanged(bar);
    showTip();
}

void VTimelineEditor::dragEndEdge(float s, bool multi)
{
    // Mirror of the start edge: with the start at 1 s, a pointer at 0.5 s gives 1.001 s.
    const float n = std::max(std::max(s, 0.0f), bar->start().seconds() + kEdgeGap);
    if (multi) {
        const float delta = bar->end().seconds() - n;
        for (VTimeline* other : context->selection())
            if (other && other != bar) {
                other->setEndFrame(std::max(timelineSnapped(*context, other->end().seconds() - delta), 0.0f));
                emit context->timelineChanged(other);
            }
    }
    bar->setEndFrame(n);
    emit context->timelineChanged(bar);
    showTip();
}

void VTimelineEditor::dragMove(float t, float s, bool multi)
{
    // The group gets the unsnapped distance, because moveSelection() snaps each bar by itself; a
    // single bar takes the snapped time.
    if (multi)
        moveSelection(bar->start().seconds() - t);
    else
        bar->setStart(std::max(s, 0.0f));
    emit context->timelineChanged(bar);
    showTip();
    update();
}

// Moves every selected bar by delta on the frame grid; a bar standing at 0 blocks moves to the
// left, and a move that would take the earliest bar below 0 lands it at 0, keeping distances.
void VTimelineEditor::moveSelection(float delta)
{
    // A copy, so the loops do not depend on what the slots called below do to the context's list.
    const QList<VTimeline*> selection = context->selection();
    VTimeline* earliest = nullptr;
    float earliestStart = 0.0f;
    for (VTimeline* b : selection) {
        if (!b)
            continue;
        const float a = timelineSnapped(*context, b->start().seconds());
        const float moved = timelineSnapped(*context, b->start().seconds() - delta);
        // Leaves before any bar was changed, so a blocked move moves none of them.
        if (std::fabs(a) < kAtZero && (moved < 0.0f || std::fabs(moved) < kAtZero))
            return;
        if (!earliest || a < earliestStart) {
            earliest = b;
            earliestStart = a;
        }
    }
    if (!earliest)
        return;
    // Read before the loop below, which also moves the earliest bar.
    const float c = timelineSnapped(*context, earliest->start().seconds());
    const float landed = timelineSnapped(*context, earliest->start().seconds() - delta);
    const bool clamp = landed < 0.0f || std::fabs(landed) < kAtZero;
    for (VTimeline* b : selection) {
        if (!b)
            continue;
        // Starts of 1 s and 3 s with a delta of 1.5 would put the first at -0.5, so they land at 0
        // and 2, still 2 s apart. A delta of 0.5 gives 0.5 and 2.5.
        const float start = clamp ? timelineSnapped(*context, b->start().seconds()) - c
                                  : std::max(timelineSnapped(*context, b->start().seconds() - delta), 0.0f);
        b->setStart(start);
        emit context->timelineChanged(b);
    }
}

void VTimelineEditor::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
    if (mode == MoveDrag)
        setCursor(Qt::OpenHandCursor);
    tip->hide();
    emit editingFinished();
}

void VTimelineEditor::mouseDoubleClickEvent(QMouseEvent*)
{
    // The override also keeps Qt from handling the second press of a double click as a normal
    // press, so it starts no drag.
    emit context->showSceneTree();
    context->setSelectedTimeline(bar);
}

void VTimelineEditor::showTip()
{
    const float start = bar->start().seconds();
    const float end = bar->end().seconds();
    const bool instant = bar->isInstantaneous();
    if (context->unit() == 0) {
        label->setText(instant ? tr("Event: %1 s").arg(start, 0, 'f', 3)
                               : tr("Start: %1 s\nEnd: %2 s\nDuration: %3 s")
                                     .arg(start, 0, 'f', 3)
                                     .arg(end, 0, 'f', 3)
                                     .arg(end - start, 0, 'f', 3));
    } else if (context->unit() == 1) {
        // The duration is the difference of the two frame numbers shown, so the three values
        // always agree: frames 30 and 75 give 45.
        const int first = context->timeToFrame(start);
        const int last = context->timeToFrame(end);
        label->setText(instant
                           ? tr("Event: %1").arg(start, 0, 'g', 6)
                           : tr("Start: %1\nEnd: %2\nDuration: %3").arg(first).arg(last).arg(last - first));
    }
    // The tip is a window, so it takes screen coordinates; the 10 pixels keep it from lying under
    // the pointer.
    tip->move(QCursor::pos() + QPoint(10, 10));
    tip->show();
}
