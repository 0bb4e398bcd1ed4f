// The rows of nodes in the scene tree: which row is a node's, where a node's row goes, and how
// the rows follow the scene-tree model.
#include "VContext.h"
#include "VNode.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "tvkScene_manager.h"

#include <QSignalBlocker>

#include <functional>

namespace
{

// Calls visit on the tree's rows at first..last under parent and every row below them.
void forRows(const QTreeWidget* tree, QTreeWidgetItem* parentRow, int first, int last,
             const std::function<void(QTreeWidgetItem*)>& visit)
{
    const std::function<void(QTreeWidgetItem*)> walk = [&walk, &visit](QTreeWidgetItem* row) {
        visit(row);
        for (int i = 0; i < row->childCount(); ++i)
            walk(row->child(i));
    };
    for (int r = first; r <= last; ++r)
        if (QTreeWidgetItem* row = parentRow ? parentRow->child(r) : tree->topLevelItem(r))
            walk(row);
}

// Calls visit on the node and every node below it.
void forNodes(const VNode* node, const std::function<void(const VNode*)>& visit)
{
    visit(node);
    for (const VNode* child : node->children)
        forNodes(child, visit);
}

} // namespace

// ---------------------------------------------------------------- the rows of nodes

VSceneTreeWidgetItem* VSceneTreeWidget::rowOf(const VNode* node) const
{
    return node ? nodeRows.value(node, nullptr) : nullptr;
}

VSceneTreeWidgetItem* VSceneTreeWidget::rowAbove(const VNode* node) const
{
    for (const VNode* up = node ? node->parent : nullptr; up; up = up->parent)
        if (VSceneTreeWidgetItem* row = rowOf(up))
            return row;
    return nullptr;
}

void VSceneTreeWidget::bindRow(VSceneTreeWidgetItem* row)
{
    auto* tree = qobject_cast<VSceneTreeWidget*>(row->treeWidget());
    if (!tree || !row->node)
        return;
    // The latest row made for a node is its row.
    tree->nodeRows.insert(row->node, row);
    row->home = tree;
}

void VSceneTreeWidget::unbindRow(VSceneTreeWidgetItem* row)
{
    if (row->node && nodeRows.value(row->node) == row)
        nodeRows.remove(row->node);
    row->home = nullptr;
}

void VSceneTreeWidget::bindInsertedRows(const QModelIndex& parent, int first, int last)
{
    // A row still being made is not one of ours yet: it binds itself when it is done.
    forRows(this, parent.isValid() ? itemFromIndex(parent) : nullptr, first, last, [](QTreeWidgetItem* item) {
        if (auto* row = dynamic_cast<VSceneTreeWidgetItem*>(item))
            bindRow(row);
    });
}

void VSceneTreeWidget::unbindLeavingRows(const QModelIndex& parent, int first, int last)
{
    // A row being destroyed already let go of this tree.
    forRows(this, parent.isValid() ? itemFromIndex(parent) : nullptr, first, last,
            [this](QTreeWidgetItem* item) {
                if (auto* row = dynamic_cast<VSceneTreeWidgetItem*>(item); row && row->home == this)
                    unbindRow(row);
            });
}

void VSceneTreeWidget::placeNodeRow(VNode* node, bool makeRow)
{
    // After an undone move the row stands for the node, or for the ancestor whose parent is
    // shown as one part; a new node gets a row of its own.
    VNode* standIn = node;
    if (!makeRow && node->type != NodeAnimation)
        while (standIn->parent && standIn->parent->parent && !standIn->parent->shown)
            standIn = standIn->parent;
    VSceneTreeWidgetItem* parentRow = rowAbove(standIn);
    if (!parentRow || (makeRow && (node->deleted || rowOf(node))))
        return;
    VSceneTreeWidgetItem* row = makeRow ? new VSceneTreeWidgetItem(nullptr, node) : rowOf(standIn);
    if (!row || row == parentRow || is_descendant_item(row, parentRow))
        return;
    if (QTreeWidgetItem* oldParent = row->parent())
        oldParent->removeChild(row);
    // After the row of the nearest sibling before it that has one under the same parent row.
    int index = 0;
    for (VNode* sibling : standIn->parent->children) {
        if (sibling == standIn)
            break;
        VSceneTreeWidgetItem* before = rowOf(sibling);
        if (before && before->parent() == parentRow)
            index = parentRow->indexOfChild(before) + 1;
    }
    parentRow->insertChild(index, row);
    if (makeRow)
        parentRow->setExpanded(true);
}

// ---------------------------------------------------------------- following the model

void VSceneTreeWidget::followSceneManager()
{
    // The nodes of the manager before go with it: the rows let go of them now.
    allNodesAboutToGo();
    if (sceneModel)
        disconnect(sceneModel, nullptr, this, nullptr);
    sceneModel = nullptr;
    if (tvkScene_manager* scene = context->sceneManager())
        followModel(scene->tree_model());
}

void VSceneTreeWidget::followModel(VSceneTreeModel* model)
{
    sceneModel = model;
    connect(model, &QAbstractItemModel::dataChanged, this, &VSceneTreeWidget::nodesChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &VSceneTreeWidget::nodesInserted);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex& parent, int first) { nodeAboutToMove(parent, first); });
    connect(model, &QAbstractItemModel::rowsMoved, this, &VSceneTreeWidget::nodeMoved);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &VSceneTreeWidget::nodesAboutToGo);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &VSceneTreeWidget::allNodesAboutToGo);
}

void VSceneTreeWidget::nodesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles)
{
    // Only the user's own clicks on the boxes reach whoever listens to the rows' changes.
    const QSignalBlocker blocker(this);
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
            if (VSceneTreeWidgetItem* row = rowOf(VSceneTreeModel::nodeAt(topLeft.siblingAtRow(r))))
                row->nodeChanged(column, roles);
}

void VSceneTreeWidget::nodesInserted(const QModelIndex& parent, int first, int last)
{
    // The top rows (models and cameras) are the page's to make.
    if (ownChanges > 0 || !parent.isValid() || !sceneModel)
        return;
    for (int r = first; r <= last; ++r) {
        VNode* node = VSceneTreeModel::nodeAt(sceneModel->index(r, 0, parent));
        if (node && sceneModel->data(sceneModel->indexOf(node), VSceneTreeModel::RowVisibleRole).toBool())
            placeNodeRow(node, true);
    }
}

void VSceneTreeWidget::nodeAboutToMove(const QModelIndex& parent, int first)
{
    movingNode = sceneModel ? VSceneTreeModel::nodeAt(sceneModel->index(first, 0, parent)) : nullptr;
}

void VSceneTreeWidget::nodeMoved()
{
    VNode* node = movingNode;
    movingNode = nullptr;
    if (node && ownChanges == 0)
        placeNodeRow(node, false);
}

void VSceneTreeWidget::forgetNode(const VNode* node)
{
    VSceneTreeWidgetItem* row = nodeRows.take(node);
    if (!row)
        return;
    row->node = nullptr;
    row->home = nullptr;
    row->setHidden(true);
}

void VSceneTreeWidget::nodesAboutToGo(const QModelIndex& parent, int first, int last)
{
    if (!sceneModel)
        return;
    const QSignalBlocker blocker(this);
    for (int r = first; r <= last; ++r)
        if (const VNode* node = VSceneTreeModel::nodeAt(sceneModel->index(r, 0, parent)))
            forNodes(node, [this](const VNode* gone) { forgetNode(gone); });
}

void VSceneTreeWidget::allNodesAboutToGo()
{
    const QSignalBlocker blocker(this);
    for (const VNode* node : nodeRows.keys())
        forgetNode(node);
}
