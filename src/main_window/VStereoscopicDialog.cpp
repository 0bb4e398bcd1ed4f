/*
 * Builds a dialog around three settings and carries them two ways: a change of the rendering box
 * or the eye distance goes straight to the render context through stereoUpdated, while the
 * configuration is written when the dialog closes. The member eyeDistance links the slider, which
 * gets its address, with the handlers, which read it. The configuration and the render context may
 * each be null; the steps that need them are then skipped.
 */
#include "VStereoscopicDialog.h"

#include "VConfigurationContext.h"
#include "VDoubleSliderEdit.h"
#include "VPromptService.h"
#include "VRenderContext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

VStereoscopicDialog::VStereoscopicDialog(VConfigurationContext* configuration, VRenderContext* render,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      configuration(configuration), render(render)
{
    setWindowTitle(tr("Vistrel Stereoscopic Settings"));
    // Set before the slider is built, which is handed the address of eyeDistance. The second copy
    // keeps the starting value for reject. Without a configuration both are 0.1.
    eyeDistance = eyeDistanceAtOpening = configuration ? configuration->stereoEyeDistance : 0.1f;

    rendering = new QCheckBox(tr("Stereoscopic rendering"));
    rendering->setChecked(configuration && configuration->stereoRendering);
    slider = new VDoubleSliderEdit(tr("Eye distance"), 0.0, 1.0, &eyeDistance, 0.0f, 1.0f);

    mode = new QGroupBox(tr("Enable Stereoscopic Mode"), this);
    mode->setCheckable(true);
    mode->setChecked(configuration && configuration->stereoModeEnable);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(rendering);
    modeLayout->addWidget(slider);

    // The realtime view cannot show stereo in this build; screenshots can.
    note = new QLabel(tr("This build shows the realtime view in one eye (the left); a screenshot holds both "
                         "eyes side by side."),
                      this);
    note->setWordWrap(true);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);

    connect(mode, &QGroupBox::clicked, this, &VStereoscopicDialog::stereoClicked);
    connect(slider, &VDoubleSliderEdit::valueUpdated, this, &VStereoscopicDialog::stereoUpdated);
    connect(rendering, &QCheckBox::clicked, this, &VStereoscopicDialog::stereoUpdated);
    connect(buttons, &QDialogButtonBox::accepted, this, &VStereoscopicDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VStereoscopicDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mode);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

void VStereoscopicDialog::stereoUpdated()
{
    if (render)
        render->setStereo(rendering->isChecked(), eyeDistance);
}

void VStereoscopicDialog::stereoClicked()
{
    if (!mode->isChecked()) {
        rendering->setChecked(false);
        // setChecked emits no clicked signal, so without this call the render context would not
        // hear that stereo rendering went off.
        stereoUpdated();
        return;
    }
    VPromptService::information(tr("Please restart Vistrel to enable stereoscopic rendering."), this,
                                tr("Restart Vistrel"));
}

void VStereoscopicDialog::accept()
{
    if (configuration) {
        configuration->set(&VConfigurationContext::stereoModeEnable, mode->isChecked());
        configuration->set(&VConfigurationContext::stereoRendering, rendering->isChecked());
        configuration->set(&VConfigurationContext::stereoEyeDistance, eyeDistance);
    }
    QDialog::accept();
}

void VStereoscopicDialog::reject()
{
    // The distance read by the constructor goes back into the configuration. The other two
    // settings need no such step, as only accept writes them.
    if (configuration)
        configuration->set(&VConfigurationContext::stereoEyeDistance, eyeDistanceAtOpening);
    QDialog::reject();
}
