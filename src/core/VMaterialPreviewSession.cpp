/*
 * Lets threads take turns at rendering material previews: one mutex shared by every session is
 * locked on construction, begin switches the API to preview mode, render draws in it, and the
 * destructor leaves it.
 */
#include "VMaterialPreviewSession.h"

#include "tvkRT_api.h"

#include "scene/tvk_material.h"

#include <mutex>

namespace
{

std::mutex& previewTurn()
{
    static std::mutex turn;
    return turn;
}

} // namespace

VMaterialPreviewSession::VMaterialPreviewSession() : turn(previewTurn()) {}

VMaterialPreviewSession::~VMaterialPreviewSession()
{
    // Runs before the member turn unlocks, so the next session cannot begin while this mode is
    // still on.
    if (api)
        api->end_material_preview();
}

bool VMaterialPreviewSession::hasMaterial(tvkRT_api* api, int materialId)
{
    if (!api || !api->scene())
        return false;
    // The API's lock (its command queue's, re-entrant on one thread).
    std::lock_guard<tvkRT_api> lock(*api);
    return tvk_material_get(api->scene(), materialId) != nullptr;
}

bool VMaterialPreviewSession::begin(tvkRT_api* renderApi, int quality)
{
    if (api || !renderApi || !renderApi->scene())
        return false;
    if (!renderApi->begin_material_preview(quality))
        return false;
    // Set only after success, so the destructor never ends a mode this session did not begin.
    api = renderApi;
    return true;
}

bool VMaterialPreviewSession::render(int materialId, int width, int height, unsigned char* rgba)
{
    if (!api)
        return false;
    // The API's lock (its command queue's, re-entrant on one thread).
    std::lock_guard<tvkRT_api> lock(*api);
    tvkMaterial* material = tvk_material_get(api->scene(), materialId);
    return material && api->render_material_preview(material, width, height, rgba);
}
