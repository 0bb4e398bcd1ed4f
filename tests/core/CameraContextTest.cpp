/*
 * Puts one camera context through its setters and checks what it reports back, what it signals,
 * what it pushes to the scene manager and what it leaves on the undo stack. Most tests load a
 * known orbit record, change one thing and compare the result with values worked out by hand. The
 * fixture's fake engine supplies stored cameras and logs the calls it gets, so tests that loop
 * over scenes must clear those logs between cases. Warnings are captured by a sink that takes over
 * the global message handler for as long as it lives.
 */
#include "CameraTestSupport.h"

#include "runtime/tvk_messages.h"

#include <QSignalSpy>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Registers itself as the message handler on construction and puts the earlier handler back on
// destruction. Because the handler is global, sinks have to be destroyed in the reverse order of
// their creation, which a local variable in a test guarantees.
class WarningSink : public tvkMessages
{
  public:
    // Registration returns the handler it replaces, which is what the destructor needs. The
    // warnings vector is declared before this pointer, so it is already constructed when the first
    // message can arrive.
    WarningSink() : previous(tvk_register_messages_class(this)) {}
    ~WarningSink() override { tvk_register_messages_class(previous); }
    // The text is copied into a string, so the caller's buffer need not outlive the call.
    void warning(const char* text) override { warnings.emplace_back(text); }
    std::vector<std::string> warnings;

  private:
    // Held just to be registered again; the sink does not delete it.
    tvkMessages* previous;
};

using CameraContext = CameraTest;

} // namespace

TEST_F(CameraContext, FocalLengthAndFieldOfViewConvertThroughA36mmFrame)
{
    // Half the frame is 18 mm, so 35 mm gives 2 atan(18 / 35) = 54.432 degrees, and in the other
    // direction 90 degrees gives 18 / tan(45) = 18 mm.
    camera.setFocalLength(35.0f);
    EXPECT_NEAR(camera.fieldOfView(), 54.4322, 1e-3);
    EXPECT_NEAR(camera.focalLength(), 35.0, 1e-3);
    EXPECT_NEAR(camera.record().focalLength, 35.0, 1e-3);
    camera.setFieldOfView(90.0f);
    EXPECT_NEAR(camera.focalLength(), 18.0, 1e-4);
}

TEST_F(CameraContext, OrbitIsDerivedFromTheRecord)
{
    struct Case {
        double azimuth, inclination, twist;
    };
    // The cases cover negative angles, an azimuth of exactly 180 degrees and a roll, since each
    // could come back with another sign or another equivalent angle.
    for (const Case c :
         {Case{30, 20, 0}, Case{-120, -10, 0}, Case{90, 0, 0}, Case{180, 45, 0}, Case{45, 10, 20}}) {
        VCameraRecord record = orbitRecord(c.azimuth, c.inclination, 5.0, {1, 1, 1});
        if (c.twist != 0.0) {
            // Up turned about the view: a = twist + 90 degrees from the right vector.
            const tvkVector d = vectorOf(record.direction);
            // Right and up form the untwisted frame around the view direction. None of the cases
            // looks straight up or down, where this cross product would vanish and could not be
            // normalized.
            const tvkVector right = cross(d, tvkVector(0, 1, 0)).normalized();
            const tvkVector up = cross(right, d);
            // With a twist of 20 degrees a is 110, so the up vector becomes -0.342 right + 0.940
            // up. At 0 it would be plain up, which is why that case skips the block.
            const double a = (c.twist + 90.0) * kRadians;
            const tvkVector turned = std::cos(a) * right + std::sin(a) * up;
            for (int i = 0; i < 3; ++i)
                record.up[i] = float(turned[i]);
        }
        camera.setCameraRecord(record);
        EXPECT_NEAR(camera.azimuth(), c.azimuth, 1e-3) << c.azimuth << " " << c.inclination;
        EXPECT_NEAR(camera.inclination(), c.inclination, 1e-3) << c.azimuth << " " << c.inclination;
        EXPECT_NEAR(camera.distance(), 5.0, 1e-4);
        EXPECT_NEAR(camera.twist(), c.twist, 1e-3);
        // Loading a record counts as a fresh start, not as an edit.
        EXPECT_FALSE(camera.isModified());
    }
}

TEST_F(CameraContext, LoadingACameraWithoutDepthOfFieldResetsTheLens)
{
    struct Case {
        bool depthOfField;
        float fStop, focus;
    };
    // Both records carry f-stop 2.8 and focus 9, and differ just in the flag. With the flag off
    // those numbers are dropped for 1.0 and 5.0, so stale lens values cannot come back when depth
    // of field is switched on later.
    for (const Case c : {Case{false, 1.0f, 5.0f}, Case{true, 2.8f, 9.0f}}) {
        VCameraRecord record = orbitRecord(0, 0, 5, {0, 1, 0});
        record.depthOfField = c.depthOfField;
        record.fStop = 2.8f;
        record.focusDistance = 9.0f;
        camera.setCameraRecord(record);
        EXPECT_EQ(camera.fStop(), c.fStop);
        EXPECT_EQ(camera.focusDistance(), c.focus);
        EXPECT_EQ(camera.depthOfField(), c.depthOfField);
    }
}

TEST_F(CameraContext, SomeSettersWaitForTheEndOfADrag)
{
    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    camera.setStayAboveGround(true);
    EXPECT_FALSE(camera.isModified());
    EXPECT_TRUE(camera.stayAboveGround());

    camera.beginInteraction(0, 0);
    // While a drag is open, the field of view and the focus distance keep their loaded values,
    // whereas the f-stop and the depth of field switch take effect at once. The field of view is
    // set again after the drag to show that the same call then works.
    camera.setFieldOfView(20.0f);
    camera.setFocusDistance(3.0f);
    camera.setFStop(4.0f);
    camera.setDepthOfField(true);
    EXPECT_EQ(camera.fieldOfView(), 60.0f);
    EXPECT_EQ(camera.focusDistance(), 5.0f);
    EXPECT_EQ(camera.fStop(), 4.0f);
    EXPECT_TRUE(camera.depthOfField());
    EXPECT_TRUE(camera.record().depthOfField);
    camera.endInteraction();
    camera.setFieldOfView(20.0f);
    EXPECT_EQ(camera.record().fieldOfView, 20.0f);
}

TEST_F(CameraContext, LensChangesRecordTheEnginesCameraForUndo)
{
    // Deliberately unlike the view's own camera in position and f-stop, so the comparison below
    // can tell which of the two was saved for undo.
    VCameraRecord engineCamera = orbitRecord(10, 5, 3, {2, 2, 2});
    engineCamera.fStop = 7.0f;
    api.cameras[""] = engineCamera;
    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));

    QSignalSpy dof(&camera, &VCameraContext::enableDOF);
    camera.setDepthOfField(true);
    EXPECT_EQ(undo.topType(), UndoDepthOfField);
    // Asserted, not expected, because the next line dereferences the entry.
    ASSERT_NE(undo.undoStack()->top(), nullptr);
    EXPECT_TRUE(sameRecord(undo.undoStack()->top()->camera, engineCamera));
    ASSERT_EQ(dof.count(), 1);
    EXPECT_TRUE(dof.at(0).at(0).toBool());

    // A drag records the view only when camera movements are undoable.
    camera.beginInteraction(0, 0);
    camera.endInteraction();
    EXPECT_EQ(undo.count(), 1);
    // The first option turns on undo for camera movements. The same empty drag that left the count
    // at 1 now adds an entry.
    camera.setNavigationOptions({true, false, 0.5f, true});
    camera.beginInteraction(0, 0);
    camera.endInteraction();
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.topType(), UndoCamera);
}

TEST_F(CameraContext, LockAndViewsetGoThroughTheSceneManager)
{
    QSignalSpy updated(&camera, &VCameraContext::cameraUpdated);
    QSignalSpy keep(&camera, &VCameraContext::cameraKeepEnvironment);
    camera.setLocked(true);
    EXPECT_TRUE(camera.isLocked());
    EXPECT_FALSE(camera.isModified());
    camera.setViewset(true);
    EXPECT_TRUE(camera.isViewset());
    EXPECT_EQ(api.waits, 1);
    EXPECT_EQ(updated.count(), 2);
    EXPECT_EQ(keep.count(), 1);
    // Unlocking must leave the viewset flag alone: the two states are independent.
    camera.setLocked(false);
    EXPECT_FALSE(camera.isLocked());
    EXPECT_TRUE(camera.isViewset());
}

TEST_F(CameraContext, StandardViewsLookAtTheSceneFromItsSides)
{
    // The box (-1, 0, -2)..(3, 2, 4): centre (1, 1, 1), diagonal sqrt(56).
    const tvkVector centre{1, 1, 1};
    // The box measures 4 x 2 x 6, so its diagonal is sqrt(16 + 4 + 36) = 7.483 and the camera
    // stands 11.225 from the centre. Side 1 therefore puts it at about (1, 1, 12.225).
    const double reach = 1.5 * std::sqrt(56.0);
    struct Case {
        int side;
        tvkVector offset, direction, up;
    };
    // Each direction is the negated offset, so the camera faces the centre. Sides 5 and 6 look
    // along the y axis and need an up vector on z, as y would be parallel to the view.
    const Case cases[] = {
        {1, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}},  {2, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}},
        {3, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},  {4, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {5, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}}, {6, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // An unusual 40 degree field of view shows that a standard view changes the placement and
        // keeps the lens.
        camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}, 40.0f));
        camera.setStandardView(c.side);
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()), centre + c.offset * reach, 1e-4);
        EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), c.direction, 1e-6);
        EXPECT_VECTOR_NEAR(vectorOf(camera.up()), c.up, 1e-6);
        EXPECT_EQ(camera.fieldOfView(), 40.0f) << c.side;
        EXPECT_TRUE(camera.isModified());
    }

    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    const VCameraRecord before = camera.record();
    // Sides run from 1 to 6; another number changes nothing and does not mark the camera as
    // modified.
    camera.setStandardView(7);
    EXPECT_TRUE(sameRecord(camera.record(), before));
    EXPECT_FALSE(camera.isModified());
}

TEST_F(CameraContext, ANewSceneOpensOnTheBestCameraItHas)
{
    const VCameraRecord lastActive = orbitRecord(10, 10, 4, {0, 0, 0});
    const VCameraRecord active = orbitRecord(20, 20, 4, {0, 0, 0});
    const VCameraRecord currentCamera = orbitRecord(30, 30, 4, {0, 0, 0});
    struct Case {
        std::vector<std::string> present;
        std::string used; // the camera handed to use_camera, "" for none
        const VCameraRecord* expected;
        bool pushed; // handed to the scene manager
    };
    // Each case removes the best remaining candidate, which fixes the order of preference. The
    // named cameras are activated through the engine, while the last fallback is pushed to it as
    // an update instead.
    const Case cases[] = {
        {{"last_active", "active", ""}, "last_active", &lastActive, false},
        {{"active", ""}, "active", &active, false},
        {{""}, "", &currentCamera, true},
    };
    for (const Case& c : cases) {
        // The fake engine lives as long as the test, so without clearing, cameras and logged calls
        // from the previous case would satisfy or spoil this one.
        api.cameras.clear();
        api.used.clear();
        api.updates.clear();
        for (const std::string& name : c.present)
            api.cameras[name] = name == "last_active" ? lastActive
                                : name == "active"    ? active
                                                      : currentCamera;
        QSignalSpy updated(&camera, &VCameraContext::cameraUpdated);
        context->emitNewScene();
        EXPECT_VECTOR_NEAR(vectorOf(camera.position()), vectorOf(c.expected->position), 1e-5);
        EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), vectorOf(c.expected->direction), 1e-6);
        EXPECT_EQ(api.used, c.used.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.used});
        EXPECT_EQ(api.updates.size(), c.pushed ? 1u : 0u);
        EXPECT_EQ(updated.count(), 1);
        // Holds even when a named camera was used: opening a scene does not count as the user
        // choosing that camera.
        EXPECT_EQ(camera.activeCameraName(), nullptr);
    }
}

TEST_F(CameraContext, ASceneWithoutCamerasGetsOneLookingAcrossItsBox)
{
    WarningSink sink;
    context->emitNewScene();
    EXPECT_EQ(sink.warnings, std::vector<std::string>{"No camera in input file?\n"});
    // The camera stands on the high corner of the box and looks at the low one: (-1, 0, -2) - (3,
    // 2, 4) = (-4, -2, -6).
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(3, 2, 4), 1e-6);
    EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), tvkVector(-4, -2, -6).normalized(), 1e-6);
    EXPECT_EQ(camera.fieldOfView(), 30.0f);
    EXPECT_FALSE(camera.record().hasLookAt);
    // It orbits the centre of the box.
    EXPECT_VECTOR_NEAR(camera.orbitCentre(), tvkVector(1, 1, 1), 1e-9);
    // From the corner to the centre is half the diagonal, 7.483 / 2 = 3.742.
    EXPECT_NEAR(camera.distance(), std::sqrt(56.0) / 2.0, 1e-4);
    ASSERT_EQ(api.updates.size(), 1u);
    EXPECT_VECTOR_NEAR(vectorOf(api.updates[0].position), tvkVector(3, 2, 4), 1e-6);
}

TEST_F(CameraContext, ActivatingLastSavedReadsTheStoredView)
{
    const VCameraRecord stored = orbitRecord(50, 15, 6, {1, 0, 1});
    // The stored view sits under a different key from the name being activated, yet the engine and
    // the active name both get "Last Saved".
    api.cameras["last_active"] = stored;
    QSignalSpy newCamera(&camera, &VCameraContext::newCamera);
    camera.activateCamera("Last Saved");
    EXPECT_EQ(api.used, std::vector<std::string>{"Last Saved"});
    EXPECT_STREQ(camera.activeCameraName(), "Last Saved");
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), vectorOf(stored.position), 1e-5);
    EXPECT_EQ(newCamera.count(), 1);

    // A camera that cannot be read leaves the view as it was.
    camera.setFieldOfView(33.0f);
    const VCameraRecord before = camera.record();
    camera.activateCamera("missing");
    EXPECT_TRUE(sameRecord(camera.record(), before));
    EXPECT_TRUE(camera.isModified());
    // The signal and the active name follow the request even though the read failed; just the view
    // itself stays.
    EXPECT_EQ(newCamera.count(), 2);
    EXPECT_STREQ(camera.activeCameraName(), "missing");
}

TEST_F(CameraContext, StoredViewComesBack)
{
    camera.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    camera.setStayAboveGround(true);
    camera.storeView();
    // Both the ground option and the placement are changed before restoring, to show that a stored
    // view holds more than the camera record.
    camera.setStayAboveGround(false);
    camera.setStandardView(5);
    camera.restoreView();
    EXPECT_VECTOR_NEAR(vectorOf(camera.position()), tvkVector(-5, 1, 0), 1e-5);
    EXPECT_VECTOR_NEAR(vectorOf(camera.direction()), tvkVector(1, 0, 0), 1e-6);
    EXPECT_TRUE(camera.stayAboveGround());
}

// A camera whose numbers are not finite is never held: the view keeps the camera it showed, and
// says why.
TEST_F(CameraContext, ACameraThatIsNotFiniteIsNotTaken)
{
    const VCameraRecord good = orbitRecord(30, 20, 5.0, {1, 1, 1});
    camera.setCameraRecord(good);
    for (const int field : {0, 1, 2}) {
        SCOPED_TRACE(field);
        // Created afresh for each field, so the count of one warning below belongs to this load
        // alone.
        WarningSink sink;
        VCameraRecord spoiled = good;
        float* target = field == 0 ? spoiled.position : field == 1 ? spoiled.direction : spoiled.up;
        // Just the middle component is spoiled, so a check that looked at the first component
        // alone would let the record through. NaN and infinity are both covered.
        target[1] = field == 1 ? std::nanf("") : std::numeric_limits<float>::infinity();
        camera.setCameraRecord(spoiled);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(camera.position()[i], good.position[i], 1e-5) << i;
            EXPECT_NEAR(camera.direction()[i], good.direction[i], 1e-5) << i;
            EXPECT_NEAR(camera.up()[i], good.up[i], 1e-5) << i;
        }
        ASSERT_EQ(sink.warnings.size(), 1u);
        EXPECT_NE(sink.warnings.front().find("The camera was not moved"), std::string::npos);
    }
}
