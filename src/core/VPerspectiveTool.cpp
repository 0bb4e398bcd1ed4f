#include "VPerspectiveTool.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VRenderContext.h"
#include "tvkScene_manager.h"

VPerspectiveTool::VPerspectiveTool(VContext* owner) : context(owner)
{
    connect(context, &VContext::newScene, this, &VPerspectiveTool::new_scene);
}

void VPerspectiveTool::begin()
{
    tvkScene_manager* scene = context->sceneManager();
    camera = previousCamera = scene ? scene->active_camera() : nullptr;
    if (VCameraContext* cameras = context->camera()) {
        saved.azimuth = cameras->azimuth();
        saved.inclination = cameras->inclination();
        saved.focalLength = cameras->focalLength();
        saved.twist = cameras->twist();
    }
    currentMode = previousMode == TwoPoint ? TwoPoint : ThreePoint;
    emit showPanel(currentMode == TwoPoint ? 1 : 0);
    context->restartFramePoll(5, false);
}

void VPerspectiveTool::new_scene()
{
    currentMode = Idle;
    previousMode = Idle;
    // The cameras belonged to the scene that is gone.
    camera = previousCamera = nullptr;
}
