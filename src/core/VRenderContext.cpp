/*
 * Starts, switches and stops the realtime render API, together with the poll timer, loader thread
 * and message sink that work around it. initGeneralApi fills a start-up record of borrowed text
 * pointers, starts the general API and, if there is none yet, a second one for material previews.
 * loadScene hands both to the loader thread, whose finished signal leads to bip_loader_finished.
 * The `api` pointer is shared state: a network session replaces it through switchApi, and the end
 * of the session switches it again. Teardown has a fixed order: render threads, material manager,
 * then the API itself. Settings edits and final-render calls are passed on to helper objects.
 */
#include "VRenderContext.h"
#include "VistrelVersion.h"

#include "TeskMessages.h"
#include "VBipLoaderThread.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VFinalRenderContext.h"
#include "VNetworkRenderSession.h"
#include "VOutputThread.h"
#include "VRealtimeSettings.h"
#include "VLibraryContext.h"
#include "VLogContext.h"
#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"
#include "VUntitledScene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cmath>

const char* const VRenderContext::kSupportAddress = "support@tarvik.com";

namespace
{

constexpr int kStartInterval = 20;
// The poll interval doubles while it is at most this, so it settles at 640 ms.
constexpr int kDoublingLimit = 511;

// UTF-8 texts the render APIs borrow; made once per process and kept until it ends.
struct ProcessTexts {
    QByteArray programPath;
    QByteArray applicationFilePath;
    QByteArray applicationFolder;
    QByteArray resourceRoot;
    QByteArray sceneFolder;
};

// Filled on the first call only: a different programPath passed later, or folders changed in the
// configuration, have no effect on these texts. In return the constData() pointers placed in the
// start-up records stay valid until the process ends.
const ProcessTexts& processTexts(const QString& programPath)
{
    static const ProcessTexts texts = [&] {
        const VCoreConfiguration config = VContextServices::current().configuration();
        return ProcessTexts{programPath.toUtf8(), QCoreApplication::applicationFilePath().toUtf8(),
                            QCoreApplication::applicationDirPath().toUtf8(),
                            config.resourceRootFolder.toUtf8(), config.sceneFolder.toUtf8()};
    }();
    return texts;
}

const char kStartupScene[] = "startup.bip";

} // namespace

// Creates no render API; that waits for initGeneralApi, so a factory set with setApiFactory before
// then is the one used. The poll timer already runs, but its ticks announce nothing while `active`
// is false.
VRenderContext::VRenderContext(VContext* owner)
    : stereoOn(VContextServices::current().configuration().stereoRendering), context(owner),
      sink(new TeskMessages), pollTimer(new QTimer(this)), loader(new VBipLoaderThread(owner)),
      makeApi([] { return tvkRT_create_api(); }), settings(std::make_unique<VRealtimeSettings>(owner, this)),
      finalSide(std::make_unique<VFinalRenderContext>([this] { emit renderOutputChanged(); })),
      networkSide(std::make_unique<VNetworkRenderSession>())
{
    pollTimer->setSingleShot(false);
    connect(pollTimer, &QTimer::timeout, this, &VRenderContext::onNewFrameTimeout);
    pollTimer->start(kStartInterval);
    if (VLogContext* log = context->log())
        connect(sink, &TeskMessages::newLogEntry, log, &VLogContext::onExternalEntry);
    // QThread emits finished from the worker thread, so Qt queues the call and the slot runs
    // later, in the thread this object lives in.
    connect(loader, &QThread::finished, this, &VRenderContext::bip_loader_finished);
}

// The loader works on both APIs through raw pointers, so it is waited for before either is freed.
// After shutdownApi, `active` is false and `api` is null, and the general part is skipped.
VRenderContext::~VRenderContext()
{
    if (loader->isRunning())
        loader->wait();
    if (previewApi) {
        previewApi->stop_rendering();
        previewApi->exit();
        tvkRT_free_api(previewApi);
    }
    end_output_render_on(api);
    if (active && api) {
        stopRenderThreads();
        dropMaterialManager();
        api->exit();
        tvkRT_free_api(api);
    }
    // Registering returns the handler that was in place. If that was not our sink, a later
    // registration exists and is put back by the second call. This comes before the sink is
    // deleted, so the engine is not left with a pointer to it.
    if (sink->previous()) {
        // Hand the engine back its previous sink, unless someone registered after us.
        tvkMessages* current = tvk_register_messages_class(sink->previous());
        if (current != sink)
            tvk_register_messages_class(current);
    }
    delete sink;
    delete loader;
}

VRender_parm* VRenderContext::renderOutput() const
{
    return finalSide->renderOutput();
}

void VRenderContext::setRenderOutput(VRender_parm* parm)
{
    finalSide->setRenderOutput(parm);
}

VVRSettings& VRenderContext::turntableSettings()
{
    return finalSide->turntableSettings();
}

// Returns true only when the API was created and its init gave 0. After a non-zero code the API
// pointer stays set, `active` stays true and apiInitialized has been emitted, so callers must go
// by the return value or loadResult(). The outcome of the preview API does not change the result.
bool VRenderContext::initGeneralApi()
{
    qDebug() << "Init General RT API";
    api = makeApi();
    if (!api)
        return false;
    api->set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    active = true;

    const ProcessTexts& texts = processTexts(programPath);
    // Kept in a member because the start-up record only borrows the pointer. A major version of 7
    // would give "7.0".
    versionText = QStringLiteral("%1.0").arg(VContext::kMajorVersion).toLatin1();
    // Clears what an earlier start or loadScene left in the record, including a scene_path that
    // points into sceneFile.
    startup = tvkRT_init_parm{};
    startup.locator_path = texts.programPath.constData();
    startup.fallback_home = texts.applicationFilePath.constData();
    startup.scene_path = kStartupScene;
    startup.search_folder = texts.resourceRoot.constData();
    startup.second_folder = texts.sceneFolder.constData();
    startup.home_folder = texts.applicationFilePath.constData();
    startup.version_text = versionText.constData();
    // Zero and negative counts both go to the engine as 0: -1 becomes 0, 8 stays 8.
    startup.thread_count = threads > 0 ? threads : 0;
    startup.level = 5;
    startup.verbosity = context->verbose() ? 2 : 0;

    loadResultCode = api->init(&startup);
    if (!sink->previous())
        sink->setPreviousHandler(tvk_register_messages_class(sink));
    emit apiInitialized();
    context->library()->addEngineSearchPaths();
    if (loadResultCode != 0) {
        // The message is shown only until one start has succeeded. Later failures are reported
        // through the return value and loadResult() alone.
        if (firstStart)
            showStartupError(loadResultCode);
        return false;
    }
    firstStart = false;
    applyQueueFolder();
    if (tvkScene_manager* scene = context->sceneManager())
        scene->set_render_api(api);
    // The preview API outlives shutdownApi, so a restart of the general API finds it still there
    // and does not make a second one.
    if (!previewApi)
        initMaterialsApi();
    ensureOutput();
    loadEngineModules(api);
    loadEngineModules(previewApi);
    tvkMaterial_manager::create(context);
    return true;
}

// Each failed step returns false but leaves previewApi set, so initGeneralApi does not try again
// and the destructor still frees it. A missing environment image is no failure: the result is true
// and no image is set.
bool VRenderContext::initMaterialsApi()
{
    qDebug() << "Init Materials RT API";
    previewApi = makeApi();
    if (!previewApi)
        return false;
    previewApi->set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    const ProcessTexts& texts = processTexts(programPath);
    // Held by a member so that the record stays valid after this method returns, as `startup` does
    // for the general API.
    previewStartup = std::make_unique<tvkRT_init_parm>();
    previewStartup->locator_path = texts.programPath.constData();
    previewStartup->fallback_home = texts.applicationFilePath.constData();
    previewStartup->scene_path = kStartupScene;
    previewStartup->search_folder = texts.resourceRoot.constData();
    previewStartup->home_folder = texts.applicationFolder.constData();
    previewStartup->level = 5;
    previewApi->init(previewStartup.get());

    if (previewApi->load_scene(nullptr) != 0)
        return false;
    if (previewApi->setup_scene(true) != 0)
        return false;
    if (previewApi->start_rendering() <= 0)
        return false;
    previewApi->set_paused(true, false);

    const VCoreConfiguration config = VContextServices::current().configuration();
    QString hdr = config.materialHdrImage;
    // A configured image that has moved is looked for by file name in the environment folders, in
    // their order, and the first hit is stored as the new setting. With "/old/studio.hdr" gone and
    // "/env" holding studio.hdr, "/env/studio.hdr" is used and stored.
    if (!hdr.isEmpty() && !QFileInfo::exists(hdr)) {
        const QString name = QFileInfo(hdr).fileName();
        for (const VFolderEntry& folder : config.environmentFolders) {
            const QString candidate = QDir(folder.path).filePath(name);
            if (QFileInfo::exists(candidate)) {
                hdr = candidate;
                VContextServices::current().storeMaterialHdrImage(hdr);
                break;
            }
        }
    }
    if (hdr.isEmpty() || !QFileInfo::exists(hdr))
        return true;
    previewApi->set_environment(hdr.toUtf8().constData(), false);
    return true;
}

// Does nothing for a null API or one without a scene, so initGeneralApi can pass previewApi even
// when its creation failed.
void VRenderContext::loadEngineModules(tvkRT_api* target)
{
    if (!target || !target->scene())
        return;
    tvkRender* render = tvk_get_scene_render(target->scene());
    if (!render)
        return;
    for (const char* module : {"tvktextures2.so", "tvkgeometry_nurbs.so"}) {
        render->load_module(module);
        render->init_modules();
    }
}

// Works over whichever API is current, which during a network session is the network one.
bool VRenderContext::ensureOutput()
{
    return finalSide->ensureOutput(api);
}

// Blocks the calling thread until the load ends. The finished signal is queued, so
// bip_loader_finished has not run yet when wait() returns, and loadResult() and sceneLoaded() may
// still show the state from before it.
bool VRenderContext::waitForSceneLoader()
{
    loader->wait();
    return ensureOutput();
}

void VRenderContext::dropMaterialManager()
{
    // The material manager hands its edits back to the API it was made over: it goes first.
    tvkMaterial_manager* materials = context->materialManager();
    if (materials && materials->render_api() == api)
        context->setMaterialManager(nullptr);
}

// The flag makes a second call do nothing, so shutdownApi and the destructor can call this after
// someone else has. Only shutdownApi clears it, once the API is gone.
void VRenderContext::stopRenderThreads()
{
    if (!api || renderThreadsStopped)
        return;
    end_output_render_on(api);
    api->stop_rendering();
    renderThreadsStopped = true;
}

// The order matters. Clearing `active` first keeps poll ticks that arrive in processEvents from
// announcing frames, and apiShutdown goes out while `api` is still set, so receivers can let go of
// it.
void VRenderContext::shutdownApi()
{
    finalSide->discardOutput();
    active = false;
    // The views repaint once more below: the threads that trace for them are gone first, so a
    // repaint (in a software GL driver) never competes with them.
    stopRenderThreads();
    emit apiShutdown();
    // Lets the views handle the signal's queued events and repaint before the API is freed. User
    // input is held back so that no click or key starts new work on it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!api)
        return;
    dropMaterialManager();
    api->exit();
    tvkRT_free_api(api);
    networkSide->forget(api);
    api = nullptr;
    renderThreadsStopped = false;
}

int VRenderContext::pollInterval() const
{
    return pollTimer->interval();
}

// Polling slows down as time passes without a restart: 20, 40, 80, 160, 320, then 640 ms, where
// 640 is above the limit and stays. The signal carries the interval of the tick just ended, before
// doubling. Another start value settles elsewhere: 500 goes to 1000, and 0 stays 0.
void VRenderContext::onNewFrameTimeout()
{
    const int interval = pollTimer->interval();
    if (active)
        emit check_for_new_frame(interval);
    if (interval <= kDoublingLimit)
        pollTimer->setInterval(interval * 2);
}

void VRenderContext::restartFramePoll(int intervalMs, bool pollNow)
{
    // Must come before start(): the tick may double the interval, and start() then overrides that
    // with intervalMs.
    if (pollNow)
        onNewFrameTimeout();
    pollTimer->start(intervalMs);
}

// The wish is remembered without an API too. The API is told only when its own state differs, and
// renderPaused is emitted for pausing and resuming alike, so receivers read isPaused().
void VRenderContext::setRenderPaused(bool pause)
{
    if (pause == paused)
        return;
    paused = pause;
    if (api) {
        if (pause && !api->is_paused())
            api->set_paused(true, true);
        else if (!pause && api->is_paused())
            api->set_paused(false, true);
    }
    emit renderPaused();
}

// Lets the next successful load emit firstFrameRendered again. Nothing else clears these two
// flags, a failed load included.
void VRenderContext::resetFirstFrame()
{
    firstFrameDone = false;
    loaded = false;
}

QSize VRenderContext::boundedRealtimeSize(int width, int height)
{
    if (width <= kMaximumRealtimeWidth && height <= kMaximumRealtimeHeight)
        return QSize(width, height);
    // The tighter side sets the scale: 5120 x 1600 gives min(0.5, 1) = 0.5 and so 2560 x 800. The
    // clamp keeps a very thin image at one pixel or more: 10000 x 1 scales by 0.256, its height
    // rounds to 0 and becomes 1.
    const double scale =
        std::min(double(kMaximumRealtimeWidth) / width, double(kMaximumRealtimeHeight) / height);
    return QSize(std::clamp(int(std::lround(width * scale)), 1, kMaximumRealtimeWidth),
                 std::clamp(int(std::lround(height * scale)), 1, kMaximumRealtimeHeight));
}

// The size is remembered even when nothing is sent, for realtimeWidth() and realtimeHeight(). Only
// 0 x 0 is held back from the API and the signal. With resolutionApplied off the signal still goes
// out, but the API and the stored default keep their size.
void VRenderContext::setRealtimeResolution(int width, int height)
{
    resolutionWidth = width;
    resolutionHeight = height;
    if (!active || (width == 0 && height == 0))
        return;
    if (resolutionApplied) {
        api->set_resolution(width, height);
        VContextServices::current().storeDefaultResolution(width, height);
    }
    emit realtimeResolutionChanged();
}

void VRenderContext::setPreviewFrameMode(bool on)
{
    previewFrames = on;
    if (!api)
        return;
    // The mask names the one field to take, so the zeroed rest of the record does not overwrite
    // other settings.
    tvkRT_settings settings{};
    settings.fast_updates = on;
    api->set_settings(&settings, RTSET_FAST_UPDATES, RTX_NONE);
}

void VRenderContext::sendStereo()
{
    if (!api)
        return;
    tvkRT_settings settings{};
    settings.stereo = stereoOn;
    api->set_settings(&settings, RTSET_EXTRA, RTX_STEREO);
}

void VRenderContext::toggleStereo()
{
    stereoOn = !stereoOn;
    sendStereo();
}

// The eye distance is sent only while stereo is on; a value passed together with `enabled` false
// is dropped.
void VRenderContext::setStereo(bool enabled, float eyeDistance)
{
    if (enabled != stereoOn)
        toggleStereo();
    if (stereoOn && api) {
        tvkRT_settings settings{};
        settings.extra.f = eyeDistance;
        api->set_settings(&settings, RTSET_EXTRA, RTX_STEREO_SEPARATION);
    }
}

bool VRenderContext::performanceMode() const
{
    return settings->performanceMode();
}

void VRenderContext::setPerformanceMode(bool on)
{
    settings->setPerformanceMode(on);
}

void VRenderContext::resetPerformanceMode()
{
    settings->resetPerformanceMode();
}

bool VRenderContext::networkSession() const
{
    return networkSide->active();
}

tvkRT_api* VRenderContext::localApi()
{
    return networkSide->localApi(api);
}

void VRenderContext::switchApi(tvkRT_api* next)
{
    api = next;
    // Set for every switch; onNetworkRTSessionStarted turns it off again, so its own assignment
    // has to follow the call to switchApi.
    gpuDisplay = true;
    tvkScene_manager* manager = context->sceneManager();
    if (!manager)
        return;
    // The old API and its scene are read before set_render_api, since afterwards the manager would
    // return the new one and the comparison below would always find the same scene.
    tvkRT_api* before = manager->render_api();
    tvkScene* shown = before ? before->scene() : nullptr;
    manager->set_render_api(api);
    // A network session renders the scene the nodes stand for (its API reaches it through the
    // local one): the tree, its rows, the selection and the undo steps stay as they are.
    if (api && shown && api->scene() == shown)
        return;
    manager->rebuild_tree();
    emit context->sceneUpdated();
}

void VRenderContext::onNetworkRTSessionStarted(tvkRT_api* network_api)
{
    // begin() needs the local API, so it runs before switchApi overwrites `api`. rtApiChanged
    // comes last, when receivers can read the final API and display mode.
    networkSide->begin(api, network_api);
    switchApi(network_api);
    // The slaves send 8-bit frames only: the view draws those while the session runs.
    gpuDisplay = false;
    networkSide->startRemote();
    emit rtApiChanged();
}

void VRenderContext::onNetworkRTSessionEnded()
{
    switchApi(networkSide->end());
    // The local API gets back the pause state the session noted for it, whatever happened in
    // between.
    if (api)
        api->set_paused(networkSide->localWasPaused(), true);
    emit rtApiChanged();
}

// Shows the text for a set-up code and names the file in startup.scene_path, which is the one last
// passed to loadScene. Codes without a case of their own, such as 8 or 13, get the general text
// with the number.
void VRenderContext::showStartupError(int code)
{
    if (code == 0)
        return;
    const QString scenePath = QString::fromUtf8(startup.scene_path ? startup.scene_path : "");
    const QString title = tr("Vistrel Startup Error");
    VContextServices& services = VContextServices::current();
    // Fatal only for the start-up scene: code 4 with startup.bip ends the process, while code 4
    // with another file just says that it cannot be opened. The return keeps a second message from
    // appearing if exitProcess comes back.
    if ((code == 4 || code == 10) && scenePath == QLatin1String(kStartupScene)) {
        services.critical(title,
                          tr("Could not initialize Vistrel.\nThe startup file, startup.bip, is missing or "
                             "unreadable.\nPlease reinstall Vistrel to correct this issue."));
        services.exitProcess(-1);
        return;
    }
    QString text;
    switch (code) {
    case 2:
        text = tr("Failed initializing Vistrel");
        break;
    case 3:
        text = tr("Failed initializing Vistrel. Incompatible render version.");
        break;
    case 4:
        text = tr("Cannot open file %1").arg(scenePath);
        break;
    case 6:
        text = tr("Vistrel requires a CPU that contains the SSE2 instruction set or better. You will not be "
                  "able to "
                  "run Vistrel on this machine. Contact Tarvik with any questions at ") +
               QLatin1String(kSupportAddress);
        break;
    case 7:
        text = tr("Failed initializing Vistrel API");
        break;
    case 9:
    case 10:
        text = tr("%1 is broken and contains invalid data. Loading blank scene instead.").arg(scenePath);
        break;
    case 11:
        text = tr("Unsupported version. You need a newer release of Vistrel to open this file.");
        break;
    case 1:
        text = tr("Could not initialize Vistrel: the render engine is not running.");
        break;
    case 5:
        text =
            tr("%1 is empty or its scene could not be prepared for rendering. Loading blank scene instead.")
                .arg(scenePath);
        break;
    case 12:
        text = tr("%1 is not a Vistrel scene file.").arg(scenePath);
        break;
    case 15:
        text = tr("%1 is a request to import a model, not a scene. Use File > Import to open it.")
                   .arg(scenePath);
        break;
    default:
        text = tr("Could not initialize Vistrel (set-up code %1)").arg(code);
        break;
    }
    services.critical(title, text);
}

void VRenderContext::loadScene(const QString& file)
{
    // The running load reads the path and the start-up record: neither may change under it.
    if (loader->isRunning()) {
        qWarning().noquote() << QStringLiteral("A scene is still loading; \"%1\" is not opened").arg(file);
        return;
    }
    loadResultCode = 0;
    // The member owns the bytes that startup.scene_path points to, so the two must change
    // together. The untitled scene is loaded from the start-up file.
    sceneFile = file == QLatin1String(kUntitled) ? QByteArray(kStartupScene) : file.toUtf8();
    startup.scene_path = sceneFile.constData();

    const VCoreConfiguration config = VContextServices::current().configuration();
    VBipLoaderThread::Job job;
    // The job carries raw API pointers, so both APIs have to outlive the run.
    job.api = api;
    job.previewApi = previewApi;
    job.scenePath = sceneFile;
    job.enableGpu = config.enableGpu;
    job.coresToUse = config.coresToUse;
    job.timing = context->loaderTiming();
    job.materialLibrary = context->library() ? context->library()->materialLibrary() : nullptr;
    loader->startLoad(job);
}

// Runs after each load, failed or not. The message follows the loader's own code, but a failed
// parse, set-up or start always makes loadResult() 10: an errorCode of 4 with parseFailed shows
// the text for 4 and is kept as 10.
void VRenderContext::bip_loader_finished()
{
    if (loader->errorCode != 0)
        showStartupError(loader->errorCode);
    loadResultCode = loader->errorCode;
    if (loader->parseFailed || loader->setupFailed || loader->startFailed)
        loadResultCode = 10;
    // Sent again after each load so that the API matches stereoOn whatever the load left there.
    // The setStereo call below finds the state unchanged, does not toggle, and only sends the eye
    // distance.
    sendStereo();
    if (stereoOn)
        setStereo(true, VContextServices::current().configuration().stereoEyeDistance);
    if (loadResultCode == 0) {
        loaded = true;
        // firstFrameRendered goes out for the first successful load only, until resetFirstFrame is
        // called; activateWindow follows every load.
        if (!firstFrameDone) {
            firstFrameDone = true;
            emit firstFrameRendered();
        }
    }
    emit activateWindow();
}

// The realtime settings the windows edit through the render context.

QString VRenderContext::environmentImage()
{
    return settings->environmentImage();
}

float VRenderContext::environmentBrightness()
{
    return settings->environmentBrightness();
}

float VRenderContext::environmentRotation()
{
    return settings->environmentRotation();
}

void VRenderContext::imageGammaBrightness(float& gamma, float& brightness)
{
    settings->imageGammaBrightness(gamma, brightness);
}

bool VRenderContext::sharpShadows()
{
    return settings->sharpShadows();
}

bool VRenderContext::flattenGround()
{
    return settings->flattenGround();
}

void VRenderContext::setBackplateVisible(bool visible)
{
    settings->setBackplateVisible(visible);
}

void VRenderContext::setEnvironmentVisible(bool visible)
{
    settings->setEnvironmentVisible(visible);
}

void VRenderContext::setEnvironmentBrightness(float val)
{
    settings->setEnvironmentBrightness(val);
}

void VRenderContext::setImageGammaBrightness(float gamma, float brightness)
{
    settings->setImageGammaBrightness(gamma, brightness);
}

void VRenderContext::setSharpShadows(bool val)
{
    settings->setSharpShadows(val);
}

void VRenderContext::setFlattenGround(bool val)
{
    settings->setFlattenGround(val);
}

void VRenderContext::toggleDetailedIndirectIllumination()
{
    settings->toggleDetailedIndirectIllumination();
}

// Declared as a slot, unlike the other settings forwards, so it can also be connected by name.
void VRenderContext::setNURBSRendering(bool on)
{
    settings->setNURBSRendering(on);
}

bool VRenderContext::setEnvironmentImage(const QString& path, bool forceReload)
{
    return settings->setEnvironmentImage(path, forceReload);
}

bool VRenderContext::setBackplate(const QString& path)
{
    return settings->setBackplate(path);
}

void VRenderContext::rotateEnvironment(float degrees, bool fast, bool notify)
{
    settings->rotateEnvironment(degrees, fast, notify);
}

void VRenderContext::resetEnvironmentRotation()
{
    settings->resetEnvironmentRotation();
}

// `edited` and `saved` must be different objects: the undo values come from `saved` before it
// takes over `edited`.
void VRenderContext::applySettingsEdit(int undoType, uint32_t mask, const tvkRT_settings& edited,
                                       tvkRT_settings& saved)
{
    settings->applySettingsEdit(undoType, mask, edited, saved);
}
