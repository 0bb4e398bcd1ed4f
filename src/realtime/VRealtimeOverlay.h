// What the realtime view draws over the ray-traced frame, and the mouse routing to the tools
// that float over it. For now the move gizmo: drawn after the frame, and given the view's
// mouse events while the move panel shows.
#pragma once
#include <QObject>

#include <functional>

class VContext;
class VMoveControl;
class VMoveGizmo;

class VRealtimeOverlay : public QObject
{
    Q_OBJECT

  public:
    explicit VRealtimeOverlay(VContext* context);
    ~VRealtimeOverlay() override;

    void initGL();
    void resize(int width, int height);
    // The overlay's OpenGL layers, inside the scene's native painting.
    void draw3D();
    // The view's mouse events that no panel took; true when a tool used the event.
    bool mousePress(int x, int y, int buttons, int modifiers);
    bool mouseMove(int x, int y, int buttons, int modifiers);
    bool mouseRelease(int x, int y, int buttons, int modifiers);

    void setMovePanel(VMoveControl* panel) { movePanel = panel; }
    VMoveGizmo* gizmo() const { return moveGizmo; }
    // How a pick outside painting reaches the view's OpenGL context.
    void setContextAccess(std::function<bool()> makeCurrent, std::function<void()> doneCurrent);

  private:
    bool moveToolTakes() const;

    VContext* context;
    VMoveGizmo* moveGizmo = nullptr;
    VMoveControl* movePanel = nullptr;
    int width = 0;
    int height = 0;
};
