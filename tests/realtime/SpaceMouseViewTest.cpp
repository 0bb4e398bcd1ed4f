// A 3D mouse drives the realtime view end to end: the packets of a stand-in spacenavd reach
// the camera through libspnav, the view's 3D-mouse device and the view's navigation.
#include "CameraTestSupport.h"
#include "FakeSpacenavd.h"
#include "RealtimeTestSupport.h"
#include "VRealtimeImage.h"
#include "space_navigator_device.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

namespace
{

class SpaceMouseViewTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        startApi();
        camera->setViewSize(1000, 500);
        camera->setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        start = vectorOf(camera->position());
    }

    // Lets the event loop hand the device what the daemon wrote.
    static void pumpEvents()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Where the navigation takes the camera for these sensor values, by itself.
    tvkVector expectedPosition(float rotX, float rotY, float rotZ, float transX, float transY, float transZ)
    {
        VCameraContext reference(context);
        reference.setViewSize(1000, 500);
        reference.setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        reference.applySpaceMouseInput(rotX, rotY, rotZ, transX, transY, transZ);
        return vectorOf(reference.position());
    }

    tvkVector start;
};

} // namespace

TEST_F(SpaceMouseViewTest, ADaemonsMotionMovesTheCameraAsTheNavigationSays)
{
    FakeSpacenavd daemon;
    daemon.expectClient();
    VRealtimeImage image(context, nullptr);
    ASSERT_TRUE(daemon.clientArrived());
    ASSERT_TRUE(isSpaceNavigatorConnected());

    // 8192 counts of translation x are trans_x 1.0; 256 counts of rotation y are rot_y 1.0.
    const struct {
        int x, ry;
        float transX, rotY;
    } cases[] = {{8192, 0, 1.0f, 0.0f}, {0, 256, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        camera->setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
        const tvkVector expected = expectedPosition(0, c.rotY, 0, c.transX, 0, 0);
        daemon.sendMotion(c.x, 0, 0, 0, c.ry, 0);
        pumpEvents();
        EXPECT_VECTOR_NEAR(vectorOf(camera->position()), expected, 1e-5);
        EXPECT_GT((vectorOf(camera->position()) - start).length(), 0.1);
    }
}

TEST_F(SpaceMouseViewTest, ALockedCameraIgnoresTheDaemonsMotion)
{
    FakeSpacenavd daemon;
    daemon.expectClient();
    VRealtimeImage image(context, nullptr);
    ASSERT_TRUE(daemon.clientArrived());

    camera->setLocked(true);
    daemon.sendMotion(8192, 4096, 16384, 256, 512, 128);
    pumpEvents();
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), start, 1e-9);
    EXPECT_VECTOR_NEAR(vectorOf(camera->direction()), tvkVector(1, 0, 0), 1e-6);

    camera->setLocked(false);
    daemon.sendMotion(8192, 0, 0, 0, 0, 0);
    pumpEvents();
    EXPECT_VECTOR_NEAR(vectorOf(camera->position()), expectedPosition(0, 0, 0, 1.0f, 0, 0), 1e-5);
}

TEST_F(SpaceMouseViewTest, WithoutADaemonTheViewStillNavigates)
{
    // libspnav falls back on these when the named socket is not there.
    if (std::filesystem::exists("/etc/spnavrc") || std::filesystem::exists("/var/run/spnav.sock"))
        GTEST_SKIP() << "a spacenavd set-up on this machine";
    ScratchFolder folder("no_spacenavd");
    const std::string missing = folder.file("spnav.sock");
    ::setenv("SPNAV_SOCKET", missing.c_str(), 1);
    VRealtimeImage image(context, nullptr);
    ::unsetenv("SPNAV_SOCKET");
    EXPECT_FALSE(isSpaceNavigatorConnected());
    image.wheel(120, 0);
    EXPECT_NEAR(camera->distance(), 5.0 * 1.12, 1e-4);
}
