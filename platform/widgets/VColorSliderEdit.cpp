/*
 * Pairs a slider with a spin box for one colour channel. The slider holds the value: spin box
 * edits go to it, and its change signal updates the spin box and emits valueChanged(), so one edit
 * emits once. The base colour affects only the groove's gradient, never the value.
 */
#include "VColorSliderEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

// An unknown mode is clamped to the nearest end, so 7 acts as Value.
VColorSliderEdit::VColorSliderEdit(int mode, const QColor& baseColor, QWidget* parent)
    : QWidget(parent), m_mode(std::clamp(mode, int(Red), int(Value))), m_base(baseColor.toRgb())
{
    const int maximum = m_mode == Hue ? 360 : m_mode == Saturation ? 100 : 255;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->hide();
    row->addWidget(m_label);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, maximum);
    row->addWidget(m_slider, 1);
    m_spin = new QSpinBox(this);
    m_spin->setRange(0, maximum);
    // Typing 200 reports once when finished, not 2, 20 and 200 in turn.
    m_spin->setKeyboardTracking(false);
    row->addWidget(m_spin);

    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // Without the block the spin box would call back into the slider while the slider is still
        // reporting its change.
        const QSignalBlocker block(m_spin);
        m_spin->setValue(v);
        emit valueChanged(v);
    });
    connect(m_spin, &QSpinBox::valueChanged, m_slider, &QSlider::setValue);
    paintGroove();
}

int VColorSliderEdit::value() const
{
    return m_slider->value();
}

void VColorSliderEdit::setValue(int value)
{
    // The slider limits the value to its range and emits nothing if it is unchanged.
    m_slider->setValue(value);
}

void VColorSliderEdit::setBaseColor(const QColor& color)
{
    m_base = color.toRgb();
    paintGroove();
}

void VColorSliderEdit::setLabel(const QString& text)
{
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

QColor VColorSliderEdit::colorAt(int v) const
{
    QColor c = m_base;
    switch (m_mode) {
    case Red:
        c.setRed(v);
        break;
    case Green:
        c.setGreen(v);
        break;
    case Blue:
        c.setBlue(v);
        break;
    case Hue:
        // 360 wraps to 0 because fromHsv() takes hues up to 359; both ends of the groove are red.
        c = QColor::fromHsv(v % 360, 255, 255);
        break;
    case Saturation:
        // A grey base has hue -1; it is taken as 0, so the groove runs from white to red. A v of
        // 50 gives saturation 127.
        c = QColor::fromHsv(std::max(m_base.hsvHue(), 0), v * 255 / 100, 255);
        break;
    default:
        c = QColor::fromHsv(std::max(m_base.hsvHue(), 0), m_base.hsvSaturation(), v);
        break;
    }
    return c;
}

void VColorSliderEdit::paintGroove()
{
    // The gradient is the groove's style sheet, so the platform style still draws the handle.
    const int maximum = m_slider->maximum();
    // Hue needs a stop every 60 degrees, where the RGB blend changes direction; two stops would
    // both be red. The other channels are straight blends between their ends.
    const int stops = m_mode == Hue ? 6 : 1;
    QString gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0");
    for (int i = 0; i <= stops; ++i)
        gradient +=
            QStringLiteral(", stop:%1 %2").arg(double(i) / stops).arg(colorAt(maximum * i / stops).name());
    gradient += ')';
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 8px; border: 1px solid palette(mid);"
                       " background: %1; }"
                       "QSlider::handle:horizontal { width: 8px; margin: -4px 0;"
                       " background: palette(button); border: 1px solid palette(dark); }")
            .arg(gradient));
}
