/*
 * Swaps a network facade in for the in-process render API and later hands the local one back.
 * begin() has to come before startRemote(), which uses the pointers, resolution and paused state
 * it saved.
 */
#include "VNetworkRenderSession.h"

#include "tvkRT_api.h"

#include <QtDebug>

tvkRT_api* VNetworkRenderSession::localApi(tvkRT_api* current)
{
    // The first API given is remembered, and later calls ignore `current` until forget() clears
    // it.
    if (!savedLocalApi)
        savedLocalApi = current;
    return savedLocalApi;
}

void VNetworkRenderSession::begin(tvkRT_api* local, tvkRT_api* remote)
{
    savedLocalApi = local;
    networkApi = remote;
    savedPaused = local && local->is_paused();
    width = height = 0;
    if (local)
        local->get_resolution(&width, &height);
}

void VNetworkRenderSession::startRemote()
{
    qDebug().nospace() << "Setting resolution to " << width << "x" << height;
    networkApi->set_resolution(width, height);
    if (savedPaused)
        savedLocalApi->set_paused(false, true);
    networkApi->start_rendering();
    running = true;
}

tvkRT_api* VNetworkRenderSession::end()
{
    networkApi = nullptr;
    running = false;
    return savedLocalApi;
}

void VNetworkRenderSession::forget(tvkRT_api* api)
{
    if (savedLocalApi == api)
        savedLocalApi = nullptr;
}
