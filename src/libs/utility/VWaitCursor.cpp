/*
 * Pushes a wait cursor on Qt's override stack and pops it on destruction only if it was pushed.
 */
#include "VWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

VWaitCursor::VWaitCursor() : shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (shown)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

VWaitCursor::~VWaitCursor()
{
    if (shown)
        QGuiApplication::restoreOverrideCursor();
}
