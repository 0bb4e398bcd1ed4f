// The move tool's drags over a fixture scene seen by a pinhole camera of the test's own: the
// translation, turn and scale a drag gives (worked out from the camera by hand), its undo
// records, Cancel, and the input the tool leaves to camera navigation.
#include "SceneModelTestSupport.h"

#include "VMoveGizmoPicker.h"
#include "VMoveTool.h"

#include "scene/tvk_group.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <QPoint>
#include <Qt>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// The test camera: the eye at (0, 0, -10) looking along +z with y up, so the view's right is
// world -x; 400 x 400 pixels over a half-angle whose tangent is 0.5. Pixels count from the top
// left, y down; (x + 0.5, y + 0.5) is a pixel's centre.
constexpr int kSize = 400;
constexpr double kTan = 0.5;
const tvkVector kEye{0.0, 0.0, -10.0};
const tvkVector kForward{0.0, 0.0, 1.0};
const tvkVector kRight{-1.0, 0.0, 0.0};
const tvkVector kUp{0.0, 1.0, 0.0};

tvkVector rayDirection(int x, int y)
{
    const double h = ((x + 0.5) / kSize * 2.0 - 1.0) * kTan;
    const double v = (1.0 - (y + 0.5) / kSize * 2.0) * kTan;
    return (kForward + kRight * h + kUp * v).normalized();
}

// The point a drag distance from the eye on a pixel's ray.
tvkVector onRay(int x, int y, double distance)
{
    return kEye + rayDirection(x, y) * distance;
}

class CameraApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    bool primary_ray(int x, int y, double origin[3], double direction[3]) override
    {
        const tvkVector d = rayDirection(x, y);
        origin[0] = kEye.x, origin[1] = kEye.y, origin[2] = kEye.z;
        direction[0] = d.x, direction[1] = d.y, direction[2] = d.z;
        return true;
    }
    // Every part is a unit box about the origin.
    bool get_object_bounds(int, double min[3], double max[3]) override
    {
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = -0.5;
            max[axis] = 0.5;
        }
        return true;
    }
};

// The tool seeing the pivot through the test camera.
class CameraMoveTool : public VMoveTool
{
  public:
    using VMoveTool::VMoveTool;

  protected:
    bool viewOfPivot(const double pivot[3], double eye[3], double pixel[2]) const override
    {
        eye[0] = kEye.x, eye[1] = kEye.y, eye[2] = kEye.z;
        const tvkVector v = tvkVector{pivot[0], pivot[1], pivot[2]} - kEye;
        const double depth = dot(v, kForward);
        pixel[0] = (dot(v, kRight) / depth / kTan + 1.0) / 2.0 * kSize - 0.5;
        pixel[1] = (1.0 - dot(v, kUp) / depth / kTan) / 2.0 * kSize - 0.5;
        return true;
    }
};

class FixedPicker : public VMoveGizmoPicker
{
  public:
    int pickHandle(int x, int yFromBottom) override
    {
        lastX = x;
        lastY = yFromBottom;
        return handle;
    }
    int handle = 0;
    int lastX = -1, lastY = -1;
};

void expectMatrixNear(const tvkMatrix& actual, const tvkMatrix& expected, double tolerance = 1e-9)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.data()[i], expected.data()[i], tolerance) << "element " << i;
}

tvkMatrix moveTranslation(const tvkVector& t)
{
    tvkMatrix m;
    m.translate(t);
    return m;
}

class MoveToolTest : public SceneModelTest
{
  protected:
    MoveToolTest() : cameraApi(fixture), tool(context)
    {
        context->setRealtimeApi(&cameraApi);
        manager.set_render_api(&cameraApi);
        fixture.group("ModelA", tvkGROUP_MODEL);
        fixture.instance("Box");
        fixture.end();
        fixture.group("ModelB", tvkGROUP_MODEL);
        fixture.instance("Lid");
        fixture.end();
        rebuild();
        tool.setViewportSize(kSize, kSize);
        tool.setPicker(&picker);
    }
    ~MoveToolTest() override
    {
        tool.exitMove();
        manager.clear_nodes();
    }

    int undoCount(int type) const
    {
        int count = 0;
        for (int i = 0; i < undo.count(); ++i)
            count += undo.element(i)->type == type;
        return count;
    }
    void startOn(const char* name)
    {
        selection.clear(false);
        selection.add(node(name), false);
        tool.moveSelection();
        ASSERT_EQ(tool.mode(), int(VMoveTool::Moving));
    }
    // A press on a handle, motions through the points and the release at the last one.
    void drag(int handle, int x0, int y0, std::initializer_list<std::pair<int, int>> points,
              int modifiers = 0)
    {
        picker.handle = handle;
        ASSERT_TRUE(tool.mousePress(x0, y0, Qt::LeftButton, modifiers));
        int x = x0, y = y0;
        for (auto [px, py] : points) {
            x = px;
            y = py;
            EXPECT_TRUE(tool.mouseMove(x, y, Qt::LeftButton, modifiers));
        }
        EXPECT_TRUE(tool.mouseRelease(x, y, Qt::LeftButton, modifiers));
        picker.handle = 0;
    }

    CameraApi cameraApi;
    CameraMoveTool tool;
    FixedPicker picker;
};

TEST_F(MoveToolTest, ATranslationDragMovesAlongItsAxisByTheDistanceBetweenTheTwoRays)
{
    startOn("Box");
    VNode* box = node("Box");
    EXPECT_NEAR(tool.dragDistance(), 10.0, 1e-12) << "the eye is 10 from the box's centre";
    const tvkMatrix before = box->matrix;

    // 100 pixels to the right on the x arrow: only x of the motion on the 10-unit sphere counts.
    drag(VMoveTool::TranslateX, 200, 200, {{250, 210}, {300, 230}});
    const double dx = onRay(300, 230, 10.0).x - onRay(200, 200, 10.0).x;
    EXPECT_LT(dx, -2.0) << "the view's right is world -x";
    expectMatrixNear(box->matrix, before * moveTranslation({dx, 0.0, 0.0}));
    EXPECT_EQ(picker.lastY, kSize - 200 - 1) << "the press picks with y counted from the bottom";
    EXPECT_EQ(undoCount(UndoMoveModel), 1);

    // The gizmo went with the box: the next drag works at the distance of its new centre.
    const double distance = std::sqrt(10.0 * 10.0 + dx * dx);
    EXPECT_NEAR(tool.pivot()[0], dx, 1e-9);
    EXPECT_NEAR(tool.dragDistance(), distance, 1e-9);

    // A second drag is a second undo step; each undo goes back to before its own drag.
    const tvkMatrix afterFirst = box->matrix;
    drag(VMoveTool::TranslateY, 200, 200, {{200, 100}});
    const double dy = onRay(200, 100, distance).y - onRay(200, 200, distance).y;
    expectMatrixNear(box->matrix, afterFirst * moveTranslation({0.0, dy, 0.0}));
    EXPECT_EQ(undoCount(UndoMoveModel), 2);
    undo.undo();
    expectMatrixNear(box->matrix, afterFirst);
    undo.undo();
    expectMatrixNear(box->matrix, before);
}

// A view twice the image's size shows each image pixel over 2 x 2 view positions: the gizmo is
// picked where it is drawn, in view positions, and the rays and the pivot's pixel are the
// image's, under the pointer.
TEST_F(MoveToolTest, InAViewLargerThanTheImageDragsAskAboutTheImagePixelsUnderThePointer)
{
    tool.setViewportSize(2 * kSize, 2 * kSize);
    tool.setImagePixelMapping([](const QPoint& at) { return QPoint(at.x() / 2, at.y() / 2); });
    startOn("Box");
    VNode* box = node("Box");
    const tvkMatrix before = box->matrix;

    drag(VMoveTool::TranslateX, 400, 400, {{600, 460}});
    EXPECT_EQ(picker.lastX, 400);
    EXPECT_EQ(picker.lastY, 2 * kSize - 400 - 1);
    const double dx = onRay(300, 230, 10.0).x - onRay(200, 200, 10.0).x;
    expectMatrixNear(box->matrix, before * moveTranslation({dx, 0.0, 0.0}));
    undo.undo();

    // From right of the pivot to below it on screen, with Shift: a quarter turn.
    picker.handle = VMoveTool::RotateZ;
    ASSERT_TRUE(tool.mousePress(600, 400, Qt::LeftButton, Qt::ShiftModifier));
    ASSERT_TRUE(tool.mouseMove(400, 600, Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_FLOAT_EQ(tool.dragAngles()[2], 90.0f);
    EXPECT_TRUE(tool.mouseRelease(400, 600, Qt::LeftButton, Qt::ShiftModifier));
}

TEST_F(MoveToolTest, APressThatNeverMovesRecordsNothingAndMissesLeaveTheEventToTheView)
{
    startOn("Box");
    picker.handle = VMoveTool::TranslateZ;
    ASSERT_TRUE(tool.mousePress(120, 130, Qt::LeftButton, 0));
    EXPECT_TRUE(context->cameraMoving());
    EXPECT_TRUE(tool.mouseMove(120, 130, Qt::LeftButton, 0));
    EXPECT_TRUE(tool.mouseRelease(120, 130, Qt::LeftButton, 0));
    EXPECT_FALSE(context->cameraMoving());
    EXPECT_EQ(undoCount(UndoMoveModel), 0);

    picker.handle = 0;
    EXPECT_FALSE(tool.mousePress(10, 10, Qt::LeftButton, 0)) << "no handle under the pointer";
    EXPECT_FALSE(tool.mouseRelease(10, 10, Qt::LeftButton, 0));
}

TEST_F(MoveToolTest, AltLeavesPressMotionAndReleaseToTheCamera)
{
    startOn("Box");
    const tvkMatrix before = node("Box")->matrix;
    picker.handle = VMoveTool::TranslateX;
    EXPECT_FALSE(tool.mousePress(200, 200, Qt::LeftButton, Qt::AltModifier));
    ASSERT_TRUE(tool.mousePress(200, 200, Qt::LeftButton, 0));
    EXPECT_FALSE(tool.mouseMove(300, 200, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier));
    EXPECT_FALSE(tool.mouseRelease(300, 200, Qt::LeftButton, Qt::AltModifier));
    EXPECT_EQ(node("Box")->matrix, before);
    EXPECT_EQ(undoCount(UndoMoveModel), 0);
}

TEST_F(MoveToolTest, ATurnFollowsThePointerAroundThePivotAndShiftSnapsTo15Degrees)
{
    startOn("Box");
    VNode* box = node("Box");
    double px, py;
    ASSERT_TRUE(tool.pivotPixel(px, py));
    EXPECT_DOUBLE_EQ(px, 199.5);
    EXPECT_DOUBLE_EQ(py, 199.5);

    // From right of the pivot on screen to below it, with Shift: a quarter turn (89.4 degrees
    // unsnapped). The point that lay under the press (world -x of the pivot) must come to lie
    // under the pointer (world -y).
    picker.handle = VMoveTool::RotateZ;
    ASSERT_TRUE(tool.mousePress(300, 200, Qt::LeftButton, Qt::ShiftModifier));
    ASSERT_TRUE(tool.mouseMove(200, 300, Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_FLOAT_EQ(tool.dragAngles()[2], 90.0f);
    const tvkVector turned = box->matrix.transform_dir(tvkVector{-1.0, 0.0, 0.0});
    EXPECT_NEAR(turned.x, 0.0, 1e-9);
    EXPECT_NEAR(turned.y, -1.0, 1e-9);
    EXPECT_NEAR(turned.z, 0.0, 1e-9);

    // A motion that keeps the snapped angle changes nothing and sends nothing to the engine.
    const size_t sent = cameraApi.objectTransforms.size();
    const tvkMatrix snapped = box->matrix;
    EXPECT_TRUE(tool.mouseMove(203, 300, Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_EQ(cameraApi.objectTransforms.size(), sent);
    EXPECT_EQ(box->matrix, snapped);
    // Without Shift the turn is the exact angle between the two pointer directions.
    ASSERT_TRUE(tool.mouseMove(200, 300, Qt::LeftButton, 0));
    const double exact = 90.0 - 2.0 * std::atan2(0.5, 100.5) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(tool.dragAngles()[2], exact, 1e-4);
    EXPECT_TRUE(tool.mouseRelease(200, 300, Qt::LeftButton, 0));
    EXPECT_EQ(undoCount(UndoMoveModel), 1);
}

TEST_F(MoveToolTest, UniformScaleShrinksToTheLeftAndGrowsToTheRightByHalfTheWorldDistance)
{
    struct Case {
        int toX;
        bool grows;
    };
    for (const Case& c : {Case{100, false}, Case{330, true}}) {
        startOn("Box");
        VNode* box = node("Box");
        const tvkMatrix before = box->matrix;
        drag(VMoveTool::ScaleUniform, 200, 200, {{c.toX, 200}});
        const double d = (onRay(c.toX, 200, 10.0) - onRay(200, 200, 10.0)).length();
        const double factor = c.grows ? 1.0 + d / 2.0 : 1.0 / (1.0 + d / 2.0);
        ASSERT_GT(d, 0.0);
        tvkMatrix scaled;
        scaled.scale(factor, factor, factor);
        expectMatrixNear(box->matrix, before * scaled); // the pivot is the origin
        // The box's x extent grew or shrank by that factor.
        const double ratio = box->matrix.m[0][0] / before.m[0][0];
        EXPECT_NEAR(ratio, factor, 1e-9);
        EXPECT_EQ(ratio > 1.0, c.grows);
        tool.cancelMove();
    }
}

TEST_F(MoveToolTest, AScaleFactorNeverFallsBelowItsFloor)
{
    // A part grabbed a billion units away: a small drag is a huge world distance.
    cameraApi.hitX = 200;
    cameraApi.hitY = 200;
    cameraApi.hit.object_id = node("Box")->objectId;
    cameraApi.hit.distance = 1e9;
    tool.movePartAt(200, 200);
    ASSERT_EQ(tool.mode(), int(VMoveTool::Moving));
    // Dragging to the right moves along world -x: a negative component shrinks.
    drag(VMoveTool::ScaleX, 200, 200, {{300, 200}});
    EXPECT_DOUBLE_EQ(node("Box")->matrix.m[0][0], 1e-5);
    EXPECT_DOUBLE_EQ(node("Box")->matrix.m[1][1], 1.0);
}

TEST_F(MoveToolTest, CancelAfterTwoDragsRestoresAndTakesTheMovesOwnRecords)
{
    undo.push(UndoRename, 0, node("Lid"))->node = node("Lid");
    selection.add(node("Box"), false);
    selection.add(node("Lid"), false);
    tool.moveSelection();
    ASSERT_TRUE(tool.isSelectionMove());
    const tvkMatrix box = node("Box")->matrix, lid = node("Lid")->matrix;
    drag(VMoveTool::TranslateX, 200, 200, {{260, 200}});
    drag(VMoveTool::TranslateZ, 200, 200, {{200, 260}});
    EXPECT_EQ(undoCount(UndoMoveModel), 4) << "two groups of one record per node";
    EXPECT_NE(node("Box")->matrix, box);
    tool.cancelMove();
    EXPECT_EQ(tool.mode(), int(VMoveTool::Idle));
    expectMatrixNear(node("Box")->matrix, box);
    expectMatrixNear(node("Lid")->matrix, lid);
    EXPECT_EQ(undoCount(UndoMoveModel), 0);
    EXPECT_EQ(undoCount(UndoRename), 1) << "the step below the move stays";
}

TEST_F(MoveToolTest, CancelKeepsRecordsThatSomeoneElsesStepCovers)
{
    startOn("Box");
    drag(VMoveTool::TranslateX, 200, 200, {{260, 200}});
    undo.push(UndoRename, 0, node("Lid"))->node = node("Lid");
    tool.cancelMove();
    EXPECT_EQ(undoCount(UndoMoveModel), 1);
    EXPECT_EQ(undoCount(UndoRename), 1);
}

TEST_F(MoveToolTest, ASelectionStartsGlobalAndLocalAlignsTheAxesWithTheFirstNode)
{
    // The first node turned a quarter about y: its own x axis is world -z.
    tvkMatrix turn;
    turn.rotate_deg(0.0, 90.0, 0.0);
    manager.set_node_matrices(node("Box"), turn, turn);
    selection.add(node("Box"), false);
    selection.add(node("Lid"), false);
    tool.moveSelection();
    ASSERT_TRUE(tool.isSelectionMove());
    EXPECT_TRUE(tool.isGlobal());
    expectMatrixNear(tool.frame(), turn);
    tool.setGlobal(false);
    EXPECT_FALSE(tool.isGlobal());
    const tvkVector axisX = tool.frame().transform_dir(tvkVector{1.0, 0.0, 0.0});
    EXPECT_NEAR(axisX.z, -1.0, 1e-12);

    // Dragging the local x arrow moves both nodes along world -z by the motion's share on it.
    const tvkMatrix lid = node("Lid")->matrix;
    drag(VMoveTool::TranslateX, 200, 200, {{215, 185}, {230, 170}});
    const tvkVector motion = onRay(230, 170, 10.0) - onRay(200, 200, 10.0);
    const double along = -motion.z;
    expectMatrixNear(node("Lid")->matrix, lid * moveTranslation({0.0, 0.0, -along}));
    EXPECT_NEAR(node("Box")->matrix.m[3][2], -along, 1e-9);
    EXPECT_NEAR(node("Box")->matrix.m[3][0], 0.0, 1e-9);
}

// Snap to ground drops the part by the lowest corner of its turned box: the unit box turned 45
// degrees about z reaches sqrt(1/2) below its centre, so a box raised to y = 3 comes to rest
// with its centre at sqrt(1/2); the engine's queue drains before the gizmo reads it again.
TEST_F(MoveToolTest, SnapToGroundRestsTheTurnedPartOnItsLowestCornerAndFollowsIt)
{
    tvkMatrix raised;
    raised.rotate_deg(0.0, 0.0, 45.0);
    raised.translate(2.0, 3.0, 0.0);
    manager.set_node_matrices(node("Box"), raised, raised);
    startOn("Box");
    EXPECT_NEAR(tool.pivot()[0], 2.0, 1e-12);
    EXPECT_NEAR(tool.pivot()[1], 3.0, 1e-12);

    const int waits = cameraApi.waits;
    tool.snapToGround();
    const double rest = std::sqrt(0.5);
    EXPECT_NEAR(node("Box")->matrix.m[3][0], 2.0, 1e-12);
    EXPECT_NEAR(node("Box")->matrix.m[3][1], rest, 1e-12);
    EXPECT_EQ(cameraApi.waits, waits + 1);
    EXPECT_NEAR(tool.pivot()[1], rest, 1e-12) << "the gizmo follows the part down";
    EXPECT_EQ(undoCount(UndoMoveModel), 1);
}

// A texture is placed in the space of the first enclosing group treated as one unit, else in
// the object's own: the gizmo's axes are those of the inverse of that world matrix.
TEST_F(MoveToolTest, ATextureOfAPartInAOneUnitGroupMovesInTheGroupsAxes)
{
    tvkGroup* model = node("ModelA")->engineGroup();
    tvkObject* box = tvk_object_from_id(fixture.scene(), node("Box")->objectId);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(box, nullptr);
    // The group turned a quarter about y and moved; the part turned a quarter about x in it.
    tvkMatrix groupWorld, partLocal;
    groupWorld.rotate_deg(0.0, 90.0, 0.0);
    groupWorld.translate(4.0, 5.0, 6.0);
    partLocal.rotate_deg(90.0, 0.0, 0.0);
    std::copy(groupWorld.data(), groupWorld.data() + 16, model->local);
    std::copy(partLocal.data(), partLocal.data() + 16, box->local);
    tvk_scene_hierarchy_update_locations(fixture.scene());

    tvkMatrix backY, backX;
    backY.rotate_deg(0.0, -90.0, 0.0);
    backX.rotate_deg(-90.0, 0.0, 0.0);
    struct Case {
        bool oneUnit;
        tvkMatrix axes;
    };
    for (const Case& c : {Case{true, backY}, Case{false, backY * backX}}) {
        model->flags = c.oneUnit ? (model->flags | tvkGROUP_ONE_UNIT) : (model->flags & ~tvkGROUP_ONE_UNIT);
        SCOPED_TRACE(c.oneUnit ? "one unit" : "plain group");
        tool.moveTexture(box->id, 0);
        ASSERT_EQ(tool.mode(), int(VMoveTool::Moving));
        expectMatrixNear(tool.frame(), c.axes, 1e-12);
        tool.exitMove();
    }
}

} // namespace
