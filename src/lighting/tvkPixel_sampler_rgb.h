// The single-output pixel samplers: RGB at the sub-pixel centre or at a jittered offset.
#pragma once
#include "lighting/tvkPixel_sampler.h"

class tvkPixel_sampler_center : public tvkPixel_sampler
{
  public:
    using tvkPixel_sampler::tvkPixel_sampler;
    void sample(float* out, int x, int y) override;
    int channels() const override { return 3; }
};

class tvkPixel_sampler_jitter : public tvkPixel_sampler
{
  public:
    tvkPixel_sampler_jitter(tvkRay* ray, float jitter)
        : tvkPixel_sampler(ray), jitter(jitter), offset((1.f - jitter) * 0.5f)
    {
    }
    void sample(float* out, int x, int y) override;
    int channels() const override { return 3; }

    float jitter;
    float offset;
};

// Offset inside a sub-pixel: jitter × u + offset with u from the ray's random source.
float tvk_jitter_offset(tvkRay* ray, float jitter, float offset);
