#include "VRealtimeContext.h"

VRealtimeContext::VRealtimeContext(VContext* owner) : context(owner) {}
