/*
 * Builds rows for scene nodes by walking the scene-tree model recursively, and finds nodes and
 * rows from each other afterwards. addRows() loops over a model index's children and addRow() asks
 * offerOf() what each one gets, then calls addRows() for the next level. The node pointer stored
 * in each row under kNodeRole is what nodeOf(), selectedNode() and rowOf() all rely on.
 */
#include "VNodePickerTree.h"

#include "VNode.h"
#include "VSceneTreeModel.h"

#include <QIcon>

namespace
{

constexpr int kNodeRole = Qt::UserRole;

// Cameras are top-level rows too, so a first row that is a camera means there is no model root.
const VNode* topModelRoot(const VSceneTreeModel* model)
{
    if (!model || model->rowCount() == 0)
        return nullptr;
    const VNode* top = VSceneTreeModel::nodeAt(model->index(0, VSceneTreeModel::PartsColumn));
    return top && top->type != NodeCamera ? top : nullptr;
}

// Depth first, the item itself before its children. Node pointers are only compared here, not
// followed.
QTreeWidgetItem* findIn(QTreeWidgetItem* item, const VNode* node)
{
    if (VNodePickerTree::nodeOf(item) == node)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = findIn(item->child(i), node))
            return found;
    return nullptr;
}

} // namespace

VNodePickerTree::VNodePickerTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Replaces the earlier set instead of adding to it; an empty list lifts the exclusion.
void VNodePickerTree::leaveOut(const QList<VNode*>& nodes)
{
    leftOut = QSet<const VNode*>(nodes.cbegin(), nodes.cend());
}

QTreeWidgetItem* VNodePickerTree::fillUnderModels(const VSceneTreeModel* model, const QString& text,
                                                  const QIcon& icon, const Rule& rule)
{
    // This deletes the old items, so item pointers from an earlier fill are invalid afterwards. It
    // comes before the root check, so a scene without a model root leaves an empty tree.
    clear();
    const VNode* root = topModelRoot(model);
    if (!root)
        return nullptr;
    QTreeWidgetItem* row = addNodeRow(nullptr, const_cast<VNode*>(root), text, icon);
    // The root has its row already: neither the rule nor the left-out set is asked about it, only
    // about what lies below.
    addRows(row, model, model->indexOf(root), rule);
    row->setExpanded(true);
    return row;
}

void VNodePickerTree::addRows(QTreeWidgetItem* parent, const VSceneTreeModel* model, const QModelIndex& under,
                              const Rule& rule)
{
    if (!model)
        return;
    const int rows = model->rowCount(under);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, VSceneTreeModel::PartsColumn, under);
        const VNode* node = VSceneTreeModel::nodeAt(child);
        // The cameras are top-level rows of the model, not nodes of a model root.
        if (!under.isValid() && node && node->type == NodeCamera)
            continue;
        addRow(parent, model, child, rule);
    }
}

// With Through, the children are added to the parent's own row. For example, a hidden group with
// two parts below model row M gets no row, and both parts become rows directly under M.
void VNodePickerTree::addRow(QTreeWidgetItem* parent, const VSceneTreeModel* model, const QModelIndex& node,
                             const Rule& rule)
{
    const Offer offer = offerOf(node, rule);
    if (offer == Offer::Skip)
        return;
    QTreeWidgetItem* under = parent;
    if (offer == Offer::Row)
        under =
            addNodeRow(parent, VSceneTreeModel::nodeAt(node), model->data(node, Qt::DisplayRole).toString(),
                       model->data(node, Qt::DecorationRole).value<QIcon>());
    addRows(under, model, node, rule);
}

VNodePickerTree::Offer VNodePickerTree::offerOf(const QModelIndex& node, const Rule& rule) const
{
    // The left-out set comes first, so a hidden node in it takes its whole subtree away instead of
    // handing its children up. The rule is asked only about nodes that the scene tree shows.
    if (leftOut.contains(VSceneTreeModel::nodeAt(node)))
        return Offer::Skip;
    if (!node.data(VSceneTreeModel::RowVisibleRole).toBool())
        return Offer::Through;
    return rule(node);
}

QTreeWidgetItem* VNodePickerTree::addNodeRow(QTreeWidgetItem* parent, VNode* node, const QString& text,
                                             const QIcon& icon)
{
    // Either constructor appends the item and gives it to its parent or the tree, which deletes
    // it.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setIcon(0, icon);
    // nodeOf() reads the value back as VNode*, so the type stored here must stay exactly that.
    item->setData(0, kNodeRole, QVariant::fromValue(node));
    return item;
}

VNode* VNodePickerTree::nodeOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kNodeRole).value<VNode*>() : nullptr;
}

VNode* VNodePickerTree::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : nodeOf(selected.constFirst());
}

QTreeWidgetItem* VNodePickerTree::rowOf(const VNode* node) const
{
    // A row without a node also yields null from nodeOf(), so searching for null could return such
    // a row.
    if (!node)
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = findIn(topLevelItem(i), node))
            return found;
    return nullptr;
}

int VNodePickerTree::displayKind(const QModelIndex& node)
{
    return node.data(VSceneTreeModel::DisplayKindRole).toInt();
}

bool VNodePickerTree::isElement(const QModelIndex& node)
{
    const int kind = displayKind(node);
    return kind == DisplayModel || kind == DisplayGroup || kind == DisplayPart;
}
