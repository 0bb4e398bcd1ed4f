#include "render/tvk_light_illumination.h"

#include <cmath>

#include "base/tvk_ray.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "shading/tvk_tracer_calls.h"

namespace
{

constexpr double kInvPi = 0.31830988618379067;

const tvkRender_scene* compiled_of(tvkRay* ray)
{
    if (!ray || !ray->scene)
        return nullptr;
    if (!ray->engine_state)
        ray->engine_state = &tvk_render_state(ray->scene);
    return static_cast<tvkRender_state*>(ray->engine_state)->compiled.get();
}

// One sample of light `index` at the hit, shadowed, added to colour.
int illuminate_from(const tvkRender_scene& scene, int index, float colour[3], tvkRay* hit_ray,
                    tvkRay* light_ray)
{
    tvkVector n = hit_ray->N;
    if (n.normalize() <= 0.0)
        return 0;
    tvkRender_scene::Light_sample ls;
    // At a camera hit the path tracer asks about, each light draws from its own pairs of that
    // sample's low-discrepancy points; elsewhere from the ray's generator.
    float u0, u1, u2, unused;
    if (!tvkPath_tracer::probe_numbers(hit_ray, tvkProbe_numbers::light_point, index, u1, u2) ||
        !tvkPath_tracer::probe_numbers(hit_ray, tvkProbe_numbers::light_part, index, u0, unused)) {
        u0 = hit_ray->random.next_uniform();
        u1 = hit_ray->random.next_uniform();
        u2 = hit_ray->random.next_uniform();
    }
    if (!scene.sample_light_from(index, hit_ray->P, u0, u1, u2, ls))
        return 0;
    const double cosine = dot(ls.direction, n);
    if (!(cosine > 0.0) || (!ls.delta && !(ls.pdf > 0.f)))
        return 0;
    const double weight = cosine * kInvPi / (ls.delta ? 1.0 : double(ls.pdf));
    float share[3] = {float(ls.radiance.x * weight), float(ls.radiance.y * weight),
                      float(ls.radiance.z * weight)};
    tvkRay own;
    tvkRay* shadow = light_ray ? light_ray : &own;
    shadow->type = tvkRAY_SHADOW;
    // From where the shadow test leaves the surface toward the light point: along the sample's
    // direction from there, a surface much larger than the light's distance (its offset more
    // than the margin the test stops short by) would find the light's own surface.
    const tvkVector leave = tvk_ray_leave_point(*hit_ray, ls.direction, shadow->surface_offset);
    tvkVector toward;
    double reach;
    if (!ls.shadow_ray(hit_ray->P, leave, toward, reach))
        return 0;
    shadow->origin = leave;
    shadow->direction = toward;
    shadow->max_length =
        ls.distance >= 1e29 ? ls.distance : (hit_ray->P + ls.direction * ls.distance - leave).length();
    tvk_evaluate_shadows(share, shadow, hit_ray);
    for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(share[c]))
            return 0;
    }
    for (int c = 0; c < 3; ++c)
        colour[c] += share[c];
    return 1;
}

} // namespace

int tvk_light_illuminate(const tvkLight* light, float colour[3], tvkRay* hit_ray, tvkRay* light_ray)
{
    const tvkRender_scene* scene = compiled_of(hit_ray);
    if (!scene || !light || !colour)
        return 0;
    if (light_ray)
        light_ray->light = const_cast<tvkLight*>(light);
    const int index = scene->light_made_from(light);
    if (index >= 0)
        return illuminate_from(*scene, index, colour, hit_ray, light_ray);
    // A mesh light item: the geometry carrying its material emits for it.
    const tvkMaterial* material =
        light->material_id >= 0 ? tvk_material_get(light->scene, light->material_id) : nullptr;
    int lit = 0;
    for (int i = scene->light_made_from(material); i >= 0; i = scene->light_made_from(material, i))
        lit |= illuminate_from(*scene, i, colour, hit_ray, light_ray);
    return lit;
}

int tvk_call_illum_shader(float colour[3], tvkRay* hit_ray, tvkRay* light_ray, tvkShader* shader)
{
    const tvkRender_scene* scene = compiled_of(hit_ray);
    if (!scene || !colour)
        return 0;
    if (hit_ray->current_object)
        return illuminate_from(*scene, scene->light_made_from(hit_ray->current_object), colour, hit_ray,
                               light_ray);
    int lit = 0;
    for (int index = scene->light_made_from(shader); index >= 0;
         index = scene->light_made_from(shader, index))
        lit |= illuminate_from(*scene, index, colour, hit_ray, light_ray);
    return lit;
}
