// The perspective matcher in the running program, driven with real input, over the box scene
// with a picture behind it: the Environment page's "Match Perspective" brings up its panel and
// draws its lines over the view where they start (fixed fractions of the view); a drag of a
// line's end turns the camera, so the legend of its axes turns; Cancel
// takes panel and lines away and puts the camera back, so the picture is the one before.
#include "ViewRealInputSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

bool isLineBlue(const QColor& c)
{
    return c.blue() > 235 && c.red() < 20 && c.green() < 20;
}

// The pixels of the area that differ by more than 40 levels in a channel.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            changed += std::abs(p.red() - q.red()) > 40 || std::abs(p.green() - q.green()) > 40 ||
                       std::abs(p.blue() - q.blue()) > 40;
        }
    return changed;
}

// Where the red box stands: the 8 x 8 cells whose mean is red. The progressive picture's grain
// (dark specks over the box and in the shadows until it refines) leaves a cell's mean red or
// not red; a camera that moved moves the cells.
QList<bool> redCells(const QImage& picture, int& columns)
{
    constexpr int kCell = 8;
    columns = picture.width() / kCell;
    const int rows = picture.height() / kCell;
    QList<bool> red(columns * rows, false);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            double r = 0.0, g = 0.0, b = 0.0;
            for (int y = row * kCell; y < (row + 1) * kCell; ++y)
                for (int x = column * kCell; x < (column + 1) * kCell; ++x) {
                    const QRgb p = picture.pixel(x, y);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
            const double n = kCell * kCell;
            red[row * columns + column] = r / n > 60.0 && r > 1.6 * std::max(g, b);
        }
    return red;
}

// The share of the box's cells in `a` that are not the box's in `b`, or the other way round.
double movedBox(const QImage& a, const QImage& b)
{
    int columnsA = 0, columnsB = 0;
    const QList<bool> boxA = redCells(a, columnsA), boxB = redCells(b, columnsB);
    if (columnsA != columnsB || boxA.size() != boxB.size())
        return 1.0;
    int inA = 0, differ = 0;
    for (qsizetype i = 0; i < boxA.size(); ++i) {
        inA += boxA[i];
        differ += boxA[i] != boxB[i];
    }
    return inA ? double(differ) / inA : 1.0;
}

// The picture once it has settled: the mean of every block of an 8 x 8 grid stays within
// half a level for two seconds.
std::optional<QImage> settledPicture(const Driver& driver, const QRect& view)
{
    QImage last;
    const auto blocks = [&](const QImage& grab) -> std::optional<QList<double>> {
        last = grab;
        QList<double> means(64, 0.0);
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x) {
                const QColor c = grab.pixelColor(x, y);
                means[(y * 8 / grab.height()) * 8 + x * 8 / grab.width()] += c.red() + c.green() + c.blue();
            }
        const double perBlock = 3.0 * (grab.width() / 8.0) * (grab.height() / 8.0);
        for (double& mean : means)
            mean /= perBlock;
        return means;
    };
    return settledMeasure(driver, view, blocks, 0.5) ? std::optional<QImage>(last) : std::nullopt;
}

// Whether a grab holds a rendered frame rather than the black of a view still waiting for one.
bool showsAFrame(const QImage& grab)
{
    int lit = 0;
    for (int y = 0; y < grab.height(); y += 4)
        for (int x = 0; x < grab.width(); x += 4)
            lit += qGray(grab.pixel(x, y)) > 30;
    return lit * 16 > grab.width() * grab.height() / 2;
}

int bluePixelsAround(const QImage& view, QPoint centre, int half)
{
    int count = 0;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            count += view.rect().contains(centre + QPoint(dx, dy)) &&
                     isLineBlue(view.pixelColor(centre + QPoint(dx, dy)));
    return count;
}

} // namespace

TEST(PerspectiveRealInput, MatchPerspectiveDrawsTheLinesADragTurnsTheCameraAndCancelPutsItBack)
{
    Driver driver;
    QImage plate(320, 240, QImage::Format_RGB888);
    plate.fill(QColor(60, 60, 60));
    QPainter painter(&plate);
    painter.fillRect(QRect(90, 70, 140, 100), Qt::white);
    painter.end();
    ASSERT_TRUE(plate.save(driver.scratchPath(QStringLiteral("plate.png"))));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"),
                        driver.scratchPath(QStringLiteral("studio.hdr")));
    QFile box(Driver::testData(QStringLiteral("box.bip")));
    ASSERT_TRUE(box.open(QIODevice::ReadOnly));
    QByteArray scene = box.readAll();
    const QByteArray anchor = "\"environment_brightness\" float 1\n";
    ASSERT_TRUE(scene.contains(anchor));
    scene.replace(anchor,
                  anchor + "    \"backplate\" string \"plate.png\"\n    \"backplate_visible\" bool 1\n");
    ASSERT_TRUE(startOnScene(driver, scene, QStringLiteral("plate.bip"))) << "the view shows";

    // The Environment page, where the backplate's matcher is.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Environment")));
    const std::optional<QRect> shownView = settledViewRect(driver);
    ASSERT_TRUE(shownView);
    const QRect view = *shownView;
    // The view is black until its first frame; on a busy machine that can outlast the settling.
    ASSERT_TRUE(Driver::waitUntil([&] { return showsAFrame(driver.grab(view)); }, Driver::kRenderWaitMs))
        << "the view shows its first frame";
    const std::optional<QImage> before = settledPicture(driver, view);
    ASSERT_TRUE(before) << "the picture settles";

    ASSERT_TRUE(driver.clickButton(QStringLiteral("Match Perspective")));
    std::optional<Shown> panel;
    ASSERT_TRUE(Driver::waitUntil([&] {
        panel = driver.widget(Find::ofClass(QStringLiteral("VPerspectiveControl")), 0);
        return panel.has_value();
    })) << "the matcher's panel shows";
    const std::optional<Shown> detect =
        driver.widget(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("Detect Lines")));
    ASSERT_TRUE(detect);
    EXPECT_TRUE(detect->enabled) << "the backplate is the picture detection reads";

    // Line 0 runs from (-0.25, 0.2) to (0.18, -0.05) of the view (x right, y up, from its
    // middle): drawn blue at its middle, with its second end's square handle.
    const auto pixelOf = [&](double x, double y) {
        return QPoint(int(std::lround((x + 0.5) * view.width())),
                      int(std::lround((0.5 - y) * view.height())));
    };
    const QPoint lineMiddle = (pixelOf(-0.25, 0.2) + pixelOf(0.18, -0.05)) / 2;
    EXPECT_TRUE(Driver::waitUntil([&] { return bluePixelsAround(driver.grab(view), lineMiddle, 2) > 0; }))
        << "line 0 is drawn blue over the view";
    const QPoint end = pixelOf(0.18, -0.05);
    EXPECT_GT(bluePixelsAround(driver.grab(view), end, 3), 20) << "line 0's end handle";

    // Dragging line 0's second end turns the camera: the axes of the legend at the view's
    // lower left, which show the camera's orientation, turn.
    const std::optional<QImage> matched = settledPicture(driver, view);
    ASSERT_TRUE(matched);
    ASSERT_TRUE(dragInView(driver, view.topLeft() + end, view.topLeft() + end + QPoint(30, 20)));
    driver.screen().moveTo(view.topLeft() + QPoint(5, 5));
    const std::optional<QImage> dragged = settledPicture(driver, view);
    ASSERT_TRUE(dragged);
    driver.keepGrab(QStringLiteral("match-perspective"), view);
    const QRect legend(0, view.height() * 3 / 4, view.width() / 6, view.height() / 4);
    EXPECT_GT(changedPixels(*matched, *dragged, legend), 30) << "the camera turns";
    EXPECT_GT(bluePixelsAround(*dragged, end + QPoint(30, 20), 3), 20)
        << "the end handle follows the pointer";

    // Cancel: the panel and the lines gone, the camera as it was before the match. Done sits
    // beside Cancel, so the click waits until the pointer rests on a Cancel that stays put.
    const auto cancelButton = [&]() -> std::optional<QPoint> {
        const std::optional<Shown> shownPanel =
            driver.widget(Find::ofClass(QStringLiteral("VPerspectiveControl")), 0);
        if (!shownPanel)
            return std::nullopt;
        for (const Shown& button : driver.widgets(Find::ofClass(QStringLiteral("QToolButton"))))
            if (button.toolTip == QStringLiteral("Cancel") &&
                shownPanel->shown.contains(button.shown.center()))
                return button.shown.center();
        return std::nullopt;
    };
    std::optional<QPoint> cancel;
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<QPoint> seen = cancelButton();
        const bool resting = seen && cancel && *seen == *cancel;
        cancel = seen;
        if (cancel && !resting)
            driver.screen().moveTo(*cancel);
        return resting;
    })) << "the panel's Cancel button under the pointer";
    driver.screen().click(*cancel);
    EXPECT_TRUE(Driver::waitUntil([&] {
        return !driver.widget(Find::ofClass(QStringLiteral("VPerspectiveControl")), 0).has_value();
    })) << "Cancel takes the panel away";
    driver.screen().moveTo(view.topLeft() + QPoint(5, 5));
    const std::optional<QImage> after = settledPicture(driver, view);
    ASSERT_TRUE(after);
    EXPECT_EQ(bluePixelsAround(*after, lineMiddle, 2), 0) << "the lines go";
    // The box stands where it stood before the match, whichever of the two pictures has refined
    // further (on a slow machine the one before may still be grainy).
    double lastChange = movedBox(*before, *after);
    const bool restored = Driver::waitUntil([&] {
        lastChange = movedBox(*before, driver.grab(view));
        return lastChange < 0.05;
    });
    if (!restored) {
        // Both pictures and where the view is now, to tell a moved view from a moved camera.
        before->save(QDir(driver.artifactFolder()).filePath(QStringLiteral("before.png")));
        driver.keepGrab(QStringLiteral("after.png"), view);
        const std::optional<Shown> now = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        const QRect shownNow = now ? now->shown : QRect();
        ADD_FAILURE() << "the box before the match: " << lastChange
                      << " of its cells differ; the view was at " << view.x() << "," << view.y() << " "
                      << view.width() << "x" << view.height() << ", now at " << shownNow.x() << ","
                      << shownNow.y() << " " << shownNow.width() << "x" << shownNow.height();
    }
}
