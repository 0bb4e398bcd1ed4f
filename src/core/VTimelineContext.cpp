#include "VTimelineContext.h"

#include "VNode.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group_item.h"

#include <algorithm>
#include <cmath>

namespace
{

const tvkAnimation* animationOf(const VNode* node)
{
    if (node->type != NodeAnimation || !node->item)
        return nullptr;
    return node->item->animation;
}

// The animation group id of an animation node's engine animation; -1 for anything else.
int groupIdOf(const VNode* node)
{
    const tvkAnimation* animation = animationOf(node);
    return animation ? animation->group_id : -1;
}

// Where an animation's bar ends: a camera switch is an instant.
float endOf(const tvkAnimation& animation)
{
    if (animation.installer_name == "camera_switch_event")
        return animation.start;
    return animation.start + animation.duration;
}

} // namespace

VTimelineContext::VTimelineContext(VContext* owner) : context(owner) {}

void VTimelineContext::addAnimation(VNode* node)
{
    if (!node || node->hidden || std::find(entries.begin(), entries.end(), node) != entries.end())
        return;
    const int group = groupIdOf(node);
    if (group >= 0 && std::any_of(entries.begin(), entries.end(),
                                  [group](const VNode* entry) { return groupIdOf(entry) == group; }))
        return;
    entries.push_back(node);
}

void VTimelineContext::removeAnimation(VNode* node, bool emitSignal)
{
    if (!node)
        return;
    entries.erase(std::remove(entries.begin(), entries.end(), node), entries.end());
    selection.erase(std::remove(selection.begin(), selection.end(), node), selection.end());
    if (emitSignal)
        emit timelineDeleted(node);
}

void VTimelineContext::rebuild(const std::vector<VNode*>& nodes)
{
    clear();
    for (VNode* node : nodes)
        addAnimation(node);
}

void VTimelineContext::clear()
{
    stopPlayback();
    emit clearTimeline();
    entries.clear();
    // The nodes are about to go: no selection may outlive them.
    if (!selection.empty()) {
        selection.clear();
        emit timelineSelectionChanged();
    }
}

VNode* VTimelineContext::entryOf(const VNode* node) const
{
    if (!node)
        return nullptr;
    const auto found = std::find(entries.begin(), entries.end(), node);
    if (found != entries.end())
        return *found;
    const int group = groupIdOf(node);
    if (group < 0)
        return nullptr;
    const auto linked = std::find_if(entries.begin(), entries.end(),
                                     [group](const VNode* entry) { return groupIdOf(entry) == group; });
    return linked != entries.end() ? *linked : nullptr;
}

void VTimelineContext::setSelectedAnimations(const std::vector<VNode*>& nodes)
{
    selection.clear();
    for (VNode* node : nodes) {
        VNode* entry = entryOf(node);
        if (entry && std::find(selection.begin(), selection.end(), entry) == selection.end())
            selection.push_back(entry);
    }
    emit timelineSelectionChanged();
}

void VTimelineContext::clearSelection()
{
    selection.clear();
    emit timelineSelectionChanged();
}

void VTimelineContext::updateTimeline(VNode* node)
{
    if (VNode* entry = entryOf(node))
        emit timelineChanged(entry);
}

float VTimelineContext::endTime() const
{
    float end = 0.0f;
    for (const VNode* node : entries)
        if (const tvkAnimation* animation = animationOf(node))
            end = std::max(end, endOf(*animation));
    return end;
}

float VTimelineContext::effectiveWorkAreaEnd() const
{
    return int(workEnd) == int(kRootEnd) ? endTime() : workEnd;
}

void VTimelineContext::setFps(double framesPerSecondValue)
{
    framesPerSecond = framesPerSecondValue;
    emit fpsUpdated();
}

void VTimelineContext::beginPlayback()
{
    // An animation needs at least two frames to play.
    if (std::ceil(double(effectiveWorkAreaEnd()) * framesPerSecond) <= 1.0)
        return;
    playingFlag = true;
    emit playbackStarted();
}

void VTimelineContext::stopPlayback()
{
    if (!playingFlag)
        return;
    playingFlag = false;
    emit playbackStopped();
}

void VTimelineContext::setWorkAreaEnd(float seconds)
{
    if (seconds > endTime())
        workEnd = kRootEnd;
    else if (seconds >= startTime())
        workEnd = seconds;
    emit timelineWorkareaUpdated();
}
