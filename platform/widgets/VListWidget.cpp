/*
 * Takes drops of any format and passes them on without adding items itself. The base drag handlers
 * are not called, as they would refuse formats the list's model doesn't know.
 */
#include "VListWidget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

VListWidget::VListWidget(QWidget* parent) : QListWidget(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

void VListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void VListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void VListWidget::dropEvent(QDropEvent* event)
{
    // A receiver must read the data during this call.
    emit gotDropData(event->mimeData());
    event->acceptProposedAction();
}
