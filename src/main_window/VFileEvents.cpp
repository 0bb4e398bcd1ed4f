#include "VFileEvents.h"

// One out-of-line destructor for every file event.
VFileEvent::~VFileEvent() = default;
