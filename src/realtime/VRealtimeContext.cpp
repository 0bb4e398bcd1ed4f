#include "VRealtimeContext.h"

VRealtimeContext::VRealtimeContext(VContext* owner) : context(owner) {}

void VRealtimeContext::new_scene()
{
    // The graphics-effects flag lives with the realtime view, which does not exist yet.
}
