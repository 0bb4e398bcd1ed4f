#include "VRealtimeOverlay.h"

#include "VContext.h"
#include "VMoveControl.h"
#include "VMoveGizmo.h"
#include "VMoveTool.h"

VRealtimeOverlay::VRealtimeOverlay(VContext* owner) : context(owner)
{
    if (VMoveTool* tool = context->moveTool()) {
        moveGizmo = new VMoveGizmo(tool);
        tool->setPicker(moveGizmo);
    }
}

VRealtimeOverlay::~VRealtimeOverlay()
{
    if (VMoveTool* tool = context->moveTool())
        tool->setPicker(nullptr);
    delete moveGizmo;
}

void VRealtimeOverlay::setContextAccess(std::function<bool()> makeCurrent, std::function<void()> doneCurrent)
{
    if (moveGizmo)
        moveGizmo->setContextAccess(std::move(makeCurrent), std::move(doneCurrent));
}

void VRealtimeOverlay::initGL()
{
    if (moveGizmo)
        moveGizmo->initGL();
}

void VRealtimeOverlay::resize(int w, int h)
{
    if (VMoveTool* tool = context->moveTool())
        tool->setViewportSize(w, h);
    width = w;
    height = h;
}

void VRealtimeOverlay::draw3D()
{
    if (moveGizmo)
        moveGizmo->drawGizmo(false, 0, 0);
}

// The move tool has the mouse while its panel shows.
bool VRealtimeOverlay::moveToolTakes() const
{
    return movePanel && movePanel->isVisible() && context->moveTool();
}

bool VRealtimeOverlay::mousePress(int x, int y, int buttons, int modifiers)
{
    return moveToolTakes() && context->moveTool()->mousePress(x, y, buttons, modifiers);
}

bool VRealtimeOverlay::mouseMove(int x, int y, int buttons, int modifiers)
{
    return moveToolTakes() && context->moveTool()->mouseMove(x, y, buttons, modifiers);
}

bool VRealtimeOverlay::mouseRelease(int x, int y, int buttons, int modifiers)
{
    return moveToolTakes() && context->moveTool()->mouseRelease(x, y, buttons, modifiers);
}
