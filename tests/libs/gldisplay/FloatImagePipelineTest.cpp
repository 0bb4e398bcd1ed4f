// Float frames drawn through the pipeline into a float target and read back: tone, lookup,
// bloom, vignetting, the resize cycle, and a pipeline that cannot start.
#include "GlTestContext.h"
#include "VFloatImagePipeline.h"
#include "VGLEntryPoints.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;

    Frame(int w, int h, const std::function<void(int, int, float*)>& fill)
        : width(w), height(h), rgb(size_t(w) * size_t(h) * 3)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                fill(x, y, &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]);
    }
    static Frame constant(int w, int h, float r, float g, float b)
    {
        return Frame(w, h, [=](int, int, float* p) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        });
    }
};

// What the message handler saw: the warnings of the pipeline.
QStringList warnings;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

class PipelineTest : public GlTest
{
  protected:
    void TearDown() override
    {
        pipeline.reset();
        VGLEntryPoints::setFilter(nullptr);
        GlTest::TearDown();
    }

    // An initialised pipeline of the size drawing into a bound float target of that size.
    VFloatImagePipeline& start(int width, int height)
    {
        bindTarget(width, height);
        pipeline = std::make_unique<VFloatImagePipeline>();
        EXPECT_TRUE(pipeline->initialize());
        EXPECT_TRUE(pipeline->resize(width, height));
        return *pipeline;
    }
    // Shows a frame right after a resize: the first draw is skipped, the second one shows.
    std::vector<float> showFirst(const Frame& frame)
    {
        EXPECT_TRUE(pipeline->draw(frame.rgb.data(), frame.width, frame.height));
        return show(frame);
    }
    std::vector<float> show(const Frame& frame)
    {
        EXPECT_TRUE(pipeline->draw(frame.rgb.data(), frame.width, frame.height));
        return readBack();
    }
    static const float* at(const std::vector<float>& pixels, int width, int x, int y)
    {
        return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
    }

    std::unique_ptr<VFloatImagePipeline> pipeline;
};

// Red rises along x to 2 (over the display's white), green along y, blue fixed.
Frame gradient(int w, int h)
{
    return Frame(w, h, [=](int x, int y, float* p) {
        p[0] = 2.0f * float(x) / float(w - 1);
        p[1] = float(y) / float(h - 1);
        p[2] = 0.3f;
    });
}

} // namespace

TEST_F(PipelineTest, WithoutEffectsAPixelIsBrightnessTimesColourToOneOverGamma)
{
    start(64, 64);
    const Frame frame = gradient(64, 64);
    showFirst(frame);
    struct Look {
        float brightness;
        float gamma;
    };
    for (const Look look : {Look{1.0f, 1.0f}, Look{1.0f, 2.2f}, Look{0.5f, 2.2f}, Look{2.0f, 1.8f}}) {
        pipeline->brightness = look.brightness;
        pipeline->gamma = look.gamma;
        const std::vector<float> shown = show(frame);
        double worst = 0.0;
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 5)
                for (int c = 0; c < 3; ++c) {
                    const float source = frame.rgb[(size_t(y) * 64 + size_t(x)) * 3 + size_t(c)];
                    const double expected = std::pow(double(look.brightness) * source, 1.0 / look.gamma);
                    worst = std::max(worst, std::fabs(at(shown, 64, x, y)[c] - expected));
                }
        EXPECT_LT(worst, 1.0 / 255) << "brightness " << look.brightness << " gamma " << look.gamma;
    }
}

TEST_F(PipelineTest, TheLookupIsSampledAtItsGridPoints)
{
    start(64, 64);
    constexpr int n = 33;
    // Identity, and a second table that swaps red and blue.
    std::vector<float> identity, swapped;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                identity.insert(identity.end(), {r / 32.0f, g / 32.0f, b / 32.0f});
                swapped.insert(swapped.end(), {b / 32.0f, g / 32.0f, r / 32.0f});
            }
    // Values inside [0, 1] along the frame, white and black in two corners, over-white in one.
    Frame frame(64, 64, [](int x, int y, float* p) {
        p[0] = float(x) / 63.0f;
        p[1] = float(y) / 63.0f;
        p[2] = 0.37f;
    });
    frame.rgb[0] = frame.rgb[1] = frame.rgb[2] = 0.0f;
    float* white = &frame.rgb[(size_t(63) * 64 + 63) * 3];
    white[0] = white[1] = white[2] = 1.0f;
    float* overWhite = &frame.rgb[(size_t(63) * 64) * 3];
    overWhite[0] = overWhite[1] = overWhite[2] = 3.0f;
    showFirst(frame);

    pipeline->colorManagement = true;
    pipeline->uploadClut(identity.data(), n, n, n);
    ASSERT_TRUE(pipeline->hasLookup());
    std::vector<float> shown = show(frame);
    double worst = 0.0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                const float expected =
                    std::min(frame.rgb[(size_t(y) * 64 + size_t(x)) * 3 + size_t(c)], 1.0f);
                worst = std::max(worst, double(std::fabs(at(shown, 64, x, y)[c] - expected)));
            }
    EXPECT_LT(worst, 2.0 / 255); // a lookup one texel off turns white into 31/32
    EXPECT_NEAR(at(shown, 64, 63, 63)[0], 1.0f, 1e-3);
    EXPECT_NEAR(at(shown, 64, 0, 0)[2], 0.0f, 1e-3);

    pipeline->uploadClut(swapped.data(), n, n, n);
    shown = show(frame);
    const float* p = at(shown, 64, 40, 20);
    EXPECT_NEAR(p[0], 0.37f, 2.0 / 255);
    EXPECT_NEAR(p[1], 20 / 63.0f, 2.0 / 255);
    EXPECT_NEAR(p[2], 40 / 63.0f, 2.0 / 255);

    // Colour management off: the table is kept but not used.
    pipeline->colorManagement = false;
    shown = show(frame);
    EXPECT_NEAR(at(shown, 64, 40, 20)[0], 40 / 63.0f, 1e-3);
}

TEST_F(PipelineTest, BloomSpreadsABrightPixelAndKeepsItsSum)
{
    start(64, 64);
    const Frame spot = Frame(
        64, 64, [](int x, int y, float* p) { p[0] = p[1] = p[2] = x == 32 && y == 32 ? 100.0f : 0.0f; });
    showFirst(spot);
    pipeline->bloomIntensity = 1.0f; // the bloom alone
    const std::vector<float> shown = show(spot);

    // By hand: the two blurs of radius 9 are the products of their one-dimensional factors,
    // weighed 0.25 and 0.75 and scaled by 1 / S.
    const double s = 12.222441;
    auto weight = [](int d, double k) { return std::exp(-k * d * d / 81.0); };
    auto expected = [&](int dx, int dy) {
        return 100.0 * (0.25 * weight(dx, 256) * weight(dy, 256) + 0.75 * weight(dx, 16) * weight(dy, 16)) /
               s;
    };
    const std::pair<int, int> offsets[] = {{0, 0}, {1, 0}, {0, 3}, {2, 2}, {5, -4}, {9, 0}};
    for (const auto& [dx, dy] : offsets)
        EXPECT_NEAR(at(shown, 64, 32 + dx, 32 + dy)[1], expected(dx, dy), 1e-3 * expected(dx, dy) + 1e-5)
            << dx << ", " << dy;
    EXPECT_FLOAT_EQ(at(shown, 64, 32 + 10, 32)[0], 0.0f); // beyond the radius
    double sum = 0.0;
    for (float v : shown)
        sum += v;
    EXPECT_NEAR(sum / 3.0, 100.0, 5.0);

    // Half and half: the picture keeps half its own light.
    pipeline->bloomIntensity = 0.5f;
    const std::vector<float> mixed = show(spot);
    EXPECT_NEAR(at(mixed, 64, 32, 32)[2], 50.0 + 0.5 * expected(0, 0), 1e-2);
    EXPECT_NEAR(at(mixed, 64, 35, 32)[2], 0.5 * expected(3, 0), 1e-4);

    // A radius of 0 runs no bloom: the picture is its own.
    pipeline->setBloomRadius(0.0f);
    const std::vector<float> plain = show(spot);
    EXPECT_NEAR(at(plain, 64, 32, 32)[0], 100.0f, 1e-3);
    EXPECT_FLOAT_EQ(at(plain, 64, 33, 32)[0], 0.0f);
}

TEST_F(PipelineTest, BloomPassesBindTheCallersFramebufferAgain)
{
    start(32, 32);
    const Frame frame = Frame::constant(32, 32, 0.5f, 0.5f, 0.5f);
    showFirst(frame);
    pipeline->bloomIntensity = 0.3f;
    show(frame);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target->handle());
    // What was drawn arrived in the caller's target: a flat picture stays flat under bloom,
    // but for the border, where the blur reaches into clamped texels of the same value.
    EXPECT_NEAR(at(readBack(), 32, 16, 16)[0], 0.5f, 2e-3);
}

TEST_F(PipelineTest, VignettingDarkensTheCornersAndStaysInRange)
{
    start(64, 64);
    const Frame white = Frame::constant(64, 64, 1.0f, 1.0f, 1.0f);
    showFirst(white);
    pipeline->vignetting = 0.5f;
    std::vector<float> shown = show(white);
    // Corner texel centre (0.5 / 64, 0.5 / 64): d = 0.49219 x 1.7 = 0.83672, v = sqrt(2 d^5) x 0.5
    // = 0.45283 by hand, so 1 - v = 0.54717.
    EXPECT_NEAR(at(shown, 64, 0, 0)[0], 0.54717f, 1e-3);
    EXPECT_NEAR(at(shown, 64, 63, 63)[1], 0.54717f, 1e-3);
    EXPECT_NEAR(at(shown, 64, 32, 32)[2], 1.0f, 1e-3);

    // A strength far above 1 makes the corners black, never negative or not a number.
    pipeline->vignetting = 2.0f;
    pipeline->gamma = 2.2f;
    shown = show(white);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(at(shown, 64, 0, 0)[c], 0.0f);
    EXPECT_NEAR(at(shown, 64, 32, 32)[0], 1.0f, 1e-3);
}

TEST_F(PipelineTest, AResizeSkipsOneFrameAndShowsTheNextAtTheNewSize)
{
    VFloatImagePipeline& p = start(64, 64);
    EXPECT_EQ(p.resizeState(), VFloatImagePipeline::Requested);
    const Frame a = Frame::constant(64, 64, 0.25f, 0.0f, 0.0f);
    const Frame b = Frame::constant(64, 64, 0.75f, 0.0f, 0.0f);
    p.draw(a.rgb.data(), 64, 64);
    EXPECT_EQ(p.resizeState(), VFloatImagePipeline::FrameSkipped);
    EXPECT_EQ(p.allocatedWidth(), 0);
    EXPECT_NEAR(show(b)[0], 0.75f, 1e-4);
    EXPECT_EQ(p.resizeState(), VFloatImagePipeline::Steady);
    EXPECT_EQ(p.allocatedWidth(), 64);

    // To 32 x 32: the next frame is skipped (the old picture stays), the one after shows.
    ASSERT_TRUE(p.resize(32, 32));
    const Frame c = Frame::constant(32, 32, 0.1f, 0.0f, 0.0f);
    const Frame d = Frame::constant(32, 32, 0.9f, 0.0f, 0.0f);
    EXPECT_NEAR(show(c)[0], 0.75f, 1e-4);
    EXPECT_NEAR(show(d)[0], 0.9f, 1e-4);
    EXPECT_EQ(p.allocatedWidth(), 32);
    EXPECT_EQ(p.allocatedHeight(), 32);

    // A frame of another size than the textures is not uploaded: the picture stays.
    const Frame other = Frame::constant(16, 16, 0.5f, 0.0f, 0.0f);
    EXPECT_NEAR(show(other)[0], 0.9f, 1e-4);

    // A size GL cannot hold changes nothing.
    EXPECT_FALSE(p.resize(1 << 20, 1 << 20));
    EXPECT_EQ(p.resizeState(), VFloatImagePipeline::Steady);
}

TEST_F(PipelineTest, WithoutFramebufferEntryPointsThePipelineDoesNotStart)
{
    bindTarget(8, 8);
    VGLEntryPoints::setFilter([](VGLEntryPoints& gl) { gl.glGenFramebuffers = nullptr; });
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    pipeline = std::make_unique<VFloatImagePipeline>();
    const bool started = pipeline->initialize();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(started);
    EXPECT_EQ(warnings, QStringList{"OpenGL extension not supported: glGenFramebuffers"});

    VGLEntryPoints::setFilter([](VGLEntryPoints& gl) { gl.glFramebufferTexture2D = nullptr; });
    warnings.clear();
    qInstallMessageHandler(recordWarning);
    pipeline = std::make_unique<VFloatImagePipeline>();
    EXPECT_FALSE(pipeline->initialize());
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList{"OpenGL extension not supported: glFramebufferTexture2D"});
}
