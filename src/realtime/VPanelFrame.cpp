#include "VPanelFrame.h"

#include <QPainter>
#include <QWidget>

void paintPanelFrame(QWidget* panel)
{
    QPainter painter(panel);
    painter.setPen(QPen(QColor(Qt::lightGray), 1));
    painter.drawRect(QRect(QPoint(1, 1), QPoint(panel->width() - 2, panel->height() - 2)));
}
