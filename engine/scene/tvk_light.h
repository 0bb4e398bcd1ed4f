// Lights: a light item's record with its shader, material, matrix and flag word, and the
// light list the renderer walks (tvk_info(scene, 9)).
#pragma once
#include <cstdint>
#include <string>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

// Lumen per display watt of white light: the one conversion for lights given in lumen
// ("lumen" set), in the tracer and in emitter power alike.
constexpr float tvkLUMEN_PER_WATT = 15.f;

enum tvkLight_flag : int32_t { tvkLIGHT_HIDDEN = 0x4000, tvkLIGHT_DELETED = 0x8000 };

class tvkLight;
// What answers tvkLight::illuminate: the render layer's direct light
// (render/tvk_light_illumination.h), which registers itself when it first keeps tracing state
// for a scene. Before that there is no compiled scene, and a light reaches nothing (0).
using tvkLight_illuminator = int (*)(const tvkLight* light, float colour[3], tvkRay* hit, tvkRay* light_ray);
void tvk_set_light_illuminator(tvkLight_illuminator illuminator);

class tvkLight
{
  public:
    explicit tvkLight(tvkScene* scene);
    virtual ~tvkLight() = default;
    tvkLight(const tvkLight&) = default;
    tvkLight& operator=(const tvkLight&) = default;

    // Adds this light's direct light at hit's hit to colour, with its shadow test; light_ray
    // (may be null) receives the direction and distance toward the light point used. Returns
    // 1 when light reached the hit (see render/tvk_light_illumination.h for the unit).
    virtual int illuminate(float colour[3], tvkRay* hit, tvkRay* light_ray);

    tvkScene* scene;
    std::string name;
    int32_t material_id = -1;
    tvkShader* shader = nullptr;
    double matrix[16];
    int32_t flags = 0; // tvkLight_flag bits
    tvkGroup_item* item = nullptr;
    int32_t caustic_photons = -1; // -1 = follow power
    int32_t global_photons = -1;
    int32_t volume_photons = -1;
    tvkParameter_set extra;

    int get_caustic_photons() const { return caustic_photons; }
    int get_global_photons() const { return global_photons; }
    int get_volume_photons() const { return volume_photons; }
};

// Entry of the light list.
struct tvkLight_entry {
    tvkLight_entry* next;
    tvkShader* shader;
    tvkMaterial* material;
    const char* name;
    tvkObject* object; // emissive object or null
    tvkLight* light;
    int caustic_photons;
    int global_photons;
    int volume_photons;
};

// Whether the entry is a light item whose material is a mesh light: it has no shape of its
// own, the geometry carrying that material emits for it, and that geometry is one of the
// scene's emitting objects too (callers that walk both count its light once).
bool tvk_light_entry_is_mesh_light_item(const tvkLight_entry& entry);
