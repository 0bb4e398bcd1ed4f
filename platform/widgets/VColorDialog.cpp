/*
 * Embeds Qt's colour dialog and adds an optional temperature slider. The picker holds the only
 * copy of the current colour: the getter and setter go straight to it, and its change signal is
 * passed on as a VColor. The slider feeds the picker through applyTemperature(), but nothing flows
 * back, so picking a colour does not move the slider.
 */
#include "VColorDialog.h"

#include "VColor.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

VColorDialog::VColorDialog(const VColor& color, QWidget* parent, bool ownButtons, bool, bool)
    : QDialog(parent, ownButtons ? Qt::Dialog : Qt::Widget)
{
    setWindowTitle(tr("Select Color"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ownButtons ? 9 : 0, ownButtons ? 9 : 0, ownButtons ? 9 : 0,
                               ownButtons ? 9 : 0);

    m_picker = new QColorDialog(this);
    // A QColorDialog is a window by default; plain widget flags let it sit in the layout. The
    // native dialog is ruled out below because it cannot be embedded.
    m_picker->setWindowFlags(Qt::Widget);
    m_picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Set before the signal is connected at the end, so construction emits no
    // currentColorChanged(). getQColor() clamps to 0..1 and rounds to 8 bits.
    m_picker->setCurrentColor(color.getQColor());
    column->addWidget(m_picker);

    m_temperatureRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_temperatureRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Temperature"), m_temperatureRow));
    m_temperature = new QSlider(Qt::Horizontal, m_temperatureRow);
    m_temperature->setRange(1000, 12000);
    m_temperature->setSingleStep(100);
    m_temperature->setPageStep(500);
    // Must come before valueChanged is connected; otherwise this starting value would overwrite
    // the caller's colour in the picker.
    m_temperature->setValue(6600);
    row->addWidget(m_temperature, 1);
    m_temperatureText = new QLabel(m_temperatureRow);
    // Room for the longest text, so the slider does not change width as digits come and go.
    m_temperatureText->setMinimumWidth(m_temperatureText->fontMetrics().horizontalAdvance("12000 K"));
    row->addWidget(m_temperatureText);
    column->addWidget(m_temperatureRow);
    // Stays hidden until setShowColorTemperature(true).
    m_temperatureRow->hide();
    m_temperatureText->setText(QStringLiteral("%1 K").arg(m_temperature->value()));
    connect(m_temperature, &QSlider::valueChanged, this, &VColorDialog::applyTemperature);

    if (ownButtons) {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        column->addWidget(buttons);
    }
    connect(m_picker, &QColorDialog::currentColorChanged, this,
            [this](const QColor& c) { emit currentColorChanged(VColor(c)); });
}

VColor VColorDialog::currentColor() const
{
    return VColor(m_picker->currentColor());
}

void VColorDialog::setCurrentColor(const VColor& color)
{
    m_picker->setCurrentColor(color.getQColor());
}

void VColorDialog::setShowColorTemperature(bool show)
{
    m_temperatureRow->setVisible(show);
}

void VColorDialog::applyTemperature(int kelvin)
{
    m_temperatureText->setText(QStringLiteral("%1 K").arg(kelvin));
    // The picker reports the new colour itself, so the change reaches listeners by the same path
    // as a pick.
    m_picker->setCurrentColor(colorOfTemperature(kelvin));
}

QColor VColorDialog::colorOfTemperature(int kelvin)
{
    // A curve fit of the black-body colours in sRGB, good to a few units per channel.
    const double t = std::clamp(kelvin, 1000, 40000) / 100.0;
    double r, g, b;
    // Two fits meet at 6600 K. There t = 66 gives g of about 255.6, cut to 255, and b of about
    // 252.5, so the result is (255, 255, 253).
    if (t <= 66) {
        r = 255;
        g = 99.4708025861 * std::log(t) - 161.1195681661;
        // The fit falls to about 0 at t = 19, and at t = 10 (1000 K) the logarithm would have no
        // finite value.
        b = t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
    } else {
        r = 329.698727446 * std::pow(t - 60, -0.1332047592);
        g = 288.1221695283 * std::pow(t - 60, -0.0755148492);
        b = 255;
    }
    // The fits run past both ends of the range, so each channel is clamped before rounding.
    auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return QColor(channel(r), channel(g), channel(b));
}
