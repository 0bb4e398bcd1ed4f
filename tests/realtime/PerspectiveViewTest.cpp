// The perspective matcher in the view: picking its lines and handles on a real OpenGL
// context (pixels worked out from the end points by hand), the colours it draws, the axis
// letters' places, and its panel: the mode radios with Lock Rotation, Detect Lines, Done and
// Cancel.
#include "SceneModelTestSupport.h"
#include "ScratchFolder.h"
#include "VCameraContext.h"
#include "VPerspectiveControl.h"
#include "VPerspectiveDrawing.h"
#include "VPerspectiveTool.h"

#include "scene/tvk_camera.h"

#include <QCheckBox>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kPerspectiveViewSize = 400;

// The picture the renderer shows behind the scene, as a file.
class BackplateApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    const char* backplate() override { return path.c_str(); }
    std::string path;
};

class PerspectiveView : public SceneModelTest
{
  protected:
    PerspectiveView() : plateApi(fixture), cameras(context), tool(context), drawing(&tool)
    {
        context->setRealtimeApi(&plateApi);
        manager.set_render_api(&plateApi);
        context->setCamera(&cameras);
        fixture.camera("active");
        fixture.camera("Studio", tvkCAMERA_ACTIVE);
        rebuild();
        tool.resize(kPerspectiveViewSize, kPerspectiveViewSize);
        tool.setPicker(&drawing);
    }
    ~PerspectiveView() override
    {
        tool.setPicker(nullptr);
        context->setCamera(nullptr);
    }
    void startGl()
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        surface.setFormat(format);
        surface.create();
        gl.setFormat(format);
        ASSERT_TRUE(gl.create());
        ASSERT_TRUE(gl.makeCurrent(&surface));
        target = std::make_unique<QOpenGLFramebufferObject>(kPerspectiveViewSize, kPerspectiveViewSize);
        ASSERT_TRUE(target->bind());
        drawing.initGL();
    }
    void stopGl()
    {
        target.reset();
        gl.doneCurrent();
    }
    // The pixel (GL rows from the bottom) of a normalised view point.
    static int column(double x) { return int(std::lround((x + 0.5) * kPerspectiveViewSize)); }
    static int rowFromBottom(double y) { return int(std::lround((y + 0.5) * kPerspectiveViewSize)); }
    // A picture with a bright tilted block, so detection has edges to find.
    QString writeBackplate()
    {
        QImage picture(160, 120, QImage::Format_RGB888);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.translate(80, 60);
        painter.rotate(25);
        painter.fillRect(QRect(-40, -25, 80, 50), Qt::white);
        painter.end();
        const QString file = QString::fromStdString(folder.file("plate.png"));
        picture.save(file);
        return file;
    }

    BackplateApi plateApi;
    VCameraContext cameras;
    VPerspectiveTool tool;
    VPerspectiveDrawing drawing;
    ScratchFolder folder{"perspective_view"};
    QOffscreenSurface surface;
    QOpenGLContext gl;
    std::unique_ptr<QOpenGLFramebufferObject> target;
};

TEST_F(PerspectiveView, AHandleWinsOverItsLineAndALaterHandleOverAnEarlierOne)
{
    startGl();
    EXPECT_EQ(drawing.draw(true, column(0.0), rowFromBottom(0.0)), 0) << "idle: nothing to pick";
    tool.begin();
    tool.setPoint(0, -0.3f, 0.0f);
    tool.setPoint(1, 0.3f, 0.0f);
    tool.setPoint(2, 0.1f, 0.3f); // line 1 starts on line 0's far end...
    tool.setPoint(3, 0.3f, 0.0f); // ...and ends on it too
    tool.setPoint(4, -0.4f, -0.4f);
    tool.setPoint(5, -0.3f, -0.4f);
    tool.setPoint(6, 0.4f, -0.4f);
    tool.setPoint(7, 0.4f, 0.4f);
    tool.setPoint(8, -0.45f, 0.45f); // line 4, three-point mode only
    tool.setPoint(9, -0.25f, 0.45f);
    tool.setPoint(10, 0.45f, -0.45f);
    tool.setPoint(11, 0.45f, -0.3f);
    tool.setImage(160, 120, std::vector<float>(160 * 120 * 3, 0.0f));
    // A detected line across the middle never hides what lies under it.
    VDetectedLine across;
    across.x1 = -1.0f;
    across.y1 = 60.0f;
    across.x2 = 161.0f;
    across.y2 = 60.0f;
    tool.setLines({across});
    const struct {
        double x, y;
        int name;
        const char* what;
    } cases[] = {
        {-0.3, 0.0, 1, "line 0's arrow head over line 0"},
        {0.0, 0.0, VPerspectiveTool::kFirstLineName, "the middle of line 0"},
        {0.3, 0.0, 4, "line 1's square end, drawn after line 0's"},
        {0.2, 0.15, VPerspectiveTool::kFirstLineName + 1, "the middle of line 1"},
        {0.4, 0.0, VPerspectiveTool::kFirstLineName + 3, "line 3, vertical at x 0.4"},
        {-0.2, 0.3, 0, "nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drawing.pickElement(column(c.x), rowFromBottom(c.y)), c.name) << c.what;
    tool.set_two_point();
    EXPECT_EQ(drawing.pickElement(column(-0.35), rowFromBottom(0.45)), 0)
        << "two-point mode draws four lines";
    tool.set_three_point();
    EXPECT_EQ(drawing.pickElement(column(-0.35), rowFromBottom(0.45)), VPerspectiveTool::kFirstLineName + 4);
    stopGl();
}

TEST_F(PerspectiveView, LinesAreDrawnInTheirPairsColours)
{
    startGl();
    tool.begin();
    const float ends[12][2] = {{-0.4f, 0.3f},  {0.4f, 0.3f},  {-0.4f, 0.1f},  {0.4f, 0.1f},
                               {-0.4f, -0.1f}, {0.4f, -0.1f}, {-0.4f, -0.2f}, {0.4f, -0.2f},
                               {-0.4f, -0.3f}, {0.4f, -0.3f}, {-0.4f, -0.4f}, {0.4f, -0.4f}};
    for (int i = 0; i < 12; ++i)
        tool.setPoint(i, ends[i][0], ends[i][1]);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawing.draw(false, 0, 0);
    const struct {
        double y;
        QColor colour;
    } rows[] = {{0.3, Qt::blue}, {0.1, Qt::blue},   {-0.1, Qt::red},
                {-0.2, Qt::red}, {-0.3, Qt::green}, {-0.4, Qt::green}};
    for (const auto& r : rows) {
        unsigned char pixel[4] = {};
        // The middle of the line, clear of its handles; a 2-pixel line covers the row below
        // its centre.
        glReadPixels(column(0.0), rowFromBottom(r.y) - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(QColor(pixel[0], pixel[1], pixel[2]), r.colour) << "line at " << r.y;
    }
    stopGl();
}

TEST_F(PerspectiveView, TheLettersSitTenPixelsBeyondTheFirstEnd)
{
    tool.begin();
    tool.setPoint(0, 0.0f, 0.0f);
    tool.setPoint(1, 0.25f, 0.0f); // the second end to the right: the letter goes left
    const QPointF spot = drawing.letterPosition(0);
    EXPECT_DOUBLE_EQ(spot.x(), 200.0 - 10.0 - 4.0);
    EXPECT_DOUBLE_EQ(spot.y(), 200.0 + 4.0);
    double corners[3][2];
    tool.setPoint(1, 0.0f, -0.25f); // the second end below: the head opens downwards
    drawing.arrowHead(0, corners);
    const double side = 8.0 / std::sqrt(2.0) / kPerspectiveViewSize;
    EXPECT_NEAR(corners[1][0], side, 1e-9);
    EXPECT_NEAR(corners[1][1], -side, 1e-9);
    EXPECT_NEAR(corners[2][0], -side, 1e-9);
    EXPECT_NEAR(corners[2][1], -side, 1e-9);
}

// The renderer stretches the backplate over the whole view: a detected line is drawn over the
// edge it follows in the stretched picture, also where the view's shape is not the picture's.
TEST_F(PerspectiveView, DetectedLinesLieOnTheirEdgesOfTheStretchedPicture)
{
    startGl();
    tool.begin(); // three-point mode: the detected lines show
    // The user's lines out of the way, in the top left corner.
    for (int i = 0; i < 12; ++i)
        tool.setPoint(i, -0.49f + 0.003f * float(i % 2), 0.49f);
    const struct {
        int width, height;
    } pictures[] = {{200, 100}, {100, 200}, {400, 400}};
    for (const auto& picture : pictures) {
        tool.setImage(picture.width, picture.height,
                      std::vector<float>(std::size_t(picture.width) * picture.height * 3, 0.0f));
        // A slanted edge from a tenth in to nine tenths in, across and down the picture.
        VDetectedLine edge;
        edge.x1 = 0.1f * float(picture.width);
        edge.y1 = 0.1f * float(picture.height);
        edge.x2 = 0.9f * float(picture.width);
        edge.y2 = 0.6f * float(picture.height);
        edge.group = 0; // red
        tool.setLines({edge});
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        drawing.draw(false, 0, 0);
        const QImage shown = target->toImage();
        for (const double t : {0.25, 0.5, 0.75}) {
            // The edge in the 400 x 400 view, the picture stretched over it (rows from the top).
            const double x = (0.1 + 0.8 * t) * kPerspectiveViewSize;
            const double y = (0.1 + 0.5 * t) * kPerspectiveViewSize;
            bool red = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    red = red || shown.pixelColor(int(x) + dx, int(y) + dy) == QColor(Qt::red);
            EXPECT_TRUE(red) << picture.width << " x " << picture.height << " at " << t;
        }
    }
    stopGl();
}

TEST_F(PerspectiveView, ThreePointAfterTwoPointRestoresTheLockBox)
{
    VPerspectiveControl panel(context, &tool);
    // The last match ended in two-point mode: the next opens in it.
    tool.begin();
    tool.set_two_point();
    tool.done();
    tool.begin();
    ASSERT_TRUE(panel.twoPointButton()->isChecked());
    EXPECT_TRUE(panel.lockBox()->isChecked());
    EXPECT_FALSE(panel.lockBox()->isEnabled());
    panel.threePointButton()->click();
    EXPECT_FALSE(panel.lockBox()->isChecked()) << "the saved state starts cleared";
    EXPECT_TRUE(panel.lockBox()->isEnabled());
    EXPECT_TRUE(tool.rotationFree());
    EXPECT_EQ(tool.mode(), VPerspectiveTool::ThreePoint);

    // Locked in three-point mode, through two-point and back: locked again.
    panel.lockBox()->click();
    EXPECT_FALSE(tool.rotationFree());
    panel.twoPointButton()->click();
    EXPECT_EQ(tool.mode(), VPerspectiveTool::TwoPoint);
    EXPECT_FALSE(panel.lockBox()->isEnabled());
    panel.threePointButton()->click();
    EXPECT_TRUE(panel.lockBox()->isChecked());
    EXPECT_FALSE(tool.rotationFree());
}

TEST_F(PerspectiveView, TheSelectedRadioClickedAgainRepeatsItsAction)
{
    VPerspectiveControl panel(context, &tool);
    tool.begin();
    ASSERT_TRUE(panel.threePointButton()->isChecked());
    QSignalSpy changes(&tool, &VPerspectiveTool::changed);
    panel.threePointButton()->click();
    EXPECT_EQ(changes.count(), 1);
    panel.twoPointButton()->click();
    panel.twoPointButton()->click();
    EXPECT_EQ(changes.count(), 3);
    // The second click saved the forced tick: three-point mode now comes back locked.
    panel.threePointButton()->click();
    EXPECT_TRUE(panel.lockBox()->isChecked());
}

TEST_F(PerspectiveView, DetectLinesNeedsABackplateAndThreePointMode)
{
    VPerspectiveControl panel(context, &tool);
    tool.begin();
    EXPECT_FALSE(panel.detectButton()->isHidden());
    EXPECT_FALSE(panel.detectButton()->isEnabled()) << "no backplate";
    tool.done();
    EXPECT_TRUE(panel.isHidden());

    plateApi.path = writeBackplate().toStdString();
    tool.begin();
    ASSERT_TRUE(panel.detectButton()->isEnabled());
    EXPECT_EQ(tool.pictureWidth(), 160);
    EXPECT_EQ(tool.pictureHeight(), 120);
    panel.detectButton()->click();
    ASSERT_FALSE(tool.lines().empty());
    // The block's long sides are turned 25 degrees: their normals lie at 115 degrees.
    EXPECT_NEAR(tool.lines()[0].angle * 180.0 / 3.141592653589793, 115.0, 1.5);
    panel.twoPointButton()->click();
    EXPECT_TRUE(panel.detectButton()->isHidden());
}

TEST_F(PerspectiveView, CancelAndDoneCloseThePanel)
{
    VPerspectiveControl panel(context, &tool);
    QSignalSpy closed(&panel, &VPerspectiveControl::closed);
    cameras.setAzimuth(30.0f);
    tool.begin();
    ASSERT_FALSE(panel.isHidden());
    panel.cancelButton()->click();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_NEAR(cameras.azimuth(), 30.0f, 1e-3);
    tool.begin();
    panel.doneButton()->click();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(tool.mode(), VPerspectiveTool::Idle);
}

} // namespace
