#include "render/tvk_default_renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "defs/tvk_options.h"
#include "math/tvk_fast_math.h"
#include "output/tvk_channel_layout.h"
#include "output/tvk_image_tile.h"
#include "output/tvk_image_tiles.h"
#include "output/tvk_pixel_buffer.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_image_sampler.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_render_thread.h"
#include "render/tvk_sample_stream.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"
#include "scene/tvk_thread_tasks.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

// A pair of the probe's first scattering event (tvkPath_tracer::kProbe...).
int probe_pair(int pair)
{
    return tvkSample_stream::kCameraPairs + pair;
}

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

// Direct irradiance / pi (a white Lambertian surface) from one sample of the light list's
// lights, and the environment's plus the indirect irradiance from one cosine-weighted path
// and one light sample of the environment (multiple importance sampling between the two):
// what a caller that does its own shading needs. Each light arrives through exactly one of
// the two (engine/README.md, "Installed illumination"): the environment and light reflected
// by surfaces through ambient, lamps and emitting surfaces through illuminate.
class Default_illum : public tvkIllum_api
{
  public:
    int illuminate(float colour[3], tvkRay* hit, void*) override
    {
        colour[0] = colour[1] = colour[2] = 0.f;
        tvkRender_pass pass(hit && state_of(hit) ? &state_of(hit)->gate : nullptr);
        const tvkRender_scene* scene = compiled_scene(hit);
        if (!scene || !scene->has_lights())
            return 0;
        tvkRender_scene::Light_sample ls;
        const tvkVector up = hit->N.normalized(); // light from below the surface is not asked for
        float u0, u1, u2;
        if (tvkSample_stream* samples = tvkPath_tracer::probe_samples(hit)) {
            samples->start_pair(probe_pair(tvkPath_tracer::kProbeLampChoicePair));
            u0 = samples->get1d();
            samples->get2d(u1, u2); // kProbeLampPointPair
        } else {
            u0 = hit->random.next_uniform();
            u1 = hit->random.next_uniform();
            u2 = hit->random.next_uniform();
        }
        // Every draw answers, a dark one with zero: an answer of 0 would have the engine draw a
        // light sample of its own in its place, and a blocked or turned-away draw replaced by
        // another would brighten every penumbra.
        if (!scene->sample_light(hit->P, u0, u1, u2, ls, up.length_squared() > 0.0 ? &up : nullptr))
            return 1;
        if (ls.distance >= 1e29)
            return 1; // the environment's share: ambient answers it (an answer of zero here)
        const double cos_theta = dot(ls.direction, hit->N);
        if (cos_theta <= 0.0)
            return 1;
        tvkVector toward;
        double reach;
        const tvkVector origin = tvk_ray_leave_point(*hit, ls.direction);
        double ground_t;
        if (!ls.shadow_ray(hit->P, origin, toward, reach) ||
            (scene->ground().illumination && scene->ground_crossing(origin, toward, reach, ground_t)))
            return 1; // an opaque studio floor between: its own light comes along the cosine path
        const float through =
            scene->transmittance(origin, toward, reach, 0.0, scene->shutter_share(hit->time));
        if (!(through > 0.f))
            return 1;
        const float w = through * float(cos_theta / kPi) / (ls.delta ? 1.f : ls.pdf);
        colour[0] = ls.radiance.x * w;
        colour[1] = ls.radiance.y * w;
        colour[2] = ls.radiance.z * w;
        return 1;
    }

    int ambient(float colour[3], tvkRay* ray, void*) override
    {
        colour[0] = colour[1] = colour[2] = 0.f;
        tvkRender_state* state = state_of(ray);
        tvkRender_pass pass(state ? &state->gate : nullptr);
        if (!state || !state->tracer)
            return 0;
        const tvkVector n = ray->N.normalized();
        tvkVector t1 = std::fabs(n.x) > 0.5 ? cross(n, {0, 1, 0}) : cross(n, {1, 0, 0});
        t1.normalize();
        const tvkVector t2 = cross(n, t1);
        // The probe's numbers when the tracer asks for a camera hit, else the ray's generator.
        tvkSample_stream own(ray->random);
        tvkSample_stream* probe = tvkPath_tracer::probe_samples(ray);
        tvkSample_stream& samples = probe ? *probe : own;
        float u1, u2;
        samples.start_pair(probe_pair(tvkPath_tracer::kProbePathPair));
        samples.get2d(u1, u2);
        const double r = std::sqrt(double(u1)), cos_theta = std::sqrt(1.0 - double(u1));
        float sin_phi, cos_phi;
        tvk_sincos_turns(u2, sin_phi, cos_phi);
        const tvkVector dir = t1 * (r * double(cos_phi)) + t2 * (r * double(sin_phi)) + n * cos_theta;
        const float time = state->compiled->shutter_share(ray->time);
        // Cosine-weighted: irradiance = pi * radiance of the sampled direction. The sky it
        // reaches straight away is weighed against a light sample of the environment: a small
        // bright part of the sky (a sun, a soft box) is found by that sample, not by rare
        // cosine directions that would each bring it as a firefly.
        // A caller that brings the light reflected by surfaces itself asks for the sky only.
        const tvkPath_tracer::Scatter_origin from{ray->P, n, float(cos_theta / kPi),
                                                  (ray->flags & tvkRAY_AMBIENT_ENVIRONMENT_ONLY) != 0};
        // The events before this hit count toward the trace level, as on the path it stands for.
        const int events = std::max(ray->depth, 0) + 1;
        const tvkVectorf l = state->tracer->scattered_radiance(tvk_ray_leave_point(*ray, dir), dir, samples,
                                                               from, time, events) *
                                 float(kPi) +
                             environment_light(*state->compiled, *ray, n, time, samples);
        colour[0] = l.x;
        colour[1] = l.y;
        colour[2] = l.z;
        return 1;
    }

  private:
    // The environment's irradiance at the ray's hit from one light sample (the light list's
    // choice; a lamp chosen brings nothing here), weighed against the cosine direction.
    static tvkVectorf environment_light(const tvkRender_scene& scene, tvkRay& ray, const tvkVector& n,
                                        float time, tvkSample_stream& samples)
    {
        tvkRender_scene::Light_sample ls;
        samples.start_pair(probe_pair(tvkPath_tracer::kProbeLightChoicePair));
        const float u0 = samples.get1d();
        float u1, u2;
        samples.get2d(u1, u2); // kProbeLightPointPair
        // Paired with the cosine path, which the tracer weighs with the same pdfs.
        if (!scene.has_lights() || !scene.sample_light(ray.P, u0, u1, u2, ls, &n, true) ||
            ls.distance < 1e29 || !(ls.pdf > 0.f) || !std::isfinite(ls.pdf))
            return {0.f, 0.f, 0.f};
        const double cos_theta = dot(ls.direction, n);
        if (!(cos_theta > 0.0))
            return {0.f, 0.f, 0.f};
        const tvkVector origin = tvk_ray_leave_point(ray, ls.direction);
        double ground_t;
        if (scene.ground().illumination && scene.ground_crossing(origin, ls.direction, 1e30, ground_t))
            return {0.f, 0.f, 0.f}; // the studio ground sends up its own light along cosine paths
        const float through = scene.transmittance(origin, ls.direction, 1e30, 0.0, time);
        if (!(through > 0.f))
            return {0.f, 0.f, 0.f};
        const float cosine_pdf = float(cos_theta / kPi);
        const float w = tvkPath_tracer::mis_weight(ls.pdf, cosine_pdf);
        return ls.radiance * (through * float(cos_theta) * w / ls.pdf);
    }
};

// Renders the image tile by tile with the path tracer: worker threads take tiles, trace
// their pixels and hand them back; the calling thread collects them into the outputs. The
// finished colour image is also kept in the scene's render state.
class Tiles_sampler : public tvkImage_sampler
{
  public:
    const char* name() const override { return "tiles"; }

    int render(tvkScene* scene) override
    {
        tvkRender_state& state = tvk_render_state(scene);
        tvkOptions* options = scene->options();
        int width = 0, height = 0;
        if (!tvk_image_tiles_init(scene, false, false, &width, &height))
            return 0;
        tvk_render_adopt_full_builds(scene, true); // a final image: full-quality trees only
        if ((!state.tracer || state.width != width || state.height != height) &&
            !tvk_render_prepare(scene, width, height)) {
            tvk_image_tiles_exit(scene);
            return 0;
        }
        const tvkChannel_layout layout = tvk_output_channel_layout(*options);
        const int samples = std::max(1, options->samples);
        const int threads = options->threads > 0 ? options->threads : tvk_hardware_threads();
        {
            std::lock_guard<std::recursive_mutex> guard(state.lock);
            state.image.assign(size_t(width) * size_t(height) * 4, 0.f);
            state.image_width = width;
            state.image_height = height;
        }
        tvk_memory_report(scene, &state.image, tvkMEMORY_FRAME_BUFFERS, state.image.size() * sizeof(float));

        // Samples are placed by the options' pixel filter (each one weighs the same).
        const tvkFilter_sampler filter(options->filter.c_str(), options->filter_width);
        // Workers are engine tasks; the calling thread collects the tiles they hand back.
        std::vector<std::unique_ptr<Worker>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(
                std::make_unique<Worker>([&, t] { work(scene, state, t, samples, layout, height, filter); }));
            tvk_add_thread_task(scene, workers.back().get(), false);
        }
        const bool complete = tvk_image_tiles_collect(scene);
        tvk_thread_barrier(scene);
        tvk_image_tiles_exit(scene);
        return complete && !tvk_stop_requested(scene) ? 0 : 1;
    }

  private:
    class Worker : public tvkThread_task
    {
      public:
        explicit Worker(std::function<void()> body) : body_(std::move(body)) {}
        void run() override { body_(); }

      private:
        std::function<void()> body_;
    };

    static void work(tvkScene* scene, tvkRender_state& state, int slot, int samples,
                     const tvkChannel_layout& layout, int image_height, const tvkFilter_sampler& filter)
    {
        tvk_render_thread_setup();
        tvk_scene_thread_init(scene, slot);
        tvkRay* ray = tvk_get_primary_ray(scene, slot, tvkRAY_CAMERA);
        // The whole render is one pass: an update waits until it is done.
        tvkRender_pass pass(&state.gate);
        while (tvkImage_tile* tile = tvk_image_tiles_get(scene)) {
            tile->thread = slot;
            tvkImage_tile* element = tvk_image_tile_element(tile);
            render_tile(*ray, *element, samples, layout, state, image_height, filter);
            if (!tvk_image_tiles_put(element))
                tvk_free(element);
        }
        tvk_scene_thread_exit(scene, slot);
    }

    // The pixel-buffer channels (clown colour, render-layer masks) of one pixel: each
    // sample's values from its primary hit, averaged with the colour's filter weights so
    // the passes' edges match the image's.
    class Pass_channels
    {
      public:
        Pass_channels(const tvkChannel_layout& layout, int channels)
            : first_(layout.extra),
              count_(layout.extra >= 0 ? std::max(0, std::min(layout.count, channels) - layout.extra) : 0),
              sample_(count_ > 0 ? tvkPixel_buffer::kMaxChannels : 0), sum_(size_t(count_))
        {
        }
        void start() { std::fill(sum_.begin(), sum_.end(), 0.f); }
        void add(tvkRay& ray, float weight)
        {
            if (count_ == 0)
                return;
            const int filled = std::min(tvk_pixel_buffer_get(&ray, sample_.data()), count_);
            for (int k = 0; k < filled; ++k)
                sum_[size_t(k)] += sample_[size_t(k)] * weight;
        }
        void store(float* pixel, float inverse_weight) const
        {
            for (int k = 0; k < count_; ++k)
                pixel[first_ + k] = sum_[size_t(k)] * inverse_weight;
        }

      private:
        int first_;
        int count_;
        std::vector<float> sample_; // one sample's channels, as many as a buffer can fill
        std::vector<float> sum_;
    };

    static void render_tile(tvkRay& ray, tvkImage_tile& tile, int samples, const tvkChannel_layout& layout,
                            tvkRender_state& state, int image_height, const tvkFilter_sampler& filter)
    {
        const int channels = tile.channels;
        float* out = tile.pixels();
        Pass_channels passes(layout, channels);
        const tvkRender_scene* compiled = state.compiled.get();
        const bool moving = compiled && compiled->in_motion();
        for (int row = 0; row < tile.height; ++row)
            for (int column = 0; column < tile.width; ++column) {
                const int x = tile.x + column, y = tile.y + row;
                float* pixel = out + (size_t(row) * size_t(tile.width) + size_t(column)) * size_t(channels);
                std::fill(pixel, pixel + channels, 0.f);
                ray.random.seed(y * 65537 + x * 347, x, y);
                float rgb_sum[3] = {0, 0, 0}, alpha_sum = 0.f, weight_sum = 0.f, depth = 0.f;
                tvkVector normal;
                const uint32_t pixel_seed = tvkSample_stream::pixel_seed(x, y, 0);
                passes.start();
                for (int s = 0; s < samples; ++s) {
                    // Sample s of the pixel: its position by the filter's density, the rest of the
                    // path from the same point set (the ray's thread state names the sample).
                    float u, v, dx, dy;
                    tvkSample_stream::point(pixel_seed, uint32_t(s), tvkSample_stream::kPixelPair, u, v);
                    const float weight = filter.sample(u, v, dx, dy);
                    if (ray.thread) {
                        ray.thread->x = x;
                        ray.thread->y = y;
                        ray.thread->s = s;
                        ray.thread->pixel_sample = true;
                    }
                    // In a scene in motion each sample takes its own time in the shutter.
                    if (moving) {
                        float share, unused;
                        tvkSample_stream::point(pixel_seed, uint32_t(s), tvkSample_stream::kTimePair, share,
                                                unused);
                        ray.time = compiled->shutter_time(share);
                    }
                    float rgb[3];
                    ray.trace_primary(rgb, x, y, 0.5 + double(dx), 0.5 + double(dy));
                    for (int c = 0; c < 3; ++c)
                        rgb_sum[c] += rgb[c] * weight;
                    alpha_sum += ray.alpha * weight;
                    weight_sum += weight;
                    passes.add(ray, weight);
                    if (s == 0 && ray.alpha > 0.f) {
                        depth = float(ray.hit_distance);
                        normal = ray.hit_normal;
                    }
                }
                // The weights' sum: the sample count unless the filter has negative lobes.
                const float inverse = weight_sum > 0.f ? 1.f / weight_sum : 0.f;
                for (int c = 0; c < 3 && c < channels; ++c)
                    pixel[c] = rgb_sum[c] * inverse;
                if (layout.alpha >= 0 && layout.alpha < channels)
                    pixel[layout.alpha] = alpha_sum * inverse;
                if (layout.depth >= 0 && layout.depth < channels)
                    pixel[layout.depth] = depth;
                if (layout.normal >= 0 && layout.normal + 2 < channels) {
                    pixel[layout.normal] = float(normal.x);
                    pixel[layout.normal + 1] = float(normal.y);
                    pixel[layout.normal + 2] = float(normal.z);
                }
                passes.store(pixel, inverse);
                // The state's copy is bottom row first, like every engine image.
                float* kept =
                    &state.image[(size_t(image_height - 1 - y) * size_t(state.image_width) + size_t(x)) * 4];
                kept[0] = pixel[0];
                kept[1] = channels > 1 ? pixel[1] : 0.f;
                kept[2] = channels > 2 ? pixel[2] : 0.f;
                kept[3] = alpha_sum * inverse;
            }
    }
};

} // namespace

void tvk_register_default_renderer(tvkScene* scene, tvkRender_state& state)
{
    state.default_illum = std::make_unique<Default_illum>();
    state.default_sampler = std::make_unique<Tiles_sampler>();
    state.renderers["globillum"] = {state.default_illum.get(), state.default_sampler.get()};
    state.samplers.push_back(state.default_sampler.get());
    state.installed_illum.store(state.default_illum.get());
    state.current_sampler = state.default_sampler.get();
    (void)scene;
}
