// The realtime camera shader ("rtrt_environment"): environment image and its orientation,
// backplate, ground, background and shadow settings of a camera. Every setting is one of the
// shader's parameters, so a camera written to a scene file reads back unchanged; the loaded
// images and the environment lighting built from them are held beside the shader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/tvk_types.h"

// Current state as the code 726 answer lays it out (88 bytes).
struct tvkCamera_shader_block {
    const double* orientation; // 16 doubles owned by the shader
    int32_t flatten_ground;
    int32_t ground_shadows;
    int32_t unused;
    float ground_size;
    float environment_size;
    int32_t environment_visible;
    int32_t backplate_visible;
    int32_t ground_reflections;
    int32_t sharp_shadows;
    int32_t flag_80000;
    float background_color[3];
    float shadow_color[3];
    float environment_gamma;
    float environment_brightness;
    float shadow_quality;
    float environment_height;
};
static_assert(sizeof(void*) == 8, "the state block holds an 8-byte pointer");
static_assert(offsetof(tvkCamera_shader_block, flatten_ground) == 8);
static_assert(offsetof(tvkCamera_shader_block, ground_size) == 20);
static_assert(offsetof(tvkCamera_shader_block, flag_80000) == 44);
static_assert(offsetof(tvkCamera_shader_block, background_color) == 48);
static_assert(offsetof(tvkCamera_shader_block, shadow_color) == 60);
static_assert(offsetof(tvkCamera_shader_block, environment_height) == 84);
static_assert(sizeof(tvkCamera_shader_block) == 88);

// Name of the definition this shader answers for.
inline constexpr const char* tvkCAMERA_SHADER_NAME = "rtrt_environment";

// One information call on a realtime camera shader (see tvk_call_info_shader).
int tvk_camera_shader_info(tvkRay* ray, tvkShader* shader, int code, void* data);

// A render preparation is under way (no lookup of an earlier render still runs): settings
// views that later changes replaced are freed. Any shader type may be passed.
void tvk_camera_shader_prepared(const tvkShader* shader);
