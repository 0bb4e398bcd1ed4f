// The input side of VRealtimeImage: mouse, wheel, gestures and the 3D mouse.
#include "VCameraContext.h"
#include "VContext.h"
#include "VMoveTool.h"
#include "VContextServices.h"
#include "VPluginCameraProxy.h"
#include "VRealtimeContext.h"
#include "VRealtimeContextMenu.h"
#include "VRealtimeImage.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QGestureEvent>

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int kLeft = Qt::LeftButton;
constexpr int kRight = Qt::RightButton;
constexpr int kMiddle = Qt::MiddleButton;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kMeta = Qt::MetaModifier;

// The keyboard modifiers that mean something here (the keypad bit says only where a key is).
int keys(int modifiers)
{
    return modifiers & (kShift | kCtrl | kAlt | kMeta);
}

bool placementMode(int mode)
{
    return mode >= ClickModeLabel && mode <= ClickModeDiffuseHighlight;
}

bool highlightMode(int mode)
{
    return mode == ClickModeHighlight || mode == ClickModeDiffuseHighlight;
}

// Degrees of environment rotation per pixel dragged to the right.
constexpr float kEnvironmentDegreesPerPixel = -0.25f;

} // namespace

// Gives the camera mode for a combination of buttons and modifiers, or 0 for none. mouseMove and
// mouseRelease call it again to see whether the navigation begun at the press still holds. Buttons
// are compared for equality, so two held together give 0. Control gives 0 as well, which leaves it
// free for selection and environment rotation.
int VRealtimeImage::navigationMode(int buttons, int modifiers) const
{
    modifiers = keys(modifiers);
    if (modifiers & ~(kShift | kAlt | kMeta))
        return 0;
    if (buttons == kLeft) {
        VCameraContext* camera = context->camera();
        return camera ? int(camera->leftButtonMode()) : int(CameraTumble);
    }
    if (buttons == kMiddle)
        return CameraPan;
    if (buttons == kRight) {
        // Has to come before the next test, which matches every accepted combination containing
        // Alt and would turn this zoom into a dolly.
        if (modifiers == (kAlt | kShift))
            return CameraZoom;
        if (modifiers & (kAlt | kMeta))
            return CameraDolly;
    }
    return 0;
}

// Takes image pixels, not view positions. The picked part is replaced by its selection target
// before it is added or toggled, and false means that nothing was selected or toggled.
bool VRealtimeImage::pickSelect(int x, int y, bool toggle)
{
    tvkScene_manager* scene = context->sceneManager();
    VSelection* selection = context->selection();
    int objectId = -1;
    int materialId = -1;
    if (!scene || !selection || !scene->pick(x, y, &objectId, &materialId, nullptr))
        return false;
    VNode* node = scene->node_by_object_id(objectId);
    if (node)
        node = scene->selection_target(node);
    if (!node)
        return false;
    if (toggle)
        selection->toggle(node, true);
    else
        selection->add(node, true);
    return true;
}

void VRealtimeImage::clearSelection()
{
    if (VSelection* selection = context->selection())
        selection->clear(true);
}

bool VRealtimeImage::mousePress(int x, int y, int buttons, int modifiers)
{
    modifiers = keys(modifiers);
    pressed = true;
    moved = false;
    // The band is drawn and selects in view positions; the renderer and the camera are asked
    // about the image pixel under the position.
    current = pressPosition = QPoint(x, y);
    const QPoint at = imagePixel(current);
    pressButtons = buttons;
    VCameraContext* camera = context->camera();

    if (buttons == kRight && (modifiers & kCtrl) && (modifiers & kAlt) && camera) {
        camera->pickLookAt(at.x(), at.y());
        restartPoll(5, false);
    }
    // A navigation is already running, so a further button starts nothing new.
    if (mode != 0)
        return false;
    if (buttons == kLeft && modifiers == kCtrl) {
        const bool selecting = context->sceneSelectionShown();
        if (!selecting || !pickSelect(at.x(), at.y(), true))
            clearSelection();
        return true;
    }
    if ((buttons & kRight) && (modifiers == 0 || modifiers == kMeta)) {
        VRealtimeContextMenu menu(context);
        menu.exec(at.x(), at.y());
        return true;
    }
    if (buttons == kLeft && modifiers == kShift) {
        // The band is only armed here, with both corners at the press point. mouseMove starts it
        // once the pointer has gone far enough, so a plain Shift-click can still copy a material.
        if (realtime) {
            realtime->setBoxState(VRealtimeContext::BoxArmed);
            realtime->setBox(pressPosition, pressPosition);
        }
        return true;
    }
    mode = navigationMode(buttons, modifiers);
    if (mode == 0)
        return false;
    const int clickMode = realtime ? realtime->clickMode() : 0;
    if (placementMode(clickMode) && !(modifiers & kAlt)) {
        // In the placement modes the view navigates only while Alt is held.
        mode = 0;
        // While the same buttons and modifiers are held, mode 0 differs from what navigationMode
        // returns, so mouseMove leaves before setting moved. The release therefore still counts as
        // a click and reaches handleImageClick.
        return true;
    }
    if (camera)
        camera->beginInteraction(at.x(), at.y());
    return true;
}

bool VRealtimeImage::mouseMove(int x, int y, int buttons, int modifiers)
{
    modifiers = keys(modifiers);
    current = QPoint(x, y);
    const int clickMode = realtime ? realtime->clickMode() : 0;

    const bool placing = clickMode == ClickModeLabel || clickMode == ClickModeTexture ||
                         (highlightMode(clickMode) && modifiers != kCtrl);
    if ((buttons & kLeft) && (modifiers == 0 || modifiers == kCtrl) && placing) {
        realtime->handleImageClick(imagePixel(current), buttons, modifiers);
        restartPoll(5, false);
    } else if (buttons == kLeft && modifiers == kShift && realtime &&
               (realtime->boxState() == VRealtimeContext::BoxArmed ||
                realtime->boxState() == VRealtimeContext::BoxDragging)) {
        // The horizontal and vertical distances from the press point are added: 6 across and 5
        // down make 11, which passes Qt's usual limit of 10. If a started band is pulled back
        // inside the limit, it keeps its last size.
        if ((current - pressPosition).manhattanLength() > QApplication::startDragDistance()) {
            realtime->setBoxState(VRealtimeContext::BoxDragging);
            realtime->setBox(pressPosition, current);
            emit updateImage();
        }
    }
    if (!pressed)
        return false;
    // When the buttons or modifiers no longer match the mode chosen at the press, the move is
    // ignored and does not set moved.
    if (mode != navigationMode(buttons, modifiers))
        return false;
    moved = true;
    if (mode != 0) {
        if (VCameraContext* camera = context->camera()) {
            const QPoint at = imagePixel(current);
            camera->applyMouseMove(at.x(), at.y(), mode);
        }
        restartPoll(10, true);
        return true;
    }
    // The angle is the total since the press, not the step since the last move: 40 pixels to the
    // right give 40 * -0.25 = -10 degrees. mouseRelease sends the total once more with the last
    // two flags reversed.
    if ((pressButtons & kLeft) && (modifiers & kCtrl) && !highlightMode(clickMode)) {
        environmentRotating = true;
        if (VRenderContext* render = context->renderContext())
            render->rotateEnvironment(float(x - pressPosition.x()) * kEnvironmentDegreesPerPixel, true,
                                      false);
        restartPoll(10, true);
    }
    return false;
}

// Finishes what the press began. pressButtons is overwritten only at the end, because the click
// handling and materialClick still need to know which buttons started it.
bool VRealtimeImage::mouseRelease(int x, int y, int buttons, int modifiers)
{
    modifiers = keys(modifiers);
    current = QPoint(x, y);
    // Without movement the release is a click, and handleImageClick has the first claim on it.
    // Otherwise a left click replaces the selection: it is cleared, then the part under the
    // pointer is added. During a band drag the clearing is skipped.
    if (!moved) {
        const bool taken = realtime && realtime->handleImageClick(imagePixel(current), buttons, modifiers);
        if (!taken && (pressButtons & kLeft) && !(modifiers & kCtrl) && context->sceneSelectionShown()) {
            if (!realtime || realtime->boxState() != VRealtimeContext::BoxDragging)
                clearSelection();
            const QPoint at = imagePixel(current);
            pickSelect(at.x(), at.y(), false);
        }
    }
    if (environmentRotating) {
        if (VRenderContext* render = context->renderContext())
            render->rotateEnvironment(float(x - pressPosition.x()) * kEnvironmentDegreesPerPixel, false,
                                      true);
        environmentRotating = false;
    }
    if (mode != 0) {
        if (VCameraContext* camera = context->camera())
            camera->endInteraction();
        // If the buttons still held name a navigation themselves, the function leaves early and
        // keeps mode and pressButtons as they are.
        if (navigationMode(buttons, modifiers) != 0)
            return false;
    }
    if (realtime && realtime->boxState() == VRealtimeContext::BoxDragging) {
        const QPoint a = realtime->boxStart();
        const QPoint b = realtime->boxEnd();
        // The band can be drawn in any direction, so its corners are sorted first. A drag from
        // (40, 90) to (40, 10) gives x1 = 40, y1 = 10, x2 = 41 and y2 = 90.
        const int x1 = std::min(a.x(), b.x());
        const int y1 = std::min(a.y(), b.y());
        // A band dragged along a line still covers the pixels under that line.
        const int x2 = std::max(std::max(a.x(), b.x()), x1 + 1);
        const int y2 = std::max(std::max(a.y(), b.y()), y1 + 1);
        emit box_select(x1, y1, x2, y2);
    } else {
        materialClick(modifiers);
    }
    if (realtime)
        realtime->setBoxState(VRealtimeContext::BoxIdle);
    mode = 0;
    pressButtons = buttons;
    return true;
}

bool VRealtimeImage::mouseDoubleClick(int x, int y, int buttons, int)
{
    tvkScene_manager* scene = context->sceneManager();
    int objectId = -1;
    int materialId = -1;
    const QPoint at = imagePixel(QPoint(x, y));
    if ((buttons & kLeft) && scene && realtime &&
        scene->pick(at.x(), at.y(), &objectId, &materialId, nullptr))
        realtime->requestEditMaterial(materialId, objectId);
    return true;
}

void VRealtimeImage::wheel(int delta, int modifiers)
{
    modifiers = keys(modifiers);
    VRenderContext* render = context->renderContext();
    VCameraContext* camera = context->camera();
    if (!camera || (render && render->isPaused()) || camera->isLocked())
        return;
    // A usual wheel notch reports 120, which makes 2 steps: 1.0 of focal length or 2 degrees of
    // twist. The integer division drops any remainder below 60.
    const int steps = delta / 60;
    if (modifiers == kAlt) {
        if (camera->isOrthographic())
            return;
        camera->zoomFocalLength(float(steps) * 0.5f);
    } else if (modifiers == (kCtrl | kAlt)) {
        float twist = camera->twist() + float(steps);
        // One correction is enough while a single event turns less than a full circle: 359 + 2 =
        // 361 becomes 1, and 1 - 2 = -1 becomes 359.
        if (twist > 360.0f)
            twist -= 360.0f;
        else if (twist < 0.0f)
            twist += 360.0f;
        camera->setTwist(twist);
    } else if (modifiers == 0) {
        if (VContextServices::current().configuration().reverseScrollingCameraDistance)
            delta = -delta;
        const float d = camera->distance();
        // A factor keeps the step proportional to the distance, and dividing on the way back
        // cancels it: delta 120 takes a distance of 100 to 112, and delta -120 takes 112 back to
        // 100. The raw delta is used, so movements below one step count here.
        const float factor = 1.0f + float(std::abs(delta)) * 0.001f;
        camera->setDistance(delta >= 0 ? d * factor : d / factor, false);
    } else {
        return;
    }
    restartPoll(10, true);
}

void VRealtimeImage::panGesture(QPanGesture* gesture)
{
    VCameraContext* camera = context->camera();
    // A move in progress keeps the camera still under its gizmo.
    const VMoveTool* move = context->moveTool();
    if (!gesture || !camera || mode != 0 || camera->isLocked() || (move && move->mode() != VMoveTool::Idle))
        return;
    const QPointF delta = gesture->delta();
    if (delta.isNull())
        return;
    // Each gesture delta is played as a short drag of its own, from (0, 0) to the delta. That is
    // why a running navigation, with mode not 0, has to be ruled out above.
    camera->beginInteraction(0, 0);
    camera->applyMouseMove(int(delta.x()), int(delta.y()), CameraPan);
    camera->endInteraction();
}

namespace
{
// Lens and twist when the pinch began; one view pinches at a time.
struct PinchStart {
    bool set = false;
    float focalLength = 0.0f;
    float twist = 0.0f;
} pinchStart;
} // namespace

void VRealtimeImage::pinchGesture(QPinchGesture* gesture)
{
    VCameraContext* camera = context->camera();
    if (!gesture || !camera || camera->isLocked())
        return;
    const QPinchGesture::ChangeFlags changes = gesture->changeFlags();
    const bool rotation = changes & QPinchGesture::RotationAngleChanged;
    const bool scale = changes & QPinchGesture::ScaleFactorChanged;
    if (rotation || scale) {
        // Taken once, at the first change, and dropped when the gesture finishes, so results are
        // worked out from the starting lens and twist and not from values this function has
        // already changed.
        if (!pinchStart.set) {
            pinchStart = {true, camera->focalLength(), camera->twist()};
        }
        if (rotation) {
            // The factor is 1/15 and the cast drops the fraction, so the twist moves in notches of
            // 15 degrees: an angle of 40 gives 2.67, then 2, and a twist 30 degrees from the
            // start. Below 15 degrees the twist is not touched.
            const int notches = int(gesture->rotationAngle() * 0.06666667);
            if (notches != 0)
                camera->setTwist(pinchStart.twist + 15.0f * float(notches));
        }
        // The lower bound keeps the focal length above zero however far the fingers close.
        if (scale)
            camera->setFocalLength(std::max(pinchStart.focalLength * float(gesture->scaleFactor()), 0.001f));
        restartPoll(5, false);
    }
    if (gesture->state() == Qt::GestureFinished)
        pinchStart.set = false;
}

// Input is dropped while there is no realtime API, while the application is quitting and while the
// camera is locked.
void VRealtimeImage::space_navigator_input(double rotX, double rotY, double rotZ, double transX,
                                           double transY, double transZ)
{
    VCameraContext* camera = context->camera();
    if (!context->realtimeApi() || context->quitting() || !camera || camera->isLocked())
        return;
    camera->applySpaceMouseInput(float(rotX), float(rotY), float(rotZ), float(transX), float(transY),
                                 float(transZ));
    restartPoll(5, false);
}

void VRealtimeImage::space_navigator_fit()
{
    if (VCameraContext* camera = context->camera())
        camera->resetToLastActive();
}

// Flips the sign of the Y and Z rotation and of the X translation, then shares the path above: (1,
// 2, 3, 4, 5, 6) is passed on as (1, -2, -3, -4, 5, 6).
void VRealtimeImage::onRotationTranslation(float rotX, float rotY, float rotZ, float transX, float transY,
                                           float transZ)
{
    space_navigator_input(rotX, -rotY, -rotZ, -transX, transY, transZ);
}

void VRealtimeImage::onAbsoluteView(float posX, float posY, float posZ, float dirX, float dirY, float dirZ,
                                    float upX, float upY, float upZ)
{
    VCameraContext* camera = context->camera();
    if (!camera)
        return;
    camera->setPosition(tvkVector(posX, posY, posZ));
    camera->setDirection(tvkVector(dirX, dirY, dirZ));
    camera->setUp(tvkVector(upX, upY, upZ));
}

// The opposite direction to onAbsoluteView: the camera's position, direction and up vector, three
// floats each, go out to every proxy.
void VRealtimeImage::onCameraUpdated()
{
    VCameraContext* camera = context->camera();
    if (!camera)
        return;
    const float* p = camera->position();
    const float* d = camera->direction();
    const float* u = camera->up();
    for (VPluginCameraProxy* proxy : proxies)
        proxy->absoluteViewChanged(p[0], p[1], p[2], d[0], d[1], d[2], u[0], u[1], u[2]);
}
