// The turntable wizard's frames page: how many frames are rendered around (and for some kinds
// over) the object, the angle ranges of the Custom kind, the image count and angle steps. While
// it shows, the realtime view previews the grid: orbiting moves in the grid's steps.
#pragma once
#include "VVRWizardBackNextInf.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class VDoubleSliderEdit;
class VIntegerSliderEdit;
class VVRWizard;

class VVRWizardFramesPage : public QWidget, public VVRWizardBackNextInf
{
    Q_OBJECT

  public:
    explicit VVRWizardFramesPage(VVRWizard* wizard);

    bool onCancel() override;
    bool onBack() override;
    bool onNext() override;

    void updateLabels();
    void startPreview();
    void stopPreview();

    // The step between neighbouring frames over begin..end: a full turn (fullSpan) divides by
    // the frame count, as its last frame would repeat the first; "N/A" for one frame.
    static QString stepText(int frames, float begin, float end, int fullSpan);

    VIntegerSliderEdit* horizontalFramesField() const { return hFramesEdit; }
    VIntegerSliderEdit* verticalFramesField() const { return vFramesEdit; }
    VDoubleSliderEdit* uBeginField() const { return uBeginEdit; }
    VDoubleSliderEdit* uEndField() const { return uEndEdit; }
    VDoubleSliderEdit* vBeginField() const { return vBeginEdit; }
    VDoubleSliderEdit* vEndField() const { return vEndEdit; }
    QGroupBox* angleGroup() const { return angleBox; }
    QLabel* imageCountLabel() const { return imageCount; }
    QLabel* horizontalStepLabel() const { return hStep; }
    QLabel* verticalStepLabel() const { return vStep; }
    QLabel* verticalStepCaption() const { return vStepCaption; }

  public slots:
    void horizontalFramesChanged();
    void verticalFramesChanged();
    void uAngleBeginChanged();
    void uAngleEndChanged();
    void vAngleBeginChanged();
    void vAngleEndChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    bool confirmAngle(const QString& text, const QString& detail, float angle, float begin, float end);
    void setStepping(bool on);

    VVRWizard* wizard;
    bool lockCameraOnLeave = false;
    VIntegerSliderEdit* hFramesEdit;
    VIntegerSliderEdit* vFramesEdit;
    VDoubleSliderEdit* uBeginEdit;
    VDoubleSliderEdit* uEndEdit;
    VDoubleSliderEdit* vBeginEdit;
    VDoubleSliderEdit* vEndEdit;
    QGroupBox* angleBox;
    QLabel* imageCount;
    QLabel* hStep;
    QLabel* vStep;
    QLabel* vStepCaption;
};
