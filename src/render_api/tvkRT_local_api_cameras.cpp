// Camera operations of the in-process API: reads and stores run at once, moves and
// switches are queued for the render thread (codes 1 to 5).
#include <cstring>

#include "render_api/VCameraRecord.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "scene/tvk_camera.h"

namespace
{

tvkRT_camera_env camera_env(tvkScene* scene, tvkRay* ray, tvkShader** slot)
{
    tvkRT_camera_env env;
    env.scene = scene;
    env.ray = ray;
    env.shared_shader = slot;
    return env;
}

} // namespace

bool tvkRT_local_api::get_camera(const char* name, VCameraRecord* record)
{
    if (!m_scene || !record)
        return false;
    const tvkCamera* camera = name ? tvk_camera_get(m_scene, name) : tvk_camera_get(m_scene);
    if (!camera)
        return false;
    tvkRT_camera_read(camera_env(m_scene, m_ray, m_camera_shader_slot), camera, record);
    return true;
}

void tvkRT_local_api::set_camera(const char* name, const VCameraRecord* record, bool copy_shader)
{
    if (!guard() || !name || !record || !m_scene || !tvk_camera_get(m_scene, name))
        return;
    m_context->post_command(tvkRT_camera_command_set(name, *record, copy_shader), !batch_open());
}

bool tvkRT_local_api::update_active_camera(const VCameraRecord* record)
{
    if (!guard() || !record)
        return false;
    m_context->post_command(tvkRT_camera_command_update_active(*record), !batch_open());
    return true;
}

bool tvkRT_local_api::use_camera(const char* name)
{
    if (!guard() || !name || !m_scene || !tvk_camera_get(m_scene, name))
        return false;
    m_context->post_command(tvkRT_camera_command_named(RTC_USE_CAMERA, name), !batch_open());
    return true;
}

bool tvkRT_local_api::save_camera(const char* name)
{
    if (!guard() || !m_scene)
        return false;
    m_context->lock_queue();
    // Reports what happened: without an active camera nothing was stored.
    const bool saved = tvkRT_camera_save(camera_env(m_scene, m_ray, m_camera_shader_slot), name);
    m_context->unlock_queue();
    return saved;
}

bool tvkRT_local_api::remove_camera(const char* name)
{
    if (!guard() || !name || !m_scene || !tvk_camera_get(m_scene, name))
        return false;
    // Accepted for "active" too; the command then removes nothing.
    m_context->post_command(tvkRT_camera_command_named(RTC_REMOVE_CAMERA, name), true);
    return true;
}

tvkCamera* tvkRT_local_api::active_camera()
{
    if (!m_context || !m_scene)
        return nullptr;
    m_context->lock_queue();
    tvkCamera* camera = tvk_camera_get(m_scene);
    m_context->unlock_queue();
    return camera;
}

bool tvkRT_local_api::set_camera_own_environment(const char* name, bool own)
{
    if (!guard() || !name || !m_scene || !tvk_camera_get(m_scene, name))
        return false;
    m_context->post_command(tvkRT_camera_command_own_environment(name, own), true);
    return true;
}
