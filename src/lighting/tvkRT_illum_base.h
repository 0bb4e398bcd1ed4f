// Common part of the realtime illumination wrappers: forwards the engine's illumination
// interface to the illumination that was installed before the realtime set-up ("inner"),
// routes photon hits into the back GI cache, and offers the pieces the wrappers combine for
// indirect light (environment, front-cache lookup).
#pragma once
#include "render/tvk_illum_api.h"

class tvkRT_gi_host;

class tvkRT_illum_base : public tvkIllum_api
{
  public:
    // A wrapper shades the diffuse hits of child rays when its inner illumination does (the
    // final render's "globillum"), so those hits reach it through the wrapper.
    tvkRT_illum_base(tvkIllum_api* inner, tvkShader* environment, tvkRT_gi_host* host)
        : inner(inner), environment(environment), context(host)
    {
        shades_diffuse_hits = inner && inner->shades_diffuse_hits;
    }

    int illuminate(float colour[3], tvkRay* hit, void* shading_data) override;
    int locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                       tvkPhoton** photons) override;
    void store_photon(const float power[3], tvkRay* hit) override;
    void initialise(tvkScene* scene) override;
    void release(tvkScene* scene) override;
    bool build_photon_maps(tvkScene* scene) override;
    void delete_photon_maps(tvkScene* scene) override;

    tvkIllum_api* inner;    // not owned
    tvkShader* environment; // the camera's environment shader; may be null
    tvkRT_gi_host* context;

  protected:
    bool gi_on() const;
    // Environment information call; 0 without an environment shader.
    int environment_call(tvkRay* ray, int code, float out[3]) const;
    // Lookup in the front cache; zero when it has nothing.
    void gi_lookup(float out[3], tvkRay* ray) const;
    int inner_ambient(float colour[3], tvkRay* ray, void* extra) const;
};

// out gets x added, starting from zero when nothing was written yet.
void tvkRT_illum_add(float out[3], bool& written, const float x[3]);
