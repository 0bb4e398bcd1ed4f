/*
 * Builds, connects and tears down the objects the whole application shares, reached through one
 * instance made on first use. The constructor makes only what works without start-up: the library,
 * the query server and the preview gate. A later call to initialize loads the cloud plug-in and,
 * if that succeeds, creates the other parts in order of dependence. It also sets ownsParts, by
 * which the destructor decides what it must delete, in an order that lets running work end before
 * the objects it uses. The small accessors ask the render context first, and some fall back on a
 * directly held API pointer.
 */
#include "VContext.h"

#include "TeskMessages.h"
#include "VBipLoaderThread.h"
#include "VCameraContext.h"
#include "VCloudPlugin.h"
#include "VColorManagement.h"
#include "VConfigurationContext.h"
#include "VContextServices.h"
#include "VImportSession.h"
#include "VImport_parm.h"
#include "VLibraryContext.h"
#include "VLogContext.h"
#include "VMaterialPreviewGate.h"
#include "VMaterialTemplateManager.h"
#include "VMoveTool.h"
#include "VPerspectiveTool.h"
#include "VPluginContext.h"
#include "VQueryServer.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkImport_manager.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QtDebug>

namespace
{

VContext* theContext = nullptr;

// One language on offer. An empty programFile marks the language that needs no translation file,
// which availableLanguages lists unconditionally.
struct LanguageRow {
    const char* key;
    const char* englishName;
    const char* programFile;
    const char* qtFile;
    const char* nativeNameHex; // UTF-8, hex-encoded
};

// buildLanguageTable copies the rows in this order, and availableLanguages keeps it.
const LanguageRow kLanguages[] = {
    {"chinese", "Chinese", "vistrel_cn.qm", "qt_cn.qm", "e4b8ade69687"},
    {"czech", "Czech", "vistrel_cz.qm", "qt_cz.qm", "c48c65c5a174696e61"},
    {"english", "English", "", "", ""},
    {"french", "French", "vistrel_fr.qm", "qt_fr.qm", "4672616ec3a7616973"},
    {"german", "German", "vistrel_de.qm", "qt_de.qm", "44657574736368"},
    {"italian", "Italian", "vistrel_it.qm", "qt_it.qm", "4974616c69616e6f"},
    {"japanese", "Japanese", "vistrel_jp.qm", "qt_jp.qm", "e697a5e69cace8aa9e"},
    {"korean", "Korean", "vistrel_kp.qm", "qt_kp.qm", "ed959ceab5adec96b4"},
    {"polish", "Polish", "vistrel_pl.qm", "qt_pl.qm", "506f6c736b69"},
    {"spanish", "Spanish", "vistrel_es.qm", "qt_es.qm", "45737061c3b16f6c"},
    {"traditional_chinese", "Traditional Chinese", "vistrel_tc.qm", "qt_tc.qm", "e7b981e9ab94e4b8ade69687"},
};

// The default import record (LiveLink and start-up imports): the main window's defaults but
// for parts kept, no grouping by objects, accurate tessellation, parts merged, no cameras.
VImport_parm defaultImportRecord()
{
    VImport_parm parm;
    parm.keep_parts = true;
    parm.group_by_objects = false;
    parm.accurate_tessellation = true;
    parm.merge_parts = true;
    parm.import_cameras = false;
    return parm;
}

using FolderRegistration = void (VLibraryContext::*)(const QString&, bool, bool);

// The folders of a list that exist, in list order.
void registerExistingFolders(const VFolderList& folders, VLibraryContext* library, FolderRegistration add)
{
    // A folder that is missing on disk is skipped silently. The member pointer lets one loop serve
    // all kinds of library folder that share the signature.
    for (const VFolderEntry& folder : folders)
        if (QDir(folder.path).exists())
            (library->*add)(folder.path, folder.readOnly, folder.isDefault);
}

} // namespace

// The library receives functions instead of pointers because the render context does not exist
// yet. They look it up at each call and return null while there is none, so the library must cope
// with a null API.
VContext::VContext()
    : modelFilter(QStringLiteral("*.bip;*.obj;*.skp;*.3ds;*.fbx;*.sldprt;*.sldasm;*.igs;*.iges;*.3dm;*.stp;*."
                                 "step;*.asm.*;*.prt.*;*.asm;"
                                 "*.dwg;*.dxf;*.par;*.model;*.dlv;*.session;*.cgr;*.catpart;*.catproduct;*."
                                 "catdrawing;*.ipt;*.iam;*.wire;"
                                 "*.psm;*.ma;*.mb;*.jt;*.x_t;*.dae;*.3dxml;*.stl;*.abc;*.sat;*.zpr")),
      libraryContext(new VLibraryContext), queryServerObject(new VQueryServer),
      previewGate(std::make_shared<VMaterialPreviewGate>())
{
    // The material library lives in the material-preview scene and copies from the realtime one.
    libraryContext->setMaterialApiSources(
        [this]() -> tvkRT_api* { return renderContext() ? renderContext()->materialPreviewApi() : nullptr; },
        [this]() -> tvkRT_api* { return renderContext() ? renderContext()->currentApi() : nullptr; });
    // Images a scene names but the library cannot find are looked for beside the scene file.
    libraryContext->setSceneFolderSource(
        [this]() { return fileName().isEmpty() ? QString() : QFileInfo(fileName()).absolutePath(); });
}

// Creates the context but does not initialize it; the parts made by initialize are missing until
// that is called.
VContext* VContext::instance()
{
    if (!theContext)
        theContext = new VContext;
    return theContext;
}

// The pointer is cleared only after the destructor has run, so code called during teardown still
// gets the dying context from instance() instead of creating a second one. A later instance()
// starts afresh.
void VContext::destroyInstance()
{
    delete theContext;
    theContext = nullptr;
}

VContext::~VContext()
{
    // A scene load still running works on the scene manager, the material manager and the
    // render context's API: it ends before any of them goes.
    if (ownsParts && renderContextObject && renderContextObject->sceneLoader()->isRunning())
        renderContextObject->sceneLoader()->wait();
    // The CAD link listener announces its port to the query server: it ends first.
    if (ownsParts && importManagerObject)
        importManagerObject->stop_live_link_listener();
    // Stopped before anything else is deleted, because the server has this context as its host and
    // may still be serving requests.
    queryServerObject->stop();
    delete queryServerObject;
    // The material manager is the context's whoever made it (setMaterialManager takes it over).
    delete materialManagerObject;
    // Cleared at once, since the destructors that follow may still ask the context for its
    // managers.
    materialManagerObject = nullptr;
    // Set only by initialize. Without it the parts were handed in from outside and stay with their
    // owner.
    if (ownsParts) {
        // The undo stack hands its snapshots and installer edits back to the render API: it
        // goes while the render context (which holds the API) is still there.
        delete undoManager;
        undoManager = nullptr;
        // Returned to the services object that created it, so creation and destruction stay on the
        // same side.
        VContextServices::current().destroyThumbnailCache(thumbnailCacheObject);
        // The scene and import managers go before the render context, whose API they may still
        // use.
        delete sceneManagerObject;
        delete importManagerObject;
        delete renderContextObject;
        // From here on the context reports no render context, which the null checks in the
        // accessors and in the library's API sources rely on.
        renderContextObject = nullptr;
    }
    // Made by the constructor and therefore deleted with or without ownsParts.
    delete libraryContext;
    if (ownsParts) {
        delete selectionObject;
        delete materialTemplateStore;
        delete importOptions;
        delete colorManagementObject;
        delete pluginContext;
        // Saves the file unless told not to.
        delete configurationObject;
        // The plug-in's object belongs to the plug-in library, which stays loaded.
        delete logContext;
        delete cameraContext;
        delete moveToolObject;
        delete perspectiveToolObject;
        delete timelineContext;
        delete realtimeContext;
    } else {
        // setupLibraryFolders can create this store even when initialize never ran, so it belongs
        // to the context in both cases.
        delete materialTemplateStore;
    }
}

// The base folder for the plug-in, the importers, the query server's daemon and the translations.
// An override, when set, redirects all of them together.
QString VContext::applicationFolder() const
{
    return applicationFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : applicationFolderOverride;
}

// The order of construction matters: the configuration needs the plug-in, the camera and color
// settings need the configuration, and the import session needs the import manager. Move a step
// only after checking what its constructor asks of the context.
void VContext::initialize()
{
    if (initialized)
        return;
    // Set before the work starts, so start-up is attempted once: after a failed plug-in load, a
    // second call does nothing.
    initialized = true;
    // Set this early so that the destructor also cleans up after an aborted start. Parts not
    // reached by then must be null, which delete accepts.
    ownsParts = true;
    VContextServices& services = VContextServices::current();

    // First of the parts, so it exists before the plug-in load that writes a log line.
    logContext = new VLogContext(this);
    loadLoftBayPlugin();
    if (!cloudPluginObject)
        return; // the exit seam returned (tests): nothing further is built

    configurationObject = services.createConfiguration(kMajorVersion, cloudPluginObject);
    // Read after createConfiguration, since the values come from the configuration made there.
    // This is a copy: later changes do not reach it.
    const VCoreConfiguration config = services.configuration();

    renderContextObject = new VRenderContext(this);
    // A preview on the query server's worker ends before the API it renders with goes.
    connect(renderContextObject, &VRenderContext::apiShutdown, this,
            [this] { previewGate->useApi(nullptr); });
    timelineContext = new VTimelineContext(this);
    realtimeContext = new VRealtimeContext(this);
    pluginContext = new VPluginContext(this);

    importOptions = new VImport_parm(defaultImportRecord());

    selectionObject = new VSelection(this);
    cameraContext = new VCameraContext(this);
    // The camera keeps its own copy, so a changed configuration has to be handed over again.
    cameraContext->setNavigationOptions(config.navigation);
    moveToolObject = new VMoveTool(this);
    perspectiveToolObject = new VPerspectiveTool(this);

    colorManagementObject = new VColorManagement;
    // The temporary byte array lives until the end of this statement, so the pointer is valid
    // during the call only.
    colorManagementObject->loadProfile(config.iccColorProfile.toUtf8().constData());
    colorManagementObject->setEnabled(config.enableColorManagement);

    // The folder and the query server are set before the session that works on this manager is
    // built.
    importManagerObject = new tvkImport_manager(this);
    importManagerObject->set_importer_folder(applicationFolder().toUtf8().toStdString());
    importManagerObject->set_query_server(queryServerObject);
    importSessionObject = new VImportSession(importManagerObject, this, this);
    // Passes the session's signal on, so listeners need to know only the context.
    connect(importSessionObject, &VImportSession::sceneUpdated, this, &VContext::sceneUpdated);
    queryServerObject->setHost(this);
    queryServerObject->setDaemonFolder(applicationFolder());
    thumbnailCacheObject = services.createThumbnailCache();
    undoManager = new VUndo(this);
    sceneManagerObject = new tvkScene_manager(this);

    buildLanguageTable();
    loadStyleSheet();
}

// Reports a start-up error and asks for the process to end with -1. The exit goes through the
// services and may return, so callers must leave their function right after it.
void VContext::fail(const QString& text)
{
    VContextServices::current().critical(QString(), text);
    VContextServices::current().exitProcess(-1);
}

// Each check must pass before the next is meaningful. On any failure cloudPluginObject stays null,
// and that is what initialize tests to stop.
void VContext::loadLoftBayPlugin()
{
    const QString path = applicationFolder() + QStringLiteral("/libloftbay.so");
    if (!QFile::exists(path))
        return fail(tr("Could not find Loft Bay DLL!\nShould be at %1").arg(path));
    // Judges by the file name's suffix alone; whether the contents can be loaded shows in load()
    // below.
    if (!QLibrary::isLibrary(path))
        return fail(tr("Loft Bay DLL is invalid!"));
    // A failure below ends start-up; the handle goes with it (the exit seam may return).
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load())
        return fail(tr("Could not load Loft Bay DLL!\n%1").arg(library->errorString()));
    // The version is asked through its own entry point before createPlugin is touched, because the
    // plug-in's object may be laid out differently in another version.
    auto version = reinterpret_cast<VCloudPluginVersionFunction>(library->resolve("pluginVersion"));
    if (!version)
        return fail(tr("Could not resolve entry version function in Loft Bay DLL!"));
    const int got = version();
    // Only an exact match is accepted; a newer plug-in is refused just as an older one.
    if (got != kCloudPluginVersion)
        return fail(tr("Incompatible version of Loft Bay DLL!") + QStringLiteral("\n\n") +
                    tr("Got version %1 but needed version %2.").arg(got).arg(kCloudPluginVersion));
    auto create = reinterpret_cast<VCloudPluginCreateFunction>(library->resolve("createPlugin"));
    if (!create)
        return fail(tr("Could not resolve entry function in Loft Bay DLL!"));
    VCloudPlugin* plugin = create();
    if (!plugin)
        return fail(tr("Could not initialize Loft Bay context from DLL!"));
    // Both members are set together and only after everything has succeeded, so a non-null plug-in
    // object implies a loaded library.
    cloudLibrary = std::move(library); // the library stays loaded for the life of the process
    cloudPluginObject = plugin;
    qDebug().noquote()
        << QStringLiteral("Loaded Loft Bay plugin (v. %1): \"%2\"").arg(kCloudPluginVersion).arg(path);
}

// Appends without clearing, so it may run only once; the guard in initialize sees to that.
void VContext::buildLanguageTable()
{
    for (const LanguageRow& row : kLanguages) {
        LanguageEntry entry{QString::fromLatin1(row.key), QString::fromLatin1(row.englishName),
                            QString::fromLatin1(row.programFile), QString::fromLatin1(row.qtFile),
                            QString::fromLatin1(row.nativeNameHex)};
        // The native name arrives as hex digits and is turned into UTF-8 bytes, then into text. An
        // empty one stays empty.
        if (!entry.nativeName.isEmpty())
            entry.nativeName = QString::fromUtf8(QByteArray::fromHex(entry.nativeName.toLatin1()));
        languageTable.append(entry);
    }
}

// Looks at the disk on every call, so added or removed files show at once. Only the program's own
// file decides; a missing Qt file does not hide the language.
QVector<LanguageEntry> VContext::availableLanguages() const
{
    const QDir translations(applicationFolder() + QStringLiteral("/translations"));
    QVector<LanguageEntry> available;
    for (const LanguageEntry& entry : languageTable)
        if (entry.programFile.isEmpty() || translations.exists(entry.programFile))
            available.append(entry);
    return available;
}

void VContext::loadStyleSheet()
{
    QFile file(VContextServices::current().configuration().stylesheet);
    // Without a configured path, or with an unreadable file, the current style stays and nothing
    // is reported.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    VContextServices::current().applyStyleSheet(QString::fromUtf8(file.readAll()));
}

// Hands the configured folders to the library and then starts it. It reads the configuration
// afresh, so values changed since initialize count here.
void VContext::setupLibraryFolders()
{
    const VCoreConfiguration config = VContextServices::current().configuration();
    VLibraryContext* library = libraryContext;
    registerExistingFolders(config.environmentFolders, library, &VLibraryContext::addEnvironmentFolder);
    registerExistingFolders(config.backplateFolders, library, &VLibraryContext::addBackplateFolder);
    registerExistingFolders(config.textureFolders, library, &VLibraryContext::addTextureFolder);
    // These three are passed on without checking that they exist, unlike the lists around them.
    library->addRenderingsFolder(config.renderingsFolder);
    library->setDownloadsFolder(config.downloadsFolder);
    library->setFavoritesFolder(config.favoritesFolder);
    registerExistingFolders(config.materialFolders, library, &VLibraryContext::addMaterialFolder);
    registerExistingFolders(config.colorFolders, library, &VLibraryContext::addColorFolder);

    const QDir root(config.resourceRootFolder);
    // Comes after the folders are registered. The image caches sit side by side under the resource
    // root, one for each kind of image.
    libraryContext->init(root.filePath(QStringLiteral("hdri_image_cache")),
                         root.filePath(QStringLiteral("backplate_image_cache")),
                         root.filePath(QStringLiteral("texture_image_cache")),
                         root.filePath(QStringLiteral("rendering_image_cache")));

    VMaterialTemplateManager::FolderList templates;
    for (const VFolderEntry& folder : config.materialTemplateFolders) {
        if (!QDir(folder.path).exists())
            continue;
        // Default folders go to the front: A, B (default), C becomes B, A, C. With several
        // defaults, the last one listed ends up first.
        if (folder.isDefault)
            templates.prepend(VMaterialTemplateFolder{folder.path, folder.readOnly});
        else
            templates.append(VMaterialTemplateFolder{folder.path, folder.readOnly});
    }
    // Makes the store replaceable when the method is called again; pointers into the old one are
    // invalid from here on.
    delete materialTemplateStore;
    materialTemplateStore = new VMaterialTemplateManager(templates);
}

// Prefers the render context's current API and falls back on the pointer held here. Either may be
// missing, so callers must test for null, as the camera's pick methods do.
tvkRT_api* VContext::realtimeApi() const
{
    if (renderContextObject && renderContextObject->currentApi())
        return renderContextObject->currentApi();
    return api;
}

void VContext::setMaterialManager(tvkMaterial_manager* manager)
{
    // Takes ownership and deletes the previous manager. Setting the same one again must not delete
    // it, hence the comparison; null just removes the current one.
    if (materialManagerObject != manager)
        delete materialManagerObject;
    materialManagerObject = manager;
}

bool VContext::firstFrameRendered() const
{
    return renderContextObject && renderContextObject->firstFrameAnnounced();
}

bool VContext::realtimePaused() const
{
    // Once there is a render context it alone answers; the plain API pointer counts only without
    // one.
    if (renderContextObject)
        return renderContextObject->isPaused();
    return api && api->is_paused();
}

// Emits even if the name is unchanged. The library's search beside the scene file follows this
// name, and an empty one switches that search off.
void VContext::setFileName(const QString& name)
{
    sceneFileName = name;
    emit filenameUpdated();
}

// Unlike setMaterialManager, this does not delete the manager it replaces. Setting the same one
// again emits nothing.
void VContext::setSceneManager(tvkScene_manager* manager)
{
    if (manager == sceneManagerObject)
        return;
    sceneManagerObject = manager;
    emit sceneManagerChanged();
}

void VContext::emitNewScene()
{
    // Reset before the signal, so receivers already see the values of the new scene and nothing
    // copied in the old one can be used in it.
    perSceneCounter = 0;
    copiedMaterial = -1;
    emit newScene();
}

void VContext::restartFramePoll(int intervalMs, bool pollNow)
{
    // Without a render context there are no frames to poll, so the request is dropped.
    if (renderContextObject)
        renderContextObject->restartFramePoll(intervalMs, pollNow);
}
