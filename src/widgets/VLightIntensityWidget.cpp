/*
 * Finds a light's float and boolean entries in a shader parameter list and builds a power editor
 * with a unit box for them. A change in either editor ends in valueUpdated(), the one signal an
 * owner has to watch.
 */
#include "VLightIntensityWidget.h"

#include "VDoubleSliderEdit.h"
#include "VParameterHints.h"
#include "base/tvk_types.h"
#include "tvkShader_edit_parm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QtGlobal>

VLightIntensityWidget::VLightIntensityWidget(const VShaderParameterList& parameters, QWidget* parent)
    : QWidget(parent)
{
    // Entries are told apart by type alone, so with several of one type the last wins. A null
    // entry or another type only logs a warning.
    for (const auto& entry : parameters) {
        tvkShader_edit_parm* parm = entry.second;
        if (parm && parm->type == tvkFLOAT)
            m_power = parm;
        else if (parm && parm->type == tvkBOOLEAN)
            m_lumen = parm;
        else
            qWarning("Warning: unknown parameter for the light intensity widget.");
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Qt compiles this assertion out of release builds, so the check below must still cope with a
    // missing entry.
    Q_ASSERT_X(m_power && m_lumen, "VLightIntensityWidget", "the power or the unit entry is missing");
    if (!m_power || !m_lumen) {
        // Nothing to bind to: an empty, disabled widget.
        setEnabled(false);
        return;
    }

    m_unit = new QComboBox;
    m_unit->addItem(tr("Watt"));
    m_unit->addItem(tr("Lumen"));
    m_unit->setCurrentIndex(*parameterInt(m_lumen) ? 1 : 0);
    // activated() comes only from a user's choice, so setting the index in code neither writes the
    // flag nor emits valueUpdated().
    connect(m_unit, &QComboBox::activated, this, &VLightIntensityWidget::lumenChanged);

    const VFloatHints hints = VFloatHints::parse(m_power->help);
    m_powerEdit =
        new VDoubleSliderEdit(tr("Power"), hints.sliderMin, hints.sliderMax, parameterFloat(m_power),
                              hints.lowest, hints.highest, nullptr, m_unit);
    connect(m_powerEdit, &VDoubleSliderEdit::valueUpdated, this, &VLightIntensityWidget::valueUpdated);
    layout->addWidget(m_powerEdit);
}

void VLightIntensityWidget::lumenChanged(int index)
{
    *parameterInt(m_lumen) = index == 1 ? 1 : 0;
    emit valueUpdated();
}
