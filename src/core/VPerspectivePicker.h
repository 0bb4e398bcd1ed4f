// What the perspective matcher needs from the realtime view: which of its lines or handles
// lies under a view pixel (the view draws them with OpenGL), and a way to show the progress of
// line detection that the user can cancel. The core itself draws and shows nothing.
#pragma once
#include <QString>

class VPerspectivePicker
{
  public:
    virtual ~VPerspectivePicker() = default;
    // The element under view pixel (x, y), y counted from the bottom of the view: 1-12 an end
    // point, 13-18 a whole line, 0 nothing (or a label or detected line).
    virtual int pickElement(int x, int yFromBottom) = 0;
};

class VPerspectiveProgress
{
  public:
    virtual ~VPerspectiveProgress() = default;
    // A pass begins: its label, its cancel button's text and its last step.
    virtual void start(const QString& label, const QString& cancelText, int maximum) = 0;
    // The pass reached `value`; false once the user cancelled.
    virtual bool step(int value) = 0;
    // The pass ended (done or cancelled).
    virtual void finish() = 0;
};
