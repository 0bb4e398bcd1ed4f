/*
 * Builds the adjustment controls and ties them to the params of one image view. The double edits
 * are handed the address of their parameter, while the colour sliders, the white point and the
 * bloom box go through slots that store the value and then signal. Both routes end in
 * effectParameterChanged, which tells listeners to read the params again. In the other direction,
 * updateEffectsGUI brings the controls in line after the params were changed elsewhere.
 */
#include "VEffectsPanel.h"

#include "VAccordionWidget.h"
#include "VColorSliderEdit.h"
#include "VColorWidget.h"
#include "VDoubleSliderEdit.h"
#include "VImageView.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <limits>

namespace
{

// The negative end of a range is written -kLargest, because numeric_limits<float>::min() is the
// smallest positive normal value, not the lowest one.
constexpr float kLargest = std::numeric_limits<float>::max();

QFrame* divider()
{
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("VDividerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The view must not be null and must outlive the panel, since its params are used without a check
// and the edits hold pointers into them. The groups are built first because the layout, the
// connections and setFloatPath all use their widgets.
VEffectsPanel::VEffectsPanel(VImageView* imageView, bool floatPath, QWidget* parent)
    : VDockWidget(tr("Adjustments"), parent), view(imageView)
{
    buildExposure();
    buildColor();
    buildEffects();

    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->addWidget(divider());
    layout->addWidget(exposureGroup);
    layout->addWidget(divider());
    layout->addWidget(colorGroup);
    layout->addWidget(divider());
    layout->addWidget(effectsGroup);
    layout->addWidget(divider());
    // The stretch takes up spare height, so the groups stay together at the top of a tall dock.
    layout->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    auto* contents = new QVBoxLayout(contentsWidget());
    contents->setContentsMargins(0, 0, 0, 0);
    contents->addWidget(scroll, 1);
    contentsWidget()->setMinimumWidth(200);

    // Connected straight to the signal: no slot here stores these values, as each edit has the
    // address of its own parameter. The connections come after the build functions have set the
    // sliders, so the starting values are not announced as changes.
    for (VDoubleSliderEdit* edit :
         {gammaEdit, brightnessEdit, bloomIntensityEdit, bloomRadiusEdit, bloomThresholdEdit, vignettingEdit})
        connect(edit, &VDoubleSliderEdit::valueUpdated, this, &VEffectsPanel::effectParameterChanged);
    connect(bloomCheck, &QCheckBox::stateChanged, this, &VEffectsPanel::bloomEffectToggle);
    connect(saturationSlider, &VColorSliderEdit::valueChanged, this, &VEffectsPanel::saturationValueChanged);
    connect(hueSlider, &VColorSliderEdit::valueChanged, this, &VEffectsPanel::hueValueChanged);
    connect(whitePointButton, qOverload<const QColor&>(&VColorWidget::colorUpdated), this,
            &VEffectsPanel::whitepointChanged);

    setFloatPath(floatPath);
    enableBloomEdits();
}

// Hiding a group leaves its params as they are, so the settings are still there when the float
// path returns.
void VEffectsPanel::setFloatPath(bool floatPath)
{
    // The 8-bit path applies gamma and brightness only.
    colorGroup->setHidden(!floatPath);
    effectsGroup->setHidden(!floatPath);
}

void VEffectsPanel::buildExposure()
{
    VOutputParams& p = view->params;
    exposureGroup = new VAccordionWidget(tr("Exposure"), QStringLiteral("VEffectsPanel.exposureGroup"));
    gammaEdit = new VDoubleSliderEdit(tr("Gamma"), 0.1, 10.0, &p.gamma, 0.0f, 10.0f);
    gammaEdit->setObjectName(QStringLiteral("EffectsGamma")); // found by the real-input tests
    brightnessEdit = new VDoubleSliderEdit(tr("Brightness"), 0.1, 2.0, &p.brightness, 0.0f, 10.0f);
    exposureGroup->addWidget(gammaEdit);
    exposureGroup->addWidget(brightnessEdit);
}

void VEffectsPanel::buildColor()
{
    colorGroup = new VAccordionWidget(tr("Color"), QStringLiteral("VEffectsPanel.colorGroup"));
    saturationSlider = new VColorSliderEdit(VColorSliderEdit::Saturation, QColor(255, 0, 0));
    saturationSlider->setLabel(tr("Saturation"));
    // The slider works in whole hundredths: a saturation of 1.25 is shown as 125, and
    // saturationValueChanged divides by the same 100. The two factors must be changed together,
    // here and in updateEffectsGUI.
    saturationSlider->setValue(qRound(view->params.saturation * 100.0f));
    hueSlider = new VColorSliderEdit(VColorSliderEdit::Hue, QColor(255, 0, 0));
    hueSlider->setLabel(tr("Hue"));
    // A hue of 1.0 is a full turn of 360 degrees, so 0.5 is shown as 180.
    hueSlider->setValue(qRound(view->params.hue * 360.0f));
    colorGroup->addWidget(saturationSlider);
    colorGroup->addWidget(hueSlider);

    whitePointButton = new VColorWidget(QSize(64, 24), QColor(255, 255, 255));
    whitePointButton->setToolTip(tr("Select white point"));
    auto* label = new QLabel(tr("&White point"));
    label->setBuddy(whitePointButton);
    auto* grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(whitePointButton, 0, 1);
    colorGroup->addLayout(grid);
}

void VEffectsPanel::buildEffects()
{
    VOutputParams& p = view->params;
    effectsGroup = new VAccordionWidget(tr("Effects"), QStringLiteral("VEffectsPanel.effectsGroup"));
    bloomCheck = new QCheckBox(tr("Bloom"));
    bloomCheck->setChecked(false);
    bloomIntensityEdit =
        new VDoubleSliderEdit(tr("Bloom Intensity"), 0.0, 1.0, &p.bloomIntensity, 0.0f, kLargest);
    bloomRadiusEdit = new VDoubleSliderEdit(tr("Bloom Radius"), 1.0, 20.0, &p.bloomRadius, 1.0f, 64.0f);
    bloomThresholdEdit =
        new VDoubleSliderEdit(tr("Bloom Threshold"), 0.0, 20.0, &p.bloomThreshold, 0.0f, kLargest);
    vignettingEdit =
        new VDoubleSliderEdit(tr("Vignetting Strength"), 0.0, 1.0, &p.vignetteIntensity, -kLargest, kLargest);
    effectsGroup->addWidget(bloomCheck);
    effectsGroup->addWidget(bloomIntensityEdit);
    effectsGroup->addWidget(bloomRadiusEdit);
    effectsGroup->addWidget(bloomThresholdEdit);
    effectsGroup->addWidget(vignettingEdit);
}

// Follows the parameter and not the check box, so bloomEnabled must be stored before this is
// called.
void VEffectsPanel::enableBloomEdits()
{
    const bool on = view->params.bloomEnabled;
    for (VDoubleSliderEdit* edit : {bloomIntensityEdit, bloomRadiusEdit, bloomThresholdEdit})
        edit->setEnabled(on);
}

// Stores the value before signalling, so that a listener that redraws at once reads the new one.
// The other slots keep the same order.
void VEffectsPanel::saturationValueChanged(int value)
{
    view->params.saturation = float(value) / 100.0f;
    emit effectParameterChanged();
}

void VEffectsPanel::hueValueChanged(int value)
{
    view->params.hue = float(value) / 360.0f;
    emit effectParameterChanged();
}

void VEffectsPanel::whitepointChanged(const QColor& color)
{
    view->params.whitePoint = color;
    emit effectParameterChanged();
}

// Takes the state from the box itself, so the integer sent by stateChanged is not needed.
void VEffectsPanel::bloomEffectToggle()
{
    view->params.bloomEnabled = bloomCheck->isChecked();
    enableBloomEdits();
    emit effectParameterChanged();
}

void VEffectsPanel::updateEffectsGUI()
{
    for (VDoubleSliderEdit* edit :
         {gammaEdit, brightnessEdit, bloomIntensityEdit, bloomRadiusEdit, bloomThresholdEdit, vignettingEdit})
        edit->updateValue();
    {
        // Showing the view's values must not write them back or announce a change.
        const QSignalBlocker blockCheck(bloomCheck);
        const QSignalBlocker blockSaturation(saturationSlider);
        const QSignalBlocker blockHue(hueSlider);
        bloomCheck->setChecked(view->params.bloomEnabled);
        // Rounding loses precision: a saturation of 0.123 is shown as 12, and without the blocker
        // the slot would store 0.12 in its place.
        saturationSlider->setValue(qRound(view->params.saturation * 100.0f));
        hueSlider->setValue(qRound(view->params.hue * 360.0f));
    }
    whitePointButton->setColor(view->params.whitePoint);
    // Needed here because the blocked check box does not reach bloomEffectToggle, which would
    // otherwise enable or disable the bloom edits.
    enableBloomEdits();
}
