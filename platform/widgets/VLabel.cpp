/*
 * Adds a click signal to QLabel. The base handlers still run, so the label's links and text
 * selection keep working.
 */
#include "VLabel.h"

#include <QMouseEvent>

VLabel::VLabel(QWidget* parent) : QLabel(parent) {}

VLabel::VLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void VLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void VLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The press is forgotten and the base handler done before the signal goes out.
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (clicked)
        emit click();
}
