// The main window's road of an import: the import thread with its progress dialog, what the
// window does with the outcome, and the rebuilt scene tree.
#include "VMainWindow.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VImportProgressDialog.h"
#include "VImport_parm.h"
#include "VNode.h"
#include "VOptionsToolBar.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "math/tvk_matrix.h"
#include "scene/tvk_status.h"
#include "shading/tvk_scene_images.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QEventLoop>
#include <QCoreApplication>

#include <cstring>

namespace
{

// Clears the application's import-running flag on every way out.
struct ImportRunningFlag {
    explicit ImportRunningFlag(VContext* c) : context(c) { context->setImportRunning(true); }
    ~ImportRunningFlag() { context->setImportRunning(false); }
    VContext* context;
};

// Keeps the environment image loaded while the scene is cleared.
struct EnvironmentLock {
    EnvironmentLock(tvkRT_api* api) : scene(api->scene()), name(api->environment() ? api->environment() : "")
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

QString importErrorTitle()
{
    return QCoreApplication::translate("VMainWindow", "Vistrel %1 Import Error").arg(5);
}

} // namespace

bool VMainWindow::import(VImport_parm& parm)
{
    ImportRunningFlag running(context);
    tvkImport_manager* manager = context->importManager();
    tvkRT_api* api = context->realtimeApi();
    if (!manager || !api)
        return false;
    EnvironmentLock environment(api);
    if (!manager->start_import_thread(&parm)) {
        QString text;
        if (!manager->error_text(text))
            text = tr("Unknown file format");
        if (!options.testMode)
            VPromptService::critical(text, this, importErrorTitle());
        return false;
    }
    if (parm.new_scene)
        if (VSelection* selection = context->selection())
            selection->clear(true);
    context->timeline()->clear();

    bool cancelled = false;
    {
        VImportProgressDialog dialog(manager, api, this);
        dialog.exec();
        cancelled = dialog.cancelled();
    }
    environment.release();

    bool failed = false;
    if (cancelled) {
        api->request_stop();
        if (parm.live_link)
            manager->cancel_live_link();
        manager->cancel_importer_process();
        waitForImportThread(parm);
        api->clear_stop_request();
    } else {
        manager->join_import_thread();
        QString text;
        if (manager->error_text(text)) {
            if (text.isEmpty())
                text = tr("Unknown error");
            if (!options.testMode)
                VPromptService::critical(text, this, importErrorTitle());
            // The scene may have been cleared before the failure: the tree is rebuilt all the same.
            failed = true;
        } else {
            takeImportOutcome(parm, *manager, api);
        }
    }
    rebuildTreeAfterImport();
    if (tvkScene_manager* scene = context->sceneManager()) {
        VNode* camera = scene->active_camera();
        const char* active = context->camera() ? context->camera()->activeCameraName() : nullptr;
        if (camera && (!active || camera->name != active))
            context->camera()->activateCamera(camera->name.constData());
    }
    emit context->sceneUpdated();
    optionsToolBar()->refreshSettings();
    return !failed;
}

bool VMainWindow::liveLinkImport()
{
    closeWelcomeWindow();
    tvkRT_api* api = context->realtimeApi();
    VImport_parm* parm = context->defaultImportOptions();
    if (!api || !parm)
        return false;
    if (api->is_busy()) {
        if (!options.testMode)
            VPromptService::critical(tr("Live linking request rejected since Vistrel is busy"), this,
                                     importErrorTitle());
        return false;
    }
    // The first transfer into an empty scene is placed and framed; later ones update it in place.
    const bool first = newScene || geometryCleared;
    parm->file = "link.bip";
    parm->live_link = true;
    parm->merge_objects = false;
    parm->merge_parts = false;
    parm->import_cameras = true;
    parm->keep_scene = !first;
    parm->center = first;
    parm->snap_to_ground = first;
    parm->retain_materials = true;
    parm->adjust_camera = first;
    parm->adjust_environment = first;
    parm->update_geometry = !first;
    parm->size_mode = VImport_parm::kKeepOriginalSize;
    parm->keep_parts = false;
    tvk_progress_set(api->scene(), 0.0f);
    tvk_mode_set(api->scene(), "Connected. Receiving Data.");
    VTimelineContext* timeline = context->timeline();
    const bool wasPlaying = timeline && timeline->playing();
    if (wasPlaying)
        timeline->stopPlayback();
    parm->running = true;
    const bool imported = import(*parm);
    if (wasPlaying)
        timeline->beginPlayback();
    newScene = false;
    geometryCleared = false;
    return imported;
}

void VMainWindow::waitForImportThread(const VImport_parm& parm)
{
    tvkImport_manager* manager = context->importManager();
    // The thread ends once its read ends; the event loop runs meanwhile.
    QEventLoop loop;
    connect(manager, &tvkImport_manager::importFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (parm.running && manager->import_thread_started())
        loop.exec();
    manager->join_import_thread();
}

void VMainWindow::takeImportOutcome(const VImport_parm& parm, const tvkImport_manager& manager,
                                    tvkRT_api* api)
{
    tvkRT_settings settings{};
    std::memcpy(settings.import_transform, parm.transform, sizeof settings.import_transform);
    api->set_settings(&settings, RTSET_IMPORT_TRANSFORM, RTX_NONE);
    api->check_modified(false, true);
    if (manager.scene_gamma() > 0.0f) {
        tvkRT_settings adjust{};
        api->get_settings(&adjust, RTSET_IMAGE_ADJUST, RTX_NONE);
        adjust.gamma = manager.scene_gamma();
        api->set_settings(&adjust, RTSET_IMAGE_ADJUST, RTX_NONE);
    }
    if (manager.scene_width() > 0 && manager.scene_height() > 0)
        setResolution(manager.scene_width(), manager.scene_height(), true);
    newScene = false;
    geometryCleared = false;
}

void VMainWindow::rebuildTreeAfterImport()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    scene->rebuild_tree();
    const std::vector<VNode*>& roots = scene->top_nodes();
    if (!roots.empty() && !roots.front()->children.empty())
        scene->transform_node(roots.front(), tvkMatrix(), false);
}
