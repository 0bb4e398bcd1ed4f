// How a render job is cut into tasks. An animation that writes its frames and no video is
// split into one frame range per render slot; a still, a video (its encoding needs every
// frame) and a turntable (its page needs every frame) stay one task.
#pragma once
#include <QList>
#include <QString>

struct QueueJob;

namespace RenderPlan
{

// The type flags render jobs carry.
enum Flag : int {
    Still = 1,
    Animation = 2,
    Video = 4,
    Frames = 8,
    Turntable = 16,
};

struct FrameRange {
    int first = 0;
    int last = 0;
    bool operator==(const FrameRange&) const = default;
};

// Whether the job may be split into frame ranges.
bool splitsIntoRanges(const QueueJob& job);
// [first, last] in at most `slotCount` contiguous ranges of nearly equal length, longer ones first.
QList<FrameRange> splitFrames(int first, int last, int slotCount);
// The frame range the scene file declares, when it declares one.
bool sceneFrameRange(const QString& scenePath, FrameRange* range);
// "A:B" for "-frames".
QString rangeText(const FrameRange& range);

} // namespace RenderPlan
