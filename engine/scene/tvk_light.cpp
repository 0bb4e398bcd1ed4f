/*
 * Light queries go through one process-wide function pointer held in an atomic, and a light
 * reports 0 while none is set.
 */
#include "scene/tvk_light.h"

#include <atomic>
#include <cstring>

#include "scene/tvk_scene_math.h"
#include "scene/tvk_shader.h"

namespace
{

std::atomic<tvkLight_illuminator> g_illuminator{nullptr};

} // namespace

void tvk_set_light_illuminator(tvkLight_illuminator illuminator)
{
    g_illuminator.store(illuminator);
}

tvkLight::tvkLight(tvkScene* scene_in) : scene(scene_in)
{
    tvk_m16_identity(matrix);
}

int tvkLight::illuminate(float colour[3], tvkRay* hit, tvkRay* light_ray)
{
    // Read once into a local, so the null test and the call use the same pointer.
    const tvkLight_illuminator illuminator = g_illuminator.load();
    return illuminator ? illuminator(this, colour, hit, light_ray) : 0;
}

bool tvk_light_entry_is_mesh_light_item(const tvkLight_entry& entry)
{
    return entry.light && entry.shader && std::strcmp(entry.shader->type_name(), "tvk_mesh_light") == 0;
}
