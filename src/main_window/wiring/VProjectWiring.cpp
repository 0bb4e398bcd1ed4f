// The project window's wiring. The Environment, Camera and Settings menus and View > Scene Sets
// are filled by the project window's menus (VProjectMenus); the wiring makes the dock, adds
// Window > Project, hands the keys their entries and connects the toolbars, the settings page's
// resolution and the scene-file commands the pages follow.
#include "VProjectWiring.h"

#include "VCameraPage.h"
#include "VCentralWidget.h"
#include "VContext.h"
#include "VEnvironmentPage.h"
#include "VFeatureWirings.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"
#include "VProjectMenus.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VScenePage.h"
#include "VSettingsPage.h"
#include "VTimelineContext.h"
#include "VUndo.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

// Makes the project dock and its menus, then routes menu entries, window keys, toolbar buttons and
// scene signals to the dock's pages or to the render context. createWindows has to run first, as
// the later steps use dock and projectMenus unchecked. Page requests come down to the dock's open,
// with page 0 standing for a toggle, while the background commands bypass the dock and write the
// render context's visibility flags.
VISTREL_WIRING(VProjectWiring, 30);

VProjectWiring::~VProjectWiring()
{
    // Deleting null is harmless, so this also holds when createWindows never ran.
    delete dock;
}

void VProjectWiring::createWindows()
{
    dock = new VProjectWindow(context, &window);
    // Qt matches saved dock places by object name; with another name the dock would lose its
    // stored position.
    dock->setObjectName(QStringLiteral("VProjectWindow"));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    connect(dock, &VProjectWindow::forceDocking, &window, &VMainWindow::forceDocking);
    // The menus take the dock, so it has to exist by now.
    projectMenus = new VProjectMenus(context, dock, this);
}

void VProjectWiring::addEntries(VMenuRegistry& menus)
{
    menus.addDock(dock, Qt::RightDockWidgetArea, Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // The menus only report which background was chosen; the change is made here, by the same
    // slots that the E, C and B keys call.
    connect(projectMenus, &VProjectMenus::showEnvironmentChosen, this, &VProjectWiring::showEnvironment);
    connect(projectMenus, &VProjectMenus::showColorBackgroundChosen, this,
            &VProjectWiring::showColorBackground);
    connect(projectMenus, &VProjectMenus::showBackplateChosen, this, &VProjectWiring::showBackplate);
    // Runs before the shortcuts below ask projectMenus for the entries they pair with.
    projectMenus->addEntries(menus);
    addProjectPagesMenu(menus);

    // The handler connected below keeps a reference to the menu registry, so the registry has to
    // live as long as nextCameraEntryMade can be emitted.
    QShortcut* nextCamera =
        menus.addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_N), projectMenus->nextCameraEntry());
    connect(nextCamera, &QShortcut::activated, projectMenus, &VProjectMenus::nextCamera);
    // The twin key of "Next Camera" follows the entry, which the Cameras submenu makes anew.
    connect(projectMenus, &VProjectMenus::nextCameraEntryMade, this,
            [&menus, nextCamera](QAction* entry) { menus.setTwin(nextCamera, entry); });
    // The window holds the scene-set key, so that it also steps while the project window is
    // hidden, as in presentation mode, where only the shortcut has the key.
    QShortcut* nextSceneSet =
        menus.addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_M), projectMenus->nextSceneSetEntry());
    connect(nextSceneSet, &QShortcut::activated, projectMenus, &VProjectMenus::nextSceneSet);
    connect(menus.addShortcut(QKeySequence(Qt::Key_N)), &QShortcut::activated, projectMenus,
            &VProjectMenus::toggle_nurbs);
    connect(menus.addShortcut(QKeySequence(Qt::Key_E)), &QShortcut::activated, this,
            &VProjectWiring::showEnvironment);
    connect(menus.addShortcut(QKeySequence(Qt::Key_B)), &QShortcut::activated, this,
            &VProjectWiring::showBackplate);
    connect(menus.addShortcut(QKeySequence(Qt::Key_C)), &QShortcut::activated, this,
            &VProjectWiring::showColorBackground);
}

void VProjectWiring::addProjectPagesMenu(VMenuRegistry& menus)
{
    QMenu* project = menus.addSubmenu(VMenuIds::WindowWindows, tr("Project"));
    // The order matters: the first entry gets the Space key and the last one the menu role below.
    // The number beside each text is what showProjectPageAction reads back.
    const QList<QPair<QString, int>> pages = {
        {tr("Project") + QStringLiteral("..."), 0},
        {tr("Scene") + QStringLiteral("..."), VProjectWindow::Scene},
        {tr("Material") + QStringLiteral("..."), VProjectWindow::Material},
        {tr("Environment") + QStringLiteral("..."), VProjectWindow::Environment},
        {tr("Camera") + QStringLiteral("..."), VProjectWindow::Camera},
        {tr("Realtime Settings") + QStringLiteral("..."), VProjectWindow::Settings}};
    for (const auto& [text, page] : pages) {
        QAction* action = project->addAction(text);
        action->setData(page);
    }
    QAction* projectAction = project->actions().constFirst();
    projectAction->setShortcut(QKeySequence(Qt::Key_Space));
    // On macOS Qt moves entries whose text looks like settings or preferences into the application
    // menu; NoRole keeps "Realtime Settings..." in this submenu.
    project->actions().constLast()->setMenuRole(QAction::NoRole);
    connect(project, &QMenu::triggered, this, &VProjectWiring::showProjectPageAction);
    // The shortcut calls toggleProject directly, while the entry gets there through its page
    // number 0; both have the same effect.
    connect(menus.addShortcut(QKeySequence(Qt::Key_Space), projectAction), &QShortcut::activated, this,
            &VProjectWiring::toggleProject);
}

void VProjectWiring::connectFeatures()
{
    VMainToolBar* toolbar = window.mainToolBar();
    connect(toolbar, &VMainToolBar::toggleProject, this, &VProjectWiring::toggleProject);
    connect(toolbar, &VMainToolBar::showProjectPage, this, &VProjectWiring::showProjectPage);
    connect(dock, &VProjectWindow::opened, toolbar, &VMainToolBar::projectOpened);
    connect(dock, &VProjectWindow::closed, toolbar, &VMainToolBar::projectClosed);
    connect(context->timeline(), &VTimelineContext::showSceneTree, this, &VProjectWiring::showScenePage);
    // The dock is the receiver, so the connection ends with it and the handler can't run on a
    // deleted dock.
    connect(&window, &VMainWindow::loadingScene, dock, [this] { dock->showPage(VProjectWindow::Scene); });
    connect(&window, &VMainWindow::sceneUnitsChanged, dock, &VProjectWindow::refreshSceneInformation);

    // The cast is null when the dock has no such page; the connections that need the page are then
    // left out.
    auto* settings = qobject_cast<VSettingsPage*>(dock->page(VProjectWindow::Settings));
    // With a settings page the request goes through the page; without one the context is set
    // directly, so keeping the aspect ratio works either way.
    connect(&window, &VMainWindow::backplateAspectKept, this, [this, settings] {
        if (settings)
            settings->setKeepAspectRatio(true);
        else
            context->setKeepAspect(true);
    });
    if (settings) {
        connect(settings, &VSettingsPage::changeResolution, &window,
                qOverload<int, int>(&VMainWindow::setResolution));
        connect(settings, &VSettingsPage::resolutionLocked, window.centralView(),
                &VCentralWidget::lockResolution);
    }
    // The scene page asks for the timeline window through the core, which the timeline's
    // wiring follows.
    if (auto* scene = qobject_cast<VScenePage*>(dock->page(VProjectWindow::Scene)))
        connect(scene, &VScenePage::showTimeline, context, &VContext::emitOpenTimelineWindow);

    VOptionsToolBar* options = window.optionsToolBar();
    // The toolbar's editor and camera buttons act through the pages themselves, so each is
    // connected only if its page exists. The scene-set buttons below need no page, as the menus
    // object handles them.
    if (auto* environment = qobject_cast<VEnvironmentPage*>(dock->page(VProjectWindow::Environment)))
        connect(options, &VOptionsToolBar::showHDRIEditor, environment, &VEnvironmentPage::showHDREditor);
    if (auto* camera = qobject_cast<VCameraPage*>(dock->page(VProjectWindow::Camera))) {
        connect(options, &VOptionsToolBar::previousCamera, camera, &VCameraPage::previousCamera);
        connect(options, &VOptionsToolBar::nextCamera, camera, &VCameraPage::nextCamera);
    }
    connect(options, &VOptionsToolBar::nextSceneSet, projectMenus, &VProjectMenus::nextSceneSet);
    connect(options, &VOptionsToolBar::previousSceneSet, projectMenus, &VProjectMenus::previousSceneSet);
}

void VProjectWiring::placeDocks()
{
    // A dock without a restored place is added on the right but starts hidden; a restored floating
    // one reads back its own geometry.
    if (!window.restoreDockWidget(dock)) {
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->hide();
    } else if (dock->isFloating()) {
        dock->restoreWindowGeometry();
    }
}

void VProjectWiring::toggleProject()
{
    // Visible is not enough: a dock tabbed behind another one is opened to the front, not hidden.
    if (dock->isVisible() && window.isDockOnTop(dock))
        dock->hide();
    else
        dock->open(0);
}

void VProjectWiring::showProjectPage(int page)
{
    if (page == 0)
        toggleProject();
    else
        dock->open(page);
}

void VProjectWiring::showProjectPageAction(QAction* action)
{
    bool isPage = false;
    // "Project..." carries a real 0, so isPage is true and the window toggles. An entry without
    // data also gives 0, but with isPage false, and is ignored.
    const int page = action->data().toInt(&isPage);
    if (isPage)
        showProjectPage(page);
}

void VProjectWiring::editMaterial()
{
    // Calls open directly and not the toggle, so repeating the command leaves the window open.
    dock->open(VProjectWindow::Material);
}

void VProjectWiring::editCamera()
{
    dock->open(VProjectWindow::Camera);
}

void VProjectWiring::showScenePage()
{
    dock->open(VProjectWindow::Scene);
}

void VProjectWiring::showEnvironment()
{
    showBackground(true);
}

void VProjectWiring::showColorBackground()
{
    showBackground(false);
}

// Hides the backplate in both cases and sets the environment to the flag: true for
// showEnvironment, false for showColorBackground.
void VProjectWiring::showBackground(bool environmentShown)
{
    // Both flags change in one undo step: undoing gives back the background as it was, never
    // the half-way state between the two writes.
    VUndo* undo = context->undo();
    // Without an undo object the two writes still happen, just ungrouped. Nothing may return
    // between beginGroup and endGroup, or the group would stay open.
    if (undo)
        undo->beginGroup();
    context->renderContext()->setBackplateVisible(false);
    context->renderContext()->setEnvironmentVisible(environmentShown);
    if (undo)
        undo->endGroup();
}

// A single write, so unlike showBackground it needs no undo group.
void VProjectWiring::showBackplate()
{
    // The environment background stays as it was.
    context->renderContext()->setBackplateVisible(true);
}
