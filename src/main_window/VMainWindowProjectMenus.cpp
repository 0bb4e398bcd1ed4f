// The wiring of the project window's menus (VProjectMenus): the Environment and Camera menus
// are filled by the project window, and the window connects what only it does (the background
// switches, the twin key of "Next Camera", the options toolbar). The window's menu slots of
// both menus forward to the project window's menus.
#include "VCameraPage.h"
#include "VContext.h"
#include "VEnvironmentPage.h"
#include "VMainWindow.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"
#include "VProjectMenus.h"
#include "VProjectWindow.h"

#include <QAction>
#include <QShortcut>

VEnvironmentPage* VMainWindow::environmentPage() const
{
    return projectDock ? qobject_cast<VEnvironmentPage*>(projectDock->page(VProjectWindow::Environment))
                       : nullptr;
}

VCameraPage* VMainWindow::cameraPage() const
{
    return projectDock ? qobject_cast<VCameraPage*>(projectDock->page(VProjectWindow::Camera)) : nullptr;
}

void VMainWindow::addProjectMenus()
{
    projectMenus = new VProjectMenus(context, projectDock, this);
    connect(projectMenus, &VProjectMenus::showEnvironmentChosen, this, &VMainWindow::showEnvironment);
    connect(projectMenus, &VProjectMenus::showColorBackgroundChosen, this, &VMainWindow::showColorBackground);
    connect(projectMenus, &VProjectMenus::showBackplateChosen, this, &VMainWindow::showBackplate);
    connect(projectMenus, &VProjectMenus::nextCameraEntryMade, this, [this](QAction* entry) {
        // The twin shortcut of "Next Camera" follows the new entry.
        nextCameraAction = entry;
        for (auto& [action, shortcut] : menuTwins) {
            if (shortcut == nextCameraShortcut) {
                action = entry;
                entry->setEnabled(!shortcut->isEnabled());
            }
        }
    });
    projectMenus->addEntries(*menus);

    if (!optionsToolBarObject)
        return;
    if (VEnvironmentPage* page = environmentPage())
        connect(optionsToolBarObject, &VOptionsToolBar::showHDRIEditor, page,
                &VEnvironmentPage::showHDREditor);
    if (VCameraPage* page = cameraPage()) {
        connect(optionsToolBarObject, &VOptionsToolBar::previousCamera, page, &VCameraPage::previousCamera);
        connect(optionsToolBarObject, &VOptionsToolBar::nextCamera, page, &VCameraPage::nextCamera);
    }
}

void VMainWindow::aboutToShowEnvironmentMenu()
{
    projectMenus->aboutToShowEnvironmentMenu();
}

void VMainWindow::environmentMenuTriggered(QAction* action)
{
    projectMenus->environmentMenuTriggered(action);
}

void VMainWindow::aboutToShowEnvironmentBackgroundMenu()
{
    projectMenus->aboutToShowEnvironmentBackgroundMenu();
}

void VMainWindow::environmentBackgroundMenuTriggered(QAction* action)
{
    projectMenus->environmentBackgroundMenuTriggered(action);
}

void VMainWindow::aboutToShowCameraMenu()
{
    projectMenus->aboutToShowCameraMenu();
}

void VMainWindow::aboutToShowCameraListMenu()
{
    projectMenus->aboutToShowCameraListMenu();
}

void VMainWindow::cameraListMenuTriggered(QAction* action)
{
    projectMenus->cameraListMenuTriggered(action);
}

void VMainWindow::aboutToShowCameraGridMenu()
{
    projectMenus->aboutToShowCameraGridMenu();
}

void VMainWindow::cameraGridMenuTriggered(QAction* action)
{
    projectMenus->cameraGridMenuTriggered(action);
}

void VMainWindow::nextCamera()
{
    projectMenus->nextCamera();
}
