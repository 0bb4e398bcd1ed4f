/*
 * Keeps four sliders and the realtime camera in step in both directions. The sliders edit the
 * page's own copies of the camera values; a slot then pushes the edited copy to the camera and
 * marks the camera settings as changed. In the other direction the camera's cameraUpdated signal
 * runs onCurrentCameraChanged, which copies the values back and refreshes the sliders. Showing and
 * hiding the page also switch the composition grid on and off.
 */
#include "VVRWizardCameraPage.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

VVRWizardCameraPage::VVRWizardCameraPage(VVRWizard* wizard) : wizard(wizard)
{
    // The copies are filled before the sliders are built on their addresses. Without a camera they
    // stay at 0 and the signal connection below is left out.
    VCameraContext* camera = wizard->applicationContext()->camera();
    if (camera) {
        distance = camera->distance();
        azimuth = camera->azimuth();
        inclination = camera->inclination();
        focalLength = camera->focalLength();
    }
    distanceEdit = new VDoubleSliderEdit(tr("Distance (Dolly)"), 0.01, 100.0, &distance, 0.01f,
                                         std::numeric_limits<float>::max(), this);
    distanceEdit->setObjectName(QStringLiteral("TurntableDistance"));
    azimuthEdit =
        new VDoubleSliderEdit(tr("Azimuth (Orbit)"), -180.0, 180.0, &azimuth, -180.0f, 180.0f, this);
    inclinationEdit =
        new VDoubleSliderEdit(tr("Inclination (Elevation)"), -89.9, 89.9, &inclination, -89.9f, 89.9f, this);
    perspectiveEdit = new VDoubleSliderEdit(tr("Perspective"), 0.0, 180.0, &focalLength, 0.0f, 180.0f, this);
    gridCombo = new QComboBox(this);
    // The number is the grid kind handed to the context and does not follow the list order: Halves
    // is entry 1 but kind 3. Code must therefore go through the item data and not the index.
    const std::pair<QString, int> grids[] = {
        {tr("None"), 0}, {tr("Halves"), 3}, {tr("Thirds"), 2}, {tr("Quarters"), 1}};
    for (const auto& [text, code] : grids)
        gridCombo->addItem(text, code);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* field : {distanceEdit, azimuthEdit, inclinationEdit, perspectiveEdit})
        layout->addWidget(static_cast<QWidget*>(field));
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(new QLabel(tr("Grid"), this));
    gridRow->addWidget(gridCombo);
    gridRow->addStretch();
    layout->addLayout(gridRow);

    connect(distanceEdit, &VDoubleSliderEdit::valueUpdated, this, &VVRWizardCameraPage::distanceChanged);
    connect(azimuthEdit, &VDoubleSliderEdit::valueUpdated, this, &VVRWizardCameraPage::azimuthChanged);
    connect(inclinationEdit, &VDoubleSliderEdit::valueUpdated, this,
            &VVRWizardCameraPage::inclinationChanged);
    connect(perspectiveEdit, &VDoubleSliderEdit::valueUpdated, this,
            &VVRWizardCameraPage::perspectiveChanged);
    connect(gridCombo, &QComboBox::activated, this, &VVRWizardCameraPage::gridActivated);
    if (camera)
        connect(camera, &VCameraContext::cameraUpdated, this, &VVRWizardCameraPage::onCurrentCameraChanged);
}

// Raises the flag for the edit slots and for onCurrentCameraChanged; this page does not lower it
// again.
void VVRWizardCameraPage::markCameraChanged()
{
    wizard->settings().cameraSettingsChanged = true;
}

void VVRWizardCameraPage::distanceChanged()
{
    // The slider has already written distance, so an update the camera sends during this call
    // finds no difference in onCurrentCameraChanged. The explicit mark below is what records the
    // edit.
    if (VCameraContext* camera = wizard->applicationContext()->camera())
        camera->setDistance(distance, false);
    markCameraChanged();
}

void VVRWizardCameraPage::azimuthChanged()
{
    if (VCameraContext* camera = wizard->applicationContext()->camera())
        camera->setAzimuth(azimuth);
    markCameraChanged();
}

void VVRWizardCameraPage::inclinationChanged()
{
    if (VCameraContext* camera = wizard->applicationContext()->camera())
        camera->setInclination(inclination);
    markCameraChanged();
}

void VVRWizardCameraPage::perspectiveChanged()
{
    if (VCameraContext* camera = wizard->applicationContext()->camera())
        camera->setFocalLengthKeepFraming(focalLength);
    markCameraChanged();
}

void VVRWizardCameraPage::gridActivated(int index)
{
    wizard->applicationContext()->setCameraGridKind(gridCombo->itemData(index).toInt());
}

// Runs on the camera's signal even while the page is hidden, so a dolly made on another page is
// noticed as well.
void VVRWizardCameraPage::onCurrentCameraChanged()
{
    VCameraContext* camera = wizard->applicationContext()->camera();
    if (!camera)
        return;
    // A dolly or a framing changes the distance; an orbit alone does not count.
    if (std::fabs(distance - camera->distance()) > 1e-4f)
        markCameraChanged();
    // Copied after the comparison above, which needs the old distance. A move from 5.0 to 5.2 sets
    // the mark; an orbit from azimuth 10 to 40 at the same distance just refreshes the sliders.
    distance = camera->distance();
    azimuth = camera->azimuth();
    inclination = camera->inclination();
    focalLength = camera->focalLength();
    for (VDoubleSliderEdit* field : {distanceEdit, azimuthEdit, inclinationEdit, perspectiveEdit})
        field->updateValue();
}

void VVRWizardCameraPage::showEvent(QShowEvent* event)
{
    wizard->setHeading(tr("Pick Initial VistrelVR View"));
    onCurrentCameraChanged();
    // hideEvent took the grid away while the combo box kept its choice, so the choice is applied
    // again here.
    wizard->applicationContext()->setCameraGridKind(gridCombo->currentData().toInt());
    QWidget::showEvent(event);
}

void VVRWizardCameraPage::hideEvent(QHideEvent* event)
{
    wizard->applicationContext()->setCameraGridKind(0);
    QWidget::hideEvent(event);
}

bool VVRWizardCameraPage::onNext()
{
    VVRSettings& vr = wizard->settings();
    VCameraContext* camera = wizard->applicationContext()->camera();
    // A turntable stays at one height, so the vertical range shrinks to the camera's inclination:
    // at 20 degrees both ends become 20. The other kinds keep their range.
    if (vr.vrType == VVRSettings::Turntable && camera) {
        vr.vAngleBegin = camera->inclination();
        vr.vAngleEnd = camera->inclination();
    }
    return true;
}
