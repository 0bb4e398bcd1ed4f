#include "render/tvk_accel.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/tvk_messages.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace
{

// Full trees of meshes and of the flat scene: robust scenes (watertight shared edges) are built
// by Embree 3.13 as 8-wide trees over four-triangle leaves with its binned SAH builder, whatever
// quality is asked: spatial splits (high quality) exist only for scenes that are not robust.
// Measured on 3.6 million triangles: high and medium give the same tree (same hits, 63.5 bytes
// a triangle, 101 at the build's peak), so medium, what Embree builds them at, is asked for.
// Compact trees (4-wide over indexed leaves) take 40 bytes a triangle but trace 2 to 3 times
// slower; low quality is the quick build below.
constexpr RTCBuildQuality kFullQuality = RTC_BUILD_QUALITY_MEDIUM;

// Estimated size of a built tree: per triangle (as measured above) and per instance of the
// top level (its instance geometry and its share of the top tree).
constexpr size_t kTreeBytesPerTriangle = 64;
constexpr size_t kTreeBytesPerInstance = 512;

constexpr double kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::atomic<uint64_t>& devices_created()
{
    static std::atomic<uint64_t> count{0};
    return count;
}

void report_embree_error(void*, RTCError code, const char* text)
{
    if (code == RTC_ERROR_CANCELLED)
        return; // only our own background builds are cancelled, when their mesh goes
    tvk_error("Embree error %d: %s\n", int(code), text ? text : "");
}

// The cancel flag is read by Embree's build tasks on TBB's threads; TBB hands a task over and
// waits for it in code ThreadSanitizer cannot see (TBB is not built with it). These two mark
// the order that exists: what the committing thread did comes before the tasks, and the tasks
// come before rtcCommitScene returns (it waits for every task of the build).
void mark_release(std::atomic<bool>* cancel)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(cancel);
#else
    (void)cancel;
#endif
}

void mark_acquire(std::atomic<bool>* cancel)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(cancel);
#else
    (void)cancel;
#endif
}

// Goes on while the flag is clear: cancels a background build whose accelerator goes.
bool continue_unless_cancelled(void* cancel, double)
{
    auto* flag = static_cast<std::atomic<bool>*>(cancel);
    mark_acquire(flag);
    const bool go_on = !flag->load(std::memory_order_relaxed);
    mark_release(flag);
    return go_on;
}

// While one lives, the process's fresh memory comes in small pages, not transparent huge pages
// (Linux's process-wide setting; left alone when something else had already turned huge pages
// off). Embree asks for huge pages for all of its build memory, and the kernel zeroes each 2 MB
// page at its first touch: on a busy machine a quick build spent most of its time there, its
// other threads spinning on Embree's allocator lock meanwhile (0.5 s builds became 2 to 7 s).
// Quick trees live for seconds, so they take small pages; full trees keep huge pages, which
// rays traverse about a fifth faster.
class Small_pages_scope
{
  public:
    Small_pages_scope()
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().scopes++ == 0)
            state().turned_off = turn_huge_pages_off();
    }
    ~Small_pages_scope()
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (--state().scopes == 0 && state().turned_off) {
            turn_huge_pages_on();
            state().turned_off = false;
        }
    }
    Small_pages_scope(const Small_pages_scope&) = delete;
    Small_pages_scope& operator=(const Small_pages_scope&) = delete;

  private:
    struct State {
        std::mutex mutex;
        int scopes = 0;          // quick builds under way in any accelerator
        bool turned_off = false; // by the first of them
    };
    static State& state()
    {
        static State shared;
        return shared;
    }
    static bool turn_huge_pages_off()
    {
#if defined(__linux__)
        return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0 && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
#else
        return false;
#endif
    }
    static void turn_huge_pages_on()
    {
#if defined(__linux__)
        prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
#endif
    }
};

// A one-mesh scene over the mesh's arrays (Embree reads them in place: no copy). Quick: the
// Morton builder, several times faster, with a tree that traces slower. Null on failure or
// when `cancel` was raised during the build.
RTCScene new_mesh_scene(RTCDevice device, const float* vertices, int vertex_count, const uint32_t* triangles,
                        int triangle_count, bool quick, std::atomic<bool>* cancel)
{
    RTCScene scene = rtcNewScene(device);
    if (!scene)
        return nullptr;
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(scene, quick ? RTC_BUILD_QUALITY_LOW : kFullQuality);
    if (cancel)
        rtcSetSceneProgressMonitorFunction(scene, continue_unless_cancelled, cancel);
    if (triangle_count > 0) {
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        if (quick)
            rtcSetGeometryBuildQuality(geometry, RTC_BUILD_QUALITY_LOW);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, vertices, 0,
                                   3 * sizeof(float), size_t(vertex_count));
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, triangles, 0,
                                   3 * sizeof(uint32_t), size_t(triangle_count));
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    {
        std::optional<Small_pages_scope> small_pages;
        if (quick)
            small_pages.emplace();
        if (cancel)
            mark_release(cancel);
        rtcCommitScene(scene);
        if (cancel)
            mark_acquire(cancel);
    }
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE) {
        rtcReleaseScene(scene);
        return nullptr;
    }
    return scene;
}

bool valid_mesh(const float* vertices, int vertex_count, const uint32_t* triangles, int triangle_count)
{
    if (vertex_count < 0 || triangle_count < 0)
        return false;
    if ((vertex_count > 0 && !vertices) || (triangle_count > 0 && !triangles))
        return false;
    // Branch-free passes (they vectorise): a float is infinite or NaN when its exponent bits
    // are all set; an index is out of range when the largest one is.
    uint32_t non_finite = 0;
    for (size_t i = 0; i < size_t(vertex_count) * 3; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &vertices[i], sizeof bits);
        non_finite |= uint32_t((bits & 0x7f800000u) == 0x7f800000u);
    }
    uint32_t largest = 0;
    for (size_t i = 0; i < size_t(triangle_count) * 3; ++i)
        largest = std::max(largest, triangles[i]);
    return non_finite == 0 && (triangle_count == 0 || largest < uint32_t(vertex_count));
}

void to_embree_transform(const double m[16], float out[16])
{
    // A row-vector matrix stored row by row is the column-vector matrix stored column by column.
    for (int i = 0; i < 16; ++i)
        out[i] = float(m[i]);
}

// Turns object-space normals into world space, mirror flips included.
void compute_cofactor(const double m[16], double cofactor[9])
{
    auto at = [m](int r, int c) { return m[r * 4 + c]; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cofactor[r * 3 + c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
}

// Ray times outside the shutter see the nearest end of it.
float shutter_time(float time)
{
    return time > 0.f ? (time < 1.f ? time : 1.f) : 0.f;
}

} // namespace

struct tvkAccel::Impl {
    struct Mesh {
        const float* vertices = nullptr; // the caller's arrays or own_* below
        const uint32_t* triangles = nullptr;
        int vertex_count = 0, triangle_count = 0;
        std::vector<float> own_vertices; // copies for add_mesh (one float of padding)
        std::vector<uint32_t> own_triangles;
        RTCScene scene = nullptr;                      // built when the mesh is first instanced
        double min[3] = {0, 0, 0}, max[3] = {0, 0, 0}; // of the vertices in use, once built or flattened
        bool empty = true;
        int users = 0; // instances placing it
    };
    struct Instance {
        int mesh = -1;
        RTCGeometry geometry = nullptr;
        double m[16] = {};          // at shutter open
        double close[16] = {};      // at shutter close; equal to m unless moving
        double cofactor[9] = {};    // of m
        bool unit_cofactor = false; // cofactor is the identity, bit for bit (see set_cofactor)
        bool moving = false;
        bool visible = true;
        // Flattened: its triangles lie in the one-level scene (see set_flatten), as they are
        // when m is the identity, else as world-space copies; it has no instance geometry.
        bool flat = false;
        std::vector<float> world; // the world-space copy (empty at the identity)

        void set_cofactor()
        {
            compute_cofactor(m, cofactor);
            static constexpr double kUnit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            unit_cofactor = std::memcmp(cofactor, kUnit, sizeof(kUnit)) == 0; // -0 is not 0 here
        }
        // The placement at ray time `time` (Embree interpolates the matrices the same way).
        void matrix_at(float time, double out[16]) const
        {
            const double s = moving ? double(shutter_time(time)) : 0.0;
            for (int i = 0; i < 16; ++i)
                out[i] = m[i] + (close[i] - m[i]) * s;
        }
    };

    std::shared_ptr<tvkAccel_device> device_owner;
    RTCDevice device = nullptr;
    RTCScene top = nullptr;
    std::vector<Mesh> meshes;
    std::vector<Instance> instances;
    tvkAccel_counters counters;
    bool committed = false;
    int quick_min_triangles = 0; // 0: no quick builds
    // Flattening (see set_flatten): the one-level scene of the flattened instances, rebuilt by
    // commit() when one joined or left it.
    bool flatten = false;
    RTCScene flat = nullptr;
    bool flat_changed = false;
    bool top_traced = true; // some instance geometry is visible: rays go through `traced` too
    // Beside a flat scene, the box the top level's instances keep to over the whole shutter: a
    // ray that misses it (a mover far out of view) is not traced there a second time.
    float top_lower[3] = {0.f, 0.f, 0.f}, top_upper[3] = {-1.f, -1.f, -1.f};

    void bound_top()
    {
        RTCLinearBounds b{};
        rtcGetSceneLinearBounds(top, &b);
        const float lower[3] = {std::min(b.bounds0.lower_x, b.bounds1.lower_x),
                                std::min(b.bounds0.lower_y, b.bounds1.lower_y),
                                std::min(b.bounds0.lower_z, b.bounds1.lower_z)};
        const float upper[3] = {std::max(b.bounds0.upper_x, b.bounds1.upper_x),
                                std::max(b.bounds0.upper_y, b.bounds1.upper_y),
                                std::max(b.bounds0.upper_z, b.bounds1.upper_z)};
        for (int axis = 0; axis < 3; ++axis) {
            // Widened by a little more than a float's rounding of the box.
            const float pad = 1e-4f * (std::fabs(lower[axis]) + std::fabs(upper[axis])) + 1e-6f;
            top_lower[axis] = lower[axis] - pad;
            top_upper[axis] = upper[axis] + pad;
        }
    }

    // Whether the ray's segment may meet the top level's box (beside a flat scene only).
    bool may_reach_top(const RTCRay& ray) const
    {
        const float org[3] = {ray.org_x, ray.org_y, ray.org_z}, dir[3] = {ray.dir_x, ray.dir_y, ray.dir_z};
        float near = ray.tnear, far = ray.tfar;
        for (int axis = 0; axis < 3; ++axis) {
            if (!(top_lower[axis] <= top_upper[axis]))
                return false; // empty (or not a number): nothing there
            if (dir[axis] == 0.f) {
                if (org[axis] < top_lower[axis] || org[axis] > top_upper[axis])
                    return false;
                continue;
            }
            const float inverse = 1.f / dir[axis];
            float a = (top_lower[axis] - org[axis]) * inverse, b = (top_upper[axis] - org[axis]) * inverse;
            if (a > b)
                std::swap(a, b);
            near = std::max(near, a);
            far = std::min(far, b);
        }
        // Not a number anywhere (a bad ray) still goes to Embree, which answers it as before.
        return !(near > far * 1.0001f + 1e-6f);
    }

    // Full builds of quickly built meshes, made one after another on a background thread.
    // The thread reads only the jobs (array pointers that live as long as the accelerator)
    // and the device; everything below is guarded by `mutex`.
    struct Full_build {
        int mesh = -1;
        const float* vertices = nullptr;
        const uint32_t* triangles = nullptr;
        int vertex_count = 0, triangle_count = 0;
        RTCScene scene = nullptr;
    };
    struct Background {
        mutable std::mutex mutex;
        std::condition_variable idle;
        std::deque<Full_build> queue;
        std::vector<Full_build> done;
        std::thread thread;
        bool running = false;
        int outstanding = 0; // queued, under way or done but not adopted
        std::atomic<bool> cancel{false};
        std::atomic<bool> ready{false}; // done is not empty
    } background;
    // What rays traverse: the top level, or (see choose_traced) the one instance's mesh tree.
    RTCScene traced = nullptr;
    int traced_instance = -1; // the instance a hit in a mesh tree is reported for

    // With one visible instance placed where its mesh stands (the identity, not moving), rays
    // go straight to that mesh's tree: the same hits (the instance level's ray transform is exact
    // for the identity) for about a third less of Embree's work per ray.
    void choose_traced()
    {
        traced = top;
        traced_instance = -1;
        top_traced = true;
        int visible = -1;
        for (size_t i = 0; i < instances.size(); ++i) {
            if (!instances[i].visible || instances[i].flat)
                continue;
            if (visible >= 0)
                return;
            visible = int(i);
        }
        if (visible < 0) {
            top_traced = !flat; // with nothing else, rays still go through the empty top level
            return;
        }
        const Instance& inst = instances[size_t(visible)];
        if (inst.moving || !std::equal(inst.m, inst.m + 16, kIdentityMatrix))
            return;
        traced = meshes[size_t(inst.mesh)].scene;
        traced_instance = visible;
    }

    explicit Impl(std::shared_ptr<tvkAccel_device> shared)
        : device_owner(shared ? std::move(shared) : tvkAccel_device::create())
    {
        device = static_cast<RTCDevice>(device_owner->handle());
        if (!device)
            return;
        top = rtcNewScene(device);
        // The top level holds instances only and is rebuilt on every move (a dynamic scene).
        // Meshes copied into it in world space would be rebuilt with it, whatever Embree's
        // build quality: 1.2 to 3 s for a 3.6-million-triangle mesh on every move, against
        // 0.1 ms for a tree over instances. Robust traversal keeps shared edges of CAD meshes
        // watertight. Low quality (Embree's Morton builder for dynamic scenes) made commits of
        // a hundred instances slower, 0.5 to 30 ms against 0.4 to 0.6 with medium.
        rtcSetSceneBuildQuality(top, RTC_BUILD_QUALITY_MEDIUM);
        rtcSetSceneFlags(top, RTCSceneFlags(RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_DYNAMIC));
    }

    ~Impl()
    {
        stop_full_builds();
        for (Instance& inst : instances)
            if (inst.geometry)
                rtcReleaseGeometry(inst.geometry);
        if (flat)
            rtcReleaseScene(flat);
        if (top)
            rtcReleaseScene(top);
        for (Mesh& mesh : meshes)
            if (mesh.scene)
                rtcReleaseScene(mesh.scene);
    }

    int add(Mesh mesh);
    bool build_mesh_scene(Mesh& mesh);
    void start_full_builds(std::unique_lock<std::mutex>& lock);
    void run_full_builds();
    void stop_full_builds();
    bool adopt(std::vector<Full_build>& done);
    bool make_instance_geometry(Instance& inst);
    int attach(Instance inst);
    bool place(int index);
    bool place_pending();
    bool unflatten(int index);
    bool build_flat();
    bool intersect_flat_first(RTCIntersectContext& context, RTCRayHit& rh) const;
    bool finish_hit(const RTCRayHit& rh, float time, tvkAccel_hit& hit) const;

    void apply_transform(Instance& inst)
    {
        inst.set_cofactor();
        // Two time steps span the shutter: Embree's ray time 0 is the first, 1 the second.
        rtcSetGeometryTimeStepCount(inst.geometry, inst.moving ? 2u : 1u);
        float xfm[16];
        to_embree_transform(inst.m, xfm);
        rtcSetGeometryTransform(inst.geometry, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, xfm);
        if (inst.moving) {
            to_embree_transform(inst.close, xfm);
            rtcSetGeometryTransform(inst.geometry, 1, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, xfm);
        }
        rtcCommitGeometry(inst.geometry);
        committed = false;
    }
};

int tvkAccel::Impl::add(Mesh mesh)
{
    mesh.empty = mesh.triangle_count == 0;
    meshes.push_back(std::move(mesh));
    return int(meshes.size()) - 1;
}

bool tvkAccel::Impl::build_mesh_scene(Mesh& mesh)
{
    if (mesh.scene)
        return true;
    const bool quick = quick_min_triangles > 0 && mesh.triangle_count >= quick_min_triangles;
    mesh.scene = new_mesh_scene(device, mesh.vertices, mesh.vertex_count, mesh.triangles, mesh.triangle_count,
                                quick, nullptr);
    if (!mesh.scene)
        return false;
    ++counters.mesh_builds;
    if (!mesh.empty) {
        // The box of the vertices the triangles use (a mesh may carry unused ones), as the
        // build found it.
        RTCBounds box;
        rtcGetSceneBounds(mesh.scene, &box);
        const float low[3] = {box.lower_x, box.lower_y, box.lower_z};
        const float high[3] = {box.upper_x, box.upper_y, box.upper_z};
        std::copy(low, low + 3, mesh.min);
        std::copy(high, high + 3, mesh.max);
    }
    if (quick) {
        ++counters.quick_builds;
        Full_build job;
        job.mesh = int(&mesh - meshes.data());
        job.vertices = mesh.vertices;
        job.triangles = mesh.triangles;
        job.vertex_count = mesh.vertex_count;
        job.triangle_count = mesh.triangle_count;
        std::lock_guard<std::mutex> lock(background.mutex);
        background.queue.push_back(job);
        ++background.outstanding;
    }
    return true;
}

void tvkAccel::Impl::start_full_builds(std::unique_lock<std::mutex>& lock)
{
    if (background.running || background.queue.empty())
        return;
    if (background.thread.joinable())
        background.thread.join(); // the last round's thread, done with its queue
    background.running = true;
    try {
        background.thread = std::thread(&Impl::run_full_builds, this);
    } catch (const std::system_error&) {
        // No thread to be had: build them here and now.
        lock.unlock();
        run_full_builds();
        lock.lock();
    }
}

void tvkAccel::Impl::run_full_builds()
{
    std::unique_lock<std::mutex> lock(background.mutex);
    while (!background.queue.empty() && !background.cancel.load()) {
        Full_build job = background.queue.front();
        background.queue.pop_front();
        lock.unlock();
        job.scene = new_mesh_scene(device, job.vertices, job.vertex_count, job.triangles, job.triangle_count,
                                   false, &background.cancel);
        lock.lock();
        if (job.scene) {
            background.done.push_back(job);
            background.ready.store(true);
        } else if (!background.cancel.load()) {
            // Failed (reported by the device): the mesh keeps its quick build.
            --background.outstanding;
        }
    }
    background.running = false;
    background.idle.notify_all();
}

void tvkAccel::Impl::stop_full_builds()
{
    {
        std::lock_guard<std::mutex> lock(background.mutex);
        background.cancel.store(true);
        background.queue.clear();
    }
    if (background.thread.joinable())
        background.thread.join();
    for (Full_build& job : background.done)
        rtcReleaseScene(job.scene);
    background.done.clear();
}

bool tvkAccel::Impl::adopt(std::vector<Full_build>& done)
{
    for (Full_build& job : done) {
        Mesh& mesh = meshes[size_t(job.mesh)];
        RTCScene quick = mesh.scene;
        mesh.scene = job.scene;
        if (traced == quick)
            traced = top; // until commit() chooses again
        for (Instance& inst : instances)
            if (inst.mesh == job.mesh && inst.geometry) {
                rtcSetGeometryInstancedScene(inst.geometry, mesh.scene);
                rtcCommitGeometry(inst.geometry);
            }
        rtcReleaseScene(quick); // the instances held it; they now hold the full build
        ++counters.full_builds_adopted;
    }
    if (done.empty())
        return false;
    committed = false;
    return true;
}

bool tvkAccel::Impl::make_instance_geometry(Instance& inst)
{
    Mesh& mesh = meshes[size_t(inst.mesh)];
    if (!build_mesh_scene(mesh))
        return false;
    inst.geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(inst.geometry, mesh.scene);
    return true;
}

int tvkAccel::Impl::attach(Instance inst)
{
    apply_transform(inst);
    instances.push_back(std::move(inst));
    const int index = int(instances.size()) - 1;
    rtcAttachGeometryByID(top, instances.back().geometry, unsigned(index));
    committed = false;
    return index;
}

// Gives an instance added while flattening, or leaving the flat scene, its instance geometry
// in the top level (building its mesh's tree if it has none yet).
bool tvkAccel::Impl::place(int index)
{
    Instance& inst = instances[size_t(index)];
    if (!make_instance_geometry(inst))
        return false;
    apply_transform(inst);
    rtcAttachGeometryByID(top, inst.geometry, unsigned(index));
    if (!inst.visible)
        rtcDisableGeometry(inst.geometry);
    committed = false;
    return true;
}

// Instances added while flattening wait for commit(): only then is it known which meshes are
// placed once. A static instance of such a mesh joins the flat scene; the others are placed.
bool tvkAccel::Impl::place_pending()
{
    bool ok = true;
    for (size_t i = 0; i < instances.size(); ++i) {
        Instance& inst = instances[i];
        if (inst.geometry)
            continue;
        const Mesh& mesh = meshes[size_t(inst.mesh)];
        if (inst.flat) {
            if (mesh.users > 1) // placed again since it was flattened
                ok = unflatten(int(i)) && ok;
            continue;
        }
        if (inst.moving || mesh.users > 1 || mesh.empty) {
            ok = place(int(i)) && ok;
            continue;
        }
        inst.flat = true;
        inst.set_cofactor();
        if (!std::equal(inst.m, inst.m + 16, kIdentityMatrix)) {
            inst.world.resize(size_t(mesh.vertex_count) * 3 + 1, 0.f); // one float of padding
            for (int v = 0; v < mesh.vertex_count; ++v) {
                const float* p = mesh.vertices + size_t(v) * 3;
                for (int axis = 0; axis < 3; ++axis)
                    inst.world[size_t(v) * 3 + size_t(axis)] =
                        float(p[0] * inst.m[0 * 4 + axis] + p[1] * inst.m[1 * 4 + axis] +
                              p[2] * inst.m[2 * 4 + axis] + inst.m[3 * 4 + axis]);
            }
            counters.copied_bytes += inst.world.size() * sizeof(float);
        }
        flat_changed = true;
    }
    return ok;
}

// A flattened instance that moves, hides or shows (or whose mesh is placed again) leaves the
// flat scene for good: from now on it is an ordinary instance.
bool tvkAccel::Impl::unflatten(int index)
{
    Instance& inst = instances[size_t(index)];
    inst.flat = false;
    std::vector<float>().swap(inst.world);
    flat_changed = true;
    committed = false;
    return place(index);
}

bool tvkAccel::Impl::build_flat()
{
    flat_changed = false;
    if (flat)
        rtcReleaseScene(flat);
    flat = nullptr;
    size_t triangles = 0;
    for (const Instance& inst : instances)
        if (inst.flat && inst.visible)
            triangles += size_t(meshes[size_t(inst.mesh)].triangle_count);
    if (triangles == 0)
        return true;
    flat = rtcNewScene(device);
    if (!flat)
        return false;
    rtcSetSceneFlags(flat, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(flat, kFullQuality);
    for (size_t i = 0; i < instances.size(); ++i) {
        Instance& inst = instances[i];
        if (!inst.flat || !inst.visible)
            continue;
        Mesh& mesh = meshes[size_t(inst.mesh)];
        const float* vertices = inst.world.empty() ? mesh.vertices : inst.world.data();
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, vertices, 0,
                                   3 * sizeof(float), size_t(mesh.vertex_count));
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh.triangles, 0,
                                   3 * sizeof(uint32_t), size_t(mesh.triangle_count));
        rtcCommitGeometry(geometry);
        rtcAttachGeometryByID(flat, geometry, unsigned(i));
        rtcReleaseGeometry(geometry);
        if (!mesh.scene) {
            // The mesh's box for bounds(): of the vertices its triangles use, as a build finds it.
            float low[3] = {mesh.vertices[size_t(mesh.triangles[0]) * 3],
                            mesh.vertices[size_t(mesh.triangles[0]) * 3 + 1],
                            mesh.vertices[size_t(mesh.triangles[0]) * 3 + 2]};
            float high[3] = {low[0], low[1], low[2]};
            for (size_t k = 0; k < size_t(mesh.triangle_count) * 3; ++k) {
                const float* p = mesh.vertices + size_t(mesh.triangles[k]) * 3;
                for (int axis = 0; axis < 3; ++axis) {
                    low[axis] = std::min(low[axis], p[axis]);
                    high[axis] = std::max(high[axis], p[axis]);
                }
            }
            std::copy(low, low + 3, mesh.min);
            std::copy(high, high + 3, mesh.max);
        }
    }
    rtcCommitScene(flat);
    ++counters.flat_builds;
    return rtcGetDeviceError(device) == RTC_ERROR_NONE;
}

std::shared_ptr<tvkAccel_device> tvkAccel_device::make()
{
    std::shared_ptr<tvkAccel_device> device(new tvkAccel_device());
    RTCDevice handle = rtcNewDevice(nullptr);
    if (!handle) {
        tvk_critical("Cannot create the Embree device (error %d)\n", int(rtcGetDeviceError(nullptr)));
        return device;
    }
    rtcSetDeviceErrorFunction(handle, report_embree_error, nullptr);
    device->m_device = handle;
    devices_created().fetch_add(1);
    return device;
}

std::shared_ptr<tvkAccel_device> tvkAccel_device::create()
{
    // Made by the first call, which the engine's start makes before any build: every thread
    // TBB starts for Embree then begins after the device was written. (TBB hands work to its
    // threads through queues that are not instrumented, so a device made later would be read
    // there without any order a race checker can see.) Kept until the process ends: released
    // at exit it would go after TBB's own teardown.
    static const auto* device = new std::shared_ptr<tvkAccel_device>(make());
    return *device;
}

tvkAccel_device::~tvkAccel_device()
{
    if (m_device)
        rtcReleaseDevice(static_cast<RTCDevice>(m_device));
}

uint64_t tvkAccel_device::created_count()
{
    return devices_created().load();
}

tvkAccel::tvkAccel(std::shared_ptr<tvkAccel_device> device) : d(std::make_unique<Impl>(std::move(device))) {}
tvkAccel::~tvkAccel() = default;

int tvkAccel::add_mesh(const float* vertices, int vertex_count, const uint32_t* triangles, int triangle_count)
{
    if (!d->device || !valid_mesh(vertices, vertex_count, triangles, triangle_count))
        return -1;
    Impl::Mesh mesh;
    mesh.own_vertices.reserve(size_t(vertex_count) * 3 + 1);
    mesh.own_vertices.assign(vertices, vertices + size_t(vertex_count) * 3);
    mesh.own_vertices.push_back(0.f); // padding Embree may read
    mesh.own_triangles.assign(triangles, triangles + size_t(triangle_count) * 3);
    mesh.own_triangles.push_back(0u);
    mesh.vertices = mesh.own_vertices.data();
    mesh.triangles = mesh.own_triangles.data();
    mesh.vertex_count = vertex_count;
    mesh.triangle_count = triangle_count;
    d->counters.copied_bytes += (mesh.own_vertices.size() + mesh.own_triangles.size()) * 4;
    return d->add(std::move(mesh));
}

int tvkAccel::add_shared_mesh(const float* vertices, int vertex_count, const uint32_t* triangles,
                              int triangle_count)
{
    if (!d->device || !valid_mesh(vertices, vertex_count, triangles, triangle_count))
        return -1;
    Impl::Mesh mesh;
    mesh.vertices = vertices;
    mesh.triangles = triangles;
    mesh.vertex_count = vertex_count;
    mesh.triangle_count = triangle_count;
    return d->add(std::move(mesh));
}

int tvkAccel::add_instance(int mesh, const double m[16])
{
    if (!d->device || mesh < 0 || mesh >= int(d->meshes.size()))
        return -1;
    Impl::Instance inst;
    inst.mesh = mesh;
    std::copy(m, m + 16, inst.m);
    std::copy(m, m + 16, inst.close);
    ++d->meshes[size_t(mesh)].users;
    if (d->flatten) {
        // Placed by commit() (see place_pending).
        d->instances.push_back(std::move(inst));
        d->committed = false;
        return int(d->instances.size()) - 1;
    }
    if (!d->make_instance_geometry(inst)) {
        --d->meshes[size_t(mesh)].users;
        return -1;
    }
    return d->attach(std::move(inst));
}

bool tvkAccel::set_instance_transform(int instance, const double m[16])
{
    if (instance < 0 || instance >= int(d->instances.size()))
        return false;
    Impl::Instance& inst = d->instances[size_t(instance)];
    if (!inst.moving && std::equal(m, m + 16, inst.m))
        return true;
    if (inst.flat && !d->unflatten(instance))
        return false;
    std::copy(m, m + 16, inst.m);
    std::copy(m, m + 16, inst.close);
    inst.moving = false;
    if (inst.geometry)
        d->apply_transform(inst);
    d->committed = false;
    return true;
}

bool tvkAccel::set_instance_motion(int instance, const double open[16], const double close[16])
{
    if (std::equal(open, open + 16, close))
        return set_instance_transform(instance, open);
    if (instance < 0 || instance >= int(d->instances.size()))
        return false;
    Impl::Instance& inst = d->instances[size_t(instance)];
    if (inst.moving && std::equal(open, open + 16, inst.m) && std::equal(close, close + 16, inst.close))
        return true;
    if (inst.flat && !d->unflatten(instance))
        return false;
    std::copy(open, open + 16, inst.m);
    std::copy(close, close + 16, inst.close);
    inst.moving = true;
    if (inst.geometry)
        d->apply_transform(inst);
    d->committed = false;
    return true;
}

bool tvkAccel::set_instance_visible(int instance, bool visible)
{
    if (instance < 0 || instance >= int(d->instances.size()))
        return false;
    Impl::Instance& inst = d->instances[size_t(instance)];
    if (inst.visible != visible) {
        if (inst.flat && !d->unflatten(instance))
            return false;
        inst.visible = visible;
        if (inst.geometry) {
            if (visible)
                rtcEnableGeometry(inst.geometry);
            else
                rtcDisableGeometry(inst.geometry);
        }
        d->committed = false;
    }
    return true;
}

bool tvkAccel::commit()
{
    if (!d->device)
        return false;
    bool placed = true;
    if (!d->committed) {
        placed = d->place_pending();
        if (d->flat_changed)
            placed = d->build_flat() && placed;
        rtcCommitScene(d->top);
        ++d->counters.top_commits;
        d->choose_traced();
        if (d->flat)
            d->bound_top();
        d->committed = true;
    }
    const bool ok = placed && rtcGetDeviceError(d->device) == RTC_ERROR_NONE;
    std::unique_lock<std::mutex> lock(d->background.mutex);
    d->start_full_builds(lock);
    return ok;
}

void tvkAccel::set_flatten(bool flatten)
{
    d->flatten = flatten;
}

void tvkAccel::set_quick_builds(int min_triangles)
{
    d->quick_min_triangles = std::max(0, min_triangles);
}

bool tvkAccel::adopt_full_builds(bool wait)
{
    std::vector<Impl::Full_build> done;
    {
        std::unique_lock<std::mutex> lock(d->background.mutex);
        if (wait) {
            d->start_full_builds(lock);
            d->background.idle.wait(lock, [this] { return !d->background.running; });
        }
        done.swap(d->background.done);
        d->background.ready.store(false);
        d->background.outstanding -= int(done.size());
    }
    if (!d->adopt(done))
        return false;
    return commit();
}

bool tvkAccel::full_builds_ready() const
{
    return d->background.ready.load();
}

bool tvkAccel::full_builds_pending() const
{
    std::lock_guard<std::mutex> lock(d->background.mutex);
    return d->background.outstanding > 0;
}

static void fill_ray(RTCRay& ray, const double org[3], const double dir[3], double tnear, double tfar,
                     float time)
{
    ray.org_x = float(org[0]);
    ray.org_y = float(org[1]);
    ray.org_z = float(org[2]);
    ray.dir_x = float(dir[0]);
    ray.dir_y = float(dir[1]);
    ray.dir_z = float(dir[2]);
    ray.tnear = float(tnear);
    ray.tfar = tfar > double(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::infinity()
                                                                : float(tfar);
    ray.time = shutter_time(time);
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0;
    ray.flags = 0;
}

// The flat scene first, then the top level only nearer than what it found. False for a miss;
// a hit in the flat scene carries its instance's index.
bool tvkAccel::Impl::intersect_flat_first(RTCIntersectContext& context, RTCRayHit& rh) const
{
    rtcIntersect1(flat, &context, &rh);
    const RTCHit flat_hit = rh.hit;
    if (top_traced && may_reach_top(rh.ray)) {
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(traced, &context, &rh);
        if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
            if (traced != top)
                rh.hit.instID[0] = unsigned(traced_instance);
            return true;
        }
    }
    if (flat_hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;
    rh.hit = flat_hit;
    rh.hit.instID[0] = flat_hit.geomID;
    return true;
}

// A hit Embree found (its instance set where rays skipped the top level): the instance and the
// normal in world space. False for a hit outside any instance.
inline bool tvkAccel::Impl::finish_hit(const RTCRayHit& rh, float time, tvkAccel_hit& hit) const
{
    hit.t = rh.ray.tfar;
    hit.u = rh.hit.u;
    hit.v = rh.hit.v;
    hit.primitive = int(rh.hit.primID);
    if (rh.hit.instID[0] == RTC_INVALID_GEOMETRY_ID)
        return false; // the top level holds instances only
    hit.instance = int(rh.hit.instID[0]);
    const Instance& inst = instances[size_t(hit.instance)];
    hit.moving = inst.moving;
    const double n[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
    if (inst.flat && !inst.world.empty()) {
        // A world-space copy: Embree's normal is in world space already.
        std::copy(n, n + 3, hit.ng);
        return true;
    }
    // Embree reports the normal in the mesh's own space.
    if (inst.unit_cofactor && !inst.moving) {
        // The product below with the identity, exactly: x * 1 is x, and the zeros' products
        // keep their signs (and make an infinite component NaN) as they do there.
        const float x = rh.hit.Ng_x, y = rh.hit.Ng_y, z = rh.hit.Ng_z;
        const float x0 = x * 0.f, y0 = y * 0.f, z0 = z * 0.f;
        hit.ng[0] = (x + y0) + z0;
        hit.ng[1] = (x0 + y) + z0;
        hit.ng[2] = (x0 + y0) + z;
        return true;
    }
    const double* c = inst.cofactor;
    double moved[9];
    if (inst.moving) {
        double m[16];
        inst.matrix_at(time, m);
        compute_cofactor(m, moved);
        c = moved;
    }
    for (int j = 0; j < 3; ++j)
        hit.ng[j] = float(n[0] * c[0 * 3 + j] + n[1] * c[1 * 3 + j] + n[2] * c[2 * 3 + j]);
    return true;
}

bool tvkAccel::intersect(const double org[3], const double dir[3], double tnear, double tfar,
                         tvkAccel_hit& hit, float time) const
{
    if (!d->top || !d->committed)
        return false;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    fill_ray(rh.ray, org, dir, tnear, tfar, time);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    if (!d->flat) {
        rtcIntersect1(d->traced, &context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
            return false;
        if (d->traced != d->top)
            rh.hit.instID[0] = unsigned(d->traced_instance);
    } else if (!d->intersect_flat_first(context, rh)) {
        return false;
    }
    return d->finish_hit(rh, time, hit);
}

void tvkAccel::intersect_coherent(const tvkAccel_ray* rays, int count, tvkAccel_hit* hits, bool* found) const
{
    if (!d->top || !d->committed) {
        std::fill(found, found + std::max(count, 0), false);
        return;
    }
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    constexpr int kChunk = 64;
    RTCRayHit rh[kChunk];
    RTCHit flat_hit[kChunk];
    for (int first = 0; first < count; first += kChunk) {
        const int n = std::min(kChunk, count - first);
        for (int i = 0; i < n; ++i) {
            const tvkAccel_ray& r = rays[first + i];
            fill_ray(rh[i].ray, r.org, r.dir, r.tnear, r.tfar, r.time);
            rh[i].hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rh[i].hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        }
        // As intersect(): the flat scene first, then the top level only nearer than its hits.
        if (d->flat) {
            rtcIntersect1M(d->flat, &context, rh, unsigned(n), sizeof(RTCRayHit));
            for (int i = 0; i < n; ++i) {
                flat_hit[i] = rh[i].hit;
                rh[i].hit.geomID = RTC_INVALID_GEOMETRY_ID;
            }
        }
        if (!d->flat || d->top_traced)
            rtcIntersect1M(d->traced, &context, rh, unsigned(n), sizeof(RTCRayHit));
        for (int i = 0; i < n; ++i) {
            RTCRayHit& r = rh[i];
            if (r.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
                if (d->traced != d->top)
                    r.hit.instID[0] = unsigned(d->traced_instance);
            } else if (d->flat && flat_hit[i].geomID != RTC_INVALID_GEOMETRY_ID) {
                r.hit = flat_hit[i];
                r.hit.instID[0] = flat_hit[i].geomID;
            } else {
                found[first + i] = false;
                continue;
            }
            const tvkAccel_ray& ray = rays[first + i];
            // On a triangle's edge (or corner) its neighbour lies at the same distance, and the
            // first of equal distances met wins: a packet meets triangles in another order than
            // a single ray, so such a ray is traced alone and the batch finds what intersect()
            // finds (its own edge test leaves the barycentrics within float roundings of 0).
            constexpr float kEdge = 1e-4f;
            if (std::min({r.hit.u, r.hit.v, 1.f - r.hit.u - r.hit.v}) < kEdge)
                found[first + i] =
                    intersect(ray.org, ray.dir, ray.tnear, ray.tfar, hits[first + i], ray.time);
            else
                found[first + i] = d->finish_hit(r, ray.time, hits[first + i]);
        }
    }
}

bool tvkAccel::occluded(const double org[3], const double dir[3], double tnear, double tfar, float time) const
{
    if (!d->top || !d->committed)
        return false;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray;
    fill_ray(ray, org, dir, tnear, tfar, time);
    if (d->flat) {
        rtcOccluded1(d->flat, &context, &ray);
        if (ray.tfar == -std::numeric_limits<float>::infinity())
            return true;
    }
    if (!d->top_traced || (d->flat && !d->may_reach_top(ray)))
        return false;
    rtcOccluded1(d->traced, &context, &ray);
    return ray.tfar == -std::numeric_limits<float>::infinity();
}

bool tvkAccel::bounds(double min[3], double max[3]) const
{
    bool any = false;
    for (const Impl::Instance& inst : d->instances) {
        const Impl::Mesh& mesh = d->meshes[size_t(inst.mesh)];
        if (!inst.visible || mesh.empty)
            continue;
        // A linear move keeps each corner between its places at the two ends.
        for (int corner = 0; corner < 16; ++corner) {
            const double* m = (corner & 8) ? inst.close : inst.m;
            const double p[3] = {(corner & 1) ? mesh.max[0] : mesh.min[0],
                                 (corner & 2) ? mesh.max[1] : mesh.min[1],
                                 (corner & 4) ? mesh.max[2] : mesh.min[2]};
            for (int axis = 0; axis < 3; ++axis) {
                const double w = p[0] * m[0 * 4 + axis] + p[1] * m[1 * 4 + axis] + p[2] * m[2 * 4 + axis] +
                                 m[3 * 4 + axis];
                if (!any || w < min[axis])
                    min[axis] = w;
                if (!any || w > max[axis])
                    max[axis] = w;
            }
            any = true;
        }
    }
    return any;
}

int tvkAccel::mesh_count() const
{
    return int(d->meshes.size());
}
int tvkAccel::instance_count() const
{
    return int(d->instances.size());
}
const tvkAccel_counters& tvkAccel::counters() const
{
    return d->counters;
}

size_t tvkAccel::memory_bytes() const
{
    size_t bytes = 0;
    size_t flat_triangles = 0;
    for (const Impl::Mesh& mesh : d->meshes) {
        bytes += mesh.own_vertices.size() * sizeof(float) + mesh.own_triangles.size() * sizeof(uint32_t);
        if (mesh.scene)
            bytes += size_t(mesh.triangle_count) * kTreeBytesPerTriangle;
    }
    for (const Impl::Instance& inst : d->instances) {
        bytes += inst.world.size() * sizeof(float);
        if (inst.flat && inst.visible)
            flat_triangles += size_t(d->meshes[size_t(inst.mesh)].triangle_count);
        else if (inst.geometry)
            bytes += kTreeBytesPerInstance;
    }
    if (d->flat)
        bytes += flat_triangles * kTreeBytesPerTriangle;
    return bytes;
}
