// The six realtime illumination wrappers. Each forwards the engine's illumination interface
// to the inner illumination (tvkRT_illum_base) and replaces the indirect light with its own
// mix of environment, one-bounce diffuse estimate and realtime GI cache lookup.
#pragma once
#include "lighting/tvkRT_illum_base.h"

// "rtrt_fast": environment + GI lookup.
class tvkRT_illum_fast : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
};

// "rtrt_gi": environment + diffuse estimate + GI lookup, up to the options' depth limit;
// takes the camera's environment when a render is prepared.
class tvkRT_illum_gi : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
    bool build_photon_maps(tvkScene* scene) override;
};

// Illumination choice 1: environment + diffuse estimate + GI lookup.
class tvkRT_illum_diffuse : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
};

// Illumination choice 2 (interiors): diffuse estimate on camera hits, GI lookup below.
class tvkRT_illum_interior : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
};

// "rtrt_advanced_render_sharp_shadows": the inner illumination (the final render's GI), with
// the environment the camera hit sees straight on. The realtime GI cache is neither traced nor
// looked up for a final render: its lookup at the hits of the gathering rays blurred its
// deposits over edges and corners (a housing under a sky came out 1 to 3 % bright, band by
// band) and tracing it cost several times the records it served, so the engine's own path brings
// the light other surfaces reflect there.
class tvkRT_illum_sharp : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
    bool engine_shades_camera_hits() const override;
};

// "rtrt_advanced_render": the inner illumination alone.
class tvkRT_illum_advanced : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
    bool engine_shades_camera_hits() const override;
};
