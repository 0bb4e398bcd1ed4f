// Information calls on shaders: a numeric code asks a shader for a value ("out" data written
// by the shader) or hands it a setting ("in" data read by it). Non-zero on success; a null
// shader and a code the shader does not know give 0.
#pragma once
#include <cstdint>

#include "base/tvk_types.h"

enum tvkInfo_shader_code : int {
    // Materials, lights, textures.
    tvkINFO_DIFFUSE = 0,               // out 3 floats
    tvkINFO_DIFFUSE_SPECULAR = 4,      // out 6 floats
    tvkINFO_POWER = 6,                 // out 1 float: emitter power
    tvkINFO_EMISSION = 7,              // out 1 float: emission toward the ray's direction
    tvkINFO_TEXTURE_UV = 8,            // out 2 floats: a texture shader's (u, v) at the ray's hit
    tvkINFO_TEXTURE_NAME_COUNT = 4097, // → count
    tvkINFO_TEXTURE_NAMES = 4098,      // out char* array
    tvkINFO_SECOND_SLOT = 4099,        // → non-zero: also the material's second shader
    tvkINFO_LIGHT_EMITTING = 4100,     // → non-zero: emits light
    // Depth-of-field lens.
    tvkINFO_LENS_SET = 5888, // in tvkLens_block
    tvkINFO_LENS_GET = 5889, // out tvkLens_block
    // Environment role of the realtime camera shader.
    tvkINFO_ENVIRONMENT_DIRECT = 702, // out 3 floats: what a primary ray sees (nothing past a hit)
    // out 3 floats: at a ray's hit (hit_triangle set) the occluded irradiance the environment
    // delivers over the hemisphere around N; for a ray without a hit, the radiance along it.
    tvkINFO_ENVIRONMENT_LOOKUP = 703,
    tvkINFO_ENVIRONMENT_POWER_CHANGED = 746,
    tvkINFO_ENVIRONMENT_GI_END = 8194,
};

// Block of the depth-of-field codes (20 bytes).
struct tvkLens_block {
    float fstop;
    float focus_distance;
    float focal_length_mm;
    int32_t samples;
    int32_t present;
};
static_assert(sizeof(tvkLens_block) == 20);

int tvk_call_info_shader(tvkRay* ray, tvkShader* shader, int code, void* data);
