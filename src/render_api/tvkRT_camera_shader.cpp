/*
 * Routes shader information calls to an installed replacement or else to the engine, and finds the
 * current camera's shader.
 */
#include "render_api/tvkRT_camera_shader.h"

#include <atomic>

#include "scene/tvk_camera.h"
#include "shading/tvk_info_shader.h"

namespace
{
std::atomic<tvkRT_shader_info_fn> g_shader_info{nullptr};
}

int tvkRT_shader_info(tvkRay* ray, tvkShader* shader, int code, void* data)
{
    if (!shader)
        return 0;
    // Loaded once, so the test and the call use the same function even while another thread swaps
    // it.
    const tvkRT_shader_info_fn fn = g_shader_info.load();
    return fn ? fn(ray, shader, code, data) : tvk_call_info_shader(ray, shader, code, data);
}

tvkRT_shader_info_fn tvkRT_set_shader_info(tvkRT_shader_info_fn fn)
{
    return g_shader_info.exchange(fn);
}

tvkShader* tvkRT_active_camera_shader(tvkScene* scene)
{
    tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    return camera ? camera->environment : nullptr;
}
