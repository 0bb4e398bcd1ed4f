// Camera operations of the in-process API: reads and stores run at once, moves and
// switches are queued for the render thread (codes 1 to 5).
#include <cstring>
#include <mutex>

#include "VCameraRecord.h"
#include "render_api/tvkRT_camera_ops.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "runtime/tvk_lock.h"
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
    if (!m_context || !m_scene || !record)
        return false;
    // The render thread relinks and deletes cameras under the queue lock.
    std::lock_guard queue(m_context->queue_lock());
    const tvkCamera* camera = name ? tvk_camera_get(m_scene, name) : tvk_camera_get(m_scene);
    if (!camera)
        return false;
    tvkRT_camera_read(camera_env(m_scene, m_ray, m_camera_shader_slot), camera, record);
    return true;
}

bool tvkRT_local_api::post_for_camera(const char* name, tvkRT_command* (*make)(const char*, const void*),
                                      const void* data)
{
    if (!guard() || !name || !m_scene)
        return false;
    // Looked up and posted under one hold of the queue lock: the camera cannot go between.
    std::lock_guard queue(m_context->queue_lock());
    if (!tvk_camera_get(m_scene, name))
        return false;
    m_context->post_command(make(name, data));
    return true;
}

void tvkRT_local_api::set_camera(const char* name, const VCameraRecord* record, bool copy_shader)
{
    if (!record)
        return;
    struct Set {
        const VCameraRecord* record;
        bool copy_shader;
    } set{record, copy_shader};
    post_for_camera(
        name,
        [](const char* n, const void* d) {
            const auto* s = static_cast<const Set*>(d);
            return tvkRT_camera_command_set(n, *s->record, s->copy_shader);
        },
        &set);
}

bool tvkRT_local_api::update_active_camera(const VCameraRecord* record)
{
    if (!guard() || !record)
        return false;
    m_context->post_command(tvkRT_camera_command_update_active(*record));
    return true;
}

bool tvkRT_local_api::use_camera(const char* name)
{
    return post_for_camera(
        name, [](const char* n, const void*) { return tvkRT_camera_command_named(RTC_USE_CAMERA, n); },
        nullptr);
}

bool tvkRT_local_api::save_camera(const char* name)
{
    if (!guard() || !m_scene)
        return false;
    std::lock_guard queue(m_context->queue_lock());
    // Reports what happened: without an active camera nothing was stored.
    return tvkRT_camera_save(camera_env(m_scene, m_ray, m_camera_shader_slot), name);
}

bool tvkRT_local_api::remove_camera(const char* name)
{
    // Accepted for "active" too; the command then removes nothing.
    return post_for_camera(
        name, [](const char* n, const void*) { return tvkRT_camera_command_named(RTC_REMOVE_CAMERA, n); },
        nullptr);
}

tvkCamera* tvkRT_local_api::active_camera()
{
    if (!m_context || !m_scene)
        return nullptr;
    std::lock_guard queue(m_context->queue_lock());
    return tvk_camera_get(m_scene);
}

bool tvkRT_local_api::set_camera_own_environment(const char* name, bool own)
{
    return post_for_camera(
        name,
        [](const char* n, const void* d) {
            return tvkRT_camera_command_own_environment(n, *static_cast<const bool*>(d));
        },
        &own);
}
