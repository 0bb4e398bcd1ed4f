// The final render's global illumination against the engine's own path tracing, on the concave
// housing of bench_ambient lit by a uniform sky through its opening: a converged reference of
// the path tracer, then path tracing and "globillum" (ambient cache, no photon maps) at about the
// same render time, each with its mean squared error against the reference and the efficiency
// 1/(t·MSE). A second "globillum" render reloads the ambient file of the first.
//   bench_globillum [width height reference-spp] (default 64 x 48, 8192)
#include <unistd.h>

#include <chrono>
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

using Clock = std::chrono::steady_clock;

struct Render {
    std::vector<float> rgba;
    double seconds = 0.0;
};

Render render(tvkScene* scene, int width, int height, int samples)
{
    Render r;
    const auto start = Clock::now();
    tvk_render_state(scene).tracer->render(width, height, samples, 0, r.rgba);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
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

void report(const char* what, const Render& r, const std::vector<float>& reference)
{
    const double error = mse(r.rgba, reference);
    std::printf("%-34s %7.3f s  MSE %.3e  efficiency 1/(t·MSE) %.3e\n", what, r.seconds, error,
                1.0 / (r.seconds * error));
}

} // namespace

int main(int argc, char** argv)
{
    const int width = argc > 3 ? std::atoi(argv[1]) : 64, height = argc > 3 ? std::atoi(argv[2]) : 48;
    const int reference_spp = argc > 3 ? std::atoi(argv[3]) : 8192;
    tvk_verbosity_set(0);
    bench::Housing housing("globillum", width, height);
    tvkScene* scene = housing.scene;
    if (!scene)
        return 1;
    const std::string cache_path = housing.file("housing.tvka");
    auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
    options->ambient = 1;
    options->ambient_file = cache_path;
    options->ambient_file_mode = 'w';

    std::printf("%d x %d, all threads; reference: path tracing at %d samples per pixel\n", width, height,
                reference_spp);
    const Render reference = render(scene, width, height, reference_spp);
    std::printf("reference took %.1f s\n", reference.seconds);

    // "globillum": the first render computes the records, the second reloads them.
    tvkRender_gi gi;
    Render first_gi, second_gi;
    double first_build = 0.0, second_build = 0.0;
    int first_records = 0, second_records = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const auto start = Clock::now();
        gi.initialise(scene);
        gi.build_photon_maps(scene);
        const double build = std::chrono::duration<double>(Clock::now() - start).count();
        const int loaded = gi.ambient_cache() ? gi.ambient_cache()->inserted() : 0;
        tvk_install_illum_api(scene, &gi);
        const Render r = render(scene, width, height, 16);
        tvk_install_illum_api(scene, nullptr);
        const int computed = (gi.ambient_cache() ? gi.ambient_cache()->inserted() : 0) - loaded;
        gi.delete_photon_maps(scene);
        gi.release(scene);
        (pass == 0 ? first_gi : second_gi) = r;
        (pass == 0 ? first_build : second_build) = build;
        (pass == 0 ? first_records : second_records) = computed;
    }
    // Path tracing given about the first "globillum" render's time.
    int spp = 16;
    Render path = render(scene, width, height, spp);
    // Below the reference's count, whose first samples are the same points.
    while (path.seconds < 0.8 * first_gi.seconds && spp < reference_spp / 4) {
        spp *= 2;
        path = render(scene, width, height, spp);
    }
    char label[64];
    std::snprintf(label, sizeof label, "path tracing, %d spp", spp);
    report(label, path, reference.rgba);
    report("globillum, 16 spp, first render", first_gi, reference.rgba);
    report("globillum, 16 spp, reloaded tvkA", second_gi, reference.rgba);
    std::printf("records computed: first render %d (set-up %.3f s), second %d (set-up with loading %.3f s)\n",
                first_records, first_build, second_records, second_build);

    return 0;
}
