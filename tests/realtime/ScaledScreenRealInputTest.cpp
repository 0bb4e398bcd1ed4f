// The realtime view on a scaled screen (a desktop at 125 %), in the running program: the view's
// framebuffer then has 1.25 pixels to each of its widget pixels, and the frame has to cover all
// of them. A blue tile facing the camera in the middle of the scene shows in the middle of the
// view, and takes the same share of the view's width as on an unscaled screen.
#include "ViewRealInputSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct TileInView {
    QPointF middle; // in shares of the view's width and height
    double width;   // the tile's width as a share of the view's
};

// Starts the program on the tile scene at the screen scale, and measures the settled tile in
// the view's pixels on the screen (its widget rectangle times the scale).
std::optional<TileInView> tileOnScreenScaledBy(const QString& scale)
{
    Driver driver;
    if (!scale.isEmpty())
        driver.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), scale);
    const QString path = driver.scratchPath(QStringLiteral("tiles.bip"));
    QFile file(path);
    const QByteArray scene = tileScene({{"Tile", 0, 0, 0, 1.2, 1.2, "0 0 1"}});
    if (!file.open(QIODevice::WriteOnly) || file.write(scene) != scene.size())
        return std::nullopt;
    file.close();
    if (!driver.startInOwnSize({path}) ||
        !driver.waitForLog(QStringLiteral("- tiles.bip"), Driver::kRenderWaitMs))
        return std::nullopt;
    const std::optional<QRect> widget = settledViewRect(driver);
    if (!widget)
        return std::nullopt;
    const double ratio = scale.isEmpty() ? 1.0 : scale.toDouble();
    const QRect view(
        QPoint(int(std::lround(widget->left() * ratio)), int(std::lround(widget->top() * ratio))),
        QSize(int(std::lround(widget->width() * ratio)), int(std::lround(widget->height() * ratio))));
    const std::optional<TilePixels> tile = settledTile(driver, view, isBlueTile);
    if (!tile)
        return std::nullopt;
    return TileInView{
        QPointF((tile->middle.x() + 0.5) / view.width(), (tile->middle.y() + 0.5) / view.height()),
        double(tile->bounds.width()) / view.width()};
}

} // namespace

TEST(ScaledScreen, TheFrameCoversTheWholeViewAsOnAnUnscaledScreen)
{
    const std::optional<TileInView> unscaled = tileOnScreenScaledBy(QString());
    ASSERT_TRUE(unscaled) << "the tile shows on the unscaled screen";
    const std::optional<TileInView> scaled = tileOnScreenScaledBy(QStringLiteral("1.25"));
    ASSERT_TRUE(scaled) << "the tile shows on the scaled screen";
    for (const TileInView& run : {*unscaled, *scaled}) {
        EXPECT_NEAR(run.middle.x(), 0.5, 0.01);
        EXPECT_NEAR(run.middle.y(), 0.5, 0.01);
    }
    EXPECT_NEAR(scaled->width / unscaled->width, 1.0, 0.03);
}
