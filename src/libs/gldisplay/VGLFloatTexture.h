// One 2D RGB float texture (GL_RGB32F, clamped to the edge, nearest filtering), optionally fed
// through a pixel-unpack buffer so that a frame is copied once, into mapped memory. Needs the
// GL context it was created in to be current.
#pragma once
#include "VGLEntryPoints.h"

#include <cstddef>

class VGLFloatTexture
{
  public:
    // Generates the texture, and the pixel-unpack buffer when asked for one and the context can
    // map buffers. False when GL made no texture.
    bool create(bool usePixelBuffer);
    void destroy();
    // Storage of width x height RGB floats from data (null: undefined content); the buffer
    // holds one frame of that size.
    void allocate(int width, int height, const float* data);
    // Whether GL can hold a texture of this size.
    bool fits(int width, int height) const;
    // Replaces the content with a frame of the allocated size, channels (3 or 4) floats a pixel.
    // A buffer that cannot be mapped skips the frame.
    void upload(const float* frame, int channels = 3);

    GLuint name() const { return texture; }
    int width() const { return allocatedWidth; }
    int height() const { return allocatedHeight; }
    bool usesPixelBuffer() const { return buffer != 0; }

  private:
    VGLEntryPoints gl;
    GLuint texture = 0;
    GLuint buffer = 0;
    std::size_t bufferBytes = 0;
    int allocatedWidth = 0;
    int allocatedHeight = 0;
};
