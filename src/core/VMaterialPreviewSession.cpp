#include "VMaterialPreviewSession.h"

#include "tvkRT_api.h"

#include "scene/tvk_material.h"

namespace
{

std::mutex& previewTurn()
{
    static std::mutex turn;
    return turn;
}

// The API's lock (its command queue's, re-entrant on one thread) for one scope.
class ApiLock
{
  public:
    explicit ApiLock(tvkRT_api* locked) : api(locked) { api->lock(); }
    ~ApiLock() { api->unlock(); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

  private:
    tvkRT_api* api;
};

} // namespace

VMaterialPreviewSession::VMaterialPreviewSession() : turn(previewTurn()) {}

VMaterialPreviewSession::~VMaterialPreviewSession()
{
    if (api)
        api->end_material_preview();
}

bool VMaterialPreviewSession::hasMaterial(tvkRT_api* api, int materialId)
{
    if (!api || !api->scene())
        return false;
    ApiLock lock(api);
    return tvk_material_get(api->scene(), materialId) != nullptr;
}

bool VMaterialPreviewSession::begin(tvkRT_api* renderApi, int quality)
{
    if (api || !renderApi || !renderApi->scene())
        return false;
    if (!renderApi->begin_material_preview(quality))
        return false;
    api = renderApi;
    return true;
}

bool VMaterialPreviewSession::render(int materialId, int width, int height, unsigned char* rgba)
{
    if (!api)
        return false;
    ApiLock lock(api);
    tvkMaterial* material = tvk_material_get(api->scene(), materialId);
    return material && api->render_material_preview(material, width, height, rgba);
}
