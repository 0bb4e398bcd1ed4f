// Material previews rendered on a worker thread for the GUI thread's render API. The API may
// go while a worker would still render with it: the GUI thread names the API previews may use,
// and before it lets one go it stops the preview that renders with it and waits for the end.
// A stop request ends the rendering the preview jobs made so far were asked for; jobs made
// afterwards render normally.
#pragma once
#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <mutex>

class tvkRT_api;

class VMaterialPreviewGate
{
  public:
    // GUI thread: the API previews render with from now on (null: none). An API that is let
    // go has its preview stopped and waited for.
    void useApi(tvkRT_api* api);
    // GUI thread: the stop requests so far, to hand to render.
    std::uint64_t stopsSoFar() const;
    // Worker thread: renders the material of that id with the API, size x size RGBA bytes of
    // quality 2, unless the API was let go or a stop was requested after `stops`.
    bool render(tvkRT_api* api, std::uint64_t stops, qint64 id, int size, QByteArray& rgba);
    // Any thread: stops the preview that renders now and those waiting for their turn.
    void stop();

  private:
    mutable std::mutex mutex;
    std::condition_variable renderEnded;
    tvkRT_api* usable = nullptr;
    tvkRT_api* rendering = nullptr;
    std::uint64_t stops = 0;
};
