// "bsm" against uniform supersampling on an edge-rich image. Both run the same block
// sampler and filter: uniform supersampling is the block sampler with a lattice spacing
// below one sub-pixel, so every sub-pixel is traced. The image is analytic (a rotated
// checkerboard of coloured cells with discs), so the error of each against a 16 x 16
// supersampled reference is exact; the trace itself costs a fixed amount of busy work to
// stand in for a cheap camera ray.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lighting/tvkBlock_sampler.h"
#include "lighting/tvkPixel_sampler.h"

namespace
{

constexpr int kWidth = 256, kHeight = 256, kTile = 32;

// Colour at image position (px, py) in pixels.
void scene_colour(double px, double py, float* rgb)
{
    const double c = std::cos(0.5), s = std::sin(0.5);
    const double u = (c * px - s * py) / 11.3, v = (s * px + c * py) / 11.3;
    const double fu = std::floor(u), fv = std::floor(v);
    const bool odd = (long(fu) + long(fv)) & 1;
    const double du = u - fu - 0.5, dv = v - fv - 0.5;
    const bool disc = du * du + dv * dv < 0.09;
    rgb[0] = odd ? 0.9f : 0.1f;
    rgb[1] = disc ? 0.8f : 0.3f;
    rgb[2] = odd != disc ? 0.6f : 0.2f;
}

class Analytic_sampler : public tvkPixel_sampler
{
  public:
    explicit Analytic_sampler(int g) : tvkPixel_sampler(nullptr), m_g(g) {}
    void sample(float* out, int x, int y) override
    {
        ++traces;
        scene_colour((x + 0.5) / m_g, (y + 0.5) / m_g, out);
        // Stand-in for the cost of tracing one camera ray.
        double busy = 0.0;
        for (int i = 0; i < 200; ++i)
            busy += std::sqrt(double(i + x));
        benchmark::DoNotOptimize(busy);
    }
    int channels() const override { return 3; }
    long traces = 0;

  private:
    int m_g;
};

std::vector<float> box_taps(int g, int b)
{
    std::vector<float> taps(static_cast<size_t>(g + 2 * b), 0.f);
    for (int k = 0; k < g; ++k)
        taps[static_cast<size_t>(b + k)] = 1.f / float(g);
    return taps;
}

// Renders the whole image tile by tile; returns the traces used.
long render(int g, float spacing, std::vector<float>& image)
{
    tvkBlock_sampler::Settings s;
    s.supersampling = g;
    s.border = 0;
    s.spacing = spacing;
    s.thresholds[0] = s.thresholds[1] = s.thresholds[2] = 0.05f;
    const std::vector<float> taps = box_taps(g, 0);
    tvkBlock_sampler block(s, taps.data());
    block.allocate(g * kTile, g * kTile);
    Analytic_sampler sampler(g);
    block.set_pixel_sampler(&sampler);
    image.assign(size_t(kWidth) * kHeight * 3, 0.f);
    std::vector<float> tile(size_t(kTile) * kTile * 3);
    for (int ty = 0; ty < kHeight; ty += kTile)
        for (int tx = 0; tx < kWidth; tx += kTile) {
            block.sample(0, tx, ty, kTile, kTile, nullptr, tile.data(), 3);
            for (int y = 0; y < kTile; ++y)
                std::copy(tile.begin() + ptrdiff_t(y) * kTile * 3,
                          tile.begin() + ptrdiff_t(y + 1) * kTile * 3,
                          image.begin() + (ptrdiff_t(ty + y) * kWidth + tx) * 3);
        }
    return sampler.traces;
}

const std::vector<float>& reference()
{
    static std::vector<float> image;
    if (image.empty())
        render(16, 0.01f, image);
    return image;
}

double mean_error(const std::vector<float>& image)
{
    const std::vector<float>& ref = reference();
    double sum = 0.0;
    for (size_t i = 0; i < image.size(); ++i)
        sum += std::fabs(double(image[i]) - double(ref[i]));
    return sum / double(image.size());
}

void run(benchmark::State& state, float spacing)
{
    const int g = int(state.range(0));
    reference();
    std::vector<float> image;
    long traces = 0;
    for (auto _ : state)
        traces = render(g, spacing, image);
    const double pixels = double(kWidth) * kHeight;
    state.counters["traces_per_pixel"] = double(traces) / pixels;
    state.counters["mean_abs_error"] = mean_error(image);
    state.counters["s_per_megapixel"] = benchmark::Counter(
        pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// Adaptive: lattice every pixel (spacing 1), refined along edges.
void BM_BsmAdaptive(benchmark::State& state)
{
    run(state, 1.f);
}
// Uniform: every sub-pixel traced.
void BM_UniformSupersampling(benchmark::State& state)
{
    run(state, 0.01f);
}

} // namespace

BENCHMARK(BM_BsmAdaptive)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniformSupersampling)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
