// The Camera menu and Shift+N: every entry goes to the project window's Camera page, which
// acts on the camera context and the scene's cameras; the check marks are read afresh from the
// camera context each time the menu opens, and the Cameras submenu is rebuilt then.
#include "VCameraContext.h"
#include "VCameraPage.h"
#include "VContext.h"
#include "VMainWindow.h"
#include "VNode.h"
#include "VOptionsToolBar.h"
#include "VProjectWindow.h"
#include "tvkScene_manager.h"

#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <algorithm>

// Gives null when there is no project dock or when its Camera page is of another type, as
// qobject_cast passes a null through; each caller tests the result first.
VCameraPage* VMainWindow::cameraPage() const
{
    return projectDock ? qobject_cast<VCameraPage*>(projectDock->page(VProjectWindow::Camera)) : nullptr;
}

// Builds the entries once and ties most of them straight to the Camera page. The project dock has
// to exist by then: without a page the function returns early and those entries stay unconnected.
// The grid and Next Camera handlers look the page up at each call instead.
void VMainWindow::createCameraMenu()
{
    QMenu* camera = menuBar()->addMenu(tr("&Camera"));
    cameraListMenu = camera->addMenu(tr("Cameras"));
    connect(cameraListMenu, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowCameraListMenu);
    connect(cameraListMenu, &QMenu::triggered, this, &VMainWindow::cameraListMenuTriggered);
    lockCameraAction = addCheckAction(camera, tr("Lock Camera"));
    camera->addSeparator();
    addCameraAction = camera->addAction(tr("Add Camera"));
    addViewsetAction = camera->addAction(tr("Add Viewset"));
    camera->addSeparator();
    perspectiveAction = addCheckAction(camera, tr("Perspective"));
    orthographicAction = addCheckAction(camera, tr("Orthographic"));
    camera->addSeparator();
    stayAboveGroundAction = addCheckAction(camera, tr("Stay Above Ground"));
    camera->addSeparator();
    QMenu* grid = camera->addMenu(tr("Grid"));
    // The number is the kind stored as the entry's data, and it does not follow the display order:
    // Halves stands second but carries 3. Compare by data, not by position in cameraGridActions.
    const QList<QPair<QString, int>> kinds = {
        {tr("None"), 0}, {tr("Halves"), 3}, {tr("Thirds"), 2}, {tr("Quarters"), 1}};
    for (const auto& [text, kind] : kinds) {
        QAction* action = addCheckAction(grid, text);
        action->setData(kind);
        cameraGridActions << action;
    }
    connect(grid, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowCameraGridMenu);
    connect(grid, &QMenu::triggered, this, &VMainWindow::cameraGridMenuTriggered);
    groundGridAction = addCheckAction(camera, tr("Ground Grid"));
    addMatchBackplateEntry(camera);
    connect(camera, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowCameraMenu);
    // The Next Camera entry exists before the submenu first opens, so its key works at once.
    aboutToShowCameraListMenu();

    VCameraPage* page = cameraPage();
    if (!page)
        return;
    connect(lockCameraAction, &QAction::triggered, page, &VCameraPage::onLockedChanged);
    connect(addCameraAction, &QAction::triggered, page, &VCameraPage::onAddCamera);
    connect(addViewsetAction, &QAction::triggered, page, &VCameraPage::onAddViewset);
    // Both projection entries lead to one slot; their marks are set as opposites when the menu
    // next opens.
    connect(perspectiveAction, &QAction::triggered, page, &VCameraPage::toggleOrthographic);
    connect(orthographicAction, &QAction::triggered, page, &VCameraPage::toggleOrthographic);
    connect(stayAboveGroundAction, &QAction::triggered, page, &VCameraPage::toggleStayAboveGround);
    connect(groundGridAction, &QAction::triggered, page, &VCameraPage::toggleGroundGrid);
    connect(optionsToolBarObject, &VOptionsToolBar::previousCamera, page, &VCameraPage::previousCamera);
    connect(optionsToolBarObject, &VOptionsToolBar::nextCamera, page, &VCameraPage::nextCamera);
}

// Without a camera context the marks and enabled states stay as they were at the last opening.
void VMainWindow::aboutToShowCameraMenu()
{
    VCameraContext* camera = context->camera();
    if (!camera)
        return;
    // Has to come before the two setEnabled calls below, which read the lock back from this mark.
    lockCameraAction->setChecked(camera->isLocked());
    perspectiveAction->setChecked(!camera->isOrthographic());
    orthographicAction->setChecked(camera->isOrthographic());
    stayAboveGroundAction->setChecked(camera->stayAboveGround());
    groundGridAction->setChecked(context->groundGridVisible());
    // A locked camera keeps its projection.
    perspectiveAction->setEnabled(!lockCameraAction->isChecked());
    orthographicAction->setEnabled(!lockCameraAction->isChecked());
}

void VMainWindow::aboutToShowCameraGridMenu()
{
    // A kind outside the four leaves every entry unchecked.
    const int kind = context->cameraGridKind();
    // With kind 2, for example, only Thirds is checked.
    for (QAction* action : cameraGridActions)
        action->setChecked(action->data().toInt() == kind);
}

void VMainWindow::cameraGridMenuTriggered(QAction* action)
{
    VCameraPage* page = cameraPage();
    // The membership test matters because an action without data would read as 0, which is the
    // kind of None.
    if (page && cameraGridActions.contains(action))
        page->selectCameraGrid(action->data().toInt());
}

// Runs once from createCameraMenu and again at each opening. Clearing deletes the entries the menu
// owns, so pointers to the former Next Camera entry must be replaced before anything uses them.
void VMainWindow::aboutToShowCameraListMenu()
{
    cameraListMenu->clear();
    // The entry is made anew each time: its twin shortcut follows the new one.
    nextCameraAction = cameraListMenu->addAction(tr("Next Camera"), QKeySequence(Qt::SHIFT | Qt::Key_N), this,
                                                 &VMainWindow::nextCamera);
    // Bound by reference, so the assignment changes the stored pair itself.
    for (auto& [action, shortcut] : menuTwins) {
        if (shortcut == nextCameraShortcut) {
            action = nextCameraAction;
            // Entry and shortcut share Shift+N, and Qt fires neither when two enabled owners claim
            // one key, so just one of them is enabled.
            nextCameraAction->setEnabled(!shortcut->isEnabled());
        }
    }
    cameraListMenu->addSeparator();
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    VNode* active = scene->active_camera();
    for (VNode* node : scene->camera_nodes()) {
        if (!node || node->deleted)
            continue;
        QAction* entry = addCheckAction(cameraListMenu, QString::fromUtf8(node->name));
        // The node's address identifies the camera, so two cameras of the same name stay distinct.
        entry->setData(QVariant::fromValue(static_cast<void*>(node)));
        entry->setChecked(node == active);
    }
}

void VMainWindow::cameraListMenuTriggered(QAction* action)
{
    // This entry already calls nextCamera through its own connection and carries no node.
    if (action == nextCameraAction)
        return;
    auto* node = static_cast<VNode*>(action->data().value<void*>());
    tvkScene_manager* scene = context->sceneManager();
    if (!node || !scene)
        return;
    // The list may have changed while the menu was open: only a listed camera is activated.
    const std::vector<VNode*>& cameras = scene->camera_nodes();
    // The search compares addresses only; the deleted flag is read after a match, since a node no
    // longer listed may be gone from memory.
    if (std::find(cameras.begin(), cameras.end(), node) != cameras.end() && !node->deleted)
        scene->set_active_camera(node, true);
}

// Does nothing when there is no Camera page.
void VMainWindow::nextCamera()
{
    if (VCameraPage* page = cameraPage())
        page->nextCamera();
}
