// Pixel samplers turn one sub-pixel position into the values the block sampler stores for
// it: they trace the thread's camera ray through the position and pack the result for the
// kind of output being rendered. One sampler per render thread, built for its ray.
#pragma once
#include <cstdint>

#include "base/tvk_ray_flags.h"

class tvkOptions;
class tvkRay;

// The primary trace a sampler uses: tvkRay::trace_primary unless a test counts traces.
using tvkPrimary_trace = bool (*)(tvkRay* ray, float* out, double sx, double sy, double dx, double dy);
bool tvk_trace_primary_default(tvkRay* ray, float* out, double sx, double sy, double dx, double dy);

class tvkPixel_sampler
{
  public:
    tvkRay* ray; // the thread's engine ray, not owned
    tvkPrimary_trace trace_fn = tvk_trace_primary_default;
    double subpixel_size = 1.0; // pixels per sub-pixel (1 / supersampling)
    // Traces averaged into one sample: the options' samples per pixel. The lattice samples a
    // flat region once per pixel whatever the supersampling, so the anti-aliasing samples are
    // spent on each sampled position.
    int samples = 1;
    // Scene files set "samples"; a sub-pixel is traced without a stop check, so it is bounded.
    static constexpr int kMaxSamples = 4096;

    explicit tvkPixel_sampler(tvkRay* ray) : ray(ray) {}
    virtual ~tvkPixel_sampler();
    tvkPixel_sampler(const tvkPixel_sampler&) = delete;
    tvkPixel_sampler& operator=(const tvkPixel_sampler&) = delete;

    // Values of image sub-pixel (x, y): 3 floats for the RGB kinds, the channel count for
    // the multiple-output kinds. A miss writes zeros.
    virtual void sample(float* out, int x, int y) = 0;
    // Floats one sample writes.
    virtual int channels() const = 0;

    // The kind the ray's scene options ask for, in engine memory; nullptr when that memory
    // could not be had. Release with tvk_pixel_sampler_free.
    static tvkPixel_sampler* create(tvkRay* ray);
    static tvkPixel_sampler* create(tvkRay* ray, const tvkOptions& options);

  protected:
    // Reseeds the ray's random source from the sub-pixel, so its jitter repeats between
    // renders, and clears the ray's flag word.
    void begin(int x, int y);
    // Traces through (x + dx, y + dy) in sub-pixels; false when nothing could be traced. The
    // ray's thread state names the trace as a sample of the sub-pixel's pixel, so the paths
    // of a pixel's sub-pixels draw from one low-discrepancy sequence.
    bool trace(float* out, int x, int y, double dx, double dy);
    // The pixel holding image sub-pixel (x, y) (g x g sub-pixels each, borders left of and
    // above the image included), and the sub-pixel's number in it, row by row.
    void pixel_of(int x, int y, int& px, int& py, int& sub) const;
    // Mean of `samples` runs of once(values) over n floats; scratch holds n floats.
    template <class Once> void average(float* out, float* scratch, int n, Once&& once)
    {
        once(out);
        for (int k = 1; k < samples; ++k) {
            once(scratch);
            for (int c = 0; c < n; ++c)
                out[c] += scratch[c];
        }
        if (samples > 1)
            for (int c = 0; c < n; ++c)
                out[c] /= float(samples);
    }

  private:
    int subpixels_across() const; // g
    int traces_since_begin = 0;
};

// Whether the options ask for RGB alone, which the single-output samplers write.
bool tvk_pixel_sampler_rgb_only(const tvkOptions& options);

// Runs the destructor (owned buffers go with it) and frees the engine memory; null is fine.
void tvk_pixel_sampler_free(tvkPixel_sampler* sampler);
