#include "VTimelineContext.h"

VTimelineContext::VTimelineContext(VContext* owner) : context(owner) {}
