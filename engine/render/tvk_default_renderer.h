// The engine's own renderer "globillum": the default illumination (direct light with shadows,
// path-traced indirect light) and the tiled image sampler "tiles" that renders the final image
// with the path tracer. Registered for every scene; the program may replace it by name.
#pragma once
#include "base/tvk_types.h"

struct tvkRender_state;

void tvk_register_default_renderer(tvkScene* scene, tvkRender_state& state);
