/*
 * Builds the context menu for a pixel of the realtime view and carries out its entries. build()
 * stores the pixel, and the slots pick there again when they run instead of keeping the first hit.
 * Hide and delete prefer the selection while the scene page shows it, and otherwise take the part
 * under the pixel. Material changes first ask the scene for the selection target: if that is the
 * part itself the scene assigns the material, otherwise the target node is changed inside an undo
 * group and a refresh signal follows.
 */
#include "VRealtimeContextMenu.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VRealtimeContext.h"
#include "VRealtimeEngineOps.h"
#include "VSelection.h"
#include "VUndo.h"
#include "VUndoGroupScope.h"
#include "VPromptService.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QCursor>
#include <QList>
#include <QMenu>
#include <QMetaObject>

namespace
{

constexpr int kCopyFlags = 32;

} // namespace

VRealtimeContextMenu::VRealtimeContextMenu(VContext* owner) : QObject(nullptr), context(owner) {}

VRealtimeContextMenu::~VRealtimeContextMenu() = default;

void VRealtimeContextMenu::exec(int x, int y)
{
    QMenu* built = build(x, y);
    // The menu opens at the mouse cursor in screen coordinates; x and y serve only the picks.
    // Frame polling restarts only when the call returns true.
    if (VPromptService::menu(built, QCursor::pos()))
        context->restartFramePoll(5, false);
}

QMenu* VRealtimeContextMenu::build(int x, int y)
{
    // Stored before anything else, because pickHit() below and later the slots read the pixel from
    // here.
    pixelX = x;
    pixelY = y;
    // Replaces the menu of the previous build, so a pointer returned earlier must no longer be
    // used. The new menu stays owned by this object.
    menu = std::make_unique<QMenu>();
    QMenu* root = menu.get();
    const Hit hit = pickHit();
    const bool selecting = withSelection();
    const bool submenus = VContextServices::current().configuration().enableRealtimeSubmenus;
    const bool paused = context->realtimePaused();

    // With neither a part nor a shown selection, only the entries that need no target are offered.
    if (!hit.found && !selecting) {
        addUndoHide(root);
        root->addAction(tr("Show All Parts"), this, &VRealtimeContextMenu::showAllObjects);
        root->addSeparator();
        root->addSeparator();
        return root;
    }
    // A group of entries: a submenu of that title, or the menu itself after a separator.
    auto openGroup = [&](const QString& title) -> QMenu* {
        if (submenus)
            return root->addMenu(title);
        root->addSeparator();
        return root;
    };

    if (hit.found) {
        // The first group needs no separator before it in the flat menu, unlike the groups made by
        // openGroup.
        QMenu* material = submenus ? root->addMenu(tr("Material")) : root;
        material->addAction(tr("Edit Material"), this, &VRealtimeContextMenu::editMaterial);
        material->addAction(tr("Copy Material"), this, &VRealtimeContextMenu::copyMaterial);
        material->addAction(tr("Unlink Material"), this, &VRealtimeContextMenu::unlinkMaterial);
        material->addAction(tr("Add Material to Library"), this, &VRealtimeContextMenu::addMaterialToLibrary);
        material->addAction(tr("Select Parts With Material"), this, &VRealtimeContextMenu::select_material);
        // Ids from 0 up are valid; copyMaterial stores -1 when it hits nothing, and that removes
        // both paste entries.
        if (context->copiedMaterialId() >= 0) {
            material->addAction(tr("Paste Linked Material"), this, &VRealtimeContextMenu::linkMaterial);
            material->addAction(tr("Paste Material"), this, &VRealtimeContextMenu::pasteMaterial);
        }
    }
    // Created by whichever of the two blocks needs it first, so part and selection entries share
    // one Move group and no empty group appears. While the view is paused there is none.
    QMenu* move = nullptr;
    if (hit.found && !paused) {
        move = openGroup(tr("Move"));
        move->addAction(tr("Move Part"), this, &VRealtimeContextMenu::move_part);
        move->addAction(tr("Move Model"), this, &VRealtimeContextMenu::move_object);
    }
    if (selecting && !paused) {
        if (!move)
            move = openGroup(tr("Move"));
        move->addAction(tr("Move Selection"), this, &VRealtimeContextMenu::move_selection);
    }
    QMenu* visibility = openGroup(tr("Visibility"));
    // The wording follows the same withSelection() test that removeFromView makes when the entry
    // is chosen.
    visibility->addAction(selecting ? tr("Hide Selection") : tr("Hide Part"), this,
                          &VRealtimeContextMenu::hideObject);
    addUndoHide(visibility);
    visibility->addAction(tr("Show All Parts"), this, &VRealtimeContextMenu::showAllObjects);
    visibility->addAction(tr("Show Part in Scene Tree"), this, &VRealtimeContextMenu::showInSceneTree);
    visibility->addAction(tr("Show Only"), this, &VRealtimeContextMenu::showOnly);
    root->addSeparator();

    VCameraContext* camera = context->camera();
    // These entries aim the camera at the part that was hit, so they need a hit and an unlocked
    // camera.
    if (hit.found && camera && !camera->isLocked()) {
        root->addAction(tr("Look At"), this, &VRealtimeContextMenu::pick_pivot);
        root->addAction(tr("Look at Model Center"), this, &VRealtimeContextMenu::pick_pivot_object_center);
        root->addAction(tr("Center and Fit Model"), this, &VRealtimeContextMenu::object_center_and_fit);
        root->addSeparator();
    }
    root->addAction(selecting ? tr("Delete Selection") : tr("Delete Part"), this,
                    &VRealtimeContextMenu::delete_object);
    root->addSeparator();
    return root;
}

void VRealtimeContextMenu::addUndoHide(QMenu* menu)
{
    QAction* entry = menu->addAction(tr("Undo Hide Part"), this, &VRealtimeContextMenu::unhideLastHide);
    // Offered only while there is a hide to take back.
    VUndo* undo = context->undo();
    // Without an undo object the entry is greyed out as well.
    entry->setEnabled(undo && undo->hasHiddenNode());
}

// Asks the scene again on each call, so a slot acts on what lies under the pixel when it runs,
// which may differ from what build() saw.
VRealtimeContextMenu::Hit VRealtimeContextMenu::pickHit() const
{
    Hit hit;
    if (tvkScene_manager* scene = context->sceneManager())
        hit.found = scene->pick(pixelX, pixelY, &hit.objectId, &hit.materialId, nullptr);
    return hit;
}

VNode* VRealtimeContextMenu::nodeAtPixel() const
{
    tvkScene_manager* scene = context->sceneManager();
    return scene ? scene->node_at_pixel(pixelX, pixelY) : nullptr;
}

bool VRealtimeContextMenu::withSelection() const
{
    VSelection* selection = context->selection();
    // Selected nodes count only while the scene selection is shown; otherwise the menu works on
    // the part under the pixel.
    return selection && selection->hasNodes() && context->sceneSelectionShown();
}

// Runs after the branches that change a target node; those that use assign_material return before
// reaching it.
void VRealtimeContextMenu::announceInprojectMaterials()
{
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
}

bool VRealtimeContextMenu::hitModelBox(double min[3], double max[3]) const
{
    const Hit hit = pickHit();
    // The box is asked for only after a hit, so min and max may be read only when this returns
    // true.
    return hit.found && VRealtimeEngineOps::modelBox(context, hit.objectId, min, max);
}

// ---------------------------------------------------------------- materials

void VRealtimeContextMenu::editMaterial()
{
    const Hit hit = pickHit();
    if (hit.found && context->realtime())
        context->realtime()->requestEditMaterial(hit.materialId, hit.objectId);
}

void VRealtimeContextMenu::copyMaterial()
{
    const Hit hit = pickHit();
    // Copying where nothing is hit clears the earlier copy.
    context->setCopiedMaterialId(hit.found ? hit.materialId : -1);
}

void VRealtimeContextMenu::pasteMaterial()
{
    tvkScene_manager* scene = context->sceneManager();
    const int copied = context->copiedMaterialId();
    const Hit hit = pickHit();
    // Null without a scene or a hit, so the test below also guarantees that scene can be used
    // after it.
    VNode* node = scene && hit.found ? scene->node_by_object_id(hit.objectId) : nullptr;
    if (copied < 0 || !node)
        return;
    VNode* target = scene->selection_target(node);
    if (target == node) {
        // The third argument is what sets this apart from linkMaterial: here it is always true,
        // there only for a library material.
        scene->assign_material(copied, hit.objectId, true, true, true, false);
        return;
    }
    // A unit gets one copy of the material for all its parts.
    const int duplicate = scene->duplicate_material(copied, kCopyFlags);
    // Without a duplicate there is nothing to assign, and leaving now avoids opening an undo
    // group.
    if (duplicate == -1)
        return;
    {
        // The braces end the undo group before the refresh signal goes out.
        VUndoGroupScope group(context->undo());
        target->setMaterial(duplicate, true, true);
    }
    announceInprojectMaterials();
}

void VRealtimeContextMenu::linkMaterial()
{
    tvkScene_manager* scene = context->sceneManager();
    const int copied = context->copiedMaterialId();
    const Hit hit = pickHit();
    VNode* node = scene && hit.found ? scene->node_by_object_id(hit.objectId) : nullptr;
    if (copied < 0 || !node)
        return;
    // A library material is never shared: it is copied even here.
    const bool library = VRealtimeEngineOps::isLibraryMaterial(context, copied);
    VNode* target = scene->selection_target(node);
    if (target == node) {
        // For a copied id 7 that is not a library material this passes 7 with false, and the part
        // shares the material; for a library material it passes true.
        scene->assign_material(copied, hit.objectId, library, true, true, false);
        return;
    }
    {
        VUndoGroupScope group(context->undo());
        target->setMaterial(copied, true, library);
    }
    announceInprojectMaterials();
}

void VRealtimeContextMenu::unlinkMaterial()
{
    tvkScene_manager* scene = context->sceneManager();
    const Hit hit = pickHit();
    VNode* node = scene && hit.found ? scene->node_by_object_id(hit.objectId) : nullptr;
    if (!node)
        return;
    VNode* target = scene->selection_target(node);
    if (target == node) {
        // The part is given the material it already has, with the same true that pasteMaterial
        // passes, so it ends up with its own copy.
        scene->assign_material(hit.materialId, hit.objectId, true, true, true, false);
        return;
    }
    {
        VUndoGroupScope group(context->undo());
        target->updateMixedMaterialMarks();
    }
    announceInprojectMaterials();
}

void VRealtimeContextMenu::addMaterialToLibrary()
{
    const Hit hit = pickHit();
    if (hit.found && context->realtime())
        context->realtime()->requestAddMaterial(QList<int>{hit.materialId});
}

void VRealtimeContextMenu::select_material()
{
    tvkScene_manager* scene = context->sceneManager();
    // The target may be another node than the one under the pixel, and it is the target's material
    // that is searched for below.
    VNode* target = scene ? scene->selection_target(nodeAtPixel()) : nullptr;
    if (!target)
        return;
    if (VRealtimeContext* realtime = context->realtime())
        emit realtime->showInSceneTree(target);
    scene->select_by_material(target->materialId);
}

void VRealtimeContextMenu::select_object()
{
    const Hit hit = pickHit();
    if (hit.found && context->sceneManager())
        context->sceneManager()->select_object(hit.objectId);
}

// ---------------------------------------------------------------- visibility

void VRealtimeContextMenu::hideObject()
{
    // Both forms of the operation are passed as member pointers; removeFromView chooses between
    // them when it runs.
    removeFromView(&tvkScene_manager::hide_selection, &tvkScene_manager::hide_object);
}

void VRealtimeContextMenu::delete_object()
{
    removeFromView(&tvkScene_manager::delete_selection, &tvkScene_manager::delete_object);
}

// Hide and delete act on the selection as one undo step while the scene page shows it, else
// on the part under the pixel.
void VRealtimeContextMenu::removeFromView(void (tvkScene_manager::*onSelection)(),
                                          void (tvkScene_manager::*onObject)(int))
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    if (withSelection()) {
        // Stays open until the return, so it covers the whole call on the selection.
        VUndoGroupScope group(context->undo());
        (scene->*onSelection)();
        return;
    }
    const Hit hit = pickHit();
    if (hit.found)
        (scene->*onObject)(hit.objectId);
}

void VRealtimeContextMenu::unhideLastHide()
{
    if (VUndo* undo = context->undo())
        undo->showLastHidden();
}

void VRealtimeContextMenu::showAllObjects()
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->show_all();
}

void VRealtimeContextMenu::showInSceneTree()
{
    VNode* node = nodeAtPixel();
    VRealtimeContext* realtime = context->realtime();
    if (node && realtime)
        emit realtime->showInSceneTree(node);
}

void VRealtimeContextMenu::showSelectionInSceneTree()
{
    if (VRealtimeContext* realtime = context->realtime())
        emit realtime->showSelectionInSceneTree();
}

void VRealtimeContextMenu::showOnly()
{
    tvkScene_manager* scene = context->sceneManager();
    VSelection* selection = context->selection();
    if (!scene)
        return;
    std::vector<VNode*> kept;
    // The selection comes first; the part under the pixel is used only if that leaves the list
    // empty.
    if (selection && context->sceneSelectionShown())
        kept = selection->nodes();
    if (kept.empty())
        if (VNode* node = nodeAtPixel())
            kept.push_back(node);
    // Must come before the hiding starts: with nothing to keep, the whole scene would disappear.
    if (kept.empty())
        return;
    // Covers both loops, so the hides and shows are undone together.
    VUndoGroupScope group(context->undo());
    // Hiding has to come first. With top nodes A and B and a kept part of A, both are hidden and
    // then the part is shown; the other order would hide it again.
    for (VNode* top : scene->top_nodes())
        top->hide(false, true);
    for (VNode* node : kept)
        node->show(false, true);
}

// ---------------------------------------------------------------- move and camera

void VRealtimeContextMenu::move_part()
{
    if (VMoveTool* tool = context->moveTool())
        tool->movePartAt(pixelX, pixelY);
}

void VRealtimeContextMenu::move_object()
{
    const Hit hit = pickHit();
    // The move tool works on the current selection, so the hit object is selected first. Without a
    // hit the selection stays as it was.
    if (hit.found && context->sceneManager())
        context->sceneManager()->select_object(hit.objectId);
    if (VMoveTool* tool = context->moveTool())
        tool->moveSelection();
}

void VRealtimeContextMenu::move_selection()
{
    if (VMoveTool* tool = context->moveTool())
        tool->moveSelection();
}

void VRealtimeContextMenu::pick_pivot()
{
    if (VCameraContext* camera = context->camera())
        camera->pickLookAt(pixelX, pixelY);
}

void VRealtimeContextMenu::pick_pivot_object_center()
{
    double low[3], high[3];
    VCameraContext* camera = context->camera();
    // Looks at the middle of the box: corners (0, 0, 0) and (4, 2, 6) give (2, 1, 3). The corners
    // are unset until hitModelBox returns true.
    if (camera && hitModelBox(low, high))
        camera->setLookAt((low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0, (low[2] + high[2]) / 2.0);
}

void VRealtimeContextMenu::object_center_and_fit()
{
    double low[3], high[3];
    VCameraContext* camera = context->camera();
    // Uses the same box as the centring entry but hands over both corners, since a fit needs the
    // size too.
    if (camera && hitModelBox(low, high))
        camera->fitBox(low, high, true);
}

// ---------------------------------------------------------------- entries without a menu item

void VRealtimeContextMenu::refresh_render() {}

void VRealtimeContextMenu::dummy() {}

void VRealtimeContextMenu::import_linked()
{
    // The main window is not a feature's to link: its import is reached by name.
    QObject* window = context->mainWindow();
    // indexOfMethod wants the full signature with brackets and gives -1 if it is absent, while
    // invokeMethod takes the bare name. The check keeps Qt from warning about an unknown method.
    if (window && window->metaObject()->indexOfMethod("liveLinkImport()") >= 0)
        QMetaObject::invokeMethod(window, "liveLinkImport");
}

// Sends one settings block to the render API; neither the stored pixel nor the selection plays a
// part.
void VRealtimeContextMenu::add_object_to_render_layer()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    // The empty braces initialise the whole block, so no indeterminate values are passed along
    // with the one field set below.
    tvkRT_settings settings{};
    settings.extra.b = 1;
    api->set_settings(&settings, RTSET_EXTRA, RTX_CODE_13);
}

void VRealtimeContextMenu::add_rounded_edges()
{
    // Only passes the stored pixel to the probe; no geometry is changed here.
    VRealtimeEngineOps::logProbe(context, pixelX, pixelY);
}

// Dumps the tree of the whole scene, whatever part lies under the pixel.
void VRealtimeContextMenu::part_info()
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->dump_tree();
}

void VRealtimeContextMenu::nurbs_dump()
{
    VRealtimeEngineOps::dumpNurbs(context, pixelX, pixelY);
}
