/*
 * Keeps one properties panel as a wizard page: each time the page is shown it passes the panel the
 * animation the shared data holds at that moment, and turns the wizard's next button into Finish.
 */
#include "VAnimationPropertiesWidget.h"

#include "VAnimationProperties.h"
#include "VAnimationWizard.h"

#include <QVBoxLayout>

VAnimationPropertiesWidget::VAnimationPropertiesWidget(VAnimationWizardData* data, QWidget* parent)
    : QWidget(parent), data(data), panel(new VAnimationProperties(data ? data->context : nullptr))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

void VAnimationPropertiesWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!data || !data->wizard)
        return;
    panel->setAnimationNode(data->animation);
    data->wizard->setNextIsFinish(true);
    data->wizard->setHeading(tr("Animation Properties"));
}
