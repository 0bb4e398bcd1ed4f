// The OpenGL view in the middle of the output window: shows the float output image while the
// driver fills it, zooms (never beyond 100 %) and pans, applies the display adjustments and
// hands back the adjusted picture for saving. Two paths, chosen when GL starts: the float path
// runs the post effects on the GPU; the 8-bit path converts on the CPU with gamma and
// brightness only.
#pragma once
#include "VOutputParams.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>

#include <memory>
#include <vector>

class VColorManagement;
class VImagePostEffects;
class VOutputImage;

class VImageView : public QOpenGLWidget
{
    Q_OBJECT

  public:
    explicit VImageView(QWidget* parent = nullptr);
    ~VImageView() override;

    // The image's size, channels, strides and pixels; the view never owns them.
    void setImage(const VOutputImage& image);
    // The displayed picture with every adjustment, rows from the top.
    QImage grabImage();
    void setColorManagement(const VColorManagement* management) { colorManagement = management; }

    QSize sizeHint() const override;
    float zoom() const { return zoomValue; }
    float minZoom() const { return minimumZoom; }
    float maxZoom() const { return maximumZoom; }
    double centerX() const { return centre[0]; }
    double centerY() const { return centre[1]; }
    bool isFloatPath() const { return floatPath; }
    bool glStarted() const { return started; }

    VOutputParams params;
    // The user changed an effect since the last save.
    bool adjusted = false;

  public slots:
    void centerView();
    void setZoom(float z);
    void zoomToFit();
    void zoomFull();
    void zoomIn();
    void zoomOut();
    void effectsChanged();
    void setGamma(float gamma);
    void setGain(float gain);
    void setVignetteIntensity(float vignetteIntensity);
    void setBloomIntnsity(float bloomI);
    void setBloomRadius(float bloomR);
    void setHue(float hue);
    void setSaturation(float sat);
    void imageDataUpdated();

  signals:
    void zoomChanged();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

  private:
    void applyZoom(double z);
    void updateZoomLimits();
    void setProjection();
    void paintFloat(bool forceUpload);
    void paintBytes();
    bool convertToBytes(bool forceUpload);
    QImage readResult();

    int imageWidth = 0;
    int imageHeight = 0;
    int channels = 0;
    int rowStride = 0;
    int pixelStride = 0;
    const float* data = nullptr;

    QPoint lastMousePos;
    double centre[2] = {0.0, 0.0};
    float zoomValue = 1.0f;
    float minimumZoom = 0.0f;
    float maximumZoom = 1.0f;
    bool effectsDirty = false;
    bool dataPending = true;
    QElapsedTimer uploadClock;
    bool floatPath = false;
    bool started = false;
    std::unique_ptr<VImagePostEffects> postEffects;
    std::vector<unsigned char> bytes; // the 8-bit picture, rows bottom-up
    const VColorManagement* colorManagement = nullptr;
};
