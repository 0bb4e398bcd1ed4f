#include "VSceneTreeWidgetItem.h"

#include "VNode.h"
#include "VSceneTreeHelpers.h"

#include <QIcon>
#include <QString>

namespace
{

// The display kinds whose rows carry the visibility box: groups, parts, lights, models and
// every animation but the material-colour ones.
bool kindIsCheckable(int kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

} // namespace

VSceneTreeWidgetItem::VSceneTreeWidgetItem(QTreeWidget* tree, const QString& text, const QIcon& icon,
                                           VNode* bound)
    : QTreeWidgetItem(tree), node(bound)
{
    setText(0, text);
    set_item_icon_silently(this, 0, icon);
    if (node)
        node->treeItem = this;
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
    setText(0, QString::fromUtf8(node->name));
    setText(1, QString::fromUtf8(node->materialText()));
    set_item_icon_silently(this, 0, scene_node_icon(node));
    checkable = kindIsCheckable(node->displayKind());
    if (checkable)
        setCheckState(0, node->hidden ? Qt::Unchecked : Qt::Checked);
    node->treeItem = this;
}

void VSceneTreeWidgetItem::nodeChanged(int code)
{
    switch (code) {
    case 7:
        setHidden(true);
        break;
    case 8:
        setHidden(false);
        break;
    case 9:
        if (checkable)
            setCheckState(0, Qt::Unchecked);
        break;
    case 10:
        if (checkable)
            setCheckState(0, Qt::Checked);
        break;
    default:
        break;
    }
}
