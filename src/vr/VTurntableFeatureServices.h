// The turntable steps the render dialog and the headless render reach through the core: the
// settings record's jobs and output, the widget bundle's notice, the FTP deployment and its test,
// and the rotation-centre chooser.
#pragma once
#include "VTurntableServices.h"

class VTurntableFeatureServices : public VTurntableServices
{
  public:
    bool createWorkFolder(const VVRSettings& settings, QString& folder) override;
    void removeWorkFolder(const QString& folder) override;
    bool setupRenderJob(const VVRSettings& settings, VRender_parm& job, const QString* folder) override;
    bool setupAnimationRenderJob(VVRSettings& settings, VRender_parm& job) override;
    bool createOutput(VVRSettings& settings, const QString& framesFolder, bool& iBooksWritten) override;
    void deleteOutput(const VVRSettings& settings) override;
    bool writeWebPage(const VVRSettings& settings, const QString& framesFolder, bool openInstructions,
                      float azimuth, float inclination, bool& iBooksWritten) override;
    void showIBooksNotice(VVRSettings& settings, QWidget* parent) override;
    VVRFtpSettings ftpSettings(const VVRSettings& settings, const VVRFtpSettings& configured,
                               bool& fromScene) const override;
    bool testFtpSettings(const VVRSettings& settings, QWidget* parent) override;
    std::optional<bool> deployOutput(const VVRSettings& settings, const VVRFtpSettings& target) override;
    std::optional<bool> deployAttended(const VVRSettings& settings, QWidget* parent) override;
    std::unique_ptr<VRotationCenterChooser> createRotationCenterChooser(QWidget* parent) override;
};
