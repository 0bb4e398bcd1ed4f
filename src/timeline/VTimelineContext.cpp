#include "VTimelineContext.h"

VTimelineContext::VTimelineContext(VContext* owner) : context(owner) {}

void VTimelineContext::clear()
{
    emit clearTimeline();
}
