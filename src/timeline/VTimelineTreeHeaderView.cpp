/*
 * Draws a time ruler in the second section of a two-column tree header and lets the mouse drag the
 * current time and both ends of the work area on it. Times and the zoom factor live in the
 * context: painting turns them into pixels, and the mouse handlers turn pixels back into snapped
 * times and write them there. A press chooses the drag mode, moves act on it while the button is
 * down, and the first move after the release clears it. Presses on the border between the columns
 * go to QHeaderView, so resizing still works.
 */
#include "VTimelineTreeHeaderView.h"

#include "VTimelineAxis.h"
#include "VTimelineContext.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// The border between the name column and the ruler, in ruler pixels.
constexpr int kBorderLeft = -3;
// A ruler pixel of -4 or less belongs to the name column, -3 to 4 to the border, and 5 or more to
// the ruler.
constexpr int kBorderRight = 4;
const QColor kWorkAreaColor(59, 117, 186, 255);

// Seconds between two labels: one more per 0.01 seconds per pixel.
int labelStep(float secsPerPixel)
{
    return int(secsPerPixel * 1000.0f / 10.0f + 1.0f);
}

} // namespace

VTimelineTreeHeaderView::VTimelineTreeHeaderView(VTimelineContext* context)
    : QHeaderView(Qt::Horizontal), context(context)
{
    setStretchLastSection(true);
    setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setSectionsMovable(false);
    setSortIndicatorShown(false);
    connect(this, &QHeaderView::sectionResized, this, &VTimelineTreeHeaderView::onSectionResized);

    // The header is the parent and so deletes the tip, but the Tool flag makes it a window of its
    // own that can reach beyond the header.
    tip = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    auto* layout = new QVBoxLayout(tip);
    layout->setContentsMargins(3, 3, 3, 3);
    label = new QLabel(tip);
    layout->addWidget(label);
}

VTimelineTreeHeaderView::~VTimelineTreeHeaderView() = default;

// The ruler's width follows from section 1 alone; listeners of the context hear of a new width
// through this signal.
void VTimelineTreeHeaderView::onSectionResized(int logicalIndex, int, int newSize)
{
    if (logicalIndex == 1)
        emit context->timelineWidthChanged(newSize);
}

// Zero is the left edge of the ruler; positions in the name column come out negative.
int VTimelineTreeHeaderView::rulerX(const QMouseEvent* event) const
{
    return int(event->position().x()) - sectionSize(0);
}

float VTimelineTreeHeaderView::snappedTimeAt(int rulerPixel) const
{
    return timelineSnapped(*context, timelineTimeAt(*context, rulerPixel));
}

// ---------------------------------------------------------------- painting

void VTimelineTreeHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class may leave pen, font or other state changed, so its painting is enclosed in
    // its own save and restore.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 1)
        return;

    const int h = rect.height();
    painter->save();
    QFont font = painter->font();
    font.setPointSize(7);
    painter->setFont(font);
    // From here x = 0 is the ruler's left edge, so the results of timelineX can be drawn as they
    // are.
    painter->translate(rect.topLeft());
    paintTicks(*painter);
    paintLabels(*painter);

    const int cx = timelineX(*context, context->currentSec());
    if (cx > 0) {
        painter->setPen(Qt::darkGray);
        painter->drawLine(cx, 0, cx, h);
    }
    paintWorkArea(*painter, h);
    painter->restore();
}

// Draws a tick per frame while the label step is 1, that is below 0.01 seconds per pixel, and a
// longer tick per second otherwise. width() includes the name column, so the range runs past the
// ruler's right edge.
void VTimelineTreeHeaderView::paintTicks(QPainter& painter) const
{
    const float spp = context->secsPerPixel();
    painter.setPen(Qt::gray);
    if (labelStep(spp) == 1) {
        const int frames = context->timeToFrame(float(width()) * spp);
        const int first = context->timeToFrame(context->timelineOffset());
        for (int i = first; i < first + frames; ++i) {
            const int x = timelineX(*context, context->frameToTime(i).seconds());
            painter.drawLine(x, 15, x, 18);
        }
        return;
    }
    const int visible = int(std::ceil(float(width()) * spp));
    const int first = int(std::ceil(context->timelineOffset()));
    for (int s = first; s < first + visible; ++s) {
        const int x = timelineX(*context, float(s));
        painter.drawLine(x, 13, x, 18);
    }
}

// Starts at the first whole second in view and advances by the label step: at 0.025 seconds per
// pixel, a width of 800 and no offset, it labels 0, 3, 6 and so on up to 18.
void VTimelineTreeHeaderView::paintLabels(QPainter& painter) const
{
    const float spp = context->secsPerPixel();
    const int visible = int(std::ceil(float(width()) * spp));
    const int first = int(std::ceil(context->timelineOffset()));
    const int step = labelStep(spp);
    painter.setPen(Qt::darkGray);
    for (int s = first; s < first + visible; s += step) {
        const int x = timelineX(*context, float(s));
        painter.drawText(QRect(x - 25, -2, 50, 20), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::number(s) + QLatin1Char('s'));
        painter.drawLine(x, 13, x, 18);
    }
}

void VTimelineTreeHeaderView::paintWorkArea(QPainter& painter, int h) const
{
    // A triangle with its upright side at x = 0 and its tip 6 pixels to the left, used as is for
    // the start and mirrored for the end.
    QPainterPath marker;
    marker.moveTo(0, h - 14);
    marker.lineTo(0, h - 2);
    marker.lineTo(-6, h - 8);
    marker.closeSubpath();

    painter.setPen(kWorkAreaColor);
    const int sx = timelineX(*context, context->workAreaStart());
    const int ex = timelineX(*context, context->effectiveWorkAreaEnd());
    const QTransform origin = painter.transform();
    // The shift happens even when the start marker is not drawn, because the later one by ex - sx
    // builds on it: with sx = 100 and ex = 300 it adds 200.
    painter.translate(sx, 0);
    if (sx > 0) {
        painter.fillPath(marker, kWorkAreaColor);
        painter.drawLine(0, 0, 0, h);
    }
    painter.translate(ex - sx, 0);
    painter.scale(-1, 1);
    painter.fillPath(marker, kWorkAreaColor);
    painter.drawLine(0, 0, 0, h);
    painter.setTransform(origin);
}

// ---------------------------------------------------------------- the mouse

void VTimelineTreeHeaderView::mousePressEvent(QMouseEvent* event)
{
    pressed = true;
    const int d = rulerX(event);
    if (mode == NoDrag) {
        if (d <= kBorderLeft - 1)
            return;
        if (d <= kBorderRight) {
            QHeaderView::mousePressEvent(event);
            return;
        }
    }
    if (d <= kBorderLeft - 1)
        return;

    // The hit ranges follow the drawn markers, 7 pixels on the triangle's side and 2 on the other.
    // Where they overlap the later test wins, so the end beats the start and the current time
    // beats both.
    const int sx = timelineX(*context, context->workAreaStart());
    const int ex = timelineX(*context, context->effectiveWorkAreaEnd());
    const int cx = timelineX(*context, context->currentSec());
    bool markerHit = false;
    if (d >= sx - 7 && d <= sx + 2) {
        mode = WorkAreaStartDrag;
        markerHit = true;
    }
    if (d >= ex - 2 && d <= ex + 7) {
        mode = WorkAreaEndDrag;
        markerHit = true;
    }
    if (d >= cx - 2 && d <= cx + 2)
        mode = CurrentTimeDrag;
    // A press on free ruler space moves the current time there at once, by running the move
    // handler with the new mode.
    if (mode == NoDrag) {
        mode = CurrentTimeDrag;
        mouseMoveEvent(event);
    }
    setCursor(mode == CurrentTimeDrag ? Qt::SizeHorCursor : Qt::ClosedHandCursor);
    if (markerHit)
        showWorkAreaTip();
    // The base class receives a move rather than a press, so it does not start a section press of
    // its own.
    QHeaderView::mouseMoveEvent(event);
}

void VTimelineTreeHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed || mode == NoDrag) {
        if (!pressed)
            mode = NoDrag;
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    // Pixels are snapped before they reach the context, so all three drags land on the same time
    // grid.
    const float t = snappedTimeAt(rulerX(event));
    switch (mode) {
    case WorkAreaStartDrag:
        context->setWorkAreaStart(t);
        viewport()->update();
        showWorkAreaTip();
        break;
    case WorkAreaEndDrag:
        context->setWorkAreaEnd(t);
        viewport()->update();
        showWorkAreaTip();
        break;
    case CurrentTimeDrag:
        context->setCurrentSec(t);
        break;
    default:
        mode = NoDrag;
        QHeaderView::mouseMoveEvent(event);
    }
}

void VTimelineTreeHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    const int d = rulerX(event);
    if (d <= kBorderLeft - 1)
        return;
    if (d <= kBorderRight) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // The mode still tells which drag is ending, as it is cleared only by the next move without a
    // pressed button.
    setCursor(mode == CurrentTimeDrag ? Qt::SizeHorCursor : Qt::OpenHandCursor);
    tip->hide();
    QHeaderView::mouseReleaseEvent(event);
}

// Unit 0 shows seconds with three decimals and unit 1 shows frames; any other unit leaves the
// previous text.
void VTimelineTreeHeaderView::showWorkAreaTip()
{
    const float start = context->workAreaStart();
    const float end = context->effectiveWorkAreaEnd();
    if (context->unit() == 0)
        label->setText(tr("Start: %1 s\nEnd: %2 s").arg(start, 0, 'f', 3).arg(end, 0, 'f', 3));
    else if (context->unit() == 1)
        label->setText(
            tr("Start: %1\nEnd: %2").arg(context->timeToFrame(start)).arg(context->timeToFrame(end)));
    tip->move(QCursor::pos() + QPoint(10, 10));
    tip->show();
}
