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

// "rtrt_advanced_render_sharp_shadows": inner illumination, with the GI lookup in place of its
// reflected light at the hits of its gathering rays.
class tvkRT_illum_sharp : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
    bool build_photon_maps(tvkScene* scene) override;
    bool engine_shades_camera_hits() const override;
};

// "rtrt_advanced_render": as the sharp-shadow one, without the camera's direct view of the
// environment.
class tvkRT_illum_advanced : public tvkRT_illum_base
{
  public:
    using tvkRT_illum_base::tvkRT_illum_base;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
    bool build_photon_maps(tvkScene* scene) override;
    bool engine_shades_camera_hits() const override;
};
