// The camera of the realtime view: the current and saved camera records, the orbit the camera
// page and the mouse work on, the lens, and the navigation state of a drag. Every change ends
// in applyCamera, which writes the record and hands it to the scene manager.
#pragma once
#include "VCameraNavigationOptions.h"
#include "VCameraRecord.h"

#include "math/tvk_matrix.h"
#include "math/tvk_vector.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class VContext;
class VNode;

// The mode of a camera drag. The left button uses the context's mode.
enum VCameraMoveMode : int {
    CameraTumble = 1, // orbit about the look-at point
    CameraPan = 2,
    CameraDolly = 3,
    CameraZoom = 4, // focal length
};

class VCameraContext : public QObject
{
    Q_OBJECT

  public:
    explicit VCameraContext(VContext* context);
    ~VCameraContext() override;

    void setNavigationOptions(const VCameraNavigationOptions& options) { navigation = options; }
    const VCameraNavigationOptions& navigationOptions() const { return navigation; }

    // ---- state ----
    const float* position() const { return current->position; }
    const float* direction() const { return current->direction; }
    const float* up() const { return current->up; }
    const float* lookAt() const { return current->lookAt; }
    const VCameraRecord& record() const { return *current; }
    float distance() const { return distanceValue; }
    float azimuth() const { return azimuthDegrees; }
    float inclination() const { return inclinationDegrees; }
    float twist() const { return twistDegrees; }
    float fieldOfView() const { return fieldOfViewDegrees; }
    float focusDistance() const { return focusDistanceValue; }
    float fStop() const { return fStopValue; }
    bool depthOfField() const { return depthOfFieldOn; }
    bool stayAboveGround() const { return stayAboveGroundOn; }
    bool isOrthographic() const { return current->orthographic != 0; }
    bool isLocked() const { return (current->flags & VCameraRecord::Locked) != 0; }
    bool isViewset() const { return (current->flags & VCameraRecord::Viewset) != 0; }
    bool isModified() const { return modified; }
    void clearModified() { modified = false; }
    // The realtime camera no longer matches the camera as saved (a new backplate, or a changed
    // environment of a viewset).
    void markModified() { modified = true; }
    bool isDragging() const { return dragging; }
    // 18 / tan(fieldOfView / 2): a 36 mm wide frame.
    float focalLength() const;
    // Null when no camera was activated since the scene was loaded.
    const char* activeCameraName() const;
    VCameraMoveMode leftButtonMode() const { return leftMode; }
    // The look-at point the camera orbits (doubles, world).
    tvkVector orbitCentre() const { return lookAtPoint; }

    // ---- setters that end in applyCamera ----
    void setFieldOfView(float degrees);     // refused during a drag
    void setFocalLength(float millimetres); // refused unless positive
    void setOrthographic(bool on);
    void setStayAboveGround(bool on);
    void setLocked(bool on);
    void setViewset(bool on);
    void setDepthOfField(bool on);
    void setFocusDistance(float value); // refused during a drag
    void setFStop(float value);
    void setCameraRecord(const VCameraRecord& record);

    // Writes the camera into the record; with notify, and once the view has shown a frame,
    // hands it to the scene manager and emits cameraUpdated().
    void applyCamera(bool notify);
    // Derives the frame, look-at point and lens anew from the record.
    void resetFrame();
    void storeView();
    void restoreView();
    void setVRStepping(bool enabled, bool stayAboveGround, int verticalFrames, int horizontalFrames);
    void setViewSize(int width, int height);

    void activateCamera(const char* name);
    void resetToLastActive();
    void notifyCameraListUpdated() { emit cameraListUpdated(); }

    // ---- navigation ----
    // The camera's displacement from its orbit position, along its right, view and up axes.
    tvkVector panOffset();
    void updateFromOrbit();
    void deriveOrbit();

    void beginInteraction(int x, int y);
    void applyMouseMove(int x, int y, int mode);
    void endInteraction();
    void applySpaceMouseInput(float rotX, float rotY, float rotZ, float transX, float transY, float transZ);

    void setDistance(float distance, bool force);
    void setLookAt(double x, double y, double z);
    void setLookAtPoint(double x, double y, double z);
    // The surface under a view pixel becomes the look-at point / the focus distance; a pixel
    // that shows no surface changes nothing.
    void pickLookAt(int pixelX, int pixelY);
    void pickFocusDistance(int pixelX, int pixelY);
    // The centre of the node's world bounds becomes the look-at point; a node without
    // geometry changes nothing.
    void lookAtObject(const VNode* node);
    void fitBox(const double min[3], const double max[3], bool push);
    // Frames a newly placed model as fitBox does, from above the ground it stands on.
    void fitBoxFromAbove(const double min[3], const double max[3]);
    // 1 Front, 2 Back, 3 Left, 4 Right, 5 Top, 6 Bottom; other values do nothing.
    void setStandardView(int side);
    void zoomFocalLength(float steps);
    void setFocalLengthKeepFraming(float millimetres); // refused unless positive

    void setPosition(const tvkVector& position);
    void setDirection(const tvkVector& direction);
    void setUp(const tvkVector& up);
    void setAzimuth(float degrees);
    void setInclination(float degrees);
    void setTwist(float degrees);

  public slots:
    void setCameraLeftButtonMode(VCameraMoveMode mode);
    void new_scene();

  signals:
    void cameraUpdated();
    void cameraListUpdated();
    void newCamera();
    void editCamera(VNode* node);
    void enableDOF(bool on);
    void cameraLeftButtonMode(VCameraMoveMode mode);
    void cameraKeepEnvironment();

  private:
    bool navigationRefused() const;
    void pushCameraUndo(int type);
    void sceneBounds(double min[3], double max[3]) const;
    bool keepFiniteCamera();
    tvkMatrix viewMatrix() const { return base * pending; }
    tvkMatrix inverseViewMatrix() const;
    void moveAlongView(float distance);
    void setFieldOfViewFromFocalLength(float millimetres);

    VContext* context;
    VCameraNavigationOptions navigation;
    std::unique_ptr<VCameraRecord> current;
    std::unique_ptr<VCameraRecord> saved;
    // The last camera applied: a move whose numbers come out not finite goes back to it.
    std::unique_ptr<VCameraRecord> lastApplied;

    tvkMatrix base;
    tvkMatrix pending;
    tvkVector framePosition;
    tvkVector frameDirection{0.0, 0.0, 1.0};
    tvkVector frameRight{-1.0, 0.0, 0.0};
    tvkVector frameUp{0.0, 1.0, 0.0};
    tvkVector lookAtPoint;

    float inclinationDegrees = 0.0f;
    float azimuthDegrees = 0.0f;
    float twistDegrees = 0.0f;
    float distanceValue = 0.0f;
    float fieldOfViewDegrees = 45.0f;
    float focusDistanceValue = 5.0f;
    float fStopValue = 1.0f;
    bool depthOfFieldOn = false;
    bool stayAboveGroundOn = false;
    bool savedStayAboveGround = false;

    bool steppingEnabled = false;
    int verticalFrames = 0;
    int horizontalFrames = 0;
    float verticalStep = 1.0f;
    float horizontalStep = 1.0f;

    bool dragging = false;
    bool firstMove = false;
    int dragStartX = 0;
    int dragStartY = 0;
    float dragStartInclination = 0.0f; // radians
    float dragStartFocalLength = 0.0f;

    int viewWidth = 1024;
    int viewHeight = 768;
    float speedFactor = 1.0f;
    float panFactorX = 0.0f;
    float panFactorY = 0.0f;
    float rotateFactorX = 0.0f;
    float rotateFactorY = 0.0f;

    bool orbitDirty = false;
    bool modified = false;
    QByteArray activeName; // null when none
    VCameraMoveMode leftMode = CameraTumble;
};

Q_DECLARE_METATYPE(VCameraMoveMode)
