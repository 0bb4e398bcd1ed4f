/*
 * Packs one or more camera traces into a row of channels chosen by an output mask. The constructor
 * sizes the buffers and works out which channels must not be averaged; sample_all then drives the
 * traces, and sample_at traces once and hands the colour to pack. pack also reads what the trace
 * left on the ray and in its thread state, so it has to run before the next trace. The jittered
 * kind differs only in the offsets it feeds to sample_all.
 */
#include "lighting/tvkPixel_sampler_multi.h"

#include <algorithm>

#include "lighting/tvkPixel_sampler_rgb.h"
#include "output/tvk_pixel_buffer.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_memory.h"

namespace
{
// Writes channels in order and never past the sampler's channel count.
struct Channel_writer {
    float* out;
    int count;
    int next = 0;
    void put(float v)
    {
        if (next < count)
            out[next] = v;
        // Advances even when the value is dropped, so next may end above count; pack compares it
        // with channel_count before filling the rest.
        ++next;
    }
    void put3(const float* v) { put(v[0]), put(v[1]), put(v[2]); }
    void zeros(int n)
    {
        for (int i = 0; i < n; ++i)
            put(0.f);
    }
};
} // namespace

tvkPixel_sampler_multi::tvkPixel_sampler_multi(tvkRay* ray, uint32_t output_mask, int channel_count)
    : tvkPixel_sampler(ray), output_mask(output_mask), channel_count(std::max(channel_count, 1))
{
    // this-> picks the clamped member; the plain name would be the parameter, which may be zero or
    // negative.
    m_scratch = static_cast<float*>(tvk_malloc(sizeof(float) * size_t(this->channel_count)));
    try {
        // A constructor that throws never reaches its destructor, so the first buffer has to be
        // freed by hand if this allocation fails.
        if (output_mask & 0x100)
            m_extra = static_cast<float*>(tvk_malloc(sizeof(float) * tvkPixel_buffer::kMaxChannels));
    } catch (...) {
        tvk_free(m_scratch);
        throw;
    }
    // Depth (0x4), normal (0x8) and the zeros (0x10) follow RGB and alpha when the mask has
    // anything above alpha (the packing's order).
    m_first_begin = ((output_mask & 0x1) ? 3 : 0) + ((output_mask & 0x2) ? 1 : 0);
    // For mask 0xF the range is 4 to 8: RGB and alpha take 0 to 3, depth 4, the normal 5 to 7. It
    // must match the order in pack, or the wrong channels get averaged.
    m_first_end = m_first_begin;
    if (output_mask & 0xFC)
        m_first_end +=
            ((output_mask & 0x4) ? 1 : 0) + ((output_mask & 0x8) ? 3 : 0) + ((output_mask & 0x10) ? 3 : 0);
    // A layout with fewer channels than the mask asks for cuts the range short, as the writer does
    // with the values.
    m_first_begin = std::min(m_first_begin, this->channel_count);
    m_first_end = std::min(m_first_end, this->channel_count);
}

tvkPixel_sampler_multi::~tvkPixel_sampler_multi()
{
    tvk_free(m_extra);
    tvk_free(m_scratch);
}

template <class Offset> void tvkPixel_sampler_multi::sample_all(float* out, int x, int y, Offset&& offset_of)
{
    double dx = 0.5, dy = 0.5;
    offset_of(dx, dy);
    sample_at(out, x, y, dx, dy);
    if (samples <= 1)
        return;
    // Channels inside the first range keep the first trace's values: averaging depths 2 and 10
    // would give 6, where neither trace hit. Colour, alpha and everything after the range are
    // summed and divided.
    for (int k = 1; k < samples; ++k) {
        offset_of(dx, dy);
        sample_at(m_scratch, x, y, dx, dy);
        for (int c = 0; c < channel_count; ++c)
            if (c < m_first_begin || c >= m_first_end)
                out[c] += m_scratch[c];
    }
    const float inverse = 1.f / float(samples);
    for (int c = 0; c < channel_count; ++c)
        if (c < m_first_begin || c >= m_first_end)
            out[c] *= inverse;
}

void tvkPixel_sampler_multi::sample(float* out, int x, int y)
{
    begin(x, y);
    // The empty callback leaves both offsets at 0.5, so every trace goes through the sub-pixel's
    // centre.
    sample_all(out, x, y, [](double&, double&) {});
}

void tvkPixel_sampler_multi::sample_at(float* out, int x, int y, double dx, double dy)
{
    float rgb[3];
    if (!trace(rgb, x, y, dx, dy)) {
        // Returns before pack, which would otherwise read ray fields that this trace did not set.
        std::fill(out, out + channel_count, 0.f);
        return;
    }
    pack(out, rgb);
}

void tvkPixel_sampler_multi::pack(float* out, const float* rgb) const
{
    Channel_writer w{out, channel_count};
    const uint32_t mask = output_mask;
    if (mask & 0x1)
        w.put3(rgb);
    if (mask & 0x2)
        w.put(ray->coverage);
    if (mask & 0xFC) {
        // Without coverage the depth, normal and shading colours are written as zeros, not
        // skipped, so later channels keep their positions.
        const bool hit = ray->coverage > 0.f;
        if (mask & 0x4)
            w.put(hit ? float(ray->hit_distance) : 0.f);
        if (mask & 0x8) {
            if (hit) {
                const float n[3] = {float(ray->hit_normal.x), float(ray->hit_normal.y),
                                    float(ray->hit_normal.z)};
                w.put3(n);
            } else {
                w.zeros(3);
            }
        }
        if (mask & 0x10)
            w.zeros(3);
        // The two shading colours the shaders left in the thread's state (output mask bits
        // 0x20, 0x40 and their sum 0x80), each valid for the ray whose mark owns it.
        float own[2][3] = {{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}};
        // A triple whose owner mark differs belongs to another ray and stays black here.
        if (hit && ray->thread)
            for (int i = 0; i < 2; ++i)
                if (ray->thread->triple_owner[i] == ray->mark)
                    std::copy(ray->thread->shading_triples[i], ray->thread->shading_triples[i] + 3, own[i]);
        if (mask & 0x20)
            w.put3(own[0]);
        if (mask & 0x40)
            w.put3(own[1]);
        if (mask & 0x80) {
            const float sum[3] = {own[0][0] + own[1][0], own[0][1] + own[1][1], own[0][2] + own[1][2]};
            w.put3(sum);
        }
    }
    if ((mask & 0x100) && m_extra) {
        // The clamp keeps the loop inside m_extra whatever count comes back; a negative one adds
        // nothing.
        const int n = std::clamp(tvk_pixel_buffer_get(ray, m_extra), 0, int(tvkPixel_buffer::kMaxChannels));
        for (int i = 0; i < n; ++i)
            w.put(m_extra[i]);
    }
    // Channels the mask did not fill (the layout may reserve more) stay defined.
    if (w.next < channel_count)
        std::fill(out + w.next, out + channel_count, 0.f);
}

tvkPixel_sampler_multi_jitter::tvkPixel_sampler_multi_jitter(tvkRay* ray, float jitter, uint32_t output_mask,
                                                             int channel_count)
    : tvkPixel_sampler_multi(ray, output_mask, channel_count), jitter(jitter), offset((1.f - jitter) * 0.5f)
{
}

void tvkPixel_sampler_multi_jitter::sample(float* out, int x, int y)
{
    begin(x, y);
    // Runs before each trace, so every sample gets new offsets. They follow begin, whose reseeding
    // makes them repeat from render to render.
    sample_all(out, x, y, [this](double& dx, double& dy) {
        dx = tvk_jitter_offset(ray, jitter, offset);
        dy = tvk_jitter_offset(ray, jitter, offset);
    });
}
