// Helpers of the scene tree: the icon of a node's row and walks over row subtrees.
#pragma once
#include <set>
#include <vector>

#include <QList>

class QIcon;
class QString;
class QTreeWidgetItem;
class VNode;
class VSceneTreeWidgetItem;

// The icon of a node's row as the scene-tree model gives it; the null icon for kinds without one.
QIcon scene_node_icon(const VNode* node);
// The path of that icon (empty for the null icon).
const char* scene_node_icon_path(const VNode* node);
// Sets the icon on column 0 (whatever column is passed) with the tree's signals blocked.
void set_item_icon_silently(QTreeWidgetItem* item, int column, const QIcon& icon);
void collapse_item_recursive(QTreeWidgetItem* item);
void expand_item_recursive(QTreeWidgetItem* item);
// Whether item lies anywhere below ancestor (ancestor itself does not count).
bool is_descendant_item(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item);
// Deselects every row below item, not item itself.
void deselect_child_items(QTreeWidgetItem* item);
// The Materials column of item and of every row below it whose node uses that material.
void set_material_text(QTreeWidgetItem* item, int materialId, const QString& name);
// Hides the rows of deleted nodes and of nodes without the shown mark (not descending into
// them); descends into every other row.
void hide_removed_items(QTreeWidgetItem* item);
// Adds item and every row below it to the set.
void collect_tree_items(QTreeWidgetItem* item, std::set<QTreeWidgetItem*>& items);
// The nodes of the rows, in row order; rows without a node are skipped.
std::vector<VNode*> scene_item_nodes(const QList<VSceneTreeWidgetItem*>& items);
