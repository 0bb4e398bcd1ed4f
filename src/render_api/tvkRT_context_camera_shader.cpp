// The realtime camera shader at set-up: it receives the scene's environment and backplate,
// and its state block is copied into the context.
#include "defs/tvk_options.h"
#include "base/tvk_ray.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "shading/tvk_camera_shader.h"
#include "shading/tvk_camera_shader_codes.h"

namespace
{

// Folds a 32-bit switch to exactly 0 or 1. A plain narrowing to uint8_t keeps the low eight bits
// alone, so a value such as 256 would turn into 0 and read as off.
uint8_t as_byte(int32_t value)
{
    return value != 0 ? 1 : 0;
}

} // namespace

// Without a scene or camera it logs and returns early, so neither GI nor the read-back runs. A
// camera with no environment shader skips the shader block alone and still reaches both.
void tvkRT_context::apply_camera_shader(tvkRay* ray)
{
    tvkScene* scene = ray ? ray->scene : nullptr;
    tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    if (!camera) {
        tvk_critical("No camera available\n");
        return;
    }
    if (tvkShader* shader = camera->environment) {
        // An empty path sends no load request, which leaves whatever image the shader already has.
        if (!m_options->environment_image.empty())
            tvkRT_shader_info(ray, shader, tvkCamera_code::LOAD_ENVIRONMENT,
                              const_cast<char*>(m_options->environment_image.c_str()));
        if (!m_options->backplate_image.empty())
            tvkRT_shader_info(ray, shader, tvkCamera_code::LOAD_BACKPLATE,
                              const_cast<char*>(m_options->backplate_image.c_str()));
        if (!backplate_fixed) {
            tvkRT_shader_info(ray, shader, tvkCamera_code::BACKPLATE_GAMMA, &image_gamma);
            tvkRT_shader_info(ray, shader, tvkCamera_code::BACKPLATE_BRIGHTNESS, &image_brightness);
        }
        char* name = nullptr;
        // The shader hands back a pointer, which is copied into the context's own string; on
        // failure or a null name the previous environment_image stays.
        if (tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_NAME, &name) && name)
            environment_image = name;
        tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_HEIGHT, &environment_height);
    }
    // gi_hold wins over focused caustics: with both set, tracing is not started here.
    if (m_options->focused_caustics && !m_options->gi_hold)
        start_gi(scene);
    // Comes last so that the copied state is what the shader holds after the loads and the height
    // request above.
    read_camera_shader(ray);
}

float tvkRT_context::read_camera_shader(tvkRay* ray)
{
    tvkScene* scene = ray ? ray->scene : nullptr;
    tvkShader* shader = tvkRT_active_camera_shader(scene);
    // If there is no shader or the request fails, the function returns before the first
    // assignment, so the context keeps its earlier values and never takes this zeroed block.
    tvkCamera_shader_block block{};
    if (!shader || !tvkRT_shader_info(ray, shader, tvkCamera_code::STATE_BLOCK, &block))
        return 0.0f;
    environment_visible = as_byte(block.environment_visible);
    backplate_visible = as_byte(block.backplate_visible);
    flatten_ground = as_byte(block.flatten_ground);
    ground_reflections = as_byte(block.ground_reflections);
    ground_shadows = as_byte(block.ground_shadows);
    sharp_shadows = as_byte(block.sharp_shadows);
    flag_80000 = as_byte(block.flag_80000);
    for (int c = 0; c < 3; ++c) {
        background_color[c] = block.background_color[c];
        shadow_color[c] = block.shadow_color[c];
    }
    environment_gamma = block.environment_gamma;
    environment_brightness = block.environment_brightness;
    shadow_quality = block.shadow_quality;
    environment_size = block.environment_size;
    ground_size = block.ground_size;
    environment_height = block.environment_height;
    return environment_height;
}
