/*
 * Edits a pair of scale factors with either one uniform slider or separate x and y sliders, and
 * shows one of the two parts at a time. The uniform slider and the x slider share m_x; a uniform
 * change derives m_y through m_ratio, which is taken anew at each flip and in setScale. Listeners
 * receive the real y, m_aspect times m_y.
 */
#include "VScaleWidget.h"

#include "VDoubleSliderEdit.h"
#include "VFlipLabel.h"

#include <QVBoxLayout>
#include <cmath>

namespace
{
const double kSliderMin = 0.0001;
const double kSliderMax = 5.0;
const float kLowest = 0.00001f;
const float kHighest = 3.4028235e38f;

bool near(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}
} // namespace

VScaleWidget::VScaleWidget(int width, int height, QWidget* parent)
    : QWidget(parent), m_aspect(static_cast<float>(height) / static_cast<float>(width))
{
    m_closedLabel = new VFlipLabel(tr("Scale:"));
    m_uniformEdit = new VDoubleSliderEdit(m_closedLabel, kSliderMin, kSliderMax, &m_x, kLowest, kHighest);
    m_uniformPart = m_uniformEdit;
    connect(m_uniformEdit, &VDoubleSliderEdit::valueUpdated, this, qOverload<>(&VScaleWidget::scaleUpdated));

    m_separatePart = new QWidget;
    auto* separateLayout = new QVBoxLayout(m_separatePart);
    separateLayout->setContentsMargins(0, 0, 0, 0);
    m_openLabel = new VFlipLabel(tr("Scale:"));
    m_openLabel->setOpen(true);
    m_xEdit = new VDoubleSliderEdit(QStringLiteral("X"), kSliderMin, kSliderMax, &m_x, kLowest, kHighest);
    m_yEdit = new VDoubleSliderEdit(QStringLiteral("Y"), kSliderMin, kSliderMax, &m_y, kLowest, kHighest);
    separateLayout->addWidget(m_openLabel);
    separateLayout->addWidget(m_xEdit);
    separateLayout->addWidget(m_yEdit);
    connect(m_xEdit, &VDoubleSliderEdit::valueUpdated, this, &VScaleWidget::xUpdated);
    connect(m_yEdit, &VDoubleSliderEdit::valueUpdated, this, &VScaleWidget::yUpdated);
    connect(m_openLabel, &VFlipLabel::clicked, this, &VScaleWidget::widgetClose);
    connect(m_closedLabel, &VFlipLabel::clicked, this, &VScaleWidget::widgetOpen);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_uniformPart);
    layout->addWidget(m_separatePart);
    m_separatePart->hide();
}

void VScaleWidget::refreshEditors()
{
    m_uniformEdit->updateValue();
    m_xEdit->updateValue();
    m_yEdit->updateValue();
}

void VScaleWidget::emitScale()
{
    emit scaleUpdated(m_x, m_aspect * m_y);
}

void VScaleWidget::scaleUpdated()
{
    // With a ratio of 0.5, moving x to 4 sets y to 2, so unequal factors keep their proportion.
    m_y = m_ratio * m_x;
    m_xEdit->updateValue();
    m_yEdit->updateValue();
    emitScale();
}

void VScaleWidget::xUpdated()
{
    m_uniformEdit->updateValue();
    emitScale();
}

void VScaleWidget::yUpdated()
{
    emitScale();
}

void VScaleWidget::widgetOpen()
{
    m_separatePart->show();
    m_uniformPart->hide();
    // Separate edits leave the ratio alone; it is caught up here and in widgetClose.
    m_ratio = m_y / m_x;
}

void VScaleWidget::widgetClose()
{
    m_separatePart->hide();
    m_uniformPart->show();
    m_ratio = m_y / m_x;
}

void VScaleWidget::setScale(float x, float y, bool, float aspect, bool)
{
    // For example, y 1 with aspect 0.5 gives 2.
    const float normalisedY = y / aspect;
    // Unchanged values leave the parts as they are, so setting the same scale again does not close
    // a part the user opened.
    if (near(x, m_x, 1e-6f) && near(normalisedY, m_y, 1e-6f) && near(aspect, m_aspect, 1e-6f))
        return;
    m_aspect = aspect;
    m_x = x;
    m_y = normalisedY;
    refreshEditors();
    const bool separate = std::fabs(m_x - m_y) > 1e-5f;
    m_separatePart->setVisible(separate);
    m_uniformPart->setVisible(!separate);
    m_ratio = m_y / m_x;
}

bool VScaleWidget::isNonUniform() const
{
    // Tells which part is open, not whether the values differ: after widgetClose it is false even
    // for unequal factors.
    return !m_separatePart->isHidden();
}
