// The scene page's edits of what the tree holds and shows: visibility, deletion, groups,
// duplicates, the pattern tool, looking at a node, the move tool and the tree dump.
#include "VScenePage.h"

#include "VAddToGroupDialog.h"
#include "VCameraContext.h"
#include "VCameraRemoval.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFreeCamera.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VPatternToolDialog.h"
#include "VPromptService.h"
#include "VPropertiesTab.h"
#include "VRenderContext.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VSelection.h"
#include "VUndoGroupScope.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace
{

// Applies tree actions to the nodes behind the chosen rows. An action takes its rows from
// chosenItems or from the tree's selection and turns them into nodes with scene_item_nodes; node
// changes then mostly run under a Quiet guard on quietRows and a VUndoGroupScope. Deletion gathers
// its answers through askDelete and the camera plan before it touches a node. Grouping keeps the
// rows in step by hand under OwnChanges, while duplicating and the pattern tool end in
// formationDialogUpdate, which rebuilds the tree. The managers from context are tested for null
// before use.
bool askDelete(QWidget* parent, const QString& title, const QString& text)
{
    VPromptService::Question question;
    question.title = title;
    question.text = text;
    question.buttons = VPromptService::Yes | VPromptService::No;
    // Only a Yes makes the function return true, so whatever else ask yields counts as a refusal.
    question.defaultButton = VPromptService::No;
    return VPromptService::current().ask(question, parent) == VPromptService::Yes;
}

// The first node of a chain that stands for node in the tree: the node itself for an
// animation, else the node or the nearest ancestor whose parent shows a row.
VNode* rowAnchor(const VSceneTreeWidget& tree, VNode* node)
{
    // An animation is moved as itself, so it is its own anchor even when its parent has no row.
    if (node->type == NodeAnimation)
        return node;
    // Climbs while the parent has no row. In a chain G > A > B > node where only G has a row, node
    // becomes B, then A, and stops there because G is shown; A is then the child of G that stands
    // for node.
    while (node->parent && !tree.rowOf(node->parent))
        node = node->parent;
    return node;
}

} // namespace

// The selection wins; the current row is only a fallback for when nothing is selected. The list is
// empty when there is neither, so callers must test it or loop over it.
QList<VSceneTreeWidgetItem*> VScenePage::chosenItems() const
{
    QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    if (items.isEmpty())
        if (VSceneTreeWidgetItem* current = sceneTree->currentSceneItem())
            items << current;
    return items;
}

// ---------------------------------------------------------------- visibility

void VScenePage::hideAction()
{
    const QList<VSceneTreeWidgetItem*> items = chosenItems();
    {
        // Both guards end with this inner block, so the selection below is cleared after the undo
        // group has closed.
        const Quiet rows(quietRows);
        const VUndoGroupScope group(context->undo());
        for (VNode* node : scene_item_nodes(items))
            setVisibility(node, false);
    }
    if (VSelection* selection = context->selection())
        selection->clear(true);
}

void VScenePage::unhideAction()
{
    const Quiet rows(quietRows);
    for (VNode* node : scene_item_nodes(chosenItems()))
        setVisibility(node, true);
}

// Hides the direct children of the models row and then shows the chosen nodes again. The order
// matters: hiding last would also take away chosen nodes that are such children. With nothing
// chosen, the second loop is empty and the first still hides.
void VScenePage::showOnlyAction()
{
    const std::vector<VNode*> nodes = scene_item_nodes(chosenItems());
    if (!modelsItem)
        return;
    const Quiet rows(quietRows);
    const VUndoGroupScope group(context->undo());
    // A child row may have no node; such rows are passed over.
    for (int i = 0; i < modelsItem->childCount(); ++i)
        if (VNode* node = static_cast<VSceneTreeWidgetItem*>(modelsItem->child(i))->node)
            node->hide(false, true);
    for (VNode* node : nodes)
        node->show(false, true);
}

void VScenePage::showAllParts()
{
    const Quiet rows(quietRows);
    if (tvkScene_manager* scene = context->sceneManager())
        scene->show_all();
}

// ---------------------------------------------------------------- deletion

bool VScenePage::confirmNodeDelete(const QList<VSceneTreeWidgetItem*>& items)
{
    // The wording depends on both counts: one animation row gets the animation question, two
    // cameras get none here, a camera with a part gets the "selected nodes" one, one part the
    // singular and three parts the plural.
    const std::vector<VNode*> nodes = scene_item_nodes(items);
    if (items.size() == 1 && !nodes.empty() && nodes.front()->type == NodeAnimation)
        return askDelete(this, tr("Delete Animation?"), tr("Are you sure you want to delete the animation?"));
    const auto isCamera = [](const VNode* node) { return node->type == NodeCamera; };
    // Cameras have their own questions in confirmCameraDelete, so a list of nothing but cameras
    // passes. all_of is also true for an empty list, so rows without nodes pass without a
    // question.
    if (std::all_of(nodes.begin(), nodes.end(), isCamera))
        return true;
    const bool special = std::any_of(nodes.begin(), nodes.end(), [](const VNode* node) {
        return node->type == NodeAnimation || node->type == NodeCamera;
    });
    if (special)
        return askDelete(this, tr("Delete selected"),
                         tr("Are you sure you want to delete the selected nodes?"));
    if (items.size() == 1)
        return askDelete(this, tr("Remove part?"), tr("Are you sure you want to delete the part?"));
    return askDelete(this, tr("Remove parts?"), tr("Are you sure you want to delete the parts?"));
}

// Fills plan with what deleteAction later needs to remove the cameras. Without a scene there is
// nothing to ask, and the deletion may go on.
bool VScenePage::confirmCameraDelete(const QList<VSceneTreeWidgetItem*>& items, VCameraDeletion& plan)
{
    tvkScene_manager* scene = context->sceneManager();
    return !scene || confirmCameraDeletion(scene, scene_item_nodes(items), this, plan);
}

// Works in stages: scene sets first through deleteSceneSet, then the questions for the remaining
// rows, then the removals, and last the refreshes. A refusal in the second stage does not bring
// back sets deleted in the first.
void VScenePage::deleteAction()
{
    QList<VSceneTreeWidgetItem*> items = chosenItems();
    if (items.isEmpty())
        return;
    // Rows directly below the scene sets row are taken out of items, since deleteSceneSet handles
    // them and the node removal below must not see them.
    QList<VSceneTreeWidgetItem*> sets;
    for (VSceneTreeWidgetItem* item : items)
        if (sceneSetsItem && item->parent() == sceneSetsItem)
            sets << item;
    if (!sets.isEmpty()) {
        for (VSceneTreeWidgetItem* set : sets)
            items.removeAll(set);
        deleteSceneSet(sets);
    }
    if (items.isEmpty())
        return;
    // Every question comes before the first removal: a No leaves the scene as it was.
    VCameraDeletion cameras;
    if (!confirmNodeDelete(items) || !confirmCameraDelete(items, cameras))
        return;
    tvkScene_manager* scene = context->sceneManager();
    bool cameraRemoved = false;
    {
        const Quiet rows(quietRows);
        const VUndoGroupScope group(context->undo());
        for (VNode* node : scene_item_nodes(items)) {
            // Tested at the node's own turn, so one already marked, before the loop or by an
            // earlier removal in it, is not removed twice.
            if (node->deleted)
                continue;
            if (node->type != NodeCamera) {
                // Nodes other than cameras remove themselves; a camera goes through the plan that
                // the questions filled, and the camera named kFreeCamera is left alone.
                node->remove(true, true);
            } else if (node->name != kFreeCamera && scene) {
                cameras.removeCamera(scene, node);
                cameraRemoved = true;
            }
        }
    }
    if (VSelection* selection = context->selection())
        selection->clear(true);
    // The list is rebuilt once after the loop, not per camera, and only if one was really removed.
    if (cameraRemoved && scene)
        scene->rebuild_camera_list();
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
}

// ---------------------------------------------------------------- groups

VSceneTreeWidgetItem* VScenePage::insertNewRow(VSceneTreeWidgetItem* parentRow, VNode* node)
{
    // The row is created without a parent and handed to parentRow, which owns it from then on. The
    // node must already sit under its parent, because visibleIndex gives the position; clamping
    // keeps it valid, so index 5 among 3 children becomes 3 and -1 becomes 0.
    const Quiet rows(quietRows);
    auto* row = new VSceneTreeWidgetItem(nullptr, node);
    parentRow->insertChild(std::clamp(node->visibleIndex(), 0, parentRow->childCount()), row);
    parentRow->setExpanded(true);
    return row;
}

// Needs exactly one selected row, with no fallback to the current one. A cancelled prompt or a
// name made only of blanks ends it without a change.
void VScenePage::addNewGroup()
{
    const QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    if (items.size() != 1) {
        qDebug() << "can only add a group to a single node.";
        return;
    }
    VPromptService::TextRequest request;
    request.title = tr("New Group");
    request.label = tr("Enter new group name");
    const std::optional<QString> name = VPromptService::current().askText(request, this);
    if (!name || name->simplified().isEmpty())
        return;
    VSceneTreeWidgetItem* item = items.front();
    tvkScene_manager* scene = context->sceneManager();
    // Must be in place before addGroup, as insertNewRow adds the row for the new group itself.
    const VSceneTreeWidget::OwnChanges own(sceneTree);
    // The models row stands for the active scene set's group, so a new group there goes under that
    // one and not under the row's own node.
    VNode* parent = item == modelsItem && scene ? scene->active_scene_set_group() : item->node;
    VNode* group = parent ? parent->addGroup(name->toUtf8()) : nullptr;
    if (!group) {
        qWarning() << "Could not create new group";
        return;
    }
    VSceneTreeWidgetItem* row = insertNewRow(item, group);
    sceneTree->selectionModel()->clear();
    row->setSelected(true);
}

// Moves the selected nodes below a group picked in a dialog, with one undo element per node, and
// carries each existing row over instead of rebuilding the tree.
void VScenePage::addToGroup()
{
    // Selected rows below another selected row are deselected first, so that a child travels with
    // its parent and is not pulled out of it. The nodes are read only after that.
    for (VSceneTreeWidgetItem* item : sceneTree->selectedSceneItems())
        deselect_child_items(item);
    const std::vector<VNode*> nodes = scene_item_nodes(sceneTree->selectedSceneItems());
    if (nodes.empty())
        return;
    VAddToGroupDialog dialog(this, QList<VNode*>(nodes.begin(), nodes.end()), context->sceneManager());
    // The groups made in the dialog and the moved nodes get their rows here.
    const VSceneTreeWidget::OwnChanges own(sceneTree);
    // The dialog can create groups while it is open; giving them rows at once is what lets rowOf
    // find the picked group afterwards.
    connect(&dialog, &VAddToGroupDialog::groupAdded, this, [this](VNode* parent, VNode* group) {
        if (VSceneTreeWidgetItem* parentRow = sceneTree->rowOf(parent))
            insertNewRow(parentRow, group);
    });
    // runAddToGroupDialog, when set, takes the place of exec and must return a QDialog result
    // code.
    const int result = runAddToGroupDialog ? runAddToGroupDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    VSceneTreeWidgetItem* target = sceneTree->rowOf(dialog.selectedGroup());
    if (!target || !target->node)
        return;
    {
        const Quiet rows(quietRows);
        const VUndoGroupScope group(context->undo());
        // Goes from last to first: a, b, c are moved as c, b, a.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            VNode* node = *it;
            VNode* anchor = rowAnchor(*sceneTree, node);
            VNode* oldParent = anchor->parent;
            // Has an effect only for animations, since rowAnchor has already stopped other nodes
            // below a parent with a row. After a climb the anchor is no direct child of oldParent,
            // so the search below finds nothing and predecessor stays null.
            while (oldParent && oldParent->parent && !sceneTree->rowOf(oldParent))
                oldParent = oldParent->parent;
            VNode* predecessor = nullptr;
            if (oldParent) {
                const auto& siblings = oldParent->children;
                const auto at = std::find(siblings.begin(), siblings.end(), anchor);
                // With children x, y, anchor the predecessor is y; for a first child it stays
                // null.
                if (at != siblings.end() && at != siblings.begin())
                    predecessor = *(at - 1);
            }
            // The old place must be recorded before moveTo changes it.
            if (VUndo* undo = context->undo()) {
                VUndo_elem* element = undo->push(UndoReorganize, -1, nullptr);
                element->node = node;
                element->previousParent = oldParent;
                element->previousSibling = predecessor;
            }
            VSceneTreeWidgetItem* row = sceneTree->rowOf(node);
            // removeChild detaches the row without deleting it, so the same row can be inserted
            // below the target.
            if (row && row->parent())
                row->parent()->removeChild(row);
            VNode::moveTo(node, target->node, nullptr);
            if (row) {
                // The index is read after moveTo, because it has to describe the node's place in
                // its new parent.
                target->insertChild(std::clamp(node->visibleIndex(), 0, target->childCount()), row);
                target->setExpanded(true);
                row->setSelected(true);
                hide_removed_items(row);
            }
        }
    }
    if (VSceneTreeWidgetItem* first = sceneTree->rowOf(nodes.front()))
        sceneTree->scrollToItem(first);
}

// ---------------------------------------------------------------- duplicates

void VScenePage::clone_object_action()
{
    // Collected before the selection is cleared, as chosenItems reads that selection.
    const std::vector<VNode*> nodes = scene_item_nodes(chosenItems());
    if (nodes.empty())
        return;
    sceneTree->selectionModel()->clear();
    propertiesTab->showModelProperties();
    VConfigurationContext* configuration = context->configuration();
    if (tvkScene_manager* scene = context->sceneManager())
        scene->duplicate_nodes(nodes, configuration && configuration->linkDuplicateMaterials);
    formationDialogUpdate();
}

// Opens the pattern tool for the first chosen node only. The dialog is shown without blocking, so
// the method returns while it is open and patternDialog keeps pointing to it.
void VScenePage::duplicateAndArrange()
{
    const std::vector<VNode*> nodes = scene_item_nodes(chosenItems());
    if (nodes.empty())
        return;
    sceneTree->selectionModel()->clear();
    propertiesTab->showModelProperties();
    // At most one pattern dialog exists: the previous one is closed and deleted, which also drops
    // its connections, before the pointer is set anew.
    if (patternDialog) {
        patternDialog->close();
        delete patternDialog;
    }
    patternDialog = new VPatternToolDialog(context, nodes.front(), this);
    connect(patternDialog, &VPatternToolDialog::refreshEnvironmentAndGroundSize, this,
            &VScenePage::refreshEnvironmentAndGroundSize);
    connect(patternDialog, &VPatternToolDialog::updated, this, &VScenePage::formationDialogUpdate);
    patternDialog->show();
    patternDialog->raise();
}

VPatternToolDialog* VScenePage::patternTool() const
{
    return patternDialog;
}

// Ends a duplication and follows each update of the pattern dialog. Rendering is resumed and the
// tree is built again, so row pointers taken before this call should not be kept.
void VScenePage::formationDialogUpdate()
{
    if (VRenderContext* render = context->renderContext())
        render->setRenderPaused(false);
    rebuildTree();
}

// ---------------------------------------------------------------- camera, move and dump

void VScenePage::lookAtObjectCenter()
{
    const QList<VSceneTreeWidgetItem*> items = chosenItems();
    // Exactly one row with a node is needed; with several chosen there is no single object to look
    // at.
    if (items.size() != 1 || !items.front()->node)
        return;
    if (VCameraContext* camera = context->camera())
        camera->lookAtObject(items.front()->node);
}

void VScenePage::moveWidgetAction()
{
    if (VMoveTool* tool = context->moveTool())
        tool->moveSelection();
}

void VScenePage::debug_object_action()
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->dump_tree_with_heading();
}
