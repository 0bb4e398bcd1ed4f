// Photon emission before a final render with photon mapping: the photon budget is divided
// among the lights by power, each light's share is cut into work items, and all render threads
// emit from one queue. The engine traces each photon and reports its hits to the installed
// illumination, which stores them through tvkPhoton_maps::store into the running item's slots.
#pragma once
#include <vector>

#include "base/tvk_types.h"

class tvkOptions;
class tvkPhoton_maps;

// Map tags of the entries: 'c' caustic, 'g' global, 'v' volume.
enum tvkPhoton_tag : int {
    tvkPHOTON_TAG_CAUSTIC = 'c',
    tvkPHOTON_TAG_GLOBAL = 'g',
    tvkPHOTON_TAG_VOLUME = 'v'
};

// What the budgets need of one light: its power and its own photon counts (-1: follow power).
struct tvkPhoton_light_input {
    float power = 0.f;
    int caustic = -1;
    int global = -1;
    int volume = -1;
};

// One light's share of one map (three per light: caustic, global, volume).
struct tvkPhoton_entry {
    int light = 0;  // index into the light inputs
    int budget = 0; // photons to store
    int tag = 0;
    int first = 0;   // the light's first slot in the map
    int stored = 0;  // photons actually stored
    int emitted = 0; // photons emitted
    int seed_counter = 0;
    int items = 0; // work items the entry was cut into
    int items_done = 0;
};

struct tvkPhoton_budget {
    int caustic_total = 0;
    int global_total = 0;
    int volume_total = 0;
    std::vector<tvkPhoton_entry> entries; // light by light: caustic, global, volume
};

struct tvkPhoton_item {
    int entry = 0;
    int budget = 0;
    int tag = 0;
    int first = 0;
    int progress_mark = 0; // percent to report when done, 0 for none
};

// Divides the options' totals among the lights. False when there is nothing to emit (no power
// and no explicit count): the options' photon mapping is then switched off.
bool tvkPhoton_plan_budgets(const std::vector<tvkPhoton_light_input>& lights, tvkOptions& options,
                            tvkPhoton_budget& budget);
// Cuts every entry with a positive budget into 10·threads items (one when that leaves an item
// empty) and puts progress marks on every tenth of all items.
std::vector<tvkPhoton_item> tvkPhoton_plan_items(tvkPhoton_budget& budget, int threads);

// Whether any of the scene's lights emits photons (power above zero or a count of its own):
// the light items and the emitting objects, whose photons leave their triangles by power. A
// scene lit by its environment alone has none.
bool tvkPhoton_lights_emit(tvkScene* scene);

// Emits into fresh maps of `maps`; false when the render was stopped, nothing could be
// emitted, or the maps could not be created.
bool tvkPhoton_emit(tvkPhoton_maps& maps, tvkScene* scene);
