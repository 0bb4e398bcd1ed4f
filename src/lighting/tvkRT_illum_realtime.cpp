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
    return options ? options->thread_values[1] : 0;
}

// The diffuse depth at which the final render's caches stop gathering (the options' max diffuse
// depth, from the ambient trace level; at least 1): the hits of the gathering rays at that depth
// take the realtime GI lookup for the light other surfaces reflect. Nearer hits gather it
// through the inner illumination's own records, so a higher trace level takes the cache's blur
// further from the image.
int lookup_depth(const tvkRay* ray)
{
    const auto* options =
        ray->scene ? static_cast<const tvkOptions*>(tvk_info(ray->scene, tvkINFO_OPTIONS)) : nullptr;
    return options ? std::max(options->max_diffuse_depth, 1) : 1;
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
    if (ray->diffuse_depth < 0)
        return tvkRT_diffuse_estimate(colour, ray) ? 1 : 0;
    gi_lookup(colour, ray);
    return 1;
}

int tvkRT_illum_sharp::ambient(float colour[3], tvkRay* ray, void* extra)
{
    const int depth = ray->diffuse_depth;
    if (depth > 0) {
        // The hits of the inner illumination's last gathering rays: with GI on, the lookup
        // brings the light other surfaces reflect there, so the inner illumination counts the
        // sky alone.
        const bool gi = gi_on() && depth == lookup_depth(ray);
        const int b = inner_ambient(colour, ray, extra, gi);
        if (b == 0 || !gi)
            return b != 0;
        float lookup[3];
        gi_lookup(lookup, ray);
        bool written = true;
        tvkRT_illum_add(colour, written, lookup);
        return 1;
    }
    // The camera hit: the inner illumination gathers what other surfaces reflect itself (its
    // gathering rays meet the lookup one bounce further), so the estimate stays unbiased
    // where the cache's blur would darken edges and corners.
    bool written = environment_call(ray, tvkINFO_ENVIRONMENT_DIRECT, colour) != 0;
    float inner_part[3] = {0, 0, 0};
    if (inner_ambient(inner_part, ray, extra) != 0)
        tvkRT_illum_add(colour, written, inner_part);
    return written ? 1 : 0;
}

bool tvkRT_illum_sharp::build_photon_maps(tvkScene* scene)
{
    return build_for_final_render(scene);
}

bool tvkRT_illum_sharp::engine_shades_camera_hits() const
{
    // At a camera hit this wrapper adds only the environment seen straight on, which a surface
    // hides.
    return inner && inner->engine_shades_camera_hits();
}

int tvkRT_illum_advanced::ambient(float colour[3], tvkRay* ray, void* extra)
{
    // As the sharp-shadow renderer: the lookup brings the reflected light at the hits of the
    // inner illumination's last gathering rays, never at the camera hit.
    const bool adds_lookup = gi_on() && ray->diffuse_depth == lookup_depth(ray);
    if (inner_ambient(colour, ray, extra, adds_lookup) == 0)
        colour[0] = colour[1] = colour[2] = 0.f;
    if (!adds_lookup)
        return 1;
    float gi[3];
    gi_lookup(gi, ray);
    for (int c = 0; c < 3; ++c)
        colour[c] += gi[c];
    return 1;
}

bool tvkRT_illum_advanced::build_photon_maps(tvkScene* scene)
{
    return build_for_final_render(scene);
}

bool tvkRT_illum_advanced::engine_shades_camera_hits() const
{
    // The lookup never comes at a camera hit: there the inner illumination's answer stands.
    return inner && inner->engine_shades_camera_hits();
}
