// The illumination interface the engine calls at every shading point. The program installs
// its own (global illumination caches, photon maps); each scene starts with the engine's
// default: direct light from the lights with shadows, indirect light by path tracing.
#pragma once
#include "base/tvk_types.h"

struct tvkPhoton;

enum tvkPhotonmap_type : int { tvkPHOTONMAP_GLOBAL = 0, tvkPHOTONMAP_CAUSTIC = 1, tvkPHOTONMAP_VOLUME = 2 };

// A flag on the ray a caller passes to ambient when it brings the light reflected by other
// surfaces itself (a cache of its own): ambient then counts only what its rays see of the
// environment (and the studio ground's light), not what surfaces reflect.
constexpr uint32_t tvkRAY_AMBIENT_ENVIRONMENT_ONLY = 0x40000000u;

class tvkIllum_api
{
  public:
    // Set by an illumination that also shades the first hit of every diffuse child ray
    // (tvkRay::trace_diffuse of a ray of type tvkRAY_DIFFUSE), the hits its own gathering rays
    // meet: the engine then asks it there as at camera hits, with a probe ray standing for the
    // child's hit (its parent, depths, importance and type). Such an illumination bounds its own
    // recursion (its gathering rays reach it again). Off: it is asked at camera hits only.
    bool shades_diffuse_hits = false;

    // 0: direct light arriving at the hit, already weighted by the surface's scattering
    //    (shading data: the engine's tvkShading_context of the hit). Non-zero when it added light.
    virtual int illuminate(float colour[3], tvkRay* hit, void* shading_data);
    // 1: indirect light (irradiance) at the hit; extra is passed through by callers.
    virtual int ambient(float colour[3], tvkRay* ray, void* extra = nullptr);
    // 2: photons near the hit; returns how many were found.
    virtual int locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                               tvkPhoton** photons);
    // 3: one photon hit reported by the engine's photon emission.
    virtual void store_photon(const float power[3], tvkRay* hit);
    // 4 / 5: before and after a render.
    virtual void initialise(tvkScene* scene);
    virtual void release(tvkScene* scene);
    // 6 / 7: photon maps around a render.
    virtual bool build_photon_maps(tvkScene* scene);
    virtual void delete_photon_maps(tvkScene* scene);
    // 9: true while this illumination's answer at a camera hit would be the engine's default
    //    illumination's (its ambient and its lamps, nothing of its own): the engine then shades
    //    camera hits itself, with one light sample and its path's bounce, which bring the same
    //    light for a fraction of the cost.
    virtual bool engine_shades_camera_hits() const;
    // 8
    virtual ~tvkIllum_api();
};

// Installs api as the scene's illumination (nullptr restores the engine's default).
void tvk_install_illum_api(tvkScene* scene, tvkIllum_api* api);
// The installed illumination; never nullptr for a live scene.
tvkIllum_api* tvk_installed_illum_api(tvkScene* scene);
// The engine's default illumination of the scene.
tvkIllum_api* tvk_default_illum_api(tvkScene* scene);

// Photons near a ray's hit, asked of the scene's installed illumination (which holds the photon
// maps): the engine's one road to them. Returns how many were found (0 without a hit ray,
// scene or illumination).
int tvk_locate_photons(tvkRay* hit, int map, float radius, int count, float* distances, tvkPhoton** photons);
