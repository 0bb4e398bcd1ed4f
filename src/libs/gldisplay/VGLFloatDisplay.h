// Whether a GL context can show float frames: float textures, pixel-unpack buffers, framebuffer
// objects and shader programs, and the buffer-mapping and 3D-texture entry points.
#pragma once
class QByteArray;

// The four tests over an extension string (names split at single spaces, matched exactly) and
// the two capability flags, without asking GL.
bool floatDisplayQualifies(const QByteArray& extensions, bool framebufferObjects, bool shaderPrograms);

// For the current context (false without one).
bool gl_supports_float_display();
