/*
 * Traces RGB through the base class's averaging, at the sub-pixel centre or at a random offset,
 * and counts a failed trace as black.
 */
#include "lighting/tvkPixel_sampler_rgb.h"

#include "base/tvk_ray.h"

float tvk_jitter_offset(tvkRay* ray, float jitter, float offset)
{
    return ray->random.next_uniform() * jitter + offset;
}

void tvkPixel_sampler_center::sample(float* out, int x, int y)
{
    begin(x, y);
    float scratch[3];
    average(out, scratch, 3, [&](float* rgb) {
        if (!trace(rgb, x, y, 0.5, 0.5))
            rgb[0] = rgb[1] = rgb[2] = 0.f;
    });
}

void tvkPixel_sampler_jitter::sample(float* out, int x, int y)
{
    begin(x, y);
    float scratch[3];
    average(out, scratch, 3, [&](float* rgb) {
        // Drawn inside the callback, so every trace gets its own offset, dx before dy.
        const float dx = tvk_jitter_offset(ray, jitter, offset);
        const float dy = tvk_jitter_offset(ray, jitter, offset);
        if (!trace(rgb, x, y, dx, dy))
            rgb[0] = rgb[1] = rgb[2] = 0.f;
    });
}
