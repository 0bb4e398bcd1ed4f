/*
 * Keeps one float texture and replaces its pixels frame by frame, either straight from the
 * caller's memory or through a pixel-unpack buffer. The calls build on each other: create makes
 * the GL names, allocate gives them storage and records the size, and upload relies on that size.
 * The recorded byte count tells upload when the buffer's storage has to change.
 */
#include "VGLFloatTexture.h"

#include <cstring>

namespace
{

GLenum pixelFormat(int channels)
{
    return channels == 4 ? GL_RGBA : GL_RGB;
}

} // namespace

bool VGLFloatTexture::create(bool usePixelBuffer)
{
    gl = VGLEntryPoints::current();
    glGenTextures(1, &texture);
    if (texture == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Without the mapping functions the buffer name stays 0, which sends upload down its direct
    // path.
    if (usePixelBuffer && gl.hasBufferMapping())
        gl.glGenBuffers(1, &buffer);
    return true;
}

void VGLFloatTexture::destroy()
{
    if (texture)
        glDeleteTextures(1, &texture);
    if (buffer && gl.glDeleteBuffers)
        gl.glDeleteBuffers(1, &buffer);
    texture = 0;
    buffer = 0;
    bufferBytes = 0;
    allocatedWidth = allocatedHeight = 0;
}

void VGLFloatTexture::allocate(int width, int height, const float* data)
{
    allocatedWidth = width;
    allocatedHeight = height;
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture is defined before the unpack buffer is bound, because with a buffer bound GL
    // would read data as an offset into it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, width, height, 0, GL_RGB, GL_FLOAT, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (buffer) {
        // Three floats a pixel: 1920 x 1080 takes 1920 * 1080 * 3 * 4 = 24,883,200 bytes.
        // Converting to size_t first keeps the product out of int arithmetic.
        bufferBytes = std::size_t(width) * std::size_t(height) * 3 * sizeof(float);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bufferBytes), nullptr, GL_STREAM_DRAW);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
}

bool VGLFloatTexture::fits(int width, int height) const
{
    if (width <= 0 || height <= 0)
        return false;
    // The proxy target allocates nothing; GL reports a width of 0 for it when it would refuse the
    // size.
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB32F, width, height, 0, GL_RGB, GL_FLOAT, nullptr);
    GLint proxyWidth = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxyWidth);
    return proxyWidth != 0;
}

void VGLFloatTexture::upload(const float* frame, int channels)
{
    if (!frame || !texture || allocatedWidth <= 0 || allocatedHeight <= 0)
        return;
    const GLenum format = pixelFormat(channels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!buffer) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, allocatedWidth, allocatedHeight, format, GL_FLOAT, frame);
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    const std::size_t bytes = std::size_t(allocatedWidth) * std::size_t(allocatedHeight) *
                              std::size_t(channels == 4 ? 4 : 3) * sizeof(float);
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // At 100 x 50, a four-channel frame needs 80,000 bytes against the 60,000 set aside by
    // allocate; a later three-channel frame shrinks the storage again.
    if (bytes != bufferBytes) { // frames with alpha need a larger buffer
        bufferBytes = bytes;
        gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bufferBytes), nullptr, GL_STREAM_DRAW);
    }
    // The buffer has to be unmapped before GL may read from it, and the null pointer then given to
    // glTexSubImage2D means offset 0 in the bound buffer.
    if (void* mapped = gl.glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
        std::memcpy(mapped, frame, bytes);
        // A buffer whose content was lost while mapped is not drawn from.
        if (gl.glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, allocatedWidth, allocatedHeight, format, GL_FLOAT,
                            nullptr);
    }
    // A buffer left bound would turn the memory pointers of later texture uploads into offsets.
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
