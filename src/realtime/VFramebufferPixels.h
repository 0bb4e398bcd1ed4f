// The view's OpenGL drawing works in widget pixels; its framebuffer has the screen's device
// pixel ratio times as many (two on a screen scaled to 200 %). The viewport that covers the
// whole view is set in framebuffer pixels.
#pragma once
#include <cmath>

inline int framebufferPixels(int widgetPixels, double pixelRatio)
{
    return int(std::lround(widgetPixels * pixelRatio));
}
