/*
 * Gives a bar its default behaviour: it stores start and end as plain values, takes no children
 * and borrows the frame grid from its context.
 */
#include "VTimeline.h"

#include "VNode.h"
#include "VTimelineContext.h"

VTimeline::VTimeline(int kind, VTimelineContext* context, VFolderTimeline* parent)
    : barKind(kind), parentFolder(parent), owner(context)
{
}

VTimeline::~VTimeline() = default;

VTime VTimeline::start() const
{
    return ownStart;
}

void VTimeline::setStart(VTime seconds)
{
    ownStart = seconds;
}

VTime VTimeline::end() const
{
    return ownEnd;
}

void VTimeline::setEnd(VTime seconds)
{
    ownEnd = seconds;
}

void VTimeline::setStartFrame(VTime seconds)
{
    ownStart = seconds;
}

void VTimeline::setEndFrame(VTime seconds)
{
    ownEnd = seconds;
}

bool VTimeline::acceptsChild(VTimeline*) const
{
    return false;
}

void VTimeline::addChild(VTimeline*) {}

bool VTimeline::isInstantaneous() const
{
    // A bar without an animation node is not instantaneous.
    const VNode_animation* node = animationNode();
    return node && node->isCameraSwitch();
}

VTime VTimeline::snappedToFrame(VTime seconds) const
{
    // At 30 fps, 0.04 s is 1.2 frames, rounds to frame 1 and comes back as 0.0333 s.
    return owner->frameToTime(owner->timeToFrame(seconds));
}
