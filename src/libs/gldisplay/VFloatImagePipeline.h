// Shows float RGB frames with OpenGL: the frame goes into a float texture, an optional bloom
// is blurred from it in framebuffer objects (a narrow and a wide separable Gaussian), and a
// final fragment program mixes the bloom in, darkens the corners, applies brightness and gamma
// and maps the colour through the display's lookup table. Every call needs the GL context it
// was initialised in to be current (a compatibility context: the programs take the fixed
// pipeline's vertices). The caller sets the look before each draw.
#pragma once
#include "VGLEntryPoints.h"
#include "VGLFloatTexture.h"
#include "VGLLutTexture.h"

#include <array>
#include <memory>

class QOpenGLContext;
class QOpenGLShaderProgram;

class VFloatImagePipeline
{
  public:
    // The six programs, in the order they are built.
    enum Program { NarrowBlur, WideBlur, FinalBloom, FinalBloomLookup, Final, FinalLookup, ProgramCount };
    // Resize states: a new size asked for, then one frame skipped before the re-allocation.
    enum ResizeState { Steady = 0, Requested = 1, FrameSkipped = 2 };

    // Looks up the GL entry points of the current context.
    VFloatImagePipeline();
    ~VFloatImagePipeline();
    VFloatImagePipeline(const VFloatImagePipeline&) = delete;
    VFloatImagePipeline& operator=(const VFloatImagePipeline&) = delete;

    // Checks the entry points, makes the framebuffer object and the programs and resets the
    // look. False (with a warning naming a missing entry point) when the pipeline cannot run.
    bool initialize();
    // Asks for textures of the new size, allocated with the second frame after this. False,
    // changing nothing, when GL cannot hold a float texture of that size.
    bool resize(int width, int height);
    // The bloom radius in pixels (at most 64; none at 0) and the scale that keeps the bloom's
    // weight near 1.
    void setBloomRadius(float radius);
    static float bloomScaleFor(float radius);
    // The display's lookup table: width x height x depth RGB floats, red fastest.
    void uploadClut(const float* data, int width, int height, int depth);
    // The size the frame is drawn at, scaled from the textures' (0 x 0: the requested size).
    void setOutputSize(int width, int height);
    // Draws the frame (frameWidth x frameHeight pixels of channels floats, rows bottom up; null
    // redraws the last one) into the bound framebuffer over (0, 0, output size). A frame of
    // another size than the textures is not uploaded. True when GL reported no error.
    bool draw(const float* frame, int frameWidth, int frameHeight, int channels = 3);
    // One quad with the texture over the viewport (0, 0, width, height); flip puts texture row 0
    // at the top.
    void drawTexturedQuad(GLuint texture, int width, int height, bool flip);

    // The look, set before each draw.
    float gamma = 1.0f;
    float brightness = 1.0f;
    float bloomIntensity = 0.0f;
    float vignetting = 0.0f;
    bool colorManagement = false;

    float bloomRadius() const { return radius; }
    float bloomScale() const { return scale; }
    int resizeState() const { return state; }
    int allocatedWidth() const { return allocated[0]; }
    int allocatedHeight() const { return allocated[1]; }
    bool hasLookup() const { return lookup.isValid(); }

    // The fixed-function state the pipeline draws its unit quad in: textures on, no lighting,
    // blending or depth test, a 0..1 orthographic projection.
    static void setFixedState();

  private:
    bool buildPrograms();
    void runBloomPasses();
    void blurInto(QOpenGLShaderProgram& program, const VGLFloatTexture& from, const VGLFloatTexture& to,
                  int direction);
    QOpenGLShaderProgram& chooseFinalProgram(bool bloom);

    VGLEntryPoints gl;
    QOpenGLContext* glContext = nullptr; // the context the GL objects belong to
    float radius = 9.0f;
    float scale = 1.0f;
    bool scaleKnown = false;
    int allocated[2] = {0, 0};
    int requested[2] = {0, 0};
    int output[2] = {0, 0};
    int state = Steady;
    GLuint framebuffer = 0;
    VGLFloatTexture source;
    VGLFloatTexture intermediate;
    VGLFloatTexture part1; // narrow bloom
    VGLFloatTexture part2; // wide bloom
    VGLLutTexture lookup;
    std::array<std::unique_ptr<QOpenGLShaderProgram>, ProgramCount> programs;
};
