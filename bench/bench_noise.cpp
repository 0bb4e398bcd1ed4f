// Noise at equal samples: mean squared error of the engine's image at 16, 64 and 256 samples
// per pixel against a 4096-sample render of the same engine, with the scrambled low-discrepancy
// points and with independent random numbers, in one run. Two scenes:
//  - "sky": the 75 000-triangle sphere on a ground under a uniform sky, Lambert 0.5;
//  - "sun": the same under an HDR sky with a sun-like hot spot, plus three point lights.
//
//   bench_noise [--threads N] [--size WxH] [--reference SPP] [--scene sky|sun]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_thread.h"

namespace
{

struct Options {
    int threads = 4;
    int width = 320, height = 240;
    int reference = 4096;
    const char* scene = "both"; // "sky", "sun" or "both"
};

double mse(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const double d = double(a[i + c]) - double(b[i + c]);
            sum += d * d;
        }
    return sum / double(a.size() / 4 * 3);
}

// An HDR sky: bright toward the zenith, a dark lower half and a sun disc of about half a
// degree radius, 40 degrees above the horizon.
std::shared_ptr<tvkEnvironment_map> sun_sky()
{
    const int w = 1024, h = 512;
    std::vector<float> rgb(size_t(w) * h * 3);
    const tvkVector sun = tvkVector(0.5, std::sin(40.0 * bench::kPi / 180.0), -0.6).normalized();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // Rows are stored bottom first; the map's t runs from the zenith (top row).
            const double t = 1.0 - (row + 0.5) / h, s = (col + 0.5) / w;
            const double theta = t * bench::kPi, phi = s * 2 * bench::kPi;
            const tvkVector d(std::sin(theta) * std::sin(phi), std::cos(theta),
                              -std::sin(theta) * std::cos(phi));
            float r = 0.05f, g = 0.05f, b = 0.05f;
            if (d.y > 0) {
                r = float(0.3 + 0.3 * d.y);
                g = float(0.4 + 0.4 * d.y);
                b = float(0.6 + 0.6 * d.y);
            }
            if (dot(d, sun) > std::cos(0.5 * bench::kPi / 180.0))
                r = g = b = 20000.f;
            float* p = &rgb[(size_t(row) * w + size_t(col)) * 3];
            p[0] = r, p[1] = g, p[2] = b;
        }
    return std::make_shared<tvkEnvironment_map>(rgb.data(), w, h);
}

std::unique_ptr<tvkRender_scene> make_scene(bool sun, const Options& o)
{
    auto scene = std::make_unique<tvkRender_scene>();
    tvkRender_material lambert;
    lambert.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    scene->add_instance(scene->add_mesh(bench::sphere_on_ground(150, 250)), tvkMatrix(),
                        {scene->add_material(lambert)});
    if (sun) {
        scene->set_environment(sun_sky());
        scene->add_point_light({{-2.0, 2.5, 1.5}, {3, 2.5, 2}});
        scene->add_point_light({{2.0, 0.6, 1.0}, {1, 1, 1.5}});
        scene->add_point_light({{0.0, 3.0, -2.0}, {4, 4, 4}});
    } else {
        std::vector<float> sky(16 * 8 * 3, 1.f);
        scene->set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), 16, 8));
    }
    scene->set_camera(bench::front_camera(o.width, o.height));
    scene->build();
    return scene;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> render(const tvkRender_scene& scene, const Options& o, int spp, bool low_discrepancy,
                          double* time)
{
    tvkPath_settings settings;
    settings.low_discrepancy = low_discrepancy;
    tvkPath_tracer tracer(scene, settings);
    std::vector<float> rgba;
    const auto start = std::chrono::steady_clock::now();
    tracer.render(o.width, o.height, spp, o.threads, rgba);
    if (time)
        *time = seconds_since(start);
    return rgba;
}

void run(const char* name, bool sun, const Options& o)
{
    const std::unique_ptr<tvkRender_scene> scene = make_scene(sun, o);
    double reference_time = 0;
    const std::vector<float> reference = render(*scene, o, o.reference, true, &reference_time);
    std::printf("%s: reference %d spp in %.1f s\n", name, o.reference, reference_time);
    std::printf("  spp   low-discrepancy MSE   random MSE   ratio   time (low-d / random)\n");
    for (int spp : {16, 64, 256}) {
        double t_low = 0, t_random = 0;
        const double low = mse(render(*scene, o, spp, true, &t_low), reference);
        const double random = mse(render(*scene, o, spp, false, &t_random), reference);
        std::printf("  %4d  %18.3e  %11.3e  %6.3f   %.2f s / %.2f s\n", spp, low, random, low / random, t_low,
                    t_random);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            o.threads = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height);
        else if (std::strcmp(argv[i], "--reference") == 0)
            o.reference = std::max(16, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--scene") == 0)
            o.scene = argv[i + 1];
    }
    tvk_render_thread_setup();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%d x %d, %d threads, default path settings (depth 6, roulette from 3), box filter\n",
                o.width, o.height, o.threads);
    if (std::strcmp(o.scene, "sun") != 0)
        run("sky (75 000 triangles, uniform sky)", false, o);
    if (std::strcmp(o.scene, "sky") != 0)
        run("sun (HDR sky with a sun, three point lights)", true, o);
    return 0;
}
