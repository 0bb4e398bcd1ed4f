// The turntable page's animation frames: a turntable made of the frames of the timeline's
// animation instead of a grid of angles.
#include "VRenderVRWidget.h"

#include "VContext.h"
#include "VIntegerSliderEdit.h"
#include "VRenderRecord.h"
#include "VTimelineContext.h"
#include "VVRSettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

void VRenderVRWidget::connectAnimationControls()
{
    connect(framesEnabled, &QCheckBox::toggled, this, &VRenderVRWidget::onFramesEnabledToggled);
    connect(timeRange, &QButtonGroup::idClicked, this, &VRenderVRWidget::onTimeRangeClicked);
    connect(loopCheck, &QCheckBox::stateChanged, this, &VRenderVRWidget::onAnimationLoopChanged);
    if (VTimelineContext* timeline = context->timeline()) {
        connect(timeline, &VTimelineContext::newTimeline, this, &VRenderVRWidget::onNewTimeline);
        connect(timeline, &VTimelineContext::removeTimeline, this, &VRenderVRWidget::onRemoveTimeline);
    }
}

void VRenderVRWidget::showAnimationMode(bool on)
{
    hFramesEdit->setLabel(on ? tr("Frames") : tr("Horizontal Frames"));
    vFramesEdit->setEnabled(!on);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{loopCheck, fpsCaption, fpsValue, durationCaption, durationValue,
                                         timeRangeLabel, entireDuration, workArea})
        widget->setVisible(on);
}

void VRenderVRWidget::onFramesEnabledToggled(bool on)
{
    setRenderSetting(context, &VRender_parm::animation_rendering, false);
    if (on) {
        hFramesEdit->setRanges(1, 3600, 1, 3600);
        vr->vFrames = 1;
        vFramesEdit->updateValue();
        framesFromTimeline();
    } else {
        hFramesEdit->setRanges(1, 36, 1, 360);
    }
    vr->vr_enabled = true;
    vr->vrType = on ? VVRSettings::Animation : VVRSettings::NoType;
    showAnimationMode(on);
    refreshLabels();
}

void VRenderVRWidget::onTimeRangeClicked(int id)
{
    vr->animTimeRange = id;
    framesFromTimeline();
}

void VRenderVRWidget::onAnimationLoopChanged(int state)
{
    vr->animLoop = state == Qt::Checked;
}

void VRenderVRWidget::framesFromTimeline()
{
    const VTimelineContext* timeline = context->timeline();
    if (!timeline)
        return;
    if (timeRange->checkedId() != vr->animTimeRange) {
        if (QAbstractButton* button = timeRange->button(vr->animTimeRange))
            button->click();
        return;
    }
    const double rate = timeline->fps();
    setRenderSetting(context, &VRender_parm::animation_begin_time, timeline->startTime());
    setRenderSetting(context, &VRender_parm::animation_end_time, timeline->endTime());
    setRenderSetting(context, &VRender_parm::frame_count,
                     int((timeline->endTime() - timeline->startTime()) * rate));
    const bool whole = vr->animTimeRange == 0;
    setRenderSetting(context, &VRender_parm::first_frame,
                     int(rate * (whole ? timeline->startTime() : timeline->workAreaStart())));
    setRenderSetting(context, &VRender_parm::last_frame,
                     int(rate * (whole ? timeline->endTime() : timeline->effectiveWorkAreaEnd())));
    vr->vFrames = 1;
    vr->hFrames = nextSettings().last_frame - nextSettings().first_frame;
    hFramesEdit->updateValue();
    refreshLabels();
}

double VRenderVRWidget::animationDuration() const
{
    const VTimelineContext* timeline = context->timeline();
    if (!timeline)
        return 0.0;
    if (vr->animTimeRange == 0)
        return double(timeline->endTime()) - double(timeline->startTime());
    return double(timeline->effectiveWorkAreaEnd()) - double(timeline->workAreaStart());
}

void VRenderVRWidget::applyAnimationFrameRate()
{
    VTimelineContext* timeline = context->timeline();
    const double duration = animationDuration();
    // A time range of no length has no frame rate: everything stays as it is.
    if (!timeline || duration <= 0.0)
        return;
    const double rate = vr->hFrames / duration;
    setRenderSetting(context, &VRender_parm::fps, float(rate));
    timeline->setFps(rate);
    const bool whole = vr->animTimeRange == 0;
    setRenderSetting(context, &VRender_parm::first_frame,
                     int(rate * (whole ? nextSettings().animation_begin_time : timeline->workAreaStart())));
    setRenderSetting(
        context, &VRender_parm::last_frame,
        int(rate * (whole ? nextSettings().animation_end_time : timeline->effectiveWorkAreaEnd())));
}

void VRenderVRWidget::updateAnimationAvailability()
{
    const VTimelineContext* timeline = context->timeline();
    if (timeline && timeline->duration() > 0.0f) {
        framesEnabled->setEnabled(true);
        framesEnabled->setToolTip(QString());
        framesEnabled->setChecked(vr->vrType == VVRSettings::Animation);
    } else {
        framesEnabled->setEnabled(false);
        framesEnabled->setChecked(false);
        framesEnabled->setToolTip(tr("Create an animation to use this option."));
    }
}

void VRenderVRWidget::onNewTimeline(VTimeline*, VFolderTimeline*)
{
    updateAnimationAvailability();
}

void VRenderVRWidget::onRemoveTimeline(VTimeline*, VFolderTimeline*)
{
    updateAnimationAvailability();
}
