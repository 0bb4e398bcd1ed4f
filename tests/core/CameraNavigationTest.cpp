/*
 * Simulates mouse drags, wheel steps, space mouse input and surface picks, and compares the
 * resulting camera with positions computed from the pixel distances. A drag is a press, one or
 * more moves and an explicit end; until that end the camera counts as moving and several setters
 * are held off. Nearly all expected values start from the same orbit camera, which the fixture
 * loads and looping tests reload for each case. The limits under test are the ground plane, the
 * poles, the focal length range and the states that block navigation.
 */
#include "CameraTestSupport.h"

#include <QSignalSpy>

#include <cstring>

namespace
{

// Tangent of half the 60 degree field of view. It turns a pan at the orbit distance into a world
// distance.
constexpr double kTan30 = 0.57735026918962576;

// A camera at (-5, 1, 0) looking along +x at (0, 1, 0), 60 degrees wide, in a 1000 x 500
// view: pan factors 1/1000 and 1/500, rotate factors pi/1000 and pi/500.
class CameraNavigation : public CameraTest
{
  protected:
    CameraNavigation() { camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0})); }

    // A press at (0, 0), a first move that stays there, then the move to (x, y).
    void drag(int x, int y, int mode)
    {
        // The extra move at the press point anchors the drag there; a first move that is far away
        // would become the new starting point and lose its distance. The drag is left open, so the
        // caller can inspect it before calling endInteraction.
        camera.beginInteraction(0, 0);
        camera.applyMouseMove(0, 0, mode);
        camera.applyMouseMove(x, y, mode);
    }
};

} // namespace

TEST_F(CameraNavigation, PanAndDollyMoveByTheDraggedFractionOfTheView)
{
    struct Case {
        int x, y, mode;
        tvkVector moved; // expected change of the position
    };
    // Right is +z, up is +y. Pan: -(panX t) R - (panY t) U with panX = dx/1000 x 5 and
    // panY = -dy/500 x 5. Dolly: along the view by panX - panY.
    const Case cases[] = {
        {10, 0, CameraPan, {0, 0, -0.05 * kTan30}},
        {0, 20, CameraPan, {0, 0.2 * kTan30, 0}},
        {10, 0, CameraDolly, {0.05, 0, 0}},
        {0, -10, CameraDolly, {-0.1, 0, 0}},
    };
    for (const Case& c : cases) {
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        drag(c.x, c.y, c.mode);
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, 0) + c.moved, 1e-5)
            << c.x << "," << c.y << " mode " << c.mode;
        EXPECT_TRUE(camera.isModified());
        EXPECT_TRUE(context->cameraMoving());
        camera.endInteraction();
        EXPECT_FALSE(context->cameraMoving());
        // Folding the drag into the committed navigation keeps the camera where it is.
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, 0) + c.moved, 1e-5);
    }
}

TEST_F(CameraNavigation, AFirstMoveFarFromThePressStartsTheDragThere)
{
    camera.beginInteraction(0, 0);
    // At 40 pixels the first move is too far from the press, so it becomes the origin. The next
    // move then counts as 10 pixels, 0.05 t, and not as 50, which would be 0.25 t.
    camera.applyMouseMove(40, 0, CameraPan);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, 0), 1e-6);
    camera.applyMouseMove(50, 0, CameraPan);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, -0.05 * kTan30), 1e-5);
    camera.endInteraction();

    // 32 pixels is still near.
    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    camera.beginInteraction(0, 0);
    // Within the near limit the first move counts in full from the press: 32 / 1000 x 5 = 0.16.
    camera.applyMouseMove(32, 0, CameraPan);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, -0.16 * kTan30), 1e-5);
}

TEST_F(CameraNavigation, StayingAboveGroundKeepsThePreviousDragStep)
{
    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 0.05, 0}));
    camera.setStayAboveGround(true);
    camera.beginInteraction(0, 0);
    camera.applyMouseMove(0, -1, CameraPan); // down by 0.01 t: still above
    // One pixel is 1 / 500 x 5 = 0.01, so the height falls from 0.05 to 0.0442. Ten pixels would
    // give 0.05 - 0.0577 = -0.0077, which is refused, and the camera stays at this last accepted
    // step instead of returning to the start of the drag.
    const tvkVector accepted{-5, 0.05 - 0.01 * kTan30, 0};
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), accepted, 1e-6);
    camera.applyMouseMove(0, -10, CameraPan); // down by 0.1 t: below the ground
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), accepted, 1e-6);
    EXPECT_TRUE(camera.isModified());
    camera.endInteraction();

    camera.setStayAboveGround(false);
    // Starts from the accepted height of 0.0442 and may now end below the ground, at about
    // -0.0135.
    drag(0, -10, CameraPan);
    EXPECT_NEAR(camera.position()[1], 0.05 - 0.01 * kTan30 - 0.1 * kTan30, 1e-6);
}

TEST_F(CameraNavigation, OnlyAPositiveTwistTurnsTheDragAxes)
{
    struct Case {
        float twist;
        tvkVector moved;
    };
    // A positive twist pans along sin(a) R - cos(a) U, a = twist + 90 degrees.
    const double step = 0.05 * kTan30;
    // For a twist of 30 degrees a is 120, with cosine -0.5 and sine 0.866. The step of 0.0289
    // becomes -0.0144 in y and -0.0250 in z.
    const double a = 120.0 * kRadians;
    const Case cases[] = {
        {-30.0f, {0, 0, -step}},
        {0.0f, {0, 0, -step}},
        {30.0f, {0, step * std::cos(a), -step * std::sin(a)}},
    };
    for (const Case& c : cases) {
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        // The negative twist is stored and reported like the others; it just leaves the drag axes
        // unturned.
        camera.setTwist(c.twist);
        EXPECT_NEAR(camera.twist(), c.twist, 1e-4);
        // Taken after the twist is set, so the comparison isolates what the drag itself moves.
        const tvkVector start = vectorOf(camera.position());
        drag(10, 0, CameraPan);
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()) - start, c.moved, 1e-5) << c.twist;
        camera.endInteraction();
    }
}

TEST_F(CameraNavigation, TumbleIsFreeWithoutSteppingAndStopsShortOfThePolesWithIt)
{
    // 300 pixels down turn the view by 300 pi / 500 radians about the right axis, over the pole.
    drag(0, 300, CameraTumble);
    // This is 108 degrees, past the vertical. The direction becomes (-0.309, -0.951, 0), and the
    // camera swings over the top to (1.545, 5.755, 0), still 5 away from the centre.
    const double pitch = 300.0 * M_PI / 500.0;
    const tvkVector direction{std::cos(pitch), -std::sin(pitch), 0};
    EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), direction, 1e-5);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(0, 1, 0) - direction * 5.0, 1e-4);
    camera.endInteraction();

    // The stop lies 0.0031415928 radians, or 0.18 degrees, before the vertical, so the inclination
    // ends at 89.82 degrees.
    const double pole = (M_PI / 2.0 - 0.0031415928) / kRadians;
    struct Case {
        bool stayAboveGround;
        int dy;
        double inclination;
    };
    // A drag of 2000 pixels would be 720 degrees, far beyond either stop. Staying above ground
    // raises the lower stop from -89.82 to +0.18 degrees and leaves the upper one as it is.
    for (const Case c : {Case{false, 2000, pole}, Case{false, -2000, -pole},
                         Case{true, -2000, 0.0031415928 / kRadians}, Case{true, 2000, pole}}) {
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        camera.setVRStepping(true, c.stayAboveGround, 5, 36);
        drag(0, c.dy, CameraTumble);
        EXPECT_NEAR(camera.inclination(), c.inclination, 1e-3) << c.stayAboveGround << " " << c.dy;
        camera.endInteraction();
    }

    // Sideways the turn goes in whole steps of 360 / 36 degrees: 100 pixels are 7 steps.
    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    camera.setVRStepping(true, false, 5, 36);
    drag(100, 0, CameraTumble);
    // Compares the size of the turn and leaves its sense open.
    EXPECT_NEAR(std::fabs(camera.azimuth()), 70.0, 1e-3);
    camera.endInteraction();

    // Stepping ignores everything but tumbling.
    const VCameraRecord before = camera.record();
    drag(100, 50, CameraPan);
    EXPECT_TRUE(sameRecord(before, camera.record()));
}

TEST_F(CameraNavigation, FocalLengthDragAndWheelKeepTheirLimits)
{
    // Dragging is confined to 5 to 500 mm. The tolerance scales with the limit, as a fixed one
    // would be too loose at 5 or too tight at 500.
    for (const auto& [dx, limit] : {std::pair{100000, 500.0}, std::pair{-100000, 5.0}}) {
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        camera.beginInteraction(0, 0);
        // A short first move keeps the origin at the press. Jumping straight to 100000 pixels
        // would restart the drag there and change nothing.
        camera.applyMouseMove(1, 0, CameraZoom);
        camera.applyMouseMove(dx, 0, CameraZoom);
        EXPECT_NEAR(camera.focalLength(), limit, limit * 1e-4);
        camera.endInteraction();
    }

    struct Case {
        float focal, steps, expected;
    };
    // Positive steps shorten the focal length: 50 - 2 x 5 = 40, and 0.05 - 1 x 0.025 = 0.025.
    // Three of those small steps would give -0.025, so the value stays at 0.05. These lengths lie
    // below the 5 mm limit of a drag, which the setter and the wheel do not share.
    const Case cases[] = {
        {50.0f, 2.0f, 40.0f},      // steps of a tenth
        {0.05f, 1.0f, 0.025f},     // below 0.1 mm steps of a half
        {0.05f, 3.0f, 0.05f},      // would reach 0: refused
        {0.0008f, -1.0f, 0.0015f}, // below the floor: from 0.001 by 0.0005
    };
    for (const Case& c : cases) {
        camera.setFocalLength(c.focal);
        camera.zoomFocalLength(c.steps);
        EXPECT_NEAR(camera.focalLength(), c.expected, c.expected * 0.01) << c.focal << " " << c.steps;
    }
    camera.setFocalLength(50.0f);
    // Pressing is enough to block the wheel, even before a move arrives.
    camera.beginInteraction(0, 0);
    camera.zoomFocalLength(2.0f);
    EXPECT_NEAR(camera.focalLength(), 50.0, 1e-3);
}

TEST_F(CameraNavigation, KeepingTheFramingMovesTheCameraWithTheFocalLength)
{
    // From 60 degrees (tangent of the half angle 0.577) to half that tangent.
    camera.setFocalLengthKeepFraming(float(18.0 / (kTan30 / 2.0)));
    EXPECT_NEAR(std::tan(camera.fieldOfView() * 0.5 * kRadians), kTan30 / 2.0, 1e-6);
    EXPECT_NEAR(camera.distance(), 10.0, 1e-4);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-10, 1, 0), 1e-4);
}

TEST_F(CameraNavigation, OrbitChangesKeepThePanOffset)
{
    camera.setCameraRecord(orbitRecord(30, 20, 5, {1, 1, 1}));
    const tvkVector d = orbitDirection(30, 20);
    const tvkVector right = cross(d, tvkVector(0, 1, 0)).normalized();
    const tvkVector up = cross(right, d);
    // The shift is perpendicular to the view, so the distance remains 5. It is reported with the
    // right part in x and the up part in z.
    camera.setPosition(vectorOf(camera.position()) + 0.5 * right + 0.25 * up);
    EXPECT_VECTOR_NEAR(camera.panOffset(), tvkVector(0.5, 0, 0.25), 1e-5);
    EXPECT_NEAR(camera.distance(), 5.0, 1e-5);

    camera.setAzimuth(60.0f);
    const tvkVector d2 = orbitDirection(60, 20);
    const tvkVector right2 = cross(d2, tvkVector(0, 1, 0)).normalized();
    const tvkVector up2 = cross(right2, d2);
    // The offset belongs to the camera's frame, not the world's: the same 0.5 and 0.25 are applied
    // along the right and up vectors of the new azimuth.
    const tvkVector expected = tvkVector(1, 1, 1) - 5.0 * d2 + 0.5 * right2 + 0.25 * up2;
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), expected, 1e-5);
    EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), d2, 1e-6);
    EXPECT_NEAR(camera.azimuth(), 60.0, 1e-4);
    EXPECT_VECTOR_NEAR(camera.panOffset(), tvkVector(0.5, 0, 0.25), 1e-5);

    camera.setInclination(-15.0f);
    EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), orbitDirection(60, -15), 1e-6);
}

TEST_F(CameraNavigation, TheThreeDMouseMovesOnlyForARealMotion)
{
    const VCameraRecord before = camera.record();
    camera.applySpaceMouseInput(0, 0, 0, 0, 0, 0);
    // Tiny values count as no motion, so sensor noise does not move the camera or mark it as
    // modified.
    camera.applySpaceMouseInput(1e-6f, 0, 0, 0, 0, 1e-6f);
    EXPECT_TRUE(sameRecord(before, camera.record()));
    EXPECT_FALSE(camera.isModified());

    // Forward: 1 x 10 x speed along the view, speed = 0.5^3 x 3.9 + 0.1, then scaled by
    // 10 x panFactorX x distance x 2 pi. The tiny rotation loses to the major axis.
    const double speed = 0.125 * 3.9 + 0.1;
    const double forward = 10.0 * speed * 10.0 / 1000.0 * 5.0 * 2.0 * M_PI;
    struct Case {
        bool modelMode;
        double moved;
    };
    for (const Case c : {Case{false, forward}, Case{true, -forward}}) {
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        camera.setNavigationOptions({false, c.modelMode, 0.5f, true});
        camera.applySpaceMouseInput(0.01f, 0, 0, 0, 0, 1.0f);
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5 + c.moved, 1, 0), 1e-4) << c.modelMode;
        EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), tvkVector(1, 0, 0), 1e-6);
        EXPECT_TRUE(camera.isModified());
    }
}

TEST_F(CameraNavigation, ALockedCameraOrAFinalRenderRefusesNavigation)
{
    // Each pass switches on a single blocker, so every one of them has to stop both the drag and
    // the space mouse by itself.
    for (int blocker = 0; blocker < 3; ++blocker) {
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        if (blocker == 0)
            camera.setLocked(true);
        else if (blocker == 1)
            context->setFinalRendering(true);
        else
            api.paused = true;
        drag(10, 10, CameraPan);
        camera.applySpaceMouseInput(0, 0, 0, 0, 0, 1.0f);
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, 0), 1e-9) << blocker;
        EXPECT_FALSE(context->cameraMoving());
        EXPECT_FALSE(camera.isDragging());
        // All three are released whichever was set; one left on would hide a failure of the next.
        // No endInteraction is needed, since the refused press never opened a drag.
        camera.setLocked(false);
        context->setFinalRendering(false);
        api.paused = false;
    }
}

TEST_F(CameraNavigation, DistanceLookAtAndFit)
{
    camera.setDistance(2.0f, false);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-2, 1, 0), 1e-5);
    // A distance of zero is refused even when forced, as the camera would coincide with its
    // centre.
    camera.setDistance(0.0f, true);
    EXPECT_NEAR(camera.distance(), 2.0, 1e-6);

    camera.setLookAt(1, 2, 3);
    // The camera moves along with its centre, keeping direction and distance: (1, 2, 3) - 2 x (1,
    // 0, 0).
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-1, 2, 3), 1e-5);
    EXPECT_VECTOR_NEAR(vectorOf(camera.record().lookAt), tvkVector(1, 2, 3), 1e-6);
    EXPECT_TRUE(camera.record().hasLookAt);

    const double low[3] = {0, 0, 0};
    const double high[3] = {2, 2, 2};
    camera.fitBox(low, high, true);
    // The box diagonal over the tangent, 3.464 / 0.577 = 6, so the camera ends at (-5, 1, 1).
    const double fitted = std::sqrt(12.0) / kTan30;
    EXPECT_NEAR(camera.distance(), fitted, 1e-4);
    // Exactly one update for the test so far: the fit was sent to the scene manager, the distance
    // and look-at changes before it were not.
    ASSERT_EQ(api.updates.size(), 1u);
    EXPECT_VECTOR_NEAR(vectorOf(api.updates[0].position), tvkVector(1 - fitted, 1, 1), 1e-4);

    // During a drag only a forced distance goes through.
    camera.beginInteraction(0, 0);
    camera.setDistance(3.0f, false);
    EXPECT_NEAR(camera.distance(), fitted, 1e-4);
    camera.setDistance(3.0f, true);
    EXPECT_NEAR(camera.distance(), 3.0, 1e-5);
}

TEST_F(CameraNavigation, PickedSurfacesSetTheLookAtPointAndTheFocus)
{
    api.hitX = 10;
    api.hitY = 20;
    api.hit.position[0] = 2.0;
    api.hit.position[1] = 1.0;
    api.hit.position[2] = 3.0;
    api.hit.distance = 7.5;

    // Each pick misses the prepared pixel by one in a single coordinate, so both coordinates must
    // reach the engine unswapped. A miss changes nothing.
    camera.pickLookAt(11, 20);
    camera.pickFocusDistance(10, 21);
    EXPECT_VECTOR_NEAR(camera.orbitCentre(), tvkVector(0, 1, 0), 1e-9);
    EXPECT_EQ(camera.focusDistance(), 5.0f);
    EXPECT_FALSE(camera.isModified());

    camera.pickLookAt(10, 20);
    EXPECT_VECTOR_NEAR(camera.orbitCentre(), tvkVector(2, 1, 3), 1e-9);
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-3, 1, 3), 1e-5); // moved with the point
    camera.pickFocusDistance(10, 20);
    // The value comes from the hit's own distance; the camera is 5 away from the picked point by
    // now.
    EXPECT_EQ(camera.focusDistance(), 7.5f);
    EXPECT_TRUE(camera.isModified());
}
