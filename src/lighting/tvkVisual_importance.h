// Visual importance of the final render: photons traced from the camera into a map of their
// own; their density at a surface point, cached in an ambient cache of its own, tells how much
// the camera sees of that point, so light photons are kept only where they matter.
#pragma once
#include <memory>

#include "base/tvk_types.h"

class tvkAmbient_cache;
class tvkOptions;
class tvkPhoton_map;
class tvkRay;
struct tvkGI_parm;

class tvkVisual_importance
{
  public:
    static constexpr int kPhotons = 100000;

    tvkVisual_importance();
    ~tvkVisual_importance();

    // The importance cache over the scene.
    void create_ambient_cache(tvkScene* scene, const tvkOptions& options);
    // Traces visual photons from the camera through the image until kPhotons are stored (or
    // the options' emission limit passes with none stored: false, visual importance off).
    // The scene's installed illumination must pass the global-map hits to tvkPhoton_maps::store.
    bool emit_visual_photons(tvkScene* scene, tvkGI_parm& parm);
    // R + G + B of the importance record at the hit (looked up, else computed and cached).
    float importance(tvkRay* hit, const tvkGI_parm& parm);

    const tvkPhoton_map* map() const { return visual_map.get(); }

  private:
    std::unique_ptr<tvkPhoton_map> visual_map;
    std::unique_ptr<tvkAmbient_cache> cache;
};
