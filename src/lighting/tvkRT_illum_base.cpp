/*
 * Passes the engine's illumination calls on to the inner illumination and gives a neutral answer
 * where there is none. Photon hits are split: each goes either to the inner maps or to the host's
 * back cache, while gi_lookup reads the front cache, so a photon stored there shows in lookups
 * only after the caches are exchanged.
 */
#include "lighting/tvkRT_illum_base.h"

#include "base/tvk_ray.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_tracer_host.h"
#include "shading/tvk_info_shader.h"

int tvkRT_illum_base::illuminate(float colour[3], tvkRay* hit, void* shading_data)
{
    return inner ? inner->illuminate(colour, hit, shading_data) : 0;
}

int tvkRT_illum_base::locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                                     tvkPhoton** photons)
{
    return inner ? inner->locate_photons(hit, map, radius, count, distances, photons) : 0;
}

void tvkRT_illum_base::store_photon(const float power[3], tvkRay* hit)
{
    // A photon of the inner illumination's own maps (an emission of the final render's photon
    // maps, or its visual photons, fills the slots of the item running on this thread) goes to
    // it; the realtime GI tracer's photons go to the realtime cache.
    const tvkGI_parm* emitting = tvkGI_parm::current();
    if (inner && emitting && emitting->store_cursor) {
        inner->store_photon(power, hit);
        return;
    }
    // The pointer is read once, so the test and the store use the same cache. Without a host or a
    // back cache the photon is dropped.
    if (tvkRT_gi_cache* back = context ? context->back() : nullptr)
        back->store(hit, power);
}

void tvkRT_illum_base::initialise(tvkScene* scene)
{
    if (inner)
        inner->initialise(scene);
}

void tvkRT_illum_base::release(tvkScene* scene)
{
    if (inner)
        inner->release(scene);
}

bool tvkRT_illum_base::build_photon_maps(tvkScene* scene)
{
    return inner ? inner->build_photon_maps(scene) : true;
}

void tvkRT_illum_base::delete_photon_maps(tvkScene* scene)
{
    if (inner)
        inner->delete_photon_maps(scene);
}

bool tvkRT_illum_base::gi_on() const
{
    return context && context->gi_enabled();
}

int tvkRT_illum_base::environment_call(tvkRay* ray, int code, float out[3]) const
{
    return environment ? tvk_call_info_shader(ray, environment, code, out) : 0;
}

void tvkRT_illum_base::gi_lookup(float out[3], tvkRay* ray) const
{
    // Cleared first, so callers can add the result even when there is no host or front cache.
    out[0] = out[1] = out[2] = 0.f;
    if (const tvkRT_gi_cache* front = context ? context->front() : nullptr)
        front->lookup(out, ray);
}

int tvkRT_illum_base::inner_ambient(float colour[3], tvkRay* ray, void* extra) const
{
    return inner ? inner->ambient(colour, ray, extra) : 0;
}

void tvkRT_illum_add(float out[3], bool& written, const float x[3])
{
    // The caller's flag carries over between calls: starting from false, adding 0.2 and then 0.3
    // gives 0.5 whatever out held before.
    if (!written) {
        out[0] = out[1] = out[2] = 0.f;
        written = true;
    }
    for (int c = 0; c < 3; ++c)
        out[c] += x[c];
}
