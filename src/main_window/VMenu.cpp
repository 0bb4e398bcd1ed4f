/*
 * Turns pointer moves into tooltip signals, with one showTooltip() for each newly reached entry;
 * leaving or hiding the menu forgets the entry, so coming back to it reports it again.
 */
#include "VMenu.h"

#include <QMouseEvent>

VMenu::VMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void VMenu::mouseMoveEvent(QMouseEvent* event)
{
    QMenu::mouseMoveEvent(event);
    QAction* action = actionAt(event->position().toPoint());
    if (!action) {
        // Every move over the margin says so again.
        hoveredAction = nullptr;
        emit hideTooltip();
    } else if (action != hoveredAction) {
        hoveredAction = action;
        emit showTooltip(action);
    }
}

void VMenu::leaveEvent(QEvent* event)
{
    QMenu::leaveEvent(event);
    hoveredAction = nullptr;
    emit hideTooltip();
}

// Hiding ends the tooltip without relying on a leave event.
void VMenu::hideEvent(QHideEvent* event)
{
    QMenu::hideEvent(event);
    hoveredAction = nullptr;
    emit hideTooltip();
}
