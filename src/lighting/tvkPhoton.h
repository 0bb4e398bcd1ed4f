// One stored photon: a light path's hit on a surface. The same 40 bytes are the records of
// the photon map file, so the layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

struct tvkPhoton {
    float position[3];
    float power[3]; // scaled by 1/(photons emitted by its light) once emission ends
    uint8_t reserved = 0;
    uint8_t kind = 3;
    int8_t direction[3];    // unit direction of travel × 127, truncated
    int8_t normal[3];       // geometric normal at the hit × 127, truncated
    float direction_weight; // 1/(|d·Ng| + 0.1)
    float inverse_length;   // 1/(length of the last ray segment)
};
static_assert(sizeof(tvkPhoton) == 40, "photon records are 40 bytes");
static_assert(offsetof(tvkPhoton, direction) == 26 && offsetof(tvkPhoton, direction_weight) == 32,
              "photon record layout");
