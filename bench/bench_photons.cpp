// Photon maps of the final render: photons emitted per second on 1, 2 and all threads (a lamp
// over a floor and a wall), the octree build and k-nearest lookups for 10^6 photons, and a
// render that reloads its "PHOT" file (load + build) against the emission it replaces.
//   bench_photons [photons, default 1000000]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "defs/tvk_options.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton_emission.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Elapsed wall-clock time as fractional seconds. The steady clock can't jump when the system time
// is set, so a difference is never negative.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The hook has no state of its own: store is called on the class and gets just the power and the
// ray, so one instance serves every map the benchmark fills.
struct Storing_illum : tvkIllum_api {
    void store_photon(const float power[3], tvkRay* hit) override { tvkPhoton_maps::store(power, hit); }
};

// A 10 x 10 floor at y = 0 and a 10 x 3 wall at x = -5, the same surfaces build_and_locate
// scatters its photons on. The wall has its own vertices along the shared edge (0 and 4 coincide,
// as do 1 and 7), and the winding turns the floor up and the wall into the room.
const char* kScene =
    "group \"Scene\" {\n"
    "  object \"Room\" {\n    geometry \"triangles\" {\n"
    "      \"vertices\" point[] { -5 0 -5  -5 0 5  5 0 5  5 0 -5  -5 0 -5  -5 3 -5  -5 3 5  -5 0 5 }\n"
    "      \"triangles\" int[] { 0 1 2  0 2 3  4 5 6  4 6 7 }\n    }\n"
    "    #define material \"Room\" {\n"
    "      shader \"tvk_diffuse\" { \"diffuse\" color 0.7 0.7 0.7 }\n      id 1\n    }\n  }\n"
    "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
    "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id 4\n"
    "    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1\n  }\n}\n";

struct Bench_scene {
    explicit Bench_scene(const std::string& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(kScene, f);
        // Closing flushes the text, so parse() below reads the complete scene.
        std::fclose(f);
        engine = tvk_init(0);
        render = tvk_get_render(engine);
        render->set_scene_path(path.c_str());
        if (!render->parse() || !tvk_render_prepare(render->scene(), 16, 16)) {
            std::fprintf(stderr, "cannot prepare the bench scene\n");
            std::exit(1);
        }
        scene = render->scene();
        options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
        // Only the global map is wanted: emission_rates reads its count from maps.global.
        options->photons = 1;
        options->photon_gi = 1;
        options->caustics = 0;
        options->global_map = {100, 0.f, 1};
        tvk_install_illum_api(scene, &illum);
    }
    ~Bench_scene()
    {
        // The scene was given the address of the illum member, so it is detached here, while scene
        // and engine still exist; the engine goes last.
        tvk_install_illum_api(scene, nullptr);
        tvk_render_state_release(scene);
        tvk_exit(engine, 0);
    }
    tvkEngine* engine = nullptr;
    tvkRender* render = nullptr;
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
    Storing_illum illum;
};

void emission_rates(Bench_scene& b, int photons)
{
    // hardware_concurrency() may return 0 when the count is unknown; max turns that into one
    // thread.
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, 2, all}) {
        b.render->set_thread_count(threads);
        b.options->global_photons = photons;
        // A fresh set of maps for each thread count, so no photons carry over from the run before.
        tvkPhoton_maps maps;
        const auto start = Clock::now();
        if (!tvkPhoton_emit(maps, b.scene)) {
            std::printf("emission failed\n");
            return;
        }
        const double s = seconds_since(start);
        // The rate divides the photons stored in the map, not the number requested, by the time.
        std::printf("emission, %2d threads: %d photons stored in %.3f s = %.2f M stored photons/s\n", threads,
                    maps.global->count(), s, maps.global->count() / s / 1e6);
    }
}

void build_and_locate(int photons)
{
    // The fixed seed repeats the same photons and query points, so builds can be compared.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    tvkPhoton_map map(photons, 100, 0.01f, 1);
    for (int i = 0; i < photons; ++i) {
        tvkPhoton& p = map.slots()[i];
        p = tvkPhoton{};
        // About 70 % land on the floor: of 1000000 photons, some 700000 on 100 square units, or
        // 7000 per unit. A disc with r^2 = 0.01 covers 0.0314 units and so holds about 220, more
        // than the 100 asked for, except near the edges.
        const bool floor = u(random) < 0.7f;
        p.position[0] = floor ? 10 * u(random) - 5 : -5.f;
        p.position[1] = floor ? 0.f : 3 * u(random);
        p.position[2] = 10 * u(random) - 5;
        p.power[0] = p.power[1] = p.power[2] = 1e-6f;
    }
    map.add_emitted(0, photons, 1.f);
    auto start = Clock::now();
    map.build(nullptr, "global");
    std::printf("build of %d photons: %.3f s (%d nodes)\n", photons, seconds_since(start), map.node_count());

    const int queries = 200000;
    // One more than k = 100, because element 0 carries the squared search radius into locate.
    std::vector<float> distances(101);
    std::vector<const tvkPhoton*> found(101);
    long total = 0;
    start = Clock::now();
    for (int q = 0; q < queries; ++q) {
        const float x[3] = {10 * u(random) - 5, 0.f, 10 * u(random) - 5};
        // Set again for each query, since locate gets the array for writing.
        distances[0] = 0.01f;
        total += map.locate(100, x, distances.data(), found.data());
    }
    const double s = seconds_since(start);
    std::printf("locate, k = 100, r^2 = 0.01: %.2f M queries/s (%.1f photons found on average)\n",
                queries / s / 1e6, double(total) / queries);
}

// Times two updates with the same options: the first finds no file, emits and saves, the second
// loads what was saved. An emission of 2 s and a reload of 0.1 s print 5 %. If the second did not
// load, its time is no reload time, and the line says so.
void reload_against_emission(Bench_scene& b, const std::string& file, int photons)
{
    b.render->set_thread_count(int(std::max(1u, std::thread::hardware_concurrency())));
    b.options->global_photons = photons;
    b.options->photon_file = file;
    b.options->photon_file_mode = 'x';
    tvkPhoton_maps first;
    auto start = Clock::now();
    first.update(b.scene);
    const double emitted = seconds_since(start);
    tvkPhoton_maps again;
    start = Clock::now();
    again.update(b.scene);
    const double reloaded = seconds_since(start);
    std::printf("update with emission, build and save: %.3f s; reload and build: %.3f s (%.0f %% of it)%s\n",
                emitted, reloaded, 100.0 * reloaded / emitted, again.loaded() ? "" : " [file not loaded]");
    std::remove(file.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int photons = argc > 1 ? std::atoi(argv[1]) : 1000000;
    tvk_verbosity_set(0);
    // A writable array, because mkdtemp replaces the six X in place.
    char folder[] = "/tmp/bench-photons-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string scene_path = std::string(folder) + "/room.bip";
    {
        Bench_scene b(scene_path);
        emission_rates(b, photons / 4);
        reload_against_emission(b, std::string(folder) + "/room.phot", photons);
    }
    build_and_locate(photons);
    std::remove(scene_path.c_str());
    // rmdir removes only an empty folder, so both files must be gone by now.
    rmdir(folder);
    return 0;
}
