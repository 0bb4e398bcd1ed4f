// The render dialog's actions: the checks before a render, render now, render in the
// background, add to the local queue, and what happens when a render in this process ends.
#include "VRenderDialog.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VHDRPluginInterface.h"
#include "VKeepAwake.h"
#include "VLogContext.h"
#include "VOutputNaming.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VRenderMainTab.h"
#include "VRenderQualityTab.h"
#include "VRenderQueueFile.h"
#include "VRenderRegionTab.h"
#include "VRenderRecord.h"
#include "VTurntableServices.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>

namespace
{

constexpr qint64 kFourGiB = 4294967295LL;
constexpr int kJpegLimit = 65500;

// Waits while the render API writes a job scene (the GUI thread waits with it).
void waitWhileBusy(tvkRT_api* api, int intervalMs)
{
    while (api && api->is_busy())
        QThread::msleep(intervalMs);
}

} // namespace

void VRenderDialog::ensureExtension(std::string& name, int outputType)
{
    const QString extension = outputExtension(outputType);
    const QString text = QString::fromStdString(name);
    if (!text.contains(extension, Qt::CaseInsensitive))
        name += extension.toStdString();
}

QString VRenderDialog::sceneFolder() const
{
    const VConfigurationContext* configuration = context->configuration();
    return configuration ? configuration->sceneFolder : QString();
}

bool VRenderDialog::checkImageSize(const VRender_parm& parm)
{
    const qint64 pixels = qint64(parm.width) * qint64(parm.height);
    QString refusal;
    if (parm.output_type == VRENDER_TIFF8 && pixels * 4 > kFourGiB)
        refusal = tr("Cannot save TIFF images bigger than 4 GB.\nPlease use PNG format instead.");
    else if (parm.output_type == VRENDER_TIFF32 && pixels * 16 > kFourGiB)
        refusal = tr("Cannot save TIFF32 images bigger than 4 GB.\nPlease use PNG format instead.");
    else if (parm.output_type == VRENDER_JPEG && (parm.width > kJpegLimit || parm.height > kJpegLimit))
        refusal = tr("Cannot save JPEG images with a resolution higher than 65500 pixels.\n"
                     "Please use PNG format instead.");
    if (refusal.isEmpty())
        return true;
    VPromptService::warning(refusal, this, tr("Vistrel"));
    return false;
}

void VRenderDialog::notifyEnvironmentPlugins()
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    for (VPlugin* plugin : plugins->pluginsOfType(PluginTypeEnvironment, true)) {
        if (!plugin->isLoaded())
            continue;
        // The editor writes its pending edits into the environment before the render reads it.
        auto* editor = qobject_cast<VHDRPluginInterface*>(plugin->interfaceObject());
        if (editor && editor->initialize())
            editor->commit();
    }
}

bool VRenderDialog::validateSettings()
{
    VRenderContext* render = context->renderContext();
    VFinalRenderContext* next = nextRender(context);
    if (!render || !next || !next->renderOutput())
        return false;
    // A field that still has the focus stores its value as it loses it.
    action->setFocus();
    notifyEnvironmentPlugins();
    if (!checkImageSize(settings()))
        return false;

    next->set(&VRender_parm::job_scene, std::string());
    next->set(&VRender_parm::multihost_master_idle, false);
    next->set(&VRender_parm::prepare_only, false);
    const VConfigurationContext* configuration = context->configuration();
    if (mainTab->currentRenderMode() == VRenderMainTab::SendToNetwork)
        next->set(&VRender_parm::render_threads, 0);
    else if (configuration)
        next->set(&VRender_parm::render_threads, configuration->useRealtimeCoresSetting
                                                     ? configuration->coresToUse
                                                     : configuration->renderCoresToUse);
    mainTab->applyOutputWidget();
    std::string name = settings().file_name;
    ensureExtension(name, settings().output_type);
    next->set(&VRender_parm::file_name, name);

    // The checks settle the record's last values; what they settled stays, passed or not.
    VRender_parm parm = settings();
    const bool passed = checkSettings(parm);
    next->setSettings(parm);
    return passed;
}

bool VRenderDialog::checkSettings(VRender_parm& parm)
{
    const VVRSettings& turntable = context->renderContext()->turntableSettings();
    lastOutputPath =
        QDir(QString::fromStdString(parm.render_folder)).filePath(QString::fromStdString(parm.file_name));

    if (turntable.vr_enabled) {
        if (!checkTurntable(parm))
            return false;
    } else if (!checkOutputFolders(parm)) {
        return false;
    }
    applyQualityMode(parm);
    if (parm.use_realtime_renderer)
        copyRealtimeQuality(parm);
    if (turntable.vr_enabled || !parm.animation_rendering)
        return true;
    return finishAnimationSettings(parm);
}

bool VRenderDialog::checkOutputFolders(VRender_parm& parm)
{
    bool exists = false;
    if (!parm.animation_rendering) {
        const QString folder = QString::fromStdString(parm.render_folder);
        if (!QDir().mkpath(folder)) {
            VPromptService::critical(tr("Cannot create output folder %1").arg(folder), this, tr("Vistrel"));
            return false;
        }
        exists = QFileInfo::exists(lastOutputPath);
    } else {
        lastOutputPath = QDir(mainTab->videoFolder()).filePath(mainTab->videoName());
        const QString videoFolder = QFileInfo(lastOutputPath).absolutePath();
        if (!QDir().mkpath(videoFolder)) {
            VPromptService::critical(
                tr("Cannot create movie output folder: %1!").arg(QDir::toNativeSeparators(videoFolder)), this,
                tr("Vistrel 5"));
            return false;
        }
        exists = QFileInfo::exists(lastOutputPath);
        const QString frames = mainTab->framesFolder();
        if (!exists) {
            exists = QFileInfo::exists(frames);
            lastOutputPath = QDir(frames).absolutePath();
        }
        if (!QDir().mkpath(frames)) {
            VPromptService::critical(
                tr("Cannot create movie output folder: %1!").arg(QDir::toNativeSeparators(frames)), this,
                tr("Vistrel 5"));
            return false;
        }
    }
    if (!exists)
        return true;
    return VPromptService::question(
               tr("%1 already exists.\nDo you want to overwrite it?").arg(lastOutputPath),
               VPromptService::Yes | VPromptService::No, VPromptService::No, this,
               tr("Overwrite")) == VPromptService::Yes;
}

void VRenderDialog::applyQualityMode(VRender_parm& parm)
{
    switch (qualityTab->qualityMode()) {
    case VRenderQualityTab::MaximumTime:
        if (parm.max_render_time <= 0.0f)
            parm.max_render_time = 1.0f;
        parm.max_samples = 0;
        break;
    case VRenderQualityTab::MaximumSamples:
        parm.max_samples = qualityTab->maximumSamples();
        parm.samples = qualityTab->maximumSamples();
        parm.max_render_time = 0.0f;
        break;
    default:
        break;
    }
}

void VRenderDialog::copyRealtimeQuality(VRender_parm& parm)
{
    tvkRT_api* api = context->renderContext()->currentApi();
    tvkRT_settings settings{};
    if (!api || !api->get_settings(
                    &settings,
                    tvkRT_settings_mask(RTSET_RAY_BOUNCES | RTSET_SHADOW_QUALITY | RTSET_SHARP_SHADOWS), 0))
        return;
    parm.ray_bounces = settings.ray_bounces;
    parm.sharp_shadows = settings.sharp_shadows != 0;
    parm.shadow_quality = settings.shadow_quality;
}

bool VRenderDialog::finishAnimationSettings(VRender_parm& parm)
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->apply_active_camera();
    parm.frame_files = mainTab->framesFileName().toStdString();
    parm.render_folder = mainTab->framesFolder().toStdString();
    parm.video_file = QDir(mainTab->videoFolder()).filePath(mainTab->videoName()).toStdString();
    parm.video_format = mainTab->videoFormat();
    if (parm.video_output && (parm.output_type == VRENDER_EXR || parm.output_type == VRENDER_TIFF32)) {
        VPromptService::critical(tr("You cannot use EXR or TIFF 32 for the frames when encoding a movie!"),
                                 this, tr("Vistrel 5"));
        return false;
    }
    if (parm.video_output || parm.frames_output)
        return true;
    VPromptService::critical(tr("You have to choose to encode video, create frames or both!"), this,
                             tr("Vistrel 5"));
    return false;
}

bool VRenderDialog::renderNow()
{
    if (!validateSettings())
        return false;
    VRenderContext* render = context->renderContext();
    tvkScene_manager* scene = context->sceneManager();
    nextRender(context)->set(&VRender_parm::standalone, false);
    context->setFinalRendering(true);
    startFinalRender(true);
    if (VKeepAwake* keepAwake = VKeepAwake::current())
        keepAwake->hold();

    VVRSettings& turntable = render->turntableSettings();
    bool result = false;
    if (turntable.vr_enabled && turntable.vrType != VVRSettings::Animation) {
        result = renderVR();
    } else if (settings().animation_rendering || turntable.vr_enabled) {
        VTurntableServices* services = VTurntableServices::current();
        VRender_parm job = settings();
        const bool prepared =
            !turntable.vr_enabled || (services && services->setupAnimationRenderJob(turntable, job));
        nextRender(context)->setSettings(job);
        kind = AnimationKind;
        result = prepared && scene && scene->render_output(render->renderOutput());
    } else {
        kind = StillKind;
        result = scene && scene->render_output(render->renderOutput());
    }
    awaitingRender = result;
    if (!result) {
        // Nothing runs on the output thread: no renderingDone will come.
        if (VKeepAwake* keepAwake = VKeepAwake::current())
            keepAwake->release();
        context->setFinalRendering(false);
        startFinalRender(false);
    }
    return result;
}

void VRenderDialog::renderInBackground()
{
    if (!validateSettings())
        return;
    VRenderContext* render = context->renderContext();
    tvkScene_manager* scene = context->sceneManager();
    VVRSettings& turntable = render->turntableSettings();
    VTurntableServices* services = VTurntableServices::current();
    VRender_parm job = settings();
    bool turntableFrames = false;
    if (turntable.vr_enabled) {
        if (!services)
            return;
        if (turntable.vrType == VVRSettings::Animation) {
            if (!services->setupAnimationRenderJob(turntable, job))
                return;
        } else {
            turntableFrames = true;
            scene->remove_vr_animations();
            scene->setup_vr_animations(turntable.hFrames, turntable.vFrames, turntable.uAngleBegin,
                                       turntable.uAngleEnd, turntable.vAngleBegin, turntable.vAngleEnd);
            if (!services->setupRenderJob(turntable, job, nullptr)) {
                scene->remove_vr_animations();
                return;
            }
        }
    }
    job.standalone = true;
    job.job_scene = VRenderQueueFile::backgroundJobScenePath(sceneFolder(), lastOutputPath).toStdString();
    // The old output goes now (the user agreed to overwrite it): deleted after the start, it
    // could be the fresh image of a quick job.
    if (QFileInfo(lastOutputPath).isFile())
        QFile::remove(lastOutputPath);
    render->setRenderPaused(true);
    const bool started = scene && scene->render_output(&job);
    if (started)
        waitWhileBusy(render->currentApi(), 50);
    if (turntableFrames)
        scene->remove_vr_animations();
    if (!started) {
        VPromptService::warning(tr("Failed to start the background render."), this, tr("Vistrel 5"));
        return;
    }
    advanceOutputName();
}

bool VRenderDialog::addToQueue()
{
    if (!validateSettings())
        return false;
    VRenderContext* render = context->renderContext();
    // The preferences may have moved the scene folder since the API started.
    render->applyQueueFolder();
    tvkScene_manager* scene = context->sceneManager();
    tvkRT_api* api = render->currentApi();
    const QString queueFile = QDir(sceneFolder()).filePath(QStringLiteral("q.xml"));
    const QString refusal =
        tr("Failed to update the queue.\nPlease make sure there is write permissions to\n%1").arg(queueFile);
    QFileInfo queueInfo(queueFile);
    if (queueInfo.exists() && !queueInfo.isWritable()) {
        VPromptService::critical(refusal, this, tr("Failed add to queue"));
        return false;
    }
    VRender_parm job = settings();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    job.job_scene =
        QDir(sceneFolder())
            .filePath(QFileInfo(QString::fromStdString(job.file_name)).fileName() + QStringLiteral(".ext"))
            .toStdString();
    emit saveIconData();
    const bool wasPaused = api && api->is_paused();
    VVRSettings& turntable = render->turntableSettings();
    VTurntableServices* services = VTurntableServices::current();
    bool prepared = true;
    if (turntable.vr_enabled) {
        prepared = services != nullptr;
        if (prepared && turntable.vrType == VVRSettings::Animation) {
            prepared = services->setupAnimationRenderJob(turntable, job);
        } else if (prepared) {
            scene->remove_vr_animations();
            scene->setup_vr_animations(turntable.hFrames, turntable.vFrames, turntable.uAngleBegin,
                                       turntable.uAngleEnd, turntable.vAngleBegin, turntable.vAngleEnd);
            prepared = services->setupRenderJob(turntable, job, nullptr);
        }
    }
    waitWhileBusy(api, 100);
    job.add_to_queue = true;
    const bool added = prepared && scene && scene->render_output(&job);
    if (added)
        waitWhileBusy(api, 100);
    QApplication::restoreOverrideCursor();
    nextRender(context)->set(&VRender_parm::add_to_queue, false);
    if (!added) {
        VPromptService::critical(refusal, this, tr("Failed add to queue"));
    } else {
        context->setStatusMessage(tr("Added to the queue"));
        queueJobAdded();
        advanceOutputName();
    }
    if (turntable.vr_enabled && scene)
        scene->remove_vr_animations();
    if (api) {
        if (wasPaused) {
            api->wait_for_commands();
            render->setRenderPaused(true);
        } else {
            render->setRenderPaused(false);
            api->wait_for_commands();
        }
    }
    return added;
}

void VRenderDialog::advanceOutputName()
{
    if (VFinalRenderContext* next = nextRender(context))
        next->set(&VRender_parm::file_name, nextOutputFileName(true).toStdString());
    mainTab->reloadOutputWidgets();
}

void VRenderDialog::renderingDone(bool ok)
{
    // The output thread also ends renders this dialog did not start.
    if (!awaitingRender)
        return;
    awaitingRender = false;
    switch (kind) {
    case StillKind:
        announceSavedRender(ok);
        break;
    case AnimationKind:
        finishAnimation(ok);
        break;
    case TurntableKind:
        finishVR(ok);
        break;
    default:
        break;
    }
    if (VKeepAwake* keepAwake = VKeepAwake::current())
        keepAwake->release();
    context->setFinalRendering(false);
    startFinalRender(false);
    if (ok)
        advanceOutputName();
}

bool VRenderDialog::announceSavedRender(bool ok)
{
    if (!ok)
        return ok;
    context->setStatusMessage(tr("Saved render to %1").arg(QString::fromStdString(settings().file_name)));
    if (VLogContext* log = context->log())
        log->log(tr("Saved render to %1").arg(lastOutputPath), 1, QDateTime::currentDateTime());
    return ok;
}
