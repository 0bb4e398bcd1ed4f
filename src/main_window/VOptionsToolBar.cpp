#include "VOptionsToolBar.h"

VOptionsToolBar::VOptionsToolBar(VContext* owner, QWidget* parent)
    : QToolBar(tr("Options toolbar"), parent), context(owner)
{
    setObjectName(QStringLiteral("VOptionsToolBar"));
}
