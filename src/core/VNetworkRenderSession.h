// The network side of the render context: while a realtime network session runs, a network
// facade stands in for the in-process render API, which is kept aside with its paused state
// and handed back when the session ends.
#pragma once

class tvkRT_api;

class VNetworkRenderSession
{
  public:
    // The in-process API: the one kept aside while a session replaces it, else `current`.
    tvkRT_api* localApi(tvkRT_api* current);
    // Keeps `local` aside (remembering whether it was paused and its resolution) for `remote`.
    void begin(tvkRT_api* local, tvkRT_api* remote);
    // Gives the facade the in-process resolution, resumes the in-process API when it was
    // paused and starts rendering through the facade.
    void startRemote();
    // Ends the session: answers the in-process API.
    tvkRT_api* end();
    // Whether the in-process API was paused when the session began.
    bool localWasPaused() const { return savedPaused; }
    // `api` is freed: it is no longer kept aside.
    void forget(tvkRT_api* api);
    bool active() const { return running; }

  private:
    tvkRT_api* savedLocalApi = nullptr;
    tvkRT_api* networkApi = nullptr;
    bool savedPaused = false;
    int width = 0;
    int height = 0;
    bool running = false;
};
