// The context menus of the scene tree: which of the six menus a right click shows, the
// entries of each with the conditions they are shown and enabled under, and the work the
// camera menu does itself after it closes. Menus are built apart from running them, so the
// choice and the entries can be looked at without a user.
#include "VScenePage.h"

#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFreeCamera.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "tvkScene_manager.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

namespace
{

// Turns the selected rows, or the one under the pointer, into a context menu. popupMenu gets the
// rows from menuItems and lets chooseMenu pick the kind; scene set, camera and animation rows go
// on to popup methods of their own, and the rest are built by buildMenu and shown through
// VPromptService. Entries are tied to page slots without the row list, so those slots look up
// their rows themselves. Locking and saving a camera have no slot: cameraPopupMenu compares the
// returned action with the pointers in CameraMenuEntries and does the work.
bool hasGeometry(const VNode* node)
{
    // countGeometry wants four outputs; only its return value matters here.
    qint64 polygons = 0, secondary = 0;
    int special = 0, instances = 0;
    return node->countGeometry(polygons, secondary, special, instances) > 0;
}

bool duplicable(const VNode* node)
{
    const int kind = node->displayKind();
    return kind == DisplayGroup || kind == DisplayPart || kind == DisplayLight || kind == DisplayModel;
}

// A null node gives false in this and the next two tests, so callers can pass the node of a row
// that has none.
bool isModelNode(const VNode* node)
{
    return node && (node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance ||
                    node->type == NodeGroupLike);
}

bool isCameraNode(const VNode* node)
{
    return node && node->type == NodeCamera;
}

bool isAnimationNode(const VNode* node)
{
    return node && node->type == NodeAnimation;
}

// Null for a top-level row, which callers must handle.
VSceneTreeWidgetItem* parentRow(const VSceneTreeWidgetItem* item)
{
    return static_cast<VSceneTreeWidgetItem*>(item->parent());
}

void addCollapseEntries(QMenu& menu, VScenePage* page)
{
    menu.addAction(VScenePage::tr("Collapse All"), page, &VScenePage::collapseAll);
    menu.addAction(VScenePage::tr("Collapse"), page, &VScenePage::collapse);
    menu.addAction(VScenePage::tr("Expand"), page, &VScenePage::expand);
}

} // namespace

// False without a configuration, so the entries that depend on it stay hidden.
bool VScenePage::experimentalMode() const
{
    const VConfigurationContext* configuration = context->configuration();
    return configuration && configuration->experimental;
}

// An existing selection is returned as it is, even if the click was on another row. Otherwise the
// list holds the clicked row, or nothing for a click on empty space.
QList<VSceneTreeWidgetItem*> VScenePage::menuItems(const QPoint& position, bool selectClicked)
{
    QList<VSceneTreeWidgetItem*> items = sceneTree->selectedSceneItems();
    if (!items.isEmpty())
        return items;
    if (VSceneTreeWidgetItem* clicked = sceneTree->sceneItemAt(position)) {
        // The clicked row becomes the current one too: the add entries act on that.
        if (selectClicked)
            sceneTree->setCurrentItem(clicked);
        items << clicked;
    }
    return items;
}

// Wraps the position in an event for popupMenu. The position is in viewport coordinates, as the
// row lookup needs; the mapped global one places the menu on screen.
void VScenePage::treeContextMenu(const QPoint& position)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, sceneTree->viewport()->mapToGlobal(position));
    popupMenu(&event);
}

void VScenePage::popupMenu(QContextMenuEvent* event)
{
    // Stored before anything else, so that it is set whichever menu follows.
    contextMenuPos = event->pos();
    // Passing true makes the clicked row current. The popup methods below ask again with false,
    // since that has been done by then.
    const QList<VSceneTreeWidgetItem*> items = menuItems(event->pos(), true);
    if (items.isEmpty())
        return;
    switch (chooseMenu(items)) {
    case SceneSetMenu:
        sceneSetsPopupMenu(event);
        return;
    case CameraMenu:
        cameraPopupMenu(event);
        return;
    case AnimationMenu:
        animationPopupMenu(event);
        return;
    // These three kinds need no work after closing, so the shared build and run below is enough.
    // buildMenu cannot return null for them.
    case CamerasItemMenu:
    case ModelsItemMenu:
    case GeneralMenu:
        break;
    }
    std::unique_ptr<QMenu> menu = buildMenu(items);
    VPromptService::menu(menu.get(), event->globalPos());
}

// The list must not be empty, because the first row is read without a test; popupMenu and
// buildMenu check that. The special menus are for a single row: two cameras, or a scene set with a
// part, get the general menu.
VScenePage::MenuKind VScenePage::chooseMenu(const QList<VSceneTreeWidgetItem*>& items) const
{
    const bool sceneSetArea = std::any_of(items.begin(), items.end(), [this](VSceneTreeWidgetItem* item) {
        return item == sceneSetsItem || (sceneSetsItem && item->parent() == sceneSetsItem);
    });
    const VNode* first = items.front()->node;
    const bool single = items.size() == 1;
    // Tested before the node types, so a row in the scene set area gets this menu whatever node it
    // carries.
    if (sceneSetArea && single)
        return SceneSetMenu;
    if (single && isCameraNode(first))
        return CameraMenu;
    if (single && isAnimationNode(first))
        return AnimationMenu;
    if (single && items.front() == camerasItem)
        return CamerasItemMenu;
    if (single && items.front() == modelsItem)
        return ModelsItemMenu;
    return GeneralMenu;
}

// Returns null for an empty list and for scene sets, so callers must be ready for that.
std::unique_ptr<QMenu> VScenePage::buildMenu(const QList<VSceneTreeWidgetItem*>& items)
{
    if (items.isEmpty())
        return nullptr;
    // Needed only to satisfy buildCameraMenu. The pointers are dropped here, so the lock and save
    // entries of a menu obtained this way do nothing by themselves.
    CameraMenuEntries entries;
    switch (chooseMenu(items)) {
    case SceneSetMenu:
        return nullptr;
    case CameraMenu:
        return buildCameraMenu(items.front(), entries);
    case AnimationMenu:
        return buildAnimationMenu(items.front());
    case CamerasItemMenu:
        return buildCamerasItemMenu();
    case ModelsItemMenu:
        return buildModelsItemMenu();
    case GeneralMenu:
        break;
    }
    return buildGeneralMenu(items);
}

std::unique_ptr<QMenu> VScenePage::buildCamerasItemMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Add camera"), this, &VScenePage::addNewCamera);
    menu->addAction(tr("Add viewset"), this, &VScenePage::addNewViewset);
    menu->addSeparator();
    addCollapseEntries(*menu, this);
    return menu;
}

std::unique_ptr<QMenu> VScenePage::buildModelsItemMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Turntable"), this, &VScenePage::add_turntable);
    menu->addAction(tr("Translation"), this, &VScenePage::add_translation);
    menu->addAction(tr("Rotation"), this, &VScenePage::add_rotation);
    menu->addAction(tr("Fade"), this, &VScenePage::add_fade);
    // QMenu collapses neighbouring separators by default, so no double line appears when the
    // optional entry between them is left out.
    menu->addSeparator();
    if (experimentalMode())
        menu->addAction(tr("VistrelVR Object"), this, &VScenePage::add_vrobject);
    menu->addSeparator();
    addCollapseEntries(*menu, this);
    menu->addSeparator();
    menu->addAction(tr("Add Sub-Group"), this, &VScenePage::addNewGroup);
    return menu;
}

// Tells whether the copied animation fits the rows. Nothing copied, or no scene, means no. A
// copied turntable is judged by place, anything else by its model motion and the type of the rows.
bool VScenePage::offersAnimationPaste(const QList<VSceneTreeWidgetItem*>& items) const
{
    tvkScene_manager* scene = context->sceneManager();
    bool cameraMotion = false, modelMotion = false;
    if (!scene || !scene->copied_animation_motion_flags(cameraMotion, modelMotion))
        return false;
    const VNode* copied = scene->copied_animation();
    if (copied && copied->displayKind() == DisplayTurntable) {
        const VSceneTreeWidgetItem* parent = parentRow(items.front());
        // Only the first row is looked at: it must be at top level or directly below the models
        // row, the same places where addAnimationEntries offers a new turntable.
        return !parent || parent == modelsItem;
    }
    // One row that is no model node, or has no node at all, is enough to withhold the entry.
    return modelMotion && std::all_of(items.begin(), items.end(),
                                      [](VSceneTreeWidgetItem* item) { return isModelNode(item->node); });
}

// Adds the Animation submenu only when it would have entries: the add entries need a single row
// that is not an animation, the paste entries need offersAnimationPaste.
void VScenePage::addAnimationEntries(QMenu& menu, const QList<VSceneTreeWidgetItem*>& items)
{
    VSceneTreeWidgetItem* first = items.front();
    QMenu* animation = nullptr;
    if (items.size() == 1 && !isAnimationNode(first->node)) {
        animation = menu.addMenu(tr("Animation"));
        const VSceneTreeWidgetItem* parent = parentRow(first);
        // A part inside a group below the models row gets translation, rotation and fade, but no
        // turntable.
        if (!parent || parent == modelsItem)
            animation->addAction(tr("Turntable"), this, &VScenePage::add_turntable);
        animation->addAction(tr("Translation"), this, &VScenePage::add_translation);
        animation->addAction(tr("Rotation"), this, &VScenePage::add_rotation);
        animation->addAction(tr("Fade"), this, &VScenePage::add_fade);
        animation->addSeparator();
    }
    if (!offersAnimationPaste(items))
        return;
    // For several rows the submenu does not exist yet, since only the single-row branch above
    // makes it.
    if (!animation)
        animation = menu.addMenu(tr("Animation"));
    // pasteAnimation is overloaded; qOverload<> picks the version without arguments.
    animation->addAction(tr("Paste animation"), this, qOverload<>(&VScenePage::pasteAnimation));
    animation->addAction(tr("Paste linked animation"), this, &VScenePage::pasteLinkedAnimation);
    // An id of -1 means the node belongs to no animation group, so there is nothing to unlink.
    // Only the first row decides.
    if (first->node && first->node->animationGroupId() != -1)
        animation->addAction(tr("Unlink animation"), this, &VScenePage::unlinkAnimation);
}

void VScenePage::addMaterialAndVisibilityEntries(QMenu& menu, const QList<VSceneTreeWidgetItem*>& items)
{
    const VNode* first = items.front()->node;
    const bool hasMaterial = items.size() == 1 && first && first->materialId >= 0;
    const bool copied = context->copiedMaterialId() != -1;
    QMenu* materials = menu.addMenu(tr("Material"));
    // With two rows and nothing copied the three entries are left out. With two rows and a copied
    // material they appear, but only Paste is enabled; for one row with a material and nothing
    // copied, Edit and Copy are enabled and Paste is not.
    if (copied || hasMaterial) {
        materials->addAction(tr("Edit material"), this, &VScenePage::editMaterialAction)
            ->setEnabled(hasMaterial);
        materials->addAction(tr("Copy material"), this, &VScenePage::copyAction)->setEnabled(hasMaterial);
        materials->addAction(tr("Paste material"), this, &VScenePage::pasteAction)->setEnabled(copied);
    }
    // Follows the condition in linkMaterialAction, which hands the first node's material to the
    // others.
    materials->addAction(tr("Link material"), this, &VScenePage::linkMaterialAction)
        ->setEnabled(items.size() >= 2 && first && first->materialId >= 0);
    materials->addAction(tr("Unlink material"), this, &VScenePage::unlinkMaterialAction);
    materials->addAction(tr("Change material type"), this, &VScenePage::changeGroupShader);

    QMenu* visibility = menu.addMenu(tr("Visibility"));
    visibility->addAction(tr("Show all parts"), this, &VScenePage::showAllParts);
    visibility->addAction(tr("Show only"), this, &VScenePage::showOnlyAction);
    bool lastBoxOn = false;
    // The last row with a check box decides, not a majority: checked then unchecked disables Hide,
    // the reverse enables it. A partly checked box counts as off, and so does a selection without
    // boxes.
    for (VSceneTreeWidgetItem* item : items)
        if (item->checkable)
            lastBoxOn = item->checkState(0) == Qt::Checked;
    visibility->addAction(tr("Hide"), this, &VScenePage::hideAction)->setEnabled(lastBoxOn);
    visibility->addAction(tr("Unhide"), this, &VScenePage::unhideAction);
}

// Move needs geometry in at least one row, while duplicating needs every row with a node to be of
// a suitable kind; one unsuitable row removes the entry.
void VScenePage::addMoveAndDuplicateEntries(QMenu& menu, const QList<VSceneTreeWidgetItem*>& items)
{
    const bool moves = std::any_of(items.begin(), items.end(), [](VSceneTreeWidgetItem* item) {
        return item->node && hasGeometry(item->node);
    });
    menu.addAction(tr("Move"), this, &VScenePage::moveWidgetAction)->setEnabled(moves);
    const bool duplicates = std::all_of(items.begin(), items.end(), [](VSceneTreeWidgetItem* item) {
        // Rows without a node do not stand in the way of duplicating the others.
        return !item->node || duplicable(item->node);
    });
    if (!duplicates)
        return;
    menu.addSeparator();
    menu.addAction(tr("Duplicate"), this, &VScenePage::clone_object_action);
    const VNode* first = items.front()->node;
    // duplicateAndArrange works on one node, so the entry needs a single row, and one shown as a
    // model.
    if (items.size() == 1 && first && first->displayKind() == DisplayModel)
        menu.addAction(tr("Pattern"), this, &VScenePage::duplicateAndArrange);
}

// Serves mixed selections as well as ordinary single rows. Which blocks appear depends on the
// areas the rows belong to.
std::unique_ptr<QMenu> VScenePage::buildGeneralMenu(const QList<VSceneTreeWidgetItem*>& items)
{
    auto menu = std::make_unique<QMenu>();
    const bool single = items.size() == 1;
    const VNode* first = items.front()->node;
    const bool cameraArea = std::any_of(items.begin(), items.end(), [this](VSceneTreeWidgetItem* item) {
        return item == camerasItem || isCameraNode(item->node);
    });
    const bool sceneSetArea = std::any_of(items.begin(), items.end(), [this](VSceneTreeWidgetItem* item) {
        return item == sceneSetsItem || (sceneSetsItem && item->parent() == sceneSetsItem);
    });
    // One camera or scene set row is enough to make this false. A camera selected with a part
    // therefore loses the material, visibility, move, duplicate and group entries, but keeps the
    // collapse ones and Delete.
    const bool modelArea = !cameraArea && !sceneSetArea;

    addAnimationEntries(*menu, items);
    if (modelArea)
        addMaterialAndVisibilityEntries(*menu, items);
    menu->addSeparator();
    if (modelArea)
        addMoveAndDuplicateEntries(*menu, items);
    if (single) {
        menu->addSeparator();
        menu->addAction(tr("Look At"), this, &VScenePage::lookAtObjectCenter);
    }
    menu->addSeparator();
    addCollapseEntries(*menu, this);
    menu->addSeparator();
    if (modelArea) {
        // Rows directly below a camera, such as its animations, must not be moved into a group.
        const bool underCamera = std::any_of(items.begin(), items.end(), [](VSceneTreeWidgetItem* item) {
            const VSceneTreeWidgetItem* parent = parentRow(item);
            return parent && isCameraNode(parent->node);
        });
        if (!items.contains(modelsItem) && !underCamera)
            menu->addAction(tr("Add to Group"), this, &VScenePage::addToGroup);
        // addNewGroup accepts exactly one selected row, hence the single test.
        if (single && first && first->type == NodeGroup)
            menu->addAction(tr("Add Sub-Group"), this, &VScenePage::addNewGroup);
    }
    menu->addSeparator();
    menu->addAction(tr("Delete"), this, &VScenePage::deleteAction);
    return menu;
}

// Built for one animation row. The unlink entry depends on the node being in an animation group,
// as in addAnimationEntries.
std::unique_ptr<QMenu> VScenePage::buildAnimationMenu(VSceneTreeWidgetItem* item)
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Edit animation"), this, &VScenePage::editAnimation);
    menu->addAction(tr("Copy animation"), this, &VScenePage::copyAnimation);
    if (item->node && item->node->animationGroupId() != -1)
        menu->addAction(tr("Unlink animation"), this, &VScenePage::unlinkAnimation);
    menu->addAction(tr("Hide"), this, &VScenePage::hideAction);
    menu->addAction(tr("Unhide"), this, &VScenePage::unhideAction);
    menu->addSeparator();
    menu->addAction(tr("Delete"), this, &VScenePage::deleteAction);
    return menu;
}

// Lists the cameras a switch event can lead to: not deleted ones, not the free camera and not the
// camera the menu is for, both told apart by name.
void VScenePage::addCameraSwitchEntries(QMenu& menu, const VNode* camera)
{
    QMenu* switches = menu.addMenu(tr("Camera Switch Event"));
    tvkScene_manager* scene = context->sceneManager();
    bool any = false;
    if (scene) {
        for (VNode* other : scene->camera_nodes()) {
            if (other->deleted || other->name == kFreeCamera || other->name == camera->name)
                continue;
            QAction* entry = switches->addAction(QString::fromUtf8(other->name));
            entry->setData(QString::fromUtf8(other->name));
            // The slot needs to know which camera was picked, so the lambda passes the action
            // itself, whose data holds the name.
            connect(entry, &QAction::triggered, this, [this, entry] { add_camera_switch_event(entry); });
            any = true;
        }
    }
    // A disabled entry keeps the submenu from being empty when there is no other camera.
    if (!any)
        switches->addAction(tr("None"))->setEnabled(false);
}

// The row must carry a camera node, as it is read without a test; chooseMenu and cameraPopupMenu
// ensure it. For an active camera, entries receives the lock and save actions.
std::unique_ptr<QMenu> VScenePage::buildCameraMenu(VSceneTreeWidgetItem* item, CameraMenuEntries& entries)
{
    auto menu = std::make_unique<QMenu>();
    VNode* camera = item->node;
    tvkScene_manager* scene = context->sceneManager();
    // Also false without a scene, which is why the block for an active camera further down can use
    // scene without testing it again.
    const bool active = scene && scene->active_camera() == camera;
    if (!active)
        menu->addAction(tr("Set as active camera"), this, &VScenePage::setActiveCamera);
    // The free camera gets no more than the first entry. If it is already active the menu stays
    // empty, and cameraPopupMenu then shows nothing.
    if (camera->name == kFreeCamera)
        return menu;
    menu->addSeparator();
    menu->addAction(tr("Orbit"), this, &VScenePage::add_camera_orbit);
    menu->addAction(tr("Inclination"), this, &VScenePage::add_camera_inclination);
    menu->addAction(tr("Zoom"), this, &VScenePage::add_camera_zoom);
    menu->addAction(tr("Translation"), this, &VScenePage::add_camera_translation);
    addCameraSwitchEntries(*menu, camera);
    if (experimentalMode())
        menu->addAction(tr("VistrelVR Camera"), this, &VScenePage::add_vrcamera);
    menu->addSeparator();
    if (active) {
        const bool editing = scene->camera_editing();
        // Made without a slot on purpose of the caller: cameraPopupMenu recognises this action
        // after the menu closes. It is disabled during a camera edit.
        entries.lock = menu->addAction(camera->isLocked() ? tr("Unlock camera") : tr("Lock camera"));
        entries.lock->setEnabled(!editing);
        entries.save = menu->addAction(editing ? tr("Exit camera edit") : tr("Save camera"));
    }
    menu->addSeparator();
    bool cameraMotion = false, modelMotion = false;
    // Looks at the camera flag, where offersAnimationPaste looks at the model one: a copied
    // animation with only model motion is not offered to a camera.
    if (scene && scene->copied_animation_motion_flags(cameraMotion, modelMotion) && cameraMotion) {
        menu->addSeparator();
        menu->addAction(tr("Paste animation"), this, qOverload<>(&VScenePage::pasteAnimation));
        menu->addAction(tr("Paste linked animation"), this, &VScenePage::pasteLinkedAnimation);
    }
    menu->addSeparator();
    menu->addAction(tr("Delete"), this, &VScenePage::deleteAction);
    return menu;
}

// Runs the camera menu and then carries out lock and save itself; the other entries have already
// called their slots by the time it returns.
void VScenePage::cameraPopupMenu(QContextMenuEvent* event)
{
    const QList<VSceneTreeWidgetItem*> items = menuItems(event->pos(), false);
    if (items.isEmpty() || !isCameraNode(items.front()->node))
        return;
    VNode* camera = items.front()->node;
    CameraMenuEntries entries;
    // The menu owns its actions, so it has to live until chosen has been compared below.
    std::unique_ptr<QMenu> menu = buildCameraMenu(items.front(), entries);
    if (menu->actions().isEmpty())
        return;
    QAction* chosen = VPromptService::menu(menu.get(), event->globalPos());
    // Leaves on null before the comparisons, because the lock and save pointers are filled only
    // for the active camera and a null must not be matched with them.
    if (!chosen)
        return;
    tvkScene_manager* scene = context->sceneManager();
    if (chosen == entries.save && scene) {
        // Starting and leaving the edit stores the view into the active camera.
        scene->set_camera_editing(true, true);
        scene->set_camera_editing(false, true);
    } else if (chosen == entries.lock) {
        // The node is switched first and then read again, so the camera context takes over the
        // state the node really has.
        camera->setLocked(!camera->isLocked());
        if (VCameraContext* cameras = context->camera())
            cameras->setLocked(camera->isLocked());
    }
}

void VScenePage::animationPopupMenu(QContextMenuEvent* event)
{
    const QList<VSceneTreeWidgetItem*> items = menuItems(event->pos(), false);
    if (items.isEmpty())
        return;
    // popupMenu sends only a single animation row here, so the first row is the one meant. Its
    // entries all have slots, and the returned action is not needed.
    std::unique_ptr<QMenu> menu = buildAnimationMenu(items.front());
    VPromptService::menu(menu.get(), event->globalPos());
}
