// Readings of the timeline context for tests: its bars' animations in bar order and the
// selected animations, as node vectors; and an animation node of a chosen length.
#pragma once
#include "VTimelineContext.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_group_item.h"

#include <vector>

// The animations with a bar, in the order of the bars (the folders' children, depth first).
inline std::vector<VNode*> timelineNodes(const VTimelineContext& timeline)
{
    QList<VTimeline*> bars;
    timeline.rootTimeline()->collectAnimations(bars);
    std::vector<VNode*> nodes;
    for (VTimeline* bar : bars)
        nodes.push_back(bar->animationNode());
    return nodes;
}

inline std::vector<VNode*> selectedNodes(const VTimelineContext& timeline)
{
    std::vector<VNode*> nodes;
    for (VNode_animation* node : timeline.selectedAnimations())
        nodes.push_back(node);
    return nodes;
}

// An animation node whose engine animation runs from 0 for `seconds`.
struct TimelineAnimation {
    explicit TimelineAnimation(float seconds)
    {
        animation.duration = seconds;
        item.animation = &animation;
        node.type = NodeAnimation;
        node.item = &item;
    }
    tvkAnimation animation{nullptr, "rotation", "Spin"};
    tvkGroup_item item{nullptr, tvkITEM_ANIMATION};
    VNode_animation node;
};
