// Settings of one final render: output place and format, size, quality, region, animation
// range, video output, extra passes and how the render is run. A plain value type; the
// render API keeps its own copy in its render context.
#pragma once
#include <cstdint>
#include <string>

// Image format codes of `output_type`.
enum VRender_output_type : int32_t {
    VRENDER_JPEG = 0,
    VRENDER_TIFF8 = 1,
    VRENDER_EXR = 2,
    VRENDER_TIFF32 = 3,
    VRENDER_PNG = 5
};

struct VRender_parm {
    const char* output_driver = "qtgui"; // static text; null keeps the driver installed
    std::string render_folder;
    std::string file_name;
    bool file_name_typed = false; // the user typed file_name: it is not renumbered
    std::string job_scene;
    int32_t width;  // left to the creator (every creator stores 800)
    int32_t height; // left to the creator (every creator stores 600)
    int32_t samples = 16;
    int32_t ray_bounces = 6;
    int32_t indirect_bounces = -1; // -1: the realtime setting
    int32_t anti_aliasing = 1;
    float shadow_quality = 1.0f;
    float gi_quality = 1.0f;
    float caustics_quality = 1.0f;
    float pixel_blur = 1.5f;
    float dof_quality = 1.0f;
    int32_t output_type = VRENDER_JPEG;
    std::string multihost_host;
    bool multihost = false;
    bool multihost_master_idle = false;
    int32_t region_sx = -1;
    int32_t region_sy = -1;
    int32_t region_ex = -1;
    int32_t region_ey = -1;
    bool region_rendering = false;
    bool sharp_shadows = true;
    bool sharper_texture_filtering = false;
    bool alpha = false;
    bool use_realtime_renderer = false;
    float max_render_time = 0.0f;
    int32_t max_samples = 0;
    float fps = 25.0f;
    int32_t video_format = 0;
    bool video_output = false;
    bool frames_output = false;
    std::string video_file = "default.mp4";
    bool animation_rendering = false;
    bool first_frame_only = false;
    float animation_begin_time = 0.0f;
    float animation_end_time = 1.0f;
    float animation_set_time = 0.0f;
    int32_t frame_count = 10;
    int32_t first_frame = 0;
    int32_t last_frame = 10;
    std::string frame_files = "frame.%d.jpg";
    void* user_pointer = nullptr;
    bool standalone = false;
    bool add_to_queue = false;
    bool render_immediately = false;
    bool prepare_only = false;
    bool no_wait = false;
    bool no_gi_cache = false;
    bool pass_depth = false;
    bool pass_normals = false;
    bool pass_clown = false;
    bool pass_render_layers = false;
    int32_t render_threads = 0;

    // width and height stay unset on purpose: the creator decides the output size.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    VRender_parm() {}
};
