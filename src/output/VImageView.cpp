/*
 * Paints a borrowed float image in a Qt OpenGL widget and lets the mouse, the wheel and the slots
 * pan or scale it. New data and changed effects are only noted in dataPending and effectsDirty;
 * the next paint reads these flags and does the upload or conversion. The painting path is settled
 * in initializeGL, where a float path that fails to initialise gives way to the 8-bit one.
 * setImage may come before that, in which case initializeGL passes the stored size on. Image rows
 * run bottom-up, as GL draws them, so pictures handed out for saving are turned over.
 */
#include "VImageView.h"

#include "VColorManagement.h"
#include "VContextServices.h"
#include "VGLFloatDisplay.h"
#include "VImagePostEffects.h"
#include "output/VOutputImage.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr qint64 kUploadInterval = 100; // ms between two uploads of new data

// The compatibility profile is required: the drawing uses the matrix stack and glBegin, and the
// GLSL 1.20 shaders read gl_TexCoord.
QSurfaceFormat viewFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

} // namespace

VImageView::VImageView(QWidget* parent) : QOpenGLWidget(parent)
{
    // The format has to be set before the widget is first shown, because the context is created
    // from it then.
    setFormat(viewFormat());
    uploadClock.start();
}

VImageView::~VImageView()
{
    // Deleting GL objects acts on the current context, so the widget's own is made current first.
    // If GL never started there is nothing to free.
    if (postEffects && isValid()) {
        makeCurrent();
        postEffects.reset();
        doneCurrent();
    }
}

QSize VImageView::sizeHint() const
{
    // The 64-bit product cannot wrap for large images as an int product could; any zero factor
    // means there is no image yet.
    if (qint64(imageWidth) * imageHeight * channels == 0)
        return QOpenGLWidget::sizeHint();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().width() : 0;
    // Only the width is limited, to 0.618 of the screen. A 1920x1080 image on a 1920 wide screen
    // gives r = 1 and s = 0.618, hence 1187x667; a 1000 wide image there gives r = 0.52 and keeps
    // its size.
    const double r = available > 0 ? double(imageWidth) / available : 0.0;
    const double s = r > 0.618 ? 0.618 / r : 1.0;
    return {qRound(imageWidth * s), qRound(imageHeight * s)};
}

void VImageView::setImage(const VOutputImage& image)
{
    imageWidth = image.width;
    imageHeight = image.height;
    channels = image.channels;
    rowStride = image.rowStride;
    pixelStride = image.pixelStride;
    data = image.data;
    if (started) {
        makeCurrent();
        if (floatPath) {
            bool alpha = channels == 4;
            if (channels != 3 && channels != 4) {
                qWarning() << "Image does not have 3 or 4 channels";
                alpha = true;
            }
            postEffects->setImageFormat(imageWidth, imageHeight, alpha);
        }
        doneCurrent();
    }
    // Three bytes per pixel whatever the channel count. The zeros matter for images with fewer
    // than three channels, whose missing colours convertToBytes never writes.
    bytes.assign(size_t(imageWidth) * size_t(imageHeight) * 3, 0);
    centre[0] = imageWidth * 0.5;
    centre[1] = imageHeight * 0.5;
    updateZoomLimits();
    // Zero lies below the minimum just computed, so the clamp turns it into zoom-to-fit.
    applyZoom(0.0);
    dataPending = effectsDirty = true;
}

// Every zoom change ends here, so the limits hold for slots, wheel and resizing alike. The signal
// is sent even when the clamped value is the old one.
void VImageView::applyZoom(double z)
{
    zoomValue = float(std::clamp(z, double(minimumZoom), double(maximumZoom)));
    emit zoomChanged();
    update();
}

// The minimum is the smaller fit ratio, capped at 1 so that it never passes the maximum. A
// 1600x900 image in an 800x600 view gives 0.5 and 0.67, so 0.5; a 400x300 image there gives 1,
// which leaves no room to zoom. Without an image or a size the old limit stays.
void VImageView::updateZoomLimits()
{
    if (imageWidth > 0 && imageHeight > 0 && width() > 0 && height() > 0) {
        const float fitX = float(width()) / float(imageWidth);
        const float fitY = float(height()) / float(imageHeight);
        minimumZoom = std::min({fitX, fitY, 1.0f});
    }
    applyZoom(zoomValue);
}

void VImageView::centerView()
{
    centre[0] = imageWidth * 0.5;
    centre[1] = imageHeight * 0.5;
    update();
}

void VImageView::setZoom(float z)
{
    applyZoom(z);
}

void VImageView::zoomToFit()
{
    applyZoom(0.0);
    centerView();
}

void VImageView::zoomFull()
{
    applyZoom(1.0);
}

void VImageView::zoomIn()
{
    applyZoom(double(zoomValue) + 0.1);
}

void VImageView::zoomOut()
{
    applyZoom(double(zoomValue) - 0.1);
}

// Besides forcing a recalculation at the next paint, this marks the picture as adjusted, which
// makes the window offer to save on closing.
void VImageView::effectsChanged()
{
    effectsDirty = true;
    adjusted = true;
    update();
}

void VImageView::setGamma(float gamma)
{
    params.gamma = gamma;
    update();
}

void VImageView::setGain(float gain)
{
    params.brightness = gain;
    update();
}

void VImageView::setVignetteIntensity(float vignetteIntensity)
{
    params.vignetteIntensity = vignetteIntensity;
    update();
}

void VImageView::setBloomIntnsity(float bloomI)
{
    params.bloomIntensity = bloomI;
    update();
}

void VImageView::setBloomRadius(float bloomR)
{
    params.bloomRadius = bloomR;
    update();
}

void VImageView::setHue(float hue)
{
    params.hue = hue;
    update();
}

void VImageView::setSaturation(float sat)
{
    params.saturation = sat;
    update();
}

// Sets flags without asking for a repaint; that is left to the caller or to the window's progress
// timer.
void VImageView::imageDataUpdated()
{
    dataPending = true;
    effectsDirty = true;
}

void VImageView::mousePressEvent(QMouseEvent* event)
{
    lastMousePos = event->position().toPoint();
}

void VImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        return;
    const QPoint at = event->position().toPoint();
    // Dividing by the zoom turns view pixels into image pixels: at zoom 0.5, a drag of 10 to the
    // right moves the centre 20 image pixels left. The second sign is reversed because mouse y
    // grows downwards and image y upwards.
    centre[0] += double(lastMousePos.x() - at.x()) / zoomValue;
    centre[1] -= double(lastMousePos.y() - at.y()) / zoomValue;
    lastMousePos = at;
    update();
}

void VImageView::wheelEvent(QWheelEvent* event)
{
    // The exponential makes equal turns back and forth cancel out, unless a limit was hit. An
    // angle of 120 scales by about 1.13.
    applyZoom(double(zoomValue) * std::exp(event->angleDelta().y() * 0.001));
}

// Qt calls resizeGL only once GL is running, so the limits are also refreshed here for a view not
// yet started.
void VImageView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    updateZoomLimits();
}

void VImageView::initializeGL()
{
    started = true;
    floatPath = VContextServices::current().configuration().enableGpu && gl_supports_float_display();
    if (floatPath) {
        postEffects = std::make_unique<VImagePostEffects>();
        if (!postEffects->initialize(imageWidth, imageHeight, channels == 4, colorManagement)) {
            postEffects.reset();
            floatPath = false;
        }
    }
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    // Nothing has reached this context yet, so the first paint must upload and process.
    dataPending = effectsDirty = true;
}

void VImageView::resizeGL(int, int)
{
    updateZoomLimits();
}

// GL applies the last transform first: the image centre moves to the origin, is scaled, then moves
// to the middle of the view. Units are view pixels, while the viewport needs device pixels, hence
// the ratio.
void VImageView::setProjection()
{
    const int w = width(), h = height();
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, int(w * ratio), int(h * ratio));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(float(w / 2), float(h / 2), 0.0f);
    glScalef(zoomValue, zoomValue, 1.0f);
    glTranslated(-centre[0], -centre[1], 0.0);
}

// Data arriving within the interval stays pending for a later paint. An upload must come before
// processing and marks the effects dirty, since the previous result belongs to the old pixels.
void VImageView::paintFloat(bool forceUpload)
{
    if (dataPending && (forceUpload || uploadClock.elapsed() >= kUploadInterval)) {
        postEffects->upload(data);
        uploadClock.restart();
        dataPending = false;
        effectsDirty = true;
    }
    if (effectsDirty) {
        postEffects->process(params);
        effectsDirty = false;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    setProjection();
    postEffects->drawTexture(postEffects->result());
}

// False means there is no picture at all; true means the bytes can be shown, whether converted now
// or left from an earlier call.
bool VImageView::convertToBytes(bool forceUpload)
{
    if (!data || bytes.empty())
        return false;
    if (!((dataPending && (forceUpload || uploadClock.elapsed() >= kUploadInterval)) || effectsDirty))
        return true;
    const float inverseGamma = 1.0f / std::max(params.gamma, 1e-3f);
    const int shown = std::min(channels, 3);
    for (int y = 0; y < imageHeight; ++y) {
        const float* source = data + size_t(y) * rowStride;
        unsigned char* target = bytes.data() + size_t(y) * imageWidth * 3;
        for (int x = 0; x < imageWidth; ++x, source += pixelStride, target += 3)
            for (int c = 0; c < shown; ++c) {
                // A negative base would give NaN with a fractional exponent, so it is raised to
                // zero. With gamma 2 and brightness 1, a value of 0.25 becomes 0.5, then 127.5,
                // stored as 127.
                const float v = std::max(source[c], 0.0f);
                target[c] =
                    (unsigned char)(std::min(255.0f, std::pow(v, inverseGamma) * params.brightness * 255.0f));
            }
    }
    uploadClock.restart();
    dataPending = effectsDirty = false;
    return true;
}

void VImageView::paintBytes()
{
    glClear(GL_COLOR_BUFFER_BIT);
    if (!convertToBytes(false))
        return;
    const unsigned char* shown = bytes.data();
    if (colorManagement)
        shown = colorManagement->transformImage(bytes.data(), imageWidth, imageHeight);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows are packed without padding: a 5 pixel row has 15 bytes, while the default alignment of
    // 4 would make GL step by 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, imageWidth, imageHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, shown);
    setProjection();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(float(imageWidth), 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(float(imageWidth), float(imageHeight));
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, float(imageHeight));
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

void VImageView::paintGL()
{
    if (floatPath && postEffects)
        paintFloat(false);
    else
        paintBytes();
}

QImage VImageView::readResult()
{
    QImage picture(imageWidth, imageHeight, QImage::Format_RGB888);
    if (picture.isNull())
        return picture;
    const VGLEntryPoints gl = VGLEntryPoints::current();
    GLint previous = 0;
    // QOpenGLWidget draws into a framebuffer of its own, so the binding is remembered and put back
    // rather than reset to 0. The caller must have made the context current.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, postEffects->framebufferObject());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postEffects->result(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int i = 0; i < imageHeight; ++i)
        glReadPixels(0, imageHeight - 1 - i, imageWidth, 1, GL_RGB, GL_UNSIGNED_BYTE, picture.scanLine(i));
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return picture;
}

QImage VImageView::grabImage()
{
    // The picture saved is the one for the data as it is now, whatever the upload pacing.
    if (floatPath && postEffects && isValid()) {
        makeCurrent();
        paintFloat(true);
        QImage picture = readResult();
        doneCurrent();
        return picture;
    }
    if (!convertToBytes(true))
        return {};
    QImage picture(imageWidth, imageHeight, QImage::Format_RGB888);
    // QImage pads each line to a multiple of four bytes and the byte buffer does not, so one copy
    // of the whole block would skew the picture.
    for (int y = 0; y < imageHeight; ++y)
        std::memcpy(picture.scanLine(y), bytes.data() + size_t(y) * imageWidth * 3, size_t(imageWidth) * 3);
    return picture.mirrored(false, true);
}
