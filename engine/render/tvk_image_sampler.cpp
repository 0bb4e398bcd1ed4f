/*
 * Keeps a scene's image samplers and named renderers in its shared render state. Functions that
 * touch the state hold its recursive mutex, and null scenes are turned away first. Registering a
 * renderer only stores its pair; tvk_use_renderer looks the pair up and makes it current, which
 * tvk_get_image_sampler then reports.
 */
#include "render/tvk_image_sampler.h"

#include <algorithm>

#include "render/tvk_render_state.h"

tvkImage_sampler::~tvkImage_sampler() = default;
int tvkImage_sampler::start(tvkScene*)
{
    return 0;
}

void tvk_add_image_sampler(tvkScene* scene, tvkImage_sampler* sampler)
{
    if (!scene || !sampler)
        return;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Compared by address, so adding the same sampler twice keeps one entry.
    if (std::find(state.samplers.begin(), state.samplers.end(), sampler) == state.samplers.end())
        state.samplers.push_back(sampler);
}

tvkImage_sampler* tvk_get_image_sampler(tvkScene* scene)
{
    if (!scene)
        return nullptr;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.current_sampler;
}

void tvk_add_renderer(tvkScene* scene, const char* name, tvkIllum_api* illum, tvkImage_sampler* sampler)
{
    if (!scene || !name)
        return;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Replacing a name leaves an already installed pair in place until tvk_use_renderer runs
    // again.
    state.renderers[name] = {illum, sampler};
}

bool tvk_find_renderer(tvkScene* scene, const char* name, tvkIllum_api** illum, tvkImage_sampler** sampler)
{
    if (!scene || !name)
        return false;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    auto found = state.renderers.find(name);
    if (found == state.renderers.end())
        return false;
    // Either output may be null; on failure neither is written.
    if (illum)
        *illum = found->second.illum;
    if (sampler)
        *sampler = found->second.sampler;
    return true;
}

bool tvk_use_renderer(tvkScene* scene, const char* name)
{
    tvkIllum_api* illum = nullptr;
    tvkImage_sampler* sampler = nullptr;
    if (!tvk_find_renderer(scene, name, &illum, &sampler))
        return false;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // A null illumination falls back to the state's default, while a null sampler is installed as
    // null.
    state.installed_illum.store(illum ? illum : state.default_illum.get());
    state.current_sampler = sampler;
    // Called last, so both halves of the new pair are already set.
    tvk_render_state_illumination_changed(scene, state);
    return true;
}
