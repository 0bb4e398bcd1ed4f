// Irradiance of deep diffuse hits from the global photon map, cached in small records over the
// scene: a lookup within four spacings, else a density estimate that becomes a new record.
// Shared by all render threads: insertion takes the lock, lookups take none.
#pragma once
#include <algorithm>
#include <atomic>
#include <mutex>

#include "lighting/tvkRecord_octree.h"

class tvkBlock_pool;
class tvkChunk_pool;
class tvkPhoton_map;
class tvkRay;
struct tvkGI_parm;

struct tvkPhoton_irradiance_record {
    float position[3];
    float radius;
    float normal[3]; // Ng
    float irradiance[3];
};

class tvkPhoton_irradiance_cache
{
  public:
    tvkPhoton_irradiance_cache(const float minimum[3], const float maximum[3]);
    ~tvkPhoton_irradiance_cache();
    tvkPhoton_irradiance_cache(const tvkPhoton_irradiance_cache&) = delete;
    tvkPhoton_irradiance_cache& operator=(const tvkPhoton_irradiance_cache&) = delete;

    // Irradiance at the hit with spacing x: interpolated from records within 4x, else
    // estimated from the global map (photons per estimate of parm) and cached.
    void irradiance(float colour[3], tvkRay* hit, float spacing, const tvkPhoton_map& global,
                    const tvkGI_parm& parm);
    // The record the density estimate gives at the hit (radius within [x, 4x]).
    static tvkPhoton_irradiance_record compute(const tvkRay& hit, float spacing, const tvkPhoton_map& global,
                                               const tvkGI_parm& parm);
    bool lookup(float colour[3], const tvkRay& hit, float spacing, int min_count) const;
    void insert(const tvkPhoton_irradiance_record& record);
    void release();
    int records() const { return record_count.load(std::memory_order_relaxed); }
    // Calls of irradiance for hits of a diffuse depth (0, 1, 2 or more): where the deep light
    // of a render came from.
    int calls_at_depth(int depth) const
    {
        return depth_calls[std::clamp(depth, 0, 2)].load(std::memory_order_relaxed);
    }

  private:
    float bounds_min[3];
    float bounds_max[3];
    float edge = 0.f;
    float min_extent = 0.f;
    tvkRecord_octree<1> tree;
    std::mutex lock;
    tvkBlock_pool* node_pool = nullptr;
    tvkBlock_pool* list_pool = nullptr;
    std::atomic<int> record_count{0};
    std::atomic<int> depth_calls[3] = {0, 0, 0};
};
