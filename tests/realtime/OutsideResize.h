// A window resized by another X client, as a window manager applies the user's drag of its
// frame: the program hears of it from the window system, not from its own call.
#pragma once
#include <QtGui/qwindowdefs.h>

// Sends the request and flushes it; false without a display.
bool resizeFromOutside(WId window, int width, int height);
