/*
 * Answers the engine's request for indirect light at a hit by summing parts into colour, chosen by
 * the ray's diffuse depth and the GI switch. The mixing wrappers carry a written flag through
 * tvkRT_illum_add, so the first part replaces what colour held and later ones add to it. A return
 * of 0 means no part answered, and colour may then be unset.
 */
#include "lighting/tvkRT_illum_realtime.h"

#include <algorithm>

#include "defs/tvk_options.h"
#include "lighting/tvkRT_diffuse_estimate.h"
#include "lighting/tvkRT_gi_tracer_host.h"
#include "base/tvk_ray.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_info_shader.h"

namespace
{

// The options' depth limit of the diffuse estimate (item 1 of the thread values).
int diffuse_depth_limit(const tvkRay* ray)
{
    const auto* options =
        ray->scene ? static_cast<const tvkOptions*>(tvk_info(ray->scene, tvkINFO_OPTIONS)) : nullptr;
    // Without a scene or options the limit is 0, which leaves tvkRT_illum_gi only the environment
    // from depth 0 on.
    return options ? options->thread_values[1] : 0;
}

} // namespace

int tvkRT_illum_fast::ambient(float colour[3], tvkRay* ray, void*)
{
    const bool result = environment && environment_call(ray, tvkINFO_ENVIRONMENT_LOOKUP, colour) != 0;
    if (!gi_on())
        return result;
    bool written = result;
    float gi[3];
    gi_lookup(gi, ray);
    tvkRT_illum_add(colour, written, gi);
    return 1;
}

int tvkRT_illum_gi::ambient(float colour[3], tvkRay* ray, void*)
{
    bool written = environment_call(ray, tvkINFO_ENVIRONMENT_LOOKUP, colour) != 0;
    // With a limit of 2, depths 0 and 1 go on to the estimate and the cache, and depth 2 stops at
    // the environment.
    if (ray->diffuse_depth >= diffuse_depth_limit(ray))
        return written ? 1 : 0;
    float estimate[3];
    if (tvkRT_diffuse_estimate(estimate, ray) && ray->diffuse_shading) {
        for (float& e : estimate)
            e *= ray->diffuse_weight;
        tvkRT_illum_add(colour, written, estimate);
    }
    if (gi_on()) {
        float gi[3];
        gi_lookup(gi, ray);
        tvkRT_illum_add(colour, written, gi);
    }
    // Whether anything was written: without an environment the estimate alone counts.
    return written ? 1 : 0;
}

// Replaces the base's forwarding, so the inner illumination is not asked. On failure the previous
// environment stays.
bool tvkRT_illum_gi::build_photon_maps(tvkScene* scene)
{
    tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    if (!camera)
        return false;
    environment = camera->environment;
    return true;
}

int tvkRT_illum_diffuse::ambient(float colour[3], tvkRay* ray, void*)
{
    bool written = environment_call(ray, tvkINFO_ENVIRONMENT_LOOKUP, colour) != 0;
    if (ray->diffuse_depth < 0)
        return written ? 1 : 0;
    float estimate[3];
    if (tvkRT_diffuse_estimate(estimate, ray))
        tvkRT_illum_add(colour, written, estimate);
    if (gi_on()) {
        float gi[3];
        gi_lookup(gi, ray);
        tvkRT_illum_add(colour, written, gi);
    }
    return written ? 1 : 0;
}

int tvkRT_illum_interior::ambient(float colour[3], tvkRay* ray, void*)
{
    colour[0] = colour[1] = colour[2] = 0.f;
    if (!gi_on())
        return 0;
    // Estimate and cache are alternatives here, never summed.
    if (ray->diffuse_depth < 0)
        return tvkRT_diffuse_estimate(colour, ray) ? 1 : 0;
    gi_lookup(colour, ray);
    return 1;
}

int tvkRT_illum_sharp::ambient(float colour[3], tvkRay* ray, void* extra)
{
    if (ray->diffuse_depth > 0)
        return inner_ambient(colour, ray, extra) != 0;
    bool written = environment_call(ray, tvkINFO_ENVIRONMENT_DIRECT, colour) != 0;
    // Kept apart from colour because an inner ambient may clear its output on entry, as
    // tvkRender_gi::ambient does, and would wipe the environment already written.
    float inner_part[3] = {0, 0, 0};
    if (inner_ambient(inner_part, ray, extra) != 0)
        tvkRT_illum_add(colour, written, inner_part);
    return written ? 1 : 0;
}

bool tvkRT_illum_sharp::engine_shades_camera_hits() const
{
    // At a camera hit this wrapper adds only the environment seen straight on, which a surface
    // hides.
    return inner && inner->engine_shades_camera_hits();
}

int tvkRT_illum_advanced::ambient(float colour[3], tvkRay* ray, void* extra)
{
    // An inner answer of 0 becomes black and still counts as answered, so the caller never sees 0
    // from this wrapper.
    if (inner_ambient(colour, ray, extra) == 0)
        colour[0] = colour[1] = colour[2] = 0.f;
    return 1;
}

bool tvkRT_illum_advanced::engine_shades_camera_hits() const
{
    return inner && inner->engine_shades_camera_hits();
}
