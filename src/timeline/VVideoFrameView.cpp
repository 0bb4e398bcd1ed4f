/*
 * Keeps one image and paints it centred and scaled to fit.
 */
#include "VVideoFrameView.h"

#include <QPainter>

VVideoFrameView::VVideoFrameView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewVideo"));
    // Qt skips erasing the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VVideoFrameView::setFrame(const QImage& frame)
{
    shown = frame;
    update();
}

void VVideoFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (shown.isNull())
        return;
    QSize size = shown.size();
    // A 1920 x 1080 frame in a 400 x 400 widget becomes 400 x 225.
    size.scale(this->size(), Qt::KeepAspectRatio);
    QRect place(QPoint(), size);
    place.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, shown);
}
