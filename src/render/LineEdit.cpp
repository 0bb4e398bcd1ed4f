/*
 * Picks a style sheet from the enabled state, the text and the validator, and applies it on key
 * release, on show and when the widget is enabled or disabled.
 */
#include "LineEdit.h"

#include <QEvent>
#include <QValidator>

QString LineEdit::validityStyle() const
{
    if (!isEnabled())
        return QStringLiteral("QLineEdit { }");
    if (text().isEmpty())
        return QStringLiteral("QLineEdit { background: #DF0101; }");
    // validate() takes its arguments by non-const reference, so it works on a copy and the field
    // keeps its text.
    QString shown = text();
    int position = 0;
    if (!validator() || validator()->validate(shown, position) == QValidator::Acceptable)
        return QStringLiteral("QLineEdit { }");
    return QStringLiteral("QLineEdit { background: #F3F781; }");
}

void LineEdit::recolour()
{
    const QString style = validityStyle();
    // Setting a style sheet makes Qt restyle the widget, so an unchanged one is not set again.
    if (styleSheet() != style)
        setStyleSheet(style);
}

void LineEdit::keyReleaseEvent(QKeyEvent* event)
{
    recolour();
    QLineEdit::keyReleaseEvent(event);
}

void LineEdit::showEvent(QShowEvent* event)
{
    recolour();
    QLineEdit::showEvent(event);
}

void LineEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        recolour();
    QLineEdit::changeEvent(event);
}
