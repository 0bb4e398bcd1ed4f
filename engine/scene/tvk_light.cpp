#include "scene/tvk_light.h"

#include <atomic>

#include "scene/tvk_scene_math.h"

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
    const tvkLight_illuminator illuminator = g_illuminator.load();
    return illuminator ? illuminator(this, colour, hit, light_ray) : 0;
}
