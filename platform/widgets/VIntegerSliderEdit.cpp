/*
 * Keeps a slider, a number field and an int in step. User input arrives in onSliderChanged() or
 * onEditingFinished(), which write the int, refresh the display and then signal; changes from code
 * go through showValue(), which is silent. The slider range limits only what the handle can reach,
 * while the typed range limits what user input may store. m_shownText holds the text last put in
 * the field, to tell an edit from a mere loss of focus.
 */
#include "VIntegerSliderEdit.h"

#include "VNumberText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

// A null value pointer binds the control to its own int; otherwise the caller's int must outlive
// it. Typed limits given in reverse are swapped.
VIntegerSliderEdit::VIntegerSliderEdit(const QString& label, int sliderMin, int sliderMax, int* value,
                                       int typedMin, int typedMax, QWidget* parent)
    : QWidget(parent), m_value(value ? value : &m_ownValue), m_sliderMin(sliderMin), m_sliderMax(sliderMax),
      m_typedMin(std::min(typedMin, typedMax)), m_typedMax(std::max(typedMin, typedMax))
{
    build(nullptr, label);
}

VIntegerSliderEdit::VIntegerSliderEdit(QWidget* labelWidget, int sliderMin, int sliderMax, int* value,
                                       int typedMin, int typedMax, QWidget* parent)
    : QWidget(parent), m_value(value ? value : &m_ownValue), m_sliderMin(sliderMin), m_sliderMax(sliderMax),
      m_typedMin(std::min(typedMin, typedMax)), m_typedMax(std::max(typedMin, typedMax))
{
    build(labelWidget, QString());
}

// Called once, by either constructor. With a caller's widget as label, m_label stays null and
// setLabel() does nothing.
void VIntegerSliderEdit::build(QWidget* labelWidget, const QString& label)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (labelWidget) {
        row->addWidget(labelWidget);
    } else {
        m_label = new QLabel(label, this);
        m_label->setMinimumWidth(70); // rows of slider edits line up their sliders
        m_label->setVisible(!label.isEmpty());
        row->addWidget(m_label);
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(std::min(m_sliderMin, m_sliderMax), std::max(m_sliderMin, m_sliderMax));
    row->addWidget(m_slider, 1);
    m_edit = new QLineEdit(this);
    m_edit->setFixedWidth(60);
    row->addWidget(m_edit);

    connect(m_slider, &QSlider::valueChanged, this, &VIntegerSliderEdit::onSliderChanged);
    connect(m_slider, &QSlider::sliderReleased, this, &VIntegerSliderEdit::onSliderReleased);
    connect(m_edit, &QLineEdit::editingFinished, this, &VIntegerSliderEdit::onEditingFinished);
    updateValue();
}

void VIntegerSliderEdit::setLabel(const QString& text)
{
    if (!m_label)
        return;
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

void VIntegerSliderEdit::setRanges(int sliderMin, int sliderMax, int typedMin, int typedMax)
{
    m_sliderMin = sliderMin;
    m_sliderMax = sliderMax;
    m_typedMin = std::min(typedMin, typedMax);
    m_typedMax = std::max(typedMin, typedMax);
    {
        // A narrower range can move the handle, and unblocked that would reach onSliderChanged()
        // and alter the caller's int.
        const QSignalBlocker block(m_slider);
        m_slider->setRange(std::min(m_sliderMin, m_sliderMax), std::max(m_sliderMin, m_sliderMax));
    }
    showValue();
}

void VIntegerSliderEdit::updateValue()
{
    showValue();
}

// Stores the value as given, without clamping to either range and without a signal.
void VIntegerSliderEdit::updateValue(int value)
{
    *m_value = value;
    showValue();
}

void VIntegerSliderEdit::showValue()
{
    {
        // With a slider of 0..100 and a value of 500 the handle rests at 100 while the field shows
        // 500; unblocked, the pinned 100 would be written back.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(*m_value); // pins at the nearer end when beyond the slider
    }
    m_shownText = VNumberText::formatInt(*m_value);
    m_edit->setText(m_shownText);
}

// Runs for each step of a drag and for single key, wheel or groove steps. A single step is
// finished at once, so sliderReleased() follows directly; in a drag it waits for
// onSliderReleased().
void VIntegerSliderEdit::onSliderChanged(int position)
{
    const int v = std::clamp(position, m_typedMin, m_typedMax);
    if (v == *m_value)
        return;
    *m_value = v;
    m_shownText = VNumberText::formatInt(v);
    m_edit->setText(m_shownText);
    emit valueUpdated();
    if (m_slider->isSliderDown())
        m_changedDuringDrag = true;
    else
        emit sliderReleased();
}

void VIntegerSliderEdit::onSliderReleased()
{
    // Picking up the handle and letting go without a change reports nothing.
    if (!m_changedDuringDrag)
        return;
    m_changedDuringDrag = false;
    emit sliderReleased();
}

void VIntegerSliderEdit::onEditingFinished()
{
    // A stored value outside the typed range thus survives a visit to the field; it is clamped
    // only once the text is edited.
    if (m_edit->text() == m_shownText)
        return;
    const std::optional<double> typed = VNumberText::parse(m_edit->text());
    if (!typed) {
        showValue();
        return;
    }
    // Clamping before rounding keeps the result within int: with limits 0..100, "12.6" gives 13
    // and "1e12" gives 100.
    const int v = int(std::lround(std::clamp(*typed, double(m_typedMin), double(m_typedMax))));
    if (v == *m_value) {
        showValue();
        return;
    }
    *m_value = v;
    showValue();
    emit valueUpdated();
    emit editUpdated();
}
