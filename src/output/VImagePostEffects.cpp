/*
 * Runs the image through a chain of shader passes, each drawing one float texture into another
 * through a shared framebuffer. After initialize has made the programs and textures, upload fills
 * the source, process runs the passes and result() names the finished texture. The source is only
 * read by the passes, so process can run again with new parameters without another upload. Three
 * work textures carry the steps between, chosen so that no pass reads the texture it writes.
 */
#include "VImagePostEffects.h"

#include "VColorManagement.h"
#include "VGLLutTexture.h"
#include "VOutputParams.h"

#include <QOpenGLShaderProgram>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The fragment programs (GLSL 1.20; the fixed-function vertex stage passes texture
// coordinate 0).
extern const char* const kBlurBloomShader;
extern const char* const kCompositeBloomShader;
extern const char* const kVignettingShader;
extern const char* const kColorCorrectShader;
extern const char* const kAdjustColorShader;

namespace
{

// The framebuffer bound before a pass (the widget's own), restored after it.
class FramebufferRestore
{
  public:
    explicit FramebufferRestore(const VGLEntryPoints& entryPoints) : gl(entryPoints)
    {
        // glGetIntegerv writes signed integers, so the name is read as GLint and then converted.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        previous = GLuint(bound);
    }
    ~FramebufferRestore() { gl.glBindFramebuffer(GL_FRAMEBUFFER, previous); }
    FramebufferRestore(const FramebufferRestore&) = delete;
    FramebufferRestore& operator=(const FramebufferRestore&) = delete;

  private:
    const VGLEntryPoints& gl;
    GLuint previous = 0;
};

// Allocates storage without filling it, so the contents are undefined until an upload or a pass
// writes them. A size of zero or less becomes 1, which still gives a valid texture. The minifying
// filter must be set because its default expects mipmaps, and without them the texture would be
// incomplete.
GLuint makeTexture(int width, int height, GLint internalFormat, GLenum format)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, std::max(width, 1), std::max(height, 1), 0, format,
                 GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

VImagePostEffects::VImagePostEffects() : colorTable(std::make_unique<VGLLutTexture>()) {}

VImagePostEffects::~VImagePostEffects()
{
    release();
}

// The root is there because the blur runs twice with the same scale, and two factors of
// 1/sqrt(sum) multiply to 1/sum. For radius 2, n is 2: the centre adds 1, the four direct
// neighbours about 0.055 and the four diagonal ones about 0.001, so the sum is near 1.056 and the
// result near 0.973. The radius must be above zero, as it is a divisor.
float VImagePostEffects::bloomScale(float radius)
{
    const int n = int(std::ceil(radius));
    double sum = 0.0;
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
            const double d2 =
                double(i) * i / (double(radius) * radius) + double(j) * j / (double(radius) * radius);
            sum += 0.25 * std::exp(-256.0 * d2) + 0.75 * std::exp(-16.0 * d2);
        }
    return float(1.0 / std::sqrt(sum));
}

// The entry points are checked before any GL object is made, so a first call that fails leaves no
// textures and process then does nothing. The colour management pointer is kept but not owned.
bool VImagePostEffects::initialize(int newWidth, int newHeight, bool newAlpha,
                                   const VColorManagement* colorManagement)
{
    width = newWidth;
    height = newHeight;
    alpha = newAlpha;
    management = colorManagement;
    gl = VGLEntryPoints::current();
    const std::pair<const char*, bool> entryPoints[] = {
        {"glGenFramebuffers", gl.glGenFramebuffers != nullptr},
        {"glDeleteFramebuffers", gl.glDeleteFramebuffers != nullptr},
        {"glActiveTexture", gl.glActiveTexture != nullptr},
        {"glBindFramebuffer", gl.glBindFramebuffer != nullptr},
        {"glFramebufferTexture2D", gl.glFramebufferTexture2D != nullptr},
    };
    for (const auto& [name, present] : entryPoints)
        if (!present) {
            qWarning().noquote()
                << QStringLiteral("OpenGL extension not supported: %1").arg(QLatin1String(name));
            return false;
        }
    loadShader(bloomBlurProgram, ":/res/shaders/blur_bloom.frag", kBlurBloomShader);
    loadShader(bloomCompositeProgram, ":/res/shaders/composite_bloom.frag", kCompositeBloomShader);
    loadShader(vignettingProgram, ":/res/shaders/vignetting.frag", kVignettingShader);
    loadShader(colorCorrectProgram, ":/res/shaders/color_correct.frag", kColorCorrectShader);
    loadShader(adjustColorProgram, ":/res/shaders/adjust_color.frag", kAdjustColorShader);
    // Existing textures mean that an earlier call already made the framebuffer, so a repeated
    // initialize reuses it instead of generating a second one.
    if (!texturesCreated)
        gl.glGenFramebuffers(1, &framebuffer);
    createTextures();
    buildColorTable();
    return true;
}

// The name serves only the log message; the program is built from source. With no vertex shader
// added, the fixed-function stage supplies the positions and texture coordinates. A failed build
// is logged and does not make initialize fail, and the pointer stays non-null for process to use.
void VImagePostEffects::loadShader(std::unique_ptr<QOpenGLShaderProgram>& program, const char* name,
                                   const char* source)
{
    program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, source) || !program->link())
        qDebug().noquote() << "Failed to compile " << name;
}

void VImagePostEffects::deleteTextures()
{
    if (!texturesCreated)
        return;
    const GLuint textures[] = {workA, workB, workC, sourceTexture, resultTexture};
    glDeleteTextures(5, textures);
    // Zeroed so that result() does not hand out the name of a deleted texture.
    workA = workB = workC = sourceTexture = resultTexture = 0;
    texturesCreated = false;
}

// Also serves a change of size: the old set is deleted first, and both the uploaded image and the
// last result go with it.
void VImagePostEffects::createTextures()
{
    deleteTextures();
    workA = makeTexture(width, height, GL_RGBA32F, GL_RGBA);
    workB = makeTexture(width, height, GL_RGBA32F, GL_RGBA);
    workC = makeTexture(width, height, GL_RGBA32F, GL_RGBA);
    sourceTexture = alpha ? makeTexture(width, height, GL_RGBA32F, GL_RGBA)
                          : makeTexture(width, height, GL_RGB32F, GL_RGB);
    resultTexture = makeTexture(width, height, GL_RGBA32F, GL_RGBA);
    texturesCreated = true;
}

// Without colour management, or when make_CLUT reports failure, colorTable is left as it was. The
// vector holds three floats for each entry of a cube with ClutSize steps along each axis.
void VImagePostEffects::buildColorTable()
{
    if (!management)
        return;
    std::vector<float> table(size_t(VColorManagement::ClutSize) * VColorManagement::ClutSize *
                             VColorManagement::ClutSize * 3);
    if (!management->make_CLUT(table.data()))
        return;
    const int n = VColorManagement::ClutSize;
    if (!colorTable->upload(table.data(), n, n, n))
        qWarning() << "Failed to initialize CLUT for color correction";
}

// Call initialize first, because the framebuffer is generated there and only while no textures
// exist. The new source texture has no defined contents until upload is called.
bool VImagePostEffects::setImageFormat(int newWidth, int newHeight, bool newAlpha)
{
    width = newWidth;
    height = newHeight;
    alpha = newAlpha;
    createTextures();
    return true;
}

// The buffer must hold width * height * 3 floats, or * 4 with alpha: a 100 x 50 image without
// alpha is read as 15000 floats. True is also returned when there is nothing to copy, so it does
// not prove that the texture changed.
bool VImagePostEffects::upload(const float* pixels)
{
    if (!pixels || !texturesCreated || width <= 0 || height <= 0)
        return true;
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    // Rows of 4-byte floats always end on a 4-byte boundary, so this alignment reads them without
    // padding, even with three channels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, alpha ? GL_RGBA : GL_RGB, GL_FLOAT, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Uses whatever program, matrices and framebuffer are current, which lets it serve both the passes
// and a caller's own drawing. It leaves texture unit 0 active, GL_TEXTURE_2D enabled and the
// current colour white.
void VImagePostEffects::drawTexture(unsigned texture)
{
    gl.glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(float(width), 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(float(width), float(height));
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, float(height));
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The caller binds the program and sets its uniforms first. The projection spans width by height
// units over a viewport of the same size, so each target pixel samples the centre of one source
// texel. Both matrices are pushed and popped, so the caller's survive, but the matrix mode is left
// at GL_MODELVIEW. The target must differ from every texture the program samples.
void VImagePostEffects::renderPass(unsigned target, unsigned source)
{
    FramebufferRestore restore(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    drawTexture(source);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Detached while this framebuffer is still bound; the previous one comes back when restore
    // goes out of scope. A later pass can then sample the target without it still being attached.
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// Puts back the caller's viewport, but leaves blending, depth test and lighting disabled. The
// variable current names the texture with the latest picture, so a skipped effect simply passes
// its input on.
void VImagePostEffects::process(const VOutputParams& params)
{
    if (!texturesCreated)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    unsigned current = sourceTexture;

    if (params.bloomEnabled) {
        QOpenGLShaderProgram& blur = *bloomBlurProgram;
        blur.bind();
        blur.setUniformValue("tex", 0);
        blur.setUniformValue("stepx", 1.0f / float(width));
        blur.setUniformValue("stepy", 1.0f / float(height));
        blur.setUniformValue("width", params.bloomRadius);
        blur.setUniformValue("threshold", params.bloomThreshold);
        blur.setUniformValue("scale", bloomScale(params.bloomRadius));
        // These are the two exponents that bloomScale sums, so a change here needs the same change
        // there. Each blur goes from the source to workA along one axis and from workA to its
        // target along the other, leaving the 256 blur in workB and the 16 blur in workC.
        const std::pair<float, unsigned> widths[] = {{256.0f, workB}, {16.0f, workC}};
        for (const auto& [expWidth, target] : widths) {
            blur.setUniformValue("exp_width", expWidth);
            blur.setUniformValue("direction", 1.0f);
            renderPass(workA, sourceTexture);
            blur.setUniformValue("direction", 0.0f);
            renderPass(target, workA);
        }
        blur.release();

        // The composite reads three textures: drawTexture binds the source to unit 0, and the two
        // blurs are bound here to units 1 and 2. Unit 0 is made active again afterwards.
        gl.glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, workB);
        gl.glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, workC);
        gl.glActiveTexture(GL_TEXTURE0);
        QOpenGLShaderProgram& composite = *bloomCompositeProgram;
        composite.bind();
        composite.setUniformValue("tex", 0);
        composite.setUniformValue("part1", 1);
        composite.setUniformValue("part2", 2);
        composite.setUniformValue("bloomIntensity", params.bloomIntensity);
        // workA held only the half-finished blur, so it is free to take the composite.
        renderPass(workA, sourceTexture);
        composite.release();
        for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
            gl.glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        gl.glActiveTexture(GL_TEXTURE0);
        current = workA;
    }

    // Zero or a negative intensity skips the pass. Writing to workB is possible because its blur
    // has already gone into the composite, and current is either the source or workA.
    if (params.vignetteIntensity > 0.0f) {
        QOpenGLShaderProgram& vignetting = *vignettingProgram;
        vignetting.bind();
        vignetting.setUniformValue("tex", 0);
        vignetting.setUniformValue("vig_intensity", params.vignetteIntensity);
        vignetting.setUniformValue("vig_width", 1.7f);
        renderPass(workB, current);
        vignetting.release();
        current = workB;
    }

    // A white-point component below one step of 8 bits counts as one step, so the division
    // stays finite.
    const auto inverse = [](float component) { return 1.0f / std::max(component, 1.0f / 255.0f); };
    // This pass is unconditional, so a result is written even with bloom and vignetting off.
    QOpenGLShaderProgram& adjust = *adjustColorProgram;
    adjust.bind();
    adjust.setUniformValue("tex", 0);
    // A white component of 0.5 gives a factor of 2, and a component of 0 gives 255.
    adjust.setUniformValue("inv_white", inverse(float(params.whitePoint.redF())),
                           inverse(float(params.whitePoint.greenF())),
                           inverse(float(params.whitePoint.blueF())), 1.0f);
    adjust.setUniformValue("hue", params.hue);
    adjust.setUniformValue("saturation", params.saturation);
    // The lower limit keeps the exponent finite: a gamma of 0 gives 1000, while 2.0 gives 0.5.
    adjust.setUniformValue("inv_gamma", 1.0f / std::max(params.gamma, 1e-3f));
    adjust.setUniformValue("brightness", params.brightness);
    // workC is free here, as current is the source, workA or workB. The swap below makes it the
    // result without a copy, and the old result texture becomes the next workC. The name from
    // result() therefore changes with each call and must be fetched again.
    renderPass(workC, current);
    adjust.release();
    // The correction pass stays off: the adjusted picture is the result.
    std::swap(workC, resultTexture);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Can be called repeatedly, also before initialize, because names are zeroed and pointers reset.
// The GL context must still be current, including when the destructor calls it. The colorTable
// object itself is kept, so a later initialize can fill it again.
void VImagePostEffects::release()
{
    if (framebuffer && gl.glDeleteFramebuffers)
        gl.glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    deleteTextures();
    colorCorrectProgram.reset();
    bloomCompositeProgram.reset();
    vignettingProgram.reset();
    adjustColorProgram.reset();
    bloomBlurProgram.reset();
    if (colorTable)
        colorTable->release();
}
