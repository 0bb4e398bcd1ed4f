/*
 * Forwards each illumination call unchanged to the object tvk_default_illum_api returns for the
 * constructor's scene. That object is fetched anew on every call, so nothing but the scene pointer
 * is kept here.
 */
#include "render_api/tvkRT_illum_passthrough.h"

int tvkRT_illum_passthrough::illuminate(float colour[3], tvkRay* hit, void* shading_data)
{
    return engine()->illuminate(colour, hit, shading_data);
}

int tvkRT_illum_passthrough::ambient(float colour[3], tvkRay* ray, void* extra)
{
    return engine()->ambient(colour, ray, extra);
}

int tvkRT_illum_passthrough::locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                                     tvkPhoton** photons)
{
    return engine()->locate_photons(hit, map, radius, count, distances, photons);
}

void tvkRT_illum_passthrough::store_photon(const float power[3], tvkRay* hit)
{
    engine()->store_photon(power, hit);
}

// The engine's object is found through the stored scene, not through this argument, which is
// merely handed on; release and the photon map calls do likewise.
void tvkRT_illum_passthrough::initialise(tvkScene* scene)
{
    engine()->initialise(scene);
}

void tvkRT_illum_passthrough::release(tvkScene* scene)
{
    engine()->release(scene);
}

bool tvkRT_illum_passthrough::build_photon_maps(tvkScene* scene)
{
    return engine()->build_photon_maps(scene);
}

void tvkRT_illum_passthrough::delete_photon_maps(tvkScene* scene)
{
    engine()->delete_photon_maps(scene);
}
