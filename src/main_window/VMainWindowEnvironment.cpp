// The Environment menu and the Camera menu's "Match Backplate...": the HDR editor and the
// ground entries go to the project window's Environment page, which applies the setting and
// shows it; the background entries go to the render context. Check marks are read afresh
// from the render API each time a menu opens.
#include "VContext.h"
#include "VEnvironmentPage.h"
#include "VMainWindow.h"
#include "VOptionsToolBar.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"

#include <QMenu>
#include <QMenuBar>

#include "tvkRT_api.h"
#include "tvkRT_settings.h"

// Each menu answers its clicks in one handler that compares the action it receives with the stored
// check actions, then calls the project window's page or one of the window's own show functions.
// Just before a menu opens, its aboutToShow handler asks the render API for the few settings it
// needs and sets the marks from them. setChecked does not emit triggered, so refreshing the marks
// applies nothing. The page is looked up again on each use and can be null, while the connections
// to its slots are made once, when the entries are created.
VEnvironmentPage* VMainWindow::environmentPage() const
{
    return projectDock ? qobject_cast<VEnvironmentPage*>(projectDock->page(VProjectWindow::Environment))
                       : nullptr;
}

void VMainWindow::createEnvironmentMenu()
{
    QMenu* environment = menuBar()->addMenu(tr("Environment"));
    QAction* hdriEditor = environment->addAction(tr("HDRI Editor..."));
    environment->addSeparator();
    QMenu* background = environment->addMenu(tr("Background"));
    backgroundEnvironmentAction = addCheckAction(background, tr("Lighting Environment"));
    backgroundColorAction = addCheckAction(background, tr("Color"));
    backgroundBackplateAction = addCheckAction(background, tr("Backplate Image"));
    connect(background, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowEnvironmentBackgroundMenu);
    connect(background, &QMenu::triggered, this, &VMainWindow::environmentBackgroundMenuTriggered);
    environment->addSeparator();
    groundShadowsAction = addCheckAction(environment, tr("Ground Shadows"));
    groundReflectionsAction = addCheckAction(environment, tr("Ground Reflections"));
    environment->addSeparator();
    flattenGroundAction = addCheckAction(environment, tr("Flatten Ground"));
    connect(environment, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowEnvironmentMenu);
    connect(environment, &QMenu::triggered, this, &VMainWindow::environmentMenuTriggered);

    VEnvironmentPage* page = environmentPage();
    // The project dock has to exist by now for the HDR editor to be reachable: without a page
    // neither the menu entry nor the toolbar signal is connected, and nothing connects them later.
    // The ground entries do not depend on this, because their handler looks the page up on every
    // click.
    if (!page)
        return;
    connect(hdriEditor, &QAction::triggered, page, &VEnvironmentPage::showHDREditor);
    if (optionsToolBarObject)
        connect(optionsToolBarObject, &VOptionsToolBar::showHDRIEditor, page,
                &VEnvironmentPage::showHDREditor);
}

void VMainWindow::aboutToShowEnvironmentMenu()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    tvkRT_settings settings{};
    // The mask names the three fields that are read below. If the call fails, the marks stay as
    // they were instead of being cleared from the zeroed struct.
    if (!api->get_settings(
            &settings,
            tvkRT_settings_mask(RTSET_GROUND_SHADOWS | RTSET_GROUND_REFLECTIONS | RTSET_FLATTEN_GROUND),
            RTX_NONE))
        return;
    groundShadowsAction->setChecked(settings.ground_shadows != 0);
    groundReflectionsAction->setChecked(settings.ground_reflections != 0);
    flattenGroundAction->setChecked(settings.flatten_ground != 0);
}

void VMainWindow::environmentMenuTriggered(QAction* action)
{
    // The Background entries arrive here too; they have their own handler.
    VEnvironmentPage* page = environmentPage();
    if (!page)
        return;
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the state
    // the user asked for.
    if (action == groundShadowsAction)
        page->updateGroundShadows(action->isChecked());
    else if (action == groundReflectionsAction)
        page->updateGroundReflections(action->isChecked());
    else if (action == flattenGroundAction)
        page->updateGroundFlatten(action->isChecked());
}

void VMainWindow::aboutToShowEnvironmentBackgroundMenu()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    tvkRT_settings settings{};
    if (!api->get_settings(
            &settings, tvkRT_settings_mask(RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE), RTX_NONE))
        return;
    backgroundEnvironmentAction->setChecked(settings.environment_visible);
    backgroundBackplateAction->setChecked(settings.backplate_visible);
    // Color has no setting of its own: it is the case where neither of the others is visible. With
    // both at 0 only Color is checked; with both at 1 the other two are checked together and Color
    // is not.
    backgroundColorAction->setChecked(!settings.environment_visible && !settings.backplate_visible);
}

void VMainWindow::environmentBackgroundMenuTriggered(QAction* action)
{
    // The new check state is not looked at: clicking an entry that is already checked calls its
    // show function again. The mark the click flipped is put right the next time the menu opens.
    if (action == backgroundEnvironmentAction)
        showEnvironment();
    else if (action == backgroundColorAction)
        showColorBackground();
    else if (action == backgroundBackplateAction)
        showBackplate();
}

// The page is looked up once, here, so the project dock must be in place before the call; without
// it the entry is added but has no connection to the page.
void VMainWindow::addMatchBackplateEntry(QMenu* camera)
{
    camera->addSeparator();
    matchBackplateAction = camera->addAction(tr("Match Backplate..."));
    if (VEnvironmentPage* page = environmentPage())
        connect(matchBackplateAction, &QAction::triggered, page, &VEnvironmentPage::cameraMatchBackplate);
}
