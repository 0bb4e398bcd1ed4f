// One photon map (caustic, global or volume): an array of photons indexed by an octree,
// answering k-nearest queries for density estimation. Filled by emission or from a file,
// built once, then read by every render thread without locks.
#pragma once
#include <cstdint>

#include "lighting/tvkPhoton.h"
#include "lighting/tvkRT_gi_cache_locate.h"
#include "base/tvk_types.h"

class tvkChunk_pool;
class tvkRay;

class tvkPhoton_map
{
  public:
    // Capacity n + 100 and room for capacity + 2 photons (no array for n <= 0). A failed
    // allocation reports "Out of memory initializing photon map" and leaves no array.
    tvkPhoton_map(int n, int estimate_count, float max_radius2, int estimate_mode);
    ~tvkPhoton_map();
    tvkPhoton_map(const tvkPhoton_map&) = delete;
    tvkPhoton_map& operator=(const tvkPhoton_map&) = delete;

    bool has_array() const { return photons != nullptr; }
    int capacity() const { return capacity_number; }
    int room() const { return room_slots; }
    int count() const { return stored; }
    tvkPhoton* slots() { return photons; }
    const tvkPhoton* slots() const { return photons; }

    // Scales the power of photons first .. first + n - 1 by scale and counts them in.
    void add_emitted(int first, int n, float scale);
    // Replaces the array by one with room for n photons, keeping the capacity number (the file
    // reader); false when it cannot be allocated (the map then has no array). Drops the count.
    bool reallocate(int n);
    // Sets the count of photons already in the array (file reading); clamped to the room.
    void set_count(int n);

    // Builds the octree; name is "caustics", "global" or "volume" (volume maps search twice as
    // far when no maximum radius is set). Nothing happens for an empty map.
    void build(tvkScene* scene, const char* name);
    bool is_built() const { return root != nullptr; }

    // The photons nearest to position within sqrt(distances[0]): returns n; distances[0]
    // becomes the final squared radius, distances[1..n] and found[1..n] the photons. Both
    // arrays need max_count + 1 places.
    int locate(int max_count, const float position[3], float* distances, const tvkPhoton** found) const;
    // Irradiance at the hit from the map's photons; false when too few photons are near.
    // search_radius2: the squared radius the search starts from for this call (0 or less: the
    // map's own maximum search radius).
    bool irradiance_estimate(const tvkRay* hit, float out[3], float search_radius2 = 0.f) const;

    int estimate_count() const { return max_estimate; }
    float max_search_radius2() const { return max_radius2; }
    int estimate_mode() const { return mode; }
    int node_count() const { return nodes; }

  private:
    bool surface_estimate(const tvkRay* hit, int n, float r2, float* distances, const tvkPhoton** found,
                          float out[3]) const;
    void release_array();

    tvkRT_gi_node* root = nullptr;
    float bounds_min[3] = {0, 0, 0};
    float bounds_max[3] = {0, 0, 0};
    int mode = 0;
    tvkPhoton* photons = nullptr;
    int room_slots = 0; // slots in the array
    int stored = 0;     // photons 0 .. stored - 1
    int max_estimate = 100;
    float max_radius2 = 0.f;
    int nodes = 0;
    tvkChunk_pool* node_pool = nullptr;
    int capacity_number = 0;
};
