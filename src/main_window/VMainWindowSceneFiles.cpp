// Scene files of the main window: open, new, import, save and save as, the save-changes
// question, backup revisions and the recent list.
#include "VMainWindow.h"

#include "VCentralWidget.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VImportDialog.h"
#include "VImagePreview.h"
#include "VImportSession.h"
#include "VImport_parm.h"
#include "VImporterPrograms.h"
#include "VLoadingProgressDialog.h"
#include "VMoveTool.h"
#include "VOptionsToolBar.h"
#include "VHDRPluginInterface.h"
#include "VPixmapCache.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginEvent.h"
#include "VPluginInfo.h"
#include "VPluginInterface.h"
#include "VPromptService.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VRevisionManager.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "render_api/tvkRT_scene_probe.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_files.h"
#include "api/tvk_engine.h"
#include "scene/tvk_status.h"
#include "tvkScene_manager.h"
#include "VUntitledScene.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace
{

// Looks only at what follows the last dot, in any case.
bool isSuffix(const QString& path, const char* suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

int readRevision(tvkRT_api* api)
{
    return VRevisionManager::sceneRevision(api);
}

void writeRevision(tvkRT_api* api, int revision)
{
    VRevisionManager::setSceneRevision(api, revision);
}

// Adds the folder and every folder below it to the engine's search path, depth first.
void addSearchTree(const QString& folder)
{
    // The test for an empty name matters: QDir takes an empty path as the current directory, and
    // its whole tree would be added.
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    tvk_add_path(QDir::toNativeSeparators(folder).toUtf8().constData());
    const QDir dir(folder);
    for (const QString& child : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        addSearchTree(dir.filePath(child));
}

} // namespace

// ---------------------------------------------------------------- the save-changes question

bool VMainWindow::sceneHasUnsavedChanges(bool needPolygons) const
{
    // Without an API or a scene manager there is nothing to lose, so the answer is no.
    tvkRT_api* api = context->realtimeApi();
    tvkScene_manager* scene = context->sceneManager();
    if (!api || !scene || !api->check_modified(false, false))
        return false;
    // The import asks with needPolygons, so a scene that counts as empty is replaced without a
    // question. Opening asks without it, and a single top-level node is enough.
    return needPolygons ? !scene->is_empty() : !scene->top_nodes().empty();
}

// Callers go on only with Go. A cancelled question and a failed save are told apart but both stop
// the caller, so unsaved work is not dropped.
VMainWindow::SaveChanges VMainWindow::askSaveChanges(const QString& text)
{
    VPromptService::Question question;
    question.title = tr("Save changes");
    question.text = text;
    question.buttons = VPromptService::Save | VPromptService::Discard | VPromptService::Cancel;
    question.defaultButton = VPromptService::Save;
    question.minimumWidth = 300;
    switch (VPromptService::current().ask(question, this)) {
    case VPromptService::Save:
        // An untitled scene goes through Save As here, so cancelling that file dialog counts as
        // SaveFailed.
        return saveFile(true) ? SaveChanges::Go : SaveChanges::SaveFailed;
    case VPromptService::Discard:
        return SaveChanges::Go;
    default:
        return SaveChanges::Cancelled;
    }
}

// ---------------------------------------------------------------- opening

bool VMainWindow::openBIP(const QString& path)
{
    // A save runs the event loop while it waits, so a shortcut or posted event can get here in the
    // middle of one. Replacing the scene then would take it away from the writer.
    if (refusedWhileSaving())
        return false;
    closeWelcomeWindow();
    VConfigurationContext* configuration = config();
    if (configuration)
        configuration->save();

    if (!path.isEmpty()) {
        // The file is checked before the current scene is touched, so a bad file leaves everything
        // open as it was. Code 15 sends the file to the importer, and an empty path, meaning a new
        // scene, skips the check.
        const int code = tvkRT_check_scene_file(path.toUtf8().constData());
        if (code == 15)
            return importFile(path, true);
        if (code != 0) {
            QString text;
            switch (code) {
            case 4:
                text = tr("Cannot open ") + path;
                break;
            case 5:
                text = tr("Cannot read data from") + path;
                break;
            case 11:
                text = tr("Unsupported version. You need a newer version of Vistrel to open ") + path;
                break;
            case 12:
                text = path + tr(" is not a valid BIP file.");
                break;
            default:
                text = tr("Unknown error opening ") + path;
                break;
            }
            VPromptService::warning(text, this, tr("Vistrel"));
            return false;
        }
    }

    // Sent before the question, so a listener cannot take it as proof that the scene will close:
    // the user may still cancel.
    emit closingScene();
    if (sceneHasUnsavedChanges(false) &&
        askSaveChanges(tr("Do you want to save your changes?")) != SaveChanges::Go)
        return false;

    // From here on the open can no longer be cancelled. addRecentFile ignores the empty path of a
    // new scene.
    addRecentFile(path);
    if (!path.isEmpty()) {
        context->setFileName(path);
        if (configuration)
            configuration->set(&VConfigurationContext::lastOpenFolder, QFileInfo(path).absolutePath());
    } else {
        context->setFileName(QLatin1String(kUntitled));
        context->setNoFileGiven(true);
        if (configuration)
            configuration->set(&VConfigurationContext::lastOpenFolder, configuration->sceneFolder);
    }
    adjustTitle();
    // Only plug-ins that carry the per-scene flag are reloaded; the others keep their state across
    // scenes.
    for (VPlugin* plugin : context->plugins()->pluginsOfType(PluginTypeAll, true))
        if (plugin->flags() & PluginFlagReloadPerScene)
            plugin->reload();

    emit loadingScene();
    // Click mode, the move tool, the selection and the timeline are reset while the old scene
    // manager still exists.
    context->realtime()->clearClickMode();
    context->moveTool()->exitMove();
    if (VSelection* selection = context->selection())
        selection->clear(true);
    context->timeline()->clear();

    context->setLoading(true);
    VRenderContext* render = context->renderContext();
    // A pause from the previous scene does not carry over to the new one.
    render->setRenderPaused(false);
    if (context->realtimeApi()) {
        context->setMaterialManager(nullptr);
        if (tvkScene_manager* old = context->sceneManager()) {
            // The new manager is put into the context before the old one is deleted, so the
            // context does not hold a dangling pointer in between. The API is shut down only after
            // that.
            context->setSceneManager(new tvkScene_manager(context));
            delete old;
        }
        render->shutdownApi();
        render->resetFirstFrame();
    }
    context->setImportRunning(true);
    render->initGeneralApi();
    const QString scene = context->fileName();
    // Has to come before loadScene, so that files in the folders of versions 3 and 4 are on the
    // search path when the scene looks for them.
    addOldVersionSearchPaths(scene, 3);
    addOldVersionSearchPaths(scene, 4);

    {
        VLoadingProgressDialog dialog(context, this);
        // Points at a dialog on the stack, so it must not outlive this scope. It is cleared only
        // if it still holds this dialog and nothing has replaced it meanwhile.
        progress = &dialog;
        // Loading is started first; exec() then keeps the event loop running until the dialog
        // closes. The loader is still waited for below, as a closed dialog alone does not prove
        // that it has finished.
        render->loadScene(scene);
        dialog.exec();
        if (progress == &dialog)
            progress = nullptr;
    }
    context->setLoading(false);
    render->waitForSceneLoader();
    if (tvkScene_manager* manager = context->sceneManager())
        manager->set_time(context->renderTime());

    if (isHidden())
        show();
    showWindowMode();

    // A new, empty scene is marked here, and importFile passes the mark on to the import dialog.
    context->importSession()->setSceneWithoutModel(path.isEmpty());
    if (tvkRT_api* api = context->realtimeApi()) {
        // Settings the load itself posted must not count as the user's changes.
        api->wait_for_commands();
        api->check_modified(true, false);
    }
    // The steps recorded so far belong to the scene that is gone.
    if (VUndo* undo = context->undo())
        undo->clear();
    context->setImportRunning(false);
    if (configuration)
        configuration->save();
    qDebug().noquote() << "bip loaded:" << path;
    return true;
}

// Puts a window that was in full-screen or presentation mode back into it after a load. In normal
// mode it does nothing.
void VMainWindow::showWindowMode()
{
    if (context->fullScreen() || context->presentationMode())
        showFullScreen();
}

// An empty path is how openBIP is asked for a new, untitled scene.
void VMainWindow::newFile()
{
    openBIP(QString());
}

// Chooses by extension: scenes are opened, packages unpacked, and everything else is imported with
// the dialog.
void VMainWindow::onOpenFileEvent(const QString& path)
{
    if (path.endsWith(QLatin1String(".bip"), Qt::CaseInsensitive))
        openBIP(path);
    else if (path.endsWith(QLatin1String(".vsp"), Qt::CaseInsensitive))
        openBundle(path);
    else
        importFile(path, true);
}

void VMainWindow::openFile()
{
    VConfigurationContext* configuration = config();
    QString folder;
    if (configuration) {
        // On first use no folder has been remembered yet, so the scenes folder takes its place and
        // is stored.
        if (configuration->lastOpenFolder.isEmpty())
            configuration->set(&VConfigurationContext::lastOpenFolder, configuration->sceneFolder);
        folder = configuration->lastOpenFolder;
    }
    const QString path = VPromptService::openFileName(this, tr("Open file"), folder, fileFilterText);
    if (path.isEmpty())
        return;
    if (configuration)
        configuration->set(&VConfigurationContext::lastOpenFolder, QFileInfo(path).absolutePath());
    // A package is not tested for here because importFile recognises it and passes it to
    // openBundle.
    if (isSuffix(path, "bip"))
        openBIP(path);
    else
        importFile(path, true);
}

void VMainWindow::importFile()
{
    VConfigurationContext* configuration = config();
    const QString path = VPromptService::openFileName(
        this, tr("Import file"), configuration ? configuration->lastImportFolder : QString(), fileFilterText);
    if (path.isEmpty())
        return;
    // Imports remember a folder of their own, so they do not move the place where Open starts.
    if (configuration)
        configuration->set(&VConfigurationContext::lastImportFolder, QFileInfo(path).absolutePath());
    importFile(path, true);
}

// Brings in a model and returns whether that worked. It may instead hand over to openBundle for a
// package, or to openBIP when the dialog asks for the scene to be opened. The current scene is put
// at risk only when keep_scene is false.
bool VMainWindow::importFile(const QString& path, bool showDialog)
{
    if (refusedWhileSaving())
        return false;
    VConfigurationContext* configuration = config();
    if (configuration)
        configuration->save();
    if (path.endsWith(QLatin1String(".vsp"), Qt::CaseInsensitive))
        return !openBundle(path).isEmpty();

    // parm.file points into these bytes, so the array has to live until importModel has returned.
    const QByteArray file = path.toUtf8();
    VImport_parm parm;
    parm.file = file.constData();
    parm.size_mode = configuration ? configuration->geometryScale : VImport_parm::kAutomaticSize;
    if (showDialog) {
        // The dialog works on parm directly; the choices made in it are read from there below.
        VImportDialog dialog(context, &parm, context->importSession()->sceneWithoutModel(), this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (parm.open_scene)
            return openBIP(path);
    } else {
        // Geometry from the Add Geometry menu joins the scene as it is.
        parm.new_scene = false;
        parm.keep_scene = true;
        parm.adjust_camera = parm.adjust_environment = false;
    }

    // Asked only when the import replaces the scene. Geometry that joins the scene needs no save.
    if (!parm.keep_scene && sceneHasUnsavedChanges(true) &&
        askSaveChanges(tr("Do you want to save your changes to the current scene?")) != SaveChanges::Go)
        return false;

    if (!parm.keep_scene) {
        // The imported model is a new scene without a file, so the next Save must not write over
        // the old one.
        context->setFileName(QLatin1String(kUntitled));
        adjustTitle();
    }
    const bool imported = context->importSession()->importModel(parm);
    if (imported)
        closeWelcomeWindow();
    return imported;
}

// ---------------------------------------------------------------- saving

bool VMainWindow::saveFile(bool makeRevision)
{
    VPluginContext* plugins = context->plugins();
    tvkRT_api* api = context->realtimeApi();
    // Environment plug-ins keep their own data with the scene.
    for (VPlugin* plugin : plugins->pluginsOfType(PluginTypeEnvironment, true)) {
        auto* environment = qobject_cast<VHDRPluginInterface*>(plugin->interfaceObject());
        if (!plugin->isLoaded() || !environment)
            continue;
        QString data;
        // The QByteArray is a named local because settings.plugin_data only points at its text,
        // which has to stay valid during set_settings.
        if (api && environment->pluginData(&data) && !data.isEmpty()) {
            const QByteArray text = data.toLatin1();
            tvkRT_settings settings{};
            settings.plugin_data = text.constData();
            api->set_settings(&settings, RTSET_PLUGIN_DATA, RTX_NONE);
        }
        // Called for each loaded environment plug-in, whether or not it had data to store.
        environment->commit();
    }
    plugins->storeSettings();

    const QString& name = context->fileName();
    // An unnamed scene goes to Save As, which sets its own revision argument, so makeRevision has
    // no effect there.
    if (name.isEmpty() || name == QLatin1String(kUntitled))
        return saveasFile();
    return saveScene(name, true, makeRevision);
}

bool VMainWindow::saveasFile()
{
    VConfigurationContext* configuration = config();
    // A scene that has a file is saved beside it; a new one in the scenes folder. The last
    // open folder can be a picture's (a dropped label sets it), never a place for a scene.
    QString folder;
    const QString& name = context->fileName();
    // Tests for the file itself: if the scene's file has since been removed, the dialog starts in
    // the scenes folder instead.
    if (!name.isEmpty() && name != QLatin1String(kUntitled) && QFileInfo(name).isFile())
        folder = QFileInfo(name).absolutePath();
    else if (configuration)
        folder =
            configuration->sceneFolder.isEmpty() ? configuration->lastOpenFolder : configuration->sceneFolder;
    const QString path =
        VPromptService::saveFileName(this, tr("Save BIP file as"), folder, tr("BIP files (*.bip)"));
    if (path.isEmpty())
        return false;
    if (configuration)
        configuration->set(&VConfigurationContext::lastOpenFolder, QFileInfo(path).absolutePath());
    // The scene takes the new name only once it is written there: a failed save leaves the
    // title, the recent list and the next Save on the old file.
    if (!saveScene(path, true, true))
        return false;
    context->setFileName(path);
    addRecentFile(path);
    adjustTitle();
    emit sceneRenamed();
    return true;
}

// Does the work of Save and Save As and returns whether the scene was really written. The steps
// are icon, backup by renaming, revision number, write, check, and on failure the way back. The
// order counts, since icon and number travel inside the file and the old file must be moved before
// the new one takes its name.
bool VMainWindow::saveScene(const QString& path, bool prune, bool makeRevision)
{
    // Holds the flag until the method returns on any path. refusedWhileSaving reads it to turn
    // away opens and imports.
    const QScopedValueRollback saving(savingScene, true);
    VConfigurationContext* configuration = config();
    if (configuration)
        configuration->save();
    if (makeRevision)
        setIconData();
    VRenderContext* render = context->renderContext();
    const bool performance = render->performanceMode();
    // Performance mode is off while the scene is written and is turned on again below, for a
    // failed save as well.
    if (performance)
        render->setPerformanceMode(false);

    tvkRT_api* api = context->realtimeApi();
    int revision = readRevision(api);
    QString backup;
    // Only an existing file can be kept as a backup, so the first save of a new scene makes none.
    if (makeRevision && configuration && configuration->enableBackupVersions && QFileInfo(path).isFile()) {
        // A revision file left by a revert or a copied scene is never overwritten.
        while (QFileInfo::exists(path + QLatin1Char('.') + QString::number(revision)))
            ++revision;
        // If car.bip is at revision 3 and car.bip.3 already exists, the old file becomes car.bip.4
        // and the scene is written with number 5.
        const QString target = path + QLatin1Char('.') + QString::number(revision);
        // A failed rename is only logged and the save goes on. Backup then stays empty, so the
        // failure branch below has nothing to move back.
        if (QFile::rename(path, target))
            backup = target;
        else
            qWarning().noquote() << tr("Failed to keep revision: ") + target;
        if (prune)
            pruneRevisions(path);
    }
    // Set before the write so that the saved file carries the new number.
    if (makeRevision)
        writeRevision(api, revision + 1);

    bool written = false;
    if (tvkScene_manager* scene = context->sceneManager(); scene && api) {
        // The write is only started here. The result can be asked for once showSaveProgress has
        // seen the API finish.
        scene->save_scene(path.toUtf8().constData());
        showSaveProgress();
        // Read afresh: the API is only ever the one of this moment.
        api = context->realtimeApi();
        // Written stays false if the API is gone, the query fails or the flag is not set, so
        // success needs a clear yes.
        tvkRT_settings settings{};
        written =
            api && api->get_settings(&settings, RTSET_EXTRA, RTX_SCENE_WRITTEN) && settings.extra.b != 0;
    }

    if (written) {
        // The thumbnail cache shows the icon just written.
        if (VPixmapCache* cache = context->thumbnailCache()) {
            const QPixmap icon = readEmbeddedThumbnail(path);
            if (!icon.isNull())
                cache->insert(path, icon);
        }
    } else {
        // Nothing was written: the file moved aside goes back, and the revision stays.
        if (!backup.isEmpty() && !QFileInfo::exists(path))
            QFile::rename(backup, path);
        // Takes back the step made before the write: a number raised from 3 to 4 is 3 again.
        if (makeRevision && api)
            writeRevision(api, readRevision(api) - 1);
        VPromptService::critical(
            tr("The scene could not be saved to %1.").arg(QDir::toNativeSeparators(path)), this,
            tr("Vistrel"));
    }
    if (performance)
        render->setPerformanceMode(true);
    // Told only after a successful write, and not during a package save, where saveBundle sends
    // its own event once the package exists.
    if (written && !packageSaving)
        announceSceneSaved(path);
    return written;
}

void VMainWindow::announceSceneSaved(const QString& path)
{
    const QList<VPlugin*> listeners =
        context->plugins()->pluginsWithCapability(PluginCapabilityPostSceneSave, true);
    if (listeners.isEmpty())
        return;
    // The event takes a pointer to a string that can be changed, hence the copy. It lives until
    // the last listener has returned.
    QString savedPath = path;
    VPluginEvent event(VPluginEvent::SceneSaved, &savedPath);
    for (VPlugin* plugin : listeners)
        if (VPluginInterface* plugin_interface = plugin->instance())
            plugin_interface->handleEvent(&event);
}

// Called first by openBIP, importFile and openBundle. It tells the user and returns true, and the
// caller then has to leave without changing anything.
bool VMainWindow::refusedWhileSaving()
{
    if (!savingScene)
        return false;
    VPromptService::information(tr("Vistrel is saving the scene. Please wait until the save has finished."),
                                this, tr("Vistrel"));
    return true;
}

void VMainWindow::showSaveProgress()
{
    // The rollback restores the value found here. Inside saveScene that is true, so the guard
    // stays up after this dialog has closed.
    const QScopedValueRollback saving(savingScene, true);
    // Window-modal: while the render thread writes, the window stays drawn but takes no
    // input; what reaches it anyway (a shortcut, a posted event) is refused by the guards.
    QProgressDialog dialog(tr("Saving file"), QString(), 0, 100, this,
                           Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QStringLiteral("Vistrel 5"));
    dialog.setCancelButton(nullptr);
    // By default the dialog resets and hides itself on reaching its maximum. The loop may show 100
    // while the write is still running, so both are switched off.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    dialog.show();
    // Lets the dialog paint before the loop starts.
    QCoreApplication::processEvents();

    // The write runs on the render thread: wait for it without blocking the window, and
    // show its progress after half a second, then every 200 ms.
    QElapsedTimer clock;
    clock.start();
    qint64 nextUpdate = 500;
    for (;;) {
        // Fetched anew in each round, because events handled during the wait could change it. A
        // missing API ends the wait like a finished one.
        tvkRT_api* api = context->realtimeApi();
        if (!api || !api->is_busy())
            break;
        if (clock.elapsed() >= nextUpdate) {
            if (tvkScene* scene = api->scene()) {
                // The engine reports a fraction, so 0.25 shows as 25.
                dialog.setValue(int(tvk_progress_get(scene) * 100.0f));
                if (const char* mode = tvk_mode_get(scene))
                    dialog.setLabelText(QString::fromUtf8(mode));
            }
            nextUpdate = clock.elapsed() + 200;
        }
        // A short nested loop instead of a sleep: it handles events for 10 ms, which keeps the
        // window drawn. It is also why other calls can arrive in the middle of a save.
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    dialog.setValue(100);
    QCoreApplication::processEvents();
    dialog.close();
}

void VMainWindow::pruneRevisions(const QString& sceneFile)
{
    VConfigurationContext* configuration = config();
    // Five revisions are kept when there is no configuration.
    const int depth = configuration ? configuration->backupVersionCount : 5;
    QStringList revisions = VRevisionManager::listRevisions(sceneFile);
    const QDir folder = QFileInfo(sceneFile).absoluteDir();
    // Relies on listRevisions giving the oldest first. With 7 revisions and a depth of 5, the
    // first two are deleted. A name leaves the list even if its file cannot be removed, so the
    // loop always moves on.
    while (revisions.size() > depth) {
        const QString oldest = folder.filePath(revisions.takeFirst());
        if (!QFile::remove(oldest))
            qWarning().noquote() << "Failed to remove revision: " + oldest;
    }
}

// Adds the content folders of an earlier major version to the search path, but only for a scene
// that lies below that version's resource root.
void VMainWindow::addOldVersionSearchPaths(const QString& path, int majorVersion)
{
    if (path.contains(QLatin1String("startup.bip"), Qt::CaseInsensitive))
        return;
    VConfigurationContext old(majorVersion);
    // This object only reads the other version's settings; with saving on exit off, it does not
    // write them back.
    old.setSaveOnExit(false);
    if (!old.load() || old.resourceRootFolder.isEmpty())
        return;
    // Both sides are brought to native separators first, or a path with forward slashes would not
    // match.
    if (!QDir::toNativeSeparators(path).contains(QDir::toNativeSeparators(old.resourceRootFolder)))
        return;
    addSearchTree(old.defaultBackplateFolder());
    addSearchTree(old.defaultEnvironmentFolder());
    addSearchTree(old.defaultTextureFolder());
}

// ---------------------------------------------------------------- dialogs' file filter

void VMainWindow::setup_file_filter()
{
    // Worked out once from the importers of this installation; the Open and Import dialogs both
    // use the stored text.
    fileFilterText = file_filter_for(readable_model_patterns(context->applicationFolder()));
}

namespace
{

// Keeps the patterns the installation reads, in their order.
QStringList readableOf(const QStringList& patterns, const QStringList& readable)
{
    QStringList kept;
    for (const QString& pattern : patterns)
        if (readable.contains(pattern))
            kept << pattern;
    return kept;
}

} // namespace

// Builds one text with a part for each format, ending each part but the last with ";;". Several
// formats share a pattern such as *.prt, so the same files can appear under more than one name.
QString VMainWindow::file_filter_for(const QStringList& readable)
{
    struct Entry {
        const char* name;
        const char* patterns;
    };
    // Patterns are separated by single spaces and have to be spelled as in the readable list,
    // since readableOf compares them exactly.
    static const Entry entries[] = {
        {"ALIAS", "*.wire"},
        {"AutoCAD", "*.dwg *.dxf"},
        {"Catia", "*.cgr *.catpart *.catproduct *.catdrawing"},
        {"Inventor Part", "*.ipt"},
        {"Inventor Assembly", "*.iam"},
        {"Vistrel", "*.bip"},
        {"Vistrel Package", "*.vsp"},
        {"Maya", "*.ma *.mb"},
        {"Creo Part", "*.prt *.prt.*"},
        {"Creo Assembly", "*.asm *.asm.*"},
        {"Pro/E Part", "*.prt *.prt.*"},
        {"Pro/E Assembly", "*.asm *.asm.*"},
        {"Rhino", "*.3dm"},
        {"SketchUp", "*.skp"},
        {"SolidEdge Part", "*.par"},
        {"SolidEdge Assembly", "*.asm"},
        {"SolidEdge Sheet Metal", "*.psm"},
        {"SolidWorks Part", "*.prt *.sldprt"},
        {"SolidWorks Assembly", "*.asm *.sldasm"},
        {"Parasolid", "*.x_t"},
        {"Unigraphics NX", "*.prt"},
        {"JT", "*.jt"},
        {"3DS", "*.3ds"},
        {"FBX", "*.fbx"},
        {"IGES", "*.igs *.iges"},
        {"OBJ", "*.obj"},
        {"STEP AP203/214", "*.stp *.step *.stpz"},
        {"STL", "*.stl"},
        {"Collada", "*.dae"},
        {"3dxml", "*.3dxml"},
        {"Alembic", "*.abc"},
        {"Acis", "*.sat"},
        {"ZPR", "*.zpr"},
    };
    static const QStringList allFormats =
        QStringLiteral("*.bip *.vsp *.obj *.skp *.3ds *.fbx *.sldprt *.sldasm *.psm *.iges "
                       "*.igs *.3dm *.stp *.step *.stpz *.asm.* *.prt.* *.asm *.prt *.dwg *.dxf "
                       "*.par *.model *.dlv *.session *.cgr *.catpart *.catproduct "
                       "*.catdrawing *.ipt *.iam *.wire *.jt *.x_t *.ma *.mb *.dae *.3dxml "
                       "*.stl *.abc *.sat *.zpr")
            .split(QLatin1Char(' '));
    // "All Formats" and the entries list only what this installation reads: a format whose
    // importer program is not installed would only end in an error.
    QString filter = tr("All Formats") + QStringLiteral(" (") +
                     readableOf(allFormats, readable).join(QLatin1Char(' ')) + QStringLiteral(");;");
    for (const Entry& entry : entries) {
        const QStringList patterns =
            readableOf(QString::fromLatin1(entry.patterns).split(QLatin1Char(' ')), readable);
        if (patterns.isEmpty())
            continue;
        // If both its patterns are readable, SolidWorks Part gives "SolidWorks Part (*.prt,
        // *.sldprt)(*.prt *.sldprt);;". The first brackets are for reading, the second hold the
        // patterns separated by spaces.
        filter += QLatin1String(entry.name) + QStringLiteral(" (") + patterns.join(QStringLiteral(", ")) +
                  QStringLiteral(")(") + patterns.join(QLatin1Char(' ')) + QStringLiteral(");;");
    }
    filter += tr("All Files") + QStringLiteral(" (*.*)(*.*)");
    return filter;
}

// ---------------------------------------------------------------- recent files

void VMainWindow::addRecentFile(const QString& path)
{
    VConfigurationContext* configuration = config();
    if (!configuration || path.isEmpty())
        return;
    QStringList recent = configuration->recentFiles;
    // Put in front in native form, so the same file written with other separators counts as a
    // duplicate. removeDuplicates keeps the first occurrence, which leaves the newest entry on
    // top.
    recent.prepend(QDir::toNativeSeparators(path));
    recent.removeDuplicates();
    // Files that no longer exist are dropped before the list is cut to length, so they do not take
    // places from scenes that can still be opened.
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [](const QString& file) { return !QFileInfo::exists(file); }),
                 recent.end());
    while (recent.size() > kRecentActionCount)
        recent.removeLast();
    keepRecentFiles(recent);
}

void VMainWindow::removeRecentFile(const QString& path)
{
    VConfigurationContext* configuration = config();
    if (!configuration)
        return;
    QStringList recent = configuration->recentFiles;
    // Uses the same native form as addRecentFile, otherwise the entry would not be found.
    recent.removeAll(QDir::toNativeSeparators(path));
    keepRecentFiles(recent);
}

// The list is written to disk as soon as it changes: a program that does not end cleanly (a
// crash, a killed session) still offers the scenes it saved or opened next time.
void VMainWindow::keepRecentFiles(const QStringList& recent)
{
    // Not tested for null here: both callers have already returned when there is no configuration.
    VConfigurationContext* configuration = config();
    if (configuration->set(&VConfigurationContext::recentFiles, recent))
        configuration->save();
    refreshRecentActions();
}

void VMainWindow::refreshRecentActions()
{
    VConfigurationContext* configuration = config();
    // All are hidden first, so a list that became shorter leaves no old entries in the menu.
    for (QAction* action : recentFileActions)
        action->setVisible(false);
    if (!configuration)
        return;
    const QStringList& recent = configuration->recentFiles;
    for (int i = 0; i < recent.size() && i < recentFileActions.size(); ++i) {
        // The text is more than a label: openRecentFile and the tooltip read the path back from
        // it, so it must stay the plain path.
        recentFileActions[i]->setText(recent[i]);
        recentFileActions[i]->setVisible(true);
    }
}

void VMainWindow::openRecentFile()
{
    // sender() is set only while a signal is being delivered, so a direct call does nothing.
    if (auto* action = qobject_cast<QAction*>(sender()))
        openBIP(action->text());
}
