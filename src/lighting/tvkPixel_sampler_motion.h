// The motion-blur pixel sampler: RGB integrated over the shutter interval. A sub-pixel costs
// one trace where nothing in the traced scene moves within the shutter (and that trace met
// nothing moving); in a scene with motion every sub-pixel is integrated: the shutter is cut into
// intervals and the interval whose ends differ most is halved until the time-sample budget
// is spent; the trapezoid rule over all intervals gives the colour.
#pragma once
#include "lighting/tvkPixel_sampler.h"

class tvkOptions;
class tvkTime_heap;

class tvkPixel_sampler_motion : public tvkPixel_sampler
{
  public:
    struct Interval {
        float start;
        float length;
        float start_rgb[3];
        float end_rgb[3];
    };

    // Throws std::bad_alloc when the heap or the interval records cannot be had.
    // channel_count: floats per sample the caller stores (RGB, then zeros).
    tvkPixel_sampler_motion(tvkRay* ray, const tvkOptions& options, int channel_count);
    // Scene files set "time samples": each thread holds 2n interval records, so n is bounded.
    static constexpr int kMaxTimeSamples = 1 << 16;
    ~tvkPixel_sampler_motion() override;
    void sample(float* out, int x, int y) override;
    int channels() const override { return channel_count; }

    float jitter;
    float offset;
    float weights[3];
    int max_samples; // n
    float t0, t1, inv_shutter;
    int intervals; // m
    float dt;
    int channel_count;
    bool scene_moves; // something in the traced scene moves within the shutter

  private:
    void sample_time(float* rgb, int x, int y, float time);
    float key_of(const Interval& interval) const;
    void integrate(float* out, int x, int y);

    tvkTime_heap* m_heap = nullptr;
    Interval* m_records = nullptr; // 2n
};
