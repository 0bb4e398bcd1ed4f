// The realtime view's float path on a real GL context: when it is taken, float frames shown
// with the image adjustment and the camera effects, display profiles, and screenshots.
#include "RealtimeTestSupport.h"
#include "VCentralWidget.h"
#include "VColorManagement.h"
#include "VFloatImagePipeline.h"
#include "VGLEntryPoints.h"
#include "VRealtimeImage.h"
#include "VRealtimeScene.h"
#include "VToneTable.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

bool waitForFloatView(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 60000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QStringList warnings;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

// Red rises along x, green along y (row 0 at the bottom), blue fixed; all inside [0, 1].
void gradient(int x, int y, float* p)
{
    p[0] = float(x) / 63.0f;
    p[1] = float(y) / 31.0f;
    p[2] = 0.4f;
}

class FloatViewTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        services.config.enableGpu = true;
    }
    void TearDown() override
    {
        central.reset();
        VGLEntryPoints::setFilter(nullptr);
        RealtimeTest::TearDown();
    }

    VRealtimeImage* show(int width, int height)
    {
        central = std::make_unique<VCentralWidget>(context);
        central->setImageSize(width, height, true);
        central->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(central.get()));
        VRealtimeImage* image = central->realtimeScene()->image();
        EXPECT_TRUE(waitForFloatView([image] { return image->isGlReady(); }));
        return image;
    }
    // Publishes the frame twice and polls each: the first frame after the pipeline's resize is
    // skipped, the second one shows.
    void deliver(FrameApi* api, VRealtimeImage* image)
    {
        for (int i = 0; i < 2; ++i) {
            api->publishFloat(64, 32, gradient);
            image->check_for_new_frame(20);
            grab();
        }
    }
    QImage grab()
    {
        QByteArray bytes;
        EXPECT_TRUE(central->grabImage(bytes, QSize(-1, -1), "PNG"));
        return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
    }

    std::unique_ptr<VCentralWidget> central;
};

} // namespace

TEST_F(FloatViewTest, AFloatFrameShowsAsBrightnessTimesColourToOneOverGamma)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    ASSERT_NE(image->floatPipeline(), nullptr);
    EXPECT_TRUE(render->gpuDisplayEnabled());
    EXPECT_TRUE(context->gpuDisplayActive());
    deliver(api, image);
    ASSERT_NE(image->currentFloatFrame(), nullptr);

    struct Look {
        float brightness;
        float gamma;
    };
    for (const Look look : {Look{1.0f, 1.0f}, Look{1.0f, 2.2f}, Look{0.6f, 1.8f}}) {
        api->settings.brightness = look.brightness;
        api->settings.gamma = look.gamma;
        const QImage shot = grab();
        ASSERT_EQ(shot.size(), QSize(64, 32));
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                float c[3];
                gradient(x, 31 - y, c); // the shot is top-down
                const QRgb got = shot.pixel(x, y);
                const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
                for (int k = 0; k < 3; ++k) {
                    const double expected =
                        255.0 * std::pow(double(look.brightness) * c[k], 1.0 / look.gamma);
                    if (std::fabs(channels[k] - expected) > 2.0)
                        ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0) << "brightness " << look.brightness << " gamma " << look.gamma;
    }
}

// The float path draws each eye of a stereo frame from its own view: with the stereoscopic mode
// on, a screenshot holds the right eye in its left half and the left eye in its right half.
TEST_F(FloatViewTest, AStereoScreenshotShowsEachEyeFromItsOwnView)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    api->settings.gamma = 1.0f;
    deliver(api, image);
    services.config.stereoModeEnable = true;
    render->setStereo(true, 0.1f);
    // The left eye the gradient, the right eye its mirror in another blue.
    const auto eye = [](int view, int x, int y, float* p) {
        gradient(view == 0 ? x : 63 - x, y, p);
        p[2] = view == 0 ? 0.2f : 0.8f;
    };
    api->publishFloatStereo(64, 32, eye);
    image->check_for_new_frame(20);
    const QImage shot = grab();
    ASSERT_EQ(shot.size(), QSize(128, 32));
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            float c[3];
            eye(x < 64 ? 1 : 0, x % 64, 31 - y, c); // the shot is top-down
            const QRgb got = shot.pixel(x, y);
            const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
            for (int k = 0; k < 3; ++k)
                wrong += std::fabs(channels[k] - 255.0 * c[k]) > 2.0;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FloatViewTest, NothingIsDrawnWhileTheContextIsBusy)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    api->settings.gamma = 1.0f;
    deliver(api, image);
    api->publishFloat(64, 32, [](int, int, float* p) { p[0] = p[1] = p[2] = 0.6f; });
    image->check_for_new_frame(20);

    // The animation preview drives the renderer: the view leaves its buffer black.
    context->setBusy(true);
    EXPECT_EQ(grab().pixel(32, 16), qRgb(0, 0, 0));
    context->setBusy(false);
    const QRgb shown = grab().pixel(32, 16);
    EXPECT_NEAR(qRed(shown), 0.6 * 255, 2.0);
    EXPECT_NEAR(qGreen(shown), 0.6 * 255, 2.0);
}

TEST_F(FloatViewTest, AfterAResizeTheNextFrameIsSkippedAndTheOneAfterShows)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    api->settings.gamma = 1.0f;
    deliver(api, image);
    central->setImageSize(32, 16, true);
    QTest::qWait(50); // the view paints at its new size
    ASSERT_EQ(image->viewWidth(), 32);
    auto flat = [](float value) { return [value](int, int, float* p) { p[0] = p[1] = p[2] = value; }; };

    // A frame still at the old size is not uploaded; nor is the first one at the new size.
    api->publishFloat(64, 32, flat(0.2f));
    image->check_for_new_frame(20);
    api->publishFloat(32, 16, flat(0.4f));
    image->check_for_new_frame(20);
    QImage shot = grab();
    ASSERT_EQ(shot.size(), QSize(32, 16));
    EXPECT_NE(qRed(shot.pixel(16, 8)), qRound(0.4 * 255));
    EXPECT_NE(qRed(shot.pixel(16, 8)), qRound(0.2 * 255));

    api->publishFloat(32, 16, flat(0.6f));
    image->check_for_new_frame(20);
    shot = grab();
    VFloatImagePipeline* pipeline = image->floatPipeline();
    EXPECT_EQ(pipeline->allocatedWidth(), 32);
    EXPECT_EQ(pipeline->allocatedHeight(), 16);
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 15), QPoint(16, 8)})
        EXPECT_NEAR(qRed(shot.pixel(corner)), 0.6 * 255, 1.0);
}

TEST_F(FloatViewTest, BothPathsShowAFrameAlike)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    api->settings.brightness = 0.8f;
    api->settings.gamma = 2.2f;
    deliver(api, image);
    const QImage floatShot = grab();

    // The same frame toned on the processor by the application's 512-entry display curve.
    VToneTable tone(0.8f, 2.2f);
    std::vector<unsigned char> bytes(size_t(64) * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            float c[3];
            gradient(x, y, c);
            tone.mapPixel(c, &bytes[(size_t(y) * 64 + size_t(x)) * 3]);
        }
    render->setGpuDisplay(false);
    api->publishBytes(64, 32, bytes);
    image->check_for_new_frame(20);
    ASSERT_NE(image->currentByteFrame(), nullptr);
    const QImage byteShot = grab();

    int worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = floatShot.pixel(x, y), b = byteShot.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 2);
}

// Opening another scene replaces the render API: until the new one's first frame the view is
// black, on either path, not the last scene's picture; then the new frame shows.
TEST_F(FloatViewTest, AReplacedRenderApiLeavesNoOldPictureInTheView)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    api->settings.gamma = 1.0f;
    for (const bool floatPath : {true, false}) {
        SCOPED_TRACE(floatPath ? "float path" : "8-bit path");
        render->setGpuDisplay(floatPath);
        if (floatPath) {
            deliver(api, image);
        } else {
            api->publishBytes(64, 32, std::vector<unsigned char>(size_t(64) * 32 * 3, 200));
            image->check_for_new_frame(20);
        }
        ASSERT_GT(qRed(grab().pixel(60, 16)), 150) << "the scene's picture shows";

        render->shutdownApi();
        ASSERT_TRUE(render->initGeneralApi());
        api = made.back();
        api->settings.gamma = 1.0f;
        image->check_for_new_frame(20); // the new API has published nothing yet
        const QImage between = grab();
        EXPECT_EQ(between.pixel(60, 16), qRgb(0, 0, 0));
        EXPECT_EQ(between.pixel(2, 2), qRgb(0, 0, 0));

        api->publishFloat(64, 32, [](int, int, float* p) { p[0] = p[1] = p[2] = 0.6f; });
        api->publishBytes(64, 32, std::vector<unsigned char>(size_t(64) * 32 * 3, 153));
        for (int i = 0; i < 2; ++i) {
            image->check_for_new_frame(20);
            grab();
        }
        EXPECT_NEAR(qGreen(grab().pixel(32, 16)), 0.6 * 255, 3.0) << "the new scene's frame shows";
    }
}

TEST_F(FloatViewTest, CameraEffectsDarkenTheCornersOnlyWhenOn)
{
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    api->settings.gamma = 1.0f;
    deliver(api, image);
    const QImage plain = grab();
    api->settings.vignetting = 0.8f;
    EXPECT_EQ(grab(), plain); // effects off: the strength is not used
    api->settings.camera_effects = 1;
    const QImage vignetted = grab();
    // Top-right corner (texel centre s = 63.5 / 64, t = 31.5 / 32): by hand
    // v = sqrt(0.83672^5 + 0.82344^5) x 0.8 = 0.71046, so the red of 1.0 becomes 0.28954.
    EXPECT_NEAR(qRed(vignetted.pixel(63, 0)), 0.28954 * 255, 2.0);
    EXPECT_NEAR(qRed(vignetted.pixel(32, 16)), qRed(plain.pixel(32, 16)), 1.0);

    // Bloom: the bright side's light reaches into the dark column next to it.
    api->settings.vignetting = 0.0f;
    api->settings.bloom_intensity = 2.0f; // the view halves it: all bloom
    const QImage bloomed = grab();
    EXPECT_GT(qRed(bloomed.pixel(0, 16)), qRed(plain.pixel(0, 16)));
}

TEST_F(FloatViewTest, WithoutFramebufferEntryPointsTheViewStaysEightBit)
{
    VGLEntryPoints::setFilter([](VGLEntryPoints& gl) { gl.glGenFramebuffers = nullptr; });
    startApi();
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    VRealtimeImage* image = show(64, 32);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.contains("OpenGL extension not supported: glGenFramebuffers"));
    EXPECT_EQ(image->floatPipeline(), nullptr);
    EXPECT_FALSE(render->gpuDisplayEnabled());
    EXPECT_FALSE(context->gpuDisplayActive());
}

TEST_F(FloatViewTest, GraphicsEffectsOffKeepsTheEightBitPath)
{
    services.config.enableGpu = false;
    FrameApi* api = startApi();
    render->setGpuDisplay(true); // left on by someone else: the view clears it
    VRealtimeImage* image = show(64, 32);
    EXPECT_FALSE(image->isFloatCapable());
    EXPECT_EQ(image->floatPipeline(), nullptr);
    EXPECT_FALSE(render->gpuDisplayEnabled());
    api->publishFloat(64, 32, gradient);
    image->check_for_new_frame(20);
    EXPECT_EQ(image->currentFloatFrame(), nullptr);
}

TEST_F(FloatViewTest, AProfileChangesTheViewButNotTheScreenshot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray file = folder.filePath("wide-green.icc").toUtf8();
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, file.constData()));
    cmsCloseProfile(profile);

    VColorManagement management;
    context->setColorManagement(&management);
    FrameApi* api = startApi();
    VRealtimeImage* image = show(64, 32);
    deliver(api, image);
    const QImage without = grab();

    ASSERT_TRUE(management.loadProfile(file.constData()));
    management.setEnabled(true);
    // An ordinary paint of the view takes the profile's table and uses it.
    QOpenGLWidget* viewport = central->glViewport();
    viewport->makeCurrent();
    image->paint();
    viewport->doneCurrent();
    VFloatImagePipeline* pipeline = image->floatPipeline();
    EXPECT_TRUE(pipeline->hasLookup());
    EXPECT_TRUE(pipeline->colorManagement);

    const QImage with = grab();
    EXPECT_EQ(with, without);
    EXPECT_FALSE(pipeline->colorManagement); // the grab's paint ran without the profile
    EXPECT_TRUE(management.isEnabled());     // and the switch is back on
    central.reset();
    context->setColorManagement(nullptr);
}
