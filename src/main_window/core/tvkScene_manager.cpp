#include "tvkScene_manager.h"

#include "render_api/VCameraRecord.h"
#include "render_api/tvkRT_api.h"

tvkScene_manager::tvkScene_manager(VContext* context) : QObject(nullptr), context(context) {}

void tvkScene_manager::set_camera(const VCameraRecord& record)
{
    if (renderApi)
        renderApi->update_active_camera(&record);
}

void tvkScene_manager::set_camera_locked(bool)
{
    // Acts on the active camera of the scene's camera list, which does not exist yet.
}

void tvkScene_manager::set_active_camera_viewset(bool)
{
    // Acts on the active camera of the scene's camera list, which does not exist yet.
}

void tvkScene_manager::set_time(float seconds)
{
    if (renderApi)
        renderApi->set_animation_time(seconds);
}

void tvkScene_manager::rebuild_tree() {}
