// What the queue page needs of the application: the queue folder, the current render record and
// turntable settings (which describe a job just queued), the job scenes' turntable settings, the
// turntable upload, the realtime pause, the log, the thumbnail cache and the program that renders
// a job. VRenderQueueContextServices answers them from the application context; tests answer
// them themselves.
#pragma once
#include "VRender_parm.h"
#include "VVRFtpSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

class VPixmapCache;
class VVRSettings;

class VRenderQueueServices
{
  public:
    virtual ~VRenderQueueServices() = default;

    // The configured scene folder; empty when none is configured (queuing is then refused).
    virtual QString queueFolder() const = 0;
    // A copy of the current final-render record.
    virtual VRender_parm currentRecord() const = 0;
    // The current scene's turntable settings (the defaults when it has none).
    virtual void currentTurntableSettings(VVRSettings& settings) const = 0;
    // The texture files the current scene uses.
    virtual QStringList currentTextureFiles() const = 0;
    // The configured FTP target with its password from the password store.
    virtual VVRFtpSettings configuredFtp() const = 0;
    // The turntable settings stored in a job scene; false when it has none or does not load.
    virtual bool readJobTurntableSettings(const QString& scene, VVRSettings& settings) const = 0;
    // Uploads a finished turntable output; nothing when no upload is configured.
    virtual std::optional<bool> deployTurntable(const VVRSettings& settings,
                                                const VVRFtpSettings& target) = 0;

    virtual bool renderPaused() const = 0;
    virtual void setRenderPaused(bool paused) = 0;
    virtual void log(const QString& text, int level) = 0;
    // The program's thumbnail cache; may be null.
    virtual VPixmapCache* pixmapCache() const = 0;
    // The program run as "<program> -render [-remove] <job scene>" for each job.
    virtual QString renderProgram() const = 0;
    // Whether the network-queue program is installed (the "Send to network" button).
    virtual bool queueProgramInstalled() const = 0;
};
