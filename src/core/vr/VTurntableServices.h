// What the render dialog and the headless render ask of the turntable feature. The main window
// installs the feature's implementation; with none installed the turntable steps are not
// available (current() is null).
#pragma once
#include "VRotationCenterChooser.h"
#include "VVRFtpSettings.h"
#include "VVRSettings.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;
class VVRSettings;
struct VRender_parm;

class VTurntableServices
{
  public:
    virtual ~VTurntableServices() = default;

    // ---- work folders, jobs, output, page and notice
    // A new frame-grid work folder in the settings' folder; false when none could be made.
    virtual bool createWorkFolder(const VVRSettings& settings, QString& folder) = 0;
    // Removes a work folder's frames and the folder.
    virtual void removeWorkFolder(const QString& folder) = 0;
    // Fills a frame-grid job (folder null for queued renders); false when the settings cannot make one.
    virtual bool setupRenderJob(const VVRSettings& settings, VRender_parm& job, const QString* folder) = 0;
    // Fills an animation-turntable job with its private frames folder; false when none could be made.
    virtual bool setupAnimationRenderJob(VVRSettings& settings, VRender_parm& job) = 0;
    // Assembles an animation turntable's frames into the web output; false when it could not be
    // written.
    virtual bool createOutput(VVRSettings& settings, const QString& framesFolder, bool& iBooksWritten) = 0;
    // Removes an earlier output of the same name.
    virtual void deleteOutput(const VVRSettings& settings) = 0;
    // Writes the web output of a rendered frame grid; false when it could not be written.
    virtual bool writeWebPage(const VVRSettings& settings, const QString& framesFolder, bool openInstructions,
                              float azimuth, float inclination, bool& iBooksWritten) = 0;
    // The notice after a widget bundle was written (modal); it may switch the notice off.
    virtual void showIBooksNotice(VVRSettings& settings, QWidget* parent) = 0;
    // ---- end of work folders, jobs, output, page and notice

    // ---- FTP settings, FTP test and rotation-centre chooser
    // The FTP target in effect for a scene: its own when it names a host (fromScene true), else
    // the configured one; the confirm and HTML-code choices always come from the configuration.
    virtual VVRFtpSettings ftpSettings(const VVRSettings& settings, const VVRFtpSettings& configured,
                                       bool& fromScene) const
    {
        return sceneOrConfiguredFtp(settings, configured, fromScene);
    }
    static VVRFtpSettings sceneOrConfiguredFtp(const VVRSettings& settings, const VVRFtpSettings& configured,
                                               bool& fromScene)
    {
        fromScene = !settings.ftpHost.isEmpty();
        if (!fromScene)
            return configured;
        VVRFtpSettings effective = configured;
        effective.host = settings.ftpHost;
        effective.username = settings.ftpUsername;
        effective.password = settings.ftpPassword;
        effective.remoteRoot = settings.ftpRemoteRoot;
        effective.port = settings.ftpPort;
        return effective;
    }
    // Tests the connection to the settings' effective FTP target and tells the user how it went.
    // False when the feature offers no test.
    virtual bool testFtpSettings(const VVRSettings& settings, QWidget* parent)
    {
        (void)settings;
        (void)parent;
        return false;
    }
    // Uploads a finished turntable output (a queued job's) to target: whether it succeeded, or
    // nothing when the feature has no upload or target names no host (not configured).
    virtual std::optional<bool> deployOutput(const VVRSettings& settings, const VVRFtpSettings& target)
    {
        (void)settings;
        (void)target;
        return std::nullopt;
    }
    // Publishes a turntable output the user just rendered, when the scene or the preferences name
    // an FTP server: the question (when the preferences ask for it), the progress dialog and the
    // iframe tag, all under parent. Whether it was published, or nothing when no server is named
    // or the feature has no upload.
    virtual std::optional<bool> deployAttended(const VVRSettings& settings, QWidget* parent)
    {
        (void)settings;
        (void)parent;
        return std::nullopt;
    }
    // A rotation-centre chooser under parent; null when the feature offers none.
    virtual std::unique_ptr<VRotationCenterChooser> createRotationCenterChooser(QWidget* parent)
    {
        (void)parent;
        return nullptr;
    }
    // ---- end of FTP settings, FTP test and rotation-centre chooser

    // The installed services, or null.
    static VTurntableServices* current() { return installed(); }
    // Installs services (not owned); null removes them.
    static void install(VTurntableServices* services) { installed() = services; }

  private:
    static VTurntableServices*& installed()
    {
        static VTurntableServices* services = nullptr;
        return services;
    }
};
