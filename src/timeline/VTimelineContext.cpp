/*
 * Decides which animation nodes enter the timeline's list, and keeps the playback flag and the end
 * of the work area. The nodes are held as plain pointers and read again on later additions, so
 * they must leave the list before they are destroyed. Signals tell of the changes: a removal after
 * its entry is gone, a clearing while the list is still full.
 */
#include "VTimelineContext.h"

#include "main_window/core/VNode.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group_item.h"

#include <algorithm>

namespace
{

// The animation group id of an animation node's engine animation; -1 for anything else.
int groupIdOf(const VNode* node)
{
    if (node->type != NodeAnimation || !node->item || !node->item->animation)
        return -1;
    return node->item->animation->group_id;
}

} // namespace

VTimelineContext::VTimelineContext(VContext* owner) : context(owner) {}

void VTimelineContext::addAnimation(VNode* node)
{
    if (!node || node->hidden || std::find(entries.begin(), entries.end(), node) != entries.end())
        return;
    const int group = groupIdOf(node);
    // A node without a group gives -1 and skips this test, otherwise the second such node would be
    // refused as a duplicate.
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
}

void VTimelineContext::beginPlayback()
{
    // The frame rate and playback clock come with the timeline; an empty work area never plays.
    if (workEnd <= 0.0f)
        return;
    playingFlag = true;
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
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    workEnd = std::clamp(seconds, 0.0f, std::max(end, 0.0f));
}
