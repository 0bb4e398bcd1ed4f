/*
 * Routes render calls between a network session and the in-process API. Changes such as
 * environment, settings, resolution and object visibility are sent to the session while it is
 * active and then go to the inner API as well. Frames, frame rate and pause state are read from
 * one side only: the session while it is active, the inner API otherwise. Some camera calls bypass
 * the session and are plainly forwarded. The two send helpers dereference the session unchecked,
 * so their callers test active() first.
 */
#include "tvkRT_network_api.h"

#include "RTNetwork.h"
#include "RTRecordImages.h"
#include "RTStatePacket.h"

#include "render_api/types/tvkRT_init_parm.h"

#include <QFileInfo>

namespace
{

const QString ActiveCamera = QStringLiteral("active");

} // namespace

tvkRT_network_api::tvkRT_network_api(RTNetwork* network, tvkRT_api* innerApi)
    : tvkRT_api_base(innerApi), session(network)
{
}

tvkRT_network_api::~tvkRT_network_api()
{
    cameraNames.clear();
}

bool tvkRT_network_api::active() const
{
    // A null session counts as inactive, so this one test also guards every dereference of the
    // pointer made behind it.
    return session && session->isActive();
}

int tvkRT_network_api::initSession(const tvkRT_init_parm* parm, int)
{
    // Only the file name travels: "/data/scenes/car.vtk" is sent as "car.vtk", so a slave has to
    // find the scene by name on its own side. Without an active session or a scene path nothing is
    // sent, and the result is still 0.
    if (active() && parm && parm->scene_path)
        session->loadScene(QFileInfo(QString::fromUtf8(parm->scene_path)).fileName());
    return 0;
}

void tvkRT_network_api::sendWithFrameId(int type)
{
    // The packet is handed over to the session; nothing here deletes it.
    session->sendWithFrameId(new RTStatePacket(type));
}

void tvkRT_network_api::sendObjectMessage(int type, int objectId)
{
    auto* packet = new RTStatePacket(type);
    (*packet)[QStringLiteral("obj_id")] = objectId;
    session->sendWithFrameId(packet);
}

int tvkRT_network_api::start_rendering()
{
    // 1 is the answer when no session is active; otherwise the session's own result replaces it.
    int result = 1;
    if (active())
        result = session->startRendering();
    // Paused whether or not a session took over the rendering, and regardless of its result.
    inner()->set_paused(true, true);
    return result;
}

void tvkRT_network_api::stop_rendering()
{
    if (active())
        session->stopRendering();
    inner()->stop_rendering();
}

void tvkRT_network_api::set_paused(bool pause, bool)
{
    // The inner API is left alone, so resuming the session does not wake the in-process renderer
    // that start_rendering paused.
    if (active())
        session->setPaused(pause);
}

bool tvkRT_network_api::is_paused()
{
    return active() ? session->isPaused() : inner()->is_paused();
}

const unsigned char* tvkRT_network_api::get_frame(bool consume)
{
    // The consume flag has a meaning for the inner API only; the session's frame is fetched
    // without it.
    return active() ? session->frame() : inner()->get_frame(consume);
}

const float* tvkRT_network_api::get_float_frame(bool consume)
{
    // A session offers no float frames, so callers must expect null while it is active.
    return active() ? nullptr : inner()->get_float_frame(consume);
}

tvkRT_frame_size tvkRT_network_api::held_frame_size()
{
    if (!active())
        return inner()->held_frame_size();
    // Stays as default-constructed until the session holds a frame; width and height are read only
    // once there is one.
    tvkRT_frame_size size;
    if (session->frame()) {
        size.width = session->width();
        size.height = session->height();
        size.channels = 3;
        size.views = 1;
    }
    return size;
}

float tvkRT_network_api::frame_rate()
{
    return active() ? session->averageFps() : inner()->frame_rate();
}

bool tvkRT_network_api::set_environment(const char* path, bool force_reload)
{
    if (active()) {
        // A null path is sent as an empty string, while the inner API below receives the caller's
        // pointer unchanged.
        auto* packet = new RTStatePacket(RTStatePacket::SetEnvironment);
        (*packet)[QStringLiteral("filename")] = QString::fromUtf8(path ? path : "");
        (*packet)[QStringLiteral("force_reload")] = force_reload;
        session->sendWithFrameId(packet);
    }
    return inner()->set_environment(path, force_reload);
}

void tvkRT_network_api::set_environment_transform(const double matrix[16], bool fast)
{
    // A null matrix is not sent, since it has to be read here to build the packet; the inner API
    // still gets the call.
    if (active() && matrix) {
        auto* packet = new RTStatePacket(RTStatePacket::SetEnvironmentTransform);
        (*packet)[QStringLiteral("T")] = RTRecordImages::matrix(matrix);
        (*packet)[QStringLiteral("fast")] = fast;
        session->sendWithFrameId(packet);
    }
    inner()->set_environment_transform(matrix, fast);
}

void tvkRT_network_api::reload_environment()
{
    if (active())
        sendWithFrameId(RTStatePacket::ReloadEnvironment);
    inner()->reload_environment();
}

void tvkRT_network_api::update_environment_lighting()
{
    if (active())
        sendWithFrameId(RTStatePacket::UpdateEnvironmentLighting);
    inner()->update_environment_lighting();
}

bool tvkRT_network_api::set_settings(const tvkRT_settings* settings, tvkRT_settings_mask mask, int extra)
{
    if (active())
        session->sendSettings(settings, int(mask), extra);
    return inner()->set_settings(settings, mask, extra);
}

void tvkRT_network_api::set_resolution(int width, int height)
{
    if (active())
        session->setResolution(width, height);
    inner()->set_resolution(width, height);
}

bool tvkRT_network_api::get_camera(const char* name, VCameraRecord* record)
{
    // The set only ever receives "active", inserted by update_active_camera. So the session's last
    // camera answers for that name alone, and only after a first update; other names, or a null
    // argument, fall through to the inner API.
    if (active() && name && record && cameraNames.contains(QString::fromUtf8(name))) {
        *record = session->lastCamera();
        return true;
    }
    return inner()->get_camera(name, record);
}

void tvkRT_network_api::set_camera(const char* name, const VCameraRecord* record, bool copy_shader)
{
    inner()->set_camera(name, record, copy_shader);
}

bool tvkRT_network_api::update_active_camera(const VCameraRecord* record)
{
    // The caller gets the session's verdict, and false without an active one; the inner API's own
    // result is dropped.
    bool result = false;
    if (active())
        result = session->setCamera(record);
    cameraNames.insert(ActiveCamera);
    inner()->update_active_camera(record);
    return result;
}

bool tvkRT_network_api::use_camera(const char* name)
{
    if (active())
        session->useCamera(QString::fromUtf8(name ? name : ""));
    return inner()->use_camera(name);
}

bool tvkRT_network_api::save_camera(const char* name)
{
    return inner()->save_camera(name);
}

bool tvkRT_network_api::remove_camera(const char* name)
{
    return inner()->remove_camera(name);
}

tvkCamera* tvkRT_network_api::active_camera()
{
    return inner()->active_camera();
}

bool tvkRT_network_api::set_camera_own_environment(const char* name, bool own)
{
    return inner()->set_camera_own_environment(name, own);
}

bool tvkRT_network_api::hide_object(int object_id)
{
    if (active())
        sendObjectMessage(RTStatePacket::HideObject, object_id);
    return inner()->hide_object(object_id);
}

bool tvkRT_network_api::show_object(int object_id)
{
    if (active())
        sendObjectMessage(RTStatePacket::ShowObject, object_id);
    return inner()->show_object(object_id);
}

bool tvkRT_network_api::delete_object(int object_id)
{
    if (active())
        sendObjectMessage(RTStatePacket::DeleteObject, object_id);
    return inner()->delete_object(object_id);
}

bool tvkRT_network_api::undelete_object(int object_id)
{
    if (active())
        sendObjectMessage(RTStatePacket::UndeleteObject, object_id);
    return inner()->undelete_object(object_id);
}

bool tvkRT_network_api::get_object_center(int, double[3])
{
    // Reports failure without writing to the output array, so callers must not read it.
    return false;
}

bool tvkRT_network_api::get_object_bounds(int, double[3], double[3])
{
    return false;
}
