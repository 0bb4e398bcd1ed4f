#include "VSceneTreeHelpers.h"

#include "VNode.h"
#include "VSceneTreeWidgetItem.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QString>
#include <QTreeWidget>

#include <cstring>

namespace
{

const char* const kFreeCamera = "Free Camera";

const char* cameraIconPath(const VNode* node)
{
    const bool viewset = node->isViewset() && node->name != kFreeCamera;
    if (node->isActiveCamera())
        return viewset ? ":/ui/project/viewset_icon_active.png"
                       : ":/ui/project/project_camera_icon_active.png";
    return viewset ? ":/ui/project/viewset_icon_inactive.png"
                   : ":/ui/project/project_camera_icon_inactive.png";
}

const char* installerOf(const VNode* node)
{
    const auto* animation = dynamic_cast<const VNode_animation*>(node);
    const char* installer = animation ? animation->installerName() : nullptr;
    return installer ? installer : "";
}

// Translation (8), rotation (9) and turntable-like (10, 14) animations. The camera rows are
// tried first, so a camera's animation never shows a linked icon.
const char* motionIconPath(const VNode* node, int kind)
{
    const bool cameraParent = node->parent && node->parent->type == NodeCamera;
    const bool linked = node->animationGroupId() != -1;
    if (kind == 8) {
        if (cameraParent)
            return std::strcmp(installerOf(node), "translation") == 0
                       ? ":/ui/project/animation_translation_icon.png"
                       : ":/ui/project/animation_camera_zoom_icon.png";
        return linked ? ":/ui/project/translation_linked.png" : ":/ui/project/tree_translation.png";
    }
    if (kind == 9) {
        if (cameraParent)
            return std::strcmp(installerOf(node), "orbit") == 0
                       ? ":/ui/project/animation_camera_orbit_icon.png"
                       : ":/ui/project/animation_camera_inclination_icon.png";
        return linked ? ":/ui/project/rotation_linked.png" : ":/ui/project/tree_rotation.png";
    }
    return linked ? ":/ui/project/turntable_linked.png" : ":/ui/project/tree_turntable.png";
}

} // namespace

const char* scene_node_icon_path(const VNode* node)
{
    if (!node)
        return "";
    const int kind = node->displayKind();
    switch (kind) {
    case 1:
        return ":/ui/project/group.png";
    case 2:
        return ":/ui/project/geometry.png";
    case 5:
        return cameraIconPath(node);
    case 6:
        return ":/ui/project/light.png";
    case 7:
        return ":/ui/project/model.png";
    case 8:
    case 9:
    case 10:
    case 14:
        return motionIconPath(node, kind);
    case 11:
        return ":/ui/project/animation_fade_icon.png";
    case 13:
        // Stored without the slash after the colon.
        return ":ui/project/animation_switch_icon.png";
    default:
        return "";
    }
}

QIcon scene_node_icon(const VNode* node)
{
    const char* path = scene_node_icon_path(node);
    return *path ? QIcon(QString::fromLatin1(path)) : QIcon();
}

void set_item_icon_silently(QTreeWidgetItem* item, int column, const QIcon& icon)
{
    // Every caller means the name column; an icon in the Materials column is never wanted.
    Q_UNUSED(column);
    if (!item)
        return;
    const QSignalBlocker blocker(item->treeWidget());
    item->setIcon(0, icon);
}

void collapse_item_recursive(QTreeWidgetItem* item)
{
    if (!item)
        return;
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
    for (VSceneTreeWidgetItem* item : items)
        if (item->node)
            nodes.push_back(item->node);
    return nodes;
}
