// What the shading layer's information calls ask of the tracer, which lives in the render
// layer above: shadow rays toward the environment (the realtime camera shader's irradiance)
// and a texture's coordinates at a hit (the surface information call). The render layer
// installs both at start-up (tvk_render_install_calls); until then nothing blocks a shadow ray
// and no texture has coordinates, as when no scene has been compiled.
#pragma once
#include "base/tvk_types.h"

// Attenuates colour by what lies between hit_ray's hit and the end of light_ray.
using tvkShadow_call = void (*)(float colour[3], tvkRay* light_ray, tvkRay* hit_ray);
// A texture shader's (u, v) at the ray's hit into out; 0 when it has none there.
using tvkTexture_uv_call = int (*)(const tvkRay* ray, const tvkShader* shader, float out[2]);

void tvk_set_shadow_call(tvkShadow_call call);
void tvk_set_texture_uv_call(tvkTexture_uv_call call);

// The installed calls (see above for what they do without one).
void tvk_shading_shadows(float colour[3], tvkRay* light_ray, tvkRay* hit_ray);
int tvk_shading_texture_uv(const tvkRay* ray, const tvkShader* shader, float out[2]);
