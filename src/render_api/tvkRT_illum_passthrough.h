// Illumination of the realtime renderer "rtrt_fast" until the realtime GI wrappers take over
// (lighting/tvkRT_illum_realtime.h): it passes every call through
// to the engine's own illumination, so realtime frames are lit the way the engine renders.
#pragma once
#include "render/tvk_illum_api.h"

class tvkRT_illum_passthrough : public tvkIllum_api
{
  public:
    explicit tvkRT_illum_passthrough(tvkScene* scene) : m_scene(scene) {}

    int illuminate(float colour[3], tvkRay* hit, void* shading_data) override;
    int ambient(float colour[3], tvkRay* ray, void* extra) override;
    int locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                       tvkPhoton** photons) override;
    void store_photon(const float power[3], tvkRay* hit) override;
    void initialise(tvkScene* scene) override;
    void release(tvkScene* scene) override;
    bool build_photon_maps(tvkScene* scene) override;
    void delete_photon_maps(tvkScene* scene) override;

  private:
    tvkIllum_api* engine() const { return tvk_default_illum_api(m_scene); }
    tvkScene* m_scene;
};
