// Photon emission: the engine traces single photons from lights, emitting surfaces and the
// environment, and reports every hit that should be stored to the installed illumination's
// store_photon. The program's photon maps and realtime GI tracer drive it photon by photon.
//
// Ray flags choose what is stored (the ray is a photon ray of type 256):
//   0x10000  caustic: diffuse hits reached through at least one specular bounce
//   0x01000  global: every diffuse hit
//   0x04000  volume: nothing is stored (no participating media)
#pragma once
#include <cstdint>

#include "base/tvk_types.h"

constexpr uint32_t tvkPHOTON_CAUSTIC = 0x10000;
constexpr uint32_t tvkPHOTON_GLOBAL = 0x1000;
constexpr uint32_t tvkPHOTON_VOLUME = 0x4000;

// Starting medium of a photon ray: the light's material (or none) and the index of refraction.
void tvk_init_medium(tvkRay* ray, tvkMaterial* material, float ior);
void tvk_init_medium(tvkRay* ray, float ior);

// Emits and traces one photon from the light of the calling thread's photon ray (set on the
// ray's `light`; the material identifies emitting surfaces when there is no light). type 5 is
// photon emission; other types do nothing. Returns 1 when a photon left the light.
int tvk_call_material_shader(tvkMaterial* material, int type);
// Emits and traces one photon from an emitter shader: the environment (realtime camera)
// shader or an emitting material's shader. parent may be null. Returns 1 when emitted.
int tvk_call_photon_shader(tvkRay* parent, tvkRay* ray, tvkShader* emitter);

// Traces one photon of the given power from ray's origin along its direction (visual photons
// from the camera), storing hits by the ray's flags as above. Returns 1 when traced.
int tvk_trace_photon(tvkRay* ray, const float power[3]);

// Radiant power in watts (the mean of the colour channels) that the emitting triangles send
// out whose material is `source` (a scene-model material) or has it as its surface shader, as
// the scene was last prepared: a light's share of a photon budget. 0 when none emits.
float tvk_emitted_power(tvkScene* scene, const void* source);

// Which photon maps the scene's surfaces (as the scene was last prepared) can hold by the
// rule above: global photons where a surface is diffuse, caustic ones only where a mirror or
// smooth glass can bring them to one, volume photons nowhere. A scene not prepared yet may
// hold global and caustic photons.
struct tvkPhoton_storage {
    bool caustic = true;
    bool global = true;
    bool volume = false;
};
tvkPhoton_storage tvk_photon_storage(tvkScene* scene);

// Remembers the calling thread's photon ray (done by tvk_get_primary_ray for type 256).
void tvk_remember_photon_ray(tvkRay* ray);
