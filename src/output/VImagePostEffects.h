// The output view's float path: the output image in float textures, and the full-image passes
// that make the shown picture from it through one framebuffer object (a thresholded separable
// blur for bloom, the bloom composite, vignetting, and the colour adjustment of white point,
// hue, saturation, brightness and gamma). A colour-correction pass through a 3D lookup table is
// prepared but not switched on. Every call needs the view's GL context current.
#pragma once
#include "VGLEntryPoints.h"

#include <memory>

class QOpenGLShaderProgram;
class VColorManagement;
class VGLLutTexture;
struct VOutputParams;

class VImagePostEffects
{
  public:
    VImagePostEffects();
    ~VImagePostEffects();
    VImagePostEffects(const VImagePostEffects&) = delete;
    VImagePostEffects& operator=(const VImagePostEffects&) = delete;

    // False (with a warning naming the missing entry point) when the passes cannot run. The
    // colour management (may be null) gives the lookup table of the correction pass.
    bool initialize(int width, int height, bool alpha, const VColorManagement* colorManagement = nullptr);
    // A new image size: the textures are made again.
    bool setImageFormat(int width, int height, bool alpha);
    // Replaces the source texture with float pixels (rows bottom-up, 3 or 4 floats a pixel).
    bool upload(const float* pixels);
    void process(const VOutputParams& params);
    // The texture as the image quad (0, 0)-(width, height) on texture unit 0.
    void drawTexture(unsigned texture);
    void release();

    // 1 / sqrt of the summed weights of both bloom Gaussians over the radius' square.
    static float bloomScale(float radius);

    unsigned result() const { return resultTexture; }
    unsigned framebufferObject() const { return framebuffer; }
    int imageWidth() const { return width; }
    int imageHeight() const { return height; }

  private:
    void createTextures();
    void deleteTextures();
    void buildColorTable();
    void renderPass(unsigned target, unsigned source);
    void loadShader(std::unique_ptr<QOpenGLShaderProgram>& program, const char* name, const char* source);

    int width = 0;
    int height = 0;
    bool alpha = false;
    bool texturesCreated = false;
    unsigned sourceTexture = 0, workA = 0, workB = 0, workC = 0, resultTexture = 0;
    unsigned framebuffer = 0;
    std::unique_ptr<VGLLutTexture> colorTable;
    const VColorManagement* management = nullptr;
    bool colorCorrection = false;
    std::unique_ptr<QOpenGLShaderProgram> colorCorrectProgram, bloomCompositeProgram, vignettingProgram,
        adjustColorProgram, bloomBlurProgram;
    VGLEntryPoints gl;
};
