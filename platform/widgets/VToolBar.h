// A tool bar; compact (fixed in place, no handle, no margins) when made with true.
#pragma once
#include <QToolBar>

class VToolBar : public QToolBar
{
    Q_OBJECT
  public:
    explicit VToolBar(bool compact, QWidget* parent = nullptr);

    // An expanding empty space: items after it go to the far end, or two spacers centre
    // what lies between them.
    QWidget* addSpacer();
};
