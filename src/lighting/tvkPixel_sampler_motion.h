// The motion-blur pixel sampler: every trace of a sub-pixel is a camera sample at its own time
// in the shutter, so a moving object leaves a streak and a sample costs one trace whether or
// not anything under it moves. The times of a pixel's traces are stratified over the shutter:
// sample k of sub-pixel s of a pixel takes point k + S s (S traces per sub-pixel) of the pixel's
// own scrambled sequence, so each sub-pixel's traces and all of the pixel's together spread
// over the shutter, and neighbouring pixels share no grid of times.
#pragma once
#include <cstdint>

#include "lighting/tvkPixel_sampler.h"

class tvkOptions;

class tvkPixel_sampler_motion : public tvkPixel_sampler
{
  public:
    // channel_count: floats per sample the caller stores (RGB, then zeros).
    tvkPixel_sampler_motion(tvkRay* ray, const tvkOptions& options, int channel_count);
    void sample(float* out, int x, int y) override;
    int channels() const override { return channel_count; }

    // The time of trace k (0 .. samples - 1) of image sub-pixel (x, y): the shutter opening when
    // nothing in the scene moves or the shutter does not open.
    float time_of(int x, int y, int k) const;

    float jitter;
    float offset;
    float t0, t1;
    int channel_count;
    bool scene_moves; // something in the traced scene moves within the shutter

  private:
    // Where the times of one sub-pixel's traces come from: its pixel's sequence and the first
    // index of its run; blurs is false when every trace is at the opening.
    struct Times {
        bool blurs;
        uint32_t pixel_seed, first;
    };
    Times times_of(int x, int y) const;
    float time_at(const Times& times, int k) const;
};
