// The perspective matcher in the running window over the box scene with a picture behind it:
// "Match Perspective" brings up its panel and draws its lines over the view; dragging a line's
// end turns the camera, and Cancel puts the camera back. A grab of the view is kept in the
// build folder for a look.
#include "MainWindowTestSupport.h"
#include "VCameraContext.h"
#include "VCentralWidget.h"
#include "VPerspectiveControl.h"
#include "VPerspectiveTool.h"
#include "VRealtimeScene.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <cmath>

namespace
{

// Repaints and handles pending events first, so the screen holds the current frame. The whole
// window is then grabbed from the screen and cut to the view, which brings in whatever is drawn
// over it.
QImage viewPixels(QOpenGLWidget* view)
{
    view->repaint();
    QCoreApplication::processEvents();
    return view->screen()
        ->grabWindow(view->window()->winId())
        .copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()))
        .toImage();
}

// A copy of the camera's values at one moment, so that states before, during and after the match
// can be compared.
struct CameraValues {
    float azimuth, inclination, focal, twist;
};

CameraValues valuesOf(const VCameraContext* camera)
{
    return {camera->azimuth(), camera->inclination(), camera->focalLength(), camera->twist()};
}

} // namespace

TEST_F(MainWindowTest, MatchPerspectiveDrawsTheLinesADragTurnsTheCameraAndCancelPutsItBack)
{
    QImage plate(320, 240, QImage::Format_RGB888);
    plate.fill(QColor(60, 60, 60));
    QPainter painter(&plate);
    painter.fillRect(QRect(90, 70, 140, 100), Qt::white);
    // Painting has to be finished before the picture is saved.
    painter.end();
    ASSERT_TRUE(plate.save(scratch.filePath(QStringLiteral("plate.png"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/studio.hdr"),
                            scratch.filePath(QStringLiteral("studio.hdr"))));
    QFile box(QStringLiteral(VISTREL_TEST_DATA "/box.bip"));
    ASSERT_TRUE(box.open(QIODevice::ReadOnly));
    QByteArray text = box.readAll();
    const QByteArray anchor = "\"environment_brightness\" float 1\n";
    // replace() changes nothing when the anchor is absent, and the scene would then load without
    // its backplate and fail much later.
    ASSERT_TRUE(text.contains(anchor));
    text.replace(anchor,
                 anchor + "    \"backplate\" string \"plate.png\"\n    \"backplate_visible\" bool 1\n");
    start(optionsFor(writeFile(QStringLiteral("plate.bip"), text)));

    VRealtimeScene* scene = window->centralView()->realtimeScene();
    QOpenGLWidget* view = window->centralView()->glViewport();
    VPerspectiveControl* panel = scene->perspectiveControl();
    VPerspectiveTool* tool = context->perspectiveTool();
    VCameraContext* camera = context->camera();
    ASSERT_NE(panel, nullptr);
    // Taken before the match starts, because this is the state Cancel has to restore.
    const CameraValues before = valuesOf(camera);

    QAbstractButton* match = nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Match Perspective"))
            match = button;
    ASSERT_NE(match, nullptr);
    match->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(tool->mode(), VPerspectiveTool::ThreePoint);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->detectButton()->isEnabled()) << "the backplate is the picture detection reads";
    EXPECT_EQ(tool->pictureWidth(), 320);

    // Line 0's middle, drawn blue, and its second end's square handle.
    const QSize size = scene->sceneSize();
    // Points are measured from the view's centre, with y upwards and the edges at 0.5. (-0.5, 0.5)
    // becomes pixel (0, 0), and (0.25, 0.25) in a view of 800 x 600 becomes (600, 150).
    const auto pixelOf = [&](const float* p) {
        return QPointF((p[0] + 0.5) * size.width(), (0.5 - p[1]) * size.height());
    };
    const auto* graphicsView = qobject_cast<QGraphicsView*>(view->parentWidget());
    ASSERT_NE(graphicsView, nullptr);
    const QPointF middle = (pixelOf(tool->point(0)) + pixelOf(tool->point(1))) / 2.0;
    const QImage grab = viewPixels(view);
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    grab.save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/match-perspective.png"));
    bool blue = false;
    const QPoint middleInView = graphicsView->mapFromScene(middle);
    // Searches 5 x 5 pixels, since rounding may put the thin line a pixel or two beside the
    // computed middle.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = grab.pixelColor(middleInView + QPoint(dx, dy));
            // Blue must lead both other channels by more than 100, which no grey or white of the
            // plate can do, while a blended edge of the line still may.
            blue = blue || (c.blue() > c.red() + 100 && c.blue() > c.green() + 100);
        }
    EXPECT_TRUE(blue) << "line 0 is drawn blue over the view";

    // Dragging line 0's second end turns the camera.
    const CameraValues matched = valuesOf(camera);
    const QPoint end = graphicsView->mapFromScene(pixelOf(tool->point(1)));
    QTest::mousePress(view, Qt::LeftButton, {}, end);
    // The handle pressed is point(1), yet picked() gives 2, so its result is not an index for
    // point().
    EXPECT_EQ(tool->picked(), 2);
    QTest::mouseMove(view, end + QPoint(15, 10));
    QTest::mouseMove(view, end + QPoint(30, 20));
    QTest::mouseRelease(view, Qt::LeftButton, {}, end + QPoint(30, 20));
    const CameraValues dragged = valuesOf(camera);
    // The changes are summed as absolute values, so a turn in any one of the three is enough and
    // opposite signs cannot cancel out.
    EXPECT_GT(std::fabs(dragged.twist - matched.twist) +
                  std::fabs(dragged.inclination - matched.inclination) +
                  std::fabs(dragged.focal - matched.focal),
              1e-3);

    // Cancel: the camera as it was before the match, the panel gone.
    panel->cancelButton()->click();
    EXPECT_EQ(tool->mode(), VPerspectiveTool::Idle);
    EXPECT_FALSE(panel->isVisible());
    const CameraValues after = valuesOf(camera);
    // Compared with the values from before the match, not with those from before the drag, so
    // Cancel must undo both. Small tolerances allow for float rounding.
    EXPECT_NEAR(after.azimuth, before.azimuth, 1e-3);
    EXPECT_NEAR(after.inclination, before.inclination, 1e-3);
    EXPECT_NEAR(after.focal, before.focal, 1e-2);
    EXPECT_NEAR(after.twist, before.twist, 1e-3);
}
