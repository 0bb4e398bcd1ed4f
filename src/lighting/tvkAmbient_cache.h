// The final render's ambient cache: indirect diffuse irradiance computed at scattered records
// and interpolated elsewhere. Records live in an octree over the scene; every render thread
// looks up, computes and inserts at once. Lookups take no lock: child blocks and list slots are
// published once with release stores. The file "tvkA" keeps records between renders.
#pragma once
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lighting/tvkAmbient_record.h"
#include "lighting/tvkRecord_octree.h"
#include "base/tvk_types.h"

class tvkAmbient_sampler;
class tvkBlock_pool;
class tvkChunk_pool;
class tvkOptions;
class tvkRay;
struct tvkGI_parm;

class tvkAmbient_cache
{
  public:
    // Bounds from the scene's box widened by 0.001 of the scene size (the empty box when the
    // options forbid a cache, so nothing is ever inserted).
    tvkAmbient_cache(tvkScene* scene, const tvkOptions& options);
    // Bounds from minimum corner - 0.001 S to minimum + S + 0.001 S on every axis.
    tvkAmbient_cache(const float minimum[3], float scene_size, bool no_cache, float min_spacing_pixels);
    ~tvkAmbient_cache();
    tvkAmbient_cache(const tvkAmbient_cache&) = delete;
    tvkAmbient_cache& operator=(const tvkAmbient_cache&) = delete;

    void release();
    tvkAmbient_record* allocate_record();

    // Interpolated irradiance at the hit from at least min_count records; clamps the hit's
    // importance to 1.
    bool lookup(float out[3], tvkRay* hit, const tvkGI_parm& parm, float accuracy, int min_count) const;
    void insert(tvkAmbient_record* record, float accuracy);
    // Computes a record at the hit with the sampler (irradiance and gradients not yet
    // multiplied by pi).
    void compute_record(const tvkAmbient_sampler& sampler, tvkRay* hit, const tvkGI_parm& parm,
                        tvkAmbient_record& record) const;
    // Scales a computed record's irradiance and both its gradients, which are in the
    // irradiance's units: the caller's pi must reach all three alike.
    static void scale_record(tvkAmbient_record& record, float factor);

    // The file named by the options at the given frame; accuracy q decides which records
    // are kept. True when a file was read.
    bool load(const tvkOptions& options, int frame, float accuracy);
    void save(const tvkOptions& options, int frame) const;
    bool load(tvkScene* scene, const tvkGI_parm& parm);
    void save(tvkScene* scene) const;
    bool loaded() const { return loaded_flag; }

    float edge() const { return edge_length; }
    float minimum_extent() const { return min_extent; }
    // The extent a record of this inverse radius is inserted with.
    float insertion_extent(float inverse_radius, float accuracy) const;
    // Records inserted into the tree (statistics and tests).
    int inserted() const { return inserted_count.load(std::memory_order_relaxed); }
    // How many of the depth lists hold a record, per depth (tests).
    int records_in_lists(int depth) const;

    // Sum of the hit lengths of the hit ray and its ancestors.
    static double path_length(const tvkRay* hit);

  private:
    void init(const float minimum[3], float scene_size, bool no_cache);
    bool read_block(std::FILE* file, long count_position, float accuracy);

    float bounds_min[3] = {0, 0, 0};
    float bounds_max[3] = {-1, -1, -1};
    float origin[3] = {0, 0, 0};
    float edge_length = 0.f;
    float inverse_edge = 0.f;
    float min_extent = 0.f;
    float min_spacing_px = 1.f;
    tvkRecord_octree<3> tree; // one list per diffuse depth 0, 1, 2
    std::mutex tree_lock;
    mutable std::mutex record_lock;
    tvkBlock_pool* node_pool = nullptr;
    tvkBlock_pool* list_pool = nullptr;
    tvkChunk_pool* record_pool = nullptr;
    std::vector<tvkAmbient_record*> allocation_order;
    std::atomic<int> inserted_count{0};
    bool loaded_flag = false;
};
