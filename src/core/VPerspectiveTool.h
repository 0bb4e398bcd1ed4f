// The perspective matcher of the realtime view: matches the realtime camera to the
// perspective of the backplate. Today it holds the start of a match (which camera, in which
// mode, and the camera values to go back to); the line drawing, solving and its panel come
// with the realtime view's perspective panel.
#pragma once
#include <QObject>

class VContext;
class VNode;

class VPerspectiveTool : public QObject
{
    Q_OBJECT

  public:
    enum Mode : int { Idle = 0, TwoPoint = 1, ThreePoint = 2 };

    explicit VPerspectiveTool(VContext* context);

    // Starts matching on the active camera: in two-point mode when the last match ended in
    // it, else in three-point mode.
    void begin();
    int mode() const { return currentMode; }
    int lastMode() const { return previousMode; }
    VNode* matchedCamera() const { return camera; }
    float savedAzimuth() const { return saved.azimuth; }
    float savedInclination() const { return saved.inclination; }
    float savedFocalLength() const { return saved.focalLength; }
    float savedTwist() const { return saved.twist; }

  public slots:
    // Ends matching without touching the camera; the next match starts in three-point mode.
    void new_scene();

  signals:
    // The panel shows itself for the mode (0 three-point, 1 two-point).
    void showPanel(int panelMode);

  private:
    VContext* context;
    VNode* camera = nullptr;
    VNode* previousCamera = nullptr;
    int currentMode = Idle;
    int previousMode = Idle;
    struct {
        float azimuth = 0.0f;
        float inclination = 0.0f;
        float focalLength = 0.0f;
        float twist = 0.0f;
    } saved;
};
