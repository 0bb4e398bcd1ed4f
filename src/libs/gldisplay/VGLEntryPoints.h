// The GL entry points beyond OpenGL 1.1 that the float display calls, looked up by name from
// the driver of the current context; a missing one is null.
#pragma once
#include <qopengl.h>

struct VGLEntryPoints {
    // Framebuffer objects and multitexturing: the pipeline cannot start without these.
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D = nullptr;
    // Pixel-unpack buffers and their mapping.
    PFNGLGENBUFFERSPROC glGenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC glDeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC glBindBuffer = nullptr;
    PFNGLBUFFERDATAPROC glBufferData = nullptr;
    PFNGLMAPBUFFERPROC glMapBuffer = nullptr;
    PFNGLUNMAPBUFFERPROC glUnmapBuffer = nullptr;
    // The colour lookup's 3D texture.
    PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;

    bool hasBufferMapping() const
    {
        return glGenBuffers && glDeleteBuffers && glBindBuffer && glBufferData && glMapBuffer &&
               glUnmapBuffer;
    }
    bool has3DTextures() const { return glTexImage3D != nullptr; }

    // The current context's entry points (all null without one), passed through the filter.
    static VGLEntryPoints current();

    // Tests blank entry points with a filter that every lookup passes through; null removes it.
    using Filter = void (*)(VGLEntryPoints&);
    static void setFilter(Filter filter);
};
