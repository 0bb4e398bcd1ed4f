// The realtime settings of a scene in one record. tvkRT_api::get_settings copies the
// fields a mask selects; tvkRT_api::set_settings applies them. Bit 31 of the mask adds one
// further value chosen by an extra code. Undo keeps copies of the record with its mask, so
// the layout is fixed (320 bytes).
#pragma once
#include <cstddef>
#include <cstdint>

#include "tvkRT_api.h"

enum : uint32_t {
    RTSET_RESOLUTION = 0x1,
    RTSET_IMAGE_ADJUST = 0x2,
    RTSET_BACKGROUND_COLOR = 0x4,
    RTSET_RAY_BOUNCES = 0x8,
    RTSET_GROUND_SHADOWS = 0x10,
    RTSET_GROUND_REFLECTIONS = 0x20,
    RTSET_FLATTEN_GROUND = 0x40,
    RTSET_ENVIRONMENT_VISIBLE = 0x80,
    RTSET_ENVIRONMENT_SIZE = 0x100,
    RTSET_ENVIRONMENT_BRIGHTNESS = 0x200,
    RTSET_ENVIRONMENT_GAMMA = 0x400,
    RTSET_ENVIRONMENT_HEIGHT = 0x800,
    RTSET_SHADOW_QUALITY = 0x1000,
    RTSET_SHARP_SHADOWS = 0x2000,
    RTSET_GLOBAL_ILLUMINATION = 0x4000,
    RTSET_FAST_UPDATES = 0x8000,
    RTSET_FLAG_10000 = 0x10000,
    RTSET_ADJUST_BACKPLATE = 0x20000,
    RTSET_GROUND_ILLUMINATION = 0x40000,
    RTSET_FLAG_80000 = 0x80000,
    RTSET_ALPHA_CHANNEL = 0x100000,
    RTSET_GRAPHICS_EFFECTS = 0x200000,
    RTSET_KEEP_ASPECT = 0x400000,
    RTSET_BACKPLATE_VISIBLE = 0x800000,
    RTSET_FLAG_1000000 = 0x1000000,
    RTSET_CAMERA_EFFECTS = 0x2000000,
    RTSET_SHADOW_COLOR = 0x4000000,
    RTSET_GROUND_SIZE = 0x8000000,
    RTSET_IMPORT_TRANSFORM = 0x10000000,
    RTSET_PLUGIN_DATA = 0x20000000,
    RTSET_FRAME_RATE = 0x40000000,
    RTSET_EXTRA = 0x80000000u,
};

enum tvkRT_settings_extra : int {
    RTX_NONE = 0,
    RTX_STATE_BLOCK = 1,
    RTX_CODE_2 = 2,
    RTX_SCENE_NAME = 3,
    RTX_STEREO = 4,
    RTX_STEREO_SEPARATION = 5,
    RTX_LOCK_RESOLUTION = 6,
    RTX_THREADS = 7,
    RTX_SCENE_UNITS = 8,
    RTX_SCENE_UNITS_ONLY = 9, // the meter scale without a command
    RTX_CODE_10 = 10,
    RTX_FOCUSED_CAUSTICS = 11,
    RTX_CODE_12 = 12,
    RTX_CODE_13 = 13,
    RTX_FRAME_NUMBER = 14,
    RTX_RENDER_LAYERS = 15,
    RTX_ANIMATION_ORDERING = 16,
    RTX_SCENE_SCALE = 17,
    RTX_ILLUMINATION_MODE = 18,
    RTX_RESET_STATE_BLOCK = 19,
    RTX_REVISION = 20,
    RTX_INDIRECT_BOUNCES = 21,
    RTX_MOTION_BLUR = 22,
    RTX_NURBS = 23,
    RTX_CODE_24 = 24,
    RTX_CODE_25 = 25,
    RTX_ANIMATION_UPDATE = 26,
    // Read only: 1 when the last scene save wrote its file (valid once is_busy answers false).
    RTX_SCENE_WRITTEN = 27,
    // Read only: 1 when the scene's options ask for photon GI ("photons", "photon gi" and global
    // photons), which a final render gathers through its GI cache.
    RTX_PHOTON_GI = 28,
};

// The value of an extra code: which member is meant depends on the code.
union tvkRT_settings_value {
    int i;
    float f;
    uint8_t b;
    void* p;
    const char* text;
};

struct tvkRT_settings {
    double import_transform[16];
    const char* plugin_data; // on get: the API's own copy; on set: copied by the API
    int state_int_a;
    int width, height;
    float brightness, gamma;
    int region[4];
    float background_color[3];
    float shadow_color[3];
    float state_float[3]; // A, B, C
    int ray_bounces;
    float environment_size;
    float environment_brightness;
    float environment_gamma;
    float environment_height;
    float ground_size;
    float shadow_quality;
    float bloom_radius, bloom_intensity, vignetting;
    float frames_per_second;
    int state_int_b, state_int_c;
    uint8_t ground_shadows;
    uint8_t ground_reflections;
    uint8_t flatten_ground;
    uint8_t backplate_visible;
    uint8_t environment_visible;
    uint8_t sharp_shadows;
    uint8_t global_illumination;
    uint8_t fast_updates;
    uint8_t sepia;
    uint8_t backplate_fixed;
    uint8_t ground_illumination;
    uint8_t flag_80000;
    uint8_t alpha_channel;
    uint8_t graphics_effects;
    uint8_t keep_aspect;
    uint8_t camera_above_ground;
    uint8_t camera_effects;
    uint8_t stereo;
    uint8_t lock_resolution;
    uint8_t state_byte[6]; // A to F
    int state_int_d, state_int_e;
    uint8_t state_byte_g;
    tvkRT_settings_value extra;
    tvkRT_settings_value extra2; // the count of RTX_RENDER_LAYERS
};
static_assert(sizeof(tvkRT_settings) == 320, "the settings record keeps its 320-byte layout");
static_assert(offsetof(tvkRT_settings, ground_shadows) == 260);
static_assert(offsetof(tvkRT_settings, extra) == 304);

// The scene scale of a scene whose bounding-box diagonal is `diagonal`: the power of ten
// p with p < diagonal <= 10p above 10, 1 from 0.1 to 10, p with p/10 <= diagonal < p below.
float tvkRT_scene_scale(double diagonal);
