/*
 * Turns clicks in the realtime view into picks for whichever part has set a click mode.
 * setClickMode stores the mode and asks for the done panel, handleImageClick then fills the shared
 * click record and emits it, and clearClickMode ends the mode. A mode survives its clicks, so
 * several picks can follow one another until it is cleared. Separately, each new scene switches on
 * the renderer's graphics effects while the GPU display is active.
 */
#include "VRealtimeContext.h"

#include "VContext.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

VRealtimeContext::VRealtimeContext(VContext* owner) : context(owner)
{
    if (context)
        connect(context, &VContext::newScene, this, &VRealtimeContext::new_scene);
}

QString VRealtimeContext::instructionText(int mode)
{
    switch (mode) {
    case ClickModeLookAt:
        return tr("Click to select the camera \"look at\" point");
    case ClickModeFocus:
        return tr("Click to select the depth of field focus point");
    case ClickModeLabel:
        return tr("Click to position the label");
    case ClickModeTexture:
        return tr("Click to position texture");
    case ClickModeHighlight:
        return tr("Ctrl+Click adds highlight, click drag to position");
    case ClickModeDiffuseHighlight:
        return tr("Click and drag to position diffuse highlight. (Ctrl+click for new)");
    case ClickModeHelperObject:
        return tr("Click to select helper object");
    default:
        return {};
    }
}

void VRealtimeContext::setClickMode(int newMode)
{
    mode = RealtimeImageClickMode(newMode);
    if (newMode >= ClickModeLookAt && newMode <= ClickModeHelperObject)
        emit showDoneControl(instructionText(newMode));
}

void VRealtimeContext::clearClickMode()
{
    // Saved before the reset so that previousClickMode can still tell what was ended. A second
    // call in a row overwrites it with ClickModeNone.
    previousMode = mode;
    mode = ClickModeNone;
    emit hideDoneControl();
}

bool VRealtimeContext::handleImageClick(const QPoint& position, int buttons, int modifiers)
{
    if (mode == ClickModeNone)
        return false;
    click.position = position;
    click.buttons = buttons;
    click.modifiers = modifiers;
    click.objectId = -1;
    click.materialId = -1;
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    double hit[3] = {0.0, 0.0, 0.0};
    // The pick writes doubles while the record holds floats, so the point goes through a local
    // array and is copied only on a hit.
    if (scene && scene->pick(position.x(), position.y(), &click.objectId, &click.materialId, hit)) {
        for (int i = 0; i < 3; ++i)
            click.hit[i] = float(hit[i]);
    } else {
        // A miss reports nothing under the pixel, whatever the pick left in its outputs.
        click.objectId = -1;
        click.materialId = -1;
    }
    // The record is passed by reference, so a directly connected receiver that changes it also
    // changes what lastClick returns.
    emit imageClicked(mode, click);
    return true;
}

void VRealtimeContext::setControls(VMoveControl* move, VDoneControl* done, VPerspectiveControl* perspective)
{
    movePanel = move;
    donePanel = done;
    perspectivePanel = perspective;
}

void VRealtimeContext::new_scene()
{
    if (!context || !context->gpuDisplayActive())
        return;
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    tvkRT_settings settings{};
    // The remaining fields stay zero; the mask names graphics effects as the one setting being
    // sent.
    settings.graphics_effects = 1;
    api->set_settings(&settings, RTSET_GRAPHICS_EFFECTS, 0);
}
