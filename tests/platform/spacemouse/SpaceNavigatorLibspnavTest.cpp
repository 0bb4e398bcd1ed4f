// The 3D-mouse device over libspnav, connected to a stand-in for the spacenavd daemon: the
// daemon's packets, a daemon that ends or garbles the connection, no daemon, and libspnav's
// one connection per process.
#include "FakeSpacenavd.h"
#include "capture_sink.h"
#include "space_navigator_device.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace
{

void pumpLibspnavEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double value(const QSignalSpy& spy, int emission, int index)
{
    return spy.at(emission).at(index).toDouble();
}

} // namespace

TEST(SpaceNavigatorLibspnav, DaemonPacketsMoveAndFit)
{
    CaptureSink sink;
    FakeSpacenavd daemon;
    daemon.expectClient();
    space_navigator_device device(nullptr);
    ASSERT_TRUE(daemon.clientArrived());
    EXPECT_TRUE(isSpaceNavigatorConnected());
    EXPECT_EQ(sink.list("info"), std::vector<std::string>{"Connected to 3d mouse\n"});
    QSignalSpy motions(&device, &space_navigator_device::sensor_update);
    QSignalSpy fits(&device, &space_navigator_device::fit);

    daemon.sendMotion(8192, 8192, 0, 0, 0, 0);
    daemon.sendMotion(0, 0, 0, 256, 0, -512);
    daemon.sendButton(1, true);
    daemon.sendButton(1, false);
    daemon.sendButton(0, true);
    daemon.sendButton(2, true);
    daemon.sendPacket(3, {0, 1, 0x200, 0x46d, 0xc626, 0, 0}); // a device was added: no input
    daemon.sendPacket(0x7faa1001, {0, 0, 0, 0, 0, 0, 0});     // a reply nobody asked for
    pumpLibspnavEvents();

    ASSERT_EQ(motions.count(), 2);
    const double expected[2][6] = {{0, 0, 0, 1.0, -1.0, 0}, {1.0, 0, -2.0, 0, 0, 0}};
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(value(motions, e, i), expected[e][i]) << "event " << e << " value " << i;
    EXPECT_EQ(fits.count(), 1);
    EXPECT_TRUE(device.isOpen());
}

TEST(SpaceNavigatorLibspnav, ADaemonThatEndsOrGarblesTheConnectionClosesTheDevice)
{
    const struct {
        const char* name;
        bool truncated; // else the daemon hangs up
    } cases[] = {{"hang-up", false}, {"part of a packet", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSpacenavd daemon;
        daemon.expectClient();
        space_navigator_device device(nullptr);
        ASSERT_TRUE(daemon.clientArrived());
        QSignalSpy motions(&device, &space_navigator_device::sensor_update);
        daemon.sendMotion(0, 0, 8192, 0, 0, 0);
        if (c.truncated) {
            const std::int32_t part[3] = {0, 8192, 8192};
            daemon.sendBytes(part, sizeof part);
        } else {
            daemon.hangUp();
        }
        pumpLibspnavEvents();
        ASSERT_EQ(motions.count(), 1);
        EXPECT_DOUBLE_EQ(value(motions, 0, 5), 1.0);
        EXPECT_FALSE(device.isOpen());
        EXPECT_FALSE(isSpaceNavigatorConnected());
    }
}

TEST(SpaceNavigatorLibspnav, ADaemonThatHangsUpWhileGreetingDoesNotEndTheProgram)
{
    FakeSpacenavd daemon;
    daemon.expectClient(FakeSpacenavd::Greeting::HangUp);
    // libspnav writes to the daemon that has gone: without SIGPIPE held this ends the process.
    space_navigator_device device(nullptr);
    EXPECT_FALSE(daemon.clientArrived());
    pumpLibspnavEvents();
    EXPECT_FALSE(isSpaceNavigatorConnected());
}

TEST(SpaceNavigatorLibspnav, WithoutADaemonTheDeviceIsNotConnected)
{
    // libspnav falls back on these when the named socket is not there.
    if (std::filesystem::exists("/etc/spnavrc") || std::filesystem::exists("/var/run/spnav.sock"))
        GTEST_SKIP() << "a spacenavd set-up on this machine";
    ScratchFolder folder("no_spacenavd");
    const std::string missing = folder.file("spnav.sock");
    ::setenv("SPNAV_SOCKET", missing.c_str(), 1);
    CaptureSink sink;
    space_navigator_device device(nullptr);
    ::unsetenv("SPNAV_SOCKET");
    EXPECT_FALSE(isSpaceNavigatorConnected());
    EXPECT_EQ(sink.list("warning"), std::vector<std::string>{"3D mouse: no spacenavd connection\n"});
}

TEST(SpaceNavigatorLibspnav, ASecondDeviceLeavesTheFirstOnesConnectionAlone)
{
    FakeSpacenavd daemon;
    daemon.expectClient();
    space_navigator_device first(nullptr);
    ASSERT_TRUE(daemon.clientArrived());
    QSignalSpy motions(&first, &space_navigator_device::sensor_update);
    {
        // libspnav has one connection per process, and the first device holds it.
        space_navigator_device second(nullptr);
        EXPECT_FALSE(second.isOpen());
    }
    daemon.sendMotion(8192, 0, 0, 0, 0, 0);
    pumpLibspnavEvents();
    EXPECT_EQ(motions.count(), 1);
    EXPECT_TRUE(first.isOpen());
}
