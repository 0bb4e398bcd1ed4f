// The time axis the ruler, the bar editors and the tree share: time t stands at
// x = 10 + (t - offset) / seconds per pixel, in single precision, counted from the left edge of
// the bar column; time 0 at offset 0 lies 10 pixels right of that edge.
#pragma once
#include "VTimelineContext.h"

// Truncated after adding the 10-pixel lead (hit tests, drags, the ruler).
inline int timelineX(const VTimelineContext& context, float seconds)
{
    return int(10.0f + (seconds - context.timelineOffset()) / context.secsPerPixel());
}

// The quotient truncated first (the bars as painted).
inline int timelinePaintX(const VTimelineContext& context, float seconds)
{
    return 10 + int((seconds - context.timelineOffset()) / context.secsPerPixel());
}

// The time under a pixel of the bar column, unsnapped.
inline float timelineTimeAt(const VTimelineContext& context, int x)
{
    return float(x - 10) * context.secsPerPixel() + context.timelineOffset();
}

// The nearest frame's time.
inline float timelineSnapped(const VTimelineContext& context, float seconds)
{
    return context.frameToTime(context.timeToFrame(seconds)).seconds();
}
