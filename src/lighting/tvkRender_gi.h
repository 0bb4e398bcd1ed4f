// The final render's global illumination ("globillum"): direct light with a record cache for
// deep hits, indirect diffuse light from the ambient cache (or, past the photon-map depth, from
// the photon irradiance cache), caustics from the caustic photon map, and the photon store gate.
// Hits of its gathering rays past the depth its caches serve take the engine's own path from
// there, which carries every further bounce, so the image converges to the path-traced one.
// One object serves all render threads; per-thread values live in each thread's tvkGI_parm.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "lighting/tvkGI_parm.h"
#include "render/tvk_illum_api.h"

class tvkAmbient_cache;
class tvkAmbient_octree;
class tvkAmbient_sampler;
class tvkOptions;
class tvkPhoton_irradiance_cache;
class tvkPhoton_maps;
class tvkVisual_importance;

// The parameter record the engine may change through the renderer's parameters.
struct tvkRender_gi_parameters {
    int32_t first_value = 0; // non-zero: direct photons are stored in the maps
    int32_t max_depth = 0;   // photon-map depth, clamped to 1..3
    int32_t third_value = 0;
    // Off by default: our ambient samples carry path-traced radiance, and refinement that picks
    // strata by those noisy values leaves the bright outliers out of the strata it does not
    // refine (about 10 % too dark on a concave housing); on when the renderer's parameters ask.
    int32_t extra_budget = 0;
    float accuracy_threshold = 0.f;
    int32_t no_gradients = 0;
    int32_t photon_value = 3;  // deepest diffuse depth that uses the ambient cache
    std::string sampler;       // hemisphere sampler by name
    int32_t further_value = 2; // records a camera hit's lookup needs
    float last_values[2] = {0.f, 0.f};
};

class tvkRender_gi : public tvkIllum_api
{
  public:
    tvkRender_gi();
    ~tvkRender_gi() override;

    int illuminate(float colour[3], tvkRay* hit, void* shading_data) override;
    int ambient(float colour[3], tvkRay* ray, void* extra = nullptr) override;
    int locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                       tvkPhoton** photons) override;
    void store_photon(const float power[3], tvkRay* hit) override;
    void initialise(tvkScene* scene) override;
    void release(tvkScene* scene) override;
    bool build_photon_maps(tvkScene* scene) override;
    void delete_photon_maps(tvkScene* scene) override;
    bool engine_shades_camera_hits() const override;

    tvkRender_gi_parameters parameters;

    // The GI record of the calling thread (a copy of the render's record, made on first use
    // in each render).
    tvkGI_parm& thread_parm();
    const tvkGI_parm& render_parm() const { return parm; }
    // Fills the record from the options, the image size and the camera's half angles (degrees:
    // top, bottom, left, right) and position; scene_size is the engine's scene size.
    static void fill_parm(tvkGI_parm& out, const tvkOptions& options, const tvkRender_gi_parameters& p,
                          int width, int height, const float half_angles[4], const double camera[3],
                          double scene_size);

    const tvkAmbient_cache* ambient_cache() const { return cache.get(); }
    const tvkPhoton_maps* photon_maps() const { return maps.get(); }
    const tvkAmbient_octree* direct_cache() const { return direct.get(); }
    const tvkPhoton_irradiance_cache* photon_irradiance() const { return irradiance_cache.get(); }
    tvkVisual_importance* visual_importance() const { return importance.get(); }
    bool prepared() const { return is_prepared; }

  private:
    // Size of the image the render makes (the options'; else the size the scene is compiled at).
    int image_width() const;
    int image_height() const;
    void direct_light(float colour[3], tvkRay* hit, void* shading_data);
    // False when the hit lies past the depth the caches serve: the engine's path goes on there.
    // from_photons: the light came from the global photon map's irradiance.
    bool indirect(float colour[3], tvkRay* hit, tvkGI_parm& thread, double spread, bool& from_photons);
    void update_gi_mode(tvkGI_parm& thread, const tvkRay& hit) const;
    // The options ask for photon GI where the global map can hold all the light gathered.
    bool wants_photon_gathering() const;
    // Diffuse depth up to which hits gather through the ambient cache.
    int gathering_depth() const;
    // Adds the engine's own illumination's answer: the sky alone, or the whole irradiance.
    void engine_ambient(float colour[3], tvkRay* hit, bool sky_only) const;
    void quick_estimate(float colour[3], tvkRay* hit) const;
    void one_cosine_sample(float colour[3], tvkRay* hit) const;

    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
    tvkGI_parm parm;
    int generation = 0;
    std::unique_ptr<tvkAmbient_sampler> sampler;
    std::unique_ptr<tvkAmbient_cache> cache;
    std::unique_ptr<tvkAmbient_cache> photon_cache;
    std::unique_ptr<tvkPhoton_maps> maps;
    std::unique_ptr<tvkPhoton_irradiance_cache> irradiance_cache;
    std::unique_ptr<tvkAmbient_octree> direct;
    std::unique_ptr<tvkVisual_importance> importance;
    int photon_depth = 1; // P_d
    int min_camera_records = 2;
    int max_ambient_depth = 3;
    bool store_direct_photons = false;
    bool gi_enabled = true;
    // Photon GI: the gathering rays' hits at the photon-map depth read the global map.
    bool gathers_photons = false;
    int light_count = 0; // lights of the list and emitting objects
    struct Emissive {
        tvkObject* object;
        tvkShader* shader; // the surface shader of its emitting material
    };
    std::vector<Emissive> emissive;
    float spacing_factor = 0.f;
    bool is_prepared = false;
};

// Registers the image sampler "bsm" and "globillum" (this illumination with "bsm") for the
// scene, with the scene's own object (made at the first install, owned and freed by the scene;
// a later install resets its parameters); false with "Failed installing global illumination
// module" when "bsm" cannot be found.
bool tvkRender_gi_install(tvkScene* scene);
// The scene's object; nullptr before the first install.
tvkRender_gi* tvkRender_gi_of(tvkScene* scene);
