/*
 * Turns mouse drags around the centre into changes of an angle, and paints that angle as a pointer
 * with a rounded number inside. A press records a starting screen angle, each move adds the angle
 * swept since the previous event through setValue(), and a release ends the drag. Since only
 * differences count, a press alone changes nothing and the drag may start anywhere on the dial.
 */
#include "VDialWidget.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace
{

double wrapDegrees(double v)
{
    // fmod keeps the sign of its first argument: 370 becomes 10, while -30 stays -30 and is then
    // lifted to 330.
    v = std::fmod(v, 360.0);
    return v < 0 ? v + 360.0 : v;
}

} // namespace

VDialWidget::VDialWidget(bool wrap, QWidget* parent) : QWidget(parent), m_wrap(wrap)
{
    setMinimumSize(32, 32);
}

void VDialWidget::setValue(double value)
{
    // NaN or infinity must not get in, because each drag adds to the stored value and could never
    // bring it back.
    if (!std::isfinite(value))
        return;
    m_value = m_wrap ? wrapDegrees(value) : value;
    update();
}

void VDialWidget::setBackward(bool backward)
{
    m_backward = backward;
    update();
}

void VDialWidget::setShowAbsolute(bool absolute)
{
    m_showAbsolute = absolute;
    update();
}

double VDialWidget::shownAngle() const
{
    return m_showAbsolute ? std::abs(m_value) : m_value;
}

double VDialWidget::angleAt(const QPointF& pos) const
{
    // Screen angle, clockwise from twelve o'clock, in degrees.
    const QPointF d = pos - QRectF(rect()).center();
    // Screen y grows downwards, hence -d.y(). A point right of the centre gives 90, one to the
    // left -90.
    return std::atan2(d.x(), -d.y()) * 180.0 / std::numbers::pi;
}

void VDialWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_lastAngle = angleAt(event->position());
}

void VDialWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const double angle = angleAt(event->position());
    // From 170 to -170 the difference is -340, which becomes a sweep of 20.
    double swept = angle - m_lastAngle;
    // Crossing twelve o'clock jumps by a full turn; take the short way round.
    if (swept > 180)
        swept -= 360;
    else if (swept < -180)
        swept += 360;
    m_lastAngle = angle;
    if (swept == 0)
        return;
    // setValue() may wrap the sum, so the signal carries m_value: 350 plus a sweep of 20 reports
    // 10 on a wrapping dial.
    setValue(m_value + (m_backward ? -swept : swept));
    emit valueChanged(m_value);
}

void VDialWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void VDialWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 2.0;
    const QRectF face(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    p.setPen(QPen(palette().color(QPalette::Mid), 1.0));
    p.setBrush(palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
    p.drawEllipse(face);

    // The pointer turns clockwise for positive angles, counter-clockwise when backward.
    const double shown = shownAngle() * (m_backward ? -1.0 : 1.0);
    const double radians = shown * std::numbers::pi / 180.0;
    const QPointF centre = face.center();
    const QPointF tip = centre + QPointF(std::sin(radians), -std::cos(radians)) * (side / 2 - 3);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2.0, Qt::SolidLine, Qt::RoundCap));
    // The line starts at 55% of the radius used for the tip, which leaves the middle free for the
    // number.
    p.drawLine(centre + (tip - centre) * 0.55, tip);

    QFont small = font();
    small.setPointSizeF(std::max(6.0, side / 6.0));
    p.setFont(small);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(face, Qt::AlignCenter, QLocale::c().toString(shownAngle(), 'f', 0) + QChar(0x00B0));
}
