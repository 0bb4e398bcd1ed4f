#include "VRealtimeImage.h"

#include "VCameraContext.h"
#include "VColorManagement.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VFloatImagePipeline.h"
#include "VFramebufferPixels.h"
#include "VGLFloatDisplay.h"
#include "VPlugin.h"
#include "VPluginCameraProxy.h"
#include "VPluginContext.h"
#include "VPluginInterface.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "space_navigator_device.h"
#include "tvkRT_settings.h"

#include <QBuffer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QWidget>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Switches the display transform off for as long as it lives.
class ColourTransformOff
{
  public:
    explicit ColourTransformOff(VColorManagement* management)
        : management(management), wasOn(management && management->isEnabled())
    {
        if (management)
            management->setEnabled(false);
    }
    ~ColourTransformOff()
    {
        if (management)
            management->setEnabled(wasOn);
    }
    ColourTransformOff(const ColourTransformOff&) = delete;
    ColourTransformOff& operator=(const ColourTransformOff&) = delete;

  private:
    VColorManagement* management;
    bool wasOn;
};

} // namespace

VRealtimeImage::VRealtimeImage(VContext* owner, QWidget* parent) : context(owner), realtime(owner->realtime())
{
    if (VRenderContext* render = context->renderContext()) {
        connect(render, &VRenderContext::check_for_new_frame, this, &VRealtimeImage::check_for_new_frame);
        connect(render, &VRenderContext::apiShutdown, this, &VRealtimeImage::dropFrames);
    }
    spaceMouse = new space_navigator_device(parent);
    if (!parent)
        spaceMouse->setParent(this); // no widget to own it: the image does
    connect(spaceMouse, &space_navigator_device::sensor_update, this, &VRealtimeImage::space_navigator_input);
    connect(spaceMouse, &space_navigator_device::fit, this, &VRealtimeImage::space_navigator_fit);
    connectCameraProxies();
}

void VRealtimeImage::connectCameraProxies()
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    for (VPlugin* plugin : plugins->pluginsWithCapability(PluginCapabilityCameraProxy, true)) {
        VPluginInterface* pluginInterface = plugin->instance();
        if (!pluginInterface)
            continue;
        if (auto* proxy = pluginInterface->askObject<VPluginCameraProxy>(VPluginInterface::GetCameraProxy))
            addCameraProxy(proxy);
    }
}

void VRealtimeImage::addCameraProxy(VPluginCameraProxy* proxy)
{
    if (!proxy || proxies.contains(proxy))
        return;
    connect(proxy, &VPluginCameraProxy::rotationTranslation, this, &VRealtimeImage::onRotationTranslation);
    connect(proxy, &VPluginCameraProxy::absoluteView, this, &VRealtimeImage::onAbsoluteView);
    connect(proxy, &VPluginCameraProxy::reset, this, &VRealtimeImage::space_navigator_fit);
    // A proxy that goes away leaves the list.
    connect(proxy, &QObject::destroyed, this, [this, proxy] { proxies.removeAll(proxy); });
    if (proxies.isEmpty()) {
        if (VCameraContext* camera = context->camera())
            connect(camera, &VCameraContext::cameraUpdated, this, &VRealtimeImage::onCameraUpdated);
    }
    proxies.append(proxy);
}

VRealtimeImage::~VRealtimeImage() = default;

bool VRealtimeImage::floatPathActive() const
{
    VRenderContext* render = context->renderContext();
    return floatCapable && pipeline && render && render->gpuDisplayEnabled();
}

bool VRealtimeImage::showsFrameOfViewSize() const
{
    if (showsNothing || frameSize.width != width || frameSize.height != height)
        return false;
    if (floatPathActive())
        return floatFrame && pipeline->resizeState() == VFloatImagePipeline::Steady &&
               pipeline->allocatedWidth() == width && pipeline->allocatedHeight() == height;
    return byteFrame != nullptr;
}

void VRealtimeImage::check_for_new_frame(int)
{
    VRenderContext* render = context->renderContext();
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    if (floatPathActive()) {
        const float* frame = api->get_float_frame(true);
        if (!frame)
            return;
        floatFrame = frame;
        frameSize = api->held_frame_size();
    } else {
        if (!glReady)
            return;
        const unsigned char* frame = api->get_frame(true);
        if (!frame)
            return;
        byteFrame = frame;
        frameSize = api->held_frame_size();
    }
    showsNothing = false;
    context->countFrame();
    if (render)
        render->emitUpdateDisplay();
}

void VRealtimeImage::initializeGL()
{
    floatCapable = VContextServices::current().configuration().enableGpu && gl_supports_float_display();
    VRenderContext* render = context->renderContext();
    if (floatCapable) {
        pipeline = std::make_unique<VFloatImagePipeline>();
        if (pipeline->initialize()) {
            context->setGpuDisplayActive(true);
            if (render)
                render->setGpuDisplay(true);
            pipelineSizePending = true;
            // The pipeline's GL objects go with the context, while it is still current.
            connect(
                QOpenGLContext::currentContext(), &QOpenGLContext::aboutToBeDestroyed, this,
                [this] { pipeline.reset(); }, Qt::DirectConnection);
        } else {
            context->setGpuDisplayActive(false);
            pipeline.reset();
        }
    }
    if (!floatCapable || !context->gpuDisplayActive()) {
        context->setGpuDisplayActive(false);
        if (render)
            render->setGpuDisplay(false);
        pipeline.reset();
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glReady = true;
}

void VRealtimeImage::resize(int viewWidth, int viewHeight)
{
    // However large the view is drawn, the realtime image keeps to the largest offered size.
    const QSize bounded = VRenderContext::boundedRealtimeSize(viewWidth, viewHeight);
    const int w = bounded.width();
    const int h = bounded.height();
    width = w;
    height = h;
    shownWidth = std::max(viewWidth, 0);
    shownHeight = std::max(viewHeight, 0);
    if (VCameraContext* camera = context->camera())
        camera->setViewSize(w, h);
    if (VRenderContext* render = context->renderContext())
        render->setRealtimeResolution(w, h);
    // The pipeline asks GL whether the size fits: that waits for the next paint, where the
    // view's context is current.
    pipelineSizePending = true;
    byteFrame = nullptr;
    floatFrame = nullptr;
    frameSize = {};
}

QPoint VRealtimeImage::imagePixel(const QPoint& viewPosition) const
{
    if (shownWidth <= 0 || shownHeight <= 0 || (shownWidth == width && shownHeight == height))
        return viewPosition;
    // The pixel whose scaled square holds the position; outside the view stays outside.
    const auto scaled = [](int v, int image, int shown) {
        return int(std::floor((double(v) + 0.5) * image / shown));
    };
    return QPoint(scaled(viewPosition.x(), width, shownWidth), scaled(viewPosition.y(), height, shownHeight));
}

void VRealtimeImage::paint(double pixelRatio)
{
    paintAt(framebufferPixels(shownWidth, pixelRatio), framebufferPixels(shownHeight, pixelRatio));
}

void VRealtimeImage::dropFrames()
{
    byteFrame = nullptr;
    floatFrame = nullptr;
    frameSize = {};
    showsNothing = true;
}

void VRealtimeImage::paintAt(int targetWidth, int targetHeight, Eye eye)
{
    VRenderContext* render = context->renderContext();
    // The frames the last render API published went with it: until the next one publishes,
    // the view is black, never the last scene's picture.
    if (showsNothing) {
        setPixelState(targetWidth, targetHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    if (!render || !render->apiActive() || context->apiSwitching() || context->busy())
        return;
    // A QOpenGLWidget draws into its own framebuffer object, which has no left and right
    // buffers: the view shows the left eye (the first half of a stereo frame) only; the right
    // eye is drawn for screenshots.
    const bool floatPath = floatPathActive();
    const bool hasView = floatPath ? floatView(eye) != nullptr : byteView(eye) != nullptr;
    if (eye == Eye::Right && !hasView) {
        // No right view in the frame (stereo switched on after it was rendered): black.
        setPixelState(targetWidth, targetHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    if (floatPath)
        drawFloatFrame(floatView(eye), targetWidth, targetHeight);
    else
        drawByteFrame(byteView(eye), targetWidth, targetHeight);
}

const unsigned char* VRealtimeImage::byteView(Eye eye) const
{
    if (eye == Eye::Left || !byteFrame)
        return byteFrame;
    if (frameSize.views < 2)
        return nullptr;
    const int channels = frameSize.channels == 4 ? 4 : 3;
    return byteFrame + size_t(frameSize.width) * size_t(frameSize.height) * size_t(channels);
}

const float* VRealtimeImage::floatView(Eye eye) const
{
    if (eye == Eye::Left || !floatFrame)
        return floatFrame;
    if (frameSize.views < 2)
        return nullptr;
    const int channels = frameSize.channels == 4 ? 4 : 3;
    return floatFrame + size_t(frameSize.width) * size_t(frameSize.height) * size_t(channels);
}

void VRealtimeImage::setPixelState(int targetWidth, int targetHeight)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, targetWidth, 0.0, targetHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_COLOR_LOGIC_OP);
    glPixelZoom(1.0f, 1.0f);
    glViewport(0, 0, targetWidth, targetHeight);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void VRealtimeImage::drawByteFrame(const unsigned char* frame, int targetWidth, int targetHeight)
{
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return; // no size yet: nothing to set up or draw
    setPixelState(targetWidth, targetHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glRasterPos2i(0, 0);
    if (!frame)
        return;
    // A frame published at another size than the view's (rendered before a resize reached
    // the renderer) is not drawn: the view stays black until a frame of its size arrives.
    if (frameSize.width != 0 && (frameSize.width != width || frameSize.height != height))
        return;
    // A view larger than the image shows it scaled up to fill the view.
    glPixelZoom(float(targetWidth) / float(width), float(targetHeight) / float(height));
    if (frameSize.channels == 4) {
        glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame);
        return;
    }
    VColorManagement* management = context->colorManagement();
    const unsigned char* shown =
        management && management->isEnabled() ? management->transformImage(frame, width, height) : frame;
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, shown);
}

void VRealtimeImage::drawFloatFrame(const float* frame, int targetWidth, int targetHeight)
{
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return;
    VFloatImagePipeline::setFixedState();

    if (pipelineSizePending) {
        pipelineSizePending = false;
        pipeline->resize(width, height); // refused: the textures keep their size
    }
    setFloatLook();
    uploadLookupWhenNew();
    pipeline->setOutputSize(targetWidth, targetHeight);
    pipeline->draw(frame, frameSize.width, frameSize.height, frameSize.channels == 4 ? 4 : 3);

    // The state the overlay draws in.
    setPixelState(targetWidth, targetHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void VRealtimeImage::setFloatLook()
{
    tvkRT_settings settings{};
    settings.brightness = 1.0f;
    settings.gamma = 1.0f;
    if (tvkRT_api* api = context->realtimeApi())
        api->get_settings(&settings, RTSET_CAMERA_EFFECTS | RTSET_IMAGE_ADJUST, 0);
    pipeline->setBloomRadius(settings.bloom_radius);
    pipeline->bloomIntensity = settings.camera_effects ? settings.bloom_intensity * 0.5f : 0.0f;
    pipeline->vignetting = settings.camera_effects ? settings.vignetting : 0.0f;
    pipeline->brightness = settings.brightness;
    pipeline->gamma = settings.gamma;
    // The same switch as the 8-bit path: with no profile loaded no table applies, not even one
    // kept from an earlier profile.
    VColorManagement* management = context->colorManagement();
    pipeline->colorManagement = management && management->isEnabled() && management->hasProfile();
}

void VRealtimeImage::uploadLookupWhenNew()
{
    // The table follows the loaded profile: it is built and uploaded once per profile load.
    VColorManagement* management = context->colorManagement();
    if (!management || !management->hasProfile() || management->profileGeneration() == uploadedProfile)
        return;
    constexpr int n = VColorManagement::ClutSize;
    lookupTable.resize(size_t(n) * n * n * 3);
    if (!management->make_CLUT(lookupTable.data()))
        return;
    pipeline->uploadClut(lookupTable.data(), n, n, n);
    uploadedProfile = management->profileGeneration();
}

int VRealtimeImage::screenshotQuality(const char* format, int configured)
{
    if (format && std::strcmp(format, "PNG") == 0 && configured > 0)
        return configured - 1;
    return configured;
}

bool VRealtimeImage::grabFrame(QByteArray& out, const QSize& size, const char* format)
{
    if (!glReady || !QOpenGLContext::currentContext() || width <= 0 || height <= 0)
        return false;
    const VRenderContext* render = context->renderContext();
    const bool pair =
        VContextServices::current().configuration().stereoModeEnable && render && render->stereo();
    QImage image(pair ? 2 * width : width, height, QImage::Format_RGB888);
    {
        // Drawn into a buffer of our own: the view's buffer is multisampled and cannot be read.
        QOpenGLFramebufferObject target(width, height);
        if (!target.isValid() || !target.bind())
            return false;
        ColourTransformOff plain(context->colorManagement());
        // The eye's picture into the image's columns from `left` on, top row first.
        const auto readEye = [&](Eye eye, int left) {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            paintAt(width, height, eye); // the image's own pixels, however large the view shows them
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            for (int y = 0; y < height; ++y)
                glReadPixels(0, y, width, 1, GL_RGB, GL_UNSIGNED_BYTE,
                             image.scanLine(height - 1 - y) + size_t(left) * 3);
        };
        if (pair) {
            readEye(Eye::Right, 0);
            readEye(Eye::Left, width);
        } else {
            readEye(Eye::Left, 0);
        }
        target.release();
    }
    const int quality =
        screenshotQuality(format, VContextServices::current().configuration().screenshotCompression);
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    if (size.width() < 0 || size.height() < 0)
        return image.save(&buffer, format, quality);
    return image.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation).save(&buffer, format, quality);
}

void VRealtimeImage::restartPoll(int intervalMs, bool pollNow)
{
    context->restartFramePoll(intervalMs, pollNow);
}
