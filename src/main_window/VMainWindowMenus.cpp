// The menu bar: one builder per menu, the plug-in insertion points of the File menu, and the
// handlers that set check marks and texts afresh each time a menu opens.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLibraryContext.h"
#include "VLogContext.h"
#include "VLogWindow.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenu.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VOptionsToolBar.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInterface.h"
#include "VPluginMenuItem.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenuBar>
#include <QUrl>

#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <memory>

namespace
{

// Plug-in entries of the program menu go to the File menu only.
constexpr int kFileMenu = 1;
// Capability bit of plug-ins with program-menu entries.
constexpr uint32_t kMenuItemCapability = 8;

} // namespace

QAction* VMainWindow::addCheckAction(QMenu* menu, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    return action;
}

void VMainWindow::createMenus()
{
    using namespace VMenuIds;
    createFileMenu();
    createEditMenu();
    // The project window fills these two (addProjectMenus).
    menus->addMenu(Environment, tr("Environment"),
                   {EnvironmentEditors, EnvironmentBackground, EnvironmentGround, EnvironmentGroundShape});
    menus->addMenu(
        Camera, tr("&Camera"),
        {CameraActive, CameraAdd, CameraProjection, CameraNavigation, CameraGuides, CameraBackplate});
    createRenderMenu();
    createSettingsMenu();
    createViewMenu();
    createWindowMenu();
    createHelpMenu();
    addProjectMenus();
    // The Ctrl+digit keys of the models work before the menu is first opened.
    aboutToShowEditAddGeometryMenu();
}

void VMainWindow::createFileMenu()
{
    using namespace VMenuIds;
    fileMenu = menus->addMenu(
        File, tr("&File"), {FileNew, FileOpen, FileSave, FileRevisions, FileExport, FilePlugins, FileExit});
    // Plug-in entries are counted apart from the insertion points, which stay 1 to 7.
    int pluginEntries = 0;
    menus->addAction(FileNew, fileMenu->addAction(tr("&New..."), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                                                  &VMainWindow::newFile));
    fileMenu->addAction(tr("&Import..."), QKeySequence(Qt::CTRL | Qt::Key_I), this,
                        qOverload<>(&VMainWindow::importFile));
    addPluginMenuItems(kFileMenu, 1, pluginEntries, fileMenu);
    menus->addAction(FileOpen, fileMenu->addSeparator());
    fileMenu->addAction(tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this, &VMainWindow::openFile);

    recentMenu = new VMenu(tr("Open Recent"), this);
    fileMenu->addMenu(recentMenu);
    for (int i = 0; i < kRecentActionCount; ++i) {
        QAction* action = recentMenu->addAction(tr("File %1").arg(i));
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &VMainWindow::openRecentFile);
        recentFileActions << action;
    }
    connectRecentTooltips();
    addPluginMenuItems(kFileMenu, 2, pluginEntries, fileMenu);
    menus->addAction(FileSave, fileMenu->addSeparator());
    saveAction = fileMenu->addAction(tr("&Save"), QKeySequence::Save, this, [this] { saveFile(true); });
    saveAsAction = fileMenu->addAction(tr("Save As..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), this,
                                       &VMainWindow::saveasFile);
    fileMenu->addAction(tr("Save Package..."), this, &VMainWindow::saveBundle);
    // The groups that begin after points 3 to 6, each with its separator.
    const char* const groupAfterPoint[] = {FileRevisions, FileExport, FilePlugins, FileExit};
    for (int point = 3; point <= 6; ++point) {
        addPluginMenuItems(kFileMenu, point, pluginEntries, fileMenu);
        menus->addAction(groupAfterPoint[point - 3], fileMenu->addSeparator());
        if (point == 3)
            fileMenu->addAction(tr("Revision Manager..."), this, &VMainWindow::revisionManager);
        if (point == 4)
            createExportMenu();
    }
    fileMenu->addAction(tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);
    addPluginMenuItems(kFileMenu, 7, pluginEntries, fileMenu);
    refreshRecentActions();
}

void VMainWindow::addPluginMenuItems(int menuNumber, int point, int& insertedEntries, QMenu* menu)
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    for (VPlugin* plugin : plugins->pluginsWithCapability(kMenuItemCapability, true)) {
        VPluginInterface* interface = plugin->instance();
        if (!interface)
            continue;
        VPluginMenuItem* item = interface->askObject<VPluginMenuItem>(VPluginInterface::GetProgramMenuItem);
        if (!item)
            continue;
        QAction* action = item->menu() == menuNumber ? item->action() : nullptr;
        if (action && (item->anyPosition() != 0 || item->position() == point)) {
            const int separators = item->separators();
            if (separators & VPluginMenuItem::SeparatorBefore) {
                menu->addSeparator();
                ++insertedEntries;
            }
            menu->addAction(action);
            ++insertedEntries;
            if (separators & VPluginMenuItem::SeparatorAfter) {
                menu->addSeparator();
                ++insertedEntries;
            }
        }
        if (!item->keptByPlugin())
            delete item;
    }
}

void VMainWindow::createEditMenu()
{
    using namespace VMenuIds;
    QMenu* edit = menus->addMenu(Edit, tr("&Edit"), {EditUndo, EditGeometry, EditUnits, EditPreferences});
    undoAction = edit->addAction(tr("Undo"), QKeySequence::Undo, this, &VMainWindow::undo);
    menus->addAction(EditUndo, undoAction);
    // The undo key works in every window of the program.
    undoAction->setShortcutContext(Qt::ApplicationShortcut);
    menus->addAction(EditGeometry, edit->addSeparator());
    createAddGeometryMenu(edit);
    edit->addAction(tr("Clear Geometry"), this, &VMainWindow::clearGeometry);
    menus->addAction(EditUnits, edit->addSeparator());
    createSceneUnitsMenu(edit);
    menus->addAction(EditPreferences, edit->addSeparator());
    QAction* preferences = edit->addAction(tr("Preferences") + QStringLiteral("..."),
                                           QKeySequence::Preferences, this, &VMainWindow::preferenceDialog);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(edit, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowEditMenu);
}

void VMainWindow::undo()
{
    if (VUndo* undoManager = context->undo())
        undoManager->undo();
}

void VMainWindow::aboutToShowEditMenu()
{
    VUndo* undoManager = context->undo();
    if (!undoManager || undoManager->count() == 0) {
        undoAction->setText(tr("Undo"));
        undoAction->setEnabled(false);
        return;
    }
    undoAction->setText(tr("Undo") + QStringLiteral(" - ") + undoManager->topText());
    undoAction->setEnabled(true);
}

void VMainWindow::createRenderMenu()
{
    using namespace VMenuIds;
    QMenu* render =
        menus->addMenu(Render, tr("&Render"), {RenderRealtime, RenderScreenshot, RenderNetwork, RenderFinal});
    pauseAction = addCheckAction(render, tr("Pause Realtime Render"));
    menus->addAction(RenderRealtime, pauseAction);
    pauseAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_P));
    connect(pauseAction, &QAction::triggered, this, &VMainWindow::pauseRealtimeRender);
    performanceAction = addCheckAction(render, tr("Performance Mode"));
    performanceAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    connect(performanceAction, &QAction::triggered, this, &VMainWindow::togglePerformanceMode);
    menus->addAction(RenderScreenshot, render->addSeparator());
    screenshotAction =
        render->addAction(tr("Save Screenshot"), QKeySequence(Qt::Key_P), this, &VMainWindow::takeScreenshot);
    menus->addAction(RenderNetwork, render->addSeparator());
    render->addAction(tr("Realtime Network"), this, &VMainWindow::realtimeNetworkRendering);
    menus->addAction(RenderFinal, render->addSeparator());
    render->addAction(tr("Add to Queue"), QKeySequence(Qt::CTRL | Qt::Key_U), this, &VMainWindow::addToQueue);
    renderAction = render->addAction(tr("Render") + QStringLiteral("..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                                     this, &VMainWindow::render);
    connect(render, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowRenderMenu);
}

void VMainWindow::aboutToShowRenderMenu()
{
    VRenderContext* render = context->renderContext();
    performanceAction->setChecked(render->performanceMode());
    pauseAction->setChecked(render->isPaused());
}

void VMainWindow::pauseRealtimeRender()
{
    VRenderContext* render = context->renderContext();
    render->setRenderPaused(!render->isPaused());
    VTimelineContext* timeline = context->timeline();
    if (render->isPaused() && timeline && timeline->playing())
        timeline->stopPlayback();
    if (VMoveTool* move = context->moveTool())
        move->exitMove();
}

void VMainWindow::togglePerformanceMode()
{
    VRenderContext* render = context->renderContext();
    render->setPerformanceMode(!render->performanceMode());
}

void VMainWindow::createExportMenu()
{
    exportMenu = new VMenu(tr("Export"), fileMenu);
    fileMenu->addMenu(exportMenu);
    exportObjAction = exportMenu->addAction(tr("&Export to OBJ..."), this, &VMainWindow::exportToOBJ);
    exportZprAction = exportMenu->addAction(tr("&Export to ZPR..."), this, &VMainWindow::exportToZPR);
    exportStlAction = exportMenu->addAction(tr("&Export to STL..."), this, &VMainWindow::exportToSTL);
}

void VMainWindow::createViewMenu()
{
    using namespace VMenuIds;
    QMenu* view =
        menus->addMenu(View, tr("&View"), {ViewSceneSets, ViewModes, ViewOverlays, ViewDisplay, ViewStereo});
    createSceneSetMenu(view);
    menus->addAction(ViewSceneSets, sceneSetMenu->menuAction());
    menus->addAction(ViewModes, view->addSeparator());
    fullscreenAction =
        view->addAction(tr("Show Fullscreen"), QKeySequence(Qt::Key_F), this, &VMainWindow::showFullscreen);
    presentationAction = view->addAction(tr("Presentation Mode"), QKeySequence(Qt::SHIFT | Qt::Key_F), this,
                                         &VMainWindow::showPresentationMode);
    menus->addAction(ViewOverlays, view->addSeparator());
    headUpAction = addCheckAction(view, tr("Heads-Up Display"));
    headUpAction->setShortcut(QKeySequence(Qt::Key_H));
    connect(headUpAction, &QAction::triggered, this, &VMainWindow::showHeadupDisplay);
    legendAction = addCheckAction(view, tr("Show Coordinate Legend"));
    legendAction->setShortcut(QKeySequence(Qt::Key_Z));
    connect(legendAction, &QAction::triggered, this, &VMainWindow::showCoordinateLegend);
    menus->addAction(ViewDisplay, view->addSeparator());
    outlinesAction = addCheckAction(view, tr("Selection Outlines"));
    outlinesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    connect(outlinesAction, &QAction::triggered, this, &VMainWindow::toggleSelectionOutlines);
    lightSourcesAction = addCheckAction(view, tr("Show Light Sources"));
    lightSourcesAction->setShortcut(QKeySequence(Qt::Key_L));
    connect(lightSourcesAction, &QAction::triggered, this, &VMainWindow::showLightSources);
    menus->addAction(ViewStereo, view->addSeparator());
    view->addAction(tr("Stereoscopic Settings") + QStringLiteral("..."), this,
                    &VMainWindow::stereoscopicSettings);
    connect(view, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowViewMenu);
}

void VMainWindow::aboutToShowViewMenu()
{
    VConfigurationContext* configuration = config();
    if (!configuration)
        return;
    legendAction->setChecked(configuration->enableCoordinateLegend);
    outlinesAction->setChecked(configuration->showOpenglPreview);
    lightSourcesAction->setChecked(configuration->showLightSources);
    headUpAction->setChecked(configuration->enableHeadsupDisplay);
}

void VMainWindow::showHeadupDisplay()
{
    if (VConfigurationContext* configuration = config())
        configuration->enableHeadsupDisplay = !configuration->enableHeadsupDisplay;
    context->renderContext()->emitUpdateDisplay();
}

void VMainWindow::showCoordinateLegend()
{
    if (VConfigurationContext* configuration = config())
        configuration->enableCoordinateLegend = !configuration->enableCoordinateLegend;
    context->renderContext()->emitUpdateDisplay();
}

void VMainWindow::showLightSources()
{
    if (VConfigurationContext* configuration = config())
        configuration->showLightSources = lightSourcesAction->isChecked();
}

void VMainWindow::toggleSelectionOutlines()
{
    if (VConfigurationContext* configuration = config())
        configuration->showOpenglPreview = outlinesAction->isChecked();
}

void VMainWindow::createWindowMenu()
{
    VConfigurationContext* configuration = config();
    const bool docking = !configuration || configuration->enableWindowDocking;
    using namespace VMenuIds;
    QMenu* window = menus->addMenu(
        Window, tr("Window"),
        {WindowToolbars, WindowDocking, WindowCloud, WindowWindows, WindowEditors, WindowStyles});
    showToolbarAction = addCheckAction(window, tr("Show Toolbar"));
    menus->addAction(WindowToolbars, showToolbarAction);
    showToolbarAction->setShortcut(QKeySequence(Qt::Key_T));
    showToolbarAction->setChecked(!configuration || configuration->showToolbar);
    connect(showToolbarAction, &QAction::triggered, this, &VMainWindow::toggleToolbar);
    showRibbonAction = addCheckAction(window, tr("Show Ribbon"));
    showRibbonAction->setShortcut(QKeySequence(Qt::Key_R));
    showRibbonAction->setChecked(!configuration || configuration->showOptionsToolbar);
    connect(showRibbonAction, &QAction::triggered, this, &VMainWindow::toggleOptionsToolbar);
    menus->addAction(WindowDocking, window->addSeparator());
    enableDockingAction = addCheckAction(window, tr("Enable Docking"));
    enableDockingAction->setChecked(docking);
    connect(enableDockingAction, &QAction::triggered, this, &VMainWindow::enableDocking);
    dockWindowsAction = window->addAction(tr("Dock Windows"), this, &VMainWindow::forceDocking);
    dockWindowsAction->setEnabled(docking);
    menus->addAction(WindowCloud, window->addSeparator());
    window->addAction(tr("Vistrel Cloud..."), this, &VMainWindow::toggleLoftBay);
    menus->addAction(WindowWindows, window->addSeparator());

    QMenu* project = window->addMenu(tr("Project"));
    const QList<QPair<QString, int>> projectPages = {
        {tr("Project") + QStringLiteral("..."), 0},
        {tr("Scene") + QStringLiteral("..."), VProjectWindow::Scene},
        {tr("Material") + QStringLiteral("..."), VProjectWindow::Material},
        {tr("Environment") + QStringLiteral("..."), VProjectWindow::Environment},
        {tr("Camera") + QStringLiteral("..."), VProjectWindow::Camera},
        {tr("Realtime Settings") + QStringLiteral("..."), VProjectWindow::Settings}};
    for (const auto& [text, page] : projectPages) {
        QAction* action = project->addAction(text);
        action->setData(page);
        // The Material page is not built yet.
        if (page == VProjectWindow::Material)
            menus->setUnbuilt(action);
    }
    projectAction = project->actions().constFirst();
    projectAction->setShortcut(QKeySequence(Qt::Key_Space));
    project->actions().constLast()->setMenuRole(QAction::NoRole);
    connect(project, &QMenu::triggered, this, &VMainWindow::showProjectPageAction);

    QMenu* library = window->addMenu(tr("Library"));
    // Library pages: 0 the library window itself, 2 colours, 3 environments, 4 backplates, 5 textures.
    const QList<QPair<QString, int>> libraryPages = {{tr("Library..."), 0},
                                                     {tr("Colors..."), 2},
                                                     {tr("Environments..."), 3},
                                                     {tr("Backplates..."), 4},
                                                     {tr("Textures..."), 5}};
    for (const auto& [text, page] : libraryPages) {
        library->addAction(text)->setData(page);
        // The materials entry has a slot of its own and no page number.
        if (page == 0)
            materialsAction = library->addAction(tr("Materials..."), QKeySequence(Qt::Key_M), this,
                                                 &VMainWindow::toggleMaterials);
    }
    connect(library, &QMenu::triggered, this, &VMainWindow::showLibraryPageAction);

    animationAction = window->addAction(tr("Animation") + QStringLiteral("..."), QKeySequence(Qt::Key_A),
                                        this, &VMainWindow::toggleTimeline);
    vrAction = window->addAction(tr("VistrelVR") + QStringLiteral("..."), QKeySequence(Qt::Key_V), this,
                                 &VMainWindow::vr);
    menus->addAction(WindowEditors, window->addSeparator());
    window->addAction(tr("Material Templates") + QStringLiteral("..."), this,
                      &VMainWindow::editMaterialTemplates);
    menus->addAction(WindowStyles, window->addSeparator());
    window->addAction(tr("Stylesheet Editor..."), this, &VMainWindow::openStyleSheetEditor);
}

void VMainWindow::showProjectPageAction(QAction* action)
{
    bool isPage = false;
    const int page = action->data().toInt(&isPage);
    if (isPage)
        showProjectPage(page);
}

void VMainWindow::showLibraryPageAction(QAction* action)
{
    // Entries without a page (those with slots of their own) are not this handler's.
    bool isPage = false;
    const int page = action->data().toInt(&isPage);
    if (action->data().isValid() && isPage)
        showLibraryPage(page);
}

void VMainWindow::toggleMaterials()
{
    context->library()->toggleLibraryWindow(libraryDock->isVisible() && isDockOnTop(libraryDock));
}

void VMainWindow::toggleToolbar()
{
    mainToolBarObject->setVisible(!mainToolBarObject->isVisible());
    showToolbarAction->setChecked(mainToolBarObject->isVisible());
}

void VMainWindow::toggleOptionsToolbar()
{
    optionsToolBarObject->setVisible(showRibbonAction->isChecked());
    if (VConfigurationContext* configuration = config())
        configuration->showOptionsToolbar = optionsToolBarObject->isVisible();
}

void VMainWindow::createHelpMenu()
{
    using namespace VMenuIds;
    QMenu* help =
        menus->addMenu(Help, tr("&Help"), {HelpManuals, HelpLearning, HelpLegal, HelpUpdates, HelpAbout});
    menus->addAction(HelpManuals,
                     help->addAction(tr("Manual") + QStringLiteral("..."), this, &VMainWindow::manual));
    help->addAction(tr("Online Manual") + QStringLiteral("..."), this, &VMainWindow::online_manual);
    help->addAction(tr("Hot Keys Overview..."), QKeySequence(Qt::Key_K), this, &VMainWindow::hotkeys);
    menus->addAction(HelpLearning, help->addSeparator());
    QMenu* learning = help->addMenu(tr("Learning"));
    learning->addAction(tr("Tutorials") + QStringLiteral("..."), this, &VMainWindow::tutorials);
    learning->addAction(tr("Webinars") + QStringLiteral("..."), this, &VMainWindow::webinars);
    learning->addAction(tr("Quicktips") + QStringLiteral("..."), this, &VMainWindow::quicktips);
    menus->addAction(HelpLegal, help->addSeparator());
    help->addAction(tr("Disclaimers") + QStringLiteral("..."), this, &VMainWindow::disclaimerDialog);
    menus->addAction(HelpUpdates, help->addSeparator());
    QAction* updates =
        help->addAction(tr("Check for Updates..."), this, &VMainWindow::check_for_updates_explicit);
    updates->setMenuRole(QAction::ApplicationSpecificRole);
    menus->addAction(HelpAbout, help->addSeparator());
    help->addAction(tr("Log..."), this, &VMainWindow::showLog);
    help->addAction(tr("About") + QStringLiteral("..."), this, &VMainWindow::aboutDialog);
}

QString VMainWindow::manualPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("Vistrel %1 - Manual.pdf").arg(VContext::kMajorVersion));
}

void VMainWindow::manual()
{
    // A local path becomes a URL only through fromLocalFile (spaces and the leading slash).
    QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath()));
}

void VMainWindow::showLog()
{
    VLogContext* log = context->log();
    if (!log)
        return;
    if (logWindow && logWindow->isVisible())
        emit log->hideWindow();
    else
        emit log->showWindow();
}
