#include "render/tvk_default_renderer.h"

#include <algorithm>
#include <cmath>

#include "defs/tvk_options.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_ray.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The ray carries its scene's state, so shading points take no registry lock.
tvkRender_state* state_of(tvkRay* ray)
{
    if (!ray)
        return nullptr;
    if (!ray->engine_state && ray->scene)
        ray->engine_state = &tvk_render_state(ray->scene);
    return static_cast<tvkRender_state*>(ray->engine_state);
}

tvkRender_scene* compiled_scene(tvkRay* ray)
{
    tvkRender_state* state = state_of(ray);
    return state ? state->compiled.get() : nullptr;
}

tvkVector offset_along(const tvkVector& p, const tvkVector& n)
{
    const double scale = std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return p + n * (2e-5 * scale);
}

// Direct irradiance / pi (a white Lambertian surface) from one light sample, and indirect
// irradiance from one cosine-weighted path: what a caller that does its own shading needs.
class Default_illum : public tvkIllum_api {
public:
    int illuminate(float colour[3], tvkRay* hit, void*) override
    {
        colour[0] = colour[1] = colour[2] = 0.f;
        const tvkRender_scene* scene = compiled_scene(hit);
        if (!scene || !scene->has_lights())
            return 0;
        tvkRender_scene::Light_sample ls;
        if (!scene->sample_light(hit->P, hit->random.next_uniform(), hit->random.next_uniform(),
                                 hit->random.next_uniform(), ls))
            return 0;
        const double cos_theta = dot(ls.direction, hit->N);
        if (cos_theta <= 0.0)
            return 0;
        const tvkVector origin = offset_along(hit->P, hit->N);
        if (scene->occluded(origin, ls.direction, ls.distance >= 1e29 ? 1e30 : ls.distance * (1.0 - 1e-4)))
            return 0;
        const float w = float(cos_theta / kPi) / (ls.delta ? 1.f : ls.pdf);
        colour[0] = ls.radiance.x * w;
        colour[1] = ls.radiance.y * w;
        colour[2] = ls.radiance.z * w;
        return 1;
    }

    int ambient(float colour[3], tvkRay* ray, void*) override
    {
        colour[0] = colour[1] = colour[2] = 0.f;
        tvkRender_state* state = state_of(ray);
        if (!state || !state->tracer)
            return 0;
        tvkVector t1, t2;
        const tvkVector& n = ray->N;
        t1 = std::fabs(n.x) > 0.5 ? cross(n, {0, 1, 0}) : cross(n, {1, 0, 0});
        t1.normalize();
        t2 = cross(n, t1);
        const double u1 = ray->random.next_uniform(), u2 = ray->random.next_uniform();
        const double r = std::sqrt(u1), phi = 2 * kPi * u2;
        const tvkVector dir = t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi)) + n * std::sqrt(1.0 - u1);
        // Cosine-weighted: irradiance = pi * radiance of the sampled direction.
        const tvkVectorf l = state->tracer->radiance(offset_along(ray->P, n), dir, ray->random);
        colour[0] = float(kPi) * l.x;
        colour[1] = float(kPi) * l.y;
        colour[2] = float(kPi) * l.z;
        return 1;
    }
};

// Renders the whole image with the path tracer into the scene's render state.
class Tiles_sampler : public tvkImage_sampler {
public:
    const char* name() const override { return "tiles"; }

    int render(tvkScene* scene) override
    {
        tvkRender_state& state = tvk_render_state(scene);
        if (!state.tracer && !tvk_render_prepare(scene))
            return 0;
        const tvkOptions* options = scene->options();
        const int samples = std::max(1, options ? options->samples : 1);
        const int threads = options && options->threads > 0 ? options->threads : tvk_hardware_threads();
        std::vector<float> rgba;
        const bool finished = state.tracer->render(state.width, state.height, samples, threads, rgba, nullptr,
                                                   [scene] { return tvk_stop_requested(scene); });
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        state.image = std::move(rgba);
        state.image_width = state.width;
        state.image_height = state.height;
        return finished ? 0 : 1;
    }
};

} // namespace

void tvk_register_default_renderer(tvkScene* scene, tvkRender_state& state)
{
    state.default_illum = std::make_unique<Default_illum>();
    state.default_sampler = std::make_unique<Tiles_sampler>();
    state.renderers["globillum"] = {state.default_illum.get(), state.default_sampler.get()};
    state.samplers.push_back(state.default_sampler.get());
    state.installed_illum = state.default_illum.get();
    state.current_sampler = state.default_sampler.get();
    (void)scene;
}
