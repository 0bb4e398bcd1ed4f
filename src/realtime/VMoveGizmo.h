// The OpenGL side of the move tool: the handles compiled into display lists, drawn around the
// pivot at a constant size on screen, coloured by hover and drag, and picked in OpenGL
// selection mode. The view installs it on the move tool as its picker.
#pragma once
#include "VMoveGizmoPicker.h"

#include <functional>

class QOpenGLContext;
class VMoveTool;

class VMoveGizmo : public VMoveGizmoPicker
{
  public:
    explicit VMoveGizmo(VMoveTool* tool);
    ~VMoveGizmo() override;

    // Compiles the arrow and ring lists; the view's GL context is current.
    void initGL();
    // Draws the gizmo into the current context (pick false, returns 0; the framebuffer has
    // `pixelRatio` pixels to a view pixel), or returns the handle under view pixel (x, y) with
    // y counted from the bottom; nothing outside a move.
    int drawGizmo(bool pick, int x, int y, double pixelRatio = 1.0);
    int pickHandle(int x, int yFromBottom) override;
    // How a pick outside painting gets the view's context: made current before, released after.
    void setContextAccess(std::function<bool()> makeCurrent, std::function<void()> doneCurrent);

    // One gizmo unit in pixels on screen.
    static constexpr double kPixelsPerUnit = 80.0;

  private:
    void buildLists();
    void drawScaleHandles();
    void drawTranslateHandles();
    void drawRotateHandles();
    void drawGuide();
    void setColour(int handle, const float colour[3]) const;
    static void turnToAxis(int axis);

    VMoveTool* tool;
    QOpenGLContext* listContext = nullptr;
    unsigned arrowList = 0;
    unsigned ringList = 0;
    unsigned scaleList = 0;
    std::function<bool()> makeCurrent;
    std::function<void()> doneCurrent;
};
