// A row of the scene tree. A row is bound to one scene node or to none (the top rows and the
// scene-set rows). A node row shows what the scene-tree model says of its node, follows the
// model's changes of it, and is the node's row for its tree (VSceneTreeWidget::rowOf).
#pragma once
#include <QList>
#include <QTreeWidgetItem>

class QIcon;
class QString;
class VNode;
class VSceneTreeWidget;

class VSceneTreeWidgetItem : public QTreeWidgetItem
{
  public:
    // A top-level row; a node given is bound to the row.
    VSceneTreeWidgetItem(QTreeWidget* tree, const QString& text, const QIcon& icon, VNode* node = nullptr);
    // A child row without a node.
    VSceneTreeWidgetItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon);
    // The row of a node: its name, its material, its icon and, for the kinds that can be
    // hidden, the visibility box. A null parent makes a free row the caller places itself.
    VSceneTreeWidgetItem(QTreeWidgetItem* parent, VNode* node);
    // The tree forgets the row.
    ~VSceneTreeWidgetItem() override;

    // Takes what the scene-tree model now says of the node for these roles of a column (all
    // but the row's visibility when empty): the name or the material's name, the icon, the box
    // (on checkable rows only) and whether the row shows (VSceneTreeModel::RowVisibleRole).
    void nodeChanged(int column, const QList<int>& roles);

    VNode* node = nullptr;
    // The row shows the visibility box in column 0.
    bool checkable = false;

  private:
    friend class VSceneTreeWidget;
    // The tree that knows this row as its node's row.
    VSceneTreeWidget* home = nullptr;
};
