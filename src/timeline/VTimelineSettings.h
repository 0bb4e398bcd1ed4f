// The timeline settings dialog: the animation frame rate (kept by the renderer, the render-output
// record and the timeline context), the unit the timeline shows times in, and how long the
// animation preview lets each frame render (by time or by realtime frames; kept in the
// configuration). A rate that is empty, below 1 or above 120 is refused and the dialog stays
// open.
#pragma once
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class VContext;

class VTimelineSettings : public QDialog
{
    Q_OBJECT

  public:
    static constexpr double kMinimumFps = 1.0;
    static constexpr double kMaximumFps = 120.0;
    // Higher rates are taken only after a question.
    static constexpr double kQuestionedFps = 60.0;

    VTimelineSettings(VContext* context, QWidget* parent = nullptr);

    QComboBox* fpsBox() const { return fpsCombo; }
    QComboBox* unitBox() const { return unitCombo; }
    QDoubleSpinBox* secondsBox() const { return secondsSpin; }
    QSpinBox* samplesBox() const { return samplesSpin; }
    QButtonGroup* modeButtons() const { return modeGroup; }

  public slots:
    // 0 limits preview frames by time, any other id by realtime frames.
    void buttonClicked(int id);
    void accept() override;

  private:
    QWidget* makeTimelineGroup();
    QWidget* makePreviewGroup();
    // The rate typed, or nothing (after telling the user) when it cannot be taken.
    bool readFps(double& fps);
    void storeFps(double fps);

    VContext* context;
    QComboBox* fpsCombo = nullptr;
    QComboBox* unitCombo = nullptr;
    QDoubleSpinBox* secondsSpin = nullptr;
    QSpinBox* samplesSpin = nullptr;
    QButtonGroup* modeGroup = nullptr;
};
