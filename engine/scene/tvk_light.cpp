#include "scene/tvk_light.h"

#include "render/tvk_light_illumination.h"
#include "scene/tvk_scene_math.h"

tvkLight::tvkLight(tvkScene* scene_in) : scene(scene_in)
{
    tvk_m16_identity(matrix);
}

int tvkLight::illuminate(float colour[3], tvkRay* hit, tvkRay* light_ray)
{
    return tvk_light_illuminate(this, colour, hit, light_ray);
}
