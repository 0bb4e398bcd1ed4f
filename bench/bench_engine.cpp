// Engine benchmark: generated scenes under a uniform sky, Lambert materials, 800 x 600, fixed
// depth, one thread. Prints the engine's BVH build time, primary and bounce rays per second and
// paths per second of the default renderer, then the same for a minimal loop written directly
// on Embree (closest-hit bounces plus one occlusion ray per bounce), and the ratio.
//
//   bench_engine [--large] [--threads N] [--engine-only SPP] [--baseline-only SPP] [--save FILE]
//                [--parts N] [--flatten]
//   (--large adds the multi-million-triangle scene; --threads N times the engine's render and
//   the bare loop on N threads as well as on one; --engine-only renders SPP samples per pixel
//   with the engine alone, on one thread or N, for profilers, and prints the process's CPU
//   time per path as well: on a loaded machine it tells lost parallelism from slower code;
//   --baseline-only does the same with the bare loop alone (one thread), to profile the two apart;
//   --save writes that render's RGBA floats to FILE, to compare two builds' images bit for bit;
//   --parts N cuts the sphere into N x N parts by latitude and longitude, each its own mesh
//   placed by a translation, like the parts of a product (the bare loop still traces one mesh);
//   --flatten traces the engine's scene flattened, as renders of a scene as it stands do)
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench_scenes.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_thread.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 800, kHeight = 600, kDepth = 4;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

tvkRender_mesh make_scene_mesh(int stacks, int slices)
{
    return bench::sphere_on_ground(stacks, slices);
}

tvkCamera_rays make_camera()
{
    return bench::front_camera(kWidth, kHeight);
}

struct Figures {
    double build = 0, primary = 0, bounce = 0, paths = 0, paths_all = 0;
    double cpu_per_path = 0; // process CPU seconds per path (--engine-only, and the one-thread render)
    double image_touch = 0;  // process CPU seconds the image buffer's first touch took
};

// The render's image buffer made and written once before any clock starts, as a renderer that
// draws several images reuses it: the bare loop writes no image, and the first touch of fresh
// memory is a cost of the process, not of its paths (on a virtual machine with shadow paging it
// was 8-12 ms a megabyte, 0.13 us a path of a one-sample 800 x 600 render). Returns its CPU seconds.
double touch_image_buffer(std::vector<float>& rgba)
{
    const double cpu = process_cpu_seconds();
    rgba.assign(size_t(kWidth) * kHeight * 4, 0.f);
    return process_cpu_seconds() - cpu;
}

int g_threads = 1;
int g_engine_only_spp = 0;
int g_baseline_only_spp = 0;
const char* g_save = nullptr;
int g_parts = 0;
bool g_flatten = false;

// The scene mesh cut into parts x parts pieces of the sphere (by latitude and longitude bands
// of its triangles) and the ground; each piece's vertices are moved by -offset and placed back
// by a translation, as a product's parts are placed.
struct Part {
    tvkRender_mesh mesh;
    tvkVector offset;
};
std::vector<Part> cut_into_parts(const tvkRender_mesh& whole, int stacks, int slices, int parts)
{
    std::vector<Part> out(size_t(parts * parts) + 1);
    const size_t sphere_triangles = size_t(stacks) * size_t(slices) * 2;
    for (size_t t = 0; t < whole.triangles.size() / 3; ++t) {
        const int stack = int(t / 2 / size_t(slices)), slice = int(t / 2 % size_t(slices));
        Part& part = t < sphere_triangles
                         ? out[size_t(stack * parts / stacks * parts + slice * parts / slices)]
                         : out.back();
        for (int k = 0; k < 3; ++k) {
            const float* p = &whole.vertices[size_t(whole.triangles[t * 3 + size_t(k)]) * 3];
            part.mesh.vertices.insert(part.mesh.vertices.end(), {p[0], p[1], p[2]});
            part.mesh.triangles.push_back(uint32_t(part.mesh.triangles.size()));
        }
    }
    for (Part& part : out) {
        // A quarter-unit grid point near the part: what a modeller would place it by.
        part.offset = {std::floor(part.mesh.vertices[0] * 4) / 4, std::floor(part.mesh.vertices[1] * 4) / 4,
                       std::floor(part.mesh.vertices[2] * 4) / 4};
        for (size_t i = 0; i < part.mesh.vertices.size(); i += 3) {
            part.mesh.vertices[i] -= float(part.offset.x);
            part.mesh.vertices[i + 1] -= float(part.offset.y);
            part.mesh.vertices[i + 2] -= float(part.offset.z);
        }
    }
    return out;
}

Figures run_engine(const tvkRender_mesh& mesh, int stacks, int slices)
{
    Figures f;
    tvkRender_scene scene;
    tvkRender_material lambert;
    lambert.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    const int material = scene.add_material(lambert);
    std::vector<float> sky(16 * 8 * 3, 1.f);
    scene.set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), 16, 8));
    scene.set_camera(make_camera());
    auto start = std::chrono::steady_clock::now();
    scene.set_flatten(g_flatten);
    if (g_parts > 0) {
        for (Part& part : cut_into_parts(mesh, stacks, slices, g_parts)) {
            tvkMatrix placement;
            placement.translate(part.offset);
            scene.add_instance(scene.add_mesh(std::move(part.mesh)), placement, {material});
        }
    } else {
        scene.add_instance(scene.add_mesh(mesh), tvkMatrix(), {material});
    }
    scene.build();
    f.build = seconds_since(start);

    tvkPath_settings settings;
    settings.max_depth = kDepth;
    settings.russian_roulette_depth = kDepth; // fixed depth
    tvkPath_tracer tracer(scene, settings);
    std::vector<float> rgba;
    f.image_touch = touch_image_buffer(rgba);
    if (g_engine_only_spp > 0) {
        const double paths = double(kWidth) * kHeight * g_engine_only_spp;
        const double cpu = process_cpu_seconds();
        start = std::chrono::steady_clock::now();
        tracer.render(kWidth, kHeight, g_engine_only_spp, g_threads, rgba);
        f.paths = paths / seconds_since(start);
        f.cpu_per_path = (process_cpu_seconds() - cpu) / paths;
        if (g_save)
            if (FILE* out = std::fopen(g_save, "wb")) {
                std::fwrite(rgba.data(), sizeof(float), rgba.size(), out);
                std::fclose(out);
            }
        return f;
    }

    // Primary rays, then bounce rays from the hits.
    const tvkCamera_rays& camera = scene.camera();
    std::vector<tvkSurface_hit> hits;
    hits.reserve(size_t(kWidth) * kHeight);
    start = std::chrono::steady_clock::now();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            tvkVector o, d;
            camera.generate(x + 0.5, y + 0.5, 0.5f, 0.5f, o, d);
            tvkSurface_hit hit;
            if (scene.intersect(o, d, 1e30, hit))
                hits.push_back(hit);
        }
    f.primary = double(kWidth) * kHeight / seconds_since(start);
    tvkRandom random;
    start = std::chrono::steady_clock::now();
    for (const tvkSurface_hit& h : hits) {
        const double u1 = random.next_uniform(), u2 = random.next_uniform();
        const double r = std::sqrt(u1), phi = 2 * kPi * u2;
        tvkVector t1 = std::fabs(h.ng.x) > 0.5 ? cross(h.ng, {0, 1, 0}) : cross(h.ng, {1, 0, 0});
        t1.normalize();
        const tvkVector t2 = cross(h.ng, t1);
        const tvkVector d = t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi)) + h.ng * std::sqrt(1 - u1);
        tvkSurface_hit next;
        scene.intersect(h.p + h.ng * 1e-4, d, 1e30, next);
    }
    f.bounce = double(hits.size()) / seconds_since(start);

    start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    tracer.render(kWidth, kHeight, 1, 1, rgba);
    f.paths = double(kWidth) * kHeight / seconds_since(start);
    f.cpu_per_path = (process_cpu_seconds() - cpu_start) / (double(kWidth) * kHeight);
    if (g_threads > 1) {
        start = std::chrono::steady_clock::now();
        tracer.render(kWidth, kHeight, g_threads, g_threads, rgba); // as many samples per pixel as threads
        f.paths_all = double(kWidth) * kHeight * g_threads / seconds_since(start);
    }
    return f;
}

// The baseline: a minimal path loop on Embree with the same geometry, camera and depth.
double run_baseline(const tvkRender_mesh& mesh, RTCDevice device, int threads, double* paths_all,
                    double* cpu_per_path)
{
    RTCScene scene = rtcNewScene(device);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                           12, mesh.vertices.size() / 3));
    auto* ib = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                              12, mesh.triangles.size() / 3));
    std::memcpy(vb, mesh.vertices.data(), mesh.vertices.size() * sizeof(float));
    std::memcpy(ib, mesh.triangles.data(), mesh.triangles.size() * sizeof(uint32_t));
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
    rtcCommitScene(scene);

    const tvkCamera_rays camera = make_camera();
    auto rows = [&](int first_row, int step, int passes, double& sum) {
        tvkRandom random;
        random.seed(first_row);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = first_row; y < kHeight; y += step)
                for (int x = 0; x < kWidth; ++x) {
                    tvkVector o, d;
                    camera.generate(x + 0.5, y + 0.5, 0.5f, 0.5f, o, d);
                    float throughput = 1.f;
                    for (int depth = 0; depth <= kDepth; ++depth) {
                        RTCIntersectContext context;
                        rtcInitIntersectContext(&context);
                        RTCRayHit rh{};
                        rh.ray.org_x = float(o.x), rh.ray.org_y = float(o.y), rh.ray.org_z = float(o.z);
                        rh.ray.dir_x = float(d.x), rh.ray.dir_y = float(d.y), rh.ray.dir_z = float(d.z);
                        rh.ray.tfar = 1e30f;
                        rh.ray.mask = 0xFFFFFFFFu;
                        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                        rtcIntersect1(scene, &context, &rh);
                        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
                            sum += throughput;
                            break;
                        }
                        if (depth == kDepth)
                            break;
                        tvkVector n(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z);
                        n.normalize();
                        if (dot(n, d) > 0)
                            n = -n;
                        const tvkVector p = o + d * double(rh.ray.tfar) + n * 1e-4;
                        tvkVector t1 = std::fabs(n.x) > 0.5 ? cross(n, {0, 1, 0}) : cross(n, {1, 0, 0});
                        t1.normalize();
                        const tvkVector t2 = cross(n, t1);
                        // One occlusion ray toward the sky (next-event estimation), then the bounce.
                        for (int ray = 0; ray < 2; ++ray) {
                            const double u1 = random.next_uniform(), u2 = random.next_uniform();
                            const double r = std::sqrt(u1), phi = 2 * kPi * u2;
                            const tvkVector dir =
                                t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi)) + n * std::sqrt(1 - u1);
                            if (ray == 0) {
                                RTCRay shadow{};
                                shadow.org_x = float(p.x), shadow.org_y = float(p.y),
                                shadow.org_z = float(p.z);
                                shadow.dir_x = float(dir.x), shadow.dir_y = float(dir.y),
                                shadow.dir_z = float(dir.z);
                                shadow.tfar = 1e30f;
                                shadow.mask = 0xFFFFFFFFu;
                                rtcOccluded1(scene, &context, &shadow);
                                if (shadow.tfar >= 0.f)
                                    sum += 0.5 * throughput;
                            } else {
                                o = p;
                                d = dir;
                            }
                        }
                        throughput *= 0.5f;
                    }
                }
    };
    double sum = 0;
    const int passes = std::max(1, g_baseline_only_spp);
    auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    rows(0, 1, passes, sum);
    const double paths = double(kWidth) * kHeight * passes / seconds_since(start);
    *cpu_per_path = (process_cpu_seconds() - cpu_start) / (double(kWidth) * kHeight * passes);
    if (threads > 1) {
        // Rows interleaved over the threads, as many passes as threads (the engine's load).
        std::vector<double> sums(size_t(threads), 0.0);
        std::vector<std::thread> workers;
        start = std::chrono::steady_clock::now();
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                tvk_render_thread_setup();
                rows(t, threads, threads, sums[size_t(t)]);
            });
        for (std::thread& w : workers)
            w.join();
        *paths_all = double(kWidth) * kHeight * threads / seconds_since(start);
        for (double s : sums)
            sum += s;
    }
    rtcReleaseScene(scene);
    if (sum < 0)
        std::printf("%f\n", sum); // keeps the loop's result alive
    return paths;
}

void report(const char* name, int stacks, int slices, RTCDevice device)
{
    const tvkRender_mesh mesh = make_scene_mesh(stacks, slices);
    if (g_baseline_only_spp > 0) {
        double all = 0, cpu = 0;
        const double paths = run_baseline(mesh, device, 1, &all, &cpu);
        std::printf("%-26s %9zu tris  baseline paths %6.3f M/s  CPU %6.3f us/path\n", name,
                    mesh.triangles.size() / 3, paths * 1e-6, cpu * 1e6);
        return;
    }
    const Figures e = run_engine(mesh, stacks, slices);
    if (g_engine_only_spp > 0) {
        std::printf("%-26s %9zu tris  %d threads  engine paths %6.3f M/s  CPU %6.3f us/path  "
                    "(image buffer's first touch before: %.1f ms)\n",
                    name, mesh.triangles.size() / 3, g_threads, e.paths * 1e-6, e.cpu_per_path * 1e6,
                    e.image_touch * 1e3);
        return;
    }
    double baseline_all = 0, baseline_cpu = 0;
    const double baseline = run_baseline(mesh, device, g_threads, &baseline_all, &baseline_cpu);
    std::printf("%-26s %9zu tris  build %6.3f s  primary %6.2f M/s  bounce %6.2f M/s  "
                "paths %6.3f M/s  baseline %6.3f M/s  ratio %.2f\n",
                name, mesh.triangles.size() / 3, e.build, e.primary * 1e-6, e.bounce * 1e-6, e.paths * 1e-6,
                baseline * 1e-6, e.paths / baseline);
    // CPU time per path: on a shared machine steadier than paths per second of the clock.
    std::printf("%-26s one thread: CPU %.3f us/path, baseline %.3f us/path, ratio %.2f "
                "(image buffer's first touch before: %.1f ms)\n",
                "", e.cpu_per_path * 1e6, baseline_cpu * 1e6, baseline_cpu / e.cpu_per_path,
                e.image_touch * 1e3);
    if (g_threads > 1)
        std::printf("%-26s %d threads: paths %6.3f M/s  baseline %6.3f M/s  ratio %.2f\n", "", g_threads,
                    e.paths_all * 1e-6, baseline_all * 1e-6, e.paths_all / baseline_all);
}

} // namespace

int main(int argc, char** argv)
{
    tvk_render_thread_setup();
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0)
            large = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            g_threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--engine-only") == 0 && i + 1 < argc)
            g_engine_only_spp = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--baseline-only") == 0 && i + 1 < argc)
            g_baseline_only_spp = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            g_save = argv[++i];
        else if (std::strcmp(argv[i], "--parts") == 0 && i + 1 < argc)
            g_parts = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--flatten") == 0)
            g_flatten = true;
    }
    RTCDevice device = rtcNewDevice(nullptr);
    std::printf("Embree %s, 800 x 600, depth %d, one thread, uniform sky, Lambert 0.5\n", RTC_VERSION_STRING,
                kDepth);
    report("closed mesh on a ground", 150, 250, device);
    if (large)
        report("multi-million triangles", 1200, 1500, device);
    rtcReleaseDevice(device);
    return 0;
}
