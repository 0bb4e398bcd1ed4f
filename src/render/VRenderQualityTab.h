// The render dialog's Quality page: "Maximum time" (the progressive renderer for a time per
// frame), "Maximum samples" (for a sample count) or "Advanced control" (a setting per feature).
// Every control writes the render context's record at once through its setters; showing the
// page re-reads it, except while a final render runs.
#pragma once
#include "VRender_parm.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class VCheckBox;
class VContext;
class VDoubleSliderEdit;
class VIntegerSliderEdit;

class VRenderQualityTab : public QWidget
{
    Q_OBJECT

  public:
    enum Mode { MaximumTime = 0, MaximumSamples = 1, AdvancedControl = 2 };
    enum TimeBox { Hours = 0, Minutes = 1, Seconds = 2, Milliseconds = 3 };

    explicit VRenderQualityTab(VContext* context, QWidget* parent = nullptr);

    int qualityMode() const;
    int maximumSamples() const { return samplesForMode; }
    bool isMaximumTime() const { return qualityMode() == MaximumTime; }
    void setMaximumTimeEnabled(bool enabled);
    // The showing step: re-reads the record and the realtime settings and selects the mode.
    void refresh();
    // The render context has a new record (another scene): its sample count too.
    void rebind();

    QRadioButton* modeButton(int mode) const;
    QSpinBox* perFrameBox(int box) const { return perFrame[box]; }
    // Hours, minutes and seconds of the total duration.
    QSpinBox* totalBox(int box) const { return total[box]; }
    QWidget* timeArea() const { return timeWidgets; }
    QWidget* totalArea() const { return totalWidgets; }
    QWidget* samplesArea() const { return samplesWidgets; }
    QWidget* advancedArea() const { return advancedWidgets; }
    VIntegerSliderEdit* rayBounceEdit() const { return rayBounces; }
    VDoubleSliderEdit* shadowEdit() const { return shadow; }
    VDoubleSliderEdit* globalIlluminationEdit() const { return globalIllumination; }
    VDoubleSliderEdit* causticsEdit() const { return caustics; }
    VDoubleSliderEdit* dofEdit() const { return dof; }
    QCheckBox* cacheBox() const { return giCache; }

  protected slots:
    void radioClicked(int i);
    void timeChanged(int value);
    void rayBounceUpdated(int value, bool use_in_render_dialog);
    void shadowQualityUpdated(float value);
    void causticsUpdated(bool val);
    void checkGlobalIlluminationCache();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildTimeArea();
    QWidget* buildAdvancedArea();
    void connectContext();
    void readRealtimeSettings();
    // The "Global illumination" quality counts where the still gathers through the GI cache.
    void enableGlobalIlluminationQuality();
    void showPerFrame(float seconds);
    void showTotal(int seconds);
    void setTimeBoxes(QSpinBox* const* boxes, const int* values, int count);
    float perFrameSeconds() const;
    // The record of the next render, read where it is used (it changes with the scene).
    const VRender_parm& settings() const;
    // A control bound to `shown`, whose edits go on to the record's `field`.
    template <typename Control, typename T> Control* bound(Control* control, T VRender_parm::*field);

    VContext* context;
    // The values the bound controls show and edit: the record as last read.
    VRender_parm shown;
    int samplesForMode = 32;
    QButtonGroup* modes = nullptr;
    QSpinBox* perFrame[4] = {};
    QSpinBox* total[3] = {};
    QLabel* perFrameLabel = nullptr;
    QWidget* timeWidgets = nullptr;
    QWidget* totalWidgets = nullptr;
    QWidget* samplesWidgets = nullptr;
    QWidget* advancedWidgets = nullptr;
    VIntegerSliderEdit* modeSamples = nullptr;
    VIntegerSliderEdit* samples = nullptr;
    VIntegerSliderEdit* rayBounces = nullptr;
    VIntegerSliderEdit* antiAliasing = nullptr;
    VDoubleSliderEdit* shadow = nullptr;
    VDoubleSliderEdit* globalIllumination = nullptr;
    VDoubleSliderEdit* pixelBlur = nullptr;
    VDoubleSliderEdit* dof = nullptr;
    VDoubleSliderEdit* caustics = nullptr;
    VCheckBox* sharpShadows = nullptr;
    VCheckBox* sharperTextures = nullptr;
    QCheckBox* giCache = nullptr;
    // The scene gathers through the GI cache even with sharp shadows: photon GI, or the
    // realtime indirect trace level set to a bounce or more (as last read).
    bool sceneGathers = false;
};
