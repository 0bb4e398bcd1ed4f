// The perspective matcher: cameras solved from the edges of a box seen through a pinhole of
// known focal length, heading, downward tilt and roll; the matched camera it makes, end and
// line drags, and how a match ends.
#include "SceneModelTestSupport.h"

#include "VCameraContext.h"
#include "VPerspectivePicker.h"
#include "VPerspectiveTool.h"

#include "scene/tvk_camera.h"

#include <QSignalSpy>
#include <Qt>

#include <cmath>
#include <numbers>

namespace
{

// Converts the degrees used by the camera records to the radians that std::sin and std::cos
// expect; the values handed to the checks stay in degrees.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// A pinhole looking at the world: focal distance in view heights; the heading turns it about
// the vertical (the world x axis then points at `heading` degrees right of straight ahead's
// normal), the tilt points it down, the roll turns the picture counter-clockwise.
struct KnownCamera {
    // Measured in view heights, so it does not depend on the view's width: 1.2 means the eye sits
    // 1.2 view heights from the picture plane. The checks turn it into millimetres by way of the
    // aspect.
    double focal;
    double heading;
    double tiltDown;
    double roll;
    double aspect;
};

struct Vec {
    double x, y, z;
};

// A world point (relative to the eye) in camera space: x right, y up, z ahead.
Vec toCamera(const KnownCamera& camera, Vec p)
{
    // The heading is applied before the tilt. The world x axis (1, 0, 0) becomes (cos a, 0, sin
    // a), so with a heading between 0 and 90 degrees it runs to the right and away from the eye,
    // while the world z axis runs to the left and away.
    const double a = camera.heading * kRadiansPerDegree;
    const Vec turned{p.x * std::cos(a) - p.z * std::sin(a), p.y, p.x * std::sin(a) + p.z * std::cos(a)};
    const double b = camera.tiltDown * kRadiansPerDegree;
    // A level direction straight ahead, (0, 0, 1), becomes (0, sin b, cos b). A downward tilt
    // therefore lifts the horizon to focal * tan(tilt) above the centre: with focal 1.2 and 20
    // degrees that is about 0.437 view heights.
    return {turned.x, turned.y * std::cos(b) + turned.z * std::sin(b),
            -turned.y * std::sin(b) + turned.z * std::cos(b)};
}

// The point's place in normalised view coordinates (x in view widths, y in view heights).
void project(const KnownCamera& camera, Vec p, float out[2])
{
    // The divisions below need the point in front of the eye, with a positive z in camera space.
    // The box corners meet this for each entry of kCameras; a new entry has to keep it.
    const Vec c = toCamera(camera, p);
    const double u = camera.focal * c.x / c.z;
    const double v = camera.focal * c.y / c.z;
    const double r = camera.roll * kRadiansPerDegree;
    // The roll is applied while both coordinates are still in view heights, since a rotation needs
    // equal units. Only then is x divided by the aspect to give view widths; dividing earlier
    // would shear the rolled picture.
    out[0] = float((u * std::cos(r) - v * std::sin(r)) / camera.aspect);
    out[1] = float(u * std::sin(r) + v * std::cos(r));
}

// Lines 0 and 1 along the box's world z edges, 2 and 3 along its x edges, 4 and 5 along its
// vertical edges. The box stands 6 units ahead, 2 wide, 1.5 high and 2 deep.
void boxLines(const KnownCamera& camera, float points[VPerspectiveTool::kPoints][2])
{
    const Vec o{-1.0, -1.5, 6.0};
    const double w = 2.0, h = 1.5, d = 2.0;
    // Line i takes entries 2i and 2i + 1, the layout solvePoints and setPoint use. The two lines
    // of a pair come from opposite corners of the box, which keeps them well apart in the picture.
    const Vec ends[12] = {
        {o.x, o.y, o.z},     {o.x, o.y, o.z + d},     {o.x + w, o.y + h, o.z}, {o.x + w, o.y + h, o.z + d},
        {o.x, o.y, o.z},     {o.x + w, o.y, o.z},     {o.x, o.y + h, o.z + d}, {o.x + w, o.y + h, o.z + d},
        {o.x, o.y, o.z + d}, {o.x, o.y + h, o.z + d}, {o.x + w, o.y, o.z},     {o.x + w, o.y + h, o.z},
    };
    // The loop runs to kPoints while the table holds 12 entries, so a change in the number of
    // lines needs a change here too.
    for (int i = 0; i < VPerspectiveTool::kPoints; ++i)
        project(camera, ends[i], points[i]);
}

// Columns are focal, heading, tilt, roll and aspect. Headings stay strictly between 0 and 90
// degrees because at either limit one family of level edges would be parallel to the picture plane
// and have no vanishing point. Tilt and roll appear with both signs so that a sign mistake in the
// solver shows.
const KnownCamera kCameras[] = {
    {1.2, 35.0, 20.0, 0.0, 1.5},
    {0.8, 50.0, 12.0, 7.0, 4.0 / 3.0},
    {2.0, 25.0, 30.0, -12.0, 1.0},
    {1.5, 62.0, -15.0, 3.0, 16.0 / 9.0},
};

TEST(PerspectiveSolve, ThreePointModeGivesBackTheCamera)
{
    // One test covers the whole table, so the trace names the camera in a failure message; focal
    // and heading together identify a row.
    for (const KnownCamera& camera : kCameras) {
        SCOPED_TRACE(testing::Message() << "focal " << camera.focal << " heading " << camera.heading);
        float points[VPerspectiveTool::kPoints][2];
        boxLines(camera, points);
        // The first flag chooses three-point mode and the second leaves the rotation free; the
        // azimuth is solved only when both are true.
        const VPerspectiveSolution s = VPerspectiveTool::solvePoints(points, camera.aspect, true, true);
        ASSERT_TRUE(s.valid);
        // Dividing by the aspect turns view heights into view widths, and a view width counts as
        // 35 mm: 1.2 * 35 / 1.5 = 28 mm. The tolerance is relative, because the table spans short
        // and long lenses.
        EXPECT_NEAR(s.focal, camera.focal * 35.0 / camera.aspect, 1e-4 * s.focal);
        // The horizon lies f tan(tilt) above the centre; the roll tips it by the roll angle.
        EXPECT_NEAR(s.inclination, camera.tiltDown, 1e-3);
        // Twist runs opposite to the roll of the pinhole: the picture rolled 7 degrees
        // counter-clockwise must give -7.
        EXPECT_NEAR(s.twist, -camera.roll, 1e-3);
        // The right-hand family of level edges runs `heading` degrees off the view's
        // sideways axis.
        ASSERT_TRUE(s.azimuthSolved);
        // A heading of 35 degrees gives an azimuth of -55.
        EXPECT_NEAR(s.azimuth, camera.heading - 90.0, 1e-3);
    }
}

TEST(PerspectiveSolve, TwoPointModeGivesFocalAndInclinationButNoAzimuth)
{
    for (const KnownCamera& camera : kCameras) {
        SCOPED_TRACE(testing::Message() << "focal " << camera.focal << " heading " << camera.heading);
        float points[VPerspectiveTool::kPoints][2];
        boxLines(camera, points);
        const VPerspectiveSolution s = VPerspectiveTool::solvePoints(points, camera.aspect, false, true);
        ASSERT_TRUE(s.valid);
        EXPECT_NEAR(s.focal, camera.focal * 35.0 / camera.aspect, 1e-4 * s.focal);
        EXPECT_NEAR(s.inclination, camera.tiltDown, 1e-3);
        EXPECT_NEAR(s.twist, -camera.roll, 1e-3);
        // The rotation was left free in the call, so it is two-point mode by itself that withholds
        // the azimuth.
        EXPECT_FALSE(s.azimuthSolved);
    }
}

TEST(PerspectiveSolve, LockedRotationAndParallelPairs)
{
    float points[VPerspectiveTool::kPoints][2];
    boxLines(kCameras[0], points);
    const VPerspectiveSolution locked =
        VPerspectiveTool::solvePoints(points, kCameras[0].aspect, true, false);
    // Locking the rotation drops the azimuth only; the solution stays valid and the inclination is
    // still found.
    EXPECT_TRUE(locked.valid);
    EXPECT_FALSE(locked.azimuthSolved);
    EXPECT_NEAR(locked.inclination, kCameras[0].tiltDown, 1e-3);

    // Line 1 parallel to line 0: their vanishing point is undefined.
    for (int end = 0; end < 2; ++end) {
        points[2 + end][0] = points[end][0] + 0.1f;
        points[2 + end][1] = points[end][1];
    }
    EXPECT_FALSE(VPerspectiveTool::solvePoints(points, kCameras[0].aspect, true, true).valid);
    EXPECT_FALSE(VPerspectiveTool::solvePoints(points, kCameras[0].aspect, false, true).valid);
    // The good lines are restored first, so that the zero aspect is the only possible reason for
    // the refusal.
    boxLines(kCameras[0], points);
    EXPECT_FALSE(VPerspectiveTool::solvePoints(points, 0.0, false, true).valid) << "no view";
}

// The element under the pointer is whatever the test says.
class FixedPicker : public VPerspectivePicker
{
  public:
    int pickElement(int x, int yFromBottom) override
    {
        // The coordinates are kept so that a test can check the conversion from Qt's top-down rows
        // to the bottom-up rows of a pick.
        lastX = x;
        lastY = yFromBottom;
        return element;
    }
    int element = 0;
    int lastX = -1;
    int lastY = -1;
};

class PerspectiveTool : public SceneModelTest
{
  protected:
    PerspectiveTool() : cameras(context), tool(context)
    {
        context->setCamera(&cameras);
        tool.setPicker(&picker);
        tool.resize(kWidth, kHeight);
    }
    // The context outlives this fixture's members, so it must let go of the cameras before they
    // are destroyed; a destructor's body runs ahead of the members' destruction.
    ~PerspectiveTool() override { context->setCamera(nullptr); }

    // Builds a scene with one part and two cameras. The flags go to "Studio" alone, which lets a
    // test make it the active camera and choose whether it is locked.
    void scene(int32_t studioFlags)
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.instance("Part");
        fixture.end();
        fixture.camera("active");
        fixture.camera("Studio", studioFlags);
        rebuild();
    }
    // Places the box's edges as the tool's lines. Tests follow it with begin() or solve(), which
    // is when they expect the camera to change.
    void setLines(const KnownCamera& camera)
    {
        float points[VPerspectiveTool::kPoints][2];
        boxLines(camera, points);
        for (int i = 0; i < VPerspectiveTool::kPoints; ++i)
            tool.setPoint(i, points[i][0], points[i][1]);
    }
    void setCamera(float azimuth, float inclination, float focal, float twist)
    {
        cameras.setAzimuth(azimuth);
        cameras.setInclination(inclination);
        cameras.setFocalLength(focal);
        cameras.setTwist(twist);
    }

    // The view is 600 by 400, an aspect of 1.5, which makes the drag distances easy to work out:
    // 60 pixels across is 0.1 view widths and 40 down is 0.1 view heights.
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;
    // Declared ahead of the tool, as the constructor hands this object to the context and the tool
    // works on the same context.
    VCameraContext cameras;
    VPerspectiveTool tool;
    FixedPicker picker;
};

TEST_F(PerspectiveTool, ALockedCameraGetsTheFirstFreePerspectiveCameraName)
{
    scene(tvkCAMERA_ACTIVE | tvkCAMERA_LOCKED);
    // Engine cameras the list does not show still take their names.
    for (const char* name : {"Perspective Camera 3", "Perspective Camera 4"}) {
        auto* hidden = new tvkCamera;
        hidden->name = name;
        hidden->flags = tvkCAMERA_UNLISTED;
        tvk_camera_add(fixture.scene(), hidden);
    }
    // The list is rebuilt after the unlisted cameras are added; its size of two then proves that
    // they are in the scene but not among the nodes, so only a search of the scene itself can find
    // their names.
    manager.rebuild_camera_list();
    ASSERT_EQ(manager.camera_nodes().size(), 2u);
    VNode* studio = manager.find_camera_node("Studio");
    ASSERT_EQ(manager.active_camera(), studio);
    tool.begin();
    ASSERT_NE(tool.matchedCamera(), nullptr);
    EXPECT_EQ(tool.matchedCamera()->name, "Perspective Camera 5");
    EXPECT_EQ(manager.active_camera(), tool.matchedCamera());
    EXPECT_EQ(tool.cameraBefore(), studio);
}

TEST_F(PerspectiveTool, AFreeCameraIsMatchedItself)
{
    scene(tvkCAMERA_ACTIVE);
    tool.begin();
    // An unlocked active camera may be changed directly, so begin() makes no new node and the list
    // keeps its two entries.
    EXPECT_EQ(tool.matchedCamera(), manager.find_camera_node("Studio"));
    EXPECT_EQ(manager.camera_nodes().size(), 2u);
    EXPECT_EQ(tool.mode(), VPerspectiveTool::ThreePoint);
}

TEST_F(PerspectiveTool, TheSolveReachesTheCameraAndTheLockKeepsTheAzimuth)
{
    scene(tvkCAMERA_ACTIVE);
    const KnownCamera known{1.2, 35.0, 20.0, 4.0, double(kWidth) / kHeight};
    setLines(known);
    // Starting values that differ from the expected ones, so that the checks can pass only if
    // begin() itself solves from the lines already set. The lines stand for a 28 mm lens and an
    // azimuth of -55 degrees.
    setCamera(11.0f, 0.0f, 50.0f, 0.0f);
    tool.begin();
    EXPECT_NEAR(cameras.azimuth(), known.heading - 90.0, 1e-3);
    EXPECT_NEAR(cameras.inclination(), known.tiltDown, 1e-3);
    EXPECT_NEAR(cameras.twist(), -known.roll, 1e-3);
    EXPECT_NEAR(cameras.focalLength(), known.focal * 35.0 / known.aspect, 0.01);

    // The azimuth is moved off the solved value first; otherwise a solve that wrongly wrote it
    // would go unnoticed.
    cameras.setAzimuth(11.0f);
    tool.setRotationFree(false);
    tool.solve();
    EXPECT_NEAR(cameras.azimuth(), 11.0f, 1e-3) << "Lock Rotation";
    tool.setRotationFree(true);
    // The rotation is free again by now, so the azimuth staying at 11 is due to two-point mode
    // alone.
    tool.set_two_point();
    EXPECT_NEAR(cameras.azimuth(), 11.0f, 1e-3) << "two-point mode";
    EXPECT_NEAR(cameras.inclination(), known.tiltDown, 1e-3);
}

TEST_F(PerspectiveTool, FocalLengthsOutsideTheLensRangeAreClampedButKept)
{
    scene(tvkCAMERA_ACTIVE);
    const double aspect = double(kWidth) / kHeight;
    const struct {
        double millimetres;
        float applied;
    } cases[] = {{2.0, 5.0f}, {250.0, 100.0f}, {70.0, 70.0f}};
    tool.begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millimetres);
        // The inverse of the solver's conversion: 70 mm becomes 70 * 1.5 / 35 = 3 view heights.
        // The tool must report the solved length while the camera gets it limited to the range 5
        // to 100, so 250 stays 250 in the tool and arrives as 100.
        setLines({c.millimetres * aspect / 35.0, 40.0, 15.0, 0.0, aspect});
        tool.solve();
        EXPECT_NEAR(tool.focal(), c.millimetres, 1e-3 * c.millimetres);
        EXPECT_NEAR(cameras.focalLength(), c.applied, 0.01);
    }
}

TEST_F(PerspectiveTool, ParallelLinesLeaveTheCameraUntouched)
{
    scene(tvkCAMERA_ACTIVE);
    tool.begin();
    // Set after begin(), which solves from the default lines and would overwrite these values.
    setCamera(10.0f, 5.0f, 40.0f, 2.0f);
    const float from[2] = {tool.point(0)[0], tool.point(0)[1]};
    const float to[2] = {tool.point(1)[0], tool.point(1)[1]};
    tool.setPoint(2, from[0], from[1] + 0.1f);
    tool.setPoint(3, to[0], to[1] + 0.1f);
    tool.solve();
    EXPECT_NEAR(cameras.azimuth(), 10.0f, 1e-3);
    EXPECT_NEAR(cameras.inclination(), 5.0f, 1e-3);
    EXPECT_NEAR(cameras.focalLength(), 40.0f, 1e-3);
    EXPECT_NEAR(cameras.twist(), 2.0f, 1e-3);
}

TEST_F(PerspectiveTool, EndPointDragsStopOnTheViewEdges)
{
    scene(tvkCAMERA_ACTIVE);
    tool.begin();
    picker.element = 3; // the first end of line 1
    ASSERT_TRUE(tool.mouse_press(QPoint(150, 100), Qt::LeftButton, Qt::NoModifier));
    EXPECT_EQ(picker.lastX, 150);
    EXPECT_EQ(picker.lastY, kHeight - 100 - 1) << "picks count rows from the bottom";
    EXPECT_TRUE(context->cameraMoving());
    // An end is put where the pointer is, not shifted by the distance moved. Pixel (150, 100)
    // gives 150 / 600 - 0.5 = -0.25 and 0.5 - 100 / 400 = 0.25. Pixel (-80, 900) would give about
    // -0.63 and -1.75, and each axis is held at -0.5.
    const struct {
        QPoint pos;
        float x, y;
    } moves[] = {{{150, 100}, -0.25f, 0.25f},
                 {{-80, 900}, -0.5f, -0.5f},
                 {{700, -5}, 0.5f, 0.5f},
                 {{600, 400}, 0.5f, -0.5f}};
    for (const auto& move : moves) {
        EXPECT_TRUE(tool.mouse_move(move.pos, Qt::LeftButton, Qt::NoModifier));
        EXPECT_EQ(tool.point(2)[0], move.x);
        EXPECT_EQ(tool.point(2)[1], move.y);
    }
    EXPECT_TRUE(tool.mouse_release(QPoint(600, 400), 0, Qt::NoModifier));
    EXPECT_FALSE(context->cameraMoving());
    EXPECT_EQ(tool.picked(), 0);
    EXPECT_FALSE(tool.mouse_move(QPoint(10, 10), Qt::LeftButton, Qt::NoModifier)) << "nothing picked";
}

TEST_F(PerspectiveTool, ALinePushedAgainstAnEdgeStopsOnThatAxisOnly)
{
    scene(tvkCAMERA_ACTIVE);
    tool.begin();
    tool.setPoint(0, 0.4f, 0.0f);
    tool.setPoint(1, 0.1f, 0.25f);
    picker.element = VPerspectiveTool::kFirstLineName; // line 0
    ASSERT_TRUE(tool.mouse_press(QPoint(300, 200), Qt::LeftButton, Qt::NoModifier));
    // 60 pixels right (0.1 view widths) would put the first end on the edge; 40 up is 0.1.
    ASSERT_TRUE(tool.mouse_move(QPoint(360, 160), Qt::LeftButton, Qt::NoModifier));
    // Reaching the edge is enough to refuse the sideways step, and it is refused for both ends.
    // Moving only the free end would change the line's direction, and with it the solved camera.
    EXPECT_EQ(tool.point(0)[0], 0.4f);
    EXPECT_EQ(tool.point(1)[0], 0.1f);
    EXPECT_NEAR(tool.point(0)[1], 0.1f, 1e-6);
    EXPECT_NEAR(tool.point(1)[1], 0.35f, 1e-6);
    // The next step counts from where the pointer was: 30 left moves x by 0.05.
    ASSERT_TRUE(tool.mouse_move(QPoint(330, 160), Qt::LeftButton, Qt::NoModifier));
    // Counted from the press at 300 instead, the pointer would be 30 pixels to the right and the
    // end would land on 0.45.
    EXPECT_NEAR(tool.point(0)[0], 0.35f, 1e-6);
    EXPECT_NEAR(tool.point(1)[0], 0.05f, 1e-6);
    EXPECT_NEAR(tool.point(1)[1], 0.35f, 1e-6);
}

TEST_F(PerspectiveTool, AltAndIdleLeaveTheMouseToNavigation)
{
    scene(tvkCAMERA_ACTIVE);
    picker.element = 1;
    EXPECT_FALSE(tool.mouse_press(QPoint(10, 10), Qt::LeftButton, Qt::NoModifier)) << "not matching";
    tool.begin();
    EXPECT_FALSE(tool.mouse_press(QPoint(10, 10), Qt::LeftButton, Qt::AltModifier));
    EXPECT_EQ(tool.picked(), 0);
    EXPECT_FALSE(tool.mouse_release(QPoint(10, 10), Qt::LeftButton, Qt::AltModifier));
    picker.element = 0;
    EXPECT_FALSE(tool.mouse_press(QPoint(10, 10), Qt::LeftButton, Qt::NoModifier)) << "nothing under it";
    picker.element = 1;
    ASSERT_TRUE(tool.mouse_press(QPoint(10, 10), Qt::LeftButton, Qt::NoModifier));
    const float before[2] = {tool.point(0)[0], tool.point(0)[1]};
    // Alt pressed in the middle of a drag also hands the mouse over: the move is declined and the
    // picked end stays put.
    EXPECT_FALSE(tool.mouse_move(QPoint(200, 200), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier));
    EXPECT_EQ(tool.point(0)[0], before[0]);
    EXPECT_EQ(tool.point(0)[1], before[1]);
}

TEST_F(PerspectiveTool, CancelPutsTheCameraBack)
{
    scene(tvkCAMERA_ACTIVE);
    // About four units from the point it looks at, a little off its axis (a pan). The view's
    // camera is not the one the scene stores: the view was moved before its first frame.
    VCameraRecord placed;
    // The eye is about 4.15 units from its look-at point. The exact direction to that point would
    // be (-0.5, -1, -4); the one used below differs by 0.2 in x, which puts the look-at point
    // nearly 3 degrees off the axis.
    const float position[3] = {0.5f, 1.5f, 4.0f}, lookAt[3] = {0.0f, 0.5f, 0.0f};
    std::copy(position, position + 3, placed.position);
    std::copy(lookAt, lookAt + 3, placed.lookAt);
    placed.hasLookAt = 1;
    const float direction[3] = {-0.3f, -1.0f, -4.0f};
    const float length = std::hypot(direction[0], direction[1], direction[2]);
    for (int i = 0; i < 3; ++i)
        placed.direction[i] = direction[i] / length;
    cameras.setCameraRecord(placed);
    setCamera(12.0f, 8.0f, 45.0f, 1.5f);
    setLines({1.2, 35.0, 20.0, 4.0, double(kWidth) / kHeight});
    // Taken once the angles are set and before begin(), as begin() already solves and moves the
    // camera.
    const VCameraRecord start = cameras.record();
    tool.begin();
    // Makes sure the match did change the camera; without that, the comparisons after cancel()
    // would prove nothing.
    ASSERT_NE(cameras.azimuth(), 12.0f);
    // A drag of a line's end solves again at every step, each moving the camera along its view.
    picker.element = 2;
    ASSERT_TRUE(tool.mouse_press(QPoint(400, 210), Qt::LeftButton, Qt::NoModifier));
    for (int step = 1; step <= 20; ++step)
        tool.mouse_move(QPoint(400 + step * 3, 210 + step * 2), Qt::LeftButton, Qt::NoModifier);
    tool.mouse_release(QPoint(460, 250), Qt::LeftButton, Qt::NoModifier);
    tool.cancel();
    // The picture is the one before: the record the renderer gets, not only the orbit's angles.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cameras.record().position[i], start.position[i], 1e-3) << "position " << i;
        EXPECT_NEAR(cameras.record().direction[i], start.direction[i], 1e-4) << "direction " << i;
        EXPECT_NEAR(cameras.record().up[i], start.up[i], 1e-4) << "up " << i;
    }
    EXPECT_NEAR(cameras.record().fieldOfView, start.fieldOfView, 1e-3);
    EXPECT_NEAR(cameras.azimuth(), 12.0f, 1e-3);
    EXPECT_NEAR(cameras.inclination(), 8.0f, 1e-3);
    EXPECT_NEAR(cameras.focalLength(), 45.0f, 1e-3);
    EXPECT_NEAR(cameras.twist(), 1.5f, 1e-3);
    EXPECT_EQ(tool.mode(), VPerspectiveTool::Idle);
    EXPECT_EQ(tool.lastMode(), VPerspectiveTool::ThreePoint);
}

TEST_F(PerspectiveTool, CancelDropsTheMadeCameraWithNothingToUndo)
{
    scene(tvkCAMERA_ACTIVE | tvkCAMERA_LOCKED);
    VNode* studio = manager.find_camera_node("Studio");
    const int undoBefore = undo.undoStack()->size();
    tool.begin();
    VNode* made = tool.matchedCamera();
    ASSERT_NE(made, studio);
    // A copy of the name, so that the scene can be searched after cancel() without going through
    // the node again.
    const QByteArray madeName = made->name;
    tool.cancel();
    EXPECT_EQ(manager.active_camera(), studio);
    // The cancelled camera can still be looked up by name in the scene; it is marked as deleted,
    // not erased.
    EXPECT_TRUE(tvk_camera_get(fixture.scene(), madeName.constData())->flags & tvkCAMERA_DELETED);
    EXPECT_EQ(undo.undoStack()->size(), undoBefore) << "an undo must not bring the cancelled camera back";
}

TEST_F(PerspectiveTool, TheNextMatchStartsInTheModeTheLastEndedIn)
{
    scene(tvkCAMERA_ACTIVE);
    QSignalSpy shown(&tool, &VPerspectiveTool::showPanel);
    tool.begin();
    tool.set_two_point();
    tool.done();
    EXPECT_EQ(tool.mode(), VPerspectiveTool::Idle);
    tool.begin();
    EXPECT_EQ(tool.mode(), VPerspectiveTool::TwoPoint);
    tool.done();
    // Forgets the remembered mode, so the match after it opens in three-point mode although the
    // last one ended in two-point mode.
    tool.new_scene();
    tool.begin();
    EXPECT_EQ(tool.mode(), VPerspectiveTool::ThreePoint);
    // One signal per begin(): neither set_two_point() nor done() adds one. Its argument is the
    // starting mode, 0 for three-point and 1 for two-point.
    ASSERT_EQ(shown.count(), 3);
    EXPECT_EQ(shown.at(0).at(0).toInt(), 0);
    EXPECT_EQ(shown.at(1).at(0).toInt(), 1);
    EXPECT_EQ(shown.at(2).at(0).toInt(), 0);
}

TEST_F(PerspectiveTool, ResetLinesRestoresTheDefaultEnds)
{
    scene(tvkCAMERA_ACTIVE);
    const float first[2] = {tool.point(0)[0], tool.point(0)[1]};
    EXPECT_EQ(first[0], -0.25f);
    EXPECT_EQ(first[1], 0.2f);
    tool.setPoint(0, 0.3f, 0.3f);
    tool.setPoint(11, 0.0f, 0.0f);
    tool.reset_lines();
    EXPECT_EQ(tool.point(0)[0], -0.25f);
    EXPECT_EQ(tool.point(11)[0], -0.16f);
    EXPECT_EQ(tool.point(11)[1], -0.25f);
}

} // namespace
