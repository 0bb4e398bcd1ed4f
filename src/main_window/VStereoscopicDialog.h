// The stereoscopic settings: the stereoscopic mode (taking effect after a restart), stereo
// rendering of the realtime view and the eye distance. Rendering and eye distance reach the
// render context at once; OK stores the three values in the configuration.
#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class VConfigurationContext;
class VDoubleSliderEdit;
class VRenderContext;

class VStereoscopicDialog : public QDialog
{
    Q_OBJECT

  public:
    VStereoscopicDialog(VConfigurationContext* configuration, VRenderContext* render,
                        QWidget* parent = nullptr);

    // Read by tests.
    QGroupBox* modeBox() const { return mode; }
    QCheckBox* renderingBox() const { return rendering; }
    VDoubleSliderEdit* eyeDistanceEdit() const { return slider; }
    QLabel* oneEyeNote() const { return note; }

  public slots:
    void accept() override;
    void reject() override;
    void stereoClicked();
    void stereoUpdated();

  private:
    VConfigurationContext* configuration;
    VRenderContext* render;
    float eyeDistance = 0.1f;
    float eyeDistanceAtOpening = 0.1f;
    VDoubleSliderEdit* slider = nullptr;
    QGroupBox* mode = nullptr;
    QCheckBox* rendering = nullptr;
    QLabel* note = nullptr;
};
