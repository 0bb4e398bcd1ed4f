// The final render's global illumination against the engine's own path tracing, on the concave
// housing of bench_ambient lit by a uniform sky through its opening: a converged reference of
// the path tracer, then for each set of "globillum" settings a first render (computing the
// records and saving "tvkA"), a second render reloading that file, and path tracing given the
// first render's time; each with its mean squared error against the reference and the
// efficiency 1/(t·MSE). Everything runs on one thread, so the times (CPU seconds) compare.
//   bench_globillum [width height reference-spp] [--studio] (default 64 x 48, 8192; --studio:
//   under a studio HDRI with one bright soft box instead)
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_housing.h"
#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkRender_gi.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

// Times are the process's CPU seconds: on a machine shared with other builds the clock
// measures them as much as the render, and every render here runs on one thread.
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }
};

double since(Clock::time_point start)
{
    return Clock::now() - start;
}

struct Render {
    std::vector<float> rgba;
    double seconds = 0.0;
};

Render render(tvkScene* scene, int width, int height, int samples)
{
    Render r;
    const auto start = Clock::now();
    tvk_render_state(scene).tracer->render(width, height, samples, 1, r.rgba);
    r.seconds = since(start);
    return r;
}

double mse(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n) {
            const double d = double(a[i + c]) - b[i + c];
            sum += d * d;
        }
    return n ? sum / double(n) : 0.0;
}

double mean(const std::vector<float>& rgba)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4, n += 3)
        sum += double(rgba[i]) + rgba[i + 1] + rgba[i + 2];
    return n ? sum / double(n) : 0.0;
}

void report(const char* what, double seconds, const std::vector<float>& rgba,
            const std::vector<float>& reference)
{
    const double error = mse(rgba, reference);
    std::printf("  %-40s %7.3f s  MSE %.2e  1/(t·MSE) %.2e  mean / reference's %.4f\n", what, seconds, error,
                1.0 / (seconds * error), mean(rgba) / mean(reference));
}

// One "globillum" render as the final render drives it: set-up (initialise, build: photon
// tracing and loading "tvkA"), the render, then removal (saving "tvkA").
struct Gi_render {
    Render image;
    double setup = 0.0, removal = 0.0;
    int loaded = 0, computed = 0;
};

Gi_render render_gi(tvkScene* scene, tvkRender_gi& gi, int width, int height, int samples)
{
    Gi_render r;
    auto start = Clock::now();
    gi.release(scene);
    gi.initialise(scene);
    gi.build_photon_maps(scene);
    r.setup = since(start);
    r.loaded = gi.ambient_cache() ? gi.ambient_cache()->inserted() : 0;
    tvk_install_illum_api(scene, &gi);
    r.image = render(scene, width, height, samples);
    tvk_install_illum_api(scene, nullptr);
    r.computed = (gi.ambient_cache() ? gi.ambient_cache()->inserted() : 0) - r.loaded;
    start = Clock::now();
    gi.delete_photon_maps(scene);
    r.removal = since(start);
    gi.release(scene);
    return r;
}

struct Settings {
    const char* label;
    float precision;
    int extra_budget;
    int samples;
};

} // namespace

int main(int argc, char** argv)
{
    // --studio: the housing under a studio HDRI (one bright soft box) instead of a uniform sky.
    const bool studio = argc > 1 && std::string(argv[argc - 1]) == "--studio";
    if (studio)
        --argc;
    const int width = argc > 3 ? std::atoi(argv[1]) : 64, height = argc > 3 ? std::atoi(argv[2]) : 48;
    const int reference_spp = argc > 3 ? std::atoi(argv[3]) : 8192;
    tvk_verbosity_set(0);
    bench::Housing housing("globillum", width, height, studio);
    tvkScene* scene = housing.scene;
    if (!scene)
        return 1;
    const std::string cache_path = housing.file("housing.tvka");
    auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
    options->ambient = 1;
    options->ambient_file = cache_path;
    options->ambient_file_mode = 'w';

    std::printf("%d x %d, one thread; reference: path tracing at %d samples per pixel\n", width, height,
                reference_spp);
    const Render reference = render(scene, width, height, reference_spp);
    std::printf("reference took %.1f s\n", reference.seconds);
    // The path tracer's time per sample, for giving it a render's time.
    const Render probe = render(scene, width, height, 64);
    const double per_sample = probe.seconds / 64.0;

    const Settings runs[] = {
        {"precision 1, refinement on, 16 spp", 1.f, 1, 16},
        {"precision 1 (defaults), 16 spp", 1.f, 0, 16},
        {"precision 0.5, 16 spp", 0.5f, 0, 16},
        {"precision 0.25, 16 spp", 0.25f, 0, 16},
        {"precision 0.25, 32 spp", 0.25f, 0, 32},
        {"precision 0.25, 64 spp", 0.25f, 0, 64},
    };
    for (const Settings& s : runs) {
        std::printf("globillum: %s\n", s.label);
        options->ambient_precision = s.precision;
        std::remove(cache_path.c_str());
        tvkRender_gi gi;
        gi.parameters.extra_budget = s.extra_budget;
        const Gi_render first = render_gi(scene, gi, width, height, s.samples);
        const Gi_render second = render_gi(scene, gi, width, height, s.samples);
        report("first render", first.image.seconds, first.image.rgba, reference.rgba);
        report("second render (reloaded tvkA)", second.image.seconds, second.image.rgba, reference.rgba);
        // Path tracing given the first render's time: the sample count from the measured time
        // per sample, corrected once by the time that count really took.
        int spp = std::max(1, int(std::lround(first.image.seconds / per_sample)));
        Render path = render(scene, width, height, spp);
        if (std::fabs(path.seconds - first.image.seconds) > 0.1 * first.image.seconds) {
            spp = std::max(1, int(std::lround(spp * first.image.seconds / path.seconds)));
            path = render(scene, width, height, spp);
        }
        char label[64];
        std::snprintf(label, sizeof label, "path tracing, %d spp (equal time)", spp);
        report(label, path.seconds, path.rgba, reference.rgba);
        std::printf("  phases: first  set-up %.3f s, render %.3f s, save %.3f s; %d records computed\n",
                    first.setup, first.image.seconds, first.removal, first.computed);
        std::printf(
            "          second set-up %.3f s (loading %d records), render %.3f s, save %.3f s; %d computed\n",
            second.setup, second.loaded, second.image.seconds, second.removal, second.computed);
    }
    return 0;
}
