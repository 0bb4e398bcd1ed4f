#include "lighting/tvkPixel_sampler_motion.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "defs/tvk_options.h"
#include "lighting/tvkPixel_sampler_rgb.h"
#include "lighting/tvkTime_heap.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "runtime/tvk_memory.h"

tvkPixel_sampler_motion::tvkPixel_sampler_motion(tvkRay* ray, const tvkOptions& o, int channel_count)
    : tvkPixel_sampler(ray), jitter(o.jitter),
      offset((1.f - o.jitter) * 0.5f), weights{o.color_weights[0], o.color_weights[1], o.color_weights[2]},
      max_samples(std::clamp(o.time_samples, 1, kMaxTimeSamples)), t0(o.shutter_open), t1(o.shutter_close),
      inv_shutter(o.shutter_close > o.shutter_open ? 1.f / (o.shutter_close - o.shutter_open) : 0.f),
      channel_count(std::max(channel_count, 3)), scene_moves(tvk_ray_scene_in_motion(ray))
{
    const float shutter = t1 - t0;
    const float steps = o.time_step > 0.f ? shutter / o.time_step : 1.f;
    intervals = std::isfinite(steps) ? int(steps - 0.5f) + 1 : 1;
    if (intervals + 1 > max_samples)
        intervals = max_samples - 1;
    // A shutter that does not open, or a single time sample, keeps every sub-pixel static.
    if (!(shutter > 0.f) || intervals < 1)
        intervals = 0;
    dt = intervals > 0 ? shutter / float(intervals) : 0.f;

    m_heap = new (tvk_malloc(sizeof(tvkTime_heap))) tvkTime_heap(2 * max_samples);
    try {
        m_records = static_cast<Interval*>(tvk_malloc(sizeof(Interval) * size_t(2 * max_samples)));
    } catch (...) {
        m_heap->~tvkTime_heap();
        tvk_free(m_heap);
        throw;
    }
}

tvkPixel_sampler_motion::~tvkPixel_sampler_motion()
{
    m_heap->~tvkTime_heap();
    tvk_free(m_heap);
    tvk_free(m_records);
}

void tvkPixel_sampler_motion::sample_time(float* rgb, int x, int y, float time)
{
    ray->time = time;
    double dx = 0.5, dy = 0.5;
    if (jitter != 0.f) {
        dx = tvk_jitter_offset(ray, jitter, offset);
        dy = tvk_jitter_offset(ray, jitter, offset);
    }
    if (!trace(rgb, x, y, dx, dy))
        rgb[0] = rgb[1] = rgb[2] = 0.f;
}

float tvkPixel_sampler_motion::key_of(const Interval& r) const
{
    return (std::fabs(r.end_rgb[0] - r.start_rgb[0]) * weights[0] +
            std::fabs(r.end_rgb[1] - r.start_rgb[1]) * weights[1] +
            std::fabs(r.end_rgb[2] - r.start_rgb[2]) * weights[2]) *
           r.length;
}

void tvkPixel_sampler_motion::sample(float* out, int x, int y)
{
    begin(x, y);
    float scratch[3];
    average(out, scratch, 3, [&](float* rgb) {
        ray->flags &= ~tvkRAY_HIT_MOVING; // each sample asks afresh whether it hit motion
        sample_time(rgb, x, y, t0);
        // In a scene with motion every sub-pixel is integrated over the shutter: whether an
        // object passes over it cannot be told from where things stand at shutter open (only the
        // start of a streak would blur). Otherwise only where the first trace met motion.
        if ((scene_moves || (ray->flags & tvkRAY_HIT_MOVING)) && max_samples > 1 && intervals > 0)
            integrate(rgb, x, y);
    });
    std::fill(out + 3, out + channel_count, 0.f);
}

void tvkPixel_sampler_motion::integrate(float* out, int x, int y)
{
    const int capacity = 2 * max_samples;
    int used = 0;
    float previous[3] = {out[0], out[1], out[2]};
    for (int i = 0; i < intervals; ++i) {
        Interval& r = m_records[used++];
        r.start = t0 + float(i) * dt;
        r.length = dt;
        std::copy(previous, previous + 3, r.start_rgb);
        sample_time(r.end_rgb, x, y, t0 + float(i + 1) * dt);
        std::copy(r.end_rgb, r.end_rgb + 3, previous);
        m_heap->push(key_of(r), &r);
    }

    float sum[3] = {0.f, 0.f, 0.f};
    auto add = [&](const Interval& r) {
        const float w = r.length * 0.5f * inv_shutter;
        for (int c = 0; c < 3; ++c)
            sum[c] += (r.start_rgb[c] + r.end_rgb[c]) * w;
    };
    int samples = intervals + 1;
    while (samples < max_samples && used + 2 <= capacity) {
        float key = 0.f;
        auto* r = static_cast<Interval*>(m_heap->pop(&key));
        if (!r)
            break;
        if (!(key >= 0.f)) { // negative or not a number: nothing left worth splitting
            add(*r);
            break;
        }
        const float half = r->length * 0.5f;
        float middle[3];
        sample_time(middle, x, y, r->start + half);
        ++samples;
        Interval& a = m_records[used++];
        Interval& b = m_records[used++];
        a.start = r->start;
        a.length = half;
        std::copy(r->start_rgb, r->start_rgb + 3, a.start_rgb);
        std::copy(middle, middle + 3, a.end_rgb);
        b.start = r->start + half;
        b.length = half;
        std::copy(middle, middle + 3, b.start_rgb);
        std::copy(r->end_rgb, r->end_rgb + 3, b.end_rgb);
        m_heap->push(key_of(a), &a);
        m_heap->push(key_of(b), &b);
    }
    while (auto* r = static_cast<Interval*>(m_heap->pop(nullptr)))
        add(*r);
    m_heap->clear();
    std::copy(sum, sum + 3, out);
}
