// The turntable wizard's animation page, for the turntable that renders the scene's own
// animation: which time range is rendered (the whole animation or the work area), how many
// frames are taken from it, and whether the web viewer loops. The frame count sets the
// resulting frame rate of the timeline and of the next final render.
#pragma once
#include "VVRWizardBackNextInf.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class VIntegerSliderEdit;
class VVRWizard;

class VVRWizardAnimationPage : public QWidget, public VVRWizardBackNextInf
{
    Q_OBJECT

  public:
    explicit VVRWizardAnimationPage(VVRWizard* wizard);

    VIntegerSliderEdit* framesField() const { return framesEdit; }
    QRadioButton* entireDurationButton() const { return entireButton; }
    QRadioButton* workAreaRangeButton() const { return workAreaButton; }
    QCheckBox* loopBox() const { return loopCheck; }
    QLabel* rateLabel() const { return fpsLabel; }
    QLabel* lengthLabel() const { return durationLabel; }

  public slots:
    void onTimeRangeClicked(int id);
    void onFramesChanged();
    void onLoopChanged(int state);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The work area in seconds; an end of -1 is the timeline's end.
    void workArea(float& start, float& end) const;

    VVRWizard* wizard;
    float rangeDuration = 0.0f;
    VIntegerSliderEdit* framesEdit;
    QRadioButton* entireButton;
    QRadioButton* workAreaButton;
    QButtonGroup* rangeGroup;
    QCheckBox* loopCheck;
    QLabel* fpsLabel;
    QLabel* durationLabel;
};
