/*
 * Fills a row from its node, keeps it up to date and ties it to the tree's node-to-row table.
 * Constructors bind the row last, nodeChanged refreshes only what the given roles ask for, and the
 * destructor unbinds it. A row whose node pointer is null ignores changes.
 */
#include "VSceneTreeWidgetItem.h"

#include "VSceneTreeHelpers.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidget.h"

#include <QIcon>
#include <QString>

namespace
{

QVariant modelData(const VNode* node, int column, int role)
{
    return VSceneTreeModel::nodeData(node, column, role);
}

} // namespace

VSceneTreeWidgetItem::VSceneTreeWidgetItem(QTreeWidget* tree, const QString& text, const QIcon& icon,
                                           VNode* bound)
    : QTreeWidgetItem(tree), node(bound)
{
    setText(0, text);
    set_item_icon_silently(this, 0, icon);
    // The base constructor has already inserted the row, but at that moment it was not yet a
    // VSceneTreeWidgetItem, so bindInsertedRows passed it over. It therefore binds itself here.
    VSceneTreeWidget::bindRow(this);
}

VSceneTreeWidgetItem::VSceneTreeWidgetItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon)
    : QTreeWidgetItem(parent)
{
    set_item_icon_silently(this, 0, icon);
    setText(0, text);
}

VSceneTreeWidgetItem::VSceneTreeWidgetItem(QTreeWidgetItem* parent, VNode* bound)
    : QTreeWidgetItem(parent), node(bound)
{
    if (!node)
        return;
    using Model = VSceneTreeModel;
    setText(Model::PartsColumn, modelData(node, Model::PartsColumn, Qt::DisplayRole).toString());
    setText(Model::MaterialsColumn, modelData(node, Model::MaterialsColumn, Qt::DisplayRole).toString());
    set_item_icon_silently(this, 0, scene_node_icon(node));
    checkable = modelData(node, Model::PartsColumn, Model::CheckableRole).toBool();
    // Setting any check state, even unchecked, makes Qt draw a box, so other kinds must not get
    // one.
    if (checkable)
        setCheckState(0, Qt::CheckState(modelData(node, Model::PartsColumn, Qt::CheckStateRole).toInt()));
    // With a null parent there is no tree yet and this does nothing; bindInsertedRows binds the
    // row once it is inserted.
    VSceneTreeWidget::bindRow(this);
}

VSceneTreeWidgetItem::~VSceneTreeWidgetItem()
{
    if (home)
        home->unbindRow(this);
}

void VSceneTreeWidgetItem::nodeChanged(int column, const QList<int>& roles)
{
    if (!node)
        return;
    using Model = VSceneTreeModel;
    const auto asked = [&roles](int role) { return roles.isEmpty() || roles.contains(role); };
    if (asked(Qt::DisplayRole))
        setText(column, modelData(node, column, Qt::DisplayRole).toString());
    if (column != Model::PartsColumn)
        return;
    if (asked(Qt::DecorationRole))
        set_item_icon_silently(this, 0, scene_node_icon(node));
    if (asked(Qt::CheckStateRole) && checkable)
        setCheckState(0, Qt::CheckState(modelData(node, column, Qt::CheckStateRole).toInt()));
    // Visibility needs its role named: an empty list refreshes text, icon and box but leaves a
    // hidden row hidden.
    if (roles.contains(Model::RowVisibleRole))
        setHidden(!modelData(node, column, Model::RowVisibleRole).toBool());
}
