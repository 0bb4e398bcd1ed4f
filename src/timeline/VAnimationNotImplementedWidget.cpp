/*
 * Shows a short notice in place of settings and, each time it appears, turns the wizard's Next
 * button into an enabled Finish, so that the user can leave from here.
 */
#include "VAnimationNotImplementedWidget.h"

#include "VAnimationWizard.h"

#include <QLabel>
#include <QVBoxLayout>

VAnimationNotImplementedWidget::VAnimationNotImplementedWidget(VAnimationWizardData* data, QWidget* parent)
    : QWidget(parent), data(data)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Not implemented yet")));
    layout->addStretch();
}

void VAnimationNotImplementedWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!data || !data->wizard)
        return;
    data->wizard->setNextEnabled(true);
    data->wizard->setNextIsFinish(true);
}
