#include "VImportSession.h"

#include "VImportHost.h"
#include "VImport_parm.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "scene/tvk_status.h"
#include "shading/tvk_scene_images.h"

#include <QEventLoop>

#include <cstring>

namespace
{

// The application's import-running flag, cleared on every way out.
struct RunningFlag {
    explicit RunningFlag(VImportHost* h) : host(h) { host->setImportRunning(true); }
    ~RunningFlag() { host->setImportRunning(false); }
    VImportHost* host;
};

// Keeps the environment image loaded while the scene is cleared.
struct EnvironmentLock {
    explicit EnvironmentLock(tvkRT_api* api)
        : scene(api->scene()), name(api->environment() ? api->environment() : "")
    {
        if (!name.isEmpty())
            tvk_image_lock(scene, name.constData());
    }
    void release()
    {
        if (!name.isEmpty())
            tvk_image_unlock(scene, name.constData());
        name.clear();
    }
    ~EnvironmentLock() { release(); }
    tvkScene* scene;
    QByteArray name;
};

} // namespace

VImportSession::VImportSession(tvkImport_manager* importManager, VImportHost* importHost, QObject* parent)
    : QObject(parent), manager(importManager), host(importHost)
{
    // Connected once, before any import thread can run: a connection made while the thread
    // may be announcing its end is a race on the manager's connection list.
    if (manager)
        connect(manager, &tvkImport_manager::importFinished, this, &VImportSession::importThreadEnded,
                Qt::QueuedConnection);
}

void VImportSession::importThreadEnded()
{
    // An end announced before the wait began arrives here later; the wait checks its record.
    if (waitLoop)
        waitLoop->quit();
}

QString VImportSession::errorTitle()
{
    return tr("Vistrel %1 Import Error").arg(5);
}

QString VImportSession::warningTitle()
{
    return tr("Vistrel %1 Import Warning").arg(5);
}

bool VImportSession::import(VImport_parm& parm)
{
    RunningFlag running(host);
    tvkRT_api* api = host->importApi();
    if (!manager || !api)
        return false;
    EnvironmentLock environment(api);
    // The thread clears it at its end; a cancel waits for that.
    parm.running = true;
    if (!manager->start_import_thread(&parm)) {
        QString text;
        if (!manager->error_text(text))
            text = tr("Unknown file format");
        emit importError(text);
        emit importFinished(false);
        return false;
    }
    host->clearForImport(parm.new_scene);
    bool cancelled = false;
    if (progressFactory)
        cancelled = progressFactory(*manager, api);
    else
        waitForImportThread(parm);
    environment.release();
    const bool ok = cancelled ? endCancelledImport(parm, api) : takeOutcome(parm, api);
    // The scene may have been cleared before a failure: the tree is rebuilt all the same.
    host->rebuildSceneTree();
    // After the tree made the scene's camera the view's, so that nothing read from the engine
    // undoes the fit.
    double min[3], max[3];
    if (manager->take_camera_fit(min, max))
        host->fitCameraToBox(min, max);
    // The thread leaves the renderer paused when a fit was to come: it goes on with the fit.
    api->set_paused(false, false);
    emit sceneUpdated();
    emit importFinished(ok);
    return ok;
}

bool VImportSession::endCancelledImport(const VImport_parm& parm, tvkRT_api* api)
{
    api->request_stop();
    if (parm.live_link)
        manager->cancel_live_link();
    manager->cancel_importer_process();
    waitForImportThread(parm);
    api->clear_stop_request();
    return true;
}

void VImportSession::waitForImportThread(const VImport_parm& parm)
{
    // The thread ends once its read ends; the event loop runs meanwhile. It clears the record's
    // running flag before it announces its end, so an end before the check is not waited for,
    // and the loop only ends for good once the flag is clear (a late announcement of an
    // earlier end may wake it first).
    if (manager->import_thread_started()) {
        QEventLoop loop;
        waitLoop = &loop;
        while (parm.running)
            loop.exec();
        waitLoop = nullptr;
    }
    manager->join_import_thread();
}

bool VImportSession::takeOutcome(const VImport_parm& parm, tvkRT_api* api)
{
    manager->join_import_thread();
    QString text;
    if (manager->error_text(text)) {
        emit importError(text.isEmpty() ? tr("Unknown error") : text);
        return false;
    }
    tvkRT_settings settings{};
    std::memcpy(settings.import_transform, parm.transform, sizeof settings.import_transform);
    api->set_settings(&settings, RTSET_IMPORT_TRANSFORM, RTX_NONE);
    api->check_modified(false, true);
    if (manager->scene_gamma() > 0.0f) {
        tvkRT_settings adjust{};
        api->get_settings(&adjust, RTSET_IMAGE_ADJUST, RTX_NONE);
        adjust.gamma = manager->scene_gamma();
        api->set_settings(&adjust, RTSET_IMAGE_ADJUST, RTX_NONE);
    }
    if (manager->scene_width() > 0 && manager->scene_height() > 0)
        emit sceneResolution(manager->scene_width(), manager->scene_height());
    if (!manager->warning_text().isEmpty())
        emit importWarning(manager->warning_text());
    withoutModel = false;
    return true;
}

bool VImportSession::importModel(VImport_parm& parm)
{
    host->prepareModelImport();
    tvkRT_api* api = host->importApi();
    if (parm.size_mode == VImport_parm::kSameScaleAsLast && api) {
        tvkRT_settings settings{};
        if (api->get_settings(&settings, RTSET_IMPORT_TRANSFORM, RTX_NONE))
            std::memcpy(parm.transform, settings.import_transform, sizeof parm.transform);
    }
    const bool imported = import(parm);
    if (imported)
        host->modelImported();
    return imported;
}

bool VImportSession::liveLinkImport(VImport_parm& parm)
{
    struct LinkImport {
        explicit LinkImport(bool& f) : flag(f) { flag = true; }
        ~LinkImport() { flag = false; }
        bool& flag;
    } running(linkImport);
    emit liveLinkStarting();
    tvkRT_api* api = host->importApi();
    if (!api)
        return false;
    if (api->is_busy()) {
        emit importError(tr("Live linking request rejected since Vistrel is busy"));
        return false;
    }
    // The first transfer into a scene without a model is placed and framed; later ones update
    // it in place. The shared record keeps these values afterwards.
    const bool first = withoutModel;
    parm.file = "link.bip";
    parm.live_link = true;
    parm.merge_objects = false;
    parm.merge_parts = false;
    parm.import_cameras = true;
    parm.keep_scene = !first;
    parm.center = first;
    parm.snap_to_ground = first;
    parm.retain_materials = true;
    parm.adjust_camera = first;
    parm.adjust_environment = first;
    parm.update_geometry = !first;
    parm.size_mode = VImport_parm::kKeepOriginalSize;
    parm.keep_parts = false;
    tvk_progress_set(api->scene(), 0.0f);
    tvk_mode_set(api->scene(), "Connected. Receiving Data.");
    const bool wasPlaying = host->stopTimelinePlayback();
    const bool imported = import(parm);
    if (wasPlaying)
        host->startTimelinePlayback();
    withoutModel = false;
    return imported;
}
