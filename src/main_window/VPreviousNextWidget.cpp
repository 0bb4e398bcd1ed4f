/*
 * Keeps one piece of state, the part under the pointer, and uses it for both painting and
 * clicking. Mouse moves are turned into a part by partAt() and stored by setHoverPart(); leaving
 * the widget clears it. A press emits the signal of the stored part and does not test its own
 * position.
 */
#include "VPreviousNextWidget.h"

#include <QMouseEvent>
#include <QPainter>

VPreviousNextWidget::VPreviousNextWidget(const char* centrePicture)
    : previousPixmap(QStringLiteral(":ui/toolbar/previous_arrow_inactive.png")),
      previousHoverPixmap(QStringLiteral(":ui/toolbar/previous_arrow_hover.png")),
      nextPixmap(QStringLiteral(":ui/toolbar/next_icon_inactive.png")),
      nextHoverPixmap(QStringLiteral(":ui/toolbar/next_icon_hover.png")),
      centrePixmap(QString::fromLocal8Bit(centrePicture))
{
    // The 14 pixels are the gaps paintEvent() leaves: 4 + 3 + 3 + 4. With 10-pixel arrows and a
    // 20-pixel centre the width is 54 and the pictures start at 4, 17 and 40.
    setFixedWidth(centrePixmap.width() + nextPixmap.width() + previousPixmap.width() + 14);
    setFixedHeight(centrePixmap.height() + 2);
    setAutoFillBackground(false);
    // Without tracking, moves arrive only while a button is held, and hovering would never set the
    // part.
    setAttribute(Qt::WA_MouseTracking);
}

int VPreviousNextWidget::partAt(const QPoint& position) const
{
    const int x = position.x();
    const int y = position.y();
    const bool inRows = y >= 0 && y <= height() - 2;
    if (inRows && x >= 2 && x <= previousPixmap.width() + 7)
        return PreviousPart;
    if (inRows && x >= width() - nextPixmap.width() - 8)
        return NextPart;
    return NoPart;
}

void VPreviousNextWidget::setHoverPart(int part)
{
    if (part == hoverPart)
        return;
    hoverPart = part;
    update();
}

void VPreviousNextWidget::mouseMoveEvent(QMouseEvent* event)
{
    setHoverPart(partAt(event->position().toPoint()));
}

void VPreviousNextWidget::leaveEvent(QEvent*)
{
    setHoverPart(NoPart);
}

void VPreviousNextWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (hoverPart == PreviousPart)
        emit previousClicked();
    else if (hoverPart == NextPart)
        emit nextClicked();
}

void VPreviousNextWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap& previous = hoverPart == PreviousPart ? previousHoverPixmap : previousPixmap;
    const QPixmap& next = hoverPart == NextPart ? nextHoverPixmap : nextPixmap;
    const int h = height();
    painter.drawPixmap(4, (h - previous.height()) / 2, previous);
    painter.drawPixmap(previous.width() + 7, (h - centrePixmap.height()) / 2, centrePixmap);
    painter.drawPixmap(previous.width() + centrePixmap.width() + 10, (h - next.height()) / 2, next);
}
