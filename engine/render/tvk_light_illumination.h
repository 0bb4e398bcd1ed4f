// Direct light at a ray's hit from one light of the light list: a point or IES light (the
// light object's own illuminate), or an emitting object through its shader
// (tvk_call_illum_shader). The answer is in the unit of tvkIllum_api::illuminate: the light a
// white Lambertian surface at the hit reflects (irradiance / pi), with the light's shadow test
// (tvk_evaluate_shadows) applied. Area-like lights (emitting objects) are estimated from one
// point drawn by power and area with the hit ray's random numbers; point lights are exact.
#pragma once
#include "base/tvk_types.h"

class tvkLight;

// Adds the light's share at hit_ray's hit to colour. light_ray (may be null) receives the
// direction toward the light point used and its distance (max_length), its `light` set.
// Returns 1 when light reached the hit's side, else 0 (nothing added).
int tvk_light_illuminate(const tvkLight* light, float colour[3], tvkRay* hit_ray, tvkRay* light_ray);

// The same for the emitting object that is hit_ray's current object (`current_object`), or
// without one for every emitting object whose material has `shader` as its surface shader.
int tvk_call_illum_shader(float colour[3], tvkRay* hit_ray, tvkRay* light_ray, tvkShader* shader);
