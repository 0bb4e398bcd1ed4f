// The start scene and the first frame: probing and loading the start file, start-up
// progress, and what the window does once a scene has rendered its first frame.
#include "VMainWindow.h"

#include "VAbstractProgressBar.h"
#include "VCentralWidget.h"
#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VFeatureWirings.h"
#include "VImportSession.h"
#include "VImport_parm.h"
#include "VOptionsToolBar.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInfo.h"
#include "VPluginInterface.h"
#include "VPluginUriImporter.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VRenderWiring.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_scene_probe.h"
#include "tvkRT_settings.h"
#include "scene/tvk_status.h"
#include "tvkScene_manager.h"
#include "VUntitledScene.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The name doubles as a marker: start_bip_loader() compares the file name with it to tell the
// start scene from a given file, and done_loading_bip() replaces it with the untitled name after a
// good load.
const char kStartupScene[] = "startup.bip";
constexpr int kProgressPollMs = 100;

} // namespace

// Settles which scene to load, then loads it and starts the progress timer. With no file given, or
// with a package waiting in startPackagePath, it is the start scene. Otherwise the given file is
// probed, and one that cannot be opened as a scene is exchanged for the start scene. The context's
// file name is kept in step, since done_loading_bip() reads it afterwards.
void VMainWindow::start_bip_loader()
{
    QString scene = context->fileName();
    if ((context->noFileGiven() || !startPackagePath.isEmpty()) && scene != QLatin1String(kStartupScene)) {
        // No scene file to open (none given, or a package opened after the first frame): the
        // start scene, whatever the working folder holds under the untitled name.
        scene = QLatin1String(kStartupScene);
        context->setFileName(scene);
    } else if (scene != QLatin1String(kStartupScene)) {
        // The probe comes before loadScene(), because a scene that fails to load there makes
        // done_loading_bip() restart the program, while a code caught here costs a message or a
        // quiet change to the start scene.
        const int code = tvkRT_check_scene_file(scene.toUtf8().constData());
        switch (code) {
        case 0:
            break;
        case 4:
        case 5:
        case 11:
        case 12: {
            removeRecentFile(scene);
            if (progress) {
                progress->close_window();
                progress = nullptr;
            }
            const QString text =
                code == 11 ? tr("Unsupported version. You need a newer version of Vistrel to open this file.")
                : code == 12 ? tr("This is not a valid BIP file.")
                             : tr("Cannot open file.");
            VPromptService::warning(text, this, tr("Vistrel"));
            scene = QLatin1String(kStartupScene);
            startWithoutFile();
            break;
        }
        case 15:
            // An import request: imported into the start scene after the first frame.
            options.importPath = scene;
            // runStartupImports() acts on this flag together with importPath. The no-file mark set
            // below makes firstFrameInitialization() apply the configured defaults for new scenes.
            options.importFile2 = true;
            scene = QLatin1String(kStartupScene);
            context->setNoFileGiven(true);
            break;
        default:
            scene = QLatin1String(kStartupScene);
            startWithoutFile();
            break;
        }
        context->setFileName(scene);
    }
    context->renderContext()->loadScene(scene);
    if (scene != QLatin1String(kStartupScene))
        closeWelcomeWindow();
    progressTimerObject.start(kProgressPollMs);
}

void VMainWindow::startWithoutFile()
{
    // A file that could not be opened leaves the program as a start without one: the start
    // scene holds no model, so the first import replaces it and frames the model, and the
    // window takes the size configured for new scenes.
    context->setNoFileGiven(true);
    if (VImportSession* session = context->importSession())
        session->setSceneWithoutModel(true);
}

// Copies the engine's load progress to the progress window. Ticks that come without a window, an
// engine or a scene are ignored, so the timer may run before the scene exists and after the window
// has closed.
void VMainWindow::progressTimer()
{
    if (!progress)
        return;
    tvkRT_api* api = context->realtimeApi();
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return;
    progress->setProgress(tvk_progress_get(scene));
    const char* mode = tvk_mode_get(scene);
    if (mode && std::strcmp(mode, "0") != 0)
        progress->setStatus(QString::fromUtf8(mode));
}

// Shows the window if it is still hidden, reads the engine's settings, applies the defaults for
// new scenes, fits the resolution and then carries out waiting imports. The order matters: the
// size is settled before the imports start, while undo, the options toolbar and the modified check
// come after them and so meet the finished scene.
void VMainWindow::firstFrameInitialization()
{
    context->restartFramePoll(5, false);
    if (!isVisible()) {
        show();
        if (progress) {
            progress->close_window();
            progress = nullptr;
        }
        progressTimerObject.stop();
    }

    VRenderContext* render = context->renderContext();
    tvkRT_api* api = context->realtimeApi();
    int width = 0;
    int height = 0;
    if (api) {
        tvkRT_settings settings{};
        api->get_settings(&settings, RTSET_KEEP_ASPECT | RTSET_IMAGE_ADJUST | RTSET_EXTRA,
                          RTX_LOCK_RESOLUTION);
        context->setKeepAspect(settings.keep_aspect != 0);
        context->setResolutionLocked(settings.lock_resolution != 0);
        VCOLOR::setGamma(settings.gamma);
        api->get_resolution(&width, &height);
    }
    // The ratio is height over width: 1920 by 1080 gives 0.5625. A width of 0, as when there is no
    // engine, leaves the old ratio alone.
    if (width > 0)
        context->setAspectRatio(double(height) / double(width));

    bool changed = false;
    VConfigurationContext* configuration = config();
    // The defaults for new scenes override what was just read from the engine. Clearing the mark
    // keeps them from being applied to a file opened later.
    if (context->noFileGiven()) {
        if (configuration && configuration->defaultWidth >= 1 && configuration->defaultHeight >= 1) {
            changed = configuration->defaultWidth != width || configuration->defaultHeight != height;
            width = configuration->defaultWidth;
            height = configuration->defaultHeight;
        }
        context->setNoFileGiven(false);
        context->setKeepAspect(configuration && configuration->defaultKeepAspectRatio);
        if (context->keepAspect() && width > 0)
            context->setAspectRatio(double(height) / double(width));
        context->setResolutionLocked(configuration && configuration->defaultLockResolution);
        if (api) {
            tvkRT_settings settings{};
            settings.keep_aspect = context->keepAspect();
            api->set_settings(&settings, RTSET_KEEP_ASPECT, RTX_NONE);
            settings.lock_resolution = context->resolutionLocked();
            api->set_settings(&settings, RTSET_EXTRA, RTX_LOCK_RESOLUTION);
        }
    }

    // Negative sizes become 0 before the cast; -1 as a 32-bit unsigned int would be 4294967295.
    uint w = uint(std::max(width, 0));
    uint h = uint(std::max(height, 0));
    uint adjustedHeight = h;
    const bool reduced = adjust_resolution(w, h, adjustedHeight, !context->resolutionLocked());
    if (reduced || changed)
        render->setRealtimeResolution(int(w), int(adjustedHeight));

    if (firstSceneShown) {
        // A scene opened later: the window the user arranged keeps its size, and the view
        // shows the scene in it.
        centralWidgetObject->showSceneInPlace(int(w), int(adjustedHeight));
    } else {
        // The program's first scene sizes the window (its start may end before this frame
        // comes, so the start's end does not tell the first scene from a later one).
        firstSceneShown = true;
        // setResolution() runs with the lock on whatever the scene says, and the scene's own value
        // returns afterwards. Dropping the minimum size lets an unlocked view be made smaller
        // again.
        const bool locked = context->resolutionLocked();
        context->setResolutionLocked(true);
        setResolution(int(w), int(adjustedHeight), true);
        if (!locked)
            centralWidgetObject->setMinimumSize(0, 0);
        context->setResolutionLocked(locked);
        // The window comes back at the size it was closed at; the view takes its place in it.
        restoreWindowSize();
    }

    bool imported = false;
    runStartupImports(imported);
    tvkScene_manager* scene = context->sceneManager();
    if (!imported && scene) {
        scene->rebuild_tree();
        emit context->sceneUpdated();
    }

    if (!startPackagePath.isEmpty()) {
        closeWelcomeWindow();
        // The path is cleared before openBundle(), because start_bip_loader() would take a path
        // still set as a reason to load the start scene, and the next first frame would open the
        // package again.
        const QString package = startPackagePath;
        startPackagePath.clear();
        openBundle(package);
    }
    if (options.testMode > 0)
        qWarning().noquote() << tr("Test imports are not available in this build");

    if (VUndo* undo = context->undo())
        undo->clear();
    if (scene && scene->nurbs_data && scene->is_empty())
        render->setNURBSRendering(true);
    optionsToolBarObject->refreshSettings();
    if (api) {
        api->wait_for_commands();
        api->check_modified(true, false);
    }
}

// Carries out at most one import per call, a file before a URI. The flags are cleared before the
// work begins, so a further first frame does not start the same import again.
void VMainWindow::runStartupImports(bool& imported)
{
    if (options.importFile || options.importFile2) {
        closeWelcomeWindow();
        options.importFile = options.importFile2 = false;
        VImport_parm parm;
        if (const VImport_parm* defaults = context->defaultImportOptions())
            parm = *defaults;
        parm.tessellation = 0.2f;
        // parm.file only points into this array, so the array must live until import() returns; a
        // temporary would leave the pointer dangling.
        const QByteArray file = options.importPath.toUtf8();
        parm.file = file.constData();
        parm.group_by = 0;
        if (!options.merge)
            parm.merge_objects = parm.merge_parts = false;
        // The indices divisible by 5, namely 0, 5, 10 and 15, are the diagonal of a 4 by 4 matrix,
        // so this is the identity.
        for (int i = 0; i < 16; ++i)
            parm.transform[i] = i % 5 == 0 ? 1.0 : 0.0;
        parm.running = true;
        imported = import(parm);
    } else if (options.importUri) {
        options.importUri = false;
        if (QFileInfo(options.importPath)
                .completeSuffix()
                .compare(QLatin1String("bip"), Qt::CaseInsensitive) == 0)
            openBIP(options.importPath);
        else
            importFile(options.importPath, true);
        imported = true;
    }
}

// Finishes a load. After a failed one, a new process is started with the start scene instead of
// the failing file, and this one exits with -1. After a good one, the scene gets its title, the
// window its place, and the recent files are tidied.
void VMainWindow::done_loading_bip()
{
    VRenderContext* render = context->renderContext();
    if (render->loadResult() != 0) {
        if (progress) {
            progress->close_window();
            progress = nullptr;
        }
        VContextServices& services = VContextServices::current();
        services.restartDetached({QString::fromLatin1(kStartupScene)});
        services.exitProcess(-1);
        return;
    }
    if (context->fileName() == QLatin1String(kStartupScene))
        context->setFileName(QString::fromLatin1(kUntitled));
    adjustTitle();

    render->resetPerformanceMode();
    VConfigurationContext* configuration = config();
    if (tvkRT_api* api = context->realtimeApi(); api && configuration) {
        tvkRT_settings settings{};
        settings.extra.f = float(configuration->pauseAfterSeconds);
        api->set_settings(&settings, RTSET_EXTRA, RTX_CODE_24);
    }
    startupFinished = true;

    if (!context->fullScreen() && configuration) {
        const QPoint wanted = configuration->mainwindowPosition;
        // screenAt() gives null when the stored position lies on no screen, as after a monitor was
        // unplugged; the primary screen serves then.
        QScreen* screen = QGuiApplication::screenAt(wanted);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        const QSize frame = frameGeometry().size();
        QPoint place = wanted;
        // The last pixel inside the frame, hence the -1: a frame 800 wide at x = 100 ends at 899.
        const QPoint farCorner = wanted + QPoint(frame.width() - 1, frame.height() - 1);
        if (available.isValid() && !(available.contains(wanted) && available.contains(farCorner))) {
            if (available.width() < wanted.x() + frame.width())
                place.setX(available.right() - frame.width() + 1);
            if (available.height() < wanted.y() + frame.height())
                place.setY(available.bottom() - frame.height() + 1);
            if (place.x() < 0)
                place.setX(available.left());
            if (place.y() < 0)
                place.setY(available.top());
        }
        move(place);
    }

    // With a progress window still open, the timer runs on until firstFrameInitialization() shows
    // the main window and stops it; without one there is nothing left to report to.
    if (progress) {
        progress->setProgress(1.0f);
        progress->setStatus(tr("Done"));
    } else {
        progressTimerObject.stop();
    }
    closeSceneWindows();
    if (VRenderWiring* render = wirings->find<VRenderWiring>())
        render->sceneReady();

    if (configuration) {
        QStringList recent = configuration->recentFiles;
        // Duplicates go before the trimming, so that they do not push other files off the end; the
        // first of equal entries stays.
        recent.removeDuplicates();
        while (recent.size() > kRecentActionCount)
            recent.removeLast();
        configuration->set(&VConfigurationContext::recentFiles, recent);
    }
    refreshRecentActions();
    setup_file_filter();
    activateWindow();
    qInfo().noquote() << "Scene ready:" << titleWithoutMark();
}

// Tries the URI importers in turn until one produces a local file, whose path then replaces the
// URI in options.importPath for runStartupImports().
void VMainWindow::importUriAtStart()
{
    // A CAD-link plug-in fetches the model the URI names into a local file, imported later.
    bool imported = false;
    for (VPlugin* plugin : context->plugins()->pluginsWithCapability(PluginCapabilityUriImport, true)) {
        VPluginInterface* plugin_interface = plugin->instance();
        if (!plugin_interface)
            continue;
        // getValue() hands over an importer through this pointer, and it is deleted here after one
        // use; null means the plug-in gave none.
        VPluginUriImporter* importer = nullptr;
        plugin_interface->getValue(9, &importer);
        if (!importer)
            continue;
        qDebug().noquote() << "Plugin:" << plugin->name();
        QString produced;
        const bool done = importer->import(options.importPath, QDir::tempPath(), produced);
        delete importer;
        if (!done) {
            qDebug().noquote() << "Could not import";
            continue;
        }
        qDebug().noquote() << "Imported to" << produced;
        options.importPath = produced;
        imported = true;
        break;
    }
    // Without a result, importPath still holds the URI; clearing the flag keeps
    // runStartupImports() from treating it as a file.
    if (!imported)
        options.importUri = false;
}
