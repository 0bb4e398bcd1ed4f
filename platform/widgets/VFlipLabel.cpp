/*
 * Shows an arrow and the title as one text, and turns a left press and release inside it into
 * clicked(). A click leaves the arrow as it is: the owner must answer with setOpen(), which
 * rebuilds the text.
 */
#include "VFlipLabel.h"

#include <QMouseEvent>

VFlipLabel::VFlipLabel(const QString& title, QWidget* parent) : QLabel(parent), m_title(title)
{
    // Markup in a title is shown as typed, not rendered.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    showTitle();
}

void VFlipLabel::setOpen(bool open)
{
    m_open = open;
    showTitle();
}

void VFlipLabel::setTitle(const QString& title)
{
    m_title = title;
    showTitle();
}

void VFlipLabel::showTitle()
{
    setText((m_open ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + m_title);
}

void VFlipLabel::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button before the release cancels the click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void VFlipLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
