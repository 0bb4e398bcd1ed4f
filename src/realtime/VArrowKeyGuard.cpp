/*
 * Decides on each ShortcutOverride event, which Qt sends before it matches a key against
 * shortcuts. Accepting that event makes Qt deliver an ordinary key press instead. The filter holds
 * no state: it looks at the key, its modifiers and the widget that has the focus at that moment.
 */
#include "VArrowKeyGuard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

VArrowKeyGuard::VArrowKeyGuard(QObject* parent) : QObject(parent) {}

bool VArrowKeyGuard::usesArrowKeys(const QWidget* widget)
{
    // Radio buttons, and buttons of an exclusive group, step to their neighbour by the arrows.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->autoExclusive() || button->group();
    return qobject_cast<const QTabBar*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget);
}

bool VArrowKeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        return false;
    }
    // Arrow keys may carry the keypad flag, which must not count as a modifier. The rest is
    // compared for equality, so Alt or Shift alone passes but Alt+Shift does not.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier && modifiers != Qt::ShiftModifier)
        return false;
    // With no focus widget the pointer is null, each cast gives null and the key stays with the
    // shortcut.
    if (!usesArrowKeys(QApplication::focusWidget()))
        return false;
    // Accepted and kept here: the shortcut stands down and the key press goes to the widget.
    key->accept();
    return true;
}
