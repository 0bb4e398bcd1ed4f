/*
 * Holds at most one 3D texture together with the context it was made in. An upload drops the old
 * table before it checks its arguments, so a refused upload leaves the object empty instead of
 * keeping the former table. The owner is recorded as soon as GL hands out a name, which lets the
 * destructor decide whether it may delete it.
 */
#include "VGLLutTexture.h"

#include "VGLEntryPoints.h"

#include <QOpenGLContext>

VGLLutTexture::~VGLLutTexture()
{
    // Away from the texture's context a name would mean another texture: the context's own
    // end frees it then.
    if (texture && QOpenGLContext::currentContext() == owner)
        release();
}

void VGLLutTexture::release()
{
    if (texture)
        glDeleteTextures(1, &texture);
    texture = 0;
    valid = false;
    edge = 0;
    owner = nullptr;
}

bool VGLLutTexture::upload(const float* data, int width, int height, int depth)
{
    release();
    const VGLEntryPoints gl = VGLEntryPoints::current();
    if (!data || !gl.glTexImage3D || width <= 0 || height <= 0 || depth <= 0)
        return false;
    glGenTextures(1, &texture);
    if (!texture)
        return false;
    owner = QOpenGLContext::currentContext();
    glBindTexture(GL_TEXTURE_3D, texture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Linear filtering on a 3D texture blends the eight grid points around a colour, so the shader
    // need not interpolate between them.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB32F, width, height, depth, 0, GL_RGB, GL_FLOAT, data);
    glBindTexture(GL_TEXTURE_3D, 0);
    valid = true;
    edge = width;
    return true;
}
