/*
 * Implements the turntable services by passing each call on to the settings record, the FTP class
 * or a dialog. Rendering and output steps go straight to VVRSettings and return its result. The
 * FTP steps add the lookup of a scene login's stored password and tell "nothing configured" apart
 * from a failed deployment. A small adapter turns the rotation-centre widget's signals into the
 * callbacks of the chooser interface.
 */
#include "VTurntableFeatureServices.h"

#include "VContext.h"
#include "VVRFtp.h"
#include "VVRIBooksWidgetDialog.h"
#include "VVRRotationCenterWidget.h"
#include "VVRSettings.h"

#include <QPointer>

namespace
{

// The chooser widget as the render dialog's turntable page holds it.
class RotationCenterChooser : public VRotationCenterChooser
{
  public:
    // The callbacks are tested when a signal arrives, so they may be set or cleared after
    // construction. The parent, not this adapter, owns the widget.
    explicit RotationCenterChooser(QWidget* parent)
        : chooser(new VVRRotationCenterWidget(VContext::instance(), parent))
    {
        QObject::connect(chooser, &VVRRotationCenterWidget::rotationCenterMode, chooser, [this](int mode) {
            if (rotationCenterModeChanged)
                rotationCenterModeChanged(mode);
        });
        QObject::connect(chooser, &VVRRotationCenterWidget::selectedNodeId, chooser, [this](int id) {
            if (selectedNodeIdChanged)
                selectedNodeIdChanged(id);
        });
    }
    // The widget may outlive the adapter, and its connections hold this; cutting them keeps a
    // later signal from calling into a destroyed object.
    ~RotationCenterChooser() override
    {
        if (chooser)
            QObject::disconnect(chooser, nullptr, chooser, nullptr);
    }
    QWidget* widget() override { return chooser; }
    void populate(int centerNodeId) override { chooser->populate(centerNodeId); }
    void setCenterType(int type, bool cameraSettingsChanged) override
    {
        chooser->setCenterType(type, cameraSettingsChanged);
    }

  private:
    // Becomes null if the parent deletes the widget first, which the destructor checks. populate
    // and setCenterType do not check, so they need a living widget.
    QPointer<VVRRotationCenterWidget> chooser;
};

} // namespace

bool VTurntableFeatureServices::createWorkFolder(const VVRSettings& settings, QString& folder)
{
    return settings.createTempFolder(folder);
}

void VTurntableFeatureServices::removeWorkFolder(const QString& folder)
{
    VVRSettings::removeFolder(folder);
}

bool VTurntableFeatureServices::setupRenderJob(const VVRSettings& settings, VRender_parm& job,
                                               const QString* folder)
{
    return settings.setupRenderJob(job, folder);
}

bool VTurntableFeatureServices::setupAnimationRenderJob(VVRSettings& settings, VRender_parm& job)
{
    return settings.setupAnimationRenderJob(job);
}

bool VTurntableFeatureServices::createOutput(VVRSettings& settings, const QString& framesFolder,
                                             bool& iBooksWritten)
{
    return settings.createOutput(framesFolder, iBooksWritten);
}

void VTurntableFeatureServices::deleteOutput(const VVRSettings& settings)
{
    settings.deleteOutput();
}

bool VTurntableFeatureServices::writeWebPage(const VVRSettings& settings, const QString& framesFolder,
                                             bool openInstructions, float azimuth, float inclination,
                                             bool& iBooksWritten)
{
    return settings.writeWebPage(framesFolder, openInstructions, azimuth, inclination, iBooksWritten);
}

void VTurntableFeatureServices::showIBooksNotice(VVRSettings& settings, QWidget* parent)
{
    VVRIBooksWidgetDialog notice(&settings, parent);
    notice.exec();
}

std::unique_ptr<VRotationCenterChooser>
VTurntableFeatureServices::createRotationCenterChooser(QWidget* parent)
{
    return std::make_unique<RotationCenterChooser>(parent);
}

VVRFtpSettings VTurntableFeatureServices::ftpSettings(const VVRSettings& settings,
                                                      const VVRFtpSettings& configured, bool& fromScene) const
{
    // Sets fromScene, on which the password lookup below depends; a configured login is returned
    // unchanged.
    VVRFtpSettings effective = sceneOrConfiguredFtp(settings, configured, fromScene);
    // A scene keeps no password of its own: the store holds it for the scene's login.
    if (fromScene && effective.password.isEmpty())
        effective.password = VVRFtp::scenePassword(effective.host, effective.port, effective.username);
    return effective;
}

bool VTurntableFeatureServices::testFtpSettings(const VVRSettings& settings, QWidget* parent)
{
    (void)parent; // the test dialog stands alone
    VVRFtp::testFtpSettings(settings);
    // Says only that the dialog ran, since testFtpSettings reports no outcome.
    return true;
}

std::optional<bool> VTurntableFeatureServices::deployOutput(const VVRSettings& settings,
                                                            const VVRFtpSettings& target)
{
    // No value means there is no target; false means the deployment did not succeed.
    if (target.host.isEmpty())
        return std::nullopt;
    VVRFtpSettings filled = target;
    // Only a target on the scene's own host gets the stored password; another host keeps its blank
    // one.
    if (filled.password.isEmpty() && filled.host == settings.ftpHost)
        filled.password = VVRFtp::scenePassword(filled.host, filled.port, filled.username);
    VVRFtp ftp(&settings, nullptr);
    // The true marks the run as unattended: no confirmation question and no embed tag box.
    return ftp.deployWithSettings(filled, true);
}

std::optional<bool> VTurntableFeatureServices::deployAttended(const VVRSettings& settings, QWidget* parent)
{
    VVRFtp ftp(&settings, parent);
    if (!ftp.isConfigured())
        return std::nullopt;
    // False also covers a user who declines the confirmation question.
    return ftp.deploy();
}
