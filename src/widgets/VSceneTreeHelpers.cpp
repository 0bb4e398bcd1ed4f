/*
 * Gives scene tree rows their node icons and walks row subtrees to fold, deselect, relabel, hide
 * or collect them. The downward walks recurse through the child rows and return at once for a null
 * row. Where a walk needs a node, it casts the row to VSceneTreeWidgetItem.
 */
#include "VSceneTreeHelpers.h"

#include "VNode.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidgetItem.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QString>
#include <QTreeWidget>

const char* scene_node_icon_path(const VNode* node)
{
    return VSceneTreeModel::iconPath(node);
}

QIcon scene_node_icon(const VNode* node)
{
    const char* path = scene_node_icon_path(node);
    // The first character is read unchecked, so the path must not be null: an empty string is what
    // stands for no icon.
    return *path ? QIcon(QString::fromLatin1(path)) : QIcon();
}

void set_item_icon_silently(QTreeWidgetItem* item, int column, const QIcon& icon)
{
    // Every caller means the name column; an icon in the Materials column is never wanted.
    Q_UNUSED(column);
    if (!item)
        return;
    // This silences the tree's own signals, such as itemChanged, while its model still reports the
    // change and the view repaints. A row outside any tree gives a null treeWidget, which
    // QSignalBlocker accepts.
    const QSignalBlocker blocker(item->treeWidget());
    item->setIcon(0, icon);
}

void collapse_item_recursive(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Folding continues below the row, so opening it again later shows its children closed.
    item->setExpanded(false);
    for (int i = 0; i < item->childCount(); ++i)
        collapse_item_recursive(item->child(i));
}

void expand_item_recursive(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        expand_item_recursive(item->child(i));
}

bool is_descendant_item(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item)
{
    if (!ancestor || !item)
        return false;
    for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        if (up == ancestor)
            return true;
    return false;
}

void deselect_child_items(QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i) {
        item->child(i)->setSelected(false);
        deselect_child_items(item->child(i));
    }
}

void set_material_text(QTreeWidgetItem* item, int materialId, const QString& name)
{
    if (!item)
        return;
    const auto* row = dynamic_cast<const VSceneTreeWidgetItem*>(item);
    if (row && row->node && row->node->materialId == materialId)
        item->setText(1, name);
    for (int i = 0; i < item->childCount(); ++i)
        set_material_text(item->child(i), materialId, name);
}

void hide_removed_items(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const auto* row = dynamic_cast<const VSceneTreeWidgetItem*>(item);
    if (row && row->node && (row->node->deleted || !row->node->shown)) {
        // A hidden row takes its whole subtree out of view, so the walk can stop here. No branch
        // shows a row again.
        item->setHidden(true);
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
        hide_removed_items(item->child(i));
}

void collect_tree_items(QTreeWidgetItem* item, std::set<QTreeWidgetItem*>& items)
{
    if (!item)
        return;
    items.insert(item);
    for (int i = 0; i < item->childCount(); ++i)
        collect_tree_items(item->child(i), items);
}

std::vector<VNode*> scene_item_nodes(const QList<VSceneTreeWidgetItem*>& items)
{
    std::vector<VNode*> nodes;
    // Two rows of one node give that node twice.
    for (VSceneTreeWidgetItem* item : items)
        if (item->node)
            nodes.push_back(item->node);
    return nodes;
}
