// The application context as the import's host.
#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "tvkScene_manager.h"

#include <cstring>

tvkRT_api* VContext::importApi()
{
    return realtimeApi();
}

void VContext::activateCamera(const char* name)
{
    if (cameraContext)
        cameraContext->activateCamera(name);
}

void VContext::fitCameraToBox(const double min[3], const double max[3])
{
    if (cameraContext)
        cameraContext->fitBox(min, max, true);
}

tvkGroup* VContext::activeSceneSetGroup()
{
    VNode* node = sceneManagerObject ? sceneManagerObject->active_scene_set_group() : nullptr;
    const char* set = node ? node->sceneSetName() : nullptr;
    return set && *set ? node->engineGroup() : nullptr;
}
