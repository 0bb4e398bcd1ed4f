// Free functions over the engine ray that need the tracing state of the render layer: the
// per-thread primary rays, the child-ray pool, shadow tests and the thread slot's storage.
// Defined in render/tvk_ray.cpp with the ray's tracing operations.
#pragma once
#include <cstddef>

#include "base/tvk_ray.h"

// The lights to evaluate at a ray's hit (code 9): the scene's light list, first entry
// (entries linked by next); nullptr for other codes or without a scene.
void* tvk_info(tvkRay* ray, int code);
// Attenuates colour by what lies between the hit and the light: zero when the light ray
// (from the hit toward the light, up to its max_length) is blocked.
void tvk_evaluate_shadows(float colour[3], tvkRay* light_ray, tvkRay* hit_ray);

// Keyed per-thread storage (tvk_tls_get) of the thread slot the ray is traced for: its thread
// state's slot, else the calling thread's. Lets a callback on a borrowed ray reach its slot's data.
void* tvk_tls_get(tvkRay* ray, int key);

// Origin for a ray leaving hit_ray's hit toward direction: off the surface along Ng by the
// hit's surface offset (at least min_offset), on the side direction goes.
tvkVector tvk_ray_leave_point(const tvkRay& hit_ray, const tvkVector& direction, double min_offset = 0.0);

// Whether the scene the ray traces, as compiled, has something moving within an open shutter
// (motion blur): a sampler then spreads its traces over the shutter wherever it looks.
bool tvk_ray_scene_in_motion(tvkRay* ray);

// The primary ray of a thread slot (made on first use; owned by the scene's state).
tvkRay* tvk_get_primary_ray(tvkScene* scene, int slot, int type);
void tvk_release_ray(tvkRay* ray);
// Child rays waiting in the calling thread's pool.
size_t tvk_pooled_rays();
