/*
 * Collects photon hits in one flat array and answers irradiance queries from an octree over it.
 * Each store claims a place through the atomic count; close_pass then weights the hits added since
 * the previous close, and build indexes everything held so far. The ready flag guards the tree:
 * build and clear lower it before they drop the old tree, and build raises it last, so a lookup
 * begun in between returns false. Hits of several passes stay side by side, and pass_scale turns
 * their sum into an average.
 */
#include "lighting/tvkRT_gi_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "defs/tvk_options.h"
#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkChunk_pool.h"
#include "lighting/tvkRT_gi_cache_thread.h"
#include "lighting/tvkRT_gi_octree.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"

namespace
{

constexpr int kPoolBlockSize = 0x100000;
constexpr int kPoolTag = 16;
constexpr int kArrayTag = 128;
// Hits of one pass are indexed with 31 bits (bit 31 marks visited places while reordering).
constexpr uint32_t kLargestReserve = 0x7fffff00u;
constexpr size_t kStackCandidates = 1024;

int8_t quantised(double v)
{
    // The clamp keeps the result within -127..127, which int8_t can hold; 0.5 becomes 63 because
    // the fraction is cut off.
    return static_cast<int8_t>(std::trunc(127.0 * std::clamp(v, -1.0, 1.0)));
}

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float light_factor(const float* factors, size_t factor_count, uint8_t light)
{
    return light < factor_count ? factors[light] : 0.f;
}

} // namespace

tvkRT_gi_cache::tvkRT_gi_cache(uint32_t n)
{
    reserve(n);
}

tvkRT_gi_cache::~tvkRT_gi_cache()
{
    release();
}

void tvkRT_gi_cache::reserve(uint32_t n)
{
    if (n == 0)
        return;
    // The old array goes first, so the old and new ones never take up memory together.
    release();
    capacity = 0;
    count.store(0, std::memory_order_relaxed);
    ready.store(0, std::memory_order_release);
    // A request above the limit skips the allocation and ends in the same failure path as a lack
    // of memory.
    if (n <= kLargestReserve) {
        try {
            const size_t bytes = (size_t(n) + 102) * sizeof(tvkRT_gi_entry) + 128;
            entries = static_cast<tvkRT_gi_entry*>(tvk_malloc2_aligned(bytes, 16, kArrayTag));
        } catch (const std::bad_alloc&) {
            entries = nullptr;
        }
    }
    if (!entries) {
        tvk_critical("Out of memory initializing photon map\n");
        return;
    }
    capacity = n + 100;
    clear();
}

void tvkRT_gi_cache::clear()
{
    // Only the counters and the tree are reset; the array and its capacity stay for the next hits.
    ready.store(0, std::memory_order_release);
    octree_count = 0;
    count.store(0, std::memory_order_relaxed);
    pass_start = 0;
    passes = 0;
    pass_scale = 1.f;
    release_pools();
}

void tvkRT_gi_cache::release()
{
    ready.store(0, std::memory_order_release);
    release_pools();
    if (entries)
        tvk_free_aligned(entries);
    entries = nullptr;
    capacity = 0;
    count.store(0, std::memory_order_relaxed);
}

void tvkRT_gi_cache::release_pools()
{
    // The root belongs to the tree held in node_pool, so it must not outlive the pool.
    root = nullptr;
    if (node_pool)
        node_pool->release();
    if (leaf_pool)
        leaf_pool->release();
    node_pool = nullptr;
    leaf_pool = nullptr;
}

bool tvkRT_gi_cache::accepts(const tvkRay* ray) const
{
    // The engine reports hits on the photon ray itself; its bounce count tells the direct hit
    // (already in the direct shading) from the indirect ones.
    if (ray->photon_bounces <= store_gate)
        return false;
    // Under restricted storage a ray without a hit material is refused too.
    if (ray->scene) {
        const auto* options = static_cast<const tvkOptions*>(tvk_info(ray->scene, tvkINFO_OPTIONS));
        if (options && options->restrict_photon_storage &&
            !(ray->hit_material && (ray->hit_material->flags & tvkMATERIAL_GI_STORAGE)))
            return false;
    }
    // The engine's end-of-path marker: a set marker that the ray carries ends the path.
    const tvkThread_state* thread = ray->thread;
    return !(thread && thread->end_of_path != 0 && ray->end_of_path == thread->end_of_path);
}

void tvkRT_gi_cache::store(tvkRay* ray, const float power[3])
{
    if (!entries || count.load(std::memory_order_relaxed) >= capacity || !accepts(ray) || !finite3(power))
        return;
    const float position[3] = {float(ray->P.x), float(ray->P.y), float(ray->P.z)};
    if (!finite3(position))
        return;
    // Each thread gets an index of its own, so the entry is filled without a lock. The count rises
    // before the fields are written, so close_pass and build need the storing threads to have
    // finished.
    const uint32_t i = count.fetch_add(1, std::memory_order_relaxed);
    if (i >= capacity) {
        // Lost the race for the last places: give the slot back so count stays at capacity.
        count.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    tvkRT_gi_entry& e = entries[i];
    std::memcpy(e.position, position, sizeof position);
    std::memcpy(e.power, power, sizeof e.power);
    e.light = 0;
    if (ray->thread)
        ++ray->thread->deposit_counter;
    if (const tvkRT_gi_thread_state* thread = tvkRT_gi_thread_state::current()) {
        if (tvkRT_gi_deposit_record* record = thread->deposits) {
            // The light is known even when the record is full, so every entry gets it.
            e.light = static_cast<uint8_t>(record->light);
            // Hits beyond the sixteenth stay in the cache but are not recorded, so redeposit does
            // not reach them.
            if (record->count < 16) {
                auto& slot = record->slots[record->count++];
                slot.entry = int32_t(i);
                std::memcpy(slot.power, power, sizeof slot.power);
            }
        }
    }
    e.direction[0] = quantised(ray->direction.x);
    e.direction[1] = quantised(ray->direction.y);
    e.direction[2] = quantised(ray->direction.z);
    e.normal[0] = quantised(ray->N.x);
    e.normal[1] = quantised(ray->N.y);
    e.normal[2] = quantised(ray->N.z);
}

void tvkRT_gi_cache::redeposit(tvkRay*)
{
    // The record names only entries this thread stored, so no other thread adds to them.
    const tvkRT_gi_thread_state* thread = tvkRT_gi_thread_state::current();
    if (!entries || !thread || !thread->deposits)
        return;
    const tvkRT_gi_deposit_record& record = *thread->deposits;
    const uint32_t stored_count = std::min(count.load(std::memory_order_relaxed), capacity);
    for (uint32_t s = 0; s < std::min<uint32_t>(record.count, 16); ++s) {
        const auto& slot = record.slots[s];
        if (slot.entry < 0 || uint32_t(slot.entry) >= stored_count)
            continue;
        // Adds the recorded power once more on each call: after two calls with the same record an
        // entry holds three times its first power.
        for (int c = 0; c < 3; ++c)
            entries[slot.entry].power[c] += slot.power[c];
    }
}

void tvkRT_gi_cache::close_pass(const float* factors, size_t factor_count)
{
    const uint32_t end = std::min(count.load(std::memory_order_relaxed), capacity);
    double sum = 0.0;
    float largest = -1.f;
    uint32_t brightest = 0;
    for (uint32_t i = pass_start; i < end; ++i) {
        tvkRT_gi_entry& e = entries[i];
        const float f = light_factor(factors, factor_count, e.light);
        float s = 0.f;
        for (float& p : e.power) {
            p *= f;
            s += p;
        }
        sum += s;
        if (s > largest) {
            largest = s;
            brightest = i;
        }
    }
    if (end > pass_start) {
        const double mean = sum / double(end - pass_start);
        // Tames a single outlier per pass by bringing its summed power down to the mean. With
        // nineteen hits of 1 and one of 81 the mean is 5, so the last is scaled by 5/81 to 5.
        if (largest > 10.0 * mean) {
            const float scale = float(mean / largest);
            for (float& p : entries[brightest].power)
                p *= scale;
        }
    }
    // An empty pass counts as well, since it is a valid sample of no light. After four passes
    // pass_scale is 0.25.
    passes += 1;
    // Moves past the closed hits so that the next close does not apply light factors to them
    // again.
    pass_start = end;
    pass_scale = 1.f / float(passes);
}

void tvkRT_gi_cache::compute_bounds()
{
    for (int a = 0; a < 3; ++a) {
        bounds_min[a] = 1e20f;
        bounds_max[a] = -1e20f;
    }
    for (uint32_t i = 0; i < octree_count; ++i)
        for (int a = 0; a < 3; ++a) {
            bounds_min[a] = std::min(bounds_min[a], entries[i].position[a]);
            bounds_max[a] = std::max(bounds_max[a], entries[i].position[a]);
        }
    const float extent = std::max(
        {bounds_max[0] - bounds_min[0], bounds_max[1] - bounds_min[1], bounds_max[2] - bounds_min[2]});
    // The fixed part gives the box some width even when there is only one hit, at the origin, so
    // the division below has a nonzero divisor. An extent of 10 gives a margin of 0.01001.
    const float margin = 0.001f * extent + 1e-5f;
    for (int a = 0; a < 3; ++a) {
        bounds_min[a] -= margin;
        bounds_max[a] += margin;
        inv_extent[a] = 1.f / (bounds_max[a] - bounds_min[a]);
    }
}

void tvkRT_gi_cache::build(tvkScene* scene)
{
    // With nothing stored, an earlier tree and its ready flag are left as they are.
    const uint32_t total = std::min(count.load(std::memory_order_relaxed), capacity);
    if (total == 0 || !entries)
        return;
    ready.store(0, std::memory_order_release);
    // Set before compute_bounds, which loops up to this count.
    octree_count = total;
    compute_bounds();
    release_pools();
    node_pool = new tvkChunk_pool(kPoolBlockSize, kPoolTag);
    leaf_pool = new tvkBlock_pool(kPoolBlockSize, kPoolTag);
    const auto tree =
        tvkRT_gi_octree<tvkRT_gi_entry>::build(entries, total, bounds_min, bounds_max, node_pool, leaf_pool);
    root = tree.root;
    node_count = tree.node_count;
    octree_count = tree.indexed;
    // The leaf pool serves only the building; finished leaves point straight into the entries
    // array, which must therefore stay in place while the tree is in use.
    leaf_pool->release();
    leaf_pool = nullptr;

    double scene_size = 0.0;
    if (scene && tvk_info(scene, tvkINFO_SCENE_SIZE, &scene_size))
        fallback_radius2 = float(0.05 * scene_size);
    // Pairs with the acquire load in is_ready: a thread that reads 1 also sees the finished tree.
    ready.store(1, std::memory_order_release);
}

bool tvkRT_gi_cache::lookup(float out[3], tvkRay* ray) const
{
    out[0] = out[1] = out[2] = 0.f;
    if (!is_ready() || !root)
        return false;
    const float footprint = ray->compute_direct_pixel_size();
    float r2 = footprint * radius_factor;
    r2 *= r2;
    // Written as a negation so that a NaN radius also takes the fallback.
    if (!(r2 > 0.f) || !std::isfinite(r2))
        r2 = fallback_radius2;
    if (!(r2 > 0.f))
        return false;
    const int most = std::max(max_found, 1);
    // Less important rays gather fewer hits: weight 0.25 with max_found 200 gives 100. The floor
    // is 10, unless max_found itself is smaller.
    int k = int(std::sqrt(std::max(ray->importance_weight, 0.f)) * float(most));
    k = std::min(std::max(k, 10), most);

    float stack_distances[kStackCandidates + 2];
    const tvkRT_gi_entry* stack_found[kStackCandidates + 2];
    std::vector<float> heap_distances;
    std::vector<const tvkRT_gi_entry*> heap_found;
    float* distances = stack_distances;
    const tvkRT_gi_entry** found = stack_found;
    if (size_t(k) > kStackCandidates) {
        heap_distances.resize(size_t(k) + 2);
        heap_found.resize(size_t(k) + 2);
        distances = heap_distances.data();
        found = heap_found.data();
    }
    // Place 0 carries the squared search radius in and out; the hits fill places 1 to n.
    distances[0] = r2;
    const float query[3] = {float(ray->P.x), float(ray->P.y), float(ray->P.z)};
    const int n = tvkRT_gi_locate<tvkRT_gi_entry>(query, k, distances, found).run(root);
    // Still r2 if fewer than k hits were found, otherwise the squared distance of the farthest one
    // held, whose weight below is then zero.
    const float radius2 = distances[0];
    if (n < min_found || !(radius2 > 0.f))
        return false;

    const float nx = float(ray->N.x), ny = float(ray->N.y), nz = float(ray->N.z);
    double sum[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i) {
        const tvkRT_gi_entry& e = *found[i];
        const float incoming = e.direction[0] * nx + e.direction[1] * ny + e.direction[2] * nz;
        const float facing = e.normal[0] * nx + e.normal[1] * ny + e.normal[2] * nz;
        // Drops hits that arrived from behind the surface or whose normal turns away. The stored
        // vectors are scaled by 127, so facing is on that scale too.
        if (incoming > 0.f || facing <= 1.f / 127.f)
            continue;
        const float falloff = 1.f - distances[i] / radius2;
        // A hit at half the squared radius gets falloff 0.5 and weight 0.25.
        const float w = falloff * falloff;
        for (int c = 0; c < 3; ++c)
            sum[c] += double(e.power[c]) * w;
    }
    // The weight integrates to π·radius2/3 over the disc, so 3/(π·radius2) turns the weighted sum
    // into power per area.
    const double scale = 3.0 / double(radius2) / M_PI * double(pass_scale);
    for (int c = 0; c < 3; ++c)
        out[c] = float(sum[c] * scale);
    // True even if every hit was dropped above; the estimate is then black.
    return true;
}
