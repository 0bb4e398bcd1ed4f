// The timeline context over a fixture scene: frames, the road of the current time into the
// scene and the render settings, the work area, playback on a stepped clock, the selection and
// renames.
#include "TimelineFixture.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace
{

using TimelineContext = TimelineTest;

TEST_F(TimelineContext, TimesRoundToTheNearestFrameWithHalvesGoingUp)
{
    struct Case {
        double fps;
        float seconds;
        int frame;
    };
    // Rounding is the floor of seconds times fps plus one half. So -2.5 frames give -2 and not -3,
    // and 4 fps times -0.125 s is -0.5 frames, which gives 0. Both halves move towards the later
    // frame.
    const Case cases[] = {
        {1.0, 2.5f, 3},    {1.0, -2.5f, -2}, {30.0, 1.0f, 30},
        {30.0, 0.51f, 15}, {4.0, 0.125f, 1}, {4.0, -0.125f, 0},
    };
    for (const Case& c : cases) {
        timeline.setFps(c.fps);
        EXPECT_EQ(timeline.timeToFrame(c.seconds), c.frame) << c.seconds << " s at " << c.fps;
    }
    timeline.setFps(30.0);
    // The comparison is exact: the quotient is formed in double and rounded to float once.
    EXPECT_EQ(timeline.frameToTime(31).seconds(), float(31.0 / 30.0));
    // The interval is in whole milliseconds with the fraction cut off: 1000 / 30 is 33.3 and
    // becomes 33.
    EXPECT_EQ(timeline.playbackTimer()->interval(), 33);
}

TEST_F(TimelineContext, AnEmptyTimelineHoldsOnlyTimeZeroAndDoesNotPlay)
{
    QSignalSpy started(&timeline, &VTimelineContext::playbackStarted);
    // No scene has been built, so the timeline ends at 0 s and the request for 5 s is clamped to
    // it.
    timeline.setCurrentSec(5.0f);
    EXPECT_EQ(timeline.currentSec(), 0.0f);
    // Without a span there is nothing to play, and the refusal is silent: no playbackStarted
    // reaches the listeners.
    timeline.beginPlayback();
    EXPECT_FALSE(timeline.playing());
    EXPECT_EQ(started.count(), 0);
}

TEST_F(TimelineContext, TheSceneTimeMovesOncePerRealtimeFrameWhileTheRenderTimeFollowsEveryCall)
{
    buildScene();
    QSignalSpy changed(&timeline, &VTimelineContext::currentSecChanged);
    timeline.setCurrentSec(0.25f);
    // Counting a frame after the first move opens the way for the next one to reach the scene.
    // Without it the move to 1.0 s would be held back as well.
    showFrame();
    api.times.clear();
    timeline.setCurrentSec(1.0f);
    timeline.setCurrentSec(1.5f);
    // The signal is not held back by frames: 0.25 s, 1.0 s and 1.5 s are each announced.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(timeline.currentSec(), 1.5f);
    // The render settings get the time at each call, so they are at 1.5 s while the scene is still
    // at 1.0 s.
    EXPECT_EQ(output->animation_set_time, 1.5f);
    EXPECT_EQ(api.times, std::vector<float>{1.0f}) << "no frame was shown after the first move";
    showFrame();
    timeline.setCurrentSec(2.0f);
    EXPECT_EQ(api.times, (std::vector<float>{1.0f, 2.0f}));
    // Times beyond the timeline's end (3 s) or before 0 are clamped.
    timeline.setCurrentSec(9.0f);
    EXPECT_EQ(output->animation_set_time, 3.0f);
    timeline.setCurrentSec(-1.0f);
    EXPECT_EQ(output->animation_set_time, 0.0f);
}

TEST_F(TimelineContext, ANewSceneBringsBackItsFrameRateAndLoadedTime)
{
    buildScene();
    // Uses up the first update of the scene built here, which takes the loaded time. The user's
    // move to 2 s then comes after it, as it would in a running program.
    emit context->sceneUpdated();
    showFrame();
    timeline.setCurrentSec(2.0f);
    // Plays the part of the time stored in the scene about to be loaded. The frame rate below is
    // read from the scene in the same way.
    context->setRenderTime(1.25f);
    api.frameRate = 24.0f;
    QSignalSpy rates(&timeline, &VTimelineContext::fpsUpdated);
    api.times.clear();
    // emitNewScene must come before sceneUpdated: it raises the scene counter from 0 to 1, and
    // that makes the update count as the first one of a new scene and not as an edit.
    context->emitNewScene();
    emit context->sceneUpdated();
    EXPECT_EQ(timeline.fps(), 24.0);
    EXPECT_EQ(rates.count(), 1);
    // 1000 / 24 is 41.67 and is cut to 41 ms, so the timer has followed the new rate.
    EXPECT_EQ(timeline.playbackTimer()->interval(), 41);
    EXPECT_EQ(context->sceneCounter(), 1);
    EXPECT_EQ(timeline.currentSec(), 1.25f);
    // No frame was shown since the move to 2 s, yet the loaded time reaches the scene. A scene
    // update does not wait for a frame as scrubbing does.
    EXPECT_EQ(api.times, std::vector<float>{1.25f});
}

// An edit (an import, a duplication) updates the scene too: the user's time stays, unless the
// edit moved the animations' end.
TEST_F(TimelineContext, AnEditKeepsTheCurrentTimeUnlessItChangesTheAnimationRange)
{
    buildScene();
    context->setRenderTime(1.25f);
    emit context->sceneUpdated();
    EXPECT_EQ(timeline.currentSec(), 1.25f) << "the first update of a scene takes its loaded time";

    showFrame();
    // Moves away from the loaded time, so the two candidates, 2.0 s and 1.25 s, can be told apart
    // after the next update.
    timeline.setCurrentSec(2.0f);
    api.times.clear();
    emit context->sceneUpdated();
    EXPECT_EQ(timeline.currentSec(), 2.0f);
    EXPECT_EQ(output->animation_set_time, 2.0f);
    EXPECT_EQ(api.times, std::vector<float>{2.0f}) << "the edited scene is shown at the user's time";

    bar("Spin")->setStart(3.0f); // the animations now end at 5 s
    emit context->sceneUpdated();
    // The end went from 3 s to 5 s, so the user's time is given up and the context's render time
    // is taken once more.
    EXPECT_EQ(timeline.currentSec(), 1.25f);
}

void catchUp(VTimelineContext& timeline)
{
    // Calls the timer's slot by name, directly and in this thread, so the test decides when the
    // catch-up runs and needs no event loop.
    QMetaObject::invokeMethod(&timeline, "catchUpSceneTime");
}

// Scrubbing faster than the view renders: the steps between frames are skipped, but the last
// one reaches the scene with the next frame, so the view ends where the ruler does.
TEST_F(TimelineContext, TheLastScrubStepReachesTheSceneWithTheNextFrame)
{
    buildScene();
    timeline.setCurrentSec(0.25f);
    showFrame();
    api.times.clear();
    for (float t : {0.5f, 0.75f, 1.0f, 1.25f})
        timeline.setCurrentSec(t);
    // The step to 0.5 s uses the one frame shown so far. The three later steps change the current
    // time but wait for the scene.
    EXPECT_EQ(api.times, std::vector<float>{0.5f});
    // The running timer is what brings the held time to the scene later, even if the user does not
    // move again.
    EXPECT_TRUE(timeline.sceneCatchUpTimer()->isActive());
    catchUp(timeline); // no frame yet: the scene waits
    EXPECT_EQ(api.times, std::vector<float>{0.5f});
    showFrame(); // the frame of 0.5 s
    catchUp(timeline);
    // Just the newest time is sent: 0.75 s and 1.0 s never reach the scene. With nothing left to
    // deliver, the timer stops.
    EXPECT_EQ(api.times, (std::vector<float>{0.5f, 1.25f}));
    EXPECT_FALSE(timeline.sceneCatchUpTimer()->isActive()) << "the scene is where the ruler is";
}

TEST_F(TimelineContext, FrameRatesBelowOneOrNotFiniteKeepTheRate)
{
    buildScene();
    timeline.setFps(24.0);
    QSignalSpy rates(&timeline, &VTimelineContext::fpsUpdated);
    // NaN fails any ordered comparison, while infinity passes a test for at least 1, so a lower
    // bound alone would not reject both.
    for (float rate : {0.0f, -5.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        api.frameRate = rate;
        // The rate is offered on both roads, read from the scene during an update and passed to
        // setFps directly. Both must keep 24 fps and its 41 ms interval.
        emit context->sceneUpdated();
        timeline.setFps(double(rate));
        EXPECT_EQ(timeline.fps(), 24.0) << rate;
        EXPECT_EQ(timeline.playbackTimer()->interval(), 41) << rate;
    }
    EXPECT_EQ(rates.count(), 0);
}

TEST_F(TimelineContext, TheWorkAreaStaysInsideTheTimeline)
{
    buildScene();
    timeline.setWorkAreaStart(-2.0f);
    EXPECT_EQ(timeline.workAreaStart(), 0.0f);
    // The scene ends with "Spin" at 3 s, so a start of 7 s is cut to 3 s. The current time was at
    // 0 s, outside the new work area, and is pulled along.
    timeline.setWorkAreaStart(7.0f);
    EXPECT_EQ(timeline.workAreaStart(), 3.0f) << "the effective end";
    EXPECT_EQ(timeline.currentSec(), 3.0f) << "the current time follows a later start";
    timeline.setWorkAreaStart(1.0f);

    timeline.setWorkAreaEnd(2.0f);
    EXPECT_EQ(timeline.workAreaEnd(), 2.0f);
    EXPECT_EQ(timeline.currentSec(), 2.0f) << "the current time follows an earlier end";
    // The start is at 1.0 s. An end of 0.5 s would turn the area inside out, so the call changes
    // nothing, while values past the limits are clamped instead.
    timeline.setWorkAreaEnd(0.5f);
    EXPECT_EQ(timeline.workAreaEnd(), 2.0f) << "an end before the start is ignored";
    timeline.setWorkAreaEnd(10.0f);
    // An end at or past the last animation is stored as kRootEnd and not as a number of seconds.
    // That lets the effective end grow from 3 s to 5 s when "Spin" is moved below, with no further
    // call.
    EXPECT_EQ(timeline.workAreaEnd(), VTimelineContext::kRootEnd);
    EXPECT_EQ(timeline.currentSec(), 2.0f) << "inside the work area nothing moves";
    bar("Spin")->setStart(3.0f);
    EXPECT_EQ(timeline.effectiveWorkAreaEnd(), 5.0f) << "the end follows the animations";

    timeline.setTimelineOffset(-1.0f);
    EXPECT_EQ(timeline.timelineOffset(), 0.0f);
}

// The work area's frames: a time on a whole frame (as near as a float holds it) is that frame,
// a time between frames takes the next one.
TEST_F(TimelineContext, WorkAreaFramesCountWholeFramesOnce)
{
    buildScene();
    struct Case {
        double fps;
        float start, end;
        int startFrame, endFrame;
    };
    // A float rarely holds a decimal time exactly: 0.3f is a little above 0.3, and times 10 a
    // plain ceiling would give frame 4 instead of 3. Between frames the ceiling does apply: 0.41 s
    // at 25 fps is 10.25 frames and gives 11. The ends all lie below the scene's 3 s, so they are
    // kept as given.
    const Case cases[] = {
        {10.0, 0.1f, 0.3f, 1, 3},   {30.0, 0.2f, 2.2f, 6, 66},  {30.0, 0.0f, 1.0f / 3.0f, 0, 10},
        {10.0, 0.0f, 0.35f, 0, 4},  {30.0, 0.0f, 0.02f, 0, 1},  {30.0, 0.5f, 0.04f * 30.0f, 15, 36},
        {24.0, 0.7f, 2.9f, 17, 70}, {25.0, 0.0f, 0.41f, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " s at " << c.fps << " fps");
        timeline.setFps(c.fps);
        // The order of the three calls matters. The start goes back to 0 first, since an end
        // before the last case's start would be ignored, and the new start comes last, since it is
        // clamped to the end.
        timeline.setWorkAreaStart(0.0f);
        timeline.setWorkAreaEnd(c.end);
        timeline.setWorkAreaStart(c.start);
        // Independently: the count of frame times k / fps before the end, less a rounding slack.
        int expectedEnd = 0;
        while (double(expectedEnd) / c.fps < double(c.end) - 1e-6)
            ++expectedEnd;
        // Tests the table itself against the loop above, so a wrong entry shows up here and not as
        // a fault of the timeline.
        EXPECT_EQ(expectedEnd, c.endFrame);
        EXPECT_EQ(timeline.workAreaStartFrame(), c.startFrame);
        EXPECT_EQ(timeline.workAreaEndFrame(), c.endFrame);
    }
}

TEST_F(TimelineContext, PlaybackNeedsTwoFramesAndAnUnpausedView)
{
    buildScene();
    timeline.setFps(30.0);
    // 0.02 s is 0.6 frames (ceiling 1), 0.04 s 1.2 frames (ceiling 2).
    timeline.setWorkAreaEnd(0.02f);
    timeline.beginPlayback();
    EXPECT_FALSE(timeline.playing());
    timeline.setWorkAreaEnd(0.04f);
    timeline.beginPlayback();
    EXPECT_TRUE(timeline.playing());
    EXPECT_TRUE(timeline.playbackTimer()->isActive());
    timeline.stopPlayback();

    // Opens the work area up to the full length again, so the paused view is the only reason left
    // for the refusal that follows.
    timeline.setWorkAreaEnd(10.0f);
    render.setRenderPaused(true);
    QSignalSpy started(&timeline, &VTimelineContext::playbackStarted);
    timeline.beginPlayback();
    EXPECT_FALSE(timeline.playing());
    EXPECT_EQ(started.count(), 0);
}

TEST_F(TimelineContext, PlaybackFollowsTheClockAndLoopsToTheWorkAreaStart)
{
    buildScene();
    timeline.setWorkAreaStart(0.5f);
    // Puts the current time at the end on purpose: beginPlayback then has to jump back to 0.5 s,
    // as there would be nothing left to play.
    timeline.setCurrentSec(3.0f);
    timeline.beginPlayback();
    ASSERT_TRUE(timeline.playing());
    EXPECT_EQ(timeline.currentSec(), 0.5f) << "a start at the end starts again from the work area's start";

    // Late ticks advance further: the time comes from the clock, not the tick count.
    tick(250);
    // The stepped clock moved 250 ms and the slot ran once: 0.5 + 0.25 = 0.75 s. These sums are
    // exact in binary, so plain equality is enough.
    EXPECT_EQ(timeline.currentSec(), 0.75f);
    tick(1000);
    EXPECT_EQ(timeline.currentSec(), 1.75f);
    // A tick without elapsed time leaves the current time alone, as a count of ticks would not.
    tick(0);
    EXPECT_EQ(timeline.currentSec(), 1.75f);
    tick(1300);
    // 1.75 + 1.3 = 3.05 s passes the end by 0.05 s. The loop restarts at 0.5 s exactly and not at
    // 0.55 s.
    EXPECT_EQ(timeline.currentSec(), 0.5f) << "the overshoot is dropped";
    EXPECT_TRUE(timeline.playing());
}

TEST_F(TimelineContext, WithoutLoopPlaybackStopsAtTheEndAndClearsTheSceneSelection)
{
    buildScene();
    selection.add(node("Part"), false);
    // Looping is on by default, so one toggle turns it off.
    timeline.toggleLoop();
    timeline.setCurrentSec(2.5f);
    timeline.beginPlayback();
    QSignalSpy stopped(&timeline, &VTimelineContext::playbackStopped);
    QSignalSpy cleared(&selection, &VSelection::nodesClear);
    tick(600);
    // 2.5 + 0.6 = 3.1 s is past the end. Without the loop the time stays at the end of 3.0 s and
    // does not return to the start.
    EXPECT_EQ(timeline.currentSec(), 3.0f);
    EXPECT_FALSE(timeline.playing());
    EXPECT_FALSE(timeline.playbackTimer()->isActive());
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(selection.nodes().empty());
    // Listeners to the scene selection are not told of this clear, so code that shows the
    // selection cannot rely on nodesClear here.
    EXPECT_EQ(cleared.count(), 0) << "cleared without signals";
}

TEST_F(TimelineContext, FrameStepsStopPlayback)
{
    buildScene();
    timeline.setFps(30.0);
    timeline.setCurrentSec(1.0f);
    timeline.beginPlayback();
    timeline.nextFrame();
    // The start of 1.0 s is frame 30 and the step goes to frame 31. The time is that of the frame
    // itself, not the old time plus a rounded step.
    EXPECT_EQ(timeline.currentSec(), float(31.0 / 30.0));
    EXPECT_FALSE(timeline.playing());
    timeline.setCurrentSec(0.0f);
    timeline.beginPlayback();
    // At 0 s there is no earlier frame, so the time stays, but playback is stopped all the same.
    timeline.previousFrame();
    EXPECT_EQ(timeline.currentSec(), 0.0f);
    EXPECT_FALSE(timeline.playing());
    timeline.setWorkAreaStart(0.5f);
    timeline.setWorkAreaEnd(2.0f);
    // The last and first frame are those of the work area, 2.0 s and 0.5 s, and not the 3 s and 0
    // s of the whole timeline.
    timeline.lastFrame();
    EXPECT_EQ(timeline.currentSec(), 2.0f);
    timeline.firstFrame();
    EXPECT_EQ(timeline.currentSec(), 0.5f);
}

TEST_F(TimelineContext, RemovingAnimationsClampsTheTimeAndStopsWithoutVisibleOnes)
{
    buildScene();
    timeline.setCurrentSec(2.5f);
    timeline.setSelectedAnimations({animation("Slide")});
    QSignalSpy selections(&timeline, &VTimelineContext::timelineSelectionChanged);
    QSignalSpy deleted(&timeline, &VTimelineContext::timelineDeleted);
    // "Slide" now runs from 0.5 s to 2.0 s, still short of the 3 s of "Spin". Removing "Spin"
    // therefore brings the end back to 2.0 s, below the current 2.5 s.
    place("Slide", 0.5f, 1.5f);
    timeline.removeAnimation(animation("Spin"), true);
    // The selection held "Slide", which was not removed, and it is emptied nevertheless, with a
    // single signal.
    EXPECT_TRUE(timeline.selection().isEmpty());
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(timeline.currentSec(), 2.0f) << "Slide now ends the timeline";
    EXPECT_EQ(timeline.workAreaEnd(), 2.0f);

    // Hiding the node does not keep playback from starting, as the assertion below shows. The stop
    // comes with the next removal, which finds no visible animation left.
    node("Slide")->hidden = 1;
    timeline.setCurrentSec(0.0f);
    timeline.beginPlayback();
    ASSERT_TRUE(timeline.playing());
    timeline.removeAnimation(animation("Swing"), false);
    EXPECT_FALSE(timeline.playing()) << "only a hidden animation is left";
}

TEST_F(TimelineContext, SelectionEntriesOfNodesWithoutBarsAreSkippedAndClearedWithTheBars)
{
    buildScene();
    timeline.setSelectedAnimations({animation("Swing"), animation("Slide")});
    ASSERT_EQ(timeline.selection().size(), 2);
    // "Swing" has no bar of its own, so its entry is null but keeps its place, and the size stays
    // 2. Code that walks the selection has to skip such entries.
    EXPECT_EQ(timeline.selection().front(), nullptr);
    EXPECT_EQ(selectedNodes(timeline), std::vector<VNode*>{node("Slide")});

    QSignalSpy selections(&timeline, &VTimelineContext::timelineSelectionChanged);
    timeline.setSelectedTimeline(nullptr);
    // Replacing the selection signals twice, so listeners must cope with more than one call per
    // change.
    EXPECT_EQ(selections.count(), 2);
    timeline.setSelectedTimelines({bar("Spin"), timeline.rootTimeline()});
    EXPECT_EQ(selectedNodes(timeline), std::vector<VNode*>{node("Spin")}) << "folders have no node";
    // Empties selection and bars together. Entries left behind would refer to bars that no longer
    // exist.
    timeline.clear();
    EXPECT_TRUE(timeline.selection().isEmpty());
    EXPECT_EQ(selections.count(), 5);
    EXPECT_TRUE(timeline.animations().isEmpty());
}

TEST_F(TimelineContext, RenamesIgnoreBlankNamesAndKeepTheBlanksOfOthers)
{
    buildScene();
    QSignalSpy renamed(&timeline, &VTimelineContext::animationNameUpdated);
    // A name made of blanks only is dropped before anything happens: no rename, no signal and no
    // undo step.
    timeline.renameAnimation(animation("Slide"), QStringLiteral("   "));
    EXPECT_EQ(animation("Slide")->displayName(), QByteArray("Slide"));
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_EQ(undo.count(), 0);

    // The pointer is kept because the lookup goes by name and would not find "Slide" after the
    // rename.
    VNode_animation* slide = animation("Slide");
    timeline.renameAnimation(slide, QStringLiteral(" a "));
    EXPECT_EQ(slide->displayName(), QByteArray(" a "));
    EXPECT_EQ(bar(" a ")->name(), QStringLiteral(" a "));
    EXPECT_EQ(renamed.count(), 1);
    ASSERT_EQ(undo.count(), 1);
    // The rename puts its own undo step on the stack, so the caller does not push one.
    EXPECT_EQ(undo.topType(), int(UndoRename));
    undo.undo();
    EXPECT_EQ(slide->displayName(), QByteArray("Slide"));
}

} // namespace
