// The Camera menu: every entry goes to the Camera page, which acts on the camera context and
// the scene's cameras ("Match Backplate..." to the Environment page); the check marks are read
// afresh from the camera context each time the menu opens, and the Cameras submenu is rebuilt
// then.
#include "VCameraContext.h"
#include "VCameraPage.h"
#include "VContext.h"
#include "VEnvironmentPage.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VNode.h"
#include "VProjectMenus.h"
#include "VProjectWindow.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

namespace
{

// Puts a checkable entry straight into a QMenu, for the submenus filled here without the registry.
// The menu becomes its owner, which lets clear() delete the camera entries at the next rebuild.
QAction* addCheckAction(QMenu* menu, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    return action;
}

} // namespace

// Looked up afresh at each call. The cast gives null for a page of another class as well as for a
// missing one, so callers test the result.
VCameraPage* VProjectMenus::cameraPage() const
{
    return window ? qobject_cast<VCameraPage*>(window->page(VProjectWindow::Camera)) : nullptr;
}

// Makes the entries first and ties them to the Camera page last. The page is looked up once for
// the direct connections, so it has to be in the window before this runs; the grid entries and
// "Next Camera" look it up when they are used instead.
void VProjectMenus::addCameraEntries(VMenuRegistry& menus)
{
    using namespace VMenuIds;
    cameraListMenu = menus.addSubmenu(CameraActive, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Cameras")));
    connect(cameraListMenu, &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowCameraListMenu);
    connect(cameraListMenu, &QMenu::triggered, this, &VProjectMenus::cameraListMenuTriggered);
    lockCameraAction =
        menus.addCheckAction(CameraActive, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Lock Camera")));
    QAction* addCamera = menus.addAction(CameraAdd, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Add Camera")));
    QAction* addViewset =
        menus.addAction(CameraAdd, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Add Viewset")));
    perspectiveAction =
        menus.addCheckAction(CameraProjection, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Perspective")));
    orthographicAction =
        menus.addCheckAction(CameraProjection, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Orthographic")));
    stayAboveGroundAction = menus.addCheckAction(
        CameraNavigation, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Stay Above Ground")));
    QMenu* grid = menus.addSubmenu(CameraGuides, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Grid")));
    // The kinds do not follow the menu order: choosing "Halves" hands 3 to selectCameraGrid,
    // "Quarters" hands it 1. QT_TRANSLATE_NOOP only marks the texts for translation, and menuText
    // looks them up in the loop.
    const QList<QPair<const char*, int>> kinds = {{QT_TRANSLATE_NOOP("VMainWindow", "None"), 0},
                                                  {QT_TRANSLATE_NOOP("VMainWindow", "Halves"), 3},
                                                  {QT_TRANSLATE_NOOP("VMainWindow", "Thirds"), 2},
                                                  {QT_TRANSLATE_NOOP("VMainWindow", "Quarters"), 1}};
    for (const auto& [text, kind] : kinds) {
        QAction* action = addCheckAction(grid, menuText(text));
        action->setData(kind);
        cameraGridActions << action;
    }
    connect(grid, &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowCameraGridMenu);
    connect(grid, &QMenu::triggered, this, &VProjectMenus::cameraGridMenuTriggered);
    groundGridAction =
        menus.addCheckAction(CameraGuides, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Ground Grid")));
    QAction* matchBackplate =
        menus.addAction(CameraBackplate, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Match Backplate...")));
    // Tied to the Environment page before the Camera page is tested, so this entry works even when
    // there is no Camera page.
    if (VEnvironmentPage* page = environmentPage())
        connect(matchBackplate, &QAction::triggered, page, &VEnvironmentPage::cameraMatchBackplate);
    connect(menus.menu(Camera), &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowCameraMenu);
    // The Next Camera entry exists before the submenu first opens, so its key works at once.
    aboutToShowCameraListMenu();

    VCameraPage* page = cameraPage();
    if (!page)
        return;
    // The connections use triggered, which Qt emits when the user chooses an entry but not on
    // setChecked. Refreshing the marks in aboutToShowCameraMenu therefore never calls the page;
    // with toggled it would.
    connect(lockCameraAction, &QAction::triggered, page, &VCameraPage::onLockedChanged);
    connect(addCamera, &QAction::triggered, page, &VCameraPage::onAddCamera);
    connect(addViewset, &QAction::triggered, page, &VCameraPage::onAddViewset);
    connect(perspectiveAction, &QAction::triggered, page, &VCameraPage::toggleOrthographic);
    connect(orthographicAction, &QAction::triggered, page, &VCameraPage::toggleOrthographic);
    connect(stayAboveGroundAction, &QAction::triggered, page, &VCameraPage::toggleStayAboveGround);
    connect(groundGridAction, &QAction::triggered, page, &VCameraPage::toggleGroundGrid);
}

void VProjectMenus::aboutToShowCameraMenu()
{
    VCameraContext* camera = context->camera();
    // One entry stands for all: addCameraEntries makes them together, so if this one exists the
    // others do too.
    if (!camera || !lockCameraAction)
        return;
    lockCameraAction->setChecked(camera->isLocked());
    // Both marks come from the same flag, so exactly one of the two is set after each refresh.
    perspectiveAction->setChecked(!camera->isOrthographic());
    orthographicAction->setChecked(camera->isOrthographic());
    stayAboveGroundAction->setChecked(camera->stayAboveGround());
    groundGridAction->setChecked(context->groundGridVisible());
    // A locked camera keeps its projection.
    perspectiveAction->setEnabled(!lockCameraAction->isChecked());
    orthographicAction->setEnabled(!lockCameraAction->isChecked());
}

void VProjectMenus::aboutToShowCameraGridMenu()
{
    // A kind outside the four leaves every entry unchecked.
    const int kind = context->cameraGridKind();
    // The entries share no exclusive group here, and a click flips only the clicked entry's own
    // mark, so all four are set each time. Kind 2 checks "Thirds" and clears the other three.
    for (QAction* action : cameraGridActions)
        action->setChecked(action->data().toInt() == kind);
}

void VProjectMenus::cameraGridMenuTriggered(QAction* action)
{
    VCameraPage* page = cameraPage();
    // The membership test matters because an entry without data would convert to 0, which is the
    // kind of "None", and would switch the grid off.
    if (page && cameraGridActions.contains(action))
        page->selectCameraGrid(action->data().toInt());
}

void VProjectMenus::aboutToShowCameraListMenu()
{
    if (!cameraListMenu)
        return;
    // Takes out the former entries and deletes those the menu owns and no other widget shows. A
    // pointer got earlier from nextCameraEntry() must not be kept across this call; the signal
    // below hands out the new one.
    cameraListMenu->clear();
    // The entry is made anew each time: the window moves the twin key over to it.
    nextCameraAction =
        cameraListMenu->addAction(menuText(QT_TRANSLATE_NOOP("VMainWindow", "Next Camera")),
                                  QKeySequence(Qt::SHIFT | Qt::Key_N), this, &VProjectMenus::nextCamera);
    // Sent before the scene is tested, so the entry and its key are in place even without a scene;
    // the submenu then holds just this entry and the separator.
    emit nextCameraEntryMade(nextCameraAction);
    cameraListMenu->addSeparator();
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    VNode* active = scene->active_camera();
    for (VNode* node : scene->camera_nodes()) {
        if (!node || node->deleted)
            continue;
        QAction* entry = addCheckAction(cameraListMenu, QString::fromUtf8(node->name));
        // The entry carries the node's address, not its name, so two cameras with the same name
        // stay distinct. The pointer does not keep the node alive, which is why
        // cameraListMenuTriggered checks it again.
        entry->setData(QVariant::fromValue(static_cast<void*>(node)));
        entry->setChecked(node == active);
    }
}

void VProjectMenus::cameraListMenuTriggered(QAction* action)
{
    // The menu's triggered signal also fires for "Next Camera", which already has its own
    // connection to nextCamera().
    if (!action || action == nextCameraAction)
        return;
    auto* node = static_cast<VNode*>(action->data().value<void*>());
    tvkScene_manager* scene = context->sceneManager();
    if (!node || !scene)
        return;
    // The list may have changed while the menu was open: only a listed camera is activated.
    const std::vector<VNode*>& cameras = scene->camera_nodes();
    // The search compares addresses only and stands first in the condition, so node->deleted is
    // read only for a pointer the scene still lists. Swapping the two tests could read a node that
    // is gone.
    if (std::find(cameras.begin(), cameras.end(), node) != cameras.end() && !node->deleted)
        scene->set_active_camera(node, true);
}

void VProjectMenus::nextCamera()
{
    if (VCameraPage* page = cameraPage())
        page->nextCamera();
}
