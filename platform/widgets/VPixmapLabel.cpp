/*
 * Paints a pixmap as large as the widget allows, enlarging it if need be.
 */
#include "VPixmapLabel.h"

#include <QPainter>

VPixmapLabel::VPixmapLabel(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), m_pixmap(pixmap) {}

void VPixmapLabel::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    // Lets the layout ask for the new size hint.
    updateGeometry();
    update();
}

QSize VPixmapLabel::sizeHint() const
{
    // In logical pixels: 200x200 at a pixel ratio of 2 hints 100x100.
    return m_pixmap.isNull() ? QSize(0, 0) : (m_pixmap.deviceIndependentSize().toSize());
}

void VPixmapLabel::paintEvent(QPaintEvent*)
{
    if (m_pixmap.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 200x100 pixmap in a 100x100 widget becomes 100x50, drawn at (0, 25).
    const QSize target = m_pixmap.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(r, m_pixmap);
}
