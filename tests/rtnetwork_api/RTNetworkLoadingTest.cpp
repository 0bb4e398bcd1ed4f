// The session master with slaves in this process over 127.0.0.1: loading, failing slaves,
// late slaves, and the messages a balance and a camera send.
#include "RTNetwork.h"
#include "RTNetworkTestSupport.h"
#include "RTRecordImages.h"
#include "RTSlave.h"

#include "render_api/types/VCameraRecord.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace
{

using rtapitest::LinkSlave;
using rtapitest::waitUntil;

struct LoadingSession {
    RTNetwork network;
    std::vector<std::unique_ptr<LinkSlave>> slaves;

    explicit LoadingSession(int count)
    {
        EXPECT_TRUE(network.privateListen(0));
        for (int i = 0; i < count; ++i)
            add();
    }
    LinkSlave& add()
    {
        slaves.push_back(std::make_unique<LinkSlave>(network.serverPort(), quint64(slaves.size() + 1),
                                                     network.sessionSecret()));
        LinkSlave& slave = *slaves.back();
        const qsizetype expected = network.slaves().size() + 1;
        EXPECT_TRUE(waitUntil([&] { return slave.ready && network.slaves().size() == expected; }));
        return slave;
    }
};

TEST(RTNetworkLoading, AFailingSlaveLeavesAndTheOthersStart)
{
    LoadingSession session(2);
    QSignalSpy initialized(&session.network, &RTNetwork::slavesInitialized);
    QSignalSpy aborted(&session.network, &RTNetwork::sessionAborted);
    session.network.loadScene("cube.bip");
    for (auto& slave : session.slaves) {
        ASSERT_TRUE(slave->waitFor(RTStatePacket::LoadScene));
        EXPECT_EQ(slave->of(RTStatePacket::LoadScene).front().values.value("filename"), QVariant("cube.bip"));
    }
    session.slaves[1]->send(RTStatePacket::Error, {{"code", "load"}, {"error", "no such scene"}});
    ASSERT_TRUE(waitUntil([&] { return session.slaves[1]->closed; }));
    EXPECT_EQ(initialized.count(), 0);
    session.slaves[0]->send(RTStatePacket::Loaded);
    ASSERT_TRUE(waitUntil([&] { return initialized.count() == 1; }));
    EXPECT_EQ(aborted.count(), 0);
    EXPECT_EQ(session.network.slaves().size(), 1);
}

TEST(RTNetworkLoading, EverySlaveFailingEndsTheSession)
{
    LoadingSession session(2);
    QSignalSpy initialized(&session.network, &RTNetwork::slavesInitialized);
    QSignalSpy aborted(&session.network, &RTNetwork::sessionAborted);
    session.network.loadScene("cube.bip");
    for (auto& slave : session.slaves)
        slave->send(RTStatePacket::Error, {{"code", "load"}, {"error", "no such scene"}});
    ASSERT_TRUE(waitUntil([&] { return aborted.count() == 1; }));
    EXPECT_EQ(aborted.front().front().toString(), QStringLiteral("All slaves failed to load the scene"));
    EXPECT_EQ(initialized.count(), 0);
}

TEST(RTNetworkLoading, ASlaveJoiningWhileTheOthersLoadIsGivenTheScene)
{
    LoadingSession session(1);
    QSignalSpy initialized(&session.network, &RTNetwork::slavesInitialized);
    session.network.loadScene("cube.bip");
    LinkSlave& late = session.add();
    ASSERT_TRUE(late.waitFor(RTStatePacket::LoadScene));
    session.slaves[0]->send(RTStatePacket::Loaded);
    // The late slave is still loading: the session waits for it.
    ASSERT_TRUE(waitUntil([&] { return session.network.slaves()[0]->state == RTSlave::Loaded; }));
    EXPECT_EQ(initialized.count(), 0);
    late.send(RTStatePacket::Loaded);
    EXPECT_TRUE(waitUntil([&] { return initialized.count() == 1; }));
}

TEST(RTNetworkLoading, FiguresAndABalanceByFrameRateReachTheSlaves)
{
    LoadingSession session(2);
    session.slaves[0]->send(RTStatePacket::Cores, {{"cores", 1}, {"refresh_balance", false}});
    session.slaves[1]->send(RTStatePacket::Cores, {{"cores", 1}, {"refresh_balance", false}});
    session.slaves[0]->send(RTStatePacket::FrameRate, {{"fps", 10.0f}});
    session.slaves[1]->send(RTStatePacket::FrameRate, {{"fps", 5.0f}});
    ASSERT_TRUE(waitUntil([&] { return session.network.averageFps() == 7.5f; }));
    session.network.setResolution(640, 480);
    session.network.refresh_loadbalance(true);
    const int generation = session.network.generation();
    const int expected[2][2] = {{0, 268}, {268, 480}};
    for (int i = 0; i < 2; ++i) {
        LinkSlave& slave = *session.slaves[size_t(i)];
        ASSERT_TRUE(slave.waitFor(RTStatePacket::SetBand, 2));
        const auto bands = slave.of(RTStatePacket::SetBand);
        const QMap<QString, QVariant>& last = bands.back().values;
        EXPECT_EQ(last.value("y_min").toInt(), expected[i][0]);
        EXPECT_EQ(last.value("y_max").toInt(), expected[i][1]);
        EXPECT_EQ(last.value("x_min").toInt(), 0);
        EXPECT_EQ(last.value("x_max").toInt(), 640);
        EXPECT_EQ(last.value("screen_x"), QVariant(uint(640)));
        EXPECT_EQ(last.value("screen_y"), QVariant(uint(480)));
        EXPECT_EQ(last.value("rt_frame_id"), QVariant(generation));
    }
}

TEST(RTNetworkLoading, ABalanceThatKeepsTheBandsStillTellsTheSlavesTheNewGeneration)
{
    // Every balance starts a generation; a slave not told of it would tag its frames with the
    // old one, and the session would drop them all.
    LoadingSession session(2);
    session.network.setResolution(64, 48);
    for (auto& slave : session.slaves)
        ASSERT_TRUE(slave->waitFor(RTStatePacket::SetBand));
    // Every slave at 0 fps: nothing is reassigned.
    session.network.refresh_loadbalance(true);
    const int generation = session.network.generation();
    for (auto& slave : session.slaves) {
        ASSERT_TRUE(slave->waitFor(RTStatePacket::SetBand, 2));
        const auto bands = slave->of(RTStatePacket::SetBand);
        EXPECT_EQ(bands.back().values.value("rt_frame_id"), QVariant(generation));
        EXPECT_EQ(bands.back().values.value("y_min"), bands.front().values.value("y_min"));
        EXPECT_EQ(bands.back().values.value("y_max"), bands.front().values.value("y_max"));
    }
    // Frames of that generation complete the picture.
    for (size_t i = 0; i < 2; ++i) {
        RTFrameHeader header;
        header.width = 64;
        header.firstRow = int(i) * 24;
        header.endRow = header.firstRow + 24;
        header.generation = generation;
        session.slaves[i]->sendFrame(header, QByteArray(3 * 64 * 24, char(40 + i)));
    }
    EXPECT_TRUE(waitUntil([&] { return session.network.frame() != nullptr; }));
}

TEST(RTNetworkLoading, SyncTicksCarryTheFrameOfTheSlowestSlave)
{
    struct Case {
        const char* name;
        bool sync;
        uint expected;
    };
    // Slave frames 10 at 20 fps and 5 at 4 fps: the fewest frames are 5, at 4 fps, so the
    // frame to meet at is trunc(4 × 500 × 0.01 + 5) = 25; without synchronisation 0.
    const Case cases[] = {{"synchronised", true, 25}, {"not synchronised", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingSession session(2);
        session.network.slaves()[0]->frames = 10;
        session.network.slaves()[0]->fps = 20.0f;
        session.network.slaves()[1]->frames = 5;
        session.network.slaves()[1]->fps = 4.0f;
        session.network.setSyncFrames(c.sync);
        EXPECT_EQ(session.network.refreshTimerObject().isSingleShot(), c.sync);
        session.network.refreshTimer();
        for (auto& slave : session.slaves) {
            ASSERT_TRUE(slave->waitFor(RTStatePacket::SyncFrame));
            EXPECT_EQ(slave->of(RTStatePacket::SyncFrame).front().values.value("sync_frame"),
                      QVariant(c.expected));
        }
    }
}

TEST(RTNetworkLoading, APortInUseLeavesTheSessionInactive)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    RTNetwork network;
    EXPECT_FALSE(network.privateListen(taken.serverPort()));
    EXPECT_FALSE(network.isActive());
    EXPECT_TRUE(network.privateListen(0));
    EXPECT_TRUE(network.isActive());
}

TEST(RTNetworkLoading, OfThreeCamerasInOneFrameTheSecondNeverGoesOut)
{
    LoadingSession session(1);
    LinkSlave& slave = *session.slaves[0];
    session.network.setResolution(8, 8);
    VCameraRecord cameras[3];
    for (int i = 0; i < 3; ++i)
        cameras[i].fieldOfView = 30.0f + 10.0f * float(i);
    session.network.setCamera(&cameras[0]);
    session.network.setCamera(&cameras[1]);
    session.network.setCamera(&cameras[2]);
    // Left running, the refresh timer sends the waiting camera on its own 100 ms on; on a slow
    // machine (a sanitizer build) it could go before the frame below arrives, which would then
    // be of an old view and change nothing. Stopped, only the frame can send it.
    session.network.refreshTimerObject().stop();
    ASSERT_TRUE(slave.waitFor(RTStatePacket::SetCamera));
    const QMap<QString, QVariant> first = slave.of(RTStatePacket::SetCamera).front().values;
    // The frame of the first camera comes: the third goes out.
    RTFrameHeader header;
    header.width = 8;
    header.endRow = 8;
    header.generation = first.value("rt_frame_id").toInt();
    slave.sendFrame(header, QByteArray(3 * 64, char(9)));
    ASSERT_TRUE(slave.waitFor(RTStatePacket::SetCamera, 2));
    const auto sent = slave.of(RTStatePacket::SetCamera);
    ASSERT_EQ(sent.size(), 2u);
    VCameraRecord seen[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            RTRecordImages::readCamera(sent[size_t(i)].values.value("rt_cam").toByteArray(), &seen[i]));
    EXPECT_EQ(seen[0].fieldOfView, 30.0f);
    EXPECT_EQ(seen[1].fieldOfView, 50.0f);
    EXPECT_EQ(sent[1].values.value("rt_frame_id").toUInt(), uint(session.network.generation()));
    // The frame after a camera is announced to the slaves once.
    EXPECT_TRUE(slave.waitFor(RTStatePacket::FirstFrameArrived));
    EXPECT_EQ(slave.count(RTStatePacket::FirstFrameArrived), 1);
}

} // namespace
