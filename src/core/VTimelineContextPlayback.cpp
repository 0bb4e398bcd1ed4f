// The timeline context: the current time and its road into the scene, the work area, the
// frame rate and playback.
#include "VTimelineContext.h"

#include "VContext.h"
#include "VFinalRenderContext.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QTimer>
#include <QtDebug>

#include <cmath>

namespace
{

// A time this close to the work-area end counts as reaching it.
constexpr float kEndTolerance = 1e-5f;

// A frame position this close to a whole frame is that frame: times are floats, so 0.3 s at
// 10 fps is 3.0000001 frames and must not start a fourth.
constexpr double kFrameTolerance = 1e-3;

// Rounds a frame position up: 2.4 gives 3, while 3.0005 still gives 3.
int framesCeiling(double frames)
{
    return int(std::ceil(frames - kFrameTolerance));
}

} // namespace

// ---------------------------------------------------------------- frames and view

int VTimelineContext::timeToFrame(VTime seconds) const
{
    return int(std::floor(double(seconds.seconds()) * framesPerSecond + 0.5));
}

VTime VTimelineContext::frameToTime(int frame) const
{
    return float(double(frame) / framesPerSecond);
}

int VTimelineContext::workAreaStartFrame() const
{
    return framesCeiling(double(workStart) * framesPerSecond);
}

int VTimelineContext::workAreaEndFrame() const
{
    return framesCeiling(double(effectiveWorkAreaEnd()) * framesPerSecond);
}

float VTimelineContext::effectiveWorkAreaEnd() const
{
    // Whole parts are compared: the marker is -1, while a real end of 0.4 s truncates to 0 and is
    // used as it stands.
    return int(workEnd) == int(kRootEnd) ? endTime() : workEnd;
}

bool VTimelineContext::atWorkAreaEnd(float seconds) const
{
    const float end = effectiveWorkAreaEnd();
    return seconds > end || std::fabs(seconds - end) < kEndTolerance;
}

bool VTimelineContext::acceptsFps(double value) const
{
    // The lower limit of 1 also keeps the divisions by the rate away from zero.
    if (std::isfinite(value) && value >= 1.0)
        return true;
    qWarning().noquote() << QStringLiteral("Frame rate %1 ignored; the timeline keeps %2 frames per second")
                                .arg(value)
                                .arg(framesPerSecond);
    return false;
}

int VTimelineContext::playbackInterval() const
{
    // Cut to whole milliseconds: 24 fps gives 41, not 41.67. Playback does not drift from this, as
    // it advances by the clock and not by the interval.
    return int(1000.0 / framesPerSecond);
}

void VTimelineContext::setFps(double framesPerSecondValue)
{
    if (!acceptsFps(framesPerSecondValue))
        return;
    framesPerSecond = framesPerSecondValue;
    // The current time stays and its frame number changes: 1 s is frame 30 at 30 fps and frame 24
    // at 24 fps.
    timer->setInterval(playbackInterval());
    emit fpsUpdated();
}

void VTimelineContext::setSecsPerPixel(float seconds)
{
    zoom = seconds;
    emit timelineSecsPrPixelChanged();
}

void VTimelineContext::setTimelineOffset(VTime seconds)
{
    offset = seconds.seconds() < 0.0f ? 0.0f : seconds.seconds();
    emit timelineOffsetChanged();
}

// ---------------------------------------------------------------- the time road

void VTimelineContext::setCurrentSec(VTime seconds)
{
    float t = seconds.seconds();
    const float end = endTime();
    if (t > end)
        t = end;
    // The lower limit comes second, so it wins if the end itself lies below 0.
    if (t < 0.0f)
        t = 0.0f;
    // The first call takes the present count as its baseline, so its own move waits until the
    // count changes.
    if (!frameCountTaken && context) {
        lastFrameCount = context->sceneCounter();
        frameCountTaken = true;
    }
    current = t;
    // Final renders, queued jobs and saved scenes carry the timeline's time.
    VRenderContext* render = context ? context->renderContext() : nullptr;
    if (render)
        render->finalRender()->set(&VRender_parm::animation_set_time, t);
    // Listeners read the new time here, but the scene may still stand at the old one.
    emit currentSecChanged();
    moveSceneTime();
}

void VTimelineContext::moveSceneTime(bool force)
{
    // The scene keeps its time until the realtime view has shown a frame since it last moved.
    if (!context)
        return;
    // An unchanged count means no new frame. The single-shot timer is armed again on every
    // refusal, so the check repeats until a frame arrives.
    if (!force && context->sceneCounter() == lastFrameCount) {
        sceneTimeBehind = true;
        catchUpTimer->start();
        return;
    }
    sceneTimeBehind = false;
    catchUpTimer->stop();
    if (tvkScene_manager* scene = context->sceneManager())
        scene->set_time(current);
    context->restartFramePoll(5, false);
    // Read after the move and the poll restart, so a change they make to the count is not taken
    // for a shown frame.
    lastFrameCount = context->sceneCounter();
}

void VTimelineContext::catchUpSceneTime()
{
    if (sceneTimeBehind)
        moveSceneTime();
}

void VTimelineContext::setCurrentFrame(int frame)
{
    setCurrentSec(float(double(frame) / framesPerSecond));
}

void VTimelineContext::setCurrentFrameNow(int frame)
{
    setCurrentFrame(frame);
    // If the ordinary move went through, the scene is already at the frame and need not be moved
    // twice.
    if (sceneTimeBehind)
        moveSceneTime(true);
}

void VTimelineContext::sceneUpdated()
{
    tvkRT_api* api = context ? context->realtimeApi() : nullptr;
    tvkRT_settings settings{};
    if (api && api->get_settings(&settings, RTSET_FRAME_RATE, RTX_NONE))
        setFps(double(settings.frames_per_second));
    if (!context)
        return;
    // Set before the time, because the throttle in setCurrentSec() compares against this count.
    context->setSceneCounter(1);
    // If the end went from 5 s to 6 s, the context's render time is used. If it is still 5 s, the
    // current time is set again, which clamps it and carries it to the scene.
    const bool rangeChanged = endTime() != updatedRangeEnd;
    const float time = sceneLoading || rangeChanged ? context->renderTime() : current;
    sceneLoading = false;
    updatedRangeEnd = endTime();
    setCurrentSec(time);
}

// ---------------------------------------------------------------- work area

void VTimelineContext::setWorkAreaStart(VTime seconds)
{
    const float t = seconds.seconds();
    const float end = effectiveWorkAreaEnd();
    if (t < 0.0f)
        workStart = 0.0f;
    else if (t > end)
        workStart = end;
    else
        workStart = t;
    // During playback the time is left to the ticks; otherwise it is pulled into the work area.
    if (!playingFlag && workStart > current)
        setCurrentSec(workStart);
    emit timelineWorkareaUpdated();
}

void VTimelineContext::setWorkAreaEnd(VTime seconds)
{
    const float t = seconds.seconds();
    // An end equal to the timeline's end is stored as a number. With a 5 s timeline, 6 becomes the
    // marker and follows later growth, while 5 stays at 5.
    if (t > endTime())
        workEnd = kRootEnd;
    else if (!(workStart > t))
        workEnd = t;
    const float end = effectiveWorkAreaEnd();
    if (!playingFlag && current > end)
        setCurrentSec(end);
    emit timelineWorkareaUpdated();
}

// ---------------------------------------------------------------- playback

void VTimelineContext::beginPlayback()
{
    // An animation needs at least two frames to play.
    if (workAreaEndFrame() <= 1)
        return;
    if (context && context->realtimePaused())
        return;
    if (tvkScene_manager* scene = context ? context->sceneManager() : nullptr)
        scene->apply_active_camera();
    playingFlag = true;
    // Read before the first tick, so time that passed while stopped is not played.
    playbackClock = clock();
    timer->setInterval(playbackInterval());
    // Starting at the end would finish on the first tick, so playback begins again at the work
    // area's start.
    if (atWorkAreaEnd(current))
        setCurrentSec(workStart);
    timer->start();
    emit playbackStarted();
}

void VTimelineContext::onPlaybackTimerTimeout()
{
    // The time advanced follows the clock, not the tick count: late ticks advance further.
    const qint64 elapsed = clock() - playbackClock;
    // A tick that comes 50 ms after the last one advances 0.05 s, even if the interval is 33 ms.
    setCurrentSec(current + float(elapsed) / 1000.0f);
    // The measured span is added instead of reading the clock again, so the time spent in
    // setCurrentSec() counts towards the next tick.
    playbackClock += elapsed;
    if (!atWorkAreaEnd(current))
        return;
    // Any overshoot past the end is dropped: the loop restarts exactly at the start.
    if (looping)
        setCurrentSec(workStart);
    else if (playingFlag)
        stopPlayback();
}

void VTimelineContext::stopPlayback()
{
    if (!playingFlag)
        return;
    timer->stop();
    emit playbackStopped();
    if (VSelection* selection = context ? context->selection() : nullptr)
        selection->clear(false);
    // Lowered after the signal, so a playbackStopped listener still reads playing() as true.
    playingFlag = false;
}

void VTimelineContext::nextFrame()
{
    // Steps from the nearest frame, so a time between frames lands on the grid: at 30 fps, 0.04 s
    // counts as frame 1 and goes to frame 2.
    setCurrentSec(float(float(currentFrame() + 1) / framesPerSecond));
    stopPlayback();
}

void VTimelineContext::previousFrame()
{
    // From frame 0 this asks for a negative time, which setCurrentSec() turns into 0.
    setCurrentSec(float(float(currentFrame() - 1) / framesPerSecond));
    stopPlayback();
}

void VTimelineContext::firstFrame()
{
    stopPlayback();
    setCurrentSec(workStart);
}

void VTimelineContext::lastFrame()
{
    stopPlayback();
    // The stored end may be the -1 marker, which would clamp to 0, so the resolved end is used.
    setCurrentSec(effectiveWorkAreaEnd());
}
