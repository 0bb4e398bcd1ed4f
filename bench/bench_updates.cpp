// Scene updates, memory and time to first pixel on a large scene: a closed sphere of 3.6
// million triangles on a ground, and 100 placements of one shared part of 2 000 triangles,
// all in the scene model, prepared through the engine as the program does.
//
// Prints: time to first pixel from the parsed scene (prepare + one camera sample); resident
// bytes per stored triangle after the prepare and at its peak; the time of moving one part
// (the update itself, then the next realtime-sized pass) against the full prepare it replaces;
// the same for the big sphere; what each update built according to the accelerator's counters.
//
//   bench_updates [--small] [--quick]   (--small: 75 000 triangles instead of 3.6 million;
//   --quick: large meshes first built quickly, as interactive views do, and their full trees
//   adopted after the first pixel, before the rest is measured)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "language/tvk_scene_reader.h"
#include "render/tvk_accel.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr int kPassWidth = 320, kPassHeight = 240;
constexpr int kParts = 100;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident and peak resident bytes of this process (Linux).
long long status_bytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::atoll(line.c_str() + std::strlen(key)) * 1024LL;
    return -1;
}

void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A closed uv sphere of 2 * stacks * slices triangles, radius r, centred at (0, r, 0).
void make_sphere(tvkMesh& m, int stacks, int slices, double r)
{
    m.vertices.clear();
    m.triangles.clear();
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double th = kPi * i / stacks, ph = 2 * kPi * j / slices;
            m.vertices.insert(m.vertices.end(),
                              {float(r * std::sin(th) * std::cos(ph)), float(r * (1.0 + std::cos(th))),
                               float(r * std::sin(th) * std::sin(ph))});
        }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint32_t a = uint32_t(i * (slices + 1) + j), b = a + 1, c = a + uint32_t(slices + 1),
                           d = c + 1;
            m.triangles.insert(m.triangles.end(), {a, b, c, b, d, c});
        }
    ++m.revision;
}

std::string scene_text()
{
    std::string text =
        "camera \"view\" { \"position\" vector 0 6 -24 \"direction\" vector 0 -0.2 1 \"up\" vector 0 1 0 }\n"
        "group \"All\" {\n"
        "  object \"Ground\" { id 4000 geometry \"triangles\" { \"vertices\" point[] { -40 0 -40  -40 0 40  "
        "40 0 40  40 0 -40 }"
        " \"triangles\" int[] { 0 1 2  0 2 3 } }"
        " #define material \"Grey\" { shader \"tvk_plastic\" { \"diffuse\" color 0.5 0.5 0.5 } id 1 } }\n"
        "  object \"Big\" { id 4001 geometry \"triangles\" { \"vertices\" point[] { 0 0 0  1 0 0  0 1 0 }"
        " \"triangles\" int[] { 0 1 2 } } material \"Grey\" }\n"
        "  object \"Part\" { id 4002 geometry \"triangles\" { \"vertices\" point[] { 0 0 0  1 0 0  0 1 0 }"
        " \"triangles\" int[] { 0 1 2 } } material \"Grey\" transform 1 0 0 0  0 1 0 0  0 0 1 0  -15 0 10 1 "
        "}\n";
    char line[256];
    for (int i = 1; i < kParts; ++i) {
        std::snprintf(
            line, sizeof line,
            "  instance \"Part %d\" { id %d use 4002 transform 1 0 0 0  0 1 0 0  0 0 1 0  %d 0 %d 1 }\n", i,
            5000 + i, -15 + 3 * (i % 10), 10 + 3 * (i / 10));
        text += line;
    }
    text += "}\n";
    return text;
}

// One realtime-sized pass, one sample a pixel, on this thread.
double pass_seconds(tvkScene* scene)
{
    tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
    const auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < kPassHeight; ++y)
        for (int x = 0; x < kPassWidth; ++x) {
            float rgb[3];
            ray->trace_primary(rgb, x, y, 0.5, 0.5);
        }
    return seconds_since(start);
}

struct Built {
    uint64_t mesh_builds, top_commits, meshes_added;
};
Built built(tvkScene* scene)
{
    const tvkRender_scene& compiled = *tvk_render_state(scene).compiled;
    return {compiled.accel().counters().mesh_builds, compiled.accel().counters().top_commits,
            compiled.update_counts().meshes_added};
}

// Moves the object by dx, or hides it (dx = 0), and updates the prepared scene.
void move_and_report(const char* what, tvkRender* render, tvkObject* object, double dx)
{
    tvkScene* scene = render->scene();
    const Built before = built(scene);
    if (dx != 0.0) {
        object->local[12] += dx;
        object->has_transform = true;
    } else {
        object->flags |= tvkOBJECT_HIDDEN;
    }
    const auto start = std::chrono::steady_clock::now();
    render->update(dx != 0.0 ? 0x40 : 0x2);
    const double update = seconds_since(start);
    const double pass = pass_seconds(scene);
    const Built after = built(scene);
    std::printf("%-24s update %8.3f ms   next pass %7.1f ms   mesh BVHs built %llu, top levels built %llu, "
                "meshes copied %llu\n",
                what, update * 1e3, pass * 1e3, (unsigned long long)(after.mesh_builds - before.mesh_builds),
                (unsigned long long)(after.top_commits - before.top_commits),
                (unsigned long long)(after.meshes_added - before.meshes_added));
}

} // namespace

int main(int argc, char** argv)
{
    bool small = false, quick = false;
    for (int i = 1; i < argc; ++i) {
        small = small || std::strcmp(argv[i], "--small") == 0;
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    }
    const int stacks = small ? 150 : 1200, slices = small ? 250 : 1500;

    tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    tvkScene* scene = render->scene();
    const std::string text = scene_text();
    tvkScene_builder& builder = *render->scene_builder();
    builder.begin_read(nullptr);
    if (!tvk_scene_read_memory(&builder, text.data(), text.size(), "bench")) {
        std::fprintf(stderr, "cannot read the bench scene\n");
        return 1;
    }
    builder.close();
    tvkObject* big = tvk_object_from_id(scene, 4001);
    tvkObject* part = tvk_object_from_id(scene, 4002);
    tvkObject* copy = tvk_object_from_id(scene, 5042);
    if (!big || !part || !copy || !big->geometry() || !part->geometry()) {
        std::fprintf(stderr, "bench scene objects missing\n");
        return 1;
    }
    make_sphere(*big->geometry()->mesh, stacks, slices, 5.0);
    make_sphere(*part->geometry()->mesh, 20, 50, 1.0);
    const double big_triangles = 2.0 * stacks * slices, part_triangles = 2000.0;
    const double stored = big_triangles + part_triangles + 2;
    std::printf("scene: %.0f + %d x %.0f triangles (%.0f stored), pass %d x %d, one thread\n", big_triangles,
                kParts, part_triangles, stored, kPassWidth, kPassHeight);

    // Time to first pixel and memory of the prepare.
    if (quick)
        tvk_render_set_quick_builds(scene, tvkQUICK_BUILD_TRIANGLES);
    const long long resident_before = status_bytes("VmRSS:");
    reset_peak();
    auto start = std::chrono::steady_clock::now();
    if (!tvk_render_prepare(scene, kPassWidth, kPassHeight)) {
        std::fprintf(stderr, "prepare failed\n");
        return 1;
    }
    const double prepare = seconds_since(start);
    tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_CAMERA);
    float rgb[3];
    ray->trace_primary(rgb, kPassWidth / 2, kPassHeight / 2, 0.5, 0.5);
    const double first_pixel = seconds_since(start);
    const long long peak = status_bytes("VmHWM:"), resident_after = status_bytes("VmRSS:");
    std::printf("time to first pixel %.3f s (prepare %.3f s)\n", first_pixel, prepare);
    if (quick) {
        tvk_render_adopt_full_builds(scene, true);
        std::printf("full trees adopted %.3f s after the start\n", seconds_since(start));
    }
    std::printf("resident bytes per stored triangle: after prepare %.1f, peak during prepare %.1f "
                "(scene model alone %.1f)\n",
                double(resident_after - resident_before) / stored, double(peak - resident_before) / stored,
                double(resident_before) / stored);
    std::printf("first pass %.1f ms\n", pass_seconds(scene) * 1e3);

    move_and_report("move one part", render, copy, 0.5);
    move_and_report("move it again", render, copy, -0.5);
    move_and_report("move the big sphere", render, big, 1.0);
    move_and_report("hide the big sphere", render, big, 0.0);
    big->flags &= ~tvkOBJECT_HIDDEN;

    start = std::chrono::steady_clock::now();
    tvk_render_discard(scene);
    tvk_render_prepare(scene, kPassWidth, kPassHeight);
    const double full = seconds_since(start);
    std::printf("full prepare it replaces %.3f s, then pass %.1f ms\n", full, pass_seconds(scene) * 1e3);

    tvk_render_state_release(scene);
    tvk_exit(engine, 0);
    return 0;
}
