/*
 * Traces photons from the camera into a photon map, then turns the density of that map at a
 * surface point into one importance number. Emission lends the map's slots to the shared
 * tvkGI_parm while rays are traced, then takes them back and builds the map. Queries try the
 * ambient cache first and add a record on a miss. They need both the cache and a successful
 * emission, and return 0 until both exist.
 */
#include "lighting/tvkVisual_importance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton_density.h"
#include "lighting/tvkPhoton_map.h"
#include "render/tvk_photon_emission.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

constexpr float kPower = 10000.f;
constexpr int kWarnAfter = 10000;
constexpr int kDefaultLimit = 1000000;

} // namespace

// Constructor and destructor are defined here because the unique_ptr members point to classes the
// header only declares.
tvkVisual_importance::tvkVisual_importance() = default;
tvkVisual_importance::~tvkVisual_importance() = default;

void tvkVisual_importance::create_ambient_cache(tvkScene* scene, const tvkOptions& options)
{
    cache = std::make_unique<tvkAmbient_cache>(scene, options);
}

bool tvkVisual_importance::emit_visual_photons(tvkScene* scene, tvkGI_parm& parm)
{
    auto* options = scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    if (!options || !options->visual_importance) {
        tvk_error("Internal error\n");
        return false;
    }
    visual_map = std::make_unique<tvkPhoton_map>(kPhotons, 100, 0.f, 0);
    if (!visual_map->has_array())
        return false;
    tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_PHOTON);
    if (!ray)
        return false;
    // Stands in when the ray brings no thread state. It dies with this function, so the ray is
    // detached from it after the loop.
    tvkThread_state own_thread;
    if (!ray->thread)
        ray->thread = &own_thread;
    // Fixed seeds restart both sequences, so each emission begins from the same random state.
    ray->thread->primary->seed(100000);
    ray->thread->secondary->seed(100000);
    ray->light = nullptr;
    tvk_init_medium(ray, 1.f);
    tvk_remember_photon_ray(ray);

    // Every visual photon passes the store gate while they are traced.
    tvkGI_parm* previous = tvkGI_parm::current();
    // Put back only on success; when no photon gets stored the flag stays 0.
    const int32_t importance_flag = parm.visual_importance;
    parm.visual_importance = 0;
    parm.store_cursor = visual_map->slots();
    parm.store_remaining = kPhotons;
    parm.stored_in_item = 0;
    tvkGI_parm::set_current(&parm);

    // Pixel positions of the image the scene was prepared for.
    const int width = tvk_render_state(scene).width, height = tvk_render_state(scene).height;
    // A zero or negative option selects the default. The limit counts only while nothing is
    // stored: after the first stored photon the loop runs until the map is full or a stop is
    // requested.
    const int limit = options->photon_emission_limit > 0 ? options->photon_emission_limit : kDefaultLimit;
    const float power[3] = {kPower, kPower, kPower};
    int traced = 0;
    bool gave_up = false;
    while (parm.store_remaining > 0) {
        // A camera ray through a random point of the image.
        const float r1 = ray->thread->primary->next_uniform(), r2 = ray->thread->primary->next_uniform();
        tvkRay camera;
        camera.scene = scene;
        camera.thread = ray->thread;
        // With r1 = 0.25 and a width of 800 the ray starts at x = 200. The lower bound of 1 keeps
        // an empty image size from collapsing the range.
        camera.make_primary_ray(double(r1) * std::max(width, 1), double(r2) * std::max(height, 1), 0.0, 0.0);
        ray->origin = camera.origin;
        ray->direction = camera.direction;
        ray->flags = 0x1100;
        ray->importance = 1.f;
        ray->child_importance = 1.f;
        ray->max_length = 1e20;
        tvk_trace_photon(ray, power);
        ++traced;
        if (traced == kWarnAfter && parm.stored_in_item == 0)
            tvk_warning("Emitted %d photons but stored none!\n", traced);
        if (traced >= limit && parm.stored_in_item == 0) {
            gave_up = true;
            break;
        }
        if (tvk_stop_requested(scene))
            break;
    }
    tvkGI_parm::set_current(previous);
    if (ray->thread == &own_thread)
        ray->thread = nullptr;
    // A requested stop with some photons stored still yields a map, just a smaller one.
    const int stored = parm.stored_in_item;
    parm.store_cursor = nullptr;
    parm.store_remaining = 0;
    if (gave_up || stored == 0) {
        // Nothing the camera sees receives photons: the gate keeps every light photon.
        parm.visual_importance = 0;
        // Without the map, importance() returns 0 before touching the cache.
        visual_map.reset();
        return false;
    }
    parm.visual_importance = importance_flag;
    tvk_info("Emitted %d photons to generate %d visual photons\n", traced, stored);
    // The scale is per traced photon, not per stored one: 400000 traced gives 0.0000025.
    visual_map->add_emitted(0, stored, 1.f / float(traced));
    visual_map->build(scene, "visual");
    return true;
}

float tvkVisual_importance::importance(tvkRay* hit, const tvkGI_parm& parm)
{
    if (!cache || !visual_map)
        return 0.f;
    // Importance records are depth-1 records: look them up in that list whatever the hit.
    const int depth = hit->diffuse_depth;
    // Changed only for the lookup and restored right after it, so the caller's hit keeps its
    // depth.
    hit->diffuse_depth = 1;
    float colour[3];
    const bool found = cache->lookup(colour, hit, parm, 1.f, 1);
    hit->diffuse_depth = depth;
    if (found)
        return colour[0] + colour[1] + colour[2];

    tvkAmbient_record* record = cache->allocate_record();
    if (!record)
        return 0.f;
    std::memset(record, 0, sizeof *record);
    const tvkPhoton_density density = tvk_photon_density(*visual_map, parm.photons_per_estimate, *hit);
    // At distance 10 with footprint factor 0.001, r0 is 0.02 and the first clamp allows 0.02 to
    // 1.28. A density result of 50 / 25 = 2 becomes 1.28.
    const double r0 = 2.0 * parm.distance_to_camera(*hit) * parm.footprint_factor;
    double radius = density.inverse_lengths > 0.0 ? density.kept / density.inverse_lengths : r0;
    radius = std::clamp(radius, r0, 64.0 * r0);
    // The second clamp has the last word. Continuing with accuracy 0.1 and ratio 10, a is 0.1 and
    // the range 0.1 to 1, so 1.28 becomes 1. The floors on accuracy and ratio avoid a division by
    // zero and an upper bound below the lower.
    const double a = parm.distance_to_camera(*hit) * parm.footprint_factor / std::max(parm.accuracy, 1e-6f);
    radius = std::clamp(radius, a, a * std::max(parm.radius_ratio, 1.f));
    record->importance = 1.f;
    record->depth = 1;
    record->scaled_radius = float(radius);
    // A tiny radius gets a fixed inverse instead of a division by nearly zero.
    record->inverse_radius = radius > 0.00001 ? float(1.0 / radius) : 10000.f;
    const double p[3] = {hit->P.x, hit->P.y, hit->P.z}, n[3] = {hit->N.x, hit->N.y, hit->N.z},
                 ng[3] = {hit->Ng.x, hit->Ng.y, hit->Ng.z};
    for (int k = 0; k < 3; ++k) {
        record->position[k] = float(p[k]);
        record->normal[k] = float(n[k]);
        record->geometric_normal[k] = float(ng[k]);
        // Without an estimate the record holds zero, and is cached all the same.
        record->irradiance[k] = density.estimated ? density.irradiance[k] : 0.f;
        for (int c = 0; c < 3; ++c)
            record->direction[c][k] = float(ng[k]);
    }
    cache->insert(record, 1.f);
    return record->irradiance[0] + record->irradiance[1] + record->irradiance[2];
}
