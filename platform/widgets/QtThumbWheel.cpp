/*
 * Turns mouse drags and wheel notches into slider values and paints a cylinder to match. A press
 * records its position and the value at that moment; each move computes the value afresh from that
 * start, so rounding errors do not add up during a drag. Drag and wheel results both pass through
 * fitted(), which wraps or clamps them to the range. The ridges are placed from the current value,
 * so the picture follows however the value was set.
 */
#include "QtThumbWheel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

QtThumbWheel::QtThumbWheel(int min, int max, int pageStep, int value, Qt::Orientation orientation,
                           QWidget* parent)
    : QAbstractSlider(parent)
{
    setOrientation(orientation);
    // The range comes before the value, because QAbstractSlider clamps a new value to the range in
    // force.
    setRange(min, max);
    setPageStep(pageStep);
    setValue(value);
    setFocusPolicy(Qt::WheelFocus);
}

QSize QtThumbWheel::sizeHint() const
{
    return orientation() == Qt::Horizontal ? QSize(120, 16) : QSize(16, 120);
}

int QtThumbWheel::along(const QPointF& pos) const
{
    // Widget y grows downwards, so it is negated: with a positive ratio, dragging up raises the
    // value.
    return int(std::lround(orientation() == Qt::Horizontal ? pos.x() : -pos.y()));
}

int QtThumbWheel::fitted(qint64 v) const
{
    const qint64 lo = minimum(), hi = maximum();
    if (m_wraps && hi > lo) {
        // When wrapping, the maximum is the same place as the minimum: in a range of 0 to 360, 370
        // gives 10 and 360 gives 0. The remainder keeps the sign of its dividend, so -10 needs the
        // span added to become 350.
        const qint64 span = hi - lo;
        qint64 offset = (v - lo) % span;
        if (offset < 0)
            offset += span;
        return int(lo + offset);
    }
    return int(std::clamp(v, lo, hi));
}

void QtThumbWheel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPos = along(event->position());
    m_pressValue = value();
    setSliderDown(true);
}

void QtThumbWheel::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown())
        return;
    // Moves outside are skipped without ending the drag; back inside, it goes on from the same
    // start.
    if (m_limitedDrag && !rect().contains(event->position().toPoint()))
        return;
    const qint64 turned = std::llround((along(event->position()) - m_pressPos) * m_ratio);
    setSliderPosition(fitted(m_pressValue + turned));
}

void QtThumbWheel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isSliderDown())
        setSliderDown(false);
}

void QtThumbWheel::wheelEvent(QWheelEvent* event)
{
    // Qt counts 120 to a usual notch: 240 gives two single steps, while anything under 120 either
    // way leaves the event to the parent.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    setValue(fitted(qint64(value()) + qint64(notches) * singleStep()));
    event->accept();
}

void QtThumbWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient shade(horizontal ? r.topLeft() : r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
    const QColor base = palette().color(QPalette::Button);
    shade.setColorAt(0.0, base.darker(170));
    shade.setColorAt(0.5, base.lighter(115));
    shade.setColorAt(1.0, base.darker(170));
    p.fillRect(r, shade);

    // Ridges at fixed angles on the cylinder, projected onto its visible half.
    const double length = horizontal ? r.width() : r.height();
    // At ratio 1, a value change equal to the length in pixels is half a revolution.
    const double turn = (value() - minimum()) * m_ratio / std::max(1.0, length) * std::numbers::pi;
    constexpr int ridges = 24;
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < ridges; ++i) {
        const double angle = std::fmod(i * 2 * std::numbers::pi / ridges + turn, 2 * std::numbers::pi);
        if (angle > std::numbers::pi)
            continue; // behind the cylinder
        // Angle 0 lands on the left or top edge, a quarter turn in the middle and a half turn on
        // the far edge, so ridges crowd together towards both ends.
        const double at = (1 - std::cos(angle)) / 2 * length;
        p.setPen(QPen(base.darker(170 - int(50 * std::sin(angle))), 1.0)); // ridges facing us are lighter
        if (horizontal)
            p.drawLine(QPointF(r.left() + at, r.top() + 2), QPointF(r.left() + at, r.bottom() - 2));
        else
            p.drawLine(QPointF(r.left() + 2, r.top() + at), QPointF(r.right() - 2, r.top() + at));
    }
    p.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Dark));
    p.drawRect(r);
}
