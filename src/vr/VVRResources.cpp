/*
 * Defines the registration function with an empty body; calling it changes nothing.
 */
#include "VVRResources.h"

void register_vr_resources() {}
