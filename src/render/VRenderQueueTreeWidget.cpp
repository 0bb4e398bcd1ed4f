/*
 * Turns mouse movement over the list into requests to show and hide a tool tip. mouseMoveEvent
 * hands the position to hoverAt, which remembers the item and starts the show timer; its timeout
 * asks for the tip and starts the hide timer. The remembered item is a plain pointer shared by
 * these steps, so it is cleared whenever rows are about to go.
 */
#include "VRenderQueueTreeWidget.h"

#include <QMouseEvent>
#include <QTimer>

VRenderQueueTreeWidget::VRenderQueueTreeWidget(QWidget* parent, QTimer* showTimer, QTimer* hideTimer)
    : QTreeWidget(parent), showTimer(showTimer ? showTimer : new QTimer(this)),
      hideTimer(hideTimer ? hideTimer : new QTimer(this))
{
    this->showTimer->setSingleShot(true);
    this->hideTimer->setSingleShot(true);
    connect(this->showTimer, &QTimer::timeout, this, &VRenderQueueTreeWidget::showToolTipTimeout);
    connect(this->hideTimer, &QTimer::timeout, this, &VRenderQueueTreeWidget::hideToolTip);
    // The items die with the list; the hovered one must not outlive them.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { hovered = nullptr; });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { hovered = nullptr; });
}

VRenderQueueTreeWidget::~VRenderQueueTreeWidget()
{
    // The base class clears its rows after this part is gone: nothing may call back into it.
    disconnect(model(), nullptr, this, nullptr);
}

void VRenderQueueTreeWidget::hoverAt(const QPoint& position)
{
    QTreeWidgetItem* item = itemAt(position);
    if (!item) {
        showTimer->stop();
        hovered = nullptr;
        emit hideToolTip();
        hideTimer->stop();
        return;
    }
    // Moving within one item does not restart the timer, so the 200 ms count from entering it.
    if (item != hovered) {
        hovered = item;
        showTimer->start(200);
    }
}

void VRenderQueueTreeWidget::showToolTipTimeout()
{
    showTimer->stop();
    if (!hovered)
        return;
    emit showToolTip(hovered);
    hideTimer->start(4000);
}

void VRenderQueueTreeWidget::enterEvent(QEnterEvent* event)
{
    // Without tracking, Qt reports moves only while a button is pressed.
    setMouseTracking(true);
    QTreeWidget::enterEvent(event);
}

void VRenderQueueTreeWidget::leaveEvent(QEvent* event)
{
    emit hideToolTip();
    showTimer->stop();
    hideTimer->stop();
    setMouseTracking(false);
    hovered = nullptr;
    QTreeWidget::leaveEvent(event);
}

void VRenderQueueTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    hoverAt(event->position().toPoint());
}
