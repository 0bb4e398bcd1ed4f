// The move tool's drags: mouse input turned into a translation, rotation or scale about the
// pivot, applied to the moved nodes or to the texture placement, with its undo records.
#include "VMoveTool.h"

#include "VContext.h"
#include "VMoveGizmoPicker.h"
#include "VNode.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkMaterial_texture.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <Qt>

#include <cmath>
#include <numbers>

namespace
{

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kSnapDegrees = 15.0;
// Lower bound for the size of a scale factor. applyDrag() inverts the drag matrix, and a factor of
// zero would leave it without an inverse.
constexpr double kSmallestFactor = 1e-5;

// Takes the matrix by value, so the caller's copy stays as it was.
tvkMatrix inverseOf(tvkMatrix matrix)
{
    matrix.invert();
    return matrix;
}

// This and the two tests below rely on the handles of one kind being numbered in a row, X to Z.
// The drag methods rely on it too when they subtract the X handle to get an axis index of 0, 1 or
// 2.
bool isTranslate(int handle)
{
    return handle >= VMoveTool::TranslateX && handle <= VMoveTool::TranslateZ;
}

bool isRotate(int handle)
{
    return handle >= VMoveTool::RotateX && handle <= VMoveTool::RotateZ;
}

bool isScale(int handle)
{
    return handle >= VMoveTool::ScaleX && handle <= VMoveTool::ScaleUniform;
}

// Alt alone leaves the mouse to camera navigation.
bool altOnly(int modifiers)
{
    return (modifiers & Qt::KeyboardModifierMask) == Qt::AltModifier;
}

double clampedFactor(double factor)
{
    return std::fabs(factor) > kSmallestFactor ? factor : kSmallestFactor;
}

} // namespace

// Widget pixel to image pixel, or the pixel itself when no mapping is set. The press pixel is
// stored unmapped, so code that needs image pixels maps both ends of the drag here.
QPoint VMoveTool::imagePixel(int x, int y) const
{
    return toImagePixel ? toImagePixel(QPoint(x, y)) : QPoint(x, y);
}

int VMoveTool::pick(int x, int y) const
{
    if (!gizmoPicker || currentMode != Moving)
        return NoHandle;
    // The picker counts rows from the bottom while the mouse counts from the top: in a view 600
    // high, y = 0 becomes 599 and y = 599 becomes 0.
    return gizmoPicker->pickHandle(x, viewSize[1] - y - 1);
}

// Screen motion from the press to (x, y) as world motion at the drag distance from the eye (the
// points lie on a sphere about the eye); in local axes in the press-time frame's coordinates.
bool VMoveTool::dragVector(int x, int y, double out[3]) const
{
    tvkScene_manager* scene = context->sceneManager();
    tvkRT_api* api = scene ? scene->render_api() : nullptr;
    const QPoint press = imagePixel(pressPixel[0], pressPixel[1]);
    const QPoint now = imagePixel(x, y);
    double o0[3], d0[3], o1[3], d1[3];
    if (!api || !api->primary_ray(press.x(), press.y(), o0, d0) ||
        !api->primary_ray(now.x(), now.y(), o1, d1))
        return false;
    // The same distance is used along both rays, so the result is a motion in world units: with
    // hitDistance 10, each point lies ten ray directions from its origin.
    tvkVector from{o0[0] + hitDistance * d0[0], o0[1] + hitDistance * d0[1], o0[2] + hitDistance * d0[2]};
    tvkVector to{o1[0] + hitDistance * d1[0], o1[1] + hitDistance * d1[1], o1[2] + hitDistance * d1[2]};
    if (!globalAxes) {
        // The frame saved at the press is used because applyDrag() rewrites gizmoFrame at each
        // step. Measuring against the live frame would feed the drag's own turn back into its
        // input.
        const tvkMatrix toFrame = inverseOf(pressFrame);
        from = toFrame.transform_pos(from);
        to = toFrame.transform_pos(to);
    }
    out[0] = to.x - from.x;
    out[1] = to.y - from.y;
    out[2] = to.z - from.z;
    return true;
}

// A change in the press-time frame's coordinates carried to the world (local selection moves).
tvkMatrix VMoveTool::inPressFrame(const tvkMatrix& change) const
{
    // The leftmost matrix acts first: world to frame, the change, then back to the world.
    // mousePress() leaves both outer matrices as the identity unless a selection moves in local
    // axes.
    return conjugationInverse * change * conjugation;
}

// A turn or scale about the pivot: the world pivot in global axes, the pivot in the moved
// node's (or texture's) own coordinates in local axes.
tvkMatrix VMoveTool::aboutPivot(const tvkMatrix& change) const
{
    tvkVector p{worldPivot[0], worldPivot[1], worldPivot[2]};
    if (!globalAxes)
        p = selectionMoving ? conjugationInverse.transform_pos(p)
                            : tvkVector{ownPivot[0], ownPivot[1], ownPivot[2]};
    // Pivot to the origin, change, then back, which leaves the pivot in place. With the pivot at x
    // = 2 and a scale of 3, x = 5 goes to 3, 9 and then 11, while x = 2 goes to 0, 0 and back to
    // 2.
    tvkMatrix m;
    m.translate(-p.x, -p.y, -p.z);
    m = m * change;
    m.translate(p.x, p.y, p.z);
    return selectionMoving && !globalAxes ? inPressFrame(m) : m;
}

void VMoveTool::dragTranslate(const double vector[3])
{
    const int axis = active - TranslateX;
    // For a single node, compensation is one over its shortest axis length. In local axes the move
    // is made in the node's own units: a node scaled by 2 turns 3 world units into 1.5, which its
    // matrix stretches back to 3.
    double amount = vector[axis] * compensation;
    // A texture is moved in texture space, so the world distance takes the world-to-texture scale
    // that updateTexturePivot() stored.
    if (textureMoving)
        amount *= texture.toTextureScale;
    else if (!selectionMoving && globalAxes)
        amount *= nodeWorld.largest_scale_factor();
    double move[3] = {0.0, 0.0, 0.0};
    move[axis] = amount;
    tvkMatrix m;
    m.translate(move[0], move[1], move[2]);
    dragTransform = selectionMoving && !globalAxes ? inPressFrame(m) : m;
}

// False when the step is skipped: the pointer on the pivot, or Shift-snapped angles unchanged.
bool VMoveTool::dragRotate(int x, int y, int modifiers)
{
    const int axis = active - RotateX;
    double angle = 0.0;
    if (pivotSeen) {
        // The pivot's pixel is the image's: the pointer is taken there too.
        const double px = pivotAt[0], py = pivotAt[1];
        const QPoint press = imagePixel(pressPixel[0], pressPixel[1]);
        const QPoint now = imagePixel(x, y);
        const auto onPivot = [&](const QPoint& at) {
            return std::fabs(at.x() - px) < 1e-5 && std::fabs(at.y() - py) < 1e-5;
        };
        if (onPivot(press) || onPivot(now))
            return false;
        // Angle of the pointer about the pivot at the press and now. A press 10 pixels to the
        // right of the pivot gives 0 degrees and a pointer 10 pixels below it gives 90, so the
        // turn is 90 before the facing test.
        const double a0 = std::atan2(press.y() - py, press.x() - px) * kDegreesPerRadian;
        const double a1 = std::atan2(now.y() - py, now.x() - px) * kDegreesPerRadian;
        angle = a1 - a0;
        // Pixels count y down: seen from the side the axis points to, the turn runs the other way.
        static const tvkMatrix world;
        // The rows of a frame are its axes, and the untouched identity matrix supplies the
        // world's.
        const double* axisVector = globalAxes ? world.m[axis] : pressFrame.m[axis];
        // The sign tells whether the axis points away from the eye (positive) or towards it
        // (negative). With the eye at z = 10 and the pivot at the origin, the global Z axis gives
        // -10, so the angle is negated.
        double facing = 0.0;
        for (int i = 0; i < 3; ++i)
            facing += axisVector[i] * eyeToPivotVector[i];
        if (facing < 0.0)
            angle = -angle;
    } else {
        // Without a pivot pixel there is no angle to measure, so distance stands in at half a
        // degree per pixel: 40 pixels give 20 degrees. The Y axis follows horizontal motion, the
        // other two vertical motion.
        const int vertical = y - pressPixel[1];
        const int horizontal = x - pressPixel[0];
        angle = 0.5 * (axis == 1 ? horizontal : vertical);
    }
    float next[3] = {0.0f, 0.0f, 0.0f};
    next[axis] = float(angle);
    if (modifiers & Qt::ShiftModifier) {
        // Rounds to the nearest multiple of 15: 52 becomes 45 and 53 becomes 60. The two idle axes
        // stay at zero.
        for (float& a : next)
            a = float(std::floor(a / kSnapDegrees + 0.5) * kSnapDegrees);
        // The member angles still hold the last applied step, so a pointer moving within one snap
        // interval causes no new engine update.
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && std::fabs(next[i] - angles[i]) < 1e-5f;
        if (same)
            return false;
    }
    for (int i = 0; i < 3; ++i)
        angles[i] = next[i];
    tvkMatrix turn;
    // At most one of the three angles is non-zero, so the order in which the axes are turned does
    // not matter.
    turn.rotate_deg(angles[0], angles[1], angles[2]);
    dragTransform = aboutPivot(turn);
    return true;
}

void VMoveTool::dragScale(int x, const double vector[3])
{
    double factors[3] = {1.0, 1.0, 1.0};
    if (active == ScaleUniform) {
        const double length =
            std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
        // The distance dragged sets the size and the side of the press pixel sets the direction: a
        // length of 2 gives a factor of 2 to the right and 0.5 to the left.
        double factor = 1.0 + 0.5 * length;
        if (x < pressPixel[0])
            factor = 1.0 / factor;
        factors[0] = factors[1] = factors[2] = factor;
    } else {
        const double c = vector[active - ScaleX];
        // Opposite drags give reciprocal factors: a component of 2 doubles the axis and -2 halves
        // it. The factor therefore never turns negative and mirrors nothing.
        double factor = 1.0 + std::fabs(0.5 * c);
        if (c < 0.0)
            factor = 1.0 / factor;
        factors[active - ScaleX] = factor;
    }
    tvkMatrix scale;
    scale.scale(clampedFactor(factors[0]), clampedFactor(factors[1]), clampedFactor(factors[2]));
    dragTransform = aboutPivot(scale);
}

// Computes the whole drag since the press, then applies it; answers whether anything was applied.
// Interactive steps come from mouseMove(), the final one from mouseRelease().
bool VMoveTool::dragTo(int x, int y, int modifiers, bool interactive)
{
    if (isRotate(active)) {
        // The release always reaches the engine, even when the snapped angles stand.
        if (!dragRotate(x, y, modifiers) && interactive)
            return false;
    } else {
        double vector[3];
        if (!dragVector(x, y, vector))
            return false;
        if (isTranslate(active))
            dragTranslate(vector);
        else if (isScale(active))
            dragScale(x, vector);
        else
            return false;
    }
    applyDrag(interactive);
    return true;
}

void VMoveTool::applyDrag(bool interactive)
{
    if (textureMoving) {
        // The placement maps towards texture space, so moving the texture one way means sending
        // coordinates through the inverse. Starting from the refreshed placement each time keeps
        // steps from piling up.
        texture.edited = texture.refreshed * inverseOf(dragTransform);
        const std::vector<tvkMaterial_texture*> records = writtenRecords();
        for (tvkMaterial_texture* record : records)
            record->placement = texture.edited;
        if (tvkMaterial_manager* materials = context->materialManager(); materials && !records.empty())
            materials->rebuild_composite();
    } else if (tvkScene_manager* scene = context->sceneManager()) {
        // dragTransform covers the drag since the press, but the engine has already received part
        // of it, so just the difference is sent. Totals of 3 and then 5 units send 3 and then 2.
        // The applied total must be updated after this line.
        const tvkMatrix increment = dragTransform * inverseOf(appliedTransform);
        appliedTransform = dragTransform;
        if (selectionMoving) {
            // The increment is in world coordinates; wrapping it in the node's saved world matrix
            // and its inverse expresses it in that node's coordinates. One increment thus moves
            // the selection as a whole.
            for (size_t i = 0; i < moved.size() && i < movedWorld.size(); ++i)
                scene->transform_node(moved[i], movedWorld[i] * increment * inverseOf(movedWorld[i]),
                                      interactive);
        } else if (!moved.empty()) {
            // A local drag was already built in the node's own coordinates and goes to the engine
            // as it is; a global one needs the same wrapping as a selection's.
            const tvkMatrix delta = globalAxes ? nodeWorld * increment * inverseOf(nodeWorld) : increment;
            scene->transform_node(moved.front(), delta, interactive);
        }
    }
    updateFrame(frameSource());
    context->restartFramePoll(5, false);
    emit gizmoChanged();
}

bool VMoveTool::placeTextureAt(int x, int y)
{
    tvkMaterial_manager* materials = context->materialManager();
    if (!materials)
        return false;
    const QPoint at = imagePixel(x, y);
    bool placed = false;
    // The call stands before the || so that it runs for each record. The other way round, the
    // first success would skip the records after it.
    for (tvkMaterial_texture* record : writtenRecords())
        placed = materials->place_texture_at_pixel(record, at.x(), at.y()) || placed;
    materials->rebuild_composite();
    return placed;
}

// The state before this drag: one record per moved node (a selection's as one group).
void VMoveTool::pushUndoRecords()
{
    // Cleared even when no record is written, as for a texture, because mouseRelease() reads it to
    // learn whether the drag ever moved.
    undoPending = false;
    VUndo* undo = context->undo();
    if (!undo || textureMoving)
        return;
    VUndoStack* stack = undo->undoStack();
    const int before = stack->size();
    // If our last push left 5 entries and 5 are found now, the count of own records goes on; any
    // other size starts it again from zero.
    if (before != stackAfterOwn)
        ownRecords = 0; // someone else's step lies on top of ours
    if (selectionMoving)
        undo->beginGroup();
    // These matrices were read at the press, so the records hold the placement before the drag
    // even though they are pushed at the first move.
    for (const SavedPlacement& placement : dragStart) {
        VUndo_elem* element = undo->push(UndoMoveModel, -1, nullptr);
        element->node = placement.node;
        element->matrix = placement.world;
        element->localMatrix = placement.local;
    }
    if (selectionMoving)
        undo->endGroup();
    ownRecords += stack->size() - before;
    stackAfterOwn = stack->size();
}

bool VMoveTool::mousePress(int x, int y, int, int modifiers)
{
    if (currentMode == Idle || altOnly(modifiers))
        return false;
    if (currentMode == TexturePosition && textureMoving) {
        // Texture positioning has no handle to pick: the press itself places the texture, and a
        // drag starts if at least one record could be placed.
        active = placeTextureAt(x, y) ? TextureDrag : NoHandle;
        return active != NoHandle;
    }
    refresh();
    active = pick(x, y);
    pressPixel[0] = x;
    pressPixel[1] = y;
    if (active == NoHandle)
        return false;
    context->setCameraMoving(true);
    // The undo step waits for the first real move, so a plain click on a handle leaves nothing on
    // the stack.
    undoPending = true;
    pressFrame = gizmoFrame;
    conjugation = tvkMatrix();
    conjugationInverse = tvkMatrix();
    // Only this case builds its change in frame coordinates and needs it carried to the world. The
    // matrices stay fixed for the whole drag, so successive totals remain comparable.
    if (selectionMoving && !globalAxes) {
        conjugation = gizmoFrame;
        conjugationInverse = inverseOf(gizmoFrame);
    }
    dragStart.clear();
    if (tvkScene_manager* scene = context->sceneManager())
        for (VNode* node : moved) {
            SavedPlacement placement{node, tvkMatrix(), tvkMatrix()};
            scene->node_matrices(node, placement.world, placement.local);
            dragStart.push_back(placement);
        }
    context->restartFramePoll(5, false);
    emit gizmoChanged();
    return true;
}

bool VMoveTool::mouseMove(int x, int y, int, int modifiers)
{
    // Hover is tracked just between drags; during one, the active handle keeps its role wherever
    // the pointer goes.
    if (active == NoHandle) {
        const int under = pick(x, y);
        if (under != hovered) {
            hovered = under;
            context->restartFramePoll(5, false);
            emit gizmoChanged();
        }
    }
    // Alt in combination with other modifiers also stops a drag step here, whereas press and
    // release give way to Alt alone.
    if ((modifiers & Qt::AltModifier) || active == NoHandle || currentMode == Idle)
        return false;
    if (currentMode == TexturePosition && textureMoving) {
        placeTextureAt(x, y);
        return true;
    }
    // A drag that has not left its press pixel records nothing and changes nothing.
    if (undoPending && x == pressPixel[0] && y == pressPixel[1])
        return true;
    if (undoPending)
        pushUndoRecords();
    context->setCameraMoving(true);
    // After a translation the pivot is read again from the moved nodes. A rotation or scale keeps
    // its pivot, and updatePivot() would also zero the angles that the snap test compares with. It
    // resets dragTransform too, but appliedTransform keeps the total for the next increment.
    if (currentMode == Moving && dragTo(x, y, modifiers, true) && isTranslate(active))
        updatePivot();
    return true;
}

bool VMoveTool::mouseRelease(int x, int y, int, int modifiers)
{
    context->setCameraMoving(false);
    if (currentMode == TexturePosition && active != NoHandle) {
        active = NoHandle;
        return true;
    }
    if (active == NoHandle || currentMode == Idle || altOnly(modifiers))
        return false;
    // Must be read before the flag is cleared on the next line: a flag still pending means the
    // pointer never left the press pixel, and then no final step is sent.
    const bool dragged = !undoPending;
    undoPending = false;
    if (currentMode == Moving && dragged)
        dragTo(x, y, modifiers, false);
    refresh();
    active = NoHandle;
    emit gizmoChanged();
    return true;
}
