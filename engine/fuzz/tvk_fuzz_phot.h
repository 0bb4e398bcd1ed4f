// The body of the photon map file's fuzz target, shared with the test that replays its
// corpus. The reader takes a path; what it loads is built and searched.
#pragma once
#include <cstdlib>

#include "defs/tvk_options.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"

namespace tvk_fuzz
{

inline void photon_map_file(const char* path)
{
    tvkOptions options;
    options.photon_file_mode = 'r';
    options.global_map.max_radius2 = 0.25f;
    tvkPhoton_maps maps;
    if (!maps.load(options, path))
        return;
    for (tvkPhoton_map* map : {maps.global, maps.caustic, maps.volume}) {
        if (map->count() > map->room())
            abort();
        map->build(nullptr, "global");
        const float at[3] = {0.f, 0.f, 0.f};
        float distances[11] = {1.f};
        const tvkPhoton* found[11];
        if (map->locate(10, at, distances, found) > 10)
            abort();
    }
}

} // namespace tvk_fuzz
