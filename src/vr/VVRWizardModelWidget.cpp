#include "VVRWizardModelWidget.h"

#include "VContext.h"
#include "VVRRotationCenterWidget.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QLabel>
#include <QVBoxLayout>

VVRWizardModelWidget::VVRWizardModelWidget(VVRWizard* wizard)
    : wizard(wizard), centerWidget(new VVRRotationCenterWidget(wizard->applicationContext(), this))
{
    auto* label = new QLabel(tr("Pick VistrelVR rotation center"), this);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(centerWidget);
    layout->addStretch();
    connect(centerWidget, &VVRRotationCenterWidget::rotationCenterMode, this,
            &VVRWizardModelWidget::rotationCenterMode);
    connect(centerWidget, &VVRRotationCenterWidget::selectedNodeId, this,
            &VVRWizardModelWidget::selectedNodeId);
    connect(centerWidget, &VVRRotationCenterWidget::complete, this, &VVRWizardModelWidget::complete);
}

void VVRWizardModelWidget::rotationCenterMode(int id)
{
    wizard->settings().vrCenterType = id;
}

void VVRWizardModelWidget::selectedNodeId(int id)
{
    wizard->settings().centerNodeId = id;
}

void VVRWizardModelWidget::complete(bool done)
{
    wizard->setNextEnabled(done);
}

void VVRWizardModelWidget::sceneUpdated()
{
    centerWidget->populate(wizard->settings().centerNodeId);
}

void VVRWizardModelWidget::showEvent(QShowEvent* event)
{
    wizard->setHeading(tr("Pick VistrelVR rotation center"));
    const VVRSettings& vr = wizard->settings();
    // The page follows the scene from its first showing on: the scene it finds then is the
    // first it lists, with the stored centre node preselected.
    if (!followsScene) {
        followsScene = true;
        connect(wizard->applicationContext(), &VContext::sceneUpdated, this,
                &VVRWizardModelWidget::sceneUpdated);
        centerWidget->populate(vr.centerNodeId);
    }
    // A centre the user chose is framed again unless the camera was set by hand since.
    centerWidget->setCenterType(vr.vrCenterType, vr.cameraSettingsChanged);
    if (vr.vrCenterType == VVRSettings::NoCenter)
        wizard->setNextEnabled(false);
    else if (vr.cameraSettingsChanged)
        // Not applied again, the stored choice still stands.
        wizard->setNextEnabled(vr.vrCenterType != VVRSettings::CustomCenter || centerWidget->chosenNode());
    QWidget::showEvent(event);
}

void VVRWizardModelWidget::hideEvent(QHideEvent* event)
{
    wizard->applicationContext()->setRotationCentrePicking(false);
    QWidget::hideEvent(event);
}
