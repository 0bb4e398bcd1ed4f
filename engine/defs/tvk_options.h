// The render options record (tvk_info(scene, 12), the render object's "options") and the
// keywords of the scene language's image { } and options { } blocks that set it.
// Plain public members: the program reads and writes them directly, then calls
// tvk_options_update so dependent values follow.
#pragma once
#include <cstdint>
#include <string>

// Per photon map (caustic, global, volume).
struct tvkPhoton_map_options {
    int32_t estimate_count = 100; // photons per estimate N
    float max_radius2 = 1.0f;     // squared maximum search radius
    int32_t estimate_mode = 0;
};

class tvkOptions
{
  public:
    // ---- image and output ----
    int32_t width = 640;
    int32_t height = 480;
    int32_t realtime_width = 640;
    int32_t realtime_height = 480;
    int32_t resolution_changed = 0;
    uint8_t no_resolution_clamp = 0;
    int32_t samples = 1;
    float sample_spacing = 1.0f;
    float feature_size = 2.0f;
    int32_t region[4] = {-1, -1, -1, -1}; // x0, y0, x1, y1; all -1 = whole image
    std::string filter = "gauss";         // "gauss" or "box"
    float filter_width = 2.0f;
    float contrast[3] = {0.01f, 0.01f, 0.01f};
    float gain = 1.0f;
    float gamma = 2.2f;
    int32_t block_size = 32; // tile edge: 16, 32 or 64
    float jitter_offset = 0.0f;
    float jitter = 0.5f;
    uint8_t default_graphics = 1;
    uint8_t default_pic = 1;
    // 0x2 keep-outputs state: the scene's own output statements are opened as outputs,
    // 0x4 outputs declared by the program, 0x8 post effects ("tvk_bloom") active, 0x40
    // window output only. A scene's output statements are data by default: scene files come
    // from outside, so only the caller (a user's own job-scene render) may set 0x2; no
    // scene keyword sets these flags.
    uint32_t output_flags = 0;
    int32_t channels_per_pixel = 4;     // derived from output_mask
    int32_t floats_per_block_pixel = 4; // derived from output_mask
    int32_t constant_block = 0;
    uint8_t depth_requested = 0;
    uint8_t normals_requested = 0;
    // 0x1 RGB, 0x2 alpha, 0x4 depth, 0x8 normal, 0x10 zeros, 0x20/0x40 shading triples,
    // 0x80 their sum, 0x100 extra (pixel-buffer) channels.
    uint32_t output_mask = 0x1 | 0x2;
    int32_t extra_channels = 0; // pixel-buffer channels behind mask bit 0x100
    int32_t output_count = 0;
    int32_t channel_count = 4; // C: floats per pixel handed to outputs
    uint8_t tile_switch_a = 0;
    uint8_t tile_switch_b = 0;
    uint8_t rendering = 0;
    uint8_t done = 0;
    float preview_distance = 10.0f;

    // ---- tracing, textures, threads ----
    int32_t ray_bounces = 6;
    int32_t ray_bounces2 = 6;
    int32_t bounce_values[2] = {6, 6};
    int32_t indirect_bounces = -1; // -1: as the direct ray bounces
    // Indirect light a path sample brings is limited to this in its largest channel (0: no
    // limit): caustics of small lamps in polished metal from diffuse surfaces otherwise stay
    // isolated bright pixels at a final render's sample counts.
    float indirect_clamp = 4.0f;
    float texture_scale = 1.0f;
    int32_t texture_filter = 4;           // 3 or 4
    int32_t threads = 0;                  // 0: one per core
    int32_t thread_values[3] = {0, 0, 0}; // item 1 = depth limit of the realtime GI
    int32_t render_thread_priority = 0;
    int32_t frame_number = 0;
    // The time base: the animation time the scene was set to for the frame being rendered
    // (seconds). Motion-blur times (shutter open and close, and the ray times the motion pixel
    // sampler gives within them) count from it.
    float animation_time = 0.0f;
    float time_limit = 0.0f; // seconds, 0 = none
    uint8_t progressive = 0;
    uint8_t progressive_next = 0;
    uint8_t progressive_pass = 0;
    uint8_t ground_illumination = 0;
    uint8_t animation_ordering = 0; // evaluate animations in list order
    uint8_t nurbs = 0;
    uint8_t animation_mode = 0;
    uint8_t animation_end = 0;
    uint8_t animation_in_progress = 0;
    uint8_t keep_outputs_per_frame = 0;
    uint8_t motion_blur = 0;
    int32_t time_samples = 1;   // most time samples n
    float shutter_open = 0.0f;  // t0
    float shutter_close = 1.0f; // t1
    float time_step = 1.0f;     // derived: (t1 - t0) / n
    uint8_t time_sampling = 0;  // derived: motion blur over a shutter that opens
    float color_weights[3] = {0.299f, 0.587f, 0.114f};
    double scene_size = 1.0;      // the scene's extent (info code 7), set by the scene
    float scene_scale = 0.0f;     // meter scale; 0 = not given
    std::string link_application; // "Name,pid"; empty = none
    uint8_t debug_memory = 0;
    // 0x1 open a window output by default, 0x2 progressive display updates,
    // 0x8 interactive refinement, 0x40 realtime mode, 0x100 GUI present.
    // None of them suppresses file outputs.
    uint32_t flags = 0x1;
    // Values the realtime set-up writes before it starts.
    int32_t realtime_ints[2] = {1, 1};
    float realtime_floats[2] = {1.0f, 0.2f};
    uint8_t realtime_bytes[4] = {1, 1, 1, 1};

    // ---- global illumination, ambient cache, photon maps ----
    uint8_t ambient = 0;
    uint8_t ambient_cache = 1;
    float ambient_precision = 1.0f;
    float ambient_complexity = 1.0f;
    float ambient_feature_size = 3.0f;
    int32_t ambient_trace_level = 1;
    uint8_t ambient_no_cache = 0;
    // The GI cache files the render reads and writes are the caller's to name (the render
    // settings): no scene keyword sets ambient_file, photon_file or their modes. A scene's
    // "ambient file", "photon file" and modes land in the scene_... members below and count
    // only where the caller allows it (tvk_options_take_scene_gi_files).
    std::string ambient_file;
    char ambient_file_mode = 'c'; // 'r', 'w', 'a' or 'c'
    uint8_t ambient_forbid_reading = 0;
    float ambient_min_spacing = 1.0f; // minimum spacing in pixels
    uint8_t photons = 0;
    std::string photon_file;
    char photon_file_mode = 'c';                       // 'r', 'w', 'c', other = read and write
    std::string scene_ambient_file, scene_photon_file; // what the scene's keywords said
    char scene_ambient_file_mode = 'c', scene_photon_file_mode = 'c';
    uint8_t scene_gi_files_allowed = 0; // set by the caller only: the scene may name them
    tvkPhoton_map_options caustic_map;
    tvkPhoton_map_options global_map;
    tvkPhoton_map_options volume_map;
    int32_t caustic_photons = 100000; // totals C, G, V
    int32_t global_photons = 100000;
    int32_t volume_photons = 0;
    uint8_t caustics = 0;
    uint8_t photon_gi = 0;
    uint8_t keep_global_to_marked = 0;
    uint8_t keep_caustic_to_marked = 0;
    int32_t photon_seed = 0;
    int32_t photon_emission_limit = 0; // M; 0 = no limit
    uint8_t gi_shadows = 1;
    uint8_t indirect_light = 1;
    int32_t max_diffuse_depth = 1;
    int32_t max_ray_depth = 6;
    float quick_sample_factor = 1.0f;
    float constant_ambient[3] = {0.0f, 0.0f, 0.0f};
    uint8_t direct_cache = 0;
    float direct_cache_accuracy = 0.1f;
    float direct_cache_distance = 0.0f;
    int32_t direct_cache_spacing = 0;
    uint8_t visual_importance = 0;
    float visual_photon_factor = 1.0f; // c
    int32_t importance_width = 0;      // W, H of the importance image
    int32_t importance_height = 0;
    int32_t vi_option = 0;
    int32_t vi_estimate_count = 50;
    float vi_angle = 0.0f;    // k
    float vi_distance = 0.0f; // d
    char vi_mode = 's';
    uint8_t restrict_photon_storage = 0;
    int32_t bsm_supersampling = 1; // g
    int32_t bsm_filter_border = 1; // b
    float bsm_sample_spacing = 1.0f;
    uint8_t bsm_profile = 0;
    uint8_t bsm_preview = 0;
    uint8_t bsm_double_block = 0;
    int32_t bsm_fallback_tile = 32;
};

// How a keyword's member is stored (the keyword's type says how scene text writes it).
enum tvkOptions_storage : int {
    tvkOPT_INT32 = 1, // int32_t
    tvkOPT_FLOAT,     // float
    tvkOPT_BYTE,      // uint8_t, 0 or 1
    tvkOPT_STRING,    // std::string
    tvkOPT_CHAR,      // char, written as a one-letter string
    tvkOPT_FLOAT3,    // float[3]
    tvkOPT_INT4       // int32_t[4]
};

struct tvkOptions_keyword {
    const char* block; // "image" or "options"
    const char* name;  // keyword as scene text spells it
    int type;          // type code the writer uses (6, 3, 7, 10, 1, 18)
    int storage;       // tvkOptions_storage
    bool fixed;        // name fixed by the file format (others are our own)
    void* (*member)(tvkOptions*);
};

struct tvkOptions_keyword_list {
    const tvkOptions_keyword* const* items;
    int count;
};

// The keywords of one block ("image" or "options") in writing order; empty for others.
tvkOptions_keyword_list tvk_options_keywords(const char* block);
const tvkOptions_keyword* tvk_options_keyword_find(const char* block, const char* name);

// The most samples per pixel a scene's "samples" asks for (a renderer multiplies it further).
constexpr int32_t tvkOPTIONS_MAX_SAMPLES = 65536;

// Sets a keyword from a value of type (as the builder passes it: int and bool as int32,
// float, colour 3 floats, region 4 ints; type 10: value is the char* itself). int, float
// and bool convert into each other. false for an unknown keyword or an incompatible type;
// the record is unchanged then. "samples" beyond tvkOPTIONS_MAX_SAMPLES is reported as an
// error and bounded to it.
bool tvk_options_set_keyword(tvkOptions* options, const char* block, const char* name, int type,
                             const void* value);

// Reads a keyword in its own type into out (int32, float, int32 for bool, 3 floats,
// 4 ints; type 10: out is a const char** that receives text owned by the record, or for a
// one-letter mode a per-thread buffer valid until the next call on that thread).
bool tvk_options_keyword_get(const tvkOptions* options, const tvkOptions_keyword* keyword, void* out);

// Re-derives dependent values (channel counts, time step) and pulls out-of-range values
// back into range after the program wrote fields.
void tvk_options_update(tvkOptions* options);

// At the start of a render: where the caller allows it (scene_gi_files_allowed), a GI cache
// file the caller left unnamed is the one the scene names, with the scene's mode; otherwise
// every file the scene names is ignored with a warning (scene files come from outside and
// must not choose what the render writes).
void tvk_options_take_scene_gi_files(tvkOptions* options);
