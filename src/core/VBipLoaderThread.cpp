/*
 * Loads one scene on a worker thread. startLoad stores the job, and run takes it through parsing,
 * geometry update, setup, settings, render output and the start of rendering before it announces
 * the scene. A parse or setup error ends the run early, while a failed start of rendering is only
 * noted and the scene is still announced. The outcome stays in the public fields, which each run
 * resets at its beginning.
 */
#include "VBipLoaderThread.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLibraryContext.h"
#include "VQtguiOutput.h"
#include "VRenderContext.h"
#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "render_api/tvkRT_scene_probe.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "tvkScene_manager.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtDebug>

namespace
{

QElapsedTimer& loadClock()
{
    // One clock serves all loads. It is restarted per timed run, so the printed times count from
    // the start of the load, not from the previous step.
    static QElapsedTimer clock;
    return clock;
}

} // namespace

VBipLoaderThread::VBipLoaderThread(VContext* owner) : context(owner)
{
    // 0x400000 bytes are 4 MiB of stack; the size must be set before the thread starts.
    setStackSize(0x400000);
}

bool VBipLoaderThread::startLoad(const Job& next)
{
    // run reads the job from beginning to end, so it may be replaced only while no load is
    // running.
    if (isRunning())
        return false;
    job = next;
    start(QThread::InheritPriority);
    return true;
}

void VBipLoaderThread::step(const char* label) const
{
    if (job.timing)
        qWarning().noquote().nospace() << label << loadClock().elapsed() << " ms";
}

void VBipLoaderThread::run()
{
    if (job.timing) {
        loadClock().start();
        qWarning() << "VBipLoaderThread started";
    }
    errorCode = 0;
    parseFailed = setupFailed = startFailed = false;
    tvkRT_api* api = job.api;
    if (!api) {
        // A missing API is reported the same way as a failed parse.
        errorCode = 1;
        parseFailed = true;
        return;
    }
    tvkScene* scene = api->scene();
    if (tvkRender* render = scene ? tvk_get_scene_render(scene) : nullptr)
        render->set_flags(8192, -1);

    tvkRT_add_scene_folder_to_search_path(job.scenePath.constData());
    errorCode = api->load_scene(job.scenePath.constData());
    if (errorCode != 0) {
        tvk_warning("Parse failed\n");
        parseFailed = true;
        return;
    }
    step("parse: ");
    // The scene is asked for again after the load instead of relying on the earlier pointer.
    scene = api->scene();
    if (scene)
        tvk_group_update_new_geometry(scene, nullptr);
    step("tvk_group_update_new_geometry: ");
    errorCode = api->setup_scene(true);
    if (errorCode != 0) {
        tvk_warning("Setup failed\n");
        setupFailed = true;
        return;
    }
    step("setup: ");
    register_qtgui_output(scene);
    step("tvk_install_qtgui: ");
    if (job.enableGpu) {
        tvkRT_settings settings{};
        // Only the field named by the mask in the call below is filled in.
        settings.graphics_effects = 1;
        api->set_settings(&settings, RTSET_GRAPHICS_EFFECTS, RTX_NONE);
    }
    step("enable realtime float output: ");
    if (job.coresToUse != VConfigurationContext::usableCores()) {
        tvkRT_settings settings{};
        settings.extra.i = job.coresToUse;
        api->set_settings(&settings, RTSET_EXTRA, RTX_THREADS);
    }
    step("set realtime threads: ");

    VRenderContext* render = context->renderContext();
    // An output that is already there is kept; 800 x 600 is just the starting size when there is
    // none.
    if (render && !render->renderOutput()) {
        auto* parm = new VRender_parm;
        parm->width = 800;
        parm->height = 600;
        render->setRenderOutput(parm);
    }
    // Time 0 stands unless the API fills in the render output, whose own time then replaces it.
    context->setRenderTime(0.0f);
    if (render && api->get_render_parm(render->renderOutput())) {
        context->setRenderTime(render->renderOutput()->animation_set_time);
        if (tvkScene_manager* manager = context->sceneManager())
            manager->set_time(context->renderTime());
    }
    step("set_time: ");
    if (api->start_rendering() <= 0)
        startFailed = true;
    step("render_begin: ");
    context->emitNewScene();
    step("new_scene: ");

    if (VMaterialLibrary* library = job.materialLibrary) {
        if (library->isLoaded()) {
            if (job.previewApi && job.previewApi->scene())
                tvk_material_library_set(scene, tvk_material_library_get(job.previewApi->scene()));
        } else {
            // The library is not loaded yet, so the hand-over is marked as outstanding instead of
            // being done here.
            library->setHandOverPending(true);
        }
    }
    if (job.timing)
        qWarning().noquote().nospace() << "VBipLoaderThread done: " << loadClock().elapsed() << " ms";
}
