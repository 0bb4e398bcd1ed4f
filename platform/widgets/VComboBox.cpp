/*
 * Leaves wheel events unaccepted, which makes Qt offer them to the parent.
 */
#include "VComboBox.h"

#include <QWheelEvent>

VComboBox::VComboBox(QWidget* parent) : QComboBox(parent) {}

void VComboBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
