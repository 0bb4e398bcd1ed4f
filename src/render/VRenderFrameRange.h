// The frames of an animation render for each time-range choice of the animation page.
#pragma once

// What the page reads of the timeline, in seconds.
struct VTimelineSpan {
    double fps = 30.0;
    float start = 0.0f;
    float end = 0.0f;
    float duration = 0.0f;
    float workStart = 0.0f;
    float workEnd = 0.0f; // already the timeline's end where the stored end follows it
};

enum VTimeRangeChoice { VEntireDuration = 0, VWorkArea = 1, VFrameRangeChoice = 2 };

struct VFrameRange {
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive
    int frameCount = 0; // frames of the whole timeline
    int framesShown = 0;
    float durationShown = 0.0f;
};

// Products with the frame rate are truncated toward zero. `first` and `last` are the typed
// frame range, used by VFrameRangeChoice only.
VFrameRange frameRangeFor(int choice, const VTimelineSpan& span, int first, int last);

// Frames (last - first + 1) and their duration at `fps`.
int framesBetween(int first, int last);
float durationOfFrames(int frames, double fps);
