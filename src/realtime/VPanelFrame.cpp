/*
 * Paints the thin outline of a floating panel and supplies its button icons, falling back to a
 * tick or cross drawn in code when the resource has no picture.
 */
#include "VPanelFrame.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

void paintPanelFrame(QWidget* panel)
{
    QPainter painter(panel);
    painter.setPen(QPen(QColor(Qt::lightGray), 1));
    painter.drawRect(QRect(QPoint(1, 1), QPoint(panel->width() - 2, panel->height() - 2)));
}

QIcon panelButtonIcon(const char* path, bool tick)
{
    QIcon icon(QString::fromLatin1(path));
    // An icon made from a missing file is still not null, so the test asks for its sizes, which
    // are then empty.
    if (!icon.availableSizes().isEmpty())
        return icon;
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined pixels; without the fill they would show around the strokes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tick ? QColor(40, 140, 40) : QColor(170, 40, 40), 2.5));
    if (tick) {
        painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pixmap);
}
