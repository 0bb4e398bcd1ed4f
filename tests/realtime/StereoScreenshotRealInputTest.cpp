// A stereoscopic screenshot taken as a user takes one, on a picture the test can measure: a flat
// tile facing the camera in the middle of the picture, 2.5 in front of it. View › Stereoscopic
// Settings... switches the mode and stereo rendering on, Render › Save Screenshot writes the
// ".jps". The renderer sets the eyes apart so that a point at unit depth shows `width x eye
// distance x 0.5` pixels further left in the right eye than in the left eye, half of that each
// side of the camera's own picture; at depth 2.5 the tile shows that divided by 2.5. The view
// shows the left eye; the screenshot holds both eyes side by side at twice the view's width, the
// right eye on the left.
#include "ViewRealInputSupport.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

constexpr double kTileDepth = 2.5;   // the camera stands at z = -5, the tile at z = -2.5
constexpr double kEyeDistance = 0.1; // the configuration's default

// How far the tile shows from the camera's own picture in each eye, in pixels of a picture
// `width` wide: half the difference between the eyes.
double halfDisparity(double width)
{
    return width * kEyeDistance * 0.5 / kTileDepth / 2.0;
}

class StereoScreenshot : public ::testing::Test
{
  protected:
    Driver driver;
};

} // namespace

TEST_F(StereoScreenshot, TheJpsHoldsBothEyesSideBySideTheRightEyeOnTheLeft)
{
    const std::optional<QRect> view = startOnTiles(driver, {{"Tile", 0, 0, -kTileDepth, 0.6, 0.6, "0 0 1"}});
    ASSERT_TRUE(view) << "the view shows";
    const std::optional<TilePixels> mono = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(mono) << "the tile shows";

    // View › Stereoscopic Settings...: the mode (its restart notice answered), stereo rendering, OK.
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("View"), QStringLiteral("Stereoscopic Settings...")}));
    const Find modeBox =
        Find::withText(QStringLiteral("QGroupBox"), QStringLiteral("Enable Stereoscopic Mode"));
    const std::optional<Shown> mode = driver.widget(modeBox);
    ASSERT_TRUE(mode) << "the stereoscopic settings show";
    ASSERT_FALSE(mode->checked);
    // Beside the mode, the dialog says what the view shows.
    EXPECT_TRUE(driver.widget(Find::withText(
        QStringLiteral("QLabel"), QStringLiteral("This build shows the realtime view in one eye (the "
                                                 "left); a screenshot holds both eyes side by side."))));
    // The group box's check box sits at the start of its title.
    driver.screen().click(QPoint(mode->shown.left() + 10, mode->shown.top() + 8));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = driver.widget(modeBox, 0);
        return now && now->checked;
    })) << "the mode is on";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("OK"), QStringLiteral("QMessageBox")))
        << "the restart notice is answered";
    const Find rendering =
        Find::withText(QStringLiteral("QCheckBox"), QStringLiteral("Stereoscopic rendering"));
    ASSERT_TRUE(driver.click(rendering));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = driver.widget(rendering, 0);
        return now && now->checked;
    })) << "stereo rendering is on";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("OK"), QStringLiteral("VStereoscopicDialog")));

    // The view shows the left eye: the tile moves right by half the disparity. Only the whole
    // tile counts: the closing dialog, or the window not yet drawn where it was, hides part of
    // the tile and moves the middle of what shows.
    const double shift = halfDisparity(view->width());
    ASSERT_GT(shift, 4.0) << "a shift the measure tells";
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VStereoscopicDialog"))).isEmpty();
    })) << "the stereoscopic settings close";
    std::optional<TilePixels> left;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            left = tilePixels(driver.grab(*view), isBlueTile);
            return left && std::abs(left->area - mono->area) < mono->area / 50 &&
                   left->middle.x() > mono->middle.x() + shift / 2;
        },
        Driver::kRenderWaitMs))
        << "the view shows the left eye";
    left = settledTile(driver, *view, isBlueTile);
    ASSERT_TRUE(left);
    EXPECT_NEAR(left->middle.x(), mono->middle.x() + shift, 1.0);
    EXPECT_NEAR(left->middle.y(), mono->middle.y(), 1.0);

    // Render › Save Screenshot.
    const QDir renderings(driver.resourceFolder(QStringLiteral("Renderings")));
    ASSERT_TRUE(renderings.entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Save Screenshot")}));
    QStringList written;
    ASSERT_TRUE(Driver::waitUntil([&] {
        written = renderings.entryList({QStringLiteral("*.jps")}, QDir::Files);
        return !written.isEmpty();
    })) << "a .jps is written: "
        << renderings.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(written.size(), 1);
    const QImage shot(renderings.filePath(written.first()), "JPG");
    ASSERT_FALSE(shot.isNull()) << "a JPEG stream";

    // Both eyes at the view's size, side by side.
    const int w = view->width();
    const int h = view->height();
    ASSERT_EQ(shot.size(), QSize(2 * w, h));
    // Each eye sees the tile, in the middle of the camera's own picture, half the disparity
    // away from the middle: the right eye (the left half) to the left, the left eye to the right.
    const double middleX = (w - 1) / 2.0;
    const double middleY = (h - 1) / 2.0;
    struct Half {
        const char* eye;
        int from;
        double expectedX;
    };
    for (const Half& half : {Half{"right eye", 0, middleX - halfDisparity(w)},
                             Half{"left eye", w, middleX + halfDisparity(w)}}) {
        SCOPED_TRACE(half.eye);
        const std::optional<TilePixels> tile = tilePixels(shot.copy(half.from, 0, w, h), isBlueTile);
        ASSERT_TRUE(tile) << "the tile shows";
        EXPECT_NEAR(tile->middle.x(), half.expectedX, 1.0);
        EXPECT_NEAR(tile->middle.y(), middleY, 1.0);
    }
}
