/*
 * Keeps a slider, a number field and a float in agreement. Refreshes go through showValue(), while
 * user input arrives in onSliderChanged() or onEditingFinished(), which write the float before
 * emitting. positionOf() and valueAt() convert between steps and values over the current slider
 * range, which adaptSliderRange() may move when a value is typed or set by the caller. m_shownText
 * holds the text last put in the field, so a commit can tell whether the user changed it.
 */
#include "VDoubleSliderEdit.h"

#include "VNumberText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int editSliderSteps = 1000;
}

// A null value pointer selects the widget's own float; a caller's float must outlive the widget.
// The typed bounds may come in either order.
VDoubleSliderEdit::VDoubleSliderEdit(const QString& label, double sliderMin, double sliderMax, float* value,
                                     float typedMin, float typedMax, QWidget* parent, QWidget* companion)
    : QWidget(parent), m_value(value ? value : &m_ownValue), m_sliderMin(sliderMin), m_sliderMax(sliderMax),
      m_initialSliderMin(sliderMin), m_initialSliderMax(sliderMax), m_typedMin(std::min(typedMin, typedMax)),
      m_typedMax(std::max(typedMin, typedMax))
{
    build(nullptr, label, companion);
}

VDoubleSliderEdit::VDoubleSliderEdit(QWidget* labelWidget, double sliderMin, double sliderMax, float* value,
                                     float typedMin, float typedMax, QWidget* parent, QWidget* companion)
    : QWidget(parent), m_value(value ? value : &m_ownValue), m_sliderMin(sliderMin), m_sliderMax(sliderMax),
      m_initialSliderMin(sliderMin), m_initialSliderMax(sliderMax), m_typedMin(std::min(typedMin, typedMax)),
      m_typedMax(std::max(typedMin, typedMax))
{
    build(labelWidget, QString(), companion);
}

void VDoubleSliderEdit::build(QWidget* labelWidget, const QString& label, QWidget* companion)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (labelWidget) {
        // m_label stays null on this path, which makes setLabel() do nothing.
        row->addWidget(labelWidget);
    } else {
        m_label = new QLabel(label, this);
        m_label->setMinimumWidth(70); // rows of slider edits line up their sliders
        m_label->setVisible(!label.isEmpty());
        row->addWidget(m_label);
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, editSliderSteps);
    // A single step moves 1% of the slider range, a page step 10%.
    m_slider->setSingleStep(editSliderSteps / 100);
    m_slider->setPageStep(editSliderSteps / 10);
    row->addWidget(m_slider, 1);
    m_edit = new QLineEdit(this);
    m_edit->setFixedWidth(60);
    row->addWidget(m_edit);
    if (companion)
        row->addWidget(companion);

    connect(m_slider, &QSlider::valueChanged, this, &VDoubleSliderEdit::onSliderChanged);
    connect(m_slider, &QSlider::sliderReleased, this, &VDoubleSliderEdit::onSliderReleased);
    connect(m_edit, &QLineEdit::editingFinished, this, &VDoubleSliderEdit::onEditingFinished);
    // Fills both the slider and the field, so it has to come after they are created.
    updateValue();
}

void VDoubleSliderEdit::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 17);
    showValue();
}

void VDoubleSliderEdit::setDecimalsIsAbsolute(bool absolute)
{
    m_absoluteDecimals = absolute;
    showValue();
}

void VDoubleSliderEdit::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    showValue();
}

void VDoubleSliderEdit::setLabel(const QString& text)
{
    if (!m_label)
        return;
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

void VDoubleSliderEdit::updateValue()
{
    // The range is adapted before the position is computed; otherwise a value beyond the old range
    // would be drawn at the slider's end.
    adaptSliderRange(*m_value);
    showValue();
}

void VDoubleSliderEdit::updateValue(float value)
{
    *m_value = value;
    updateValue();
}

void VDoubleSliderEdit::adaptSliderRange(float v)
{
    // With an initial range of 0 to 10 that was extended to 25, a value of 5 brings back 0 to 10.
    // Without autoShrinkRange the wider range stays.
    if (autoShrinkRange && v >= m_initialSliderMin && v <= m_initialSliderMax) {
        m_sliderMin = m_initialSliderMin;
        m_sliderMax = m_initialSliderMax;
    }
    if (!autoExtendRange)
        return;
    // The new end must lie beyond the value: 20 gives 25, and -5 gives -4, where a factor of 1.25
    // would give -6.25 and leave the value outside.
    if (v > m_sliderMax)
        m_sliderMax = v > 0 ? v * 1.25 : v * 0.8;
    // Mirrors the case above: 5 gives 4 and -20 gives -25. A positive value keeps the minimum
    // positive, so a logarithmic slider stays logarithmic.
    if (v < m_sliderMin)
        m_sliderMin = v < 0 ? v * 1.25 : v * 0.8;
}

void VDoubleSliderEdit::showValue()
{
    {
        // Unblocked, setValue() would run onSliderChanged(), which would replace the float with
        // the value of the nearest step and emit.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(positionOf(*m_value));
    }
    m_shownText = VNumberText::format(*m_value, m_decimals, m_absoluteDecimals, m_suffix);
    m_edit->setText(m_shownText);
    // Text wider than the fixed field then shows its leading digits.
    m_edit->setCursorPosition(0);
}

bool VDoubleSliderEdit::usesLogScale() const
{
    // A logarithm needs a positive minimum, so other ranges fall back to linear mapping even with
    // logScale set.
    return logScale && m_sliderMin > 0 && m_sliderMax > m_sliderMin;
}

int VDoubleSliderEdit::positionOf(double v) const
{
    if (!(m_sliderMax > m_sliderMin))
        return 0;
    // On a logarithmic range of 1 to 100, the value 10 gives log 10 / log 100 = 0.5, step 500.
    // Raising v to the minimum keeps zero and negative values out of the logarithm.
    double t = usesLogScale()
                   ? std::log(std::max(v, m_sliderMin) / m_sliderMin) / std::log(m_sliderMax / m_sliderMin)
                   : (v - m_sliderMin) / (m_sliderMax - m_sliderMin);
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    return int(std::lround(t * editSliderSteps));
}

double VDoubleSliderEdit::valueAt(int position) const
{
    // The inverse of positionOf(): step 500 on that range gives 1 * 100^0.5 = 10.
    const double t = double(position) / editSliderSteps;
    if (usesLogScale())
        return m_sliderMin * std::pow(m_sliderMax / m_sliderMin, t);
    return m_sliderMin + t * (m_sliderMax - m_sliderMin);
}

void VDoubleSliderEdit::onSliderChanged(int position)
{
    // A slider value is held to the typed range too: some sliders start below the
    // smallest value the setting accepts.
    const float v = std::clamp(float(valueAt(position)), m_typedMin, m_typedMax);
    // Several steps can clamp to one value: with a slider from 0 to 10 and a typed minimum of 1,
    // steps 0 to 100 all give 1, and moving among them emits nothing.
    if (v == *m_value)
        return;
    *m_value = v;
    // The field is written directly, not through showValue(), which would move the slider to the
    // clamped value while the user is dragging it.
    m_shownText = VNumberText::format(v, m_decimals, m_absoluteDecimals, m_suffix);
    m_edit->setText(m_shownText);
    m_edit->setCursorPosition(0);
    emit valueUpdated();
    // Keyboard and wheel changes have no release to wait for, so they count as finished at once. A
    // drag is only marked here, and onSliderReleased() reports it.
    if (m_slider->isSliderDown())
        m_changedDuringDrag = true;
    else
        emit sliderReleased();
}

void VDoubleSliderEdit::onSliderReleased()
{
    // Pressing and releasing the handle without changing the value reports nothing.
    if (!m_changedDuringDrag)
        return;
    m_changedDuringDrag = false;
    emit sliderReleased();
}

void VDoubleSliderEdit::onEditingFinished()
{
    // Enter followed by a focus change commits the same text twice; and a shown text
    // is rounded, so re-reading it would change the value.
    if (m_edit->text() == m_shownText)
        return;
    const std::optional<double> typed = VNumberText::parse(m_edit->text(), m_suffix);
    if (!typed) {
        showValue();
        return;
    }
    const float v = float(std::clamp(*typed, double(m_typedMin), double(m_typedMax)));
    // The text may still differ from the value, for example after clamping, so it is rewritten
    // without a signal.
    if (v == *m_value) {
        showValue();
        return;
    }
    *m_value = v;
    adaptSliderRange(v);
    showValue();
    // Float, range and both widgets are already up to date here, so a handler reads the new state
    // and may call updateValue() itself.
    emit valueUpdated();
    emit editUpdated();
}
