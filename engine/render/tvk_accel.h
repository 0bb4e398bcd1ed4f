// Ray acceleration over the scene's triangle meshes: a two-level structure on Embree 3. Each
// mesh gets one BVH, built when it is first placed; instances place meshes with row-vector
// matrices (p' = p * M) and can be moved and hidden, after which commit() rebuilds the top
// level only: a tree over the instances' boxes, whatever the size of the meshes. While only
// one instance is visible and it stands at the identity, rays skip the instance level. Scenes
// that will not change may be flattened instead (set_flatten).
#pragma once
#include <cstdint>
#include <memory>

struct tvkAccel_hit {
    double t = 0.0;          // distance along the (unnormalised) direction
    float u = 0.f, v = 0.f;  // barycentrics of the hit triangle
    float ng[3] = {0, 0, 0}; // geometric normal in world space, not normalised; faces the side
                             // from which the triangle's vertices run counter-clockwise
    int instance = -1;       // instance index given by add_instance
    int primitive = -1;      // triangle index within the mesh
    bool moving = false;     // the instance moves within the shutter
};

// A ray of a coherent batch (see tvkAccel::intersect_coherent).
struct tvkAccel_ray {
    double org[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
    double tnear = 0.0, tfar = 0.0;
    float time = 0.f;
};

// The Embree device: one for the process, made at the engine's start (tvk_init) and handed to
// every accelerator.
class tvkAccel_device
{
  public:
    // The process's device (made at the first call).
    static std::shared_ptr<tvkAccel_device> create();
    ~tvkAccel_device();
    tvkAccel_device(const tvkAccel_device&) = delete;
    tvkAccel_device& operator=(const tvkAccel_device&) = delete;

    void* handle() const { return m_device; } // the RTCDevice; null when Embree refused
    // Devices created in this process so far (tests check that updates make none).
    static uint64_t created_count();

  private:
    tvkAccel_device() = default;
    static std::shared_ptr<tvkAccel_device> make();
    void* m_device = nullptr;
};

// What the accelerator built since it was made: updates are checked against these.
struct tvkAccel_counters {
    uint64_t mesh_builds = 0;         // per-mesh BVHs built
    uint64_t top_commits = 0;         // top-level builds
    uint64_t copied_bytes = 0;        // mesh data copied (add_mesh; shared meshes copy nothing)
    uint64_t quick_builds = 0;        // of mesh_builds: quick ones awaiting or given their full build
    uint64_t full_builds_adopted = 0; // background full builds that replaced a quick one
    uint64_t flat_builds = 0;         // builds of the flat scene (see set_flatten)
};

class tvkAccel
{
  public:
    // device: shared with the engine's other accelerators; null makes one of its own.
    explicit tvkAccel(std::shared_ptr<tvkAccel_device> device = nullptr);
    ~tvkAccel();
    tvkAccel(const tvkAccel&) = delete;
    tvkAccel& operator=(const tvkAccel&) = delete;

    // Copies the mesh. Returns its index, or -1 when the data is unusable (an index out of
    // range, a non-finite vertex, a count below zero).
    int add_mesh(const float* vertices, int vertex_count, const uint32_t* triangles, int triangle_count);
    // Uses the caller's arrays without copying (Embree reads them in place). They must stay
    // alive and unchanged while the accelerator lives, and `vertices` must be readable for one
    // float past the last vertex (Embree loads vertices 16 bytes at a time).
    int add_shared_mesh(const float* vertices, int vertex_count, const uint32_t* triangles,
                        int triangle_count);
    // Places a mesh; returns the instance index or -1 for an unknown mesh.
    int add_instance(int mesh, const double m[16]);
    // A static placement; ends any motion the instance had.
    bool set_instance_transform(int instance, const double m[16]);
    // Moves the instance linearly from `open` (ray time 0) to `close` (ray time 1) over the
    // shutter; equal matrices make it static.
    bool set_instance_motion(int instance, const double open[16], const double close[16]);
    bool set_instance_visible(int instance, bool visible);

    // Builds what changed. Must be called after adding or moving anything and before tracing.
    // Starts the background builds of the meshes built quickly (see set_quick_builds).
    bool commit();

    // For scenes that will not change (a render from a file, one image per start): a mesh
    // placed by one static instance is flattened: its triangles join one scene with the other
    // flattened ones (world-space copies unless placed at the identity), whose single tree rays
    // traverse without the instance level; it gets no tree of its own. Applies to instances
    // added from now on; their placement is decided by commit(). A flattened instance that is
    // moved, hidden or shown, or whose mesh is placed again, becomes an ordinary instance: its
    // mesh's tree is built then, and the flat scene is built again without it.
    void set_flatten(bool flatten);

    // For interactive use: meshes of at least min_triangles triangles placed from now on are
    // first built quickly (a tree built about four times faster that traces slower and may
    // settle ties between neighbouring triangles otherwise) and built again at full quality on
    // a background thread; adopt_full_builds swaps those in. 0 (the default) builds every mesh
    // at full quality when it is first placed.
    void set_quick_builds(int min_triangles);
    // Replaces quick builds by the full builds finished so far; with `wait`, waits for all of
    // them first, so that afterwards every tree is the one a full build gives. Changes the
    // trees rays use: call it as an update, while no thread traces. True when a tree changed.
    bool adopt_full_builds(bool wait);
    // A full build has finished and waits to be adopted (any thread).
    bool full_builds_ready() const;
    // Some mesh still has its quick build only.
    bool full_builds_pending() const;

    // Nearest hit in [tnear, tfar] at `time`, the ray's share of the shutter (0 open, 1
    // closed); thread-safe after commit().
    bool intersect(const double org[3], const double dir[3], double tnear, double tfar, tvkAccel_hit& hit,
                   float time = 0.f) const;
    // Nearest hits of rays that start close together and run in nearly the same direction (a
    // block of camera rays): Embree traces them as one coherent stream, in packets, which
    // costs a third of tracing them one by one. found[i] tells whether rays[i] hit; hits[i] is
    // what intersect() gives for it: a ray that meets a triangle's edge, where the neighbour
    // ties, is traced alone (packets meet triangles in another order, and the first of equal
    // distances wins). Left: two surfaces that cross or overlap at exactly the same distance
    // away from any edge may come out as the other one.
    void intersect_coherent(const tvkAccel_ray* rays, int count, tvkAccel_hit* hits, bool* found) const;
    // Any hit in [tnear, tfar] at `time` (shadow rays).
    bool occluded(const double org[3], const double dir[3], double tnear, double tfar,
                  float time = 0.f) const;

    // World bounds of the visible instances over the whole shutter; false when there are none.
    bool bounds(double min[3], double max[3]) const;

    int mesh_count() const;
    int instance_count() const;
    // Bytes the accelerator holds: its copies of mesh data (exact) and Embree's trees,
    // estimated from the triangles and instances they hold.
    size_t memory_bytes() const;
    const tvkAccel_counters& counters() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
