/*
 * Maps a float range onto integer slider steps and back. positionOf() finds the step for a value,
 * and onPositionChanged() turns a moved step into the float and emits.
 */
#include "VDoubleSlider.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int sliderSteps = 1000;
}

VDoubleSlider::VDoubleSlider(QWidget* parent, double min, double max, float* value)
    : QSlider(Qt::Horizontal, parent), m_value(value ? value : &m_ownValue), m_min(std::min(min, max)),
      m_max(std::max(min, max))
{
    // Qualified because this class's own setRange() hides the integer one and would change the
    // value range instead.
    QSlider::setRange(0, sliderSteps);
    connect(this, &QSlider::valueChanged, this, &VDoubleSlider::onPositionChanged);
    updateValue();
}

void VDoubleSlider::setRange(double min, double max)
{
    m_min = std::min(min, max);
    m_max = std::max(min, max);
    *m_value = float(std::clamp(double(*m_value), m_min, m_max));
    updateValue();
}

void VDoubleSlider::updateValue()
{
    // Without the block, 0.1234 in a range of 0 to 1 would land on step 123 and be written back as
    // 0.123.
    const QSignalBlocker block(this);
    setValue(positionOf(*m_value));
}

int VDoubleSlider::positionOf(double v) const
{
    if (!(m_max > m_min))
        return 0;
    const double t = (v - m_min) / (m_max - m_min);
    // NaN would pass through clamp, so it is sent to step 0 first.
    return int(std::lround(std::isfinite(t) ? std::clamp(t, 0.0, 1.0) * sliderSteps : 0.0));
}

void VDoubleSlider::onPositionChanged(int position)
{
    const float v = float(m_min + (m_max - m_min) * position / sliderSteps);
    if (v == *m_value)
        return;
    *m_value = v;
    emit valueUpdated();
}
