// What tvkRT_api::pick reports about the surface under a pixel.
#pragma once
#include "base/tvk_types.h"

struct tvkRT_pick {
    tvkRay* ray = nullptr; // the API's own ray, left here even when nothing was hit
    double position[3] = {0.0, 0.0, 0.0};
    double distance = 0.0;
    int object_id = 0;
    int material_id = 0;
    int object_info = 0; // the hit object's answer to info code 113
};

// The material a picked hit shows: the hit material, or the second material the ray carries
// when the hit material is a fade ("tvk_fade") between two.
tvkMaterial* tvkRT_picked_material(const tvkRay* ray);
