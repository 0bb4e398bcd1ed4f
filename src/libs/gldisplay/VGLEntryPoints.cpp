/*
 * Builds a table of GL function pointers for whichever context is current by asking the driver for
 * each name in turn, then hands the table to an optional process-wide filter. A slot stays null
 * when none of its names is found, or when no context is current, so callers test a slot before
 * calling through it. The table is returned by value, so a later change of filter does not touch
 * tables already handed out.
 */
#include "VGLEntryPoints.h"

#include <QOpenGLContext>

namespace
{

VGLEntryPoints::Filter activeFilter = nullptr;

// The core name first, then the names the older extensions gave the same function.
template <typename Function>
void lookUp(QOpenGLContext* context, Function& slot, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (QFunctionPointer found = context->getProcAddress(name)) {
            slot = reinterpret_cast<Function>(found);
            return;
        }
    }
}

} // namespace

VGLEntryPoints VGLEntryPoints::current()
{
    VGLEntryPoints gl;
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        lookUp(context, gl.glGenFramebuffers, {"glGenFramebuffers", "glGenFramebuffersEXT"});
        lookUp(context, gl.glDeleteFramebuffers, {"glDeleteFramebuffers", "glDeleteFramebuffersEXT"});
        lookUp(context, gl.glActiveTexture, {"glActiveTexture", "glActiveTextureARB"});
        lookUp(context, gl.glBindFramebuffer, {"glBindFramebuffer", "glBindFramebufferEXT"});
        lookUp(context, gl.glFramebufferTexture2D, {"glFramebufferTexture2D", "glFramebufferTexture2DEXT"});
        lookUp(context, gl.glGenBuffers, {"glGenBuffers", "glGenBuffersARB"});
        lookUp(context, gl.glDeleteBuffers, {"glDeleteBuffers", "glDeleteBuffersARB"});
        lookUp(context, gl.glBindBuffer, {"glBindBuffer", "glBindBufferARB"});
        lookUp(context, gl.glBufferData, {"glBufferData", "glBufferDataARB"});
        lookUp(context, gl.glMapBuffer, {"glMapBuffer", "glMapBufferARB"});
        lookUp(context, gl.glUnmapBuffer, {"glUnmapBuffer", "glUnmapBufferARB"});
        lookUp(context, gl.glTexImage3D, {"glTexImage3D", "glTexImage3DEXT"});
    }
    // Runs last, so the filter has the final word on each slot; without a context it still runs,
    // on a table of nulls.
    if (activeFilter)
        activeFilter(gl);
    return gl;
}

void VGLEntryPoints::setFilter(Filter filter)
{
    activeFilter = filter;
}
