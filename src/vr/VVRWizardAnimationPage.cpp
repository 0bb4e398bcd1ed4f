/*
 * Ties a time range and a frame count to a frame rate, and writes the result to the turntable
 * settings, the next final render and the timeline. Showing the page clicks the stored range's
 * button, which runs onTimeRangeClicked; that measures the range, derives a starting frame count
 * and goes on to onFramesChanged, which turns the count into a rate. An edit of the frame count
 * enters at onFramesChanged directly and relies on the rangeDuration left by the last range click.
 */
#include "VVRWizardAnimationPage.h"

#include "VContext.h"
#include "VFinalRenderContext.h"
#include "VIntegerSliderEdit.h"
#include "VRenderContext.h"
#include "VTime.h"
#include "VTimelineContext.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// These numbers are both the button ids in rangeGroup and the values kept in animTimeRange, so
// changing one also changes what a stored setting selects.
constexpr int kEntireDuration = 0;
constexpr int kWorkArea = 1;

} // namespace

VVRWizardAnimationPage::VVRWizardAnimationPage(VVRWizard* wizard) : wizard(wizard)
{
    // The field works on hFrames in the settings themselves: an edit is already there when
    // onFramesChanged reads it, and code that writes hFrames must call updateValue to refresh the
    // field.
    framesEdit = new VIntegerSliderEdit(tr("Frames"), 1, 3600, &wizard->settings().hFrames, 1, 3600, this);
    framesEdit->setObjectName(QStringLiteral("TurntableAnimationFrames"));
    connect(framesEdit, &VIntegerSliderEdit::valueUpdated, this, &VVRWizardAnimationPage::onFramesChanged);
    entireButton = new QRadioButton(tr("Entire duration"), this);
    workAreaButton = new QRadioButton(tr("Work area"), this);
    rangeGroup = new QButtonGroup(this);
    rangeGroup->addButton(entireButton, kEntireDuration);
    rangeGroup->addButton(workAreaButton, kWorkArea);
    connect(rangeGroup, &QButtonGroup::idClicked, this, &VVRWizardAnimationPage::onTimeRangeClicked);
    fpsLabel = new QLabel(this);
    durationLabel = new QLabel(this);
    loopCheck = new QCheckBox(tr("Loop animation"), this);
    connect(loopCheck, &QCheckBox::stateChanged, this, &VVRWizardAnimationPage::onLoopChanged);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(entireButton);
    rangeRow->addWidget(workAreaButton);
    auto* form = new QFormLayout;
    form->addRow(tr("Time range:"), rangeRow);
    form->addRow(tr("Resulting FPS:"), fpsLabel);
    form->addRow(tr("Duration:"), durationLabel);
    form->addRow(tr("Options:"), loopCheck);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(framesEdit);
    layout->addLayout(form);
    layout->addStretch();
}

void VVRWizardAnimationPage::showEvent(QShowEvent* event)
{
    wizard->setHeading(tr("VistrelVR Animation"));
    const VVRSettings& vr = wizard->settings();
    loopCheck->setChecked(vr.animLoop);
    // Uses click() because idClicked does not answer setChecked(), and the range has to be
    // measured again on showing. A stored value other than these two clicks neither button.
    if (vr.animTimeRange == kEntireDuration)
        entireButton->click();
    else if (vr.animTimeRange == kWorkArea)
        workAreaButton->click();
    QWidget::showEvent(event);
}

// Does not check the timeline for null; both callers return before this point when there is none.
void VVRWizardAnimationPage::workArea(float& start, float& end) const
{
    const VTimelineContext* timeline = wizard->applicationContext()->timeline();
    start = timeline->workAreaStart();
    end = timeline->workAreaEnd();
    // The cast drops the fraction, so an end of -1.5 is also taken as the timeline's end.
    if (int(end) == -1)
        end = timeline->endTime();
}

void VVRWizardAnimationPage::onTimeRangeClicked(int id)
{
    VTimelineContext* timeline = wizard->applicationContext()->timeline();
    VFinalRenderContext* next = wizard->applicationContext()->renderContext()->finalRender();
    const VRender_parm* record = next->renderOutput();
    if (!timeline || !record)
        return;
    const float rate = float(timeline->fps());
    float start = timeline->startTime();
    float end = timeline->endTime();
    if (id == kWorkArea)
        workArea(start, end);
    const float duration = end - start;
    // Kept before the exit for an empty range, so that onFramesChanged sees the missing length too
    // and shows N/A instead of dividing by zero.
    rangeDuration = duration;
    durationLabel->setText(VTime(duration).toString());
    // An empty range has no rate: nothing is stored until the range has a length.
    if (!(duration > 0.0f)) {
        fpsLabel->setText(QStringLiteral("N/A"));
        return;
    }
    // The times go in before frame_count, which reads them back through record. They span the
    // whole animation for either choice, while first_frame and last_frame follow the chosen range.
    // At 30 fps, with an animation of 0 to 10 s and a work area of 2 to 5 s, frame_count is 300,
    // first_frame 60 and last_frame 150.
    next->set(&VRender_parm::animation_begin_time, timeline->startTime());
    next->set(&VRender_parm::animation_end_time, timeline->endTime());
    next->set(&VRender_parm::frame_count,
              int((record->animation_end_time - record->animation_begin_time) * rate));
    next->set(&VRender_parm::first_frame, int(rate * start));
    next->set(&VRender_parm::last_frame, int(rate * end));
    VVRSettings& vr = wizard->settings();
    vr.vFrames = 1;
    // In the same example 150 - 60 gives 90 frames, and onFramesChanged gets 90 / 3 s = 30 fps
    // back from them.
    vr.hFrames = record->last_frame - record->first_frame;
    vr.animTimeRange = id;
    framesEdit->updateValue();
    onFramesChanged();
}

void VVRWizardAnimationPage::onFramesChanged()
{
    VTimelineContext* timeline = wizard->applicationContext()->timeline();
    VFinalRenderContext* next = wizard->applicationContext()->renderContext()->finalRender();
    const VRender_parm* record = next->renderOutput();
    if (!timeline || !record || !(rangeDuration > 0.0f)) {
        fpsLabel->setText(QStringLiteral("N/A"));
        return;
    }
    // The range stays fixed and the rate gives way: 60 frames over a work area of 2 to 5 s make 20
    // fps, so first_frame becomes 40 and last_frame 100. The timeline takes the rate as well, and
    // the next range click starts from the timeline's rate.
    const float rate = float(wizard->settings().hFrames) / rangeDuration;
    fpsLabel->setText(QString::number(double(rate), 'g', 6));
    next->set(&VRender_parm::fps, rate);
    timeline->setFps(rate);
    switch (rangeGroup->checkedId()) {
    case kEntireDuration:
        next->set(&VRender_parm::first_frame, int(rate * record->animation_begin_time));
        next->set(&VRender_parm::last_frame, int(rate * record->animation_end_time));
        break;
    case kWorkArea: {
        float start = 0.0f, end = 0.0f;
        workArea(start, end);
        next->set(&VRender_parm::first_frame, int(start * rate));
        next->set(&VRender_parm::last_frame, int(end * rate));
        break;
    }
    default:
        break;
    }
}

void VVRWizardAnimationPage::onLoopChanged(int state)
{
    wizard->settings().animLoop = state == Qt::Checked;
}
