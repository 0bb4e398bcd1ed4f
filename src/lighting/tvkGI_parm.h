// The final renderer's GI parameters of one render thread (360 bytes, kept in the engine's
// thread-local storage under key 768). The render configuration fills the values before each
// render; photon emission uses the store cursor and the remaining count of its work item.
#pragma once
#include <cstdint>

class tvkRay;
struct tvkPhoton;

struct tvkGI_parm {
    static constexpr int kTlsKey = 768;

    float accuracy = 0.f;         // q
    float inverse_accuracy = 0.f; // 1/q
    float footprint_factor = 0.f; // pixel footprint factor
    float radius_ratio = 1.f;     // maximum over minimum record radius, at least 1
    int32_t photon_switch = 1;
    int32_t no_gradients = 0;
    int32_t visual_importance = 0;
    float view_values[2] = {0.f, 0.f};
    float pixel_tangent = 0.f;
    float camera_position[3] = {0.f, 0.f, 0.f};
    float accuracy_threshold = 0.f;
    uint32_t ray_budget = 0;
    uint32_t extra_budget = 0;
    int32_t one = 1;
    float scene_step = 0.f;
    float step_factor = 0.f;
    int32_t photons_per_estimate = 0;
    float further_values[2] = {0.f, 0.f};
    int32_t gi_mode = 1; // 0 photon mode, else ambient mode
    int32_t sampler = 0; // index of the hemisphere sampler chosen by name

    // Photon emission: the next free slot of the running work item and how many remain.
    tvkPhoton* store_cursor = nullptr;
    int32_t store_remaining = 0;
    int32_t stored_in_item = 0;

    uint8_t reserved[360 - 112] = {};

    // Distance of the hit point from the camera position above.
    double distance_to_camera(const tvkRay& hit) const;

    // The record of the calling thread while it emits or renders (null outside).
    static tvkGI_parm* current();
    static void set_current(tvkGI_parm* parm);
};

static_assert(sizeof(tvkGI_parm) == 360, "the per-thread GI record is 360 bytes");
