/*
 * Turns a time-range choice into frame numbers, counts and a length; the two timeline choices go
 * from seconds to frames, the typed range from frames to seconds.
 */
#include "VRenderFrameRange.h"

namespace
{

int framesIn(double seconds, double fps)
{
    return int(seconds * fps);
}

} // namespace

int framesBetween(int first, int last)
{
    return last - first + 1;
}

float durationOfFrames(int frames, double fps)
{
    // A rate of zero or less gives a length of 0 and avoids the division.
    return fps > 0.0 ? float(frames / fps) : 0.0f;
}

VFrameRange frameRangeFor(int choice, const VTimelineSpan& span, int first, int last)
{
    VFrameRange range;
    // At 30 fps, 10.05 seconds make 301.5 and count as 301 frames.
    range.frameCount = framesIn(double(span.end) - double(span.start), span.fps);
    if (choice == VEntireDuration) {
        range.framesShown = framesIn(span.duration, span.fps);
        range.durationShown = span.duration;
        range.firstFrame = framesIn(span.start, span.fps);
        range.lastFrame = framesIn(span.end, span.fps);
    } else if (choice == VWorkArea) {
        const float length = span.workEnd - span.workStart;
        range.framesShown = framesIn(length, span.fps);
        range.durationShown = length;
        range.firstFrame = framesIn(span.workStart, span.fps);
        range.lastFrame = framesIn(span.workEnd, span.fps);
    } else {
        // Here the last frame counts too: 10 to 20 shows 11 frames.
        range.firstFrame = first;
        range.lastFrame = last;
        range.framesShown = framesBetween(first, last);
        range.durationShown = durationOfFrames(range.framesShown, span.fps);
    }
    return range;
}
