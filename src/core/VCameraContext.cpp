/*
 * Holds the camera of the realtime view and passes changes to the scene. The view is kept as a
 * fixed frame (position, direction, up) plus a movement matrix; applyCamera combines the two into
 * the current record, adds the lens values, rejects a result that is not finite, and then hands
 * the record on and signals it. resetFrame goes the other way and makes the record the new frame.
 * Code that writes a new view into the record must therefore renew the frame before applying, or
 * the old frame overwrites it.
 */
#include "VCameraContext.h"

#include "VContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

// Undo elements and the render API copy the record byte for byte: its layout is fixed.
static_assert(sizeof(VCameraRecord) == 76);
static_assert(offsetof(VCameraRecord, fieldOfView) == 48 && offsetof(VCameraRecord, flags) == 68);
static_assert(offsetof(VCameraRecord, orthographic) == 72 && offsetof(VCameraRecord, hasLookAt) == 74);

namespace
{

constexpr double kDegreesToRadians = 0.017453292519943295;

tvkVector toVector(const float v[3])
{
    return {v[0], v[1], v[2]};
}

tvkVector toVector(const double v[3])
{
    return {v[0], v[1], v[2]};
}

void store(float out[3], const tvkVector& v)
{
    out[0] = float(v.x);
    out[1] = float(v.y);
    out[2] = float(v.z);
}

// A single NaN or infinity in one of these fields is enough to reject the record.
bool finiteCamera(const VCameraRecord& r)
{
    auto finite = [](const float* v, int n) {
        return std::all_of(v, v + n, [](float x) { return std::isfinite(x); });
    };
    return finite(r.position, 3) && finite(r.direction, 3) && finite(r.up, 3) && finite(r.lookAt, 3) &&
           std::isfinite(r.fieldOfView) && std::isfinite(r.distance) && std::isfinite(r.focalLength);
}

} // namespace

VCameraContext::VCameraContext(VContext* context)
    : QObject(nullptr), context(context), current(std::make_unique<VCameraRecord>()),
      saved(std::make_unique<VCameraRecord>()), lastApplied(std::make_unique<VCameraRecord>())
{
    // Registering the type lets the mode travel through queued signal connections.
    qRegisterMetaType<VCameraMoveMode>("VCameraMoveMode");
    current->orthographic = 0;
    // Fills the pan and rotate factors, so they are usable before a view has reported its real
    // size.
    setViewSize(1024, 768);
    connect(context, &VContext::newScene, this, &VCameraContext::new_scene);
}

VCameraContext::~VCameraContext() = default;

float VCameraContext::focalLength() const
{
    // Half the angle is used: 90 degrees gives 18 / tan(45) = 18 mm, and a narrower angle gives a
    // longer focal length.
    return float(18.0 / std::tan(fieldOfViewDegrees * 0.5 * kDegreesToRadians));
}

const char* VCameraContext::activeCameraName() const
{
    // A null name means no camera was chosen, which is kept apart from an empty one.
    return activeName.isNull() ? nullptr : activeName.constData();
}

void VCameraContext::setFieldOfViewFromFocalLength(float millimetres)
{
    // The inverse of focalLength: the factor is 2 * 180 / pi, so 18 mm gives atan(1) * 114.59 = 90
    // degrees.
    fieldOfViewDegrees = float(std::atan(18.0 / millimetres) * 114.59155902616465);
}

// ---- setters ----

void VCameraContext::setFieldOfView(float degrees)
{
    // A value that arrives during a drag is dropped, not kept for later.
    if (dragging)
        return;
    fieldOfViewDegrees = degrees;
    modified = true;
    applyCamera(true);
}

void VCameraContext::setFocalLength(float millimetres)
{
    // The negated comparison refuses NaN as well as zero and negative lengths.
    if (!(millimetres > 0.0f))
        return; // no field of view belongs to it
    setFieldOfViewFromFocalLength(millimetres);
    modified = true;
    applyCamera(true);
}

void VCameraContext::setOrthographic(bool on)
{
    current->orthographic = on ? 1 : 0;
    modified = true;
    applyCamera(true);
}

void VCameraContext::setStayAboveGround(bool on)
{
    stayAboveGroundOn = on;
    applyCamera(true);
}

void VCameraContext::setLocked(bool on)
{
    if (on)
        current->flags |= VCameraRecord::Locked;
    else
        current->flags &= ~uint32_t(VCameraRecord::Locked);
    applyCamera(true);
    if (tvkScene_manager* scene = context->sceneManager())
        scene->set_camera_locked(on);
    // applyCamera signals only after the first frame was rendered; this signal also reaches
    // listeners before that.
    emit cameraUpdated();
}

void VCameraContext::setViewset(bool on)
{
    if (on)
        current->flags |= VCameraRecord::Viewset;
    else
        current->flags &= ~uint32_t(VCameraRecord::Viewset);
    if (tvkScene_manager* scene = context->sceneManager())
        scene->set_active_camera_viewset(on);
    // The camera's own environment is in place before anyone hears of it.
    if (tvkRT_api* api = context->realtimeApi())
        api->wait_for_commands();
    applyCamera(true);
    emit cameraUpdated();
    emit cameraKeepEnvironment();
}

void VCameraContext::setDepthOfField(bool on)
{
    // Must come before the change is applied, since the undo element records the engine's camera
    // as it is at this moment.
    pushCameraUndo(UndoDepthOfField);
    depthOfFieldOn = on;
    modified = true;
    applyCamera(true);
    emit enableDOF(depthOfFieldOn);
}

void VCameraContext::setFocusDistance(float value)
{
    if (dragging)
        return;
    pushCameraUndo(UndoDepthOfField);
    focusDistanceValue = value;
    modified = true;
    applyCamera(true);
}

void VCameraContext::setFStop(float value)
{
    pushCameraUndo(UndoDepthOfField);
    fStopValue = value;
    modified = true;
    applyCamera(true);
}

void VCameraContext::setCameraRecord(const VCameraRecord& record)
{
    *current = record;
    // The twist belongs to the view being replaced. resetFrame then takes over the new record,
    // lens values included, before applyCamera writes the record again.
    twistDegrees = 0.0f;
    resetFrame();
    modified = false;
    applyCamera(true);
}

void VCameraContext::setCameraLeftButtonMode(VCameraMoveMode mode)
{
    leftMode = mode;
    emit cameraLeftButtonMode(mode);
}

// ---- apply, frame and views ----

void VCameraContext::applyCamera(bool notify)
{
    // A changed orbit has to reach the frame before the matrix is used, or the record would still
    // show the old view.
    if (orbitDirty) {
        updateFromOrbit();
        orbitDirty = false;
    }
    // The frame is not changed here; the record receives a moved copy. Applying twice with the
    // same matrix therefore does not move the camera twice.
    const tvkMatrix m = viewMatrix();
    store(current->position, m.transform_pos(framePosition));
    store(current->direction, m.transform_dir(frameDirection));
    store(current->up, m.transform_dir(frameUp));
    current->fieldOfView = fieldOfViewDegrees;
    current->depthOfField = depthOfFieldOn ? 1 : 0;
    current->fStop = fStopValue;
    current->focusDistance = focusDistanceValue;
    current->focalLength = focalLength();
    deriveOrbit();
    if (!keepFiniteCamera())
        return;

    // The record is up to date even without notification; only the hand-over and the signal wait
    // for the first rendered frame.
    if (notify && context->firstFrameRendered()) {
        if (tvkScene_manager* scene = context->sceneManager())
            scene->set_camera(*current);
        emit cameraUpdated();
    }
}

// A camera that is not finite would render black and be saved unreadable: the view stays
// where it was.
bool VCameraContext::keepFiniteCamera()
{
    // Each finite camera becomes the one to fall back on when a later one fails.
    if (finiteCamera(*current)) {
        *lastApplied = *current;
        return true;
    }
    tvk_warning("The camera was not moved: its position or direction would not be a finite number\n");
    *current = *lastApplied;
    // Without this the next apply would work from the rejected orbit again. resetFrame also drops
    // the movement that led to it.
    orbitDirty = false;
    resetFrame();
    return false;
}

void VCameraContext::resetFrame()
{
    // The record already contains the movement so far, so the matrices start from identity;
    // otherwise it would be applied a second time.
    base.make_identity();
    pending.make_identity();
    framePosition = toVector(current->position);
    frameDirection = toVector(current->direction).normalized();
    frameUp = toVector(current->up).normalized();
    frameRight = cross(frameDirection, frameUp);

    double min[3];
    double max[3];
    // The centre of the scene serves as look-at point when the camera has none; for a box from 0
    // to 10 that is (5, 5, 5).
    sceneBounds(min, max);
    lookAtPoint = current->hasLookAt
                      ? toVector(current->lookAt)
                      : tvkVector((min[0] + max[0]) * 0.5, (min[1] + max[1]) * 0.5, (min[2] + max[2]) * 0.5);
    fieldOfViewDegrees = current->fieldOfView;
    depthOfFieldOn = current->depthOfField != 0;
    fStopValue = current->fStop;
    focusDistanceValue = current->focusDistance;
    deriveOrbit();
    // With depth of field off, the record's focus distance and f-stop are replaced by fixed
    // values, which the next applyCamera writes into the record.
    if (!depthOfFieldOn) {
        focusDistanceValue = 5.0f;
        fStopValue = 1.0f;
    }
}

void VCameraContext::storeView()
{
    *saved = *current;
    // This setting is not part of the camera record, so it is saved beside it.
    savedStayAboveGround = stayAboveGroundOn;
}

void VCameraContext::restoreView()
{
    *current = *saved;
    stayAboveGroundOn = savedStayAboveGround;
    // Movement made since the view was stored must go, or it would be applied on top of the
    // restored position.
    base.make_identity();
    pending.make_identity();
    framePosition = toVector(current->position);
    frameDirection = toVector(current->direction).normalized();
    frameUp = toVector(current->up).normalized();
    frameRight = cross(frameDirection, frameUp);
    applyCamera(true);
}

void VCameraContext::setVRStepping(bool enabled, bool stayAboveGround, int vertical, int horizontal)
{
    steppingEnabled = enabled;
    stayAboveGroundOn = stayAboveGround;
    verticalFrames = vertical;
    horizontalFrames = horizontal;
    // The vertical count includes both ends: 5 frames make 4 steps of 0.25. The horizontal step
    // divides by the count itself, so 4 frames also give 0.25. Counts too small to divide by give
    // a step of 1.
    verticalStep = vertical < 2 ? 1.0f : 1.0f / float(vertical - 1);
    horizontalStep = horizontal < 1 ? 1.0f : 1.0f / float(horizontal);
}

void VCameraContext::setViewSize(int width, int height)
{
    // A view without pixels would divide by zero; it keeps one.
    viewWidth = std::max(width, 1);
    viewHeight = std::max(height, 1);
    // The factors are per pixel: at speed 1 and a width of 1000, panning gets 0.001 and rotating
    // about 0.00314, so the full width adds up to pi. They contain speedFactor, so a change of
    // speed needs another call of setViewSize.
    panFactorX = speedFactor / float(viewWidth);
    panFactorY = speedFactor / float(viewHeight);
    rotateFactorX = float(M_PI) * speedFactor / float(viewWidth);
    rotateFactorY = float(M_PI) * speedFactor / float(viewHeight);
}

// ---- cameras of the scene ----

void VCameraContext::activateCamera(const char* name)
{
    // A null name clears the active camera and reads no view, but newCamera is still emitted.
    activeName = name ? QByteArray(name) : QByteArray();
    if (tvkRT_api* api = context->realtimeApi(); api && name) {
        api->use_camera(name);
        // "Last Saved" is the view stored as "last_active".
        const char* stored = qstrcmp(name, "Last Saved") == 0 ? "last_active" : name;
        // The lookup works on a copy, so a camera that is not found leaves the current view
        // untouched.
        VCameraRecord read = *current;
        if (api->get_camera(stored, &read)) {
            *current = read;
            modified = false;
            twistDegrees = 0.0f;
            resetFrame();
            applyCamera(true);
        }
    }
    emit newCamera();
}

void VCameraContext::resetToLastActive()
{
    base.make_identity();
    pending.make_identity();
    twistDegrees = 0.0f;
    // Makes applyCamera rebuild the frame from the orbit. This view remains if the stored camera
    // looked up afterwards does not exist.
    orbitDirty = true;
    modified = false;
    applyCamera(true);
    activateCamera("last_active");
}

void VCameraContext::new_scene()
{
    modified = false;
    stayAboveGroundOn = false;
    twistDegrees = 0.0f;
    activeName = QByteArray();
    speedFactor = 1.0f;
    // The size is unchanged, but the factors must be worked out again for the reset speed.
    setViewSize(viewWidth, viewHeight);

    double min[3];
    double max[3];
    sceneBounds(min, max);

    tvkRT_api* api = context->realtimeApi();
    VCameraRecord record;
    // The stored view is tried first, then the active camera, then the one the API gives for a
    // null name, and last a camera made up here. The first two are selected in the engine by name;
    // the others have to be handed to the scene as a record.
    bool handToScene = true;
    if (api && api->get_camera("last_active", &record)) {
        api->use_camera("last_active");
        handToScene = false;
    } else if (api && api->get_camera("active", &record)) {
        api->use_camera("active");
        handToScene = false;
    } else if (!api || !api->get_camera(nullptr, &record)) {
        tvk_warning("No camera in input file?\n");
        record = VCameraRecord();
        // The made-up camera stands at the upper corner of the bounds and looks at the lower one:
        // for a box from 0 to 10 it sits at (10, 10, 10) and looks along (-0.577, -0.577, -0.577).
        store(record.position, toVector(max));
        store(record.direction, (toVector(min) - toVector(max)).normalized());
        store(record.up, tvkVector(0.0, 1.0, 0.0));
        record.fieldOfView = 30.0f;
        record.depthOfField = 0;
        record.flags = 0;
        record.hasLookAt = 0;
    }
    *current = record;
    if (handToScene) {
        // Handed over directly, because applyCamera holds the record back until a first frame was
        // rendered.
        if (tvkScene_manager* scene = context->sceneManager())
            scene->set_camera(*current);
    }

    resetFrame();
    applyCamera(true);
    distanceValue = current->distance;
    emit cameraUpdated();
}

// ---- helpers ----

bool VCameraContext::navigationRefused() const
{
    return isLocked() || context->realtimePaused() || context->finalRendering();
}

void VCameraContext::pushCameraUndo(int type)
{
    VUndo* undo = context->undo();
    if (!undo)
        return;
    VUndo_elem* element = undo->push(type, -1, nullptr);
    // The engine's active camera as it was before the change.
    if (tvkRT_api* api = context->realtimeApi())
        api->get_camera(nullptr, &element->camera);
}

void VCameraContext::sceneBounds(double min[3], double max[3]) const
{
    // The lower corner is in elements 0 to 2 and the upper one in 3 to 5. Without a scene the
    // zeros stay, giving an empty box at the origin.
    double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    tvkRT_api* api = context->realtimeApi();
    if (tvkScene* scene = api ? api->scene() : nullptr)
        tvk_info(scene, tvkINFO_BOUNDS, box);
    // A box that is not finite places nothing: the views fit the empty box at the origin.
    if (!std::all_of(std::begin(box), std::end(box), [](double v) { return std::isfinite(v); }))
        std::fill(std::begin(box), std::end(box), 0.0);
    for (int i = 0; i < 3; ++i) {
        min[i] = box[i];
        max[i] = box[i + 3];
    }
}

tvkMatrix VCameraContext::inverseViewMatrix() const
{
    // Inverts a copy; the view's own movement stays as it is.
    tvkMatrix inverse = viewMatrix();
    inverse.invert();
    return inverse;
}
