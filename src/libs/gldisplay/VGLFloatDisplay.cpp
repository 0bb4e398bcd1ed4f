/*
 * Decides in two stages whether the current context can show float frames. The extension string
 * and two capability flags are judged first, by a function that makes no GL calls, and then the
 * entry points are looked up by name. Both stages must pass, because an advertised extension does
 * not prove that its functions were found.
 */
#include "VGLFloatDisplay.h"

#include "VGLEntryPoints.h"

#include <QByteArray>
#include <QList>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>

bool floatDisplayQualifies(const QByteArray& extensions, bool framebufferObjects, bool shaderPrograms)
{
    const QList<QByteArray> names = extensions.split(' ');
    const bool floatTextures =
        names.contains("GL_ARB_texture_float") || names.contains("GL_ATI_texture_float");
    const bool pixelBuffers =
        names.contains("GL_EXT_pixel_buffer_object") || names.contains("GL_ARB_pixel_buffer_object");
    return floatTextures && pixelBuffers && framebufferObjects && shaderPrograms;
}

bool gl_supports_float_display()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    // A core profile has no single extension string; the float path draws with the fixed
    // pipeline, which a core profile lacks anyway.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!text)
        return false;
    if (!floatDisplayQualifies(QByteArray(text), QOpenGLFramebufferObject::hasOpenGLFramebufferObjects(),
                               QOpenGLShaderProgram::hasOpenGLShaderPrograms(context)))
        return false;
    // This lookup goes through the entry-point filter, so a filter that blanks a mapping or
    // 3D-texture slot turns the answer to false.
    const VGLEntryPoints gl = VGLEntryPoints::current();
    return gl.hasBufferMapping() && gl.has3DTextures();
}
