// Pixel samplers for the block-sampler tests: values come from a function of the image
// sub-pixel, and every sample is counted (and, when asked, recorded).
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "lighting/tvkPixel_sampler.h"

using Subpixel_image = std::function<void(float* out, int x, int y)>;

class Fake_pixel_sampler : public tvkPixel_sampler
{
  public:
    Fake_pixel_sampler(Subpixel_image image, int channels)
        : tvkPixel_sampler(nullptr), m_image(std::move(image)), m_channels(channels)
    {
    }
    void sample(float* out, int x, int y) override
    {
        ++count;
        if (on_sample)
            on_sample(count.load());
        if (record) {
            std::lock_guard<std::mutex> guard(m_lock);
            positions.insert({x, y});
        }
        m_image(out, x, y);
    }
    int channels() const override { return m_channels; }

    std::atomic<long> count{0};
    bool record = false;
    std::set<std::pair<int, int>> positions;
    std::function<void(long)> on_sample;

  private:
    Subpixel_image m_image;
    int m_channels;
    std::mutex m_lock;
};

// A black/white image cut by a straight line through sub-pixel space (white to the right
// of x = offset + slope * y); the second and third channels copy the first.
inline Subpixel_image diagonal_edge(double offset, double slope)
{
    return [=](float* out, int x, int y) {
        const float v = (x + 0.5) > offset + slope * (y + 0.5) ? 1.f : 0.f;
        out[0] = out[1] = out[2] = v;
    };
}
