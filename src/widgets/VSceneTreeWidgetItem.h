// A row of the scene tree. A row is bound to one scene node or to none (the top rows and the
// scene-set rows); a node row links its node back to itself and follows the node's changes.
#pragma once
#include <QTreeWidgetItem>

class QIcon;
class QString;
class VNode;

class VSceneTreeWidgetItem : public QTreeWidgetItem
{
  public:
    // A top-level row; a node given is linked to the row.
    VSceneTreeWidgetItem(QTreeWidget* tree, const QString& text, const QIcon& icon, VNode* node = nullptr);
    // A child row without a node.
    VSceneTreeWidgetItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon);
    // The row of a node: its name, its material, its icon and, for the kinds that can be
    // hidden, the visibility box. A null parent makes a free row the caller places itself.
    VSceneTreeWidgetItem(QTreeWidgetItem* parent, VNode* node);

    // 7 deleted (row hidden), 8 undeleted (row shown), 9 hidden (box cleared), 10 shown (box
    // set); the box changes only on checkable rows. Other codes are ignored.
    void nodeChanged(int code);

    VNode* node = nullptr;
    // The row shows the visibility box in column 0.
    bool checkable = false;
};
