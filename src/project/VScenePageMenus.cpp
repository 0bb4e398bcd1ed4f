// The context menus of the model, camera and top rows of the scene page: the visibility,
// material, duplicate, group and delete actions for the rows they are opened on.
#include "VScenePage.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"

#include <QMenu>

#include <algorithm>

namespace
{

bool hasGeometry(const VNode* node)
{
    qint64 polygons = 0, secondary = 0;
    int special = 0, instances = 0;
    return node->countGeometry(polygons, secondary, special, instances) > 0;
}

bool duplicable(const VNode* node)
{
    const int kind = node->displayKind();
    return kind == 1 || kind == 2 || kind == 6 || kind == 7;
}

} // namespace

void VScenePage::modelsPopupMenu(const QPoint& position, const QList<VSceneTreeWidgetItem*>& items)
{
    QMenu menu;
    const bool single = items.size() == 1;
    VNode* first = items.front()->node;
    if (single && items.front() == camerasItem) {
        menu.addAction(tr("Add camera"), this, &VScenePage::addNewCamera);
        menu.addAction(tr("Add viewset"), this, &VScenePage::addNewViewset);
        menu.addSeparator();
    }
    const bool cameraArea = std::any_of(items.begin(), items.end(), [this](VSceneTreeWidgetItem* item) {
        return item == camerasItem || (item->node && item->node->type == NodeCamera);
    });
    const bool modelsChosen = items.contains(modelsItem);
    if (single && items.front() == modelsItem) {
        menu.addAction(tr("Collapse All"), this, &VScenePage::collapseAll);
        menu.addAction(tr("Collapse"), this, &VScenePage::collapse);
        menu.addAction(tr("Expand"), this, &VScenePage::expand);
        menu.addSeparator();
        menu.addAction(tr("Add Sub-Group"), this, &VScenePage::addNewGroup);
    } else if (!(single && items.front() == camerasItem)) {
        if (!cameraArea) {
            QMenu* materials = menu.addMenu(tr("Material"));
            const bool hasMaterial = single && first && first->materialId >= 0;
            const bool copied = context->copiedMaterialId() != -1;
            if (copied || hasMaterial) {
                materials->addAction(tr("Edit material"), this, &VScenePage::editMaterialAction)
                    ->setEnabled(hasMaterial);
                materials->addAction(tr("Copy material"), this, &VScenePage::copyAction)
                    ->setEnabled(hasMaterial);
                materials->addAction(tr("Paste material"), this, &VScenePage::pasteAction)
                    ->setEnabled(copied);
            }
            materials->addAction(tr("Link material"), this, &VScenePage::linkMaterialAction)
                ->setEnabled(items.size() >= 2 && first && first->materialId >= 0);
            materials->addAction(tr("Unlink material"), this, &VScenePage::unlinkMaterialAction);
            materials->addAction(tr("Change material type"), this, &VScenePage::changeGroupShader);
            QMenu* visibility = menu.addMenu(tr("Visibility"));
            visibility->addAction(tr("Show all parts"), this, &VScenePage::showAllParts);
            visibility->addAction(tr("Show only"), this, &VScenePage::showOnlyAction);
            bool lastBoxOn = false;
            for (VSceneTreeWidgetItem* item : items)
                if (item->checkable)
                    lastBoxOn = item->checkState(0) == Qt::Checked;
            visibility->addAction(tr("Hide"), this, &VScenePage::hideAction)->setEnabled(lastBoxOn);
            visibility->addAction(tr("Unhide"), this, &VScenePage::unhideAction);
            menu.addSeparator();
            const bool moves = std::any_of(items.begin(), items.end(), [](VSceneTreeWidgetItem* item) {
                return item->node && hasGeometry(item->node);
            });
            menu.addAction(tr("Move"), this, &VScenePage::moveWidgetAction)->setEnabled(moves);
            const bool duplicates = std::all_of(items.begin(), items.end(), [](VSceneTreeWidgetItem* item) {
                return !item->node || duplicable(item->node);
            });
            if (duplicates) {
                menu.addSeparator();
                menu.addAction(tr("Duplicate"), this, &VScenePage::clone_object_action);
                if (single && first && first->displayKind() == 7)
                    menu.addAction(tr("Pattern"), this, &VScenePage::duplicateAndArrange);
            }
        }
        if (single) {
            menu.addSeparator();
            menu.addAction(tr("Look At"), this, &VScenePage::lookAtObjectCenter);
        }
        menu.addSeparator();
        menu.addAction(tr("Collapse All"), this, &VScenePage::collapseAll);
        menu.addAction(tr("Collapse"), this, &VScenePage::collapse);
        menu.addAction(tr("Expand"), this, &VScenePage::expand);
        menu.addSeparator();
        if (!cameraArea) {
            const bool underCamera = std::any_of(items.begin(), items.end(), [](VSceneTreeWidgetItem* item) {
                auto* parent = static_cast<VSceneTreeWidgetItem*>(item->parent());
                return parent && parent->node && parent->node->type == NodeCamera;
            });
            if (!modelsChosen && !underCamera)
                menu.addAction(tr("Add to Group"), this, &VScenePage::addToGroup);
            if (single && first && first->type == NodeGroup)
                menu.addAction(tr("Add Sub-Group"), this, &VScenePage::addNewGroup);
        }
        menu.addSeparator();
        menu.addAction(tr("Delete"), this, &VScenePage::deleteAction);
    } else {
        menu.addAction(tr("Collapse All"), this, &VScenePage::collapseAll);
        menu.addAction(tr("Collapse"), this, &VScenePage::collapse);
        menu.addAction(tr("Expand"), this, &VScenePage::expand);
    }
    VPromptService::menu(&menu, sceneTree->viewport()->mapToGlobal(position));
}
