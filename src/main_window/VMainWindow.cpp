// Construction, docks, title and shutdown of the main window.
#include "VMainWindow.h"

#include "VAbstractProgressBar.h"
#include "VCentralWidget.h"
#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VLibraryContext.h"
#include "VLibraryWindow.h"
#include "VLogContext.h"
#include "VLogWindow.h"
#include "VMainToolBar.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"
#include "VLanguagePlugin.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInfo.h"
#include "VProjectWindow.h"
#include "VSettingsPage.h"
#include "VPreferencesLauncher.h"
#include "VPromptService.h"
#include "VQueryServer.h"
#include "VRealtimeNetworkDialog.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VSplashWindow.h"
#include "VTimelineContext.h"
#include "VTimelineWindow.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkImport_manager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTabBar>

namespace
{

const char kStateKey[] = "VMainWindowState";
constexpr int kStateVersion = 0;
const char kUntitled[] = "untitled.bip";

// The rectangle of every screen together.
QRect desktopRect()
{
    QRect all;
    for (QScreen* screen : QGuiApplication::screens())
        all |= screen->geometry();
    return all;
}

} // namespace

VMainWindow::VMainWindow(const QString& program, const VStartupOptions& startup)
    : QMainWindow(nullptr), context(VContext::instance()), programPath(program), options(startup)
{
    context->setLoaderTiming(options.debugMode);
    forwardQtMessagesToLog = true;

    setWindowTitle(QStringLiteral("Vistrel %1").arg(VContext::kMajorVersion));
    const QIcon icon(QStringLiteral(":/res/icon_128.png"));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);

    logWindow = new VLogWindow(context, this);
    context->setMainWindow(this);

    VConfigurationContext* configuration = config();
    if (configuration) {
        if (desktopRect().contains(configuration->mainwindowPosition))
            move(configuration->mainwindowPosition);
        resize(configuration->defaultWidth, configuration->defaultHeight);
    } else {
        resize(800, 450);
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        context->setDesktopSize(primary->availableGeometry().size());
    qInstallMessageHandler(qt_message_handler);

    checkResourceFolders();
    context->setupLibraryFolders();
    VRenderContext* render = context->renderContext();
    render->setScenePath(programPath);
    render->setThreadCount(options.threads);
    if (!render->initGeneralApi()) {
        VContextServices::current().exitProcess(-1);
        return;
    }
    context->library()->startMaterialUpdate();
    if (options.stereo)
        render->toggleStereo();

    context->setVerbose(options.verbose);
    render->setThreadCount(options.threads);
    context->setNoFileGiven(options.noFileGiven);
    newScene = options.noFileGiven;
    logWindow->retranslate();

    context->plugins()->loadPlugins();
    check_for_updates();
    detectLanguage();
    if (options.importUri)
        importUriAtStart();

    if (QFileInfo(options.file).suffix().compare(QLatin1String("vsp"), Qt::CaseInsensitive) == 0) {
        startPackagePath = options.file;
        context->setFileName(QLatin1String(kUntitled));
    } else {
        context->setFileName(options.file.isEmpty() ? QString::fromLatin1(kUntitled) : options.file);
    }

    if (options.showSplash) {
        const QPoint position = configuration ? configuration->mainwindowPosition : QPoint();
        const int width = configuration ? configuration->defaultWidth : 800;
        const int height = configuration ? configuration->defaultHeight : 450;
        progress = new VSplashWindow(
            QPoint((width + 2 * position.x() + 6) / 2, (height + 2 * position.y() + 49) / 2));
    }
    connect(render, &VRenderContext::firstFrameRendered, this, &VMainWindow::firstFrameInitialization);

    menus = std::make_unique<VMenuRegistry>(menuBar());
    createToolBars();
    restoreState(QSettings().value(QLatin1String(kStateKey)).toByteArray(), kStateVersion);
    createDockWindows();
    createMenus();
    createShortcuts();
    context->importManager()->set_live_link_any_interface(configuration &&
                                                          configuration->liveLinkAnyInterface);
    context->importManager()->set_live_link(configuration && configuration->enableLiveLinking,
                                            options.linkPort);

    centralWidgetObject = new VCentralWidget(context, this);
    setCentralWidget(centralWidgetObject);
    connectFeatures();
    connectDeferredActions();

    setup_file_filter();
    adjustTitle();
    if (libraryDock)
        libraryDock->updateColorTabEnabled(true);
    start_bip_loader();
    placeDockWindows();
    VCOLOR::setBackingScaleFactor(1.0f);
}

VMainWindow::~VMainWindow()
{
    qInstallMessageHandler(nullptr);
    if (libraryDock)
        libraryDock->stopUpdateThreads();
    context->library()->stopMaterialUpdate();
    forwardQtMessagesToLog = false;
    delete networkDialog.data();
    delete timelineDock;
    delete projectDock;
    context->library()->deleteLibraryWindow();
    if (ownsLibraryDock)
        delete libraryDock;
    delete cloudDock.data();
    if (context->mainWindow() == this)
        context->setMainWindow(nullptr);
}

VConfigurationContext* VMainWindow::config() const
{
    return context->configuration();
}

void VMainWindow::createToolBars()
{
    mainToolBarObject = new VMainToolBar(config());
    addToolBar(Qt::BottomToolBarArea, mainToolBarObject);
    connect(mainToolBarObject, &VMainToolBar::screenshot, this, &VMainWindow::takeScreenshot);
    connect(mainToolBarObject, &VMainToolBar::import, this, qOverload<>(&VMainWindow::importFile));
    connect(mainToolBarObject, &VMainToolBar::toggleLibrary, this, &VMainWindow::toggleLibrary);
    connect(mainToolBarObject, &VMainToolBar::showLibraryPage, this, &VMainWindow::showLibraryPage);
    connect(mainToolBarObject, &VMainToolBar::toggleProject, this, &VMainWindow::toggleProject);
    connect(mainToolBarObject, &VMainToolBar::showProjectPage, this, &VMainWindow::showProjectPage);
    connect(mainToolBarObject, &VMainToolBar::toggleTimeline, this, &VMainWindow::toggleTimeline);
    connect(mainToolBarObject, &VMainToolBar::toggleLoftBay, this, &VMainWindow::toggleLoftBay);

    optionsToolBarObject = new VOptionsToolBar(context);
    addToolBar(Qt::TopToolBarArea, optionsToolBarObject);
    optionsToolBarObject->connectSignals();
    VConfigurationContext* configuration = config();
    optionsToolBarObject->setVisible(!configuration || configuration->showOptionsToolbar);
}

void VMainWindow::createDockWindows()
{
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    projectDock = new VProjectWindow(context, this);
    projectDock->setObjectName(QStringLiteral("VProjectWindow"));
    projectDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    // The library context makes the library window; without a library the window makes the
    // empty dock itself.
    installLibraryWindow();
    context->library()->createLibraryWindow(this);
    libraryDock = qobject_cast<VLibraryWindow*>(context->library()->libraryWindow());
    if (!libraryDock) {
        libraryDock = new VLibraryWindow(this);
        ownsLibraryDock = true;
    }
    libraryDock->setObjectName(QStringLiteral("VLibraryWindow"));
    libraryDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    timelineDock = new VTimelineWindow(context, this);
    timelineDock->setObjectName(QStringLiteral("VTimelineWindow"));
    timelineDock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);

    connect(projectDock, &VProjectWindow::forceDocking, this, &VMainWindow::forceDocking);
    connect(libraryDock, &VLibraryWindow::forceDocking, this, &VMainWindow::forceDocking);
    connect(timelineDock, &VTimelineWindow::forceDocking, this, &VMainWindow::forceDocking);
    createCloudDock();

    // The dock list: where each goes back to when docked, and where it may dock.
    const Qt::DockWidgetAreas sides = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    const Qt::DockWidgetAreas topAndBottom = Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea;
    menus->addDock(projectDock, Qt::RightDockWidgetArea, sides);
    menus->addDock(timelineDock, Qt::BottomDockWidgetArea, topAndBottom);
    menus->addDock(libraryDock, Qt::LeftDockWidgetArea, sides);
    menus->addDock(cloudDock, Qt::BottomDockWidgetArea, Qt::AllDockWidgetAreas);
}

void VMainWindow::placeDockWindows()
{
    if (!restoreDockWidget(projectDock)) {
        addDockWidget(Qt::RightDockWidgetArea, projectDock);
        projectDock->hide();
    } else if (projectDock->isFloating()) {
        projectDock->restoreWindowGeometry();
    }
    if (!restoreDockWidget(libraryDock)) {
        addDockWidget(Qt::LeftDockWidgetArea, libraryDock);
        libraryDock->show();
    } else if (libraryDock->isFloating()) {
        libraryDock->loadGeometry();
    }
    if (restoreDockWidget(timelineDock) && timelineDock->isFloating())
        timelineDock->loadGeometry();
    addDockWidget(Qt::BottomDockWidgetArea, timelineDock);
    timelineDock->hide();
}

void VMainWindow::preferenceDialog()
{
    VPreferencesFollowUps followUps;
    followUps.shadeBackground = [this](int level) { set_background_shade(centralWidgetObject, level); };
    // A restart asks about a modified scene but never the quit question.
    followUps.confirmQuit = [this] { return confirmQuit(false); };
    followUps.libraryWindow = [this]() -> QWidget* { return libraryDock; };
    VPreferencesLauncher::run(context, this, followUps);
}

void VMainWindow::connectFeatures()
{
    VRenderContext* render = context->renderContext();
    connect(centralWidgetObject, &VCentralWidget::openClicked, this, &VMainWindow::openFile);
    connect(centralWidgetObject, &VCentralWidget::importClicked, this, qOverload<>(&VMainWindow::importFile));
    connect(centralWidgetObject, &VCentralWidget::openBIP, this, &VMainWindow::openBIP);
    connectDrops();
    connectRenderWindows();
    connect(&progressTimerObject, &QTimer::timeout, this, &VMainWindow::progressTimer);
    connect(render, &VRenderContext::activateWindow, this, &VMainWindow::done_loading_bip);
    connect(render, &VRenderContext::rtApiChanged, this, &VMainWindow::adjustTitle);
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { desktopResized(0); });
    connect(libraryDock, &VLibraryWindow::opened, mainToolBarObject, &VMainToolBar::libraryOpened);
    connect(libraryDock, &VLibraryWindow::closed, mainToolBarObject, &VMainToolBar::libraryClosed);
    connect(projectDock, &VProjectWindow::opened, mainToolBarObject, &VMainToolBar::projectOpened);
    connect(projectDock, &VProjectWindow::closed, mainToolBarObject, &VMainToolBar::projectClosed);
    connect(timelineDock, &VTimelineWindow::opened, mainToolBarObject, &VMainToolBar::timelineOpened);
    connect(timelineDock, &VTimelineWindow::closed, mainToolBarObject, &VMainToolBar::timelineClosed);
    connect(context, &VContext::openTimelineWindow, timelineDock, &VTimelineWindow::open);
    connect(context, &VContext::filenameUpdated, this, &VMainWindow::adjustTitle);
    connect(context->timeline(), &VTimelineContext::showSceneTree, this, &VMainWindow::showScenePage);
    if (VUndo* undo = context->undo())
        connect(undo, &VUndo::changeResolution, this, &VMainWindow::restoreResolution);
    if (VSettingsPage* settings = settingsPage()) {
        connect(settings, &VSettingsPage::changeResolution, this,
                qOverload<int, int>(&VMainWindow::setResolution));
        connect(settings, &VSettingsPage::resolutionLocked, centralWidgetObject,
                &VCentralWidget::lockResolution);
    }
    // The scene page comes with its own work; connected once it is there.
    if (QWidget* scenePage = projectDock->page(VProjectWindow::Scene))
        connect(scenePage, SIGNAL(showTimeline()), timelineDock, SLOT(show()));
}

// ---------------------------------------------------------------- title and position

void VMainWindow::adjustTitle()
{
    VConfigurationContext* configuration = config();
    QString title;
    if (configuration && !configuration->title.isEmpty()) {
        title = configuration->title;
    } else {
        title = QStringLiteral("Vistrel %1.%2 ").arg(VContext::kMajorVersion).arg(0);
        const QString& scene = context->fileName();
        if (!scene.isEmpty()) {
            title += QStringLiteral(" - ") + QFileInfo(scene).fileName();
            addRecentFile(scene);
        }
        title += QStringLiteral("  - 64 bit");
        if (context->renderContext() && context->renderContext()->networkSession())
            title += QStringLiteral("   (") + tr("Network Realtime Rendering Enabled") + QLatin1Char(')');
    }
    setWindowTitle(title);
    if (VQueryServer* server = context->queryServer())
        server->setTitle(title);
}

void VMainWindow::moveEvent(QMoveEvent* event)
{
    if (startupFinished)
        if (VConfigurationContext* configuration = config())
            configuration->mainwindowPosition = pos();
    QMainWindow::moveEvent(event);
}

void VMainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

// ---------------------------------------------------------------- resource folders

void VMainWindow::checkResourceFolders()
{
    VConfigurationContext* configuration = config();
    if (!configuration)
        return;
    VContextServices& services = VContextServices::current();
    const QString errorTitle = tr("Vistrel Error");
    const QString reinstall = tr("Vistrel is not set up correctly.\nPlease reinstall.");
    if (!QDir(configuration->resourceRootFolder).exists()) {
        VPromptService::critical(tr("Could not find the resources for Vistrel.\nPlease locate the root "
                                    "folder with the resources."),
                                 this, errorTitle);
        const QString chosen = VPromptService::existingDirectory(
            this, tr("Please locate the root folder with the resources for Vistrel %1")
                      .arg(VContext::kMajorVersion));
        if (chosen.isEmpty() || !QDir(chosen).exists()) {
            VPromptService::critical(reinstall, nullptr, errorTitle);
            services.exitProcess(-1);
            return;
        }
        configuration->resourceRootFolder = chosen;
    }

    static const char* const labels[] = {"Screenshot folder",  "Backplate folder", "Texture folder",
                                         "Environment folder", "Scene folder",     "Material folder",
                                         "Animation folder",   "Color folder",     "Material template folder",
                                         "Favorites folder"};
    for (int kind : configuration->repairMissingFolders()) {
        if (kind < 0 || kind > 9)
            continue;
        QString* single = nullptr;
        VFolderList* list = nullptr;
        switch (kind) {
        case VConfigurationContext::ScreenshotFolderKind:
            single = &configuration->screenshotFolder;
            break;
        case VConfigurationContext::SceneFolderKind:
            single = &configuration->sceneFolder;
            break;
        case VConfigurationContext::AnimationFolderKind:
            single = &configuration->animationFolder;
            break;
        case VConfigurationContext::FavoritesFolderKind:
            single = &configuration->favoritesFolder;
            break;
        case VConfigurationContext::BackplateFolderKind:
            list = &configuration->backplateFolders;
            break;
        case VConfigurationContext::TextureFolderKind:
            list = &configuration->textureFolders;
            break;
        case VConfigurationContext::EnvironmentFolderKind:
            list = &configuration->environmentFolders;
            break;
        case VConfigurationContext::MaterialFolderKind:
            list = &configuration->materialFolders;
            break;
        case VConfigurationContext::ColorFolderKind:
            list = &configuration->colorFolders;
            break;
        default:
            list = &configuration->materialTemplateFolders;
            break;
        }
        QString folder = single ? *single : VConfigurationContext::defaultFolder(*list);
        if (!askForFolder(tr(labels[kind]), folder)) {
            VPromptService::critical(reinstall, nullptr, errorTitle);
            services.exitProcess(-1);
            return;
        }
        if (single) {
            *single = folder;
        } else {
            list->clear();
            VFolderEntry entry;
            entry.path = folder;
            entry.isDefault = true;
            entry.readOnly = false;
            list->append(entry);
        }
    }
}

bool VMainWindow::askForFolder(const QString& label, QString& folder)
{
    VPromptService::warning(tr("%1 is invalid. Please choose another folder.").arg(label), this,
                            tr("Invalid folder"));
    folder = VPromptService::existingDirectory(this, tr("Select %1").arg(label), folder);
    return !folder.isEmpty();
}

// ---------------------------------------------------------------- docks

bool VMainWindow::isDockOnTop(QDockWidget* dock) const
{
    if (!dock)
        return false;
    const QList<QDockWidget*> group = tabifiedDockWidgets(dock);
    if (group.isEmpty())
        return true;
    QStringList titles{dock->windowTitle()};
    for (QDockWidget* other : group)
        titles << other->windowTitle();
    for (QTabBar* bar : findChildren<QTabBar*>()) {
        bool ours = bar->count() > 0;
        for (int i = 0; i < bar->count() && ours; ++i)
            ours = titles.contains(bar->tabText(i));
        if (ours)
            return bar->tabText(bar->currentIndex()) == dock->windowTitle();
    }
    return false;
}

void VMainWindow::forceDocking()
{
    const std::vector<QDockWidget*> docks = menus->docks();
    for (QDockWidget* dock : docks) {
        if (sender() == dock) {
            addDockWidget(menus->homeArea(dock), dock);
            dock->setFloating(false);
            return;
        }
    }
    for (QDockWidget* dock : docks) {
        dock->setFloating(false);
        if (dock->isFloating()) {
            addDockWidget(menus->homeArea(dock), dock);
            dock->setFloating(false);
        }
    }
}

void VMainWindow::enableDocking(bool enabled)
{
    if (VConfigurationContext* configuration = config())
        configuration->enableWindowDocking = enabled;
    if (dockWindowsAction)
        dockWindowsAction->setEnabled(enabled);
    if (enabled) {
        for (QDockWidget* dock : menus->docks())
            dock->setAllowedAreas(menus->allowedAreas(dock));
        return;
    }
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    for (QDockWidget* dock : menus->docks()) {
        dock->setFloating(true);
        dock->setAllowedAreas(Qt::NoDockWidgetArea);
        if (available.isValid() && !available.contains(dock->pos()))
            dock->move(dock->x(), available.top());
    }
}

void VMainWindow::toggleProject()
{
    if (projectDock->isVisible() && isDockOnTop(projectDock))
        projectDock->hide();
    else
        projectDock->open(0);
}

void VMainWindow::showProjectPage(int page)
{
    if (page == 0)
        toggleProject();
    else
        projectDock->open(page);
}

void VMainWindow::editMaterial()
{
    projectDock->open(VProjectWindow::Material);
}

void VMainWindow::editCamera()
{
    projectDock->open(VProjectWindow::Camera);
}

void VMainWindow::showScenePage()
{
    projectDock->open(VProjectWindow::Scene);
}

void VMainWindow::toggleLibrary()
{
    if (libraryDock->isHidden() || !isDockOnTop(libraryDock)) {
        context->library()->showLibraryPage(0);
        libraryDock->show();
        libraryDock->raise();
    } else {
        libraryDock->hide();
    }
}

void VMainWindow::showLibraryPage(int page)
{
    if (page == 0)
        toggleLibrary();
    else
        context->library()->showLibraryPage(page);
}

void VMainWindow::toggleTimeline()
{
    if (timelineDock->isVisible())
        timelineDock->hide();
    else
        timelineDock->open();
}

void VMainWindow::closeWelcomeWindow()
{
    if (centralWidgetObject)
        centralWidgetObject->closeWelcomeWidget();
}

// ---------------------------------------------------------------- shutdown

void VMainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmQuit(true)) {
        event->ignore();
        return;
    }
    event->accept();
    QSettings().setValue(QLatin1String(kStateKey), saveState(kStateVersion));
    for (VPlugin* plugin : context->plugins()->pluginsOfType(PluginTypeAll, true))
        plugin->closeWindow();
}

bool VMainWindow::confirmQuit(bool askQuit)
{
    if (refusedWhileSaving())
        return false;
    VPromptService::Question quit;
    quit.title = tr("Quit Vistrel?");
    quit.buttons = VPromptService::Yes | VPromptService::Cancel;
    quit.defaultButton = VPromptService::Cancel;
    quit.buttonTexts = {{VPromptService::Yes, tr("Quit")}};
    quit.minimumWidth = 300;

    if (sceneHasUnsavedChanges(false)) {
        const SaveChanges answer = askSaveChanges(tr("Do you want to save your changes?"));
        // A failed save keeps the window whether asked or not: quitting would lose the work.
        if (answer == SaveChanges::SaveFailed || (answer == SaveChanges::Cancelled && askQuit))
            return false;
    } else if (askQuit) {
        quit.text = tr("Are you sure you want to quit Vistrel?");
        if (VPromptService::current().ask(quit, this) != VPromptService::Yes)
            return false;
    }

    context->setQuitting(true);
    libraryDock->stopUpdateThreads();
    closeSceneWindows();
    if (networkDialog)
        networkDialog->stopSession();
    VRenderContext* render = context->renderContext();
    if (tvkRT_api* api = context->realtimeApi())
        api->request_stop();
    render->shutdownApi();
    return true;
}

void VMainWindow::closeSceneWindows()
{
    context->timeline()->stopPlayback();
    for (QWidget* window : {turntableWizard.data(), static_cast<QWidget*>(renderDialog.data()),
                            static_cast<QWidget*>(materialTemplateEditor.data())}) {
        if (window) {
            window->close();
            delete window;
        }
    }
}
