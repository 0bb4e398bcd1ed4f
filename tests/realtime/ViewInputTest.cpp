// The view's input: the navigation table, drags, wheel, gestures, the 3D mouse, the
// environment drag, the rubber band and the clicks of the click modes.
#include "CameraTestSupport.h"
#include "RealtimeTestSupport.h"
#include "VPluginCameraProxy.h"
#include "VRealtimeImage.h"

#include <QPinchGesture>
#include <QSignalSpy>

#include <array>
#include <cmath>

namespace
{

// Mouse, wheel, pinch and 3D mouse input is passed by direct calls to a VRealtimeImage, and the
// tests read the effect from the camera, the fake engine's records and the emitted signals. Each
// test starts from the same orbit, 5 away from the centre (0, 1, 0), in a view of 1000 by 500.
// Drags go through press, move and release in that order, because the press fixes what the moves
// will do and the release ends it. Where the expected motion is no simple number, a second camera
// context with the same start is given the equivalent input and the two are compared.
constexpr int kLeft = Qt::LeftButton;
constexpr int kRight = Qt::RightButton;
constexpr int kMiddle = Qt::MiddleButton;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kMeta = Qt::MetaModifier;

class ViewInputTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        api = startApi();
        // Tests that build a reference camera repeat this size and this record; if either is
        // changed here, it has to change there too.
        camera->setViewSize(1000, 500);
        camera->setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        image = std::make_unique<VRealtimeImage>(context, nullptr);
    }
    void TearDown() override
    {
        // The view was built on the base fixture's context, so it is destroyed before the base
        // tears that down.
        image.reset();
        RealtimeTest::TearDown();
    }

    FrameApi* api = nullptr;
    std::unique_ptr<VRealtimeImage> image;
};

} // namespace

// Mode 0 means no navigation. Shift makes no difference to the left button, while Ctrl switches
// navigation off for left and middle. The right button needs Alt or Meta, and adding Shift to Alt
// turns its dolly into a zoom. Two buttons at once match nothing.
TEST_F(ViewInputTest, ButtonsAndModifiersMapToTheNavigationModes)
{
    const struct {
        int buttons, modifiers, mode;
    } cases[] = {
        {kLeft, 0, CameraTumble},
        {kLeft, kShift, CameraTumble},
        {kLeft, kAlt | kMeta, CameraTumble},
        {kLeft, kCtrl, 0},
        {kMiddle, 0, CameraPan},
        {kMiddle, kCtrl, 0},
        {kRight, 0, 0},
        {kRight, kShift, 0},
        {kRight, kAlt, CameraDolly},
        {kRight, kMeta, CameraDolly},
        {kRight, kAlt | kShift, CameraZoom},
        {kRight, kAlt | kCtrl, 0},
        {kLeft | kRight, kAlt, 0},
        {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image->navigationMode(c.buttons, c.modifiers), c.mode) << c.buttons << " " << c.modifiers;
    // The left button's mode is a camera setting, so the tumble in the table above is only its
    // initial value.
    camera->setCameraLeftButtonMode(CameraDolly);
    EXPECT_EQ(image->navigationMode(kLeft, 0), CameraDolly);
}

TEST_F(ViewInputTest, ALeftDragTumblesLikeTheCameraContextsOwnDrag)
{
    VCameraContext reference(context);
    reference.setViewSize(1000, 500);
    reference.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    reference.beginInteraction(100, 100);
    reference.applyMouseMove(130, 90, CameraTumble);
    reference.endInteraction();

    EXPECT_TRUE(image->mousePress(100, 100, kLeft, 0));
    EXPECT_EQ(image->currentNavigationMode(), CameraTumble);
    EXPECT_TRUE(image->mouseMove(130, 90, kLeft, 0));
    EXPECT_TRUE(context->cameraMoving());
    EXPECT_TRUE(image->mouseRelease(130, 90, 0, 0));
    EXPECT_FALSE(context->cameraMoving());
    EXPECT_EQ(image->currentNavigationMode(), 0);
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), vectorOf(reference.position()), 1e-5);
    // Guards the comparison above, which would also pass if neither camera had moved from its
    // start at (-5, 1, 0).
    EXPECT_GT((vectorOf(camera->position()) - tvkVector(-5, 1, 0)).length(), 0.1);
}

// A delta of 120 is one notch. Forward takes the distance from 5 to 5.6, and backward divides by
// the same factor, so it returns to 5 exactly instead of drifting.
TEST_F(ViewInputTest, OneWheelNotchDolliesByTheFactor112)
{
    image->wheel(120, 0);
    EXPECT_NEAR(camera->distance(), 5.0 * 1.12, 1e-4);
    image->wheel(-120, 0);
    EXPECT_NEAR(camera->distance(), 5.0, 1e-4);

    // Reversed, the same forward notch divides: 5 / 1.12 is about 4.46.
    services.config.reverseScrollingCameraDistance = true;
    image->wheel(120, 0);
    EXPECT_NEAR(camera->distance(), 5.0 / 1.12, 1e-4);

    image->wheel(120, kShift); // no meaning
    EXPECT_NEAR(camera->distance(), 5.0 / 1.12, 1e-4);
}

TEST_F(ViewInputTest, AltWheelZoomsTheLensExceptOnAnOrthographicCamera)
{
    const float f = camera->focalLength();
    image->wheel(120, kAlt); // two steps, half a step each: the lens shortens by a tenth
    EXPECT_NEAR(camera->focalLength(), 0.9 * f, 1e-3);

    camera->setOrthographic(true);
    // The focal length is read again after the switch, so the check covers the wheel alone and not
    // what the switch may do to the lens.
    const float g = camera->focalLength();
    image->wheel(120, kAlt);
    EXPECT_FLOAT_EQ(camera->focalLength(), g);
}

// One notch of 120 counts as two steps, hence two degrees: 359 + 2 wraps to 1, and 1 - 2 wraps to
// 359. A delta of -240 is four steps back, from 90 to 86.
TEST_F(ViewInputTest, CtrlAltWheelTwistsOneDegreePerStepAndWraps)
{
    const struct {
        float from;
        int delta;
        float to;
    } cases[] = {{359, 120, 1}, {1, -120, 359}, {90, 120, 92}, {90, -240, 86}};
    for (const auto& c : cases) {
        camera->setTwist(c.from);
        image->wheel(c.delta, kCtrl | kAlt);
        // The camera keeps the twist in its own range; the angle is what counts.
        const double turned = std::remainder(double(camera->twist()) - c.to, 360.0);
        // A twist reported as -1 where 359 is expected differs by -360, whose remainder is 0, so
        // it passes.
        EXPECT_NEAR(turned, 0.0, 1e-4) << c.from << " " << c.delta << " gave " << camera->twist();
    }
}

TEST_F(ViewInputTest, PinchTwistsInFifteenDegreeStepsAndScalesTheLens)
{
    camera->setTwist(30);
    QPinchGesture pinch;
    pinch.setChangeFlags(QPinchGesture::RotationAngleChanged);
    // The angle is cut to whole steps of 15, not rounded: 14 gives none and 16 gives one, from 30
    // to 45. Likewise -31 gives two steps back and not three.
    pinch.setRotationAngle(14);
    image->pinchGesture(&pinch);
    EXPECT_NEAR(camera->twist(), 30, 1e-4);
    pinch.setRotationAngle(16);
    image->pinchGesture(&pinch);
    EXPECT_NEAR(camera->twist(), 45, 1e-4);
    pinch.setRotationAngle(-31);
    image->pinchGesture(&pinch);
    EXPECT_NEAR(camera->twist(), 0, 1e-4); // from the start value, two steps back

    const float f = camera->focalLength();
    // The change flags choose what is applied. The gesture still holds the rotation of -31, but
    // now only the scale counts, and 2.0 doubles the focal length.
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    pinch.setScaleFactor(2.0);
    image->pinchGesture(&pinch);
    EXPECT_NEAR(camera->focalLength(), 2.0 * f, 1e-3);
}

TEST_F(ViewInputTest, ALockedCameraIgnoresWheelGesturesAndTheSpaceMouse)
{
    camera->setLocked(true);
    const tvkVector position = vectorOf(camera->position());
    const float twist = camera->twist();
    image->wheel(120, 0);
    image->wheel(120, kCtrl | kAlt);
    QPinchGesture pinch;
    pinch.setChangeFlags(QPinchGesture::RotationAngleChanged);
    // Forty degrees is more than two steps, so an unlocked camera would certainly twist here.
    pinch.setRotationAngle(40);
    image->pinchGesture(&pinch);
    image->space_navigator_input(0.5, 0.5, 0.5, 10, 10, 10);
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), position, 1e-9);
    EXPECT_FLOAT_EQ(camera->twist(), twist);
    EXPECT_NEAR(camera->distance(), 5.0, 1e-5);

    // Unlocked, a smaller input does move the camera, which shows that it was the lock that held
    // it still before.
    camera->setLocked(false);
    image->space_navigator_input(0, 0, 0, 10, 0, 0);
    EXPECT_GT((vectorOf(camera->position()) - position).length(), 1e-4);
}

// The turn is -0.25 per pixel of sideways motion from the press: 40 pixels give -10, and 20 pixels
// give -5. The 20 pixels downward in the second move add nothing.
TEST_F(ViewInputTest, ACtrlLeftDragRotatesTheEnvironmentAndCommitsOnce)
{
    const tvkVector position = vectorOf(camera->position());
    EXPECT_TRUE(image->mousePress(100, 50, kLeft, kCtrl));
    // Unlike a navigation drag, these moves return false although they do turn the environment.
    EXPECT_FALSE(image->mouseMove(140, 50, kLeft, kCtrl));
    EXPECT_FALSE(image->mouseMove(120, 70, kLeft, kCtrl));
    EXPECT_TRUE(image->mouseRelease(120, 70, 0, kCtrl));

    // Two moves and one release make three calls. The flag is true while the drag runs and false
    // for the last one, which repeats the final angle.
    ASSERT_EQ(api->environmentRotations.size(), 3u);
    EXPECT_NEAR(api->environmentRotations[0].first, -10.0, 1e-6); // 40 px right
    EXPECT_TRUE(api->environmentRotations[0].second);
    EXPECT_NEAR(api->environmentRotations[1].first, -5.0, 1e-6); // measured from the press
    EXPECT_TRUE(api->environmentRotations[1].second);
    EXPECT_NEAR(api->environmentRotations[2].first, -5.0, 1e-6);
    EXPECT_FALSE(api->environmentRotations[2].second); // the commit
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), position, 1e-9);
}

TEST_F(ViewInputTest, CtrlAltRightClickSetsTheLookAtPointWithoutNavigating)
{
    // The fake pick answers at the very point of the press below, and its position is what the
    // orbit centre must become.
    api->hitX = 300;
    api->hitY = 200;
    api->hit.position[0] = 2.0;
    api->hit.position[1] = 1.0;
    api->hit.position[2] = 0.5;
    EXPECT_FALSE(image->mousePress(300, 200, kRight, kCtrl | kAlt));
    EXPECT_EQ(image->currentNavigationMode(), 0);
    EXPECT_VECTOR_NEAR(camera->orbitCentre(), tvkVector(2.0, 1.0, 0.5), 1e-6);
}

TEST_F(ViewInputTest, AShiftDragEndsInABoxSelectWithOrderedCornersAtLeastOnePixelWide)
{
    QSignalSpy boxes(image.get(), &VRealtimeImage::box_select);
    QSignalSpy repaints(image.get(), &VRealtimeImage::updateImage);

    EXPECT_TRUE(image->mousePress(80, 60, kLeft, kShift));
    EXPECT_EQ(realtime->boxState(), int(VRealtimeContext::BoxArmed));
    // One pixel is too little to count as a drag, so a slightly shaky click does not open a band.
    image->mouseMove(81, 60, kLeft, kShift); // inside the drag distance: still armed
    EXPECT_EQ(realtime->boxState(), int(VRealtimeContext::BoxArmed));
    image->mouseMove(20, 90, kLeft, kShift);
    EXPECT_EQ(realtime->boxState(), int(VRealtimeContext::BoxDragging));
    EXPECT_GE(repaints.count(), 1);
    EXPECT_TRUE(image->mouseRelease(20, 90, 0, kShift));
    ASSERT_EQ(boxes.count(), 1);
    // The drag ran left and down from (80, 60) to (20, 90), so the corners are sorted for each
    // axis: left 20, top 60, right 80, bottom 90.
    EXPECT_EQ(boxes.at(0), (QList<QVariant>{20, 60, 80, 90}));
    EXPECT_EQ(realtime->boxState(), int(VRealtimeContext::BoxIdle));

    // Along a line: the band covers the pixels under it.
    image->mousePress(10, 40, kLeft, kShift);
    image->mouseMove(10, 5, kLeft, kShift);
    image->mouseRelease(10, 5, 0, kShift);
    ASSERT_EQ(boxes.count(), 2);
    // The drag went straight up at x = 10, which would leave the band no width, so its right side
    // moves to 11. The height from 5 to 40 needs no such help.
    EXPECT_EQ(boxes.at(1), (QList<QVariant>{10, 5, 11, 40}));
}

TEST_F(ViewInputTest, PlacementModesStreamClicksWhileDraggingAndNavigateOnlyWithAlt)
{
    std::vector<QPoint> clicks;
    QObject::connect(
        realtime.get(), &VRealtimeContext::imageClicked,
        [&](RealtimeImageClickMode, VRealtimeImageClickData& data) { clicks.push_back(data.position); });
    realtime->setClickMode(ClickModeLabel);
    const tvkVector position = vectorOf(camera->position());

    // The press is accepted but is no click itself: the list checked below starts with the first
    // move.
    EXPECT_TRUE(image->mousePress(10, 10, kLeft, 0));
    EXPECT_EQ(image->currentNavigationMode(), 0);
    image->mouseMove(20, 15, kLeft, 0);
    image->mouseMove(30, 25, kLeft, 0);
    image->mouseRelease(30, 25, 0, 0);
    // Each drag step is a click, and so is the release (the camera did not move).
    EXPECT_EQ(clicks, (std::vector<QPoint>{{20, 15}, {30, 25}, {30, 25}}));
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), position, 1e-9);

    clicks.clear();
    // With Alt the same drag navigates, and the release is no click either, because the camera has
    // moved.
    EXPECT_TRUE(image->mousePress(10, 10, kLeft, kAlt));
    EXPECT_EQ(image->currentNavigationMode(), CameraTumble);
    image->mouseMove(40, 10, kLeft, kAlt);
    image->mouseRelease(40, 10, 0, kAlt);
    EXPECT_TRUE(clicks.empty());
    EXPECT_GT((vectorOf(camera->position()) - position).length(), 0.1);

    // A release without motion is a click of the mode.
    realtime->setClickMode(ClickModeLookAt);
    image->mousePress(7, 8, kLeft, 0);
    image->mouseRelease(7, 8, 0, 0);
    EXPECT_EQ(clicks, (std::vector<QPoint>{{7, 8}}));
}

namespace
{

// A plug-in's camera device that records what the view tells it.
class RecordingProxy : public VPluginCameraProxy
{
  public:
    void absoluteViewChanged(float posX, float posY, float posZ, float dirX, float dirY, float dirZ,
                             float upX, float upY, float upZ) override
    {
        // The nine numbers are kept in the order of the call: position at 0 to 2, direction at 3
        // to 5, up at 6 to 8. The test below reads them by these indices.
        views.push_back({posX, posY, posZ, dirX, dirY, dirZ, upX, upY, upZ});
    }
    std::vector<std::array<float, 9>> views;
};

} // namespace

TEST_F(ViewInputTest, CameraProxiesMoveTheCameraAndHearEveryCameraChange)
{
    RecordingProxy proxy;
    image->addCameraProxy(&proxy);
    // If the second call registered the proxy again, a single camera change would be reported
    // twice and the count of one further down would fail.
    image->addCameraProxy(&proxy); // once only

    // Its motion is the 3D mouse's with y and z turned and x moving the other way.
    VCameraContext reference(context);
    reference.setViewSize(1000, 500);
    reference.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    // Compared with the signal below, the second and third values change sign, and of the last
    // three only the first does: 4 becomes -4, while 5 and 6 stay.
    reference.applySpaceMouseInput(0.1f, -0.2f, -0.3f, -4.0f, 5.0f, 6.0f);
    emit proxy.rotationTranslation(0.1f, 0.2f, 0.3f, 4.0f, 5.0f, 6.0f);
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), vectorOf(reference.position()), 1e-5);
    EXPECT_VECTOR_NEAR(vectorOf(camera->direction()), vectorOf(reference.direction()), 1e-5);

    emit proxy.absoluteView(1, 2, 3, 0, 0, 1, 0, 1, 0);
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), tvkVector(1, 2, 3), 1e-5);
    EXPECT_VECTOR_NEAR(vectorOf(camera->direction()), tvkVector(0, 0, 1), 1e-5);

    // The motions above may already have been reported, so the list is emptied to count one change
    // alone.
    proxy.views.clear();
    // The signal is emitted by hand without moving the camera, so the proxy must be told the
    // camera's present state, which the checks below read directly.
    emit camera->cameraUpdated();
    ASSERT_EQ(proxy.views.size(), 1u);
    const std::array<float, 9>& view = proxy.views[0];
    EXPECT_VECTOR_NEAR(tvkVector(view[0], view[1], view[2]), vectorOf(camera->position()), 1e-6);
    EXPECT_VECTOR_NEAR(tvkVector(view[3], view[4], view[5]), vectorOf(camera->direction()), 1e-6);
    EXPECT_VECTOR_NEAR(tvkVector(view[6], view[7], view[8]), vectorOf(camera->up()), 1e-6);
}
