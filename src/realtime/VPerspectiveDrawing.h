// The OpenGL side of the perspective matcher: its line pairs with their end handles and, in
// three-point mode, the detected lines over the picture, drawn over the realtime frame;
// picking of a line or handle in OpenGL selection mode; and the pairs' axis letters, painted
// in the view's foreground. The view installs it on the tool as its picker.
#pragma once
#include "VPerspectivePicker.h"

#include <QPointF>

#include <functional>

class QPainter;
class VPerspectiveTool;

class VPerspectiveDrawing : public VPerspectivePicker
{
  public:
    explicit VPerspectiveDrawing(VPerspectiveTool* tool);

    // Starts the name stack; the view's GL context is current.
    void initGL();
    // Draws into the current context (picking false, returns 0; the framebuffer has
    // `pixelRatio` pixels to a view pixel), or returns the name of the element under view
    // pixel (x, y), y from the bottom: the last one drawn there wins.
    int draw(bool picking, int x, int y, double pixelRatio = 1.0);
    int pickElement(int x, int yFromBottom) override;
    // The letters z, x, y at the first end of each line, in the line's colour.
    void paintLetters(QPainter* painter) const;
    // How a pick outside painting gets the view's context: made current before, released after.
    void setContextAccess(std::function<bool()> makeCurrent, std::function<void()> doneCurrent);

    // Where the letter of line k sits, in view pixels (y down).
    QPointF letterPosition(int line) const;
    // The corners of the arrow-head handle at the first end of line k, in normalised view
    // coordinates: the apex on the end, the others 8 pixels back at +-45 degrees.
    void arrowHead(int line, double corners[3][2]) const;
    // A point of the picture (pixels, y down) in normalised view coordinates. The renderer
    // stretches the backplate over the whole view, whatever the two shapes: the picture's
    // edges are the view's.
    QPointF viewPoint(double pictureX, double pictureY) const;

  private:
    void drawLines() const;
    void drawHandles() const;
    void drawDetectedLines() const;
    int lineCount() const;

    VPerspectiveTool* tool;
    std::function<bool()> makeCurrent;
    std::function<void()> doneCurrent;
};
