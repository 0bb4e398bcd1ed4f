// The multiple-output pixel samplers: every channel the outputs need per sub-pixel (RGB,
// alpha, depth, normal, shading triples, pixel-buffer channels), at the centre or jittered.
#pragma once
#include <cstdint>

#include "lighting/tvkPixel_sampler.h"

class tvkPixel_sampler_multi : public tvkPixel_sampler
{
  public:
    // Throws std::bad_alloc when the pixel-buffer scratch cannot be had.
    tvkPixel_sampler_multi(tvkRay* ray, uint32_t output_mask, int channel_count);
    ~tvkPixel_sampler_multi() override;
    void sample(float* out, int x, int y) override;
    int channels() const override { return channel_count; }

    uint32_t output_mask;
    int channel_count;

  protected:
    void sample_at(float* out, int x, int y, double dx, double dy);

  private:
    void pack(float* out, const float* rgb) const;
    float* m_extra = nullptr; // pixel-buffer channels of one sample
};

class tvkPixel_sampler_multi_jitter : public tvkPixel_sampler_multi
{
  public:
    tvkPixel_sampler_multi_jitter(tvkRay* ray, float jitter, uint32_t output_mask, int channel_count);
    void sample(float* out, int x, int y) override;

    float jitter;
    float offset;
};
