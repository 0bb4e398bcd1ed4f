/*
 * Creates the shared context on first use; without a realtime API, rendering counts as not paused.
 */
#include "VContext.h"

#include "render_api/tvkRT_api.h"

VContext* VContext::instance()
{
    static VContext* context = new VContext;
    return context;
}

bool VContext::realtimePaused() const
{
    return api && api->is_paused();
}
