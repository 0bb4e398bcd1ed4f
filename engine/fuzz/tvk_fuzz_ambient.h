// The body of the ambient cache file's fuzz target, shared with the test that replays its
// corpus. The reader takes a path; what it loads is looked up.
#pragma once
#include <cstdlib>

#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkGI_parm.h"
#include "base/tvk_ray.h"

namespace tvk_fuzz
{

inline void ambient_file(const char* path)
{
    tvkOptions options;
    options.ambient_file = path;
    options.ambient_file_mode = 'r';
    const float minimum[3] = {-100.f, -100.f, -100.f};
    tvkAmbient_cache cache(minimum, 200.f, false, 1.f);
    for (int frame : {0, 3}) {
        cache.load(options, frame, 0.5f);
        tvkGI_parm parm;
        parm.footprint_factor = 0.1f;
        parm.radius_ratio = 2.f;
        tvkRay ray;
        ray.N = ray.Ng = tvkVector(0, 1, 0);
        ray.d = 1.0;
        ray.diffuse_depth = 1;
        float out[3];
        if (cache.lookup(out, &ray, parm, 0.5f, 1) && !(out[0] >= 0.f))
            abort();
    }
}

} // namespace tvk_fuzz
