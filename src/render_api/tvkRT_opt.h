// The realtime options of a scene. One record per engine scene, kept in the scene's
// repository slot "tvkRT_opt" so every API object on that scene shares it; filled from the
// scene's "tvkrtopt.so" block when a scene is read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "VRender_parm.h"
#include "base/tvk_types.h"

struct tvkRT_opt {
    int camera_above_ground = 1;
    int fast_updates_at_start = 1;
    std::vector<std::string> material_mapping; // pairs (from, to)
    std::vector<std::string> render_layer_names;
    std::string environment_image;
    std::string backplate_image;
    std::string active_scene_set;
    int detailed_indirect_illumination = 0;
    int keep_aspect = 1;
    double import_transform[16] = {};
    std::vector<std::string> search_folders;
    std::vector<std::string> hidden_materials;
    int motion_blur = 0;
    int nurbs = 0;
    int focused_caustics = 0;
    float code_12_value = 1.0f;
    int gi_hold = 0;
    int backplate_fixed = 1;
    int ground_illumination = 0;
    float frames_per_second = 25.0f;
    static constexpr float kMaxFramesPerSecond = 1000.0f; // a scene's "fps" above is refused
    int ray_bounces = 6;
    int indirect_bounces = -1; // -1 means 1 for the engine
    float environment_height = 0.0f;
    float meter_scale = 0.0f;
    int camera_effects = 0;
    float bloom_radius = 4.0f;
    float bloom_intensity = 0.5f;
    float vignetting = 0.0f;
    std::string plugin_data;
    std::vector<int32_t> render_layer_assignments; // pairs (object id, layer)
    int lock_resolution = 0;
    int animation_respect_ordering = 0;
    std::string frame_file_template = "frame.%d.jpg";
    std::string video_file = "default.mp4";
    int version = 0;
    int revision = 1;
    // Values the settings record carries for the realtime pages (bytes A to G, ints A to E,
    // floats A to C), at their reset values.
    uint8_t state_bytes[7] = {0, 1, 1, 0, 0, 0, 0};
    int32_t state_ints[5] = {0, 0, 1, -1, -1};
    float state_floats[3] = {-1.0f, -1.0f, -1.0f};

    // Values of the block that travel with the scene for the final render.
    int source_code = 0;         // "ext"
    std::string source_software; // "software"
    int adjust_backplate = 0;
    std::string hdri_data;
    std::string vr_data;
    VRender_parm render; // final-render settings read back

    tvkRT_opt();

    // Takes one key of the "tvkrtopt.so" block as the scene reader passes it (int and
    // boolean as int32, float, 16 doubles, type 10 as a pointer to the char*, arrays as a
    // tvkArray). Unknown keys and keys of another type are ignored; returns whether taken.
    bool read_block_value(const char* key, int type, const void* value);
};

// Module reader for the engine: data is the tvkRT_opt.
void tvkRT_opt_block_reader(tvkScene* scene, const char* key, int type, const void* value, void* data);

// The scene's realtime options: the record in the scene repository slot "tvkRT_opt", made
// there on first use, with the engine's reader of the "tvkrtopt.so" block pointing at it.
// Every API object on the scene gets the same record.
tvkRT_opt* tvkRT_open_options(tvkScene* scene);
// Takes the record out of the scene (slot and block reader) and frees it; for the owner of
// the scene's engine when that engine ends.
void tvkRT_close_options(tvkScene* scene, tvkRT_opt* options);
