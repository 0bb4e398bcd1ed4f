/*
 * Sends single photons out from lights, emitting surfaces or the environment and follows each
 * through the compiled scene. The entry points share one pattern: they enter the scene's gate,
 * check that a compiled scene exists, fill a tvkPhoton_start and hand it to trace_photon, which
 * reports hits to the installed illumination through the fields of the caller's ray. The material
 * entry point takes its ray from a thread-local pointer, so a photon ray must have been remembered
 * on the same thread first. Two further functions emit nothing and only report emitted power and
 * which photon maps are worth keeping.
 */
#include "render/tvk_photon_emission.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "defs/tvk_options.h"
#include "math/tvk_frame.h"
#include "render/tvk_bsdf.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

// The photon ray the calling thread took last (tvk_get_primary_ray with type 256).
thread_local tvkRay* t_photon_ray = nullptr;

// The cap is needed because roulette never ends a path whose scattering weight stays at 1, as
// between perfect mirrors.
constexpr int kMaxBounces = 16;

float max_component(const tvkVectorf& c)
{
    return std::max({c.x, c.y, c.z});
}

tvkRender_state* state_of(tvkRay* ray)
{
    // The lookup's result is kept on the ray, so later calls with the same ray skip it.
    if (!ray->engine_state && ray->scene)
        ray->engine_state = &tvk_render_state(ray->scene);
    return static_cast<tvkRender_state*>(ray->engine_state);
}

// Shared by trace_photon and tvk_photon_storage, so the storage answer and the actual storing
// follow the same test.
bool is_diffuse(const tvkBsdf& b)
{
    return !b.metal && max_component(b.diffuse) > 0.f;
}

// Photons draw from the thread's primary random source (the program may have put its own
// there), else from the ray's.
float next_uniform(tvkRay& ray)
{
    return ray.thread && ray.thread->primary ? ray.thread->primary->next_uniform()
                                             : ray.random.next_uniform();
}

// Follows one photon through the compiled scene, storing hits by the ray's flags.
void trace_photon(tvkRay& ray, const tvkRender_state& state, tvkPhoton_start start)
{
    const tvkRender_scene& scene = *state.compiled;
    // Straight from the state the ray carries: no registry or state lock per photon.
    tvkIllum_api* illum = state.installed_illum.load(std::memory_order_acquire);
    tvkVectorf power = start.power;
    tvkVector origin = start.origin, direction = start.direction.normalized();
    bool specular_path = false;
    // Counts the scatterings before the current hit: store_photon sees 0 at the first surface the
    // photon reaches.
    ray.photon_bounces = 0;
    // Moving objects are where the photon ray's time puts them.
    const float time = scene.shutter_share(ray.time);
    for (int bounce = 0; bounce < kMaxBounces; ++bounce) {
        tvkSurface_hit hit;
        if (!scene.intersect(origin, direction, ray.max_length, hit, 0.0, time) || hit.material < 0)
            return;
        const tvkRender_material& mat = scene.material(hit.material);
        const tvkVector wo = -direction;
        tvkSurface_hit shading = hit;
        const bool transmissive = !mat.bsdf.metal && max_component(mat.bsdf.transmission) > 0.f;
        // An opaque surface hit from behind is treated as facing the photon. Transmissive ones
        // keep their normals, so the sign of the local wo still tells which side the photon is on.
        if (!transmissive && dot(hit.ng, wo) < 0.0) {
            shading.ng = -hit.ng;
            shading.ns = -hit.ns;
        }
        if (is_diffuse(mat.bsdf) && illum) {
            // A global photon is stored whatever its path, while a caustic one needs an earlier
            // specular bounce and a start that permits caustics.
            const bool store = ((ray.flags & tvkPHOTON_CAUSTIC) && specular_path && start.caustics) ||
                               (ray.flags & tvkPHOTON_GLOBAL);
            if (store) {
                // The ray doubles as the hit record for store_photon, so its origin and direction
                // are overwritten here. The path itself runs on the local copies and is
                // unaffected, but a caller that reuses the ray must set both again.
                ray.origin = origin;
                ray.direction = direction;
                ray.P = hit.p;
                ray.N = shading.ns;
                ray.Ng = shading.ng;
                ray.d = hit.t;
                ray.hit_triangle = hit.primitive;
                ray.hit_material = const_cast<tvkMaterial*>(static_cast<const tvkMaterial*>(mat.source));
                const float p[3] = {power.x, power.y, power.z};
                illum->store_photon(p, &ray);
            }
            // A caustic photon ends at its first diffuse surface.
            if ((ray.flags & tvkPHOTON_CAUSTIC) && !(ray.flags & tvkPHOTON_GLOBAL))
                return;
        }
        tvkVector frame[3];
        tvk_make_frame(shading.ns, frame);
        const tvkVectorf wo_local(float(dot(wo, frame[0])), float(dot(wo, frame[1])),
                                  float(dot(wo, frame[2])));
        tvkBsdf_sample s;
        // Separate initialisers fix the order of the three draws; as function arguments their
        // order would be unspecified.
        const float u1 = next_uniform(ray), u2 = next_uniform(ray), u3 = next_uniform(ray);
        if (!tvk_bsdf_sample(mat.bsdf, wo_local, u1, u2, u3, s))
            return;
        // Russian roulette on the scattering weight keeps photon powers even.
        const float keep = std::min(1.f, max_component(s.weight));
        // A zero weight ends the path here, before the division by keep.
        if (!(keep > 0.f) || next_uniform(ray) >= keep)
            return;
        // Dividing by keep makes up for the photons that were dropped: with a largest weight of
        // 0.5, half of them survive and each goes on with its power times 1 in that channel, so
        // the expected power is unchanged.
        power = mul(power, s.weight / keep);
        // Once set, this stays set for the rest of the path.
        specular_path = specular_path || s.delta;
        direction =
            (frame[0] * double(s.wi.x) + frame[1] * double(s.wi.y) + frame[2] * double(s.wi.z)).normalized();
        // Needs the new direction, so it must come after the direction is updated.
        origin = tvk_leave_surface(shading, direction);
        ++ray.photon_bounces;
    }
}

bool prepared(tvkRay* ray, tvkRender_state*& state)
{
    if (!ray || !ray->scene)
        return false;
    state = state_of(ray);
    return state && state->compiled;
}

void random_quad(tvkRay& ray, float u[4])
{
    for (int i = 0; i < 4; ++i)
        u[i] = next_uniform(ray);
}

} // namespace

void tvk_remember_photon_ray(tvkRay* ray)
{
    // Only the pointer is kept: the ray must outlive every later tvk_call_material_shader on this
    // thread, or be replaced first.
    t_photon_ray = ray;
}

void tvk_init_medium(tvkRay* ray, tvkMaterial* material, float)
{
    if (ray)
        ray->medium = material;
}

void tvk_init_medium(tvkRay* ray, float)
{
    if (ray)
        ray->medium = nullptr;
}

// The gate of the photon ray's scene, entered for the call (see tvk_render_state.h).
static tvkRender_gate* gate_of(tvkRay* ray)
{
    tvkRender_state* state = ray && ray->scene ? state_of(ray) : nullptr;
    return state ? &state->gate : nullptr;
}

int tvk_call_material_shader(tvkMaterial* material, int type)
{
    tvkRay* ray = t_photon_ray;
    // The pass comes before prepared() reads the compiled scene and lives until the function
    // returns, because trace_photon holds a reference into that scene.
    tvkRender_pass pass(gate_of(ray));
    tvkRender_state* state = nullptr;
    if (type != 5 || !prepared(ray, state))
        return 0;
    float u[4];
    random_quad(*ray, u);
    tvkPhoton_start start;
    // The ray's light decides first; without one, the material's triangles emit. Both attempts use
    // the same four numbers, so an emission takes four draws whichever source succeeds.
    const bool emitted = ray->light ? state->compiled->emit_from_point_light(ray->light, u, start)
                                    : state->compiled->emit_from_surfaces(material, u, start);
    // An emitting object carries its light through its material.
    if (!emitted && !(ray->light && material && state->compiled->emit_from_surfaces(material, u, start)))
        return 0;
    trace_photon(*ray, *state, start);
    // Returns 1 once a photon has left, even if it then hit nothing or was never stored.
    return 1;
}

int tvk_call_photon_shader(tvkRay*, tvkRay* ray, tvkShader* emitter)
{
    tvkRender_pass pass(gate_of(ray));
    tvkRender_state* state = nullptr;
    if (!emitter || !prepared(ray, state))
        return 0;
    float u[4];
    random_quad(*ray, u);
    tvkPhoton_start start;
    bool emitted = false;
    // The environment is recognised by its shader's type name; any other shader serves as the key
    // for emitting triangles.
    if (std::strcmp(emitter->type_name(), "rtrt_environment") == 0) {
        emitted = state->compiled->emit_from_environment(u, start);
    } else {
        // The emitting triangles whose material has this surface shader.
        emitted = state->compiled->emit_from_surfaces(emitter, u, start);
    }
    if (!emitted)
        return 0;
    trace_photon(*ray, *state, start);
    return 1;
}

float tvk_emitted_power(tvkScene* scene, const void* source)
{
    if (!scene || !source)
        return 0.f;
    tvkRender_state& state = tvk_render_state(scene);
    tvkRender_pass pass(&state.gate);
    if (!state.compiled)
        return 0.f;
    const tvkVectorf flux = state.compiled->emitted_flux(source);
    // For example, a flux of (30, 60, 90) gives 60. Negative or non-finite results become 0, so
    // they can't upset a photon budget.
    const float power = (flux.x + flux.y + flux.z) / 3.f;
    return std::isfinite(power) ? std::max(power, 0.f) : 0.f;
}

tvkPhoton_storage tvk_photon_storage(tvkScene* scene)
{
    tvkPhoton_storage storage;
    if (!scene)
        return storage;
    tvkRender_state& state = tvk_render_state(scene);
    tvkRender_pass pass(&state.gate);
    if (!state.compiled)
        return storage;
    bool diffuse = false, specular = false;
    const tvkRender_scene& compiled = *state.compiled;
    for (int i = 0; i < compiled.material_count(); ++i) {
        const tvkBsdf& bsdf = compiled.material(i).bsdf;
        diffuse = diffuse || is_diffuse(bsdf);
        specular = specular || tvk_bsdf_has_delta_lobe(bsdf);
    }
    storage.global = diffuse;
    // The diffuse and the specular surface may be different materials, since one throws the
    // caustic and the other receives it.
    storage.caustic = diffuse && specular;
    return storage;
}

int tvk_trace_photon(tvkRay* ray, const float power[3])
{
    tvkRender_pass pass(gate_of(ray));
    tvkRender_state* state = nullptr;
    if (!power || !prepared(ray, state))
        return 0;
    tvkPhoton_start start;
    start.origin = ray->origin;
    start.direction = ray->direction;
    start.power = tvkVectorf(power[0], power[1], power[2]);
    // Written as a negated comparison so that a NaN direction is refused along with a zero one;
    // the length is otherwise free, as trace_photon normalises it.
    if (!(dot(start.direction, start.direction) > 0.0))
        return 0;
    trace_photon(*ray, *state, start);
    return 1;
}
