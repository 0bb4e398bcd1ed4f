// A row of the scene tree: a scene node tells it about changes of its marks.
#pragma once
#include <QTreeWidgetItem>

class VSceneTreeWidgetItem : public QTreeWidgetItem
{
  public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // 7 deleted (row hidden), 8 undeleted (row shown), 9 hidden (box cleared), 10 shown (box set);
    // the check state changes only for checkable rows.
    void nodeChanged(int code);
};
