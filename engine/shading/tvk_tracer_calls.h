// What the shading layer's information calls ask of the tracer, which lives in the render
// layer above: shadow rays toward the environment (the realtime camera shader's irradiance),
// a texture's coordinates at a hit (the surface information call) and the numbers of the
// camera sample an illumination answers for. The render layer installs them at start-up
// (tvk_render_install_calls); until then nothing blocks a shadow ray, no texture has
// coordinates and no ray has sample numbers, as when no scene has been compiled.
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

// The decisions an illumination takes at the camera hit the path tracer asks it about (its
// probe ray), each kind with a point set of its own.
enum class tvkProbe_numbers : uint32_t {
    environment_rotation, // the turn of the environment irradiance's fixed directions (code 703)
    diffuse_direction,    // a gathering ray's direction (index: which ray)
    light_point,          // a point on light `index` of the light list
    light_part,           // which part of light `index` (first number)
};
// Numbers for a probe ray: pair `index` of that camera sample's low-discrepancy points in the
// kind's own point set (so they stratify across a pixel's samples and a realtime view's passes
// like the path itself; indices past the budget draw hashed random numbers), or the probe's own
// generator when the sample draws independent numbers. False for any other ray: the caller then
// draws as it would otherwise.
using tvkProbe_numbers_call = bool (*)(tvkRay* ray, tvkProbe_numbers kind, int index, float& u, float& v);
void tvk_set_probe_numbers_call(tvkProbe_numbers_call call);
bool tvk_probe_numbers(tvkRay* ray, tvkProbe_numbers kind, int index, float& u, float& v);
