// The move gizmo on a real OpenGL context: which handle a pick finds where (by hand from the
// handle sizes: 80 pixels per gizmo unit), that it keeps its size on screen when the camera
// moves away, and that nothing is picked outside a move. The move panel: its two layouts, the
// Position toggle and its signals.
#include "SceneModelTestSupport.h"
#include "VMoveControl.h"
#include "VMoveGizmo.h"
#include "VMoveGizmoPicker.h"
#include "VMoveTool.h"

#include "scene/tvk_group.h"

#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>
#include <vector>

namespace
{

constexpr int kSize = 400;

// Every part is a unit box about the origin.
class BoxApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    bool get_object_bounds(int, double min[3], double max[3]) override
    {
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = -0.5;
            max[axis] = 0.5;
        }
        return true;
    }
};

// A camera on +z looking down -z with y up, so the view's right is world +x; the horizontal
// field of view has a half-angle tangent of 0.5.
class CameraMoveTool : public VMoveTool
{
  public:
    using VMoveTool::VMoveTool;
    bool gizmoCamera(VMoveGizmoCamera& camera) const override
    {
        camera.eye[0] = camera.eye[1] = 0.0;
        camera.eye[2] = eyeDistance;
        camera.direction[0] = camera.direction[1] = 0.0;
        camera.direction[2] = -1.0;
        camera.up[0] = camera.up[2] = 0.0;
        camera.up[1] = 1.0;
        camera.orthographic = false;
        camera.fieldOfView = 2.0 * std::atan(0.5) * 180.0 / 3.141592653589793;
        return true;
    }
    double eyeDistance = 10.0;

  protected:
    bool viewOfPivot(const double[3], double eye[3], double pixel[2]) const override
    {
        eye[0] = eye[1] = 0.0;
        eye[2] = eyeDistance;
        pixel[0] = pixel[1] = kSize / 2.0 - 0.5;
        return true;
    }
};

class MoveGizmoTest : public SceneModelTest
{
  protected:
    MoveGizmoTest() : boxApi(fixture), tool(context), gizmo(&tool)
    {
        context->setRealtimeApi(&boxApi);
        manager.set_render_api(&boxApi);
        fixture.group("Model", tvkGROUP_MODEL);
        fixture.instance("Box");
        fixture.end();
        rebuild();
        tool.setViewportSize(kSize, kSize);
        tool.setPicker(&gizmo);
    }
    ~MoveGizmoTest() override
    {
        tool.setPicker(nullptr);
        tool.exitMove();
        manager.clear_nodes();
    }
    void SetUp() override
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        surface.setFormat(format);
        surface.create();
        gl.setFormat(format);
        ASSERT_TRUE(gl.create());
        ASSERT_TRUE(gl.makeCurrent(&surface));
        target = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize);
        ASSERT_TRUE(target->bind());
        gizmo.initGL();
    }
    void TearDown() override
    {
        target.reset();
        gl.doneCurrent();
    }
    void startMove()
    {
        selection.add(node("Box"), false);
        tool.moveSelection();
        ASSERT_EQ(tool.mode(), int(VMoveTool::Moving));
    }
    // The handle under a pixel offset (dx right, dy up) from the pivot's pixel.
    int pickAt(int dx, int dy) { return gizmo.drawGizmo(true, kSize / 2 + dx, kSize / 2 + dy); }
    // How far right of the pivot the red x arrow reaches 5.5 pixels off its axis (clear of
    // the y ring, which lies edge-on along the axis).
    int arrowReach()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        gizmo.drawGizmo(false, 0, 0);
        // One row of pixels 5 below the pivot's (GL counts rows from the bottom).
        std::vector<unsigned char> row(size_t(kSize) * 4);
        glReadPixels(0, kSize / 2 - 6, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        int reach = -1;
        for (int x = kSize / 2; x < kSize; ++x) {
            const int r = row[size_t(x) * 4], g = row[size_t(x) * 4 + 1], b = row[size_t(x) * 4 + 2];
            if (r > b + 40 && r > g + 40)
                reach = x - kSize / 2;
        }
        return reach;
    }

    BoxApi boxApi;
    CameraMoveTool tool;
    VMoveGizmo gizmo;
    QOffscreenSurface surface;
    QOpenGLContext gl;
    std::unique_ptr<QOpenGLFramebufferObject> target;
};

TEST_F(MoveGizmoTest, APickFindsTheHandleDrawnFirstUnderThePixel)
{
    startMove();
    struct Case {
        int dx, dy;
        int handle;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, VMoveTool::ScaleUniform, "the cube at the centre beats everything through it"},
        {100, 0, VMoveTool::TranslateX, "the x arrow at 1.25 units beats the y ring seen edge-on"},
        {0, 100, VMoveTool::TranslateY, "the y arrow likewise beats the x ring"},
        {48, 0, VMoveTool::ScaleX, "the x scale cube at 0.6 units"},
        {85, 85, VMoveTool::RotateZ, "the z ring 120 pixels out at 45 degrees"},
        {-85, -85, VMoveTool::RotateZ, "and on the other side"},
        {0, -60, VMoveTool::RotateX, "below the pivot only the x ring, seen edge-on, lies"},
        {60, 60, VMoveTool::NoHandle, "inside the ring between the arrows"},
        {150, 150, VMoveTool::NoHandle, "outside the gizmo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickAt(c.dx, c.dy), c.handle) << c.what;
}

TEST_F(MoveGizmoTest, NothingIsPickedWhileIdleOrPlacingATexture)
{
    EXPECT_EQ(pickAt(0, 0), 0) << "idle";
    startMove();
    ASSERT_EQ(pickAt(0, 0), VMoveTool::ScaleUniform);
    tool.beginPositionMode();
    EXPECT_EQ(pickAt(0, 0), 0) << "mode 2";
    tool.endPositionMode();
    EXPECT_EQ(pickAt(0, 0), VMoveTool::ScaleUniform);
}

TEST_F(MoveGizmoTest, TheArrowsKeepTheirLengthOnScreenWhenTheCameraMovesAway)
{
    startMove();
    // The cone's base (radius 0.12 units: 9.6 pixels) sits at 1.2 units (96 pixels), its tip at
    // 1.45 units (116 pixels): 5.5 pixels off the axis it ends at 96 + 20 (1 - 5.5 / 9.6), 104.5.
    for (double distance : {10.0, 30.0}) {
        tool.eyeDistance = distance;
        const int reach = arrowReach();
        EXPECT_GE(reach, 103) << "eye at " << distance;
        EXPECT_LE(reach, 105) << "eye at " << distance;
        EXPECT_EQ(pickAt(110, 0), VMoveTool::TranslateX) << "eye at " << distance;
    }
}

TEST_F(MoveGizmoTest, ThePressPicksThroughTheInstalledGizmo)
{
    startMove();
    // The tool asks with y counted from the bottom: 100 pixels above the pivot on screen.
    EXPECT_TRUE(tool.mousePress(kSize / 2, kSize / 2 - 100 - 1, 1, 0));
    EXPECT_EQ(tool.activeHandle(), VMoveTool::TranslateY);
    EXPECT_TRUE(tool.mouseRelease(kSize / 2, kSize / 2 - 100 - 1, 1, 0));
}

// ---------------------------------------------------------------- the move panel

class MovePanelTest : public SceneModelTest
{
  protected:
    MovePanelTest() : boxApi(fixture)
    {
        context->setRealtimeApi(&boxApi);
        manager.set_render_api(&boxApi);
        fixture.group("Model", tvkGROUP_MODEL);
        fixture.instance("Box");
        fixture.end();
        rebuild();
        tool = std::make_unique<VMoveTool>(context);
        panel = std::make_unique<VMoveControl>(context, tool.get());
    }
    ~MovePanelTest() override
    {
        panel.reset();
        tool->exitMove();
        tool.reset();
        manager.clear_nodes();
    }
    static bool shownIn(const QWidget* panel, const QWidget* widget) { return widget->isVisibleTo(panel); }

    BoxApi boxApi;
    std::unique_ptr<VMoveTool> tool;
    std::unique_ptr<VMoveControl> panel;
};

TEST_F(MovePanelTest, ANodeMoveShowsTheAxesAndSnapAndATextureMoveShowsPosition)
{
    QSignalSpy shown(panel.get(), &VMoveControl::shown);
    selection.add(node("Box"), false);
    tool->moveSelection();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(shown.count(), 1);
    struct Row {
        QWidget* widget;
        bool inNodeLayout;
        bool inTextureLayout;
    };
    const Row rows[] = {
        {panel->axisLabel(), true, false},          {panel->localRadio(), true, false},
        {panel->globalRadio(), true, false},        {panel->snapButton(), true, false},
        {panel->positionToolButton(), false, true}, {panel->cancelToolButton(), true, true},
        {panel->doneToolButton(), true, true},      {panel->hint(), true, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(shownIn(panel.get(), row.widget), row.inNodeLayout)
            << row.widget->metaObject()->className();
    EXPECT_EQ(panel->hint()->text(), "Shift+LMB drag to rotate by 15 degree increments");
    EXPECT_TRUE(panel->localRadio()->isChecked()) << "a single node starts in its own axes";

    // Showing the shown panel again is no second shown().
    panel->showTextureMode();
    EXPECT_EQ(shown.count(), 1);
    for (const Row& row : rows)
        EXPECT_EQ(shownIn(panel.get(), row.widget), row.inTextureLayout)
            << row.widget->metaObject()->className();

    // Done ends the move and closes the panel.
    QSignalSpy closed(panel.get(), &VMoveControl::closed);
    panel->doneToolButton()->click();
    EXPECT_EQ(tool->mode(), int(VMoveTool::Idle));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MovePanelTest, PositionTwiceIsBackToDraggingWithTheHint)
{
    selection.add(node("Box"), false);
    tool->moveSelection();
    panel->showTextureMode();
    panel->positionToolButton()->click();
    EXPECT_EQ(tool->mode(), int(VMoveTool::TexturePosition));
    EXPECT_FALSE(shownIn(panel.get(), panel->hint()));
    panel->positionToolButton()->click();
    EXPECT_EQ(tool->mode(), int(VMoveTool::Moving));
    EXPECT_TRUE(shownIn(panel.get(), panel->hint()));
    EXPECT_FALSE(panel->positionToolButton()->isChecked());
}

TEST_F(MovePanelTest, TheAxisRadiosSwitchTheTool)
{
    selection.add(node("Box"), false);
    tool->moveSelection();
    panel->globalRadio()->click();
    EXPECT_TRUE(tool->isGlobal());
    panel->localRadio()->click();
    EXPECT_FALSE(tool->isGlobal());
}

TEST_F(MovePanelTest, CancelPutsTheNodeBack)
{
    selection.add(node("Box"), false);
    tool->moveSelection();
    tvkMatrix world, local;
    manager.node_matrices(node("Box"), world, local);
    tvkMatrix shifted = world;
    shifted.translate(1.0, 0.0, 0.0);
    manager.set_node_matrices(node("Box"), shifted, shifted);
    panel->cancelToolButton()->click();
    EXPECT_EQ(node("Box")->matrix, world);
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
