// The colour lookup as a 3D RGB float texture (GL_RGB32F, clamped to the edge, linear
// filtering). Needs the GL context it was made in to be current.
#pragma once
#include <qopengl.h>

class QOpenGLContext;

class VGLLutTexture
{
  public:
    VGLLutTexture() = default;
    ~VGLLutTexture();
    VGLLutTexture(const VGLLutTexture&) = delete;
    VGLLutTexture& operator=(const VGLLutTexture&) = delete;

    // Replaces the table with width x height x depth RGB floats, red varying fastest. False,
    // with no table left, when the context has no 3D textures.
    bool upload(const float* data, int width, int height, int depth);
    // Deletes the texture (its context current).
    void release();

    GLuint name() const { return texture; }
    bool isValid() const { return valid; }
    // The grid's edge along red, which the sampling coordinates are fitted to.
    int size() const { return edge; }

  private:
    GLuint texture = 0;
    bool valid = false;
    int edge = 0;
    QOpenGLContext* owner = nullptr; // the context the texture was made in
};
