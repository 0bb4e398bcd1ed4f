/*
 * Gives each trace of a sub-pixel its own time and averages the colours. sample looks up the
 * pixel's sequence and first index once through times_of, then time_at turns each run's number
 * into a ray time just before the trace. time_of yields the same times without tracing. The
 * spacing of the runs depends on samples, so that must be set before sampling starts.
 */
#include "lighting/tvkPixel_sampler_motion.h"

#include <algorithm>
#include <cmath>

#include "defs/tvk_options.h"
#include "lighting/tvkPixel_sampler_rgb.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_sample_stream.h"

tvkPixel_sampler_motion::tvkPixel_sampler_motion(tvkRay* ray, const tvkOptions& o, int channel_count)
    : tvkPixel_sampler(ray), jitter(o.jitter), offset((1.f - o.jitter) * 0.5f), t0(o.shutter_open),
      t1(o.shutter_close), channel_count(std::max(channel_count, 3)),
      scene_moves(o.shutter_close > o.shutter_open && tvk_ray_scene_in_motion(ray))
{
}

tvkPixel_sampler_motion::Times tvkPixel_sampler_motion::times_of(int x, int y) const
{
    // An infinite span would turn the interpolation in time_at into infinity or NaN, so it counts
    // as no blur.
    if (!scene_moves || !(t1 > t0) || !std::isfinite(t1 - t0))
        return {false, 0u, 0u};
    int px, py, sub;
    // With samples = 4, sub-pixel 2 starts at index 8 and takes 8 to 11; sub-pixel 3 follows at
    // 12.
    pixel_of(x, y, px, py, sub);
    // Sub-pixel-major: the S traces of one sub-pixel are an aligned run of the sequence, which
    // is stratified on its own; the lattice often traces a single sub-pixel of a pixel.
    return {true, tvkSample_stream::pixel_seed(px, py, 0), uint32_t(std::max(samples, 1)) * uint32_t(sub)};
}

float tvkPixel_sampler_motion::time_at(const Times& times, int k) const
{
    if (!times.blurs)
        return t0;
    const float share =
        tvkSample_stream::point1d(times.pixel_seed, times.first + uint32_t(k), tvkSample_stream::kTimePair);
    // Rounding could land on t1 itself; the cap keeps times below the closing.
    return std::min(t0 + share * (t1 - t0), std::nextafter(t1, t0));
}

float tvkPixel_sampler_motion::time_of(int x, int y, int k) const
{
    return time_at(times_of(x, y), k);
}

void tvkPixel_sampler_motion::sample(float* out, int x, int y)
{
    begin(x, y);
    const Times times = times_of(x, y);
    float scratch[3];
    int k = 0;
    average(out, scratch, 3, [&](float* rgb) {
        ray->time = time_at(times, k++);
        double dx = 0.5, dy = 0.5;
        if (jitter != 0.f) {
            dx = tvk_jitter_offset(ray, jitter, offset);
            dy = tvk_jitter_offset(ray, jitter, offset);
        }
        if (!trace(rgb, x, y, dx, dy))
            rgb[0] = rgb[1] = rgb[2] = 0.f;
    });
    // The average covers RGB alone; the constructor's minimum of 3 channels keeps this range
    // valid.
    std::fill(out + 3, out + channel_count, 0.f);
}
