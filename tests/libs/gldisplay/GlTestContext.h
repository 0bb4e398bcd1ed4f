// A current compatibility GL context on an offscreen surface with a float framebuffer bound,
// so that what the pipeline draws reads back unclamped and unrounded.
#pragma once
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class GlTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
    }
    void TearDown() override
    {
        target.reset();
        context.doneCurrent();
    }

    // A float RGBA target of the size, bound.
    void bindTarget(int width, int height)
    {
        target = std::make_unique<QOpenGLFramebufferObject>(
            width, height, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
        ASSERT_TRUE(target->isValid());
        ASSERT_TRUE(target->bind());
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The target's RGB floats, rows bottom up as GL keeps them.
    std::vector<float> readBack() const
    {
        const int w = target->width(), h = target->height();
        std::vector<float> pixels(size_t(w) * size_t(h) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, w, h, GL_RGB, GL_FLOAT, pixels.data());
        return pixels;
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
};
