#include "lighting/tvkPixel_sampler.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "defs/tvk_options.h"
#include "lighting/tvkPixel_sampler_motion.h"
#include "lighting/tvkPixel_sampler_multi.h"
#include "lighting/tvkPixel_sampler_rgb.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

bool tvk_trace_primary_default(tvkRay* ray, float* out, double sx, double sy, double dx, double dy)
{
    return ray->trace_primary(out, sx, sy, dx, dy);
}

tvkPixel_sampler::~tvkPixel_sampler() = default;

void tvkPixel_sampler::begin(int x, int y)
{
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const uint32_t seed = (ux * ux * ux - uy) * 1023u + 65537u * uy * uy;
    ray->random.seed(int32_t(seed), x, y);
    ray->flags = 0;
    traces_since_begin = 0;
}

int tvkPixel_sampler::subpixels_across() const
{
    const double s = subpixel_size;
    if (s == 1.0)
        return 1; // no supersampling, the common case
    return std::max(1, int(std::lround(1.0 / (s > 0.0 ? s : 1.0))));
}

void tvkPixel_sampler::pixel_of(int x, int y, int& px, int& py, int& sub) const
{
    const int g = subpixels_across();
    px = x >= 0 ? x / g : -((-x + g - 1) / g);
    py = y >= 0 ? y / g : -((-y + g - 1) / g);
    sub = (x - px * g) + g * (y - py * g);
}

bool tvkPixel_sampler::trace(float* out, int x, int y, double dx, double dy)
{
    // The engine's primary trace takes pixels; sub-pixels are 1 / g of one.
    const double s = subpixel_size;
    if (ray->thread) {
        // Sub-pixel k of a pixel (g x g of them, row by row) is sample k of that pixel in the
        // engine's point set; further traces of the same sub-pixel (the options' samples)
        // follow on after all g x g.
        int px, py, sub;
        pixel_of(x, y, px, py, sub);
        const int g = subpixels_across();
        ray->thread->x = px;
        ray->thread->y = py;
        // Unsigned: many samples of many sub-pixels wrap the index instead of overflowing.
        ray->thread->s = int(uint32_t(sub) + uint32_t(g * g) * uint32_t(traces_since_begin));
        ray->thread->pixel_sample = true;
    }
    ++traces_since_begin;
    return trace_fn(ray, out, double(x) * s, double(y) * s, dx * s, dy * s);
}

namespace
{
template <class Kind, class... Args> tvkPixel_sampler* make(Args&&... args)
{
    void* memory = tvk_malloc(sizeof(Kind));
    try {
        return new (memory) Kind(std::forward<Args>(args)...);
    } catch (...) {
        tvk_free(memory);
        throw;
    }
}

bool rgb_only(const tvkOptions& o)
{
    return tvk_pixel_sampler_rgb_only(o);
}
} // namespace

// One output is not enough: the single-output kinds write three floats, so a layout with
// alpha or further channels must take the multiple-output kinds or its pixels would shift.
bool tvk_pixel_sampler_rgb_only(const tvkOptions& o)
{
    return o.output_count <= 1 && o.channel_count == 3;
}

tvkPixel_sampler* tvkPixel_sampler::create(tvkRay* ray, const tvkOptions& o)
{
    if (!ray)
        return nullptr;
    tvkPixel_sampler* sampler = nullptr;
    try {
        if (o.motion_blur) {
            if (o.output_count > 1)
                tvk_warning("motion blur sampling currently requires rgb output\n");
            sampler = make<tvkPixel_sampler_motion>(ray, o, rgb_only(o) ? 3 : o.channel_count);
        } else if (rgb_only(o)) {
            if (o.jitter > 0.f)
                sampler = make<tvkPixel_sampler_jitter>(ray, o.jitter);
            else
                sampler = make<tvkPixel_sampler_center>(ray);
        } else if (o.jitter > 0.f) {
            sampler = make<tvkPixel_sampler_multi_jitter>(ray, o.jitter, o.output_mask, o.channel_count);
        } else {
            sampler = make<tvkPixel_sampler_multi>(ray, o.output_mask, o.channel_count);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    sampler->subpixel_size = 1.0 / double(std::max(o.bsm_supersampling, 1));
    sampler->samples = std::clamp(o.samples, 1, kMaxSamples);
    return sampler;
}

tvkPixel_sampler* tvkPixel_sampler::create(tvkRay* ray)
{
    const auto* options =
        ray && ray->scene ? static_cast<const tvkOptions*>(tvk_info(ray->scene, tvkINFO_OPTIONS)) : nullptr;
    return options ? create(ray, *options) : nullptr;
}

void tvk_pixel_sampler_free(tvkPixel_sampler* sampler)
{
    if (!sampler)
        return;
    sampler->~tvkPixel_sampler();
    tvk_free(sampler);
}
