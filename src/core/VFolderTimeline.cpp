/*
 * Derives a folder's start and end from its children on every call and stores neither, so moving
 * or resizing a folder means changing each child. Nested folders answer the same calls, which
 * carries a change down the tree. Changes to the child list are reported to the context after the
 * list and the parent pointer agree, except in clearChildren(), which reports nothing.
 */
#include "VFolderTimeline.h"

#include "VTimelineContext.h"

#include <cmath>

namespace
{

// Edges closer than this to where they are stay put.
constexpr float kEdgeTolerance = 1e-5f;
// A folder spanning less than this has no scale factor: resizing it leaves the children alone.
constexpr float kMinimumScaledSpan = 1e-6f;

} // namespace

VFolderTimeline::VFolderTimeline(const QString& name, VTimelineContext* context, VFolderTimeline* parent)
    : VTimeline(FolderBar, context, parent), folderName(name)
{
}

VFolderTimeline::~VFolderTimeline()
{
    clearChildren();
}

void VFolderTimeline::setName(const QString& name)
{
    folderName = name;
    context()->onTimelineChanged(this);
}

// Walks the tree depth first in child order; the folder adds no entry for itself.
void VFolderTimeline::collectAnimations(QList<VTimeline*>& out)
{
    for (VTimeline* child : childList)
        child->collectAnimations(out);
}

VTime VFolderTimeline::end() const
{
    float latest = 0.0f;
    for (const VTimeline* child : childList)
        if (const float end = child->end().seconds(); end > latest)
            latest = end;
    return latest;
}

VTime VFolderTimeline::start() const
{
    // Starting from the end makes an empty folder answer 0, as end() does.
    float earliest = end().seconds();
    for (const VTimeline* child : childList)
        if (const float start = child->start().seconds(); !(start > earliest))
            earliest = start;
    return earliest;
}

void VFolderTimeline::setStart(VTime seconds)
{
    // Taken once before the loop, because start() changes as soon as a child moves. Children
    // starting at 2 and 5 with a new start of 3 give a delta of 1 and move to 3 and 6.
    const float delta = seconds.seconds() - start().seconds();
    for (VTimeline* child : childList)
        child->setStart(child->start().seconds() + delta);
}

void VFolderTimeline::setEnd(VTime seconds)
{
    const float delta = seconds.seconds() - end().seconds();
    for (VTimeline* child : childList)
        child->setEnd(child->end().seconds() + delta);
}

void VFolderTimeline::setDuration(VTime seconds)
{
    const float origin = start().seconds();
    const float span = end().seconds() - origin;
    // Written as a negation so that a NaN span is turned away too.
    if (!(span >= kMinimumScaledSpan))
        return;
    // Equals new duration / old span. Children at 2..4 and 6..10 have origin 2 and span 8; a
    // duration of 4 gives 0.5 and places them at 2..3 and 4..6.
    const float factor = (seconds.seconds() - span) / span + 1.0f;
    if (!std::isfinite(factor))
        return;
    for (VTimeline* child : childList) {
        const float childStart = child->start().seconds();
        const float childEnd = child->end().seconds();
        const float newStart = (childStart - origin) * factor + origin;
        const float newEnd = (childEnd - origin) * factor + origin;
        // The start goes first, since a nested folder scales about the start it has when
        // setDuration() is called.
        child->setStart(newStart);
        child->setDuration(newEnd - newStart);
    }
}

void VFolderTimeline::setStartFrame(VTime seconds)
{
    const float snapped = snappedToFrame(seconds).seconds();
    if (std::fabs(start().seconds() - snapped) < kEdgeTolerance)
        return;
    // Read before setStart(), which shifts the end as well. Moving the start of 2..10 to 4 first
    // gives 4..12, then the duration of 6 brings the end back to 10.
    const float end = this->end().seconds();
    setStart(snapped);
    setDuration(end - snapped);
}

void VFolderTimeline::setEndFrame(VTime seconds)
{
    const float snapped = snappedToFrame(seconds).seconds();
    if (std::fabs(end().seconds() - snapped) < kEdgeTolerance)
        return;
    setDuration(snapped - start().seconds());
}

bool VFolderTimeline::acceptsChild(VTimeline* other) const
{
    if (!other)
        return false;
    if (other->kind() == AnimationBar)
        return true;
    // Climbs to the root so that a folder can't land inside itself, which would make the tree a
    // cycle.
    for (const VTimeline* folder = this; folder; folder = folder->parent())
        if (folder == other)
            return false;
    return true;
}

// Does not ask acceptsChild(); the caller has to do so before moving a folder.
void VFolderTimeline::addChild(VTimeline* other)
{
    if (!other || other->parent() == this)
        return;
    if (VFolderTimeline* previous = other->parent())
        previous->childList.removeOne(other);
    other->setParent(this);
    childList.append(other);
    context()->onMoveTimeline(other, this);
}

// Takes the child out of no other folder, so a bar that already has one goes through addChild()
// instead.
void VFolderTimeline::insertChild(VTimeline* child)
{
    child->setParent(this);
    childList.append(child);
    context()->onNewTimeline(child, this);
}

void VFolderTimeline::removeChild(VTimeline* child)
{
    childList.removeOne(child);
    context()->onRemoveTimeline(child, this);
}

void VFolderTimeline::clearChildren()
{
    // By index from the first, as a child's destructor may not touch this list.
    for (qsizetype i = 0; i < childList.size(); ++i)
        delete childList.at(i);
    childList.clear();
}
