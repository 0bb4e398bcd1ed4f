/*
 * Resizes a window over a short-lived X connection of its own, so the server sees another client.
 */
#include "OutsideResize.h"

#include <X11/Xlib.h>

bool resizeFromOutside(WId window, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XResizeWindow(display, Window(window), unsigned(width), unsigned(height));
    XFlush(display);
    XCloseDisplay(display);
    return true;
}
