/*
 * Answers the queue page's questions by forwarding each one to the application context handed to
 * the constructor. Nothing is cached here, so two calls can give different answers when the
 * context changes in between. Where the configuration, the log or the render output record is
 * null, the methods fall back to an empty string, no action or a default record. The calls that go
 * through the render context need one to exist.
 */
#include "VRenderQueueContextServices.h"

#include "VContext.h"
#include "VLogContext.h"
#include "VRenderContext.h"
#include "VQueueProgram.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"
#include "VConfigurationContext.h"
#include "VConfiguredFtp.h"

#include <QCoreApplication>
#include <QDateTime>

QString VRenderQueueContextServices::queueFolder() const
{
    // Without a configuration the folder is empty, which callers take as "no queue".
    const VConfigurationContext* configuration = context->configuration();
    return configuration ? configuration->sceneFolder : QString();
}

VRender_parm VRenderQueueContextServices::currentRecord() const
{
    // The record is copied out, so the caller's value does not follow later changes.
    if (const VRender_parm* record = context->renderContext()->renderOutput())
        return *record;
    // With no output record the caller still gets a usable size, 800 x 600, and the other fields
    // as a new record has them.
    VRender_parm none;
    none.width = 800;
    none.height = 600;
    return none;
}

void VRenderQueueContextServices::currentTurntableSettings(VVRSettings& settings) const
{
    settings = context->renderContext()->turntableSettings();
}

QStringList VRenderQueueContextServices::currentTextureFiles() const
{
    return context->renderContext()->currentTextureFiles();
}

VVRFtpSettings VRenderQueueContextServices::configuredFtp() const
{
    return configuredFtpSettings(context->configuration());
}

bool VRenderQueueContextServices::readJobTurntableSettings(const QString& scene, VVRSettings& settings) const
{
    return context->renderContext()->readSceneTurntableSettings(scene, settings);
}

std::optional<bool> VRenderQueueContextServices::deployTurntable(const VVRSettings& settings,
                                                                 const VVRFtpSettings& target)
{
    // Nothing is answered when there is no turntable service or no host, so that "not uploaded
    // because not set up" differs from an upload that was tried and answered false.
    VTurntableServices* turntable = VTurntableServices::current();
    if (!turntable || target.host.isEmpty())
        return std::nullopt;
    return turntable->deployOutput(settings, target);
}

bool VRenderQueueContextServices::renderPaused() const
{
    return context->renderContext()->isPaused();
}

void VRenderQueueContextServices::setRenderPaused(bool paused)
{
    context->renderContext()->setRenderPaused(paused);
}

void VRenderQueueContextServices::log(const QString& text, int level)
{
    // The time is taken at the call; without a log the text is dropped.
    if (VLogContext* log = context->log())
        log->log(text, level, QDateTime::currentDateTime());
}

VPixmapCache* VRenderQueueContextServices::pixmapCache() const
{
    return context->thumbnailCache();
}

QString VRenderQueueContextServices::renderProgram() const
{
    // The running program names itself, so jobs are rendered by the same executable that queued
    // them.
    return QCoreApplication::applicationFilePath();
}

bool VRenderQueueContextServices::queueProgramInstalled() const
{
    const VConfigurationContext* configuration = context->configuration();
    return VQueueProgram::isInstalled(configuration ? configuration->networkQueueLocation : QString());
}
