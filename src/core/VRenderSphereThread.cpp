#include "VRenderSphereThread.h"

#include "VMaterialPreviewSession.h"
#include "tvkRT_api.h"

#include <utility>

VRenderSphereThread::VRenderSphereThread(const QSet<int>& ids, tvkRT_api* renderApi)
    : materialIds(ids), api(renderApi)
{
    qRegisterMetaType<VSphereBuffer>("VSphereBuffer");
}

void VRenderSphereThread::run()
{
    if (!api || !api->scene())
        return;
    // Other previews on this API (the query server's) wait for the batch.
    VMaterialPreviewSession session;
    session.begin(api, 1);
    int done = 0;
    for (int id : std::as_const(materialIds)) {
        if (stopRequested.load())
            break;
        auto buffer = std::make_shared<std::vector<unsigned char>>(size_t(kSize) * kSize * 4);
        if (!session.render(id, kSize, kSize, buffer->data()))
            continue;
        if (stopRequested.load())
            break;
        // R, G, B, A to the B, G, R, A of a little-endian ARGB image.
        for (size_t pixel = 0; pixel < buffer->size(); pixel += 4)
            std::swap((*buffer)[pixel], (*buffer)[pixel + 2]);
        emit newSphere(id, VSphereBuffer(std::move(buffer)), kSize, kSize);
        emit progress(++done);
    }
}
