// Photon hits of the realtime global illumination and the irradiance estimate from them.
// Tracing threads append hits to the back cache (store), each pass is normalised when it
// closes and the octree is rebuilt; render threads query the front cache (lookup). A cache
// accumulates passes until cleared; estimates divide by the number of passes.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lighting/tvkRT_gi_cache_locate.h"
#include "base/tvk_types.h"

class tvkBlock_pool;
class tvkChunk_pool;
class tvkRay;

struct tvkRT_gi_entry {
    float position[3];
    float power[3];
    uint8_t light;       // index of the emitting light in the tracer's list
    int8_t direction[3]; // incoming direction × 127
    int8_t normal[3];    // shading normal × 127
};
static_assert(sizeof(tvkRT_gi_entry) == 32, "entries are packed to 32 bytes");

class tvkRT_gi_cache
{
  public:
    explicit tvkRT_gi_cache(uint32_t n);
    ~tvkRT_gi_cache();
    tvkRT_gi_cache(const tvkRT_gi_cache&) = delete;
    tvkRT_gi_cache& operator=(const tvkRT_gi_cache&) = delete;

    // Room for n hits (capacity n + 100); n = 0 changes nothing. On failure the cache holds
    // no array and drops every store until a later reserve succeeds.
    void reserve(uint32_t n);
    void clear();
    void release();

    void store(tvkRay* ray, const float power[3]);
    void redeposit(tvkRay* ray);
    // factors[light] scales the pass's entries; lights without a factor contribute nothing.
    void close_pass(const float* factors, size_t factor_count);
    void build(tvkScene* scene);
    bool lookup(float out[3], tvkRay* ray) const;

    bool is_ready() const { return ready.load(std::memory_order_acquire) != 0; }
    uint32_t stored() const { return count.load(std::memory_order_relaxed); }
    const tvkRT_gi_entry* entry_array() const { return entries; }

    tvkRT_gi_node* root = nullptr;
    tvkRT_gi_entry* entries = nullptr;
    float bounds_min[3] = {0, 0, 0};
    float bounds_max[3] = {0, 0, 0};
    float inv_extent[3] = {0, 0, 0};
    int32_t tls_slot = -1;
    uint32_t octree_count = 0;
    float radius_factor = 0.f;
    int32_t max_found = 200;
    float fallback_radius2 = 0.f;
    int32_t node_count = 0;
    tvkChunk_pool* node_pool = nullptr;
    tvkBlock_pool* leaf_pool = nullptr;
    std::atomic<int32_t> ready{0};
    int32_t store_gate = 0;
    uint32_t capacity = 0;
    int32_t min_found = 1;
    std::atomic<uint32_t> count{0};
    uint32_t pass_start = 0;
    uint32_t passes = 0;
    float pass_scale = 1.f;

  private:
    bool accepts(const tvkRay* ray) const;
    void compute_bounds();
    void release_pools();
};
