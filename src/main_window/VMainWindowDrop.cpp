// The main window's drop slots: the central widget forwards the drags over its view here.
#include "VMainWindow.h"
#include "VMainWindowDrops.h"

#include <QDropEvent>

// These slots hold no drag state of their own. Each passes its arguments straight to dropHandler
// without a null check, so the handler has to exist before the first drag event arrives.
void VMainWindow::dragEnter(QDragEnterEvent* event, const QWidget* view)
{
    dropHandler->dragEnter(event, view);
}

void VMainWindow::dragMove(QDragMoveEvent* event, const QWidget* view)
{
    dropHandler->dragMove(event, view);
}

void VMainWindow::dragLeave(QDragLeaveEvent* event, const QWidget* view)
{
    dropHandler->dragLeave(event, view);
}

void VMainWindow::drop(QDropEvent* event, const QWidget* view)
{
    dropHandler->drop(event, view);
}

void VMainWindow::hoverColorMenu(QAction* action)
{
    dropHandler->hoverColorMenu(action);
}

// With abort false the drag is only forgotten and a running transfer is left alone.
void VMainWindow::resetCloudDrag(bool abort)
{
    dropHandler->resetCloudDrag(abort);
}

bool VMainWindow::canAcceptDrop(const QMimeData* data) const
{
    return dropHandler->canAcceptDrop(data);
}

// The position is in image pixels, as viewPosition computes it.
void VMainWindow::previewCloudObject(QPoint position)
{
    dropHandler->previewCloudObject(position);
}
