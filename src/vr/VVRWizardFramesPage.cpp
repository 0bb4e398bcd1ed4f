/*
 * Edits the frame counts and angle ranges in the turntable settings and previews them on the
 * realtime camera. Showing the page refreshes the fields, starts the preview and puts up its
 * message; hiding it undoes both. A changed frame count restarts the preview, and a changed angle
 * pushes the other end of its range along when the two would cross. Before going on, onNext asks
 * about a camera outside the ranges, and lockCameraOnLeave carries its decision to lock the camera
 * through to the hide event.
 */
#include "VVRWizardFramesPage.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"
#include "VPromptService.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// The overlay message that reads "VistrelVR Preview".
constexpr int kPreviewMessage = 4;

QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

VVRWizardFramesPage::VVRWizardFramesPage(VVRWizard* wizard) : wizard(wizard)
{
    // The fields below hold addresses inside these settings, so an edit takes effect at once and
    // the settings object must outlive the page.
    VVRSettings& vr = wizard->settings();
    auto* smoothness = new QGroupBox(tr("Smoothness Control"), this);
    hFramesEdit = new VIntegerSliderEdit(tr("Horizontal Frames"), 1, 36, &vr.hFrames, 1, 360, smoothness);
    vFramesEdit = new VIntegerSliderEdit(tr("Vertical Frames"), 1, 36, &vr.vFrames, 1, 360, smoothness);
    imageCount = valueLabel(smoothness);
    hStep = valueLabel(smoothness);
    vStep = valueLabel(smoothness);
    // Kept as a member, unlike the other captions, because showEvent hides it together with its
    // value for a turntable.
    vStepCaption = new QLabel(tr("Vertical angle increments"), smoothness);
    hFramesEdit->setObjectName(QStringLiteral("TurntableHorizontalFrames"));
    imageCount->setObjectName(QStringLiteral("TurntableImageCount"));
    hStep->setObjectName(QStringLiteral("TurntableHorizontalStep"));
    auto* smoothLayout = new QGridLayout(smoothness);
    smoothLayout->addWidget(hFramesEdit, 0, 0, 1, 2);
    smoothLayout->addWidget(vFramesEdit, 1, 0, 1, 2);
    smoothLayout->addWidget(new QLabel(tr("Number of images to be rendered"), smoothness), 2, 0);
    smoothLayout->addWidget(imageCount, 2, 1);
    smoothLayout->addWidget(new QLabel(tr("Horizontal angle increments"), smoothness), 3, 0);
    smoothLayout->addWidget(hStep, 3, 1);
    smoothLayout->addWidget(vStepCaption, 4, 0);
    smoothLayout->addWidget(vStep, 4, 1);

    angleBox = new QGroupBox(tr("Angle Control"), this);
    uBeginEdit = new VDoubleSliderEdit(tr("Horizontal Angle Begin"), -180.0, 180.0, &vr.uAngleBegin,
                                       -180000.0f, 180000.0f, angleBox);
    uEndEdit = new VDoubleSliderEdit(tr("Horizontal Angle End"), -180.0, 180.0, &vr.uAngleEnd, -180000.0f,
                                     180000.0f, angleBox);
    vBeginEdit = new VDoubleSliderEdit(tr("Vertical Angle Begin"), -90.0, 270.0, &vr.vAngleBegin, -90000.0f,
                                       270000.0f, angleBox);
    vEndEdit = new VDoubleSliderEdit(tr("Vertical Angle End"), -90.0, 90.0, &vr.vAngleEnd, -90000.0f,
                                     270000.0f, angleBox);
    auto* angleLayout = new QVBoxLayout(angleBox);
    for (VDoubleSliderEdit* field : {uBeginEdit, uEndEdit, vBeginEdit, vEndEdit})
        angleLayout->addWidget(field);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(smoothness);
    layout->addWidget(angleBox);
    layout->addStretch();

    connect(hFramesEdit, &VIntegerSliderEdit::valueUpdated, this,
            &VVRWizardFramesPage::horizontalFramesChanged);
    connect(vFramesEdit, &VIntegerSliderEdit::valueUpdated, this,
            &VVRWizardFramesPage::verticalFramesChanged);
    connect(uBeginEdit, &VDoubleSliderEdit::valueUpdated, this, &VVRWizardFramesPage::uAngleBeginChanged);
    connect(uEndEdit, &VDoubleSliderEdit::valueUpdated, this, &VVRWizardFramesPage::uAngleEndChanged);
    connect(vBeginEdit, &VDoubleSliderEdit::valueUpdated, this, &VVRWizardFramesPage::vAngleBeginChanged);
    connect(vEndEdit, &VDoubleSliderEdit::valueUpdated, this, &VVRWizardFramesPage::vAngleEndChanged);
}

QString VVRWizardFramesPage::stepText(int frames, float begin, float end, int fullSpan)
{
    // Also keeps the divisor below from becoming zero.
    if (frames <= 1)
        return QStringLiteral("N/A");
    const float span = end - begin;
    // From -180 to 180, 36 frames give 360 / 36 = 10.0, while 10 frames from 0 to 90 give 90 / 9 =
    // 10.0. The cast drops the fraction, so a span of 360.5 still counts as a full turn.
    const int divisor = int(std::fabs(span)) == fullSpan ? frames : frames - 1;
    return QString::number(double(span / float(divisor)), 'f', 1);
}

void VVRWizardFramesPage::updateLabels()
{
    const VVRSettings& vr = wizard->settings();
    imageCount->setText(QString::number(vr.hFrames * vr.vFrames));
    hStep->setText(stepText(vr.hFrames, vr.uAngleBegin, vr.uAngleEnd, 360));
    vStep->setText(stepText(vr.vFrames, vr.vAngleBegin, vr.vAngleEnd, 180));
}

void VVRWizardFramesPage::setStepping(bool on)
{
    const VVRSettings& vr = wizard->settings();
    // The vertical count goes in as the gaps between rows and the horizontal one as the full
    // number of frames: a grid of 36 by 10 passes 36 and 9. The comparison leaves one degree of
    // slack, so a vertical begin of -0.5 still passes true and -5 passes false.
    if (VCameraContext* camera = wizard->applicationContext()->camera())
        camera->setVRStepping(on, vr.vAngleBegin >= -1.0f, vr.vFrames - 1, vr.hFrames);
}

// The view is stored before stepping begins, so that stopPreview can bring back the one from
// before the preview. The camera is unlocked because the user is meant to orbit it here.
void VVRWizardFramesPage::startPreview()
{
    lockCameraOnLeave = false;
    if (VCameraContext* camera = wizard->applicationContext()->camera()) {
        camera->storeView();
        camera->setLocked(false);
    }
    setStepping(true);
}

// Undoes startPreview in reverse: stepping off first, then the stored view, then the lock. Leaving
// by a button runs it twice, once from the page's answer to the wizard and again from hideEvent.
// The lock is therefore read from a member, so that the second run repeats the first one's choice.
void VVRWizardFramesPage::stopPreview()
{
    setStepping(false);
    if (VCameraContext* camera = wizard->applicationContext()->camera()) {
        camera->restoreView();
        camera->setLocked(lockCameraOnLeave);
    }
}

void VVRWizardFramesPage::showEvent(QShowEvent* event)
{
    wizard->setHeading(tr("Set VistrelVR Smoothness"));
    const int type = wizard->settings().vrType;
    const bool turntable = type == VVRSettings::Turntable;
    vFramesEdit->setVisible(!turntable);
    vStep->setVisible(!turntable);
    vStepCaption->setVisible(!turntable);
    angleBox->setVisible(type == VVRSettings::Custom);
    // Other pages write the same settings, such as the animation page with hFrames and the camera
    // page with the vertical angles, so the fields are read afresh before the labels and the
    // preview use the values.
    for (VIntegerSliderEdit* field : {hFramesEdit, vFramesEdit})
        field->updateValue();
    for (VDoubleSliderEdit* field : {uBeginEdit, uEndEdit, vBeginEdit, vEndEdit})
        field->updateValue();
    updateLabels();
    startPreview();
    wizard->applicationContext()->setDropHint(kPreviewMessage);
    QWidget::showEvent(event);
}

void VVRWizardFramesPage::hideEvent(QHideEvent* event)
{
    wizard->applicationContext()->setDropHint(0);
    stopPreview();
    QWidget::hideEvent(event);
}

void VVRWizardFramesPage::horizontalFramesChanged()
{
    updateLabels();
    // The camera receives the counts when stepping is switched on, so a new count needs a restart.
    // Stopping first restores the stored view, which startPreview then stores again; otherwise the
    // orbit made in the preview would become the stored view.
    stopPreview();
    startPreview();
    // A single frame has no range to spread over. The angle fields are just disabled; their values
    // stay in the settings.
    const bool angles = wizard->settings().hFrames > 1;
    uBeginEdit->setEnabled(angles);
    uEndEdit->setEnabled(angles);
}

void VVRWizardFramesPage::verticalFramesChanged()
{
    updateLabels();
    stopPreview();
    startPreview();
    const bool angles = wizard->settings().vFrames > 1;
    vBeginEdit->setEnabled(angles);
    vEndEdit->setEnabled(angles);
}

void VVRWizardFramesPage::uAngleBeginChanged()
{
    VVRSettings& vr = wizard->settings();
    // Equal ends are allowed. With an end of 20, a begin of 50 moves the end to 51; a begin of
    // 179.5 would need 180.5, so the pair becomes 179 and 180. The cap applies just when the ends
    // cross: 400 to 720 is left as it is.
    if (vr.uAngleBegin > vr.uAngleEnd) {
        vr.uAngleEnd = vr.uAngleBegin + 1.0f;
        if (vr.uAngleEnd > 180.0f) {
            vr.uAngleEnd = 180.0f;
            vr.uAngleBegin = 179.0f;
            uBeginEdit->updateValue();
        }
        uEndEdit->updateValue();
    }
    updateLabels();
}

void VVRWizardFramesPage::uAngleEndChanged()
{
    VVRSettings& vr = wizard->settings();
    // The mirror case, where the begin gives way: with a begin of 0, an end of -30 moves it to
    // -31, and an end of -179.5 gives the pair -180 and -179.
    if (vr.uAngleEnd < vr.uAngleBegin) {
        vr.uAngleBegin = vr.uAngleEnd - 1.0f;
        if (vr.uAngleBegin < -180.0f) {
            vr.uAngleBegin = -180.0f;
            vr.uAngleEnd = -179.0f;
            uEndEdit->updateValue();
        }
        uBeginEdit->updateValue();
    }
    updateLabels();
}

void VVRWizardFramesPage::vAngleBeginChanged()
{
    VVRSettings& vr = wizard->settings();
    // Works as for the horizontal begin, but with a cap of 270: a begin of 269.5 above an end of
    // 90 becomes 269 to 270.
    if (vr.vAngleBegin > vr.vAngleEnd) {
        vr.vAngleEnd = vr.vAngleBegin + 1.0f;
        if (vr.vAngleEnd > 270.0f) {
            vr.vAngleEnd = 270.0f;
            vr.vAngleBegin = 269.0f;
            vBeginEdit->updateValue();
        }
        vEndEdit->updateValue();
    }
    updateLabels();
}

void VVRWizardFramesPage::vAngleEndChanged()
{
    VVRSettings& vr = wizard->settings();
    // The lower stop is -90 here: with a begin of 45, an end of 30 moves the begin to 29, and an
    // end of -89.5 gives -90 to -89.
    if (vr.vAngleEnd < vr.vAngleBegin) {
        vr.vAngleBegin = vr.vAngleEnd - 1.0f;
        if (vr.vAngleBegin < -90.0f) {
            vr.vAngleBegin = -90.0f;
            vr.vAngleEnd = -89.0f;
            vEndEdit->updateValue();
        }
        vBeginEdit->updateValue();
    }
    updateLabels();
}

// The detail text must hold %1, %2 and %3, filled with the camera's angle and the two ends of the
// range. An answer other than Yes counts as a refusal.
bool VVRWizardFramesPage::confirmAngle(const QString& text, const QString& detail, float angle, float begin,
                                       float end)
{
    VPromptService::Question question;
    question.title = tr("Vistrel 5");
    question.text = text + QStringLiteral("\n\n") +
                    detail.arg(QString::number(double(angle), 'g', 6), QString::number(double(begin), 'g', 6),
                               QString::number(double(end), 'g', 6));
    question.buttons = VPromptService::Yes | VPromptService::No;
    return VPromptService::current().ask(question, this) == VPromptService::Yes;
}

bool VVRWizardFramesPage::onNext()
{
    const VVRSettings& vr = wizard->settings();
    VCameraContext* camera = wizard->applicationContext()->camera();
    // Both angles are read before stopPreview restores the stored view, so they are those of the
    // camera as it stands in the preview. The limits belong to the range: for 0 to 90 an azimuth
    // of 90 passes and 170 asks. A refusal returns before the lock is set, and the preview goes
    // on.
    if (camera) {
        const float inclination = camera->inclination();
        if ((inclination < vr.vAngleBegin || inclination > vr.vAngleEnd) &&
            !confirmAngle(
                tr("The Inclination angle of the camera is not part of the chosen Vertical Angle interval."),
                tr("The Inclination angle is %1, but the vertical angle interval is between %2 and "
                   "%3.\nDo you wish to continue?"),
                inclination, vr.vAngleBegin, vr.vAngleEnd))
            return false;
        const float azimuth = camera->azimuth();
        if ((azimuth < vr.uAngleBegin || azimuth > vr.uAngleEnd) &&
            !confirmAngle(
                tr("The Azimuth angle of the camera is not part of the chosen horizontal angle interval."),
                tr("The Azimuth angle is %1, but the horizontal angle interval is between %2 and "
                   "%3.\nDo you wish to continue?"),
                azimuth, vr.uAngleBegin, vr.uAngleEnd))
            return false;
    }
    // Set before stopPreview, which applies it, and left set so that the hide event does not
    // unlock the camera again.
    lockCameraOnLeave = true;
    stopPreview();
    return true;
}

bool VVRWizardFramesPage::onCancel()
{
    // Clears a lock that an earlier onNext may have asked for, so the camera is free after Cancel
    // or Back.
    lockCameraOnLeave = false;
    stopPreview();
    return true;
}

bool VVRWizardFramesPage::onBack()
{
    return onCancel();
}
