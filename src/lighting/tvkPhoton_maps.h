// The final render's three photon maps (caustic, global, volume) with their file "PHOT":
// filled by emission or loaded, built once, read by every render thread.
#pragma once
#include <cstdint>
#include <string>

#include "base/tvk_types.h"

class tvkOptions;
class tvkPhoton_map;
class tvkRay;
struct tvkGI_parm;
struct tvkPhoton;

class tvkPhoton_maps
{
  public:
    tvkPhoton_maps();
    ~tvkPhoton_maps();
    tvkPhoton_maps(const tvkPhoton_maps&) = delete;
    tvkPhoton_maps& operator=(const tvkPhoton_maps&) = delete;

    // Load the file named by the options (and build), else emit, build and save. False when
    // no photons could be had: photon mapping is then off for the render.
    bool update(tvkScene* scene);

    // Replaces the maps by fresh ones with room for the given counts and the options' per-map
    // parameters; false when one could not be created.
    bool create(const tvkOptions& options, int caustic, int global, int volume);
    void build(tvkScene* scene);

    // The photon map file named by the options, in its mode ('r' read only, 'w' write when
    // nothing was loaded, 'c' compute afresh, other: both). Warnings on every problem.
    void save(const tvkOptions& options) const;
    bool load(const tvkOptions& options, const char* path);
    bool loaded() const { return loaded_flag; }

    // The store rule for a photon hit reported during emission: the map follows the ray's
    // flags, the slot is the next one of the thread's running work item.
    static void store(const float power[3], tvkRay* hit);
    // The photons of one map (0 global, 1 caustic, 2 volume) of the hit thread's maps (its
    // thread state's photon_maps) within radius of the hit: distances[0] = radius², the rest
    // as tvkPhoton_map::locate. Another selector warns and finds nothing.
    static int locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                              const tvkPhoton** photons);
    // Writes one photon record for the hit (position, power, quantised direction and normal).
    static void fill(tvkPhoton& photon, const float power[3], const tvkRay& hit);

    tvkPhoton_map* caustic = nullptr;
    tvkPhoton_map* global = nullptr;
    tvkPhoton_map* volume = nullptr;

  private:
    void clear();
    bool loaded_flag = false;
};
