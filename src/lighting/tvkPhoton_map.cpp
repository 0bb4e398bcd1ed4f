/*
 * Holds photons in one array and estimates light density from those nearest to a point. Photons
 * are written through slots, and add_emitted or set_count then declares how many are valid. build
 * indexes those with an octree and, when no search radius was given, derives one from the scene
 * size. After that, irradiance_estimate gathers neighbours with locate and evaluates them by mode,
 * with a radial weight or through surface_estimate, which also filters by orientation. Queries
 * change no member, which lets threads share a built map.
 */
#include "lighting/tvkPhoton_map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkChunk_pool.h"
#include "lighting/tvkRT_gi_octree.h"
#include "base/tvk_ray.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

namespace
{

constexpr int kPoolBlockSize = 0x100000;
constexpr int kPoolTag = 16;
constexpr int kArrayTag = 16;
constexpr size_t kArrayAlignment = 128;
constexpr int kMinimumFound = 10;
constexpr int kMinimumSurfacePhotons = 8;
constexpr float kPi = 3.14159265358979f;

tvkPhoton* allocate_photons(int n)
{
    if (n <= 0)
        return nullptr;
    try {
        return static_cast<tvkPhoton*>(
            tvk_malloc2_aligned(size_t(n) * sizeof(tvkPhoton), kArrayAlignment, kArrayTag));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The photons' search candidates: on the stack for the usual counts.
struct Candidates {
    explicit Candidates(int n)
    {
        // Slot 0 holds the squared radius, hence n + 1: 511 candidates still fit the stack arrays,
        // 512 go to the heap. The struct must not be copied, as the copy's pointers would lead
        // into the original's arrays.
        if (n + 1 > kStack) {
            heap_distances.resize(size_t(n) + 1);
            heap_found.resize(size_t(n) + 1);
            distances = heap_distances.data();
            found = heap_found.data();
        }
    }
    static constexpr int kStack = 512;
    float stack_distances[kStack];
    const tvkPhoton* stack_found[kStack];
    std::vector<float> heap_distances;
    std::vector<const tvkPhoton*> heap_found;
    float* distances = stack_distances;
    const tvkPhoton** found = stack_found;
};

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// a holds components scaled by 127, so the result is 127 times the real dot product; callers that
// need more than its sign divide.
float dot8(const int8_t a[3], const float b[3])
{
    return float(a[0]) * b[0] + float(a[1]) * b[1] + float(a[2]) * b[2];
}

} // namespace

tvkPhoton_map::tvkPhoton_map(int n, int estimate_count, float max_search_radius2, int estimate_mode)
    : mode(estimate_mode), max_estimate(estimate_count), max_radius2(max_search_radius2),
      capacity_number(n + 100)
{
    if (n <= 0)
        return;
    photons = allocate_photons(capacity_number + 2);
    if (!photons) {
        tvk_error("Out of memory initializing photon map\n");
        return;
    }
    room_slots = capacity_number + 2;
}

tvkPhoton_map::~tvkPhoton_map()
{
    if (node_pool)
        node_pool->release();
    release_array();
}

void tvkPhoton_map::release_array()
{
    if (photons)
        tvk_free_aligned(photons);
    photons = nullptr;
    room_slots = 0;
    stored = 0;
}

void tvkPhoton_map::add_emitted(int first, int n, float scale)
{
    // stored grows by n, not to first + n, so the ranges added must together fill the array from
    // slot 0 without gaps: 0 to 49 and then 50 to 79 give 80. A range that leaves the array is
    // ignored whole.
    if (!photons || first < 0 || n <= 0 || first + n > room_slots)
        return;
    for (int i = first; i < first + n; ++i)
        for (float& p : photons[i].power)
            p *= scale;
    stored = std::min(stored + n, room_slots);
}

bool tvkPhoton_map::reallocate(int n)
{
    // The old array goes first, so the two are not held at once; if the allocation fails, the old
    // photons are gone too.
    release_array();
    photons = allocate_photons(n);
    if (!photons)
        return false;
    room_slots = n;
    return true;
}

void tvkPhoton_map::set_count(int n)
{
    stored = std::clamp(n, 0, room_slots);
}

void tvkPhoton_map::build(tvkScene* scene, const char* name)
{
    if (stored <= 0 || !photons)
        return;
    tvk_note("Building %s map with %d photons\n", name, stored);
    for (int a = 0; a < 3; ++a) {
        bounds_min[a] = 1e20f;
        bounds_max[a] = -1e20f;
    }
    for (int i = 0; i < stored; ++i)
        for (int a = 0; a < 3; ++a) {
            bounds_min[a] = std::min(bounds_min[a], photons[i].position[a]);
            bounds_max[a] = std::max(bounds_max[a], photons[i].position[a]);
        }
    const float ex = bounds_max[0] - bounds_min[0], ey = bounds_max[1] - bounds_min[1],
                ez = bounds_max[2] - bounds_min[2];
    const float a = ex > ey && ex > 0.f ? ex : std::max(ey, ez);
    // The constant part is for a single photon, whose extent is zero. With a = 10 the margin is
    // 0.01001.
    const float margin = 0.001f * a + 0.00001f;
    for (int k = 0; k < 3; ++k) {
        bounds_min[k] -= margin;
        bounds_max[k] += margin;
    }

    if (node_pool)
        node_pool->release();
    node_pool = new tvkChunk_pool(kPoolBlockSize, kPoolTag);
    // Build-time scratch, released however the build ends.
    const std::unique_ptr<tvkBlock_pool, void (*)(tvkBlock_pool*)> scratch(
        new tvkBlock_pool(kPoolBlockSize, kPoolTag), [](tvkBlock_pool* pool) { pool->release(); });
    const auto tree = tvkRT_gi_octree<tvkPhoton>::build(photons, uint32_t(stored), bounds_min, bounds_max,
                                                        node_pool, scratch.get());
    root = tree.root;
    nodes = tree.node_count;

    // A scene size of 200 gives radius 10 and a stored square of 100, or 20 and 400 for a volume
    // map. The result replaces the 0, so a later build keeps it.
    if (max_radius2 == 0.f) {
        double scene_size = 0.0;
        if (scene)
            tvk_info(scene, tvkINFO_SCENE_SIZE, &scene_size);
        const double radius = (name && name[0] == 'v' ? 0.1 : 0.05) * scene_size;
        tvk_note("Computed search distance for %s is %f\n", name, radius);
        max_radius2 = float(radius * radius);
    }
}

int tvkPhoton_map::locate(int max_count, const float position[3], float* distances,
                          const tvkPhoton** found) const
{
    if (!root)
        return 0;
    return tvkRT_gi_locate<tvkPhoton>(position, max_count, distances, found).run(root);
}

bool tvkPhoton_map::irradiance_estimate(const tvkRay* hit, float out[3], float search_radius2) const
{
    out[0] = out[1] = out[2] = 0.f;
    if (!root || max_estimate <= 0)
        return false;
    const float importance = std::max(hit->importance_weight, 0.f);
    // Less important hits gather fewer photons: with max_estimate 100, importance 0.25 asks for 50
    // and 0.0001 for the floor of 10. The cap wins over the floor, so a max_estimate below 10
    // yields no estimate.
    const int wanted =
        std::min(max_estimate, std::max(kMinimumFound, int(std::sqrt(importance) * max_estimate)));
    Candidates c(wanted);
    c.distances[0] = search_radius2 > 0.f ? search_radius2 : max_radius2;
    const float x[3] = {float(hit->P.x), float(hit->P.y), float(hit->P.z)};
    const int n = locate(wanted, x, c.distances, c.found);
    const float r2 = c.distances[0];
    if (n < kMinimumFound || !(r2 > 0.f))
        return false;
    if (mode == 0)
        return surface_estimate(hit, n, r2, c.distances, c.found, out);

    // Radially weighted: (1 - d²/r²)² averages 1/3 over a disc of even density; the offset of
    // the photons' centre from x (an edge or corner) blends back toward the plain sum.
    double sum[3] = {0, 0, 0}, weighted[3] = {0, 0, 0}, offset[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i) {
        const tvkPhoton& p = *c.found[i];
        const double t = 1.0 - double(c.distances[i]) / r2;
        const double w = t * t;
        for (int a = 0; a < 3; ++a) {
            sum[a] += p.power[a];
            weighted[a] += w * p.power[a];
            offset[a] += double(p.position[a]) - x[a];
        }
    }
    // Mean displacement of the photons from x, as a fraction of the search radius.
    const double b = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]) /
                     (std::sqrt(double(r2)) * n);
    const double beta = b > 0.2 ? 1.0 : 5.0 * b;
    // beta 0 gives the plain sum, beta 1 the weighted sum times 3, which undoes the average of
    // 1/3. A mean displacement of a tenth of the radius gives beta 0.5, halfway between; above 0.2
    // beta stays 1.
    for (int a = 0; a < 3; ++a)
        out[a] = float(((3.0 * weighted[a] - sum[a]) * beta + sum[a]) / (kPi * r2));
    return true;
}

bool tvkPhoton_map::surface_estimate(const tvkRay* hit, int n, float r2, float* distances,
                                     const tvkPhoton** found, float out[3]) const
{
    const float x[3] = {float(hit->P.x), float(hit->P.y), float(hit->P.z)};
    const float ng[3] = {float(hit->Ng.x), float(hit->Ng.y), float(hit->Ng.z)};
    const float nn[3] = {float(hit->N.x), float(hit->N.y), float(hit->N.z)};
    // The plane-distance limit keeps the first pass's radius when the search is narrowed.
    const float plane_limit = r2 / 4.f;

    // Works on the candidates already found, so the narrower second pass needs no new search.
    auto gather = [&](float radius2, double sums[3], double& power_total, double offset[3]) {
        int used = 0;
        sums[0] = sums[1] = sums[2] = 0.0;
        offset[0] = offset[1] = offset[2] = 0.0;
        power_total = 0.0;
        for (int i = 1; i <= n; ++i) {
            if (distances[i] >= radius2)
                continue;
            const tvkPhoton& p = *found[i];
            const float d[3] = {p.position[0] - x[0], p.position[1] - x[1], p.position[2] - x[2]};
            // Keeps photons whose surface faces the same way as ng and which travel against nn, so
            // light from the back of a thin wall does not leak through.
            if (dot8(p.normal, ng) <= 0.f || dot8(p.direction, nn) >= 0.f)
                continue;
            // Product of the offsets from the photon's plane and from the hit's plane, relative to
            // the squared radius. With equal normals it admits offsets up to about 0.063 of the
            // radius.
            if (dot8(p.normal, d) / 127.f * dot(d, ng) / radius2 >= 1.f / 255.f)
                continue;
            const float along = dot(ng, d);
            if (along * along >= plane_limit)
                continue;
            // tvkPhoton_maps::fill sets direction_weight to 1 / (cosine + 0.1), so where nn
            // matches the photon's normal the first two factors nearly cancel. The last factor
            // falls from 2 at x to 0 at the radius and averages 1 over a disc of even density.
            const double weight = (std::fabs(dot8(p.direction, nn)) / 127.0 + 0.1) * p.direction_weight *
                                  2.0 * (1.0 - double(distances[i]) / radius2);
            const double brightness = double(p.power[0]) + p.power[1] + p.power[2];
            for (int a = 0; a < 3; ++a) {
                sums[a] += weight * p.power[a];
                offset[a] += brightness * d[a];
            }
            power_total += weight * brightness;
            ++used;
        }
        return used;
    };

    double sums[3], offset[3], power_total = 0.0;
    float radius2 = r2;
    int used = gather(radius2, sums, power_total, offset);
    if (used < kMinimumSurfacePhotons)
        return false;
    const double offset2 = offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2];
    if (offset2 / radius2 > 5.0 * power_total) {
        // The photons crowd to one side (an edge): look closer.
        radius2 = r2 / 4.f;
        used = gather(radius2, sums, power_total, offset);
        // Too few photons in the narrow pass means no estimate; the sums of the wide pass are
        // already overwritten.
        if (used < kMinimumSurfacePhotons)
            return false;
    }
    for (int a = 0; a < 3; ++a)
        out[a] = float(sums[a] / (kPi * radius2));
    return true;
}
