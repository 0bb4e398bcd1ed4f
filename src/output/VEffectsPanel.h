// The output window's dock of display adjustments: exposure (gamma, brightness), colour
// (saturation, hue, white point) and effects (bloom, vignetting). It edits the view's
// parameters in place and announces every change.
#pragma once
#include "VDockWidget.h"

#include <QColor>

class QCheckBox;
class VAccordionWidget;
class VColorSliderEdit;
class VColorWidget;
class VDoubleSliderEdit;
class VImageView;

class VEffectsPanel : public VDockWidget
{
    Q_OBJECT

  public:
    // floatPath false: the view applies gamma and brightness only, so only they are offered.
    VEffectsPanel(VImageView* view, bool floatPath, QWidget* parent = nullptr);
    // Offers the colour and effects groups only on the float path.
    void setFloatPath(bool floatPath);

    VAccordionWidget* exposureGroup = nullptr;
    VAccordionWidget* colorGroup = nullptr;
    VAccordionWidget* effectsGroup = nullptr;
    VDoubleSliderEdit* gammaEdit = nullptr;
    VDoubleSliderEdit* brightnessEdit = nullptr;
    VDoubleSliderEdit* bloomIntensityEdit = nullptr;
    VDoubleSliderEdit* bloomRadiusEdit = nullptr;
    VDoubleSliderEdit* bloomThresholdEdit = nullptr;
    VDoubleSliderEdit* vignettingEdit = nullptr;
    VColorSliderEdit* saturationSlider = nullptr;
    VColorSliderEdit* hueSlider = nullptr;
    QCheckBox* bloomCheck = nullptr;
    VColorWidget* whitePointButton = nullptr;

  public slots:
    void updateEffectsGUI();
    void saturationValueChanged(int value);
    void hueValueChanged(int value);
    void whitepointChanged(const QColor& color);
    void bloomEffectToggle();

  signals:
    void effectParameterChanged();

  private:
    void buildExposure();
    void buildColor();
    void buildEffects();
    void enableBloomEdits();

    VImageView* view;
};
