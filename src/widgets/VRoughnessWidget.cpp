/*
 * Builds an editor over parameter entries that it points to and does not copy. The constructor
 * scans the list for one float and one integer entry, then makes a slider for the float and, when
 * there is an integer, a second part that the flip label shows or hides. In gloss mode the slider
 * works on m_gloss and roughnessUpdated converts each change back into the entry; otherwise the
 * slider gets the address of the entry's own value. Both ways end in valueUpdated.
 */
#include "VRoughnessWidget.h"

#include "VContextServices.h"
#include "VDoubleSliderEdit.h"
#include "VFlipLabel.h"
#include "VIntegerSliderEdit.h"
#include "VParameterHints.h"
#include "VSystemHelpers.h"
#include "defs/tvk_gloss.h"
#include "base/tvk_types.h"
#include "tvkShader_edit_parm.h"

#include <QVBoxLayout>

namespace
{
const float kGlossPower = 1.5f;
}

VRoughnessWidget::VRoughnessWidget(const VShaderParameterList& parameters, bool alwaysRoughness,
                                   QWidget* parent)
    : QWidget(parent), m_useGloss(VContextServices::current().configuration().useGlossInsteadOfRoughness)
{
    scan(parameters);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Q_ASSERT_X(m_roughness, "VRoughnessWidget", "the parameter list holds no float entry");
    if (!m_roughness) {
        // Nothing to edit: an empty, disabled widget rather than a dangling binding.
        setEnabled(false);
        return;
    }
    // The caller's alwaysRoughness overrules the configuration, so gloss needs both the setting
    // and a caller that allows it.
    m_glossMode = m_useGloss && !alwaysRoughness;
    buildMainEdit();
    if (m_integer)
        buildIntegerPart();
    else
        layout->addWidget(m_mainEdit);
}

// Picks the entries by type alone; with several floats or integers the last one visited wins.
// Boolean entries get no editor but are switched on here, so building the widget already writes to
// the parameters.
void VRoughnessWidget::scan(const VShaderParameterList& parameters)
{
    for (const auto& [name, entry] : parameters) {
        if (!entry)
            continue;
        if (entry->type == tvkFLOAT) {
            m_roughness = entry;
            m_title = name;
        } else if (entry->type == tvkINT) {
            m_integer = entry;
            m_integerTitle = name;
        } else if (entry->type == tvkBOOLEAN) {
            *parameterInt(entry) = 1;
        }
    }
}

QString VRoughnessWidget::glossTitle(const QString& roughnessName)
{
    // The comparison uses translated text, so the entry must carry its name in the current
    // language to get a specific title.
    if (roughnessName == API::tr("Metal Roughness"))
        return tr("Metal Gloss");
    if (roughnessName == API::tr("Clear-coat Roughness"))
        return tr("Clear-coat Gloss");
    return tr("Gloss");
}

void VRoughnessWidget::buildMainEdit()
{
    // The title has to change before the label or the edit is built from it.
    if (m_glossMode)
        m_title = glossTitle(m_title);
    QWidget* label = nullptr;
    if (m_integer) {
        m_flipLabel = new VFlipLabel(m_title);
        connect(m_flipLabel, &VFlipLabel::clicked, this, &VRoughnessWidget::widgetFlip);
        label = m_flipLabel;
    }
    if (m_glossMode) {
        // The entry is converted once here, so the slider opens on the current roughness.
        m_gloss = tvk_gloss_from_roughness(*parameterFloat(m_roughness), kGlossPower);
        m_mainEdit = label ? new VDoubleSliderEdit(label, 0.0, 100.0, &m_gloss, 0.0f, 100.0f)
                           : new VDoubleSliderEdit(m_title, 0.0, 100.0, &m_gloss, 0.0f, 100.0f);
        connect(m_mainEdit, &VDoubleSliderEdit::valueUpdated, this, &VRoughnessWidget::roughnessUpdated);
    } else {
        const VFloatHints hints = VFloatHints::parse(m_roughness->help);
        float* value = parameterFloat(m_roughness);
        m_mainEdit = label ? new VDoubleSliderEdit(label, hints.sliderMin, hints.sliderMax, value,
                                                   hints.lowest, hints.highest)
                           : new VDoubleSliderEdit(m_title, hints.sliderMin, hints.sliderMax, value,
                                                   hints.lowest, hints.highest);
        connect(m_mainEdit, &VDoubleSliderEdit::valueUpdated, this, &VRoughnessWidget::valueUpdated);
    }
}

void VRoughnessWidget::buildIntegerPart()
{
    m_mainPart = new QWidget;
    auto* mainLayout = new QVBoxLayout(m_mainPart);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_mainEdit);

    const VIntegerHints hints = VIntegerHints::parse(m_integer->help);
    m_integerPart = new QWidget;
    auto* integerLayout = new QVBoxLayout(m_integerPart);
    integerLayout->setContentsMargins(0, 0, 0, 0);
    m_integerEdit = new VIntegerSliderEdit(m_integerTitle, hints.sliderMin, hints.sliderMax,
                                           parameterInt(m_integer), hints.lowest, hints.highest);
    integerLayout->addWidget(m_integerEdit);
    connect(m_integerEdit, &VIntegerSliderEdit::valueUpdated, this, &VRoughnessWidget::valueUpdated);
    // Hidden before it joins the layout, so the integer starts folded away and the first click
    // opens it.
    m_integerPart->hide();

    layout()->addWidget(m_mainPart);
    layout()->addWidget(m_integerPart);
}

void VRoughnessWidget::roughnessUpdated()
{
    *parameterFloat(m_roughness) = tvk_roughness_from_gloss(m_gloss, kGlossPower);
    emit valueUpdated();
}

void VRoughnessWidget::widgetFlip()
{
    if (!m_integerPart || !m_flipLabel)
        return;
    // isHidden reads the part's own flag; isVisible would also be false while a parent is not
    // shown.
    const bool show = m_integerPart->isHidden();
    m_integerPart->setVisible(show);
    m_flipLabel->setOpen(show);
}
