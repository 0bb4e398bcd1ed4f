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
    // `samples` traces of sub-pixel (x, y) at the offsets offset_of(dx, dy) gives: colour,
    // coverage, shading triples and pixel-buffer channels are averaged; depth, normal and the
    // zero channels are the first trace's, as a pixel's passes keep its first sample's hit.
    template <class Offset> void sample_all(float* out, int x, int y, Offset&& offset_of);

  private:
    void sample_at(float* out, int x, int y, double dx, double dy);
    void pack(float* out, const float* rgb) const;
    float* m_extra = nullptr;   // pixel-buffer channels of one sample
    float* m_scratch = nullptr; // one trace's channels while several are averaged
    int m_first_begin = 0;      // channels [begin, end) taken from the first trace only
    int m_first_end = 0;
};

class tvkPixel_sampler_multi_jitter : public tvkPixel_sampler_multi
{
  public:
    tvkPixel_sampler_multi_jitter(tvkRay* ray, float jitter, uint32_t output_mask, int channel_count);
    void sample(float* out, int x, int y) override;

    float jitter;
    float offset;
};
