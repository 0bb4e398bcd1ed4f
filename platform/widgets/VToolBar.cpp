/*
 * Makes a tool bar, fixed and without margins on request, and adds stretching spacers to it.
 */
#include "VToolBar.h"

#include <QLayout>

VToolBar::VToolBar(bool compact, QWidget* parent) : QToolBar(parent)
{
    if (!compact)
        return;
    setMovable(false);
    setFloatable(false);
    setContentsMargins(0, 0, 0, 0);
    if (layout())
        layout()->setContentsMargins(0, 0, 0, 0);
}

QWidget* VToolBar::addSpacer()
{
    auto* spacer = new QWidget(this);
    // Expanding sideways makes the spacer take up free width.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    return spacer;
}
