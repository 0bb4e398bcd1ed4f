#include "scene/tvk_light.h"

#include "scene/tvk_scene_math.h"

tvkLight::tvkLight(tvkScene* scene_in) : scene(scene_in)
{
    tvk_m16_identity(matrix);
}
