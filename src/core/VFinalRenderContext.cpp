/*
 * Owns the render settings record of the next final render, replacing, refreshing or dropping it;
 * of the methods here only setSettings() announces.
 */
#include "VFinalRenderContext.h"

#include "tvkRT_api.h"

#include <utility>

VFinalRenderContext::VFinalRenderContext(std::function<void()> announce) : announce(std::move(announce)) {}

VFinalRenderContext::~VFinalRenderContext()
{
    delete output;
}

void VFinalRenderContext::setRenderOutput(VRender_parm* parm)
{
    // Handing in the record already held must not delete it.
    if (parm != output)
        delete output;
    output = parm;
}

bool VFinalRenderContext::ensureOutput(tvkRT_api* api)
{
    // An existing record is refreshed in place, so pointers to it stay valid.
    if (output)
        return api && api->get_render_parm(output);
    auto* parm = new VRender_parm;
    parm->width = 800;
    parm->height = 600;
    if (api)
        api->get_render_parm(parm);
    // The output size is the application's, whatever the scene stored.
    parm->width = 800;
    parm->height = 600;
    output = parm;
    return true;
}

void VFinalRenderContext::discardOutput()
{
    delete output;
    output = nullptr;
}

void VFinalRenderContext::setSettings(const VRender_parm& settings)
{
    if (!output)
        return;
    *output = settings;
    // Announces even when the values are equal, unlike set().
    if (announce)
        announce();
}
