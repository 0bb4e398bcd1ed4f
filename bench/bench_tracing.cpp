// Tracing speed: our acceleration wrapper against raw Embree on the same rays, and whole
// path-traced samples on the showroom sample.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <vector>

#include "render/tvk_accel.h"
#include "render/tvk_path_tracer.h"
#include "base/tvk_random.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

// A finely tessellated sphere: many small triangles, like a CAD import.
void sphere(int stacks, int slices, std::vector<float>& v, std::vector<uint32_t>& t)
{
    // Both bounds are inclusive, so the seam column and the pole rows repeat positions and the
    // index arithmetic below needs no wrap-around. With 500 stacks and 1000 slices this gives 501
    // * 1001 = 501,501 vertices and 1,000,000 triangles.
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double th = kPi * i / stacks, ph = 2 * kPi * j / slices;
            v.insert(v.end(), {float(std::sin(th) * std::cos(ph)), float(std::cos(th)),
                               float(std::sin(th) * std::sin(ph))});
        }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a and b are neighbours in row i, c and d lie below them in row i + 1. With 1000
            // slices, i = 1 and j = 2 give a = 1003, b = 1004, c = 2004, d = 2005.
            const uint32_t a = uint32_t(i * (slices + 1) + j), b = a + 1, c = a + uint32_t(slices + 1),
                           d = c + 1;
            t.insert(t.end(), {a, b, c, b, d, c});
        }
}

// Parallel rays along +z that start at z = -5, outside the unit sphere, spread over a square from
// -1.2 to 1.2. The sphere's disc covers pi / 5.76, about 55 % of it, so both hits and misses are
// measured.
struct Rays {
    std::vector<double> origins, directions;
    explicit Rays(int n)
    {
        tvkRandom r;
        for (int i = 0; i < n; ++i) {
            const double x = 2.4 * r.next_uniform() - 1.2, y = 2.4 * r.next_uniform() - 1.2;
            origins.insert(origins.end(), {x, y, -5.0});
            directions.insert(directions.end(), {0.0, 0.0, 1.0});
        }
    }
};

const int kRays = 1 << 16;

// Mesh, acceleration structure and rays are made before the state loop, so only the queries are
// timed.
void BM_AccelIntersect(benchmark::State& state)
{
    std::vector<float> v;
    std::vector<uint32_t> t;
    sphere(500, 1000, v, t);
    tvkAccel accel;
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    accel.add_instance(accel.add_mesh(v.data(), int(v.size() / 3), t.data(), int(t.size() / 3)), identity);
    accel.commit();
    const Rays rays(kRays);
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            // Declared inside the loop so that no query sees the result of the one before.
            tvkAccel_hit hit;
            hits +=
                accel.intersect(&rays.origins[size_t(i) * 3], &rays.directions[size_t(i) * 3], 0, 1e30, hit);
        }
        // Using the sum keeps the compiler from dropping the queries as dead code.
        benchmark::DoNotOptimize(hits);
    }
    // One iteration counts as 65,536 items, so the reported items per second are rays per second.
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_AccelIntersect)->Unit(benchmark::kMillisecond);

// Baseline for BM_AccelIntersect with the same sphere and ray count. The geometry is attached
// directly to the scene, with no instance transform.
void BM_RawEmbreeIntersect(benchmark::State& state)
{
    std::vector<float> v;
    std::vector<uint32_t> t;
    sphere(500, 1000, v, t);
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns both buffers; the stride of 12 bytes is three 4-byte values. They
    // must be filled before rtcCommitGeometry.
    auto* vb = static_cast<float*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, v.size() / 3));
    auto* ib = static_cast<uint32_t*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, t.size() / 3));
    std::copy(v.begin(), v.end(), vb);
    std::copy(t.begin(), t.end(), ib);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    // The scene holds its own reference after the attach, so this gives up only the local one.
    rtcReleaseGeometry(g);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
    rtcCommitScene(scene);
    const Rays rays(kRays);
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            // Zeroing supplies tnear, time, dir_x and dir_y; the fields that must differ from zero
            // follow.
            RTCRayHit rh{};
            rh.ray.org_x = float(rays.origins[size_t(i) * 3]);
            rh.ray.org_y = float(rays.origins[size_t(i) * 3 + 1]);
            rh.ray.org_z = float(rays.origins[size_t(i) * 3 + 2]);
            rh.ray.dir_z = 1.f;
            rh.ray.tfar = 1e30f;
            rh.ray.mask = 0xFFFFFFFFu;
            // Embree writes geomID only on a hit. Left at zero, a valid ID, every miss would be
            // counted as a hit.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_RawEmbreeIntersect)->Unit(benchmark::kMillisecond);

// Path-traced samples per second on the showroom, one thread, 160 x 90.
void BM_ShowroomSamples(benchmark::State& state)
{
    tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->set_scene_path(VISTREL_SAMPLES "/showroom.bip");
    tvk_render_state(render->scene()).scene_folder = VISTREL_SAMPLES;
    // Parsing comes first because the prepare works on the parsed scene; if it fails, the prepare
    // is not tried.
    if (!render->parse() || !tvk_render_prepare(render->scene(), 160, 90)) {
        state.SkipWithError("showroom did not load");
        return;
    }
    // The tracer belongs to the render state, so this reference is good only until the state is
    // released below.
    const tvkPath_tracer& tracer = *tvk_render_state(render->scene()).tracer;
    std::vector<float> rgba;
    for (auto _ : state)
        tracer.render(160, 90, 1, 1, rgba);
    // One sample a pixel makes 160 * 90 = 14,400 items per iteration.
    state.SetItemsProcessed(state.iterations() * 160 * 90);
    // The state is looked up through the scene, so it has to go before tvk_exit destroys the
    // engine.
    tvk_render_state_release(render->scene());
    tvk_exit(engine, 0);
}
BENCHMARK(BM_ShowroomSamples)->Unit(benchmark::kMillisecond);

} // namespace
