// Readings of the timeline context for tests: its bars' animations in bar order and the
// selected animations, as node vectors.
#pragma once
#include "VTimelineContext.h"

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
