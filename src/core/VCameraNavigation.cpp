// Navigation of VCameraContext: orbit and frame derived from each other, mouse drags, the 3D
// mouse, distance, look-at, fit, standard views and the lens.
#include "VCameraContext.h"

#include "VContext.h"
#include "VNode.h"
#include "VUndo.h"

#include "tvkRT_api.h"
#include "tvkRT_pick.h"
#include "runtime/tvk_messages.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr float kPi = 3.14159265358979f;
// Turntable stepping stops this far short of the poles (and of the horizon above ground).
constexpr float kPoleMargin = 0.0031415928f;
// The frame and the orbit treat y as up and y = 0 as the ground; inclination, the ground tests and
// the yaw of a tumble all depend on it.
const tvkVector kWorldUp{0.0, 1.0, 0.0};

// The right vector of a view direction; a view straight up or down takes the x axis.
tvkVector rightOf(const tvkVector& direction)
{
    // Of the direction only its angle to y matters. The cross product vanishes when the two are
    // parallel, and normalizing a zero vector would spoil every axis built from it, hence the
    // second try. Looking along (0, 0, 1) gives (-1, 0, 0); looking straight down gives (0, 0, 1).
    tvkVector right = cross(direction, kWorldUp);
    if (right.length_squared() <= 1e-10)
        right = cross(direction, tvkVector(1.0, 0.0, 0.0));
    return right.normalized();
}

tvkVector recordVector(const float v[3])
{
    return {v[0], v[1], v[2]};
}

void storeFloats(float out[3], const tvkVector& v)
{
    out[0] = float(v.x);
    out[1] = float(v.y);
    out[2] = float(v.z);
}

// Adds or takes off one turn at most, so it brings an angle into -180 to 180 only when that angle
// lies within -540 to 540: 270 becomes -90. Both -180 and 180 are left as they are.
double wrapDegrees(double angle)
{
    if (angle < -180.0)
        angle += 360.0;
    else if (angle > 180.0)
        angle -= 360.0;
    return angle;
}

} // namespace

// Takes the world position of the camera minus the point that lies distanceValue behind the
// look-at point, and splits the difference along the camera's axes. With the look-at point at the
// origin, distance 5 and direction (0, 0, 1), the orbit position is (0, 0, -5); a camera at (1, 0,
// -5) then yields (-1, 0, 0), since right is -x. It also refreshes frameRight, which is why it
// cannot be const.
tvkVector VCameraContext::panOffset()
{
    const tvkMatrix m = viewMatrix();
    const tvkVector p = m.transform_pos(framePosition);
    const tvkVector d = m.transform_dir(frameDirection);
    // Built without the twist, so the offset is measured on the same untwisted axes on which
    // updateFromOrbit adds it back.
    frameRight = rightOf(frameDirection);
    const tvkVector r = m.transform_dir(frameRight).normalized();
    const tvkVector dn = d.normalized();
    const tvkVector u = cross(r, d).normalized();
    const tvkVector offset = p - (lookAtPoint - double(distanceValue) * dn);
    return {dot(offset, r), dot(offset, dn), dot(offset, u)};
}

// Rebuilds the frame from look-at point, distance and angles. The frame is in world coordinates
// afterwards, so both matrices must be the identity or the old navigation would be applied a
// second time.
void VCameraContext::updateFromOrbit()
{
    // Has to come first: it reads the old frame through base and pending, which the next lines
    // clear.
    const tvkVector offset = panOffset();
    base.make_identity();
    pending.make_identity();

    const double azimuth = azimuthDegrees * kRadiansPerDegree;
    const double inclination = inclinationDegrees * kRadiansPerDegree;
    // Azimuth 0 looks along +x and azimuth 90 along +z. A positive inclination looks down: 30
    // degrees gives y = -0.5. deriveOrbit inverts exactly these formulas, so the two must change
    // together.
    frameDirection = {std::cos(azimuth) * std::cos(inclination), -std::sin(inclination),
                      std::sin(azimuth) * std::cos(inclination)};
    framePosition = lookAtPoint - double(distanceValue) * frameDirection;
    frameRight = rightOf(frameDirection);
    frameUp = cross(frameRight, frameDirection).normalized();
    // The pan offset survives.
    framePosition += offset.x * frameRight + offset.y * frameDirection + offset.z * frameUp;

    // The 90 degrees make a twist of 0 leave up alone (cos 0, sin 1). A twist of 90 turns up into
    // minus right. It comes after the pan offset is added, because that offset belongs to the
    // untwisted axes.
    const double a = (twistDegrees + 90.0) * kRadiansPerDegree;
    frameUp = (std::cos(a) * frameRight + std::sin(a) * frameUp).normalized();
}

// Reads the angles and the distance back from the current record, the reverse of updateFromOrbit.
// The record's direction must have unit length, since its y goes straight into asin.
void VCameraContext::deriveOrbit()
{
    const tvkVector d = recordVector(current->direction);
    tvkVector v = recordVector(current->position) - lookAtPoint;
    // An orthographic camera takes its full distance from the look-at point and is treated as if
    // it sat on the view axis, so a sideways offset does not shorten the distance computed further
    // down.
    if (current->orthographic) {
        distanceValue = float(v.length());
        v = -d * double(distanceValue);
    }

    // At the poles the inclination stops at 89.99 degrees, which leaves cos(inclination) above
    // zero, so the direction rebuilt from the angles still has a heading.
    if (std::fabs(d.y) < 1.0)
        inclinationDegrees = float(std::asin(-d.y) * kRadiansToDegrees);
    else
        inclinationDegrees = d.y < 0.0 ? 89.99f : -89.99f;

    const double previous = azimuthDegrees;
    // atan2 plus 180 runs from 0 to 360 and is wrapped next. Direction (0, 0, 1) gives -90 + 180 =
    // 90, as updateFromOrbit expects. A vertical view has no x or z to measure, so y stands in for
    // z and the result is a fixed heading instead of noise.
    double azimuth = std::fabs(d.z) > 1e-10 || std::fabs(d.x) > 1e-10
                         ? std::atan2(-d.z, -d.x) * kRadiansToDegrees + 180.0
                         : std::atan2(-d.y, -d.x) * kRadiansToDegrees + 180.0;
    azimuth = wrapDegrees(azimuth);
    // Continuous across the seam, so a turn past 180 degrees does not jump back.
    if (previous < -179.9 && azimuth > 179.9)
        azimuth -= 360.0;
    else if (previous > 179.9 && azimuth < -179.9)
        azimuth += 360.0;
    // May lie slightly outside -180 to 180: after -179.95, a new reading of 179.95 is stored as
    // -180.05.
    azimuthDegrees = float(azimuth);

    // Only the part along the view counts as distance, so a panned camera keeps its orbit
    // distance. The value is negative when the look-at point is behind the camera. A camera
    // sitting on the look-at point keeps the previous distance.
    if (v.length_squared() > 1e-10) {
        distanceValue = float(-dot(v, d));
        current->distance = distanceValue;
    }

    // A twist already set is kept; it is measured from the record only while it is practically
    // zero. Code that rolls the camera by other means therefore clears twistDegrees first, as
    // applySpaceMouseInput does.
    if (std::fabs(twistDegrees) < 1e-5f) {
        const tvkVector dn = d.normalized();
        const tvkVector un = recordVector(current->up).normalized();
        const tvkVector r = cross(dn, kWorldUp);
        if (r.length_squared() > 1e-10) {
            const tvkVector rn = r.normalized();
            // Up without its part along the view, then measured against the level right and the
            // level up. An upright camera gives x = 0, y = 1, hence 90 - 90 = 0; up pointing along
            // minus right gives 180 - 90 = 90, the same sense as in updateFromOrbit.
            const tvkVector upright = un - dot(un, dn) * dn;
            const double x = dot(upright, rn);
            const double y = dot(upright, cross(rn, dn));
            if (std::fabs(x) > 1e-5 || std::fabs(y) > 1e-5) {
                const double candidate = std::atan2(y, x) * kRadiansToDegrees - 90.0;
                // An upside-down camera comes out as -180 and is not taken as a twist.
                if (std::fabs(candidate - twistDegrees) <= 90.0)
                    twistDegrees = float(candidate);
            }
        } else {
            twistDegrees = 0.0f;
        }
    }
    twistDegrees = float(wrapDegrees(twistDegrees));
}

// ---- mouse drags ----

void VCameraContext::beginInteraction(int x, int y)
{
    if (navigationRefused())
        return;
    // Paired with the setCameraMoving(false) in endInteraction.
    context->setCameraMoving(true);
    dragging = true;
    firstMove = true;
    dragStartX = x;
    dragStartY = y;
    // Stepping adds its whole steps to this angle and clamps the sum, so it must stay the value at
    // the press, not the current one.
    dragStartInclination = float(inclinationDegrees * kRadiansPerDegree);
    pending.make_identity();
    // Requested before any move has touched pending, so the step belongs to the camera as it was
    // before the drag.
    if (navigation.undoCameraMovements)
        pushCameraUndo(UndoCamera);
}

void VCameraContext::endInteraction()
{
    if (navigationRefused())
        return;
    // Folds the drag into base. The product base * pending is the same before and after, so the
    // picture does not jump. A click without movement leaves pending at the identity and applies
    // nothing.
    if (dragging && !pending.is_identity()) {
        base = base * pending;
        pending.make_identity();
        applyCamera(true);
    }
    dragging = false;
    firstMove = false;
    context->setCameraMoving(false);
}

void VCameraContext::applyMouseMove(int x, int y, int mode)
{
    if (navigationRefused() || !dragging)
        return;
    if (firstMove) {
        // A first move far from the press starts the drag there instead.
        if (std::abs(x - dragStartX) > 32 || std::abs(y - dragStartY) > 32) {
            dragStartX = x;
            dragStartY = y;
        }
        // Zoom computes each focal length from this start value, so moves do not compound. It is
        // taken once, on the first move of the drag.
        if (mode == CameraZoom)
            dragStartFocalLength = focalLength();
        firstMove = false;
    }

    const int dx = x - dragStartX;
    // Pan values grow with the distance, so the same mouse travel shifts a near and a far subject
    // about equally on screen. Screen y runs downwards, hence the swapped difference for panY.
    const float panX = float(dx) * panFactorX * distanceValue;
    const float panY = float(dragStartY - y) * panFactorY * distanceValue;
    const double t = std::tan(fieldOfViewDegrees * 0.5 * kRadiansPerDegree);
    float pitch = float(y - dragStartY) * rotateFactorY;
    float yaw = float(dx) * rotateFactorX;

    // With stepping on, only tumbling is possible, and it moves in whole steps of the turntable
    // grid.
    if (steppingEnabled) {
        if (mode != CameraTumble)
            return;
        const float range = stayAboveGroundOn ? kPi / 2.0f : kPi;
        // The cast truncates towards zero, so a small drag stays at the starting view. With a
        // range of pi and 10 vertical frames, a pitch of 0.1 gives 1.27 and therefore one step,
        // while 0.05 gives none.
        const int verticalSteps = int(pitch * 4.0f / range * float(verticalFrames));
        const float stepAngle = range * verticalStep;
        const float inclination = dragStartInclination + float(verticalSteps) * stepAngle;
        pitch = float(verticalSteps) * stepAngle;
        // Each limit sets pitch so that start plus pitch ends just inside the bound. From a start
        // of 1.5 radians the largest pitch is 1.5708 - 1.5 - 0.0031 = 0.0677.
        if (inclination > kPi / 2.0f)
            pitch = kPi / 2.0f - dragStartInclination - kPoleMargin;
        else if (stayAboveGroundOn && inclination < 0.0f)
            pitch = kPoleMargin - dragStartInclination;
        else if (inclination < -kPi / 2.0f)
            pitch = kPoleMargin - (dragStartInclination + kPi / 2.0f);
        // Same rule over a full turn: with 36 horizontal frames, a yaw of 0.1 gives 2.29 and
        // therefore two steps.
        yaw = float(int(yaw * 4.0f / (2.0f * kPi) * float(horizontalFrames))) * (2.0f * kPi * horizontalStep);
    }

    // The drag is rebuilt from its start, so only the committed navigation counts here.
    const tvkVector d = base.transform_dir(frameDirection).normalized();
    const tvkVector r = base.transform_dir(frameRight).normalized();
    const tvkVector u = cross(r, d);
    tvkVector twistedRight = r;
    tvkVector twistedUp = u;
    if (twistDegrees > 0.0f) {
        const double a = (twistDegrees + 90.0) * kRadiansPerDegree;
        // With a equal to twist plus 90, this is a plain rotation of the right and up pair: at 90
        // degrees right becomes u and up becomes minus r, which matches the twisted up of
        // updateFromOrbit.
        twistedRight = std::sin(a) * r - std::cos(a) * u;
        twistedUp = std::cos(a) * r + std::sin(a) * u;
    }

    tvkMatrix q;
    const auto pan = [&] {
        q.translate(-(double(panX) * t) * twistedRight - (double(panY) * t) * twistedUp);
    };
    switch (mode) {
    case CameraTumble:
        // Rotations act about the origin, so the look-at point is moved there and back. Pitch
        // comes before yaw, and yaw turns about the world's y axis, which keeps the horizon level.
        q.translate(-lookAtPoint);
        q.rotate_around_axis(-pitch, twistedRight);
        q.rotate_around_axis(-yaw, kWorldUp);
        q.translate(lookAtPoint);
        break;
    case CameraPan:
        pan();
        break;
    case CameraDolly:
        // Travel too small to dolly goes through the pan branch.
        if (std::fabs(panX) > 1e-4f || std::fabs(panY) > 0.001f)
            q.translate(d * double(panX - panY));
        else
            pan();
        break;
    case CameraZoom:
        // Changes the lens and the distance instead of pending. Starting at 50 mm, panX * t = 1
        // gives 55 mm, and the result stays between 5 and 500. The distance change inside is
        // forced, since setDistance otherwise refuses during a drag.
        setFocalLengthKeepFraming(
            std::clamp(float(dragStartFocalLength * (1.0 + 0.1 * panX * t)), 5.0f, 500.0f));
        modified = true;
        applyCamera(true);
        return;
    default:
        tvk_warning("Unknown camera mode %d\n", mode);
        modified = true;
        applyCamera(true);
        return;
    }

    // Tests where the camera would land before accepting the move. If that is at or below the
    // ground, pending keeps the last accepted move and the camera stops there, while the drag
    // itself goes on.
    const tvkVector moved = (base * q).transform_pos(framePosition);
    if (!(stayAboveGroundOn && moved.y <= 0.0))
        pending = q;
    modified = true;
    applyCamera(true);
}

// ---- 3D mouse ----

void VCameraContext::applySpaceMouseInput(float rotX, float rotY, float rotZ, float transX, float transY,
                                          float transZ)
{
    if (navigationRefused())
        return;
    float values[6];
    // In model mode the input moves the object, in camera mode the viewer, so the signs are
    // opposite throughout.
    if (navigation.spaceNavigatorModelMode) {
        const float model[6] = {rotX, rotY, rotZ, -transX, transY, -transZ};
        std::copy_n(model, 6, values);
    } else {
        const float camera[6] = {-rotX, -rotY, -rotZ, transX, -transY, transZ};
        std::copy_n(camera, 6, values);
    }
    const float sensitivity = navigation.spaceNavigatorSensitivity;
    // The cube gives fine control at low settings: sensitivity 0.5 yields a speed of 0.5875 and 1
    // yields 4. The added 0.1 keeps the device working at 0.
    const float speed = sensitivity * sensitivity * sensitivity * 3.9f + 0.1f;
    for (int i = 0; i < 3; ++i) {
        values[i] *= 0.8f * speed;
        values[i + 3] *= 10.0f * speed;
    }
    values[1] = -values[1];
    // Keeps the strongest of the six axes and silences the rest. The comparison follows the
    // scaling, so a translation weighs 12.5 times as much as an equal rotation input; on a tie the
    // earlier axis wins.
    if (navigation.spaceNavigatorMajorAxis) {
        int major = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::fabs(values[i]) > std::fabs(values[major]))
                major = i;
        }
        for (int i = 0; i < 6; ++i) {
            if (i != major)
                values[i] = 0.0f;
        }
    }

    const double t = std::tan(fieldOfViewDegrees * 0.5 * kRadiansPerDegree);
    // Sideways motion follows both distance and lens, so it keeps its pace on screen; the motion
    // along the view in c follows the distance alone.
    const double a = values[3] * 10.0 * panFactorX * distanceValue * 8.0 * t;
    const double b = values[4] * 10.0 * panFactorY * distanceValue * 8.0 * t;
    const double c = values[5] * 10.0 * panFactorX * distanceValue * 2.0 * M_PI;

    // Taken from base only, because the result is appended to base and not to pending.
    const tvkVector d = base.transform_dir(frameDirection).normalized();
    const tvkVector r = base.transform_dir(frameRight).normalized();
    const tvkVector u = cross(r, d);
    const tvkVector p = base.transform_pos(framePosition);

    tvkMatrix q;
    q.translate(-lookAtPoint);
    q.rotate_around_axis(-0.1 * values[0], r);
    // Yaw turns about the camera's own up and not about the world's y as in a mouse tumble, so the
    // horizon may tilt.
    q.rotate_around_axis(0.1 * values[1], u);
    q.translate(lookAtPoint);
    const double roll = 0.1 * values[2];
    // Roll has a dead zone: 0.05 turns the camera by 0.04, and anything up to 0.01 by nothing. It
    // turns about the camera position, so the viewpoint stays put. Clearing the twist lets
    // deriveOrbit measure it anew from the up vector.
    if (std::fabs(roll) > 0.01) {
        twistDegrees = 0.0f;
        q.translate(-p);
        const double angle = std::fabs(roll) - 0.01;
        q.rotate_around_axis(roll > 0.0 ? -angle : angle, d);
        q.translate(p);
    }
    q.translate(c * d + a * r + b * u);

    tvkMatrix change;
    // Identity minus q measures how much the input turns the view. Input that neither turns nor
    // shifts it noticeably returns here, before the camera is marked as modified.
    change -= q;
    const tvkVector translation{q.m[3][0], q.m[3][1], q.m[3][2]};
    if (change.largest_scale_factor() < 1e-5 && translation.length_squared() < 1e-5)
        return;

    const tvkVector moved = (base * q).transform_pos(framePosition);
    if (!(stayAboveGroundOn && moved.y <= 0.0))
        base = base * q;
    modified = true;
    applyCamera(true);
}

// ---- distance, look-at, fit and views ----

void VCameraContext::moveAlongView(float target)
{
    const tvkMatrix m = viewMatrix();
    const tvkVector p = m.transform_pos(framePosition);
    const tvkVector dn = m.transform_dir(frameDirection).normalized();
    framePosition = inverseViewMatrix().transform_pos(p + dn * double(distanceValue - target));
    distanceValue = target;
    modified = true;
    applyCamera(true);
}

void VCameraContext::setDistance(float target, bool force)
{
    // A distance near zero would put the camera on the look-at point, where no orbit can be
    // derived.
    if ((dragging && !force) || target <= 1e-5f)
        return;
    moveAlongView(target);
}

// Moves the camera with the point: direction and distance stay, and any pan offset is dropped. Use
// setLookAtPoint to change the orbit centre without moving the frame.
void VCameraContext::setLookAt(double x, double y, double z)
{
    lookAtPoint = {x, y, z};
    storeFloats(current->lookAt, lookAtPoint);
    current->hasLookAt = 1;
    const tvkMatrix m = viewMatrix();
    const tvkVector dn = m.transform_dir(frameDirection).normalized();
    framePosition = inverseViewMatrix().transform_pos(lookAtPoint - dn * double(distanceValue));
    modified = true;
    applyCamera(true);
}

// Leaves the frame where it is and does not mark the camera as modified.
void VCameraContext::setLookAtPoint(double x, double y, double z)
{
    lookAtPoint = {x, y, z};
    applyCamera(true);
}

void VCameraContext::pickLookAt(int pixelX, int pixelY)
{
    tvkRT_api* api = context->realtimeApi();
    tvkRT_pick hit;
    if (api && api->pick(pixelX, pixelY, &hit))
        setLookAt(hit.position[0], hit.position[1], hit.position[2]);
}

void VCameraContext::lookAtObject(const VNode* node)
{
    double low[3] = {1e20, 1e20, 1e20};
    double high[3] = {-1e20, -1e20, -1e20};
    if (!node || !node->bounds(low, high))
        return;
    setLookAt((low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0, (low[2] + high[2]) / 2.0);
}

void VCameraContext::pickFocusDistance(int pixelX, int pixelY)
{
    tvkRT_api* api = context->realtimeApi();
    tvkRT_pick hit;
    if (api && api->pick(pixelX, pixelY, &hit)) {
        focusDistanceValue = float(hit.distance);
        modified = true;
        applyCamera(true);
    }
}

void VCameraContext::fitBox(const double min[3], const double max[3], bool push)
{
    const tvkVector low{min[0], min[1], min[2]};
    const tvkVector high{max[0], max[1], max[2]};
    const tvkVector centre = (low + high) * 0.5;
    setLookAt(centre.x, centre.y, centre.z);
    if (!dragging) {
        // The distance at which the box's full diagonal equals half the frame, so the box fills
        // about half of it. A 2 x 2 x 2 box has a diagonal of 3.46; at 45 degrees that gives 3.46
        // / 0.414 = 8.36. A box without extent keeps the old distance, and during a drag only the
        // centre changes.
        const double h = (high - low).length() / std::tan(fieldOfViewDegrees * 0.5 * kRadiansPerDegree);
        if (h > 1e-5)
            moveAlongView(float(h));
    }
    if (push) {
        if (tvkRT_api* api = context->realtimeApi())
            api->update_active_camera(current.get());
    }
}

void VCameraContext::fitBoxFromAbove(const double min[3], const double max[3])
{
    // A model's file may not say which way is up (STEP, IGES), so the view a new model is first
    // framed in cannot rely on it: a view that looks level or up would frame it from below the
    // ground it stands on. Such a view is turned to look down on it, keeping its heading.
    constexpr double kLevelDegrees = 5.0, kDownDegrees = 20.0;
    const tvkVector direction = viewMatrix().transform_dir(frameDirection).normalized();
    // True for views looking down by less than 5 degrees, that is with y above -0.087, and for
    // those looking up. Steeper views keep their direction.
    if (direction.y > -std::sin(kLevelDegrees * kRadiansPerDegree)) {
        tvkVector heading{direction.x, 0.0, direction.z};
        // Straight up: the way the top of the picture pointed.
        if (heading.length_squared() <= 1e-10) {
            const tvkVector up = viewMatrix().transform_dir(frameUp);
            heading = tvkVector(up.x, 0.0, up.z);
        }
        heading = heading.length_squared() > 1e-10 ? heading.normalized() : tvkVector(0.0, 0.0, 1.0);
        const double down = kDownDegrees * kRadiansPerDegree;
        // The world position has to go into the record as well, since resetFrame rebuilds the
        // whole frame from it.
        storeFloats(current->position, viewMatrix().transform_pos(framePosition));
        // Direction and up are perpendicular by construction: at 20 degrees, 0.94 heading - 0.34 y
        // and 0.34 heading + 0.94 y.
        storeFloats(current->direction, heading * std::cos(down) - kWorldUp * std::sin(down));
        storeFloats(current->up, heading * std::sin(down) + kWorldUp * std::cos(down));
        // Must precede fitBox, which places the camera along the frame's direction.
        resetFrame();
    }
    fitBox(min, max, true);
}

void VCameraContext::setStandardView(int side)
{
    struct View {
        tvkVector offset, direction, up;
    };
    // The order follows the side numbers, starting at 1. Top and Bottom need an up vector along z,
    // since y is their view axis.
    static const View views[6] = {
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}},  // Front
        {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}},  // Back
        {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},  // Left
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},  // Right
        {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}}, // Top
        {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}},  // Bottom
    };
    if (side < 1 || side > 6)
        return;
    double min[3];
    double max[3];
    sceneBounds(min, max);
    const tvkVector low{min[0], min[1], min[2]};
    const tvkVector high{max[0], max[1], max[2]};
    const tvkVector centre = (low + high) * 0.5;
    // One and a half scene diagonals from the centre puts the camera outside the box on any side.
    const double reach = 1.5 * (high - low).length();
    const View& view = views[side - 1];
    storeFloats(current->position, centre + view.offset * reach);
    storeFloats(current->direction, view.direction);
    storeFloats(current->up, view.up);
    modified = true;
    // The view was written into the record, so the frame must be derived from it before
    // applyCamera writes the frame back.
    resetFrame();
    applyCamera(true);
}

// ---- lens ----

void VCameraContext::zoomFocalLength(float steps)
{
    if (dragging)
        return;
    float f = focalLength();
    float step = 0.0f;
    if (f < 0.001f && steps < 0.0f) {
        f = 0.001f;
        step = 0.0005f;
    } else {
        // Positive steps shorten the focal length by a tenth each: 50 mm goes to 45 for one step
        // and to 55 for minus one. Ten steps at once would reach 0 and are ignored. Below 0.1 the
        // step is half the value.
        step = f < 0.1f ? f * 0.5f : f * 0.1f;
    }
    f -= step * steps;
    if (f > 0.001f) {
        setFieldOfViewFromFocalLength(f);
        modified = true;
        applyCamera(true);
    }
}

void VCameraContext::setFocalLengthKeepFraming(float millimetres)
{
    // Written as a negation so that NaN is refused too.
    if (!(millimetres > 0.0f))
        return; // no field of view belongs to it
    const float old = fieldOfViewDegrees;
    setFieldOfViewFromFocalLength(millimetres);
    modified = true;
    applyCamera(true);
    // The subject at the look-at point keeps its size.
    setDistance(float(std::tan(old * 0.5 * kRadiansPerDegree) * distanceValue /
                      std::tan(fieldOfViewDegrees * 0.5 * kRadiansPerDegree)),
                true);
}

// ---- direct edits ----

void VCameraContext::setPosition(const tvkVector& position)
{
    // Callers pass world coordinates; the frame is stored ahead of base and pending, so the value
    // is converted back through their inverse.
    framePosition = inverseViewMatrix().transform_pos(position);
    modified = true;
    applyCamera(true);
}

void VCameraContext::setDirection(const tvkVector& direction)
{
    frameDirection = inverseViewMatrix().transform_dir(direction);
    modified = true;
    applyCamera(true);
}

void VCameraContext::setUp(const tvkVector& up)
{
    frameUp = inverseViewMatrix().transform_dir(up);
    modified = true;
    applyCamera(true);
}

void VCameraContext::setAzimuth(float degrees)
{
    azimuthDegrees = degrees;
    modified = true;
    // Set before applyCamera: only the angle has changed so far, and the frame still shows the old
    // orbit. The same holds for the inclination and the twist below.
    orbitDirty = true;
    applyCamera(true);
}

void VCameraContext::setInclination(float degrees)
{
    inclinationDegrees = degrees;
    modified = true;
    orbitDirty = true;
    applyCamera(true);
}

void VCameraContext::setTwist(float degrees)
{
    twistDegrees = degrees;
    modified = true;
    orbitDirty = true;
    applyCamera(true);
}
