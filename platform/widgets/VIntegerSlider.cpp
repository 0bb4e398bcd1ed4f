/*
 * Mirrors the slider's position into an int, the caller's or, for null, its own.
 */
#include "VIntegerSlider.h"

#include <QSignalBlocker>

VIntegerSlider::VIntegerSlider(QWidget* parent, int min, int max, int* value)
    : QSlider(Qt::Horizontal, parent), m_value(value ? value : &m_ownValue)
{
    // The range must come before the value, as the default range ends at 99, and before the
    // connection, as a clamp here would overwrite the int.
    setRange(min, max);
    updateValue();
    connect(this, &QSlider::valueChanged, this, [this](int v) { *m_value = v; });
}

void VIntegerSlider::singleStepDecrease()
{
    triggerAction(SliderSingleStepSub);
}

void VIntegerSlider::singleStepIncrease()
{
    triggerAction(SliderSingleStepAdd);
}

void VIntegerSlider::updateValue()
{
    {
        // Blocking also silences the handler that writes the int, so a clamped value is stored by
        // hand below: 25 in a range 0..10 becomes 10.
        const QSignalBlocker block(this);
        setValue(*m_value);
    }
    *m_value = value(); // a value beyond the range was clamped
}
