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

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkAmbient_sampler.h"
#include "lighting/tvkGI_parm.h"
#include "render/tvk_ray.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_engine.h"
#include "scene/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

using Clock = std::chrono::steady_clock;

std::string quad(const char* name, const char* corners, int id)
{
    return std::string("  object \"") + name + "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " +
           corners + " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.7 0.7 0.7 }\n      id " + std::to_string(id) +
           "\n    }\n  }\n";
}

std::string housing_scene(const std::string& sky)
{
    std::string text = "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
                       "camera \"active\" {\n  \"position\" vector 0 1 6\n  \"direction\" vector 0 -0.1 -1\n"
                       "  \"up\" vector 0 1 0\n  \"fov\" float 50\n"
                       "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
                       sky + "\"\n    \"ground_visible\" bool 0\n  }\n}\ngroup \"Scene\" {\n";
    text += quad("Floor", "-2 0 -2  -2 0 2  2 0 2  2 0 -2", 1);
    text += quad("Ceiling", "-2 2 -2  2 2 -2  2 2 2  -2 2 2", 2);
    text += quad("Back", "-2 0 -2  2 0 -2  2 2 -2  -2 2 -2", 3);
    text += quad("Left", "-2 0 -2  -2 2 -2  -2 2 2  -2 0 2", 4);
    text += quad("Right", "2 0 -2  2 0 2  2 2 2  2 2 -2", 5);
    text += quad("BlockTop", "-0.5 0.8 -0.5  -0.5 0.8 0.5  0.5 0.8 0.5  0.5 0.8 -0.5", 6);
    text += quad("BlockFront", "-0.5 0 0.5  0.5 0 0.5  0.5 0.8 0.5  -0.5 0.8 0.5", 7);
    return text + "}\n";
}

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
Pass run_pass(tvkScene* scene, tvkAmbient_cache& cache, const tvkAmbient_sampler& sampler, const tvkGI_parm& parm,
              int width, int height)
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
    char folder[] = "/tmp/bench-ambient-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string sky = std::string(folder) + "/sky.exr", scene_path = std::string(folder) + "/housing.bip",
                      cache_path = std::string(folder) + "/housing.tvka";
    std::vector<float> pixels(16 * 8 * 3, 1.f);
    tvkFloat_pixels image;
    image.data = pixels.data();
    image.width = 16;
    image.height = 8;
    image.channels = 3;
    tvk_image_write(sky.c_str(), "exr", "rgb", image);
    if (std::FILE* f = std::fopen(scene_path.c_str(), "w")) {
        std::fputs(housing_scene(sky).c_str(), f);
        std::fclose(f);
    }
    tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path(scene_path.c_str());
    if (!render->parse() || !tvk_render_prepare(render->scene(), width, height)) {
        std::fprintf(stderr, "cannot prepare the bench scene\n");
        return 1;
    }
    tvkScene* scene = render->scene();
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
    std::printf("second pass after loading %d records (%.3f s): %d records computed, %.3f s, %.2f M lookups/s\n",
                second.inserted(), load_seconds, b.computed, b.seconds, b.hits / b.seconds / 1e6);
    tvk_render_state_release(scene);
    tvk_exit(engine, 0);
    for (const std::string& f : {sky, scene_path, cache_path, cache_path + "l"})
        std::remove(f.c_str());
    rmdir(folder);
    return 0;
}
