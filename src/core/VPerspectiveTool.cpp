/*
 * Turns the dragging of twelve line ends into settings of the realtime camera, from a begin to a
 * done or cancel. A press picks an end or a whole line, a move shifts the stored ends, and the
 * solve after it writes angles, focal length and twist into the camera context. The steps share
 * the matched camera, the camera that was active before, the saved view and the mode, in which
 * Idle lets presses pass through. A match has to start with begin, because that is where the view
 * is saved that cancel writes back.
 */
#include "VPerspectiveTool.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VPerspectivePicker.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "configuration/VConfigurationContext.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_group_item.h"

#include <QStringList>

#include <algorithm>

namespace
{

// The lines' ends when nothing was dragged yet, and after Reset Lines.
constexpr float kDefaultPoints[VPerspectiveTool::kPoints][2] = {
    {-0.25f, 0.2f}, {0.18f, -0.05f}, {-0.1f, 0.35f}, {0.23f, 0.23f},  {0.23f, 0.32f},  {-0.07f, -0.23f},
    {0.05f, 0.4f},  {-0.3f, 0.1f},   {0.2f, 0.35f},  {0.15f, -0.17f}, {-0.22f, 0.26f}, {-0.16f, -0.25f},
};

// Alt together with Shift or Ctrl does not count, so such a press still picks a line.
bool altOnly(int modifiers)
{
    return (modifiers & Qt::KeyboardModifierMask) == Qt::AltModifier;
}

bool isLockedCamera(const VNode* node)
{
    // A node without an item or an engine camera counts as not locked.
    const tvkCamera* engineCamera = node && node->item ? node->item->camera : nullptr;
    return engineCamera && (engineCamera->flags & tvkCAMERA_LOCKED);
}

void setLegend(VContext* context, bool on)
{
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::enableCoordinateLegend, on);
}

} // namespace

VPerspectiveTool::VPerspectiveTool(VContext* owner) : context(owner)
{
    // The table is copied as one flat run of 24 floats, x and y in turn.
    std::copy(&kDefaultPoints[0][0], &kDefaultPoints[0][0] + 2 * kPoints, &points[0][0]);
    connect(context, &VContext::newScene, this, &VPerspectiveTool::new_scene);
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::apiShutdown, this, &VPerspectiveTool::new_scene);
}

void VPerspectiveTool::begin()
{
    setLegend(context, true);
    tvkScene_manager* scene = context->sceneManager();
    // Both pointers start equal; they differ later only if a camera was made for the match, which
    // is how cancel tells its two cases apart.
    camera = previousCamera = scene ? scene->active_camera() : nullptr;
    // Has to be read before the solve below, which overwrites the view.
    if (VCameraContext* cameras = context->camera()) {
        saved.twist = cameras->twist();
        saved.record = cameras->record();
        saved.modified = cameras->isModified();
    }
    if (!camera || camera->deleted || isLockedCamera(camera))
        createMatchCamera();
    // Only a camera made for the match is activated: activating the one the view already
    // shows would read its stored record back over the view, and the match would start from
    // (and Cancel return to) another picture than the one the user saw.
    if (scene && camera && camera != previousCamera)
        scene->set_active_camera(camera, true);
    // A first match has Idle as its previous mode and so starts in three-point mode.
    currentMode = previousMode == TwoPoint ? TwoPoint : ThreePoint;
    emit showPanel(currentMode == TwoPoint ? 1 : 0);
    pickedElement = 0;
    solve();
    context->restartFramePoll(5, false);
}

// The first "Perspective Camera N", N counting from the number of listed cameras + 1, that
// no engine camera is called yet.
void VPerspectiveTool::createMatchCamera()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    QStringList taken;
    if (tvkRT_api* api = context->realtimeApi())
        for (const tvkCamera* engineCamera = api->active_camera(); engineCamera;
             engineCamera = engineCamera->next)
            taken << QString::fromUtf8(engineCamera->name.c_str());
    // With two cameras listed the first try is number 3; if that name is taken, 4 follows, and so
    // on.
    qsizetype number = qsizetype(scene->camera_nodes().size()) + 1;
    QString name = QStringLiteral("%1 %2").arg(tr("Perspective Camera")).arg(number);
    while (taken.contains(name, Qt::CaseSensitive))
        name = QStringLiteral("%1 %2").arg(tr("Perspective Camera")).arg(++number);
    if (VNode* created = scene->add_camera(name.toUtf8(), false))
        camera = created;
}

void VPerspectiveTool::done()
{
    setLegend(context, false);
    // Stored before the mode goes idle, so that begin can reopen in it. Cancel ends here too, so a
    // cancelled two-point match also reopens in two-point mode.
    previousMode = currentMode;
    currentMode = Idle;
    emit panelClosed();
    emit changed();
}

void VPerspectiveTool::cancel()
{
    // If the earlier camera is gone there is nothing to return to, and the match just ends.
    if (previousCamera && !previousCamera->deleted) {
        if (camera == previousCamera) {
            // The whole record: the solves moved the camera along its view at every focal
            // length they tried, which the angles alone do not give back.
            if (VCameraContext* cameras = context->camera()) {
                cameras->setCameraRecord(saved.record);
                cameras->setTwist(saved.twist);
                // Put back last, so the flag ends as begin found it whatever the two setters do to
                // it.
                if (saved.modified)
                    cameras->markModified();
                else
                    cameras->clearModified();
            }
            context->restartFramePoll(5, false);
        } else if (tvkScene_manager* scene = context->sceneManager()) {
            // Making the camera left no undo record, so removing it leaves none either: an
            // undo must not bring back a match the user cancelled.
            if (camera)
                camera->remove(true, false);
            scene->rebuild_camera_list();
            scene->set_active_camera(previousCamera, true);
            camera = previousCamera;
        }
    }
    done();
}

void VPerspectiveTool::new_scene()
{
    currentMode = Idle;
    previousMode = Idle;
    pickedElement = 0;
    setLegend(context, false);
    // The cameras belonged to the scene that is gone.
    camera = previousCamera = nullptr;
    emit panelClosed();
}

void VPerspectiveTool::set_two_point()
{
    // Set before the solve, which reads the mode to choose between two and three vanishing points.
    currentMode = TwoPoint;
    solve();
    emit changed();
}

void VPerspectiveTool::set_three_point()
{
    currentMode = ThreePoint;
    solve();
    emit changed();
}

void VPerspectiveTool::reset_lines()
{
    std::copy(&kDefaultPoints[0][0], &kDefaultPoints[0][0] + 2 * kPoints, &points[0][0]);
    solve();
    emit changed();
}

void VPerspectiveTool::setPoint(int i, float x, float y)
{
    // An index out of range is ignored. The position is stored unclamped and without a solve or a
    // repaint; both are up to the caller.
    if (i < 0 || i >= kPoints)
        return;
    points[i][0] = x;
    points[i][1] = y;
}

void VPerspectiveTool::resize(int width, int height)
{
    // The size is kept while idle as well, since the next match takes its aspect from it.
    viewSize[0] = width;
    viewSize[1] = height;
    if (currentMode != Idle)
        solve();
}

void VPerspectiveTool::solve()
{
    if (!camera)
        return;
    const double aspect = viewSize[1] != 0 ? double(viewSize[0]) / double(viewSize[1]) : 0.0;
    const VPerspectiveSolution next = solvePoints(points, aspect, currentMode == ThreePoint, freeRotation);
    // An undefined result leaves both the last solution and the camera as they were, so dragging
    // through parallel lines does not disturb the view.
    if (!next.valid)
        return;
    solved = next;
    applySolution();
}

void VPerspectiveTool::applySolution()
{
    if (VCameraContext* cameras = context->camera()) {
        if (solved.azimuthSolved)
            cameras->setAzimuth(float(solved.azimuth));
        cameras->setInclination(float(solved.inclination));
        // Only the camera gets the clamped value: a solved 140 mm is applied as 100, while the
        // stored solution keeps 140.
        cameras->setFocalLengthKeepFraming(std::clamp(float(solved.focal), kMinFocal, kMaxFocal));
        cameras->setTwist(float(solved.twist));
    }
    context->restartFramePoll(5, false);
}

int VPerspectiveTool::pick(const QPoint& pos) const
{
    // The picker counts y from the bottom: in a view 600 high, mouse row 0 becomes 599 and row 599
    // becomes 0.
    return elementPicker ? elementPicker->pickElement(pos.x(), viewSize[1] - pos.y() - 1) : 0;
}

bool VPerspectiveTool::mouse_press(const QPoint& pos, int, int modifiers)
{
    if (currentMode == Idle || altOnly(modifiers))
        return false;
    pickedElement = pick(pos);
    if (pickedElement == 0)
        return false;
    // Only whole lines move by differences and need a starting position; an end point jumps to the
    // mouse.
    if (pickedElement >= kFirstLineName)
        lastMouse = pos;
    context->setCameraMoving(true);
    context->restartFramePoll(5, false);
    return true;
}

bool VPerspectiveTool::mouse_move(const QPoint& pos, int, int modifiers)
{
    // Any Alt combination stops the drag here, not only Alt alone. The size is checked because the
    // steps below divide by it.
    if ((modifiers & Qt::AltModifier) || pickedElement == 0 || viewSize[0] <= 0 || viewSize[1] <= 0)
        return false;
    if (pickedElement < kFirstLineName) {
        float* end = points[pickedElement - 1];
        // In a view of 800 x 600, the mouse at (600, 150) puts the end at (0.25, 0.25); y changes
        // sign because the mouse counts downwards.
        end[0] = std::clamp(float(pos.x()) / float(viewSize[0]) - 0.5f, -0.5f, 0.5f);
        end[1] = std::clamp(-(float(pos.y()) / float(viewSize[1]) - 0.5f), -0.5f, 0.5f);
    } else {
        const float dx = float(pos.x() - lastMouse.x()) / float(viewSize[0]);
        const float dy = float(pos.y() - lastMouse.y()) / float(viewSize[1]);
        move_line(pickedElement - kFirstLineName, dx, -dy);
        lastMouse = pos;
    }
    emit changed();
    solve();
    return true;
}

// Both ends move along an axis only while both stay strictly inside the view on it.
void VPerspectiveTool::move_line(int line, float dx, float dy)
{
    float* first = points[2 * line];
    float* second = points[2 * line + 1];
    const auto inside = [](float value) { return value > -0.5f && value < 0.5f; };
    // With ends at x 0.45 and 0.1, a dx of 0.06 would take the first to 0.51, so neither moves in
    // x and the line keeps its slope and length; dy is still tried.
    if (inside(first[0] + dx) && inside(second[0] + dx)) {
        first[0] += dx;
        second[0] += dx;
    }
    if (inside(first[1] + dy) && inside(second[1] + dy)) {
        first[1] += dy;
        second[1] += dy;
    }
}

bool VPerspectiveTool::mouse_release(const QPoint&, int, int modifiers)
{
    // Comes before the checks, so the moving state set by the press ends even if Alt is held or
    // the match ended during the drag.
    context->setCameraMoving(false);
    if (pickedElement == 0 || currentMode == Idle || altOnly(modifiers))
        return false;
    pickedElement = 0;
    return true;
}

void VPerspectiveTool::setImage(int width, int height, std::vector<float> pixels)
{
    // A 4 x 2 picture needs exactly 24 floats; any other amount leaves no picture at all, not the
    // previous one.
    const bool fits =
        width > 0 && height > 0 && pixels.size() == std::size_t(width) * std::size_t(height) * 3u;
    imageWidth = fits ? width : 0;
    imageHeight = fits ? height : 0;
    image = fits ? std::move(pixels) : std::vector<float>();
}
