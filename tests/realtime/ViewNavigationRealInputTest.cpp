// Navigating the realtime view with a real mouse and keyboard, on a picture the test can
// measure: a flat tile facing the camera, its middle the point the camera turns about (the
// middle of the scene). The wheel moves the camera away or nearer by 1.12 a notch, so the
// tile's width shrinks or grows by that factor; a left drag tumbles the camera about the tile
// by half a turn across the view's width, so the tile narrows along the drag as its turned
// outline projects; Alt and Shift with the arrow keys scale the picture's brightness and gamma,
// so a grey tile's shade follows the display curve 255 x (brightness x value)^(1 / gamma).
#include "ViewRealInputSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

constexpr double kCameraDistance = 5.0;
constexpr double kTileSize = 1.2;

// The tile's width in the picture, the root of its area: the tile is square and faces the
// camera, and the area counts every pixel, so edge rounding shrinks in the ratio.
double sizeOf(const TilePixels& tile)
{
    return std::sqrt(double(tile.area));
}

// The length in pixels of the run of tile pixels along one row or column of the grab.
int runAt(const QImage& view, int at, bool alongRow)
{
    int run = 0;
    const int length = alongRow ? view.width() : view.height();
    for (int i = 0; i < length; ++i)
        run += isBlueTile(view.pixelColor(alongRow ? i : at, alongRow ? at : i));
    return run;
}

class ViewNavigation : public ::testing::Test
{
  protected:
    Driver driver;
};

} // namespace

TEST_F(ViewNavigation, AWheelNotchMovesTheCameraAwayOrNearerByTheZoomStep)
{
    const std::optional<QRect> view =
        startOnTiles(driver, {{"Tile", 0, 0, 0, kTileSize, kTileSize, "0 0 1"}});
    ASSERT_TRUE(view) << "the view shows";
    const std::optional<TilePixels> before = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(before) << "the tile shows";

    // Forward (wheel button 4) is one notch away: the distance to the tile grows by 1.12.
    driver.screen().moveTo(view->center() + QPoint(view->width() / 4, 0));
    driver.screen().press(4);
    driver.screen().release(4);
    std::optional<TilePixels> away;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            away = tilePixels(driver.grab(*view), isBlueTile);
            return away && sizeOf(*away) < 0.95 * sizeOf(*before);
        },
        Driver::kRenderWaitMs))
        << "the tile shrinks";
    away = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(away);
    EXPECT_NEAR(sizeOf(*away) / sizeOf(*before), 1.0 / 1.12, 0.01);
    // The camera moves along its view line: the tile stays in the middle of the picture.
    EXPECT_NEAR(away->middle.x(), before->middle.x(), 1.0);
    EXPECT_NEAR(away->middle.y(), before->middle.y(), 1.0);

    // Two notches back (button 5): the distance is divided by 1.12 twice, from 5 x 1.12 to
    // 5 / 1.12.
    driver.screen().press(5);
    driver.screen().release(5);
    driver.screen().press(5);
    driver.screen().release(5);
    std::optional<TilePixels> nearer;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            nearer = tilePixels(driver.grab(*view), isBlueTile);
            return nearer && sizeOf(*nearer) > 1.05 * sizeOf(*before);
        },
        Driver::kRenderWaitMs))
        << "the tile grows";
    nearer = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(nearer);
    EXPECT_NEAR(sizeOf(*nearer) / sizeOf(*before), 1.12, 0.012);
}

// A drag across one sixth of the view turns the camera by 30 degrees about the tile's middle
// (half a turn across the whole width or height): about the vertical axis for a sideways
// drag, about the view's horizontal axis for a drag up or down.
struct TumbleDrag {
    const char* name;
    bool sideways;
    friend void PrintTo(const TumbleDrag& drag, std::ostream* out) { *out << drag.name; }
};

class ViewTumble : public ::testing::TestWithParam<TumbleDrag>
{
  protected:
    Driver driver;
};

TEST_P(ViewTumble, ALeftDragTurnsTheCameraAboutTheTileAsTheOrbitImplies)
{
    const bool sideways = GetParam().sideways;
    const std::optional<QRect> view =
        startOnTiles(driver, {{"Tile", 0, 0, 0, kTileSize, kTileSize, "0 0 1"}});
    ASSERT_TRUE(view) << "the view shows";
    const std::optional<TilePixels> before = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(before) << "the tile shows";
    const int across = sideways ? before->bounds.width() : before->bounds.height();

    // The drag starts away from the tile (where the press picks nothing) and runs one sixth
    // of the view along its axis.
    const int span = (sideways ? view->width() : view->height()) / 6;
    const QPoint from = view->topLeft() + QPoint(view->width() / 8, view->height() / 8);
    ASSERT_TRUE(dragInView(driver, from, from + (sideways ? QPoint(span, 0) : QPoint(0, span))));

    // The tile turned by 30 degrees about its middle, seen from 5 away: its edges at ±s/2 lie
    // at s/2 x cos 30 across and s/2 x sin 30 nearer or farther, so its width along the drag
    // is the sum of the two edges' projections, and the near edge shows longer than the far
    // one by the ratio of their distances.
    const double angle = std::numbers::pi / 6.0;
    const double depth = kTileSize / 2 * std::sin(angle);
    const double expectedAcross = std::cos(angle) * kCameraDistance / 2 *
                                  (1.0 / (kCameraDistance - depth) + 1.0 / (kCameraDistance + depth));
    const double expectedEdges = (kCameraDistance + depth) / (kCameraDistance - depth);
    std::optional<TilePixels> turned;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            turned = tilePixels(driver.grab(*view), isBlueTile);
            return turned && (sideways ? turned->bounds.width() : turned->bounds.height()) < 0.95 * across;
        },
        Driver::kRenderWaitMs))
        << "the tile turns";
    turned = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(turned);
    const QImage grab = driver.grab(*view);
    const QRect box = turned->bounds;
    const int nowAcross = sideways ? box.width() : box.height();
    EXPECT_NEAR(double(nowAcross) / across, expectedAcross, 0.02);
    // The edges' lengths, three pixels inside the turned outline at either end.
    const int first = sideways ? runAt(grab, box.left() + 3, false) : runAt(grab, box.top() + 3, true);
    const int last = sideways ? runAt(grab, box.right() - 3, false) : runAt(grab, box.bottom() - 3, true);
    ASSERT_GT(std::min(first, last), 0);
    // Three pixels in, the near edge's run is a little shorter and the far edge's a little
    // longer than at the very edge: the ratio is taken over the inset too.
    const double inset = 3.0 / nowAcross;
    const double expectedInside =
        (expectedEdges - inset * (expectedEdges - 1.0)) / (1.0 + inset * (expectedEdges - 1.0));
    EXPECT_NEAR(double(std::max(first, last)) / std::min(first, last), expectedInside, 0.035)
        << "edges of " << first << " and " << last << " pixels";
    // The other way the tile keeps its middle extent: the turn is about an axis across it.
    const int along = sideways ? runAt(grab, qRound(turned->middle.x()), false)
                               : runAt(grab, qRound(turned->middle.y()), true);
    const int alongBefore = sideways ? before->bounds.height() : before->bounds.width();
    EXPECT_NEAR(double(along) / alongBefore, 1.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Drag, ViewTumble,
                         ::testing::Values(TumbleDrag{"Sideways", true}, TumbleDrag{"Down", false}),
                         [](const ::testing::TestParamInfo<TumbleDrag>& info) {
                             return std::string(info.param.name);
                         });

// The image brightness and gamma keys, one after another, on a grey tile in the view's
// middle: each key's shade is the display curve applied to the tile's own value (found from
// the first shade at brightness 1 and gamma 2.2) with the brightness and gamma the keys made.
TEST_F(ViewNavigation, AltAndShiftWithTheArrowKeysScaleThePicturesBrightnessAndGamma)
{
    const std::optional<QRect> view = startOnTiles(driver, {{"Grey", 0, 0, 0, 2.0, 2.0, "0.15 0.15 0.15"}});
    ASSERT_TRUE(view) << "the view shows";
    const QRect middle(view->center() - QPoint(10, 10), QSize(21, 21));
    const auto shadeOf = [](const QImage& patch) -> std::optional<QList<double>> {
        double sum = 0.0;
        for (int y = 0; y < patch.height(); ++y)
            for (int x = 0; x < patch.width(); ++x) {
                const QColor c = patch.pixelColor(x, y);
                if (std::abs(c.red() - c.green()) > 3 || std::abs(c.green() - c.blue()) > 3)
                    return std::nullopt; // not the grey tile (yet)
                sum += c.green();
            }
        return QList<double>{sum / (patch.width() * patch.height())};
    };
    const auto settledShade = [&]() -> double {
        const std::optional<QList<double>> shade = settledMeasure(driver, middle, shadeOf, 0.5);
        return shade ? shade->first() : -1.0;
    };
    const double first = settledShade();
    ASSERT_GT(first, 30.0) << "the grey tile shows";
    ASSERT_LT(first, 140.0) << "the tile leaves room to brighten";
    const double value = std::pow(first / 255.0, 2.2);

    // The keys reach the view's shortcuts unless a list or an edit holds the focus: the user
    // clicks into the view first.
    driver.screen().click(view->topLeft() + QPoint(20, 20));

    struct Step {
        const char* keys;
        double brightness, gamma; // after the key
    };
    const Step steps[] = {
        {"alt+Up", 2.0, 2.2},         {"alt+Right", 2.2, 2.2},       {"alt+Left", 1.98, 2.2},
        {"alt+Down", 0.99, 2.2},      {"shift+Up", 0.99, 2.64},      {"shift+Right", 0.99, 2.904},
        {"shift+Left", 0.99, 2.6136}, {"shift+Down", 0.99, 2.09088},
    };
    double shown = first;
    for (const Step& step : steps) {
        const double expected = 255.0 * std::pow(std::min(1.0, step.brightness * value), 1.0 / step.gamma);
        driver.screen().key(QString::fromLatin1(step.keys));
        // The shade changes by at least a level at every step.
        ASSERT_TRUE(Driver::waitUntil(
            [&] {
                const std::optional<QList<double>> now = shadeOf(driver.grab(middle));
                return now && std::abs(now->first() - shown) > 0.6 * std::abs(expected - shown);
            },
            Driver::kRenderWaitMs))
            << step.keys << " changes the shade from " << shown << " toward " << expected;
        shown = settledShade();
        EXPECT_NEAR(shown, expected, 1.6) << step.keys;
    }
}

// The arrow keys alone scale the environment's brightness; the sky behind the box scene shows
// the environment image itself, so each of its pixels follows the display curve: scaled by the
// brightness to the power 1 / 2.2 (the pixels taken are those that stay below white).
TEST_F(ViewNavigation, TheArrowKeysScaleTheEnvironmentsBrightness)
{
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"),
                        driver.scratchPath(QStringLiteral("studio.hdr")));
    QFile box(Driver::testData(QStringLiteral("box.bip")));
    ASSERT_TRUE(box.open(QIODevice::ReadOnly));
    const std::optional<QRect> view = startOnScene(driver, box.readAll(), QStringLiteral("box.bip"));
    ASSERT_TRUE(view) << "the view shows";
    // A band of sky above the box.
    const QRect sky(view->left() + view->width() / 4, view->top() + 8, view->width() / 2, 24);
    const auto meanOf = [](const QImage& patch) -> std::optional<QList<double>> {
        double sum = 0.0;
        for (int y = 0; y < patch.height(); ++y)
            for (int x = 0; x < patch.width(); ++x)
                sum += patch.pixelColor(x, y).green();
        return QList<double>{sum / (patch.width() * patch.height())};
    };
    // The environment image reaches the view after the scene's first frames: until then the sky
    // is plain white. Wait for its shades, then for them to settle.
    const auto belowWhite = [](const QImage& patch) {
        int count = 0;
        for (int y = 0; y < patch.height(); ++y)
            for (int x = 0; x < patch.width(); ++x)
                count += patch.pixelColor(x, y).green() > 20 && patch.pixelColor(x, y).green() < 170;
        return count;
    };
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return belowWhite(driver.grab(sky)) > sky.width() * sky.height() / 4; }, Driver::kRenderWaitMs))
        << "the sky shows the environment, mostly below white";
    ASSERT_TRUE(settledMeasure(driver, sky, meanOf, 0.3)) << "the sky settles";
    const QImage first = driver.grab(sky);
    QList<QPoint> taken;
    double firstSum = 0.0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (const int g = first.pixelColor(x, y).green(); g > 20 && g < 170) {
                taken << QPoint(x, y);
                firstSum += g;
            }
    ASSERT_GT(taken.size(), sky.width() * sky.height() / 4) << "the sky is mostly below white";
    const auto ratioOf = [&](const QImage& now) {
        double sum = 0.0;
        for (const QPoint& at : taken)
            sum += now.pixelColor(at).green();
        return sum / firstSum;
    };

    driver.screen().click(view->topLeft() + QPoint(20, 20));
    struct Step {
        const char* key;
        double brightness; // the environment's, after the key
    };
    const Step steps[] = {{"Up", 1.2}, {"Right", 1.32}, {"Left", 1.188}, {"Down", 0.9504}};
    double shown = 1.0;
    for (const Step& step : steps) {
        const double expected = std::pow(step.brightness, 1.0 / 2.2);
        driver.screen().key(QString::fromLatin1(step.key));
        ASSERT_TRUE(Driver::waitUntil(
            [&] { return std::abs(ratioOf(driver.grab(sky)) - shown) > 0.6 * std::abs(expected - shown); },
            Driver::kRenderWaitMs))
            << step.key << " changes the sky";
        ASSERT_TRUE(settledMeasure(driver, sky, meanOf, 0.3));
        shown = ratioOf(driver.grab(sky));
        EXPECT_NEAR(shown, expected, 0.012) << step.key;
    }
}
