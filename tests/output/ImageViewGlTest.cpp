// The output view on a real GL context: the post effects against a CPU reference of their
// formulas, bloom against its analytic spread, and the zoom limits.
#include <gtest/gtest.h>

#include "VImagePostEffects.h"
#include "VImageView.h"
#include "output/VOutputImage.h"

#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace
{

using Rgb = std::array<double, 3>;

// The hexcone model, written the way the textbook conversion goes.
Rgb rgbToHsv(const Rgb& c)
{
    const double maxc = std::max({c[0], c[1], c[2]}), minc = std::min({c[0], c[1], c[2]});
    // Equal channels leave here before the divisions below: grey would divide by maxc - minc = 0,
    // and black by maxc = 0 as well.
    if (maxc == minc)
        return {0.0, 0.0, maxc};
    const double s = (maxc - minc) / maxc;
    const double rc = (maxc - c[0]) / (maxc - minc), gc = (maxc - c[1]) / (maxc - minc),
                 bc = (maxc - c[2]) / (maxc - minc);
    // The largest channel picks the offset 0, 2 or 4, in sixths of a turn; red wins ties, then
    // green. Pure green (0, 1, 0) has rc = bc = 1, so h = 2, a third of a turn after the division
    // below.
    double h = c[0] == maxc ? bc - gc : c[1] == maxc ? 2.0 + rc - bc : 4.0 + gc - rc;
    // Adding 1 before the remainder lifts a negative hue into 0..1: (1, 0, 0.5) gives h = -0.5,
    // which becomes 0.917.
    h = std::fmod(h / 6.0 + 1.0, 1.0);
    return {h, s, maxc};
}

// Inverse of rgbToHsv: the hue picks one of six sectors, and f is the position inside it. For
// (0.25, 1, 1), h * 6 = 1.5, so i = 1, f = 0.5 and the result is (0.5, 1, 0).
Rgb hsvToRgb(const Rgb& hsv)
{
    const double h = hsv[0], s = hsv[1], v = hsv[2];
    if (s == 0.0)
        return {v, v, v};
    // The remainder maps a hue of exactly 1.0, which would be sector 6, back to sector 0.
    const int i = int(h * 6.0) % 6;
    const double f = h * 6.0 - std::floor(h * 6.0);
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

class ImageViewGl : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // started context and the float path.
    void SetUp() override
    {
        view.resize(800, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(view.glStarted());
        ASSERT_TRUE(view.isFloatPath()) << "the virtual display's GL shows float images";
    }
    // An RGB image whose stored pixel (x, row from the bottom) is value(x, row).
    void fill(int width, int height, const std::function<Rgb(int, int)>& value)
    {
        // ASSERT_TRUE returns from the enclosing function without a value, so this helper has to
        // return void.
        ASSERT_TRUE(image.allocate(width, height, 3));
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const Rgb v = value(x, row);
                std::copy(v.begin(), v.end(), image.pixel(x, row));
            }
        view.setImage(image);
        view.effectsChanged();
    }
    // Grabbed byte of channel c at column x and stored row (counted from the bottom).
    int shown(const QImage& picture, int x, int row, int c)
    {
        // QImage counts rows from the top and the stored image from the bottom: in a 32-row
        // picture, stored row 0 is read at y = 31.
        const QColor colour = picture.pixelColor(x, picture.height() - 1 - row);
        return c == 0 ? colour.red() : c == 1 ? colour.green() : colour.blue();
    }
    // Clamps before scaling, so values above 1 end at 255, and rounds to nearest: 0.5 gives 127.5
    // and so 128.
    static int level(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

    VImageView view;
    VOutputImage image;
};

TEST_F(ImageViewGl, ColourAdjustmentsFollowTheirFormulas)
{
    const int w = 64, h = 32;
    // Red runs to 1.5 at x = 63, so the reference also covers values above 1; green rises with the
    // row and blue stays constant.
    const auto gradient = [](int x, int row) { return Rgb{1.5 * x / 63.0, double(row) / 31.0, 0.3}; };
    fill(w, h, gradient);
    VOutputParams& p = view.params;
    p.gamma = 2.2f;
    p.brightness = 1.3f;
    // Only red differs from 1, which is why the reference below divides the red channel alone.
    p.whitePoint = QColor::fromRgbF(0.8f, 1.0f, 1.0f);
    p.hue = 0.25f;
    p.saturation = 0.5f;
    p.vignetteIntensity = 0.8f;
    view.effectsChanged();
    const QImage picture = view.grabImage();
    // The grab has the image's size, not the 800 x 600 of the view, so its pixels can be compared
    // one to one.
    ASSERT_EQ(picture.size(), QSize(w, h));

    int worst = 0;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            Rgb c = gradient(x, row);
            // Coordinates are taken at pixel centres: x = 0 of 64 gives s = 0.0078, not 0.
            const double s = (x + 0.5) / w, t = (row + 0.5) / h;
            // The vignette is nearly 0 in the middle and strongest in the corners: at pixel (0, 0)
            // the root is about 0.89, times the intensity 0.8 gives v = 0.71, leaving 29 % of the
            // colour.
            const double v = std::clamp(std::sqrt(std::pow(std::abs((s - 0.5) * 1.7), 5.0) +
                                                  std::pow(std::abs((t - 0.5) * 1.7), 5.0)) *
                                            0.8,
                                        0.0, 1.0);
            for (double& channel : c)
                channel *= 1.0 - v;
            // The white point has to come before the hue turn, because changing red alone changes
            // the hue that rgbToHsv finds.
            c[0] /= double(p.whitePoint.redF());
            Rgb hsv = rgbToHsv(c);
            hsv[0] = std::fmod(hsv[0] + 0.25, 1.0);
            hsv[1] *= 0.5;
            c = hsvToRgb(hsv);
            for (int ch = 0; ch < 3; ++ch) {
                // Brightness, then gamma, come last. The power is not linear, so applying it
                // before the saturation step would give other colours.
                const int expected = level(std::pow(std::max(1.3 * c[ch], 0.0), 1.0 / 2.2));
                worst = std::max(worst, std::abs(shown(picture, x, row, ch) - expected));
            }
        }
    EXPECT_LE(worst, 2);
    // Upright: the top rows carry the larger green.
    EXPECT_GT(shown(picture, 10, h - 1, 1), shown(picture, 10, 0, 1));
}

TEST_F(ImageViewGl, BloomScaleMatchesTheSeparableSum)
{
    for (const float r : {1.0f, 4.0f, 4.5f, 9.0f}) {
        const int n = int(std::ceil(r));
        // One-dimensional Gaussian sum over the whole offsets -n..n, with n the radius rounded up:
        // 4.5 sums from -5 to 5.
        const auto line = [&](double k) {
            double sum = 0.0;
            for (int i = -n; i <= n; ++i)
                sum += std::exp(-k * (i / double(r)) * (i / double(r)));
            return sum;
        };
        // A two-dimensional sum is the square of the line sum. The square root is there because
        // the scale is applied once in each of the two blur passes, so its square normalises the
        // whole.
        const double expected = 1.0 / std::sqrt(0.25 * line(256) * line(256) + 0.75 * line(16) * line(16));
        EXPECT_NEAR(VImagePostEffects::bloomScale(r), expected, 1e-6) << r;
    }
}

TEST_F(ImageViewGl, BloomKeepsAFlatFieldAndSpreadsABrightPixel)
{
    VOutputParams& p = view.params;
    // Gamma 1 keeps the output linear, so the expected values need only a factor of 255.
    p.gamma = 1.0f;
    p.bloomEnabled = true;
    p.bloomIntensity = 1.0f;

    // A flat field passing the threshold: each blur is a weight sum A of the value; the
    // composite gives v (1 - A) + v A * A, A near 1 by the scale.
    {
        const double r = 4.5, v = 0.5;
        p.bloomRadius = float(r);
        p.bloomThreshold = 0.1f;
        p.brightness = 1.0f;
        fill(64, 32, [v](int, int) { return Rgb{v, v, v}; });
        const double s = VImagePostEffects::bloomScale(float(r));
        // Unlike the sum behind bloomScale, a pass fades its outermost sample by the fractional
        // part of the radius: for r = 4.5, samples 1 to 4 count fully and sample 5 with 4.5 - 4 =
        // 0.5.
        const auto pass = [r](double k) {
            double sum = 1.0;
            for (int x = 1; x <= int(std::ceil(r)); ++x)
                sum += 2.0 * std::exp(-k * (x / r) * (x / r)) * std::clamp(r - (x - 1), 0.0, 1.0);
            return sum;
        };
        const double a = (0.25 * pass(256) * pass(256) + 0.75 * pass(16) * pass(16)) * s * s;
        const QImage picture = view.grabImage();
        EXPECT_NEAR(shown(picture, 32, 16, 1), v * (1.0 - a + a * a) * 255.0, 1.5);
        // The corner can match the middle only if samples outside the image repeat the edge pixel.
        EXPECT_NEAR(shown(picture, 0, 0, 0), v * (1.0 - a + a * a) * 255.0, 1.5) << "the edge is clamped";
    }

    // One bright pixel: only it passes the threshold, so a neighbour at distance d along a row or
    // column gets colour w(d) s^2 (per Gaussian) and weight (1 + w(d)) s^2; it shows their product.
    {
        const double r = 4.0;
        p.bloomRadius = float(r);
        p.bloomThreshold = 0.5f;
        // The spread is faint, so a brightness of 10 lifts it into measurable levels: about 132 at
        // distance 1 and 5 at distance 2.
        p.brightness = 10.0f;
        fill(64, 32, [](int x, int row) { return x == 32 && row == 16 ? Rgb{1, 1, 1} : Rgb{0, 0, 0}; });
        const double s2 = std::pow(VImagePostEffects::bloomScale(float(r)), 2.0);
        const auto spread = [&](int d) {
            const double w256 = std::exp(-256.0 * (d / r) * (d / r)),
                         w16 = std::exp(-16.0 * (d / r) * (d / r));
            const double colour = (0.25 * w256 + 0.75 * w16) * s2;
            const double weight = (0.25 * (1 + w256) + 0.75 * (1 + w16)) * s2;
            return level(10.0 * colour * weight);
        };
        const QImage picture = view.grabImage();
        for (const int d : {1, 2}) {
            EXPECT_NEAR(shown(picture, 32 + d, 16, 0), spread(d), 2) << "right " << d;
            EXPECT_NEAR(shown(picture, 32 - d, 16, 0), spread(d), 2) << "left " << d;
            EXPECT_NEAR(shown(picture, 32, 16 + d, 0), spread(d), 2) << "up " << d;
            EXPECT_NEAR(shown(picture, 32, 16 - d, 0), spread(d), 2) << "down " << d;
        }
        EXPECT_GT(spread(1), 50) << "the fixture shows a real spread";
        EXPECT_EQ(shown(picture, 32 + 8, 16, 0), 0) << "nothing beyond the radius";
        // The same neighbour without bloom shows that the light measured above came from the
        // effect and not from the image.
        p.bloomEnabled = false;
        view.effectsChanged();
        EXPECT_EQ(shown(view.grabImage(), 33, 16, 0), 0) << "without bloom the neighbour stays black";
    }
}

TEST_F(ImageViewGl, ZoomLimits)
{
    // In a view of 800 x 600 the width decides the fit: 800 / 4000 = 0.2, against 600 / 100 = 6.
    fill(4000, 100, [](int, int) { return Rgb{0.5, 0.5, 0.5}; });
    EXPECT_FLOAT_EQ(view.minZoom(), 0.2f);
    EXPECT_FLOAT_EQ(view.zoom(), 0.2f) << "a new image opens fitted";
    for (int step = 0; step < 12; ++step)
        view.zoomIn();
    EXPECT_FLOAT_EQ(view.zoom(), 1.0f) << "never beyond 100 %";
    view.setZoom(0.5f);
    // An angle delta of 120 is one wheel notch, expected to multiply the zoom by exp(0.12): 0.5
    // becomes about 0.564.
    QWheelEvent notch(QPointF(400, 300), view.mapToGlobal(QPointF(400, 300)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &notch);
    EXPECT_NEAR(view.zoom(), 0.5 * std::exp(0.12), 1e-5);
    view.zoomFull();
    view.zoomToFit();
    EXPECT_FLOAT_EQ(view.zoom(), 0.2f);
    EXPECT_DOUBLE_EQ(view.centerX(), 2000.0);

    image.release();
    // Fitting 400 x 300 into the view would need a factor of 2, so the limit of 1 is what is seen
    // here.
    fill(400, 300, [](int, int) { return Rgb{0.5, 0.5, 0.5}; });
    EXPECT_FLOAT_EQ(view.minZoom(), 1.0f) << "a small image is never magnified";
    EXPECT_FLOAT_EQ(view.zoom(), 1.0f);
}

} // namespace
