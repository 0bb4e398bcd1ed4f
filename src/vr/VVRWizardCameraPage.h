// The turntable wizard's initial-view page: distance, azimuth, inclination and focal length of
// the realtime camera about its look-at point, each edit moving the camera at once, and a
// composition grid over the view while the page shows.
#pragma once
#include "VVRWizardBackNextInf.h"

#include <QWidget>

class QComboBox;
class VDoubleSliderEdit;
class VVRWizard;

class VVRWizardCameraPage : public QWidget, public VVRWizardBackNextInf
{
    Q_OBJECT

  public:
    explicit VVRWizardCameraPage(VVRWizard* wizard);

    bool onNext() override;

    VDoubleSliderEdit* distanceField() const { return distanceEdit; }
    VDoubleSliderEdit* azimuthField() const { return azimuthEdit; }
    VDoubleSliderEdit* inclinationField() const { return inclinationEdit; }
    VDoubleSliderEdit* perspectiveField() const { return perspectiveEdit; }
    QComboBox* gridChoice() const { return gridCombo; }

  public slots:
    void distanceChanged();
    void azimuthChanged();
    void inclinationChanged();
    void perspectiveChanged();
    void gridActivated(int index);
    void onCurrentCameraChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void markCameraChanged();

    VVRWizard* wizard;
    float distance = 0.0f;
    float azimuth = 0.0f;
    float inclination = 0.0f;
    float focalLength = 0.0f;
    VDoubleSliderEdit* distanceEdit;
    VDoubleSliderEdit* azimuthEdit;
    VDoubleSliderEdit* inclinationEdit;
    VDoubleSliderEdit* perspectiveEdit;
    QComboBox* gridCombo;
};
