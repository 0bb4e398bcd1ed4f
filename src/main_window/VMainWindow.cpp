// Construction, docks, title and shutdown of the main window. The features' docks, windows
// and entries come from their wirings, whose steps the constructor runs in order.
#include "VMainWindow.h"

#include "VAbstractProgressBar.h"
#include "VCentralWidget.h"
#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VCloudDragCursor.h"
#include "VCloudWiring.h"
#include "VContextServices.h"
#include "VFeatureWirings.h"
#include "VLanguagePlugin.h"
#include "VLibraryContext.h"
#include "VLibraryWiring.h"
#include "VLogContext.h"
#include "VLogWindow.h"
#include "VMainToolBar.h"
#include "VMainWindowDrops.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInfo.h"
#include "VPromptService.h"
#include "VQueryServer.h"
#include "VRenderContext.h"
#include "VSplashWindow.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"
#include "VUntitledScene.h"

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

// Keys shared by saveWindowLayout, which writes them at quit, and the constructor and
// restoreWindowSize, which read them.
const char kStateKey[] = "VMainWindowState";
const char kSizeKey[] = "VMainWindowSize";
// saveState and restoreState must be given the same number; Qt refuses a state that was saved
// under another one, and the layout then stays as built.
constexpr int kStateVersion = 0;

// The rectangle of every screen together.
QRect desktopRect()
{
    // A null rectangle united with the first screen gives that screen. Two screens of 1920 by 1080
    // side by side give 3840 by 1080.
    QRect all;
    for (QScreen* screen : QGuiApplication::screens())
        all |= screen->geometry();
    return all;
}

} // namespace

// The steps build on one another: configuration and resource folders, render API, plugins,
// toolbars, feature windows, menus, central widget and finally the connections between them. Move
// a step only after checking what the later ones read.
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
        // A position stored for a screen that is no longer attached would put the window out of
        // reach. With x = 2500 it is used on two screens side by side, 3840 wide together, but
        // ignored on a single one of 1920.
        if (desktopRect().contains(configuration->mainwindowPosition))
            move(configuration->mainwindowPosition);
        resize(configuration->defaultWidth, configuration->defaultHeight);
    } else {
        resize(800, 450);
    }
    // The available geometry leaves out taskbars and docks of the desktop.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        context->setDesktopSize(primary->availableGeometry().size());
    qInstallMessageHandler(qt_message_handler);

    checkResourceFolders();
    context->setupLibraryFolders();
    VRenderContext* render = context->renderContext();
    render->setScenePath(programPath);
    render->setThreadCount(options.threads);
    // Without the render API the rest of the constructor has nothing to work on. The return counts
    // where exitProcess comes back: the window then stays half built, without menus or wirings.
    if (!render->initGeneralApi()) {
        VContextServices::current().exitProcess(-1);
        return;
    }
    if (options.stereo)
        render->toggleStereo();

    context->setVerbose(options.verbose);
    render->setThreadCount(options.threads);
    context->setNoFileGiven(options.noFileGiven);
    logWindow->retranslate();

    context->plugins()->loadPlugins();
    detectLanguage();
    if (options.importUri)
        importUriAtStart();

    // A .vsp file is not taken as the scene itself: its path is kept in startPackagePath and the
    // scene starts under the untitled name. The suffix is compared without regard to case, so
    // "Chair.VSP" counts too.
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
        // The middle of the configured window plus a small offset. For 800 by 450 at (100, 50)
        // this gives (1006 / 2, 599 / 2) = (503, 299), while the plain middle would be (500, 275).
        progress = new VSplashWindow(
            QPoint((width + 2 * position.x() + 6) / 2, (height + 2 * position.y() + 49) / 2));
    }
    connect(render, &VRenderContext::firstFrameRendered, this, &VMainWindow::firstFrameInitialization);

    menus = std::make_unique<VMenuRegistry>(menuBar());
    createToolBars();
    // Qt finds the saved toolbars by object name, so they must exist before this call. Empty data
    // on a first run changes nothing.
    restoreState(QSettings().value(QLatin1String(kStateKey)).toByteArray(), kStateVersion);
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    wirings = std::make_unique<VFeatureWirings>(*this, context);
    wirings->createWindows();
    createMenus();
    wirings->addEntries(*menus);
    // Without a configuration both live link settings are off.
    context->importManager()->set_live_link_any_interface(configuration &&
                                                          configuration->liveLinkAnyInterface);
    context->importManager()->set_live_link(configuration && configuration->enableLiveLinking,
                                            options.linkPort);
    connectImportSession();

    // From setCentralWidget on the main window owns the widget. It has to exist before
    // connectFeatures, which connects its signals.
    centralWidgetObject = new VCentralWidget(context, this);
    setCentralWidget(centralWidgetObject);
    connectFeatures();

    setup_file_filter();
    adjustTitle();
    start_bip_loader();
    wirings->placeDocks();
    VCOLOR::setBackingScaleFactor(1.0f);
}

VMainWindow::~VMainWindow()
{
    // Null brings back Qt's own message handler. This is done first, so messages sent while the
    // windows are taken down no longer reach a log window that is about to go.
    qInstallMessageHandler(nullptr);
    disconnectImportSession();
    forwardQtMessagesToLog = false;
    // The features' windows go first, the last made first.
    wirings.reset();
    // Cleared only while the context still points here, so another window that has registered
    // itself in the meantime is left in place.
    if (context->mainWindow() == this)
        context->setMainWindow(nullptr);
}

// May be null; callers fall back to defaults or skip the step.
VConfigurationContext* VMainWindow::config() const
{
    return context->configuration();
}

void VMainWindow::createToolBars()
{
    mainToolBarObject = new VMainToolBar(config());
    addToolBar(Qt::BottomToolBarArea, mainToolBarObject);
    connect(mainToolBarObject, &VMainToolBar::screenshot, this, &VMainWindow::takeScreenshot);

    optionsToolBarObject = new VOptionsToolBar(context);
    addToolBar(Qt::TopToolBarArea, optionsToolBarObject);
    optionsToolBarObject->connectSignals();
    VConfigurationContext* configuration = config();
    // Shown unless the configuration says otherwise, and so also without one.
    optionsToolBarObject->setVisible(!configuration || configuration->showOptionsToolbar);
}

void VMainWindow::connectFeatures()
{
    VRenderContext* render = context->renderContext();
    connect(centralWidgetObject, &VCentralWidget::openClicked, this, &VMainWindow::openFile);
    connect(centralWidgetObject, &VCentralWidget::openBIP, this, &VMainWindow::openBIP);
    // Made before the cloud cursor, which is given a reference to it.
    dropHandler = new VMainWindowDrops(context, this);
    connect(centralWidgetObject, &VCentralWidget::dragEnter, this, &VMainWindow::dragEnter);
    connect(centralWidgetObject, &VCentralWidget::dragMove, this, &VMainWindow::dragMove);
    connect(centralWidgetObject, &VCentralWidget::dragLeave, this, &VMainWindow::dragLeave);
    connect(centralWidgetObject, &VCentralWidget::drop, this, &VMainWindow::drop);
    cloudCursor = new VCloudDragCursor(context, *dropHandler, this);
    connect(render, &VRenderContext::backplateChanged, this, &VMainWindow::updateBackplate);
    connect(&progressTimerObject, &QTimer::timeout, this, &VMainWindow::progressTimer);
    connect(render, &VRenderContext::activateWindow, this, &VMainWindow::done_loading_bip);
    connect(render, &VRenderContext::rtApiChanged, this, &VMainWindow::adjustTitle);
    connect(&modifiedPoll, &QTimer::timeout, this, &VMainWindow::markUnsavedChanges);
    // The unsaved-changes mark is polled twice a second instead of being driven by a signal.
    modifiedPoll.start(500);
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { desktopResized(0); });
    connect(context, &VContext::filenameUpdated, this, &VMainWindow::adjustTitle);
    if (VUndo* undo = context->undo()) {
        connect(undo, &VUndo::changeResolution, this, &VMainWindow::restoreResolution);
        connect(undo, &VUndo::restoreViewSize, this, &VMainWindow::restoreViewSize);
    }
    // Comes last, so the wirings can connect to the central widget, the toolbars and the drop
    // handler made before.
    wirings->connectFeatures();
}

// ---------------------------------------------------------------- title and position

void VMainWindow::adjustTitle()
{
    VConfigurationContext* configuration = config();
    QString title;
    // A configured title replaces the whole generated text, and with it the scene name and the
    // network note.
    if (configuration && !configuration->title.isEmpty()) {
        title = configuration->title;
    } else {
        title = QStringLiteral("Vistrel %1.%2 ").arg(VContext::kMajorVersion).arg(0);
        const QString& scene = context->fileName();
        if (!scene.isEmpty()) {
            title += QStringLiteral(" - ") + QFileInfo(scene).fileName();
            // Refreshing the title also puts the scene on the recent list, so this runs again on
            // every signal connected to adjustTitle.
            addRecentFile(scene);
        }
        // Where the unsaved-changes mark shows.
        title += QStringLiteral("[*]");
        title += QStringLiteral("  - 64 bit");
        if (context->renderContext() && context->renderContext()->networkSession())
            title += QStringLiteral("   (") + tr("Network Realtime Rendering Enabled") + QLatin1Char(')');
    }
    // setWindowModified needs this placeholder in the title, and a configured title may not
    // contain it.
    if (!title.contains(QLatin1String("[*]")))
        title += QStringLiteral("[*]");
    setWindowTitle(title);
    if (VQueryServer* server = context->queryServer())
        server->setTitle(titleWithoutMark());
}

// windowTitle() returns the text with the raw placeholder, which means nothing outside Qt's own
// title bar handling.
QString VMainWindow::titleWithoutMark() const
{
    QString title = windowTitle();
    return title.remove(QLatin1String("[*]"));
}

void VMainWindow::markUnsavedChanges()
{
    // During a load the mark is left as it is, so a scene that is only half there is not compared.
    if (!context->loading())
        setWindowModified(sceneHasUnsavedChanges(false));
}

void VMainWindow::moveEvent(QMoveEvent* event)
{
    // Moves made during start-up are not stored, otherwise they would overwrite the position the
    // user chose.
    if (startupFinished)
        if (VConfigurationContext* configuration = config())
            configuration->set(&VConfigurationContext::mainwindowPosition, pos());
    QMainWindow::moveEvent(event);
}

void VMainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted and dropped, because QMainWindow would otherwise open its own menu for showing and
    // hiding docks and toolbars.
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
        // Cancelling gives an empty path and counts like a folder that does not exist: the program
        // cannot run without its resources. As in the constructor, the return covers an
        // exitProcess that comes back.
        if (chosen.isEmpty() || !QDir(chosen).exists()) {
            VPromptService::critical(reinstall, nullptr, errorTitle);
            services.exitProcess(-1);
            return;
        }
        configuration->set(&VConfigurationContext::resourceRootFolder, chosen);
    }

    // Indexed by folder kind, so the order must match the kind values 0 to 9 of
    // VConfigurationContext. tr() is applied where a label is used.
    static const char* const labels[] = {"Screenshot folder",  "Backplate folder", "Texture folder",
                                         "Environment folder", "Scene folder",     "Material folder",
                                         "Animation folder",   "Color folder",     "Material template folder",
                                         "Favorites folder"};
    for (int kind : configuration->repairMissingFolders()) {
        // Keeps the index within the ten labels; any other kind is passed over.
        if (kind < 0 || kind > 9)
            continue;
        // The switch sets exactly one of these two: single for kinds stored as one path, list for
        // kinds that can have several folders. The code after it picks its way of reading and
        // storing by which one is set.
        QString VConfigurationContext::*single = nullptr;
        VFolderList VConfigurationContext::*list = nullptr;
        switch (kind) {
        case VConfigurationContext::ScreenshotFolderKind:
            single = &VConfigurationContext::screenshotFolder;
            break;
        case VConfigurationContext::SceneFolderKind:
            single = &VConfigurationContext::sceneFolder;
            break;
        case VConfigurationContext::AnimationFolderKind:
            single = &VConfigurationContext::animationFolder;
            break;
        case VConfigurationContext::FavoritesFolderKind:
            single = &VConfigurationContext::favoritesFolder;
            break;
        case VConfigurationContext::BackplateFolderKind:
            list = &VConfigurationContext::backplateFolders;
            break;
        case VConfigurationContext::TextureFolderKind:
            list = &VConfigurationContext::textureFolders;
            break;
        case VConfigurationContext::EnvironmentFolderKind:
            list = &VConfigurationContext::environmentFolders;
            break;
        case VConfigurationContext::MaterialFolderKind:
            list = &VConfigurationContext::materialFolders;
            break;
        case VConfigurationContext::ColorFolderKind:
            list = &VConfigurationContext::colorFolders;
            break;
        // After the range check and the nine cases above, the material template folder is the one
        // kind left.
        default:
            list = &VConfigurationContext::materialTemplateFolders;
            break;
        }
        QString folder =
            single ? configuration->*single : VConfigurationContext::defaultFolder(configuration->*list);
        if (!askForFolder(tr(labels[kind]), folder)) {
            VPromptService::critical(reinstall, nullptr, errorTitle);
            services.exitProcess(-1);
            return;
        }
        if (single) {
            configuration->set(single, folder);
        } else {
            // The chosen folder becomes the sole, writable default entry; other entries of that
            // list are dropped.
            VFolderEntry entry;
            entry.path = folder;
            entry.isDefault = true;
            entry.readOnly = false;
            configuration->set(list, VFolderList{entry});
        }
    }
}

// On entry folder is where the dialog starts, on return it is the choice. It is overwritten on
// cancel too, so use it only when the result is true.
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
    // A dock that shares its place with no other has no tab that could hide it.
    if (group.isEmpty())
        return true;
    // Qt offers no way to get from a dock to its tab bar, so the bar is found by its texts: every
    // tab must bear the title of a dock in this group. With Library and Project tabbed together, a
    // bar with just those two tabs matches and one with a foreign tab does not. This relies on
    // dock titles being distinct.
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

// When called by a signal from one of the docks, just that dock is put back in its home area. For
// any other sender, or a direct call without one, all docks are docked.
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
        // A dock still floating after setFloating(false) has no place in the layout to return to;
        // it is added to its home area first and then docked.
        if (dock->isFloating()) {
            addDockWidget(menus->homeArea(dock), dock);
            dock->setFloating(false);
        }
    }
}

void VMainWindow::enableDocking(bool enabled)
{
    if (VConfigurationContext* configuration = config())
        configuration->set(&VConfigurationContext::enableWindowDocking, enabled);
    if (dockWindowsAction)
        dockWindowsAction->setEnabled(enabled);
    // Enabling merely gives the docks their allowed areas back; those floating now stay so until
    // they are docked by the user or by forceDocking.
    if (enabled) {
        for (QDockWidget* dock : menus->docks())
            dock->setAllowedAreas(menus->allowedAreas(dock));
        return;
    }
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    for (QDockWidget* dock : menus->docks()) {
        // Floated first and then barred from all areas, so no dock stays behind in the window
        // where it could not be docked again.
        dock->setFloating(true);
        dock->setAllowedAreas(Qt::NoDockWidgetArea);
        // A dock whose corner lies outside the usable area moves to its top edge and keeps its x.
        // With a usable area starting at y = 25, a dock at (200, 5) goes to (200, 25).
        if (available.isValid() && !available.contains(dock->pos()))
            dock->move(dock->x(), available.top());
    }
}

void VMainWindow::closeWelcomeWindow()
{
    if (centralWidgetObject)
        centralWidgetObject->closeWelcomeWidget();
}

// ---------------------------------------------------------------- shutdown

void VMainWindow::closeEvent(QCloseEvent* event)
{
    // Once confirmQuit returns true the scene windows are closed and the render API is shut down,
    // so from here on the close cannot be taken back.
    if (!confirmQuit(true)) {
        event->ignore();
        return;
    }
    event->accept();
    for (VPlugin* plugin : context->plugins()->pluginsOfType(PluginTypeAll, true))
        plugin->closeWindow();
    // Other top-level windows (a render's output window) would keep the event loop running
    // after the main window is gone; the program ends with it. exit(), not quit(): quit()
    // would close the windows again and ask the same question twice.
    QCoreApplication::exit(0);
}

// Asks at most one question: about saving if there are unsaved changes, otherwise about quitting
// if askQuit is set. False means nothing has been shut down and the window goes on working. With
// askQuit false, cancelling the save question does not stop the shutdown, but a failed save does.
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

    // The point of no return. What follows goes in order: layout saved while the docks still
    // stand, render threads stopped, windows closed, wirings ended, and the render API shut down
    // last, when nothing draws with it any more.
    context->setQuitting(true);
    // Kept for the next start, whether this run ends or starts again.
    saveWindowLayout();
    VRenderContext* render = context->renderContext();
    if (tvkRT_api* api = context->realtimeApi())
        api->request_stop();
    // Closing the windows repaints the main window: the realtime threads stop before.
    render->stopRenderThreads();
    closeSceneWindows();
    wirings->quit();
    render->shutdownApi();
    return true;
}

void VMainWindow::saveWindowLayout()
{
    QSettings settings;
    settings.setValue(QLatin1String(kStateKey), saveState(kStateVersion));
    // The size the user left the window at, not the full screen it may show now.
    const bool filling = isFullScreen() || isMaximized();
    settings.setValue(QLatin1String(kSizeKey), filling ? normalGeometry().size() : size());
}

// Meant for a window already on its screen, since the frame's size and the screen are read from
// it. Does nothing without a stored size or while the window is maximized or full screen.
void VMainWindow::restoreWindowSize()
{
    QSize wanted = QSettings().value(QLatin1String(kSizeKey)).toSize();
    if (!wanted.isValid() || wanted.isEmpty() || isMaximized() || isFullScreen())
        return;
    if (QScreen* own = screen()) {
        // The frame's decoration counts against the screen the window now shows on.
        const QSize decoration = frameGeometry().size() - size();
        // Width and height are limited separately. With 1920 by 1040 available and a frame taking
        // 16 by 39, the limit is 1904 by 1001, so a stored 2500 by 900 becomes 1904 by 900.
        wanted = wanted.boundedTo(own->availableGeometry().size() - decoration);
    }
    resize(wanted);
    keepWithinScreen();
}

void VMainWindow::closeSceneWindows()
{
    // Playback ends first, so it does not run on while the windows are being closed.
    context->timeline()->stopPlayback();
    wirings->closeSceneWindows();
}

// ---------------------------------------------------------------- slots the wirings carry

void VMainWindow::showLoftBay()
{
    // find returns null when there is no such wiring, and the call then does nothing. The wirings
    // themselves must already exist.
    if (VCloudWiring* cloud = wirings->find<VCloudWiring>())
        cloud->showLoftBay();
}

void VMainWindow::uploadRenderingsToGrabCAD()
{
    if (VLibraryWiring* library = wirings->find<VLibraryWiring>())
        library->uploadRenderingsToGrabCAD();
}
