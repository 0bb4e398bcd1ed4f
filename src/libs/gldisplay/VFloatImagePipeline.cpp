/*
 * Turns float frames into a finished picture in the bound framebuffer. initialize() has to succeed
 * first; resize() then only records a size, and draw() allocates the textures, uploads the frame,
 * runs the blur passes if bloom is wanted and finishes with one of four final programs. The blurs
 * go from source through intermediate into part1 and part2, which the final program mixes with
 * source. The bloom scale computed here and the weights in the shader texts depend on each other
 * and have to change together.
 */
#include "VFloatImagePipeline.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace
{

// The corners' distance scale of the vignetting.
constexpr float VignettingWidth = 1.7f;
// The widest bloom the camera page offers. A scene may carry any number; a larger radius would
// cost its square in every pixel, every frame.
constexpr float MaxBloomRadius = 64.0f;

// The first missing entry point the pipeline cannot start without, or null.
const char* firstMissingEntryPoint(const VGLEntryPoints& gl)
{
    if (!gl.glGenFramebuffers)
        return "glGenFramebuffers";
    if (!gl.glDeleteFramebuffers)
        return "glDeleteFramebuffers";
    if (!gl.glActiveTexture)
        return "glActiveTexture";
    if (!gl.glBindFramebuffer)
        return "glBindFramebuffer";
    if (!gl.glFramebufferTexture2D)
        return "glFramebufferTexture2D";
    return nullptr;
}

} // namespace

VFloatImagePipeline::VFloatImagePipeline()
    : gl(VGLEntryPoints::current()), glContext(QOpenGLContext::currentContext())
{
    source.create(true);
    intermediate.create(false);
    part1.create(false);
    part2.create(false);
}

VFloatImagePipeline::~VFloatImagePipeline()
{
    // Away from its context GL would act on another context's names: the context's own end
    // frees them then.
    const bool current = glContext && QOpenGLContext::currentContext() == glContext;
    if (current && framebuffer && gl.glDeleteFramebuffers)
        gl.glDeleteFramebuffers(1, &framebuffer);
    for (auto& program : programs)
        program.reset();
    if (!current)
        return;
    glDisable(GL_TEXTURE_2D);
    lookup.release();
    part2.destroy();
    part1.destroy();
    intermediate.destroy();
    source.destroy();
}

bool VFloatImagePipeline::initialize()
{
    if (const char* missing = firstMissingEntryPoint(gl)) {
        qWarning("OpenGL extension not supported: %s", missing);
        return false;
    }
    gl.glGenFramebuffers(1, &framebuffer);
    if (!buildPrograms())
        return false;
    gamma = 1.0f;
    brightness = 1.0f;
    bloomIntensity = 0.0f;
    // Goes through the setter so that the scale is computed along with the radius.
    setBloomRadius(9.0f);
    vignetting = 0.0f;
    setFixedState();
    state = Steady;
    return true;
}

void VFloatImagePipeline::setFixedState()
{
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool VFloatImagePipeline::resize(int width, int height)
{
    if (!source.fits(width, height))
        return false;
    // Only the request is noted; the old textures stay in use until draw() has skipped one frame.
    // Another call in between starts the wait again.
    requested[0] = width;
    requested[1] = height;
    state = Requested;
    return true;
}

float VFloatImagePipeline::bloomScaleFor(float r)
{
    // Written as a negation so that NaN ends here too, not only zero and negative radii.
    if (!(r > 0.0f))
        return 1.0f; // no bloom to weigh
    const int n = int(std::ceil(r));
    double sum = 0.0;
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j) {
            // Sums the two-dimensional weights of both blurs, mixed 0.25 to 0.75 as in the final
            // program; 256 and 16 are the sharpness values programSource() passes. At radius 9 the
            // narrow blur sums to about 1.18 and the wide one to 15.9, together about 12.2.
            const double a = double(i * i + j * j) / (double(r) * double(r));
            sum += 0.25 * std::exp(-256.0 * a) + 0.75 * std::exp(-16.0 * a);
        }
    // The root is there because the shader multiplies by the scale in both the horizontal and the
    // vertical pass. At radius 9 the scale is about 0.286, whose square is 1 / 12.2.
    return float(1.0 / std::sqrt(sum));
}

void VFloatImagePipeline::setBloomRadius(float r)
{
    r = std::min(r, MaxBloomRadius);
    // Without scaleKnown the first call with 9, the radius's initial value, would return here and
    // leave the scale at 1. The early return also saves a sum of up to 129 x 129 terms at radius
    // 64.
    if (r == radius && scaleKnown)
        return; // the view sets it before every frame
    radius = r;
    scale = bloomScaleFor(r);
    scaleKnown = true;
}

void VFloatImagePipeline::setOutputSize(int width, int height)
{
    // Negative sizes become 0, and draw() falls back to the requested size unless both values are
    // positive.
    output[0] = std::max(width, 0);
    output[1] = std::max(height, 0);
}

void VFloatImagePipeline::uploadClut(const float* data, int width, int height, int depth)
{
    if (!lookup.upload(data, width, height, depth))
        qWarning("Failed to initialize CLUT for color correction");
}

bool VFloatImagePipeline::draw(const float* frame, int frameWidth, int frameHeight, int channels)
{
    if (!programs[Final])
        return false; // not initialised
    // Tested before the state advances below, so allocation falls to the second frame. After
    // resize(640, 480) the first frame only sets FrameSkipped and the old picture is drawn again;
    // the second allocates 640 x 480 and, if it has that size, is uploaded at once. A null frame
    // leaves the state alone.
    if (frame && state == FrameSkipped) {
        state = Steady;
        allocated[0] = requested[0];
        allocated[1] = requested[1];
        for (VGLFloatTexture* texture : {&source, &intermediate, &part1, &part2})
            texture->allocate(allocated[0], allocated[1], nullptr);
    }
    if (frame && state != Steady)
        state = FrameSkipped; // the first frame after a resize request is not shown
    else if (frame && frameWidth == allocated[0] && frameHeight == allocated[1])
        source.upload(frame, channels);

    setFixedState();
    const bool hasStorage = allocated[0] > 0 && allocated[1] > 0;
    // Storage is required because the blur passes divide by the source texture's width and height.
    const bool bloom = bloomIntensity > 0.0f && radius > 0.0f && hasStorage;
    if (bloom)
        runBloomPasses();

    QOpenGLShaderProgram& program = chooseFinalProgram(bloom);
    program.bind();
    const bool withLookup = colorManagement && lookup.isValid();
    // The texture unit for the lookup table: 1 without bloom, 3 when the two bloom textures hold 1
    // and 2. The clean-up loop below counts down from it.
    int unit = 1;
    if (bloom) {
        gl.glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, part1.name());
        gl.glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, part2.name());
        program.setUniformValue("part1", 1);
        program.setUniformValue("part2", 2);
        unit = 3;
    }
    if (withLookup) {
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_3D, lookup.name());
        program.setUniformValue("clut", unit);
        const float edge = float(lookup.size());
        // Maps 0..1 onto the span between the first and last texel centres. With an edge of 17,
        // input 0 lands on 0.5/17 and input 1 on 16.5/17.
        program.setUniformValue("clut_scale", (edge - 1.0f) / edge);
        program.setUniformValue("clut_offset", 0.5f / edge);
    }
    program.setUniformValue("tex", 0);
    // The shader uses this as an exponent, so a gamma of 2.2 is passed as about 0.455; zero or
    // less gives 1, which changes nothing.
    program.setUniformValue("gamma", gamma > 0.0f ? 1.0f / gamma : 1.0f);
    program.setUniformValue("intensity", bloomIntensity);
    program.setUniformValue("brightness", brightness);
    program.setUniformValue("vig_intensity", vignetting);
    program.setUniformValue("vig_width", VignettingWidth);
    // drawTexturedQuad() binds to the active unit, and "tex" reads unit 0.
    gl.glActiveTexture(GL_TEXTURE0);
    const bool scaled = output[0] > 0 && output[1] > 0;
    drawTexturedQuad(source.name(), scaled ? output[0] : requested[0], scaled ? output[1] : requested[1],
                     false);
    program.release();

    // Leave every unit but the first empty, and the first one active.
    for (int u = unit; u >= 1; --u) {
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    return glGetError() == GL_NO_ERROR;
}

QOpenGLShaderProgram& VFloatImagePipeline::chooseFinalProgram(bool bloom)
{
    // Has to be the same test as withLookup in draw(), or the lookup's uniforms would be set on a
    // program without them.
    const bool withLookup = colorManagement && lookup.isValid();
    if (bloom)
        return *programs[withLookup ? FinalBloomLookup : FinalBloom];
    return *programs[withLookup ? FinalLookup : Final];
}

void VFloatImagePipeline::runBloomPasses()
{
    // Both blurs share intermediate, so each must finish its vertical pass before the next one
    // overwrites it. Splitting the directions costs 19 + 19 texture reads per pixel at radius 9
    // instead of 19 x 19.
    for (Program blur : {NarrowBlur, WideBlur}) {
        QOpenGLShaderProgram& program = *programs[blur];
        program.bind();
        program.setUniformValue("tex", 0);
        program.setUniformValue("stepx", 1.0f / float(source.width()));
        program.setUniformValue("stepy", 1.0f / float(source.height()));
        program.setUniformValue("width", radius);
        program.setUniformValue("scale", scale);
        blurInto(program, source, intermediate, 1);
        blurInto(program, intermediate, blur == NarrowBlur ? part1 : part2, 0);
        program.release();
    }
}

void VFloatImagePipeline::blurInto(QOpenGLShaderProgram& program, const VGLFloatTexture& from,
                                   const VGLFloatTexture& to, int direction)
{
    program.setUniformValue("direction", float(direction));
    // The view draws into a framebuffer of its own: that one, not the window's, is bound again.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to.name(), 0);
    drawTexturedQuad(from.name(), to.width(), to.height(), false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

void VFloatImagePipeline::drawTexturedQuad(GLuint texture, int width, int height, bool flip)
{
    // The unit quad fills this viewport only under the projection from setFixedState(). The
    // viewport is not restored, so each caller passes its own target's size.
    glViewport(0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, texture);
    const float top = flip ? 0.0f : 1.0f;
    const float bottom = flip ? 1.0f : 0.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, top);
    glVertex2f(0.0f, 1.0f);
    glTexCoord2f(1.0f, top);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(1.0f, bottom);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(0.0f, bottom);
    glVertex2f(0.0f, 0.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}
