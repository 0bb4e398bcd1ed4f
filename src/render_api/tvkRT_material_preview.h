// Material previews: the engine switched from realtime rendering to rendering one material
// on the preview sphere into a small float RGBA image, and back.
#pragma once
#include <cstdint>
#include <string>

#include "base/tvk_types.h"

class tvkRT_context;
class tvkImage_sampler;

class tvkRT_material_preview
{
  public:
    tvkRT_material_preview(tvkRT_context* context, tvkScene* scene) : m_context(context), m_scene(scene) {}

    // ray (begin and end): the caller's own primary ray, handed to the realtime camera
    // shader's calls; may be null.

    // Quality 0, 1 or 2: the sampling of the preview.
    void begin_sphere(int quality, tvkRay* ray);
    // A loaded preview scene: what wears its material "Material" wears the previewed material
    // for each render, and its camera "view_ball" looks at it. false (with a warning) when no
    // object wears that material or without the progressive realtime renderer.
    bool begin_scene(int samples, tvkRay* ray);
    // width × height pixels of 4 floats, rows bottom first; false (out untouched) when no
    // image came back.
    bool render(tvkMaterial* material, int width, int height, float* out);
    // Puts the realtime options, camera, camera-shader settings and renderer back.
    void end(tvkRay* ray);
    bool active() const { return m_active; }

  private:
    // The settings of the realtime camera shader the sphere preview changes: the shader's own
    // values, taken just before the change, so the realtime view gets exactly them back.
    struct Camera_shader_settings {
        int32_t background_mode = 0;
        int32_t sharp_shadows = 0;
        uint8_t ground_visible = 1;
        float background_color[3] = {1.0f, 1.0f, 1.0f};
    };

    void save_options();
    void prepare_camera_shader(tvkRay* ray);
    void restore_camera_shader(tvkRay* ray);
    void preview_options(int samples, float feature_size, float further, const char* filter);

    tvkRT_context* m_context;
    tvkScene* m_scene;
    bool m_active = false;
    bool m_scene_mode = false;
    tvkMaterial* m_scene_material = nullptr;
    int m_width = 0, m_height = 0;
    float m_preview_distance = 10.0f, m_texture_scale = 1.0f;
    int m_samples = 1;
    float m_feature_size = 2.0f, m_filter_width = 2.0f, m_jitter = 0.5f;
    std::string m_filter;
    int m_ray_bounces = 6;
    uint32_t m_output_flags = 0;
    uint8_t m_progressive = 0;
    double m_camera_position[3] = {}, m_camera_direction[3] = {}, m_camera_up[3] = {};
    float m_half_angles[4] = {};
    double m_camera_matrix[16] = {};
    tvkShader* m_lens = nullptr;
    tvkImage_sampler* m_sampler = nullptr;
    tvkShader* m_camera_shader = nullptr; // the shader the sphere preview changed, or null
    Camera_shader_settings m_camera_shader_settings;
};
