// The final render's ambient cache on a concave scene: a housing open on one side with a block
// inside, diffuse, lit by a uniform sky through the opening. One pass over the camera's hits
// looks up and, where that fails, computes and inserts a record; the cache is saved to "tvkA";
// a second pass over a fresh cache that loads the file counts the records it still computes.
//   bench_ambient [width height]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_housing.h"
#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkAmbient_sampler.h"
#include "lighting/tvkGI_parm.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

using Clock = std::chrono::steady_clock;

tvkGI_parm parameters(int width, int height)
{
    // Precision 1, complexity 1, feature size 3, a 50 degree vertical field.
    const double fov = 50.0 * 3.14159265358979 / 180.0;
    tvkGI_parm parm;
    parm.accuracy = float(1.0 - std::atan(std::sqrt(20.0)) * 2.0 / 3.14159265358979);
    parm.inverse_accuracy = 1.f / parm.accuracy;
    parm.footprint_factor = float(std::tan(fov * 3.0 / height));
    parm.radius_ratio = 8.f / 3.f;
    parm.ray_budget = 1000;
    parm.extra_budget = 1500;
    parm.accuracy_threshold = 0.05f;
    parm.pixel_tangent = float(std::tan(fov / height));
    parm.camera_position[1] = 1.f;
    parm.camera_position[2] = 6.f;
    (void)width;
    return parm;
}

struct Pass {
    int hits = 0, computed = 0;
    double seconds = 0.0;
};

// Every pixel's camera hit: look up, else compute and insert a record.
Pass run_pass(tvkScene* scene, tvkAmbient_cache& cache, const tvkAmbient_sampler& sampler,
              const tvkGI_parm& parm, int width, int height)
{
    Pass pass;
    tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
    const auto start = Clock::now();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!ray->intersect_primary(x, y, 0.5, 0.5))
                continue;
            ++pass.hits;
            if (ray->thread) {
                ray->thread->x = x;
                ray->thread->y = y;
            }
            ray->importance = 1.f;
            ray->diffuse_depth = 0;
            float irradiance[3];
            if (cache.lookup(irradiance, ray, parm, parm.accuracy, 1))
                continue;
            tvkAmbient_record* record = cache.allocate_record();
            cache.compute_record(sampler, ray, parm, *record);
            for (float& e : record->irradiance)
                e *= 3.14159265f;
            cache.insert(record, parm.accuracy);
            ++pass.computed;
        }
    pass.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return pass;
}

} // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 160, height = argc > 2 ? std::atoi(argv[2]) : 120;
    tvk_verbosity_set(0);
    bench::Housing housing("ambient", width, height);
    tvkScene* scene = housing.scene;
    if (!scene)
        return 1;
    const std::string cache_path = housing.file("housing.tvka");
    const tvkGI_parm parm = parameters(width, height);
    std::unique_ptr<tvkAmbient_sampler> sampler(tvkAmbient_sampler::create("adaptive", parm, false));
    tvkOptions options;
    options.ambient_file = cache_path;
    options.ambient_file_mode = 'w';

    tvkAmbient_cache first(scene, options);
    const Pass a = run_pass(scene, first, *sampler, parm, width, height);
    first.save(options, 0);
    tvkAmbient_cache second(scene, options);
    const auto load_start = Clock::now();
    second.load(options, 0, parm.accuracy);
    const double load_seconds = std::chrono::duration<double>(Clock::now() - load_start).count();
    const Pass b = run_pass(scene, second, *sampler, parm, width, height);

    std::printf("%d x %d camera hits: %d\n", width, height, a.hits);
    std::printf("first pass: %d records computed in %.3f s (%.0f records/s, with the lookups)\n", a.computed,
                a.seconds, a.computed / a.seconds);
    std::printf(
        "second pass after loading %d records (%.3f s): %d records computed, %.3f s, %.2f M lookups/s\n",
        second.inserted(), load_seconds, b.computed, b.seconds, b.hits / b.seconds / 1e6);
    return 0;
}
