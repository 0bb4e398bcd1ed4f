#include "VMaterialPreviewGate.h"

#include "VMaterialPreviewSession.h"
#include "tvkRT_api.h"

#include <chrono>
#include <climits>
#include <exception>

namespace
{

constexpr int kPreviewQuality = 2;
// How often a stop request is made again while waiting: a rendering that was just starting may
// have cleared the last one.
constexpr std::chrono::milliseconds kStopRepeat{50};

} // namespace

void VMaterialPreviewGate::useApi(tvkRT_api* api)
{
    std::unique_lock lock(mutex);
    if (api == usable)
        return;
    usable = api;
    while (rendering && rendering != api) {
        rendering->request_stop();
        renderEnded.wait_for(lock, kStopRepeat);
    }
}

std::uint64_t VMaterialPreviewGate::stopsSoFar() const
{
    std::lock_guard lock(mutex);
    return stops;
}

bool VMaterialPreviewGate::render(tvkRT_api* api, std::uint64_t stopsBefore, qint64 id, int size,
                                  QByteArray& rgba)
{
    if (!api || id < INT_MIN || id > INT_MAX || size <= 0)
        return false;
    rgba = QByteArray(qsizetype(size) * size * 4, '\0');
    bool rendered = false;
    try {
        // The turn first: the API is touched only once it is known to be still there.
        VMaterialPreviewSession session;
        {
            std::lock_guard lock(mutex);
            if (api != usable || stops != stopsBefore)
                return false;
            rendering = api;
        }
        rendered = VMaterialPreviewSession::hasMaterial(api, int(id)) &&
                   session.begin(api, kPreviewQuality) &&
                   session.render(int(id), size, size, reinterpret_cast<unsigned char*>(rgba.data()));
    } catch (const std::exception& error) {
        // The mark below must go whatever happened, or the GUI thread would wait for it.
        qWarning("Material preview failed: %s", error.what());
        rendered = false;
    } // the API is back in realtime mode
    bool stopped = false;
    {
        std::lock_guard lock(mutex);
        rendering = nullptr;
        // A stop that came while rendering (or the API let go) may have cut the picture short,
        // and its request must not stay behind for the realtime rendering.
        stopped = stops != stopsBefore || usable != api;
        if (stopped)
            api->clear_stop_request();
    }
    renderEnded.notify_all();
    return rendered && !stopped;
}

void VMaterialPreviewGate::stop()
{
    std::lock_guard lock(mutex);
    ++stops;
    if (rendering)
        rendering->request_stop();
}
