// Which contexts take the float path: the extension and capability table, the entry points a
// context must also offer, and the bloom scale worked out by hand.
#include "GlTestContext.h"
#include "VFloatImagePipeline.h"
#include "VGLEntryPoints.h"
#include "VGLFloatDisplay.h"

#include <QByteArray>

#include <gtest/gtest.h>

TEST(FloatDisplaySupport, NeedsFloatTexturesPixelBuffersFramebuffersAndPrograms)
{
    struct Case {
        const char* extensions;
        bool framebuffers;
        bool programs;
        bool qualifies;
    };
    const Case cases[] = {
        {"GL_ARB_texture_float GL_ARB_pixel_buffer_object", true, true, true},
        {"GL_ATI_texture_float GL_EXT_pixel_buffer_object", true, true, true},
        {"GL_EXT_foo GL_ATI_texture_float GL_ARB_pixel_buffer_object GL_EXT_bar", true, true, true},
        {"GL_ATI_texture_float", true, true, false}, // no pixel buffers
        {"GL_ARB_pixel_buffer_object", true, true, false},
        {"GL_ARB_texture_float GL_ARB_pixel_buffer_object", false, true, false},
        {"GL_ARB_texture_float GL_ARB_pixel_buffer_object", true, false, false},
        // Exact, case-sensitive names: a prefix or another case is another extension.
        {"GL_ARB_texture_float_x GL_ARB_pixel_buffer_object", true, true, false},
        {"gl_arb_texture_float GL_ARB_pixel_buffer_object", true, true, false},
        {"", true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(floatDisplayQualifies(QByteArray(c.extensions), c.framebuffers, c.programs), c.qualifies)
            << c.extensions << " framebuffers " << c.framebuffers << " programs " << c.programs;
}

TEST(FloatDisplaySupport, BloomScaleKeepsTheBloomWeightNearOne)
{
    // S(9) = 12.2224 summed by hand over the 19 x 19 grid; 1 / sqrt(S) = 0.28604.
    EXPECT_NEAR(VFloatImagePipeline::bloomScaleFor(9.0f), 0.28604, 1e-4);
    // Radius 1: the neighbours' weights are below 1e-6, the centre alone counts.
    EXPECT_NEAR(VFloatImagePipeline::bloomScaleFor(1.0f), 1.0, 1e-6);
}

class FloatDisplayContextTest : public GlTest
{
  protected:
    void TearDown() override
    {
        VGLEntryPoints::setFilter(nullptr);
        GlTest::TearDown();
    }
};

TEST_F(FloatDisplayContextTest, LlvmpipeQualifiesUnlessBufferMappingOr3DTexturesAreMissing)
{
    EXPECT_TRUE(gl_supports_float_display());

    VGLEntryPoints::setFilter([](VGLEntryPoints& gl) { gl.glMapBuffer = nullptr; });
    EXPECT_FALSE(gl_supports_float_display());
    VGLEntryPoints::setFilter([](VGLEntryPoints& gl) { gl.glTexImage3D = nullptr; });
    EXPECT_FALSE(gl_supports_float_display());
    // Framebuffer entry points are the pipeline's own check, not this one.
    VGLEntryPoints::setFilter([](VGLEntryPoints& gl) { gl.glGenFramebuffers = nullptr; });
    EXPECT_TRUE(gl_supports_float_display());

    context.doneCurrent();
    VGLEntryPoints::setFilter(nullptr);
    EXPECT_FALSE(gl_supports_float_display());
}
