#include "VRenderSphereThread.h"

#include "tvkRT_api.h"

#include "scene/tvk_material.h"

#include <utility>

VRenderSphereThread::VRenderSphereThread(const QSet<int>& ids, tvkRT_api* renderApi)
    : materialIds(ids), api(renderApi)
{
    qRegisterMetaType<VSphereBuffer>("VSphereBuffer");
}

void VRenderSphereThread::run()
{
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return;
    api->begin_material_preview(1);
    int done = 0;
    for (int id : std::as_const(materialIds)) {
        if (stopRequested.load())
            break;
        tvkMaterial* material = tvk_material_get(scene, id);
        if (!material)
            continue;
        auto buffer = std::make_shared<std::vector<unsigned char>>(size_t(kSize) * kSize * 4);
        api->render_material_preview(material, kSize, kSize, buffer->data());
        if (stopRequested.load())
            break;
        // R, G, B, A to the B, G, R, A of a little-endian ARGB image.
        for (size_t pixel = 0; pixel < buffer->size(); pixel += 4)
            std::swap((*buffer)[pixel], (*buffer)[pixel + 2]);
        emit newSphere(material->id, VSphereBuffer(std::move(buffer)), kSize, kSize);
        emit progress(++done);
    }
    api->end_material_preview();
}
