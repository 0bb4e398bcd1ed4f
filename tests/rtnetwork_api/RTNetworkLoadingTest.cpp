// The session master with slaves in this process over 127.0.0.1: loading, failing slaves,
// late slaves, and the messages a balance and a camera send.
#include "RTNetwork.h"
#include "RTNetworkTestSupport.h"
#include "RTRecordImages.h"
#include "RTSlave.h"

#include "render_api/types/VCameraRecord.h"
#include "render_api/types/tvkRT_settings.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace
{

using rtapitest::LinkSlave;
using rtapitest::Message;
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

// The messages a slave took after the scene, without the refresh ticks and frame notices that
// go to every slave at any time.
std::vector<Message> afterTheScene(const LinkSlave& slave)
{
    std::vector<Message> taken;
    bool scene = false;
    for (const Message& message : slave.messages) {
        scene = scene || message.type == RTStatePacket::LoadScene;
        if (scene && message.type != RTStatePacket::LoadScene && message.type != RTStatePacket::SyncFrame &&
            message.type != RTStatePacket::FirstFrameArrived)
            taken.push_back(message);
    }
    return taken;
}

std::vector<int> typesOf(const std::vector<Message>& messages)
{
    std::vector<int> types;
    for (const Message& message : messages)
        types.push_back(message.type);
    return types;
}

uint32_t maskOf(const Message& message)
{
    int32_t mask = 0;
    EXPECT_TRUE(RTRecordImages::readInt32(message.values.value("flags").toByteArray(), &mask));
    return uint32_t(mask);
}

// A session that has loaded the scene on its one slave.
void loadOnFirstSlave(LoadingSession& session)
{
    QSignalSpy initialized(&session.network, &RTNetwork::slavesInitialized);
    session.network.loadScene("cube.bip");
    ASSERT_TRUE(session.slaves[0]->waitFor(RTStatePacket::LoadScene));
    session.slaves[0]->send(RTStatePacket::Loaded);
    ASSERT_TRUE(waitUntil([&] { return initialized.count() == 1; }));
}

RTStatePacket* objectChange(int type, int objectId)
{
    auto* packet = new RTStatePacket(type);
    (*packet)[QStringLiteral("obj_id")] = objectId;
    return packet;
}

// A slave that connects while the others render is sent the scene; once it has loaded it, it
// is told the settings as they stand now, the environment, the objects' visibility and the
// view, then given a band with the others and started (and paused, as they are).
TEST(RTNetworkLoading, ASlaveJoiningWhileTheOthersRenderCatchesUpWithThem)
{
    LoadingSession session(1);
    ASSERT_NO_FATAL_FAILURE(loadOnFirstSlave(session));
    RTNetwork& network = session.network;
    // (A balance by frame rate of its own would send the bands again.)
    network.autoLoadBalance = false;
    // Background and bounces, then bounces alone: the first message now sets the background only.
    tvkRT_settings first{}, second{};
    first.ray_bounces = 3;
    second.ray_bounces = 7;
    network.sendSettings(&first, RTSET_BACKGROUND_COLOR | RTSET_RAY_BOUNCES, 0);
    network.sendSettings(&second, RTSET_RAY_BOUNCES, 0);
    auto* environment = new RTStatePacket(RTStatePacket::SetEnvironment);
    (*environment)[QStringLiteral("filename")] = QStringLiteral("sky.hdr");
    (*environment)[QStringLiteral("force_reload")] = false;
    network.sendWithFrameId(environment);
    network.sendWithFrameId(objectChange(RTStatePacket::HideObject, 7));
    network.sendWithFrameId(objectChange(RTStatePacket::HideObject, 8));
    network.sendWithFrameId(objectChange(RTStatePacket::ShowObject, 8));
    network.sendWithFrameId(objectChange(RTStatePacket::DeleteObject, 9));
    network.setResolution(64, 48);
    ASSERT_EQ(network.startRendering(), 1);
    VCameraRecord view;
    view.fieldOfView = 42.0f;
    network.setCamera(&view);
    network.setPaused(true);
    ASSERT_TRUE(session.slaves[0]->waitFor(RTStatePacket::SetPaused));
    const int before = network.generation();

    LinkSlave& late = session.add();
    ASSERT_TRUE(late.waitFor(RTStatePacket::LoadScene));
    EXPECT_EQ(late.of(RTStatePacket::LoadScene).front().values.value("filename"), QVariant("cube.bip"));
    // Loading, it shares no rows and nothing starts over.
    RTSlave* joined = network.slaves()[1];
    EXPECT_EQ(joined->band().yMax, 0);
    EXPECT_EQ(network.slaves()[0]->band().yMax, 48);
    EXPECT_EQ(network.generation(), before);

    late.send(RTStatePacket::Loaded);
    ASSERT_TRUE(late.waitFor(RTStatePacket::SetPaused));
    const std::vector<Message> taken = afterTheScene(late);
    using P = RTStatePacket;
    ASSERT_EQ(typesOf(taken), (std::vector<int>{P::SetSettings, P::SetSettings, P::SetEnvironment,
                                                P::DeleteObject, P::HideObject, P::ShowObject, P::SetCamera,
                                                P::SetBand, P::StartRendering, P::SetPaused}));
    EXPECT_EQ(maskOf(taken[0]), uint32_t(RTSET_BACKGROUND_COLOR));
    EXPECT_EQ(taken[0].values.value("settings").toByteArray(), RTRecordImages::settings(first, 0));
    EXPECT_EQ(maskOf(taken[1]), uint32_t(RTSET_RAY_BOUNCES));
    EXPECT_EQ(taken[1].values.value("settings").toByteArray(), RTRecordImages::settings(second, 0));
    EXPECT_EQ(taken[2].values.value("filename"), QVariant("sky.hdr"));
    EXPECT_EQ(taken[3].values.value("obj_id"), QVariant(9));
    EXPECT_EQ(taken[4].values.value("obj_id"), QVariant(7));
    EXPECT_EQ(taken[5].values.value("obj_id"), QVariant(8));
    VCameraRecord seen;
    ASSERT_TRUE(RTRecordImages::readCamera(taken[6].values.value("rt_cam").toByteArray(), &seen));
    EXPECT_EQ(seen.fieldOfView, 42.0f);
    EXPECT_EQ(taken[9].values.value("pause"), QVariant(true));

    // The two share the image under a new generation, which the newcomer starts with.
    const int generation = network.generation();
    EXPECT_GT(generation, before);
    EXPECT_EQ(taken[7].values.value("y_min").toInt(), 24);
    EXPECT_EQ(taken[7].values.value("y_max").toInt(), 48);
    EXPECT_EQ(taken[7].values.value("rt_frame_id").toInt(), generation);
    EXPECT_EQ(taken[8].values.value("rt_frame_id").toUInt(), uint(generation));
    ASSERT_TRUE(waitUntil([&] {
        const auto bands = session.slaves[0]->of(RTStatePacket::SetBand);
        return !bands.empty() && bands.back().values.value("rt_frame_id").toInt() == generation;
    }));
    const Message band = session.slaves[0]->of(RTStatePacket::SetBand).back();
    EXPECT_EQ(band.values.value("y_min").toInt(), 0);
    EXPECT_EQ(band.values.value("y_max").toInt(), 24);
    EXPECT_EQ(joined->state, RTSlave::Rendering);
    EXPECT_EQ(network.slaves()[0]->state, RTSlave::Rendering);
    // It is started once.
    EXPECT_EQ(late.count(RTStatePacket::StartRendering), 1);
}

// A slave that joins after the scene was loaded but before rendering starts is not taken for
// one that failed to load: rendering starts without it, and it is started once it has loaded.
// One that joins once rendering has stopped is sent nothing.
TEST(RTNetworkLoading, ASlaveJoiningBeforeTheStartIsStartedOnceLoadedAndNoneAfterTheStop)
{
    LoadingSession session(1);
    ASSERT_NO_FATAL_FAILURE(loadOnFirstSlave(session));
    RTNetwork& network = session.network;
    LinkSlave& early = session.add();
    ASSERT_TRUE(early.waitFor(RTStatePacket::LoadScene));
    network.setResolution(64, 48);
    ASSERT_EQ(network.startRendering(), 1);
    ASSERT_EQ(network.slaves().size(), 2);
    EXPECT_EQ(network.slaves()[0]->band().yMax, 48);
    EXPECT_EQ(network.slaves()[1]->band().yMax, 0);
    EXPECT_NE(network.slaves()[1]->state, RTSlave::Rendering);
    early.send(RTStatePacket::Loaded);
    ASSERT_TRUE(early.waitFor(RTStatePacket::StartRendering));
    EXPECT_EQ(typesOf(afterTheScene(early)),
              (std::vector<int>{RTStatePacket::SetBand, RTStatePacket::StartRendering}));
    EXPECT_EQ(network.slaves()[1]->band().yMin, 24);
    EXPECT_EQ(network.slaves()[1]->band().yMax, 48);

    network.stopRendering();
    LinkSlave& tooLate = session.add();
    // Messages keep their order on a connection: the scene would have come before this.
    network.setPaused(false);
    ASSERT_TRUE(tooLate.waitFor(RTStatePacket::SetPaused));
    EXPECT_EQ(tooLate.count(RTStatePacket::LoadScene), 0);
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

TEST(RTNetworkLoading, ASlaveStillJoiningCountsInNeitherTheAverageRateNorTheSyncFrame)
{
    LoadingSession session(1);
    ASSERT_NO_FATAL_FAILURE(loadOnFirstSlave(session));
    LinkSlave& second = session.add();
    ASSERT_TRUE(second.waitFor(RTStatePacket::LoadScene));
    second.send(RTStatePacket::Loaded);
    RTNetwork& network = session.network;
    ASSERT_TRUE(waitUntil([&] { return !network.slaves()[1]->joining; }));
    session.slaves[0]->send(RTStatePacket::FrameRate, {{"fps", 20.0f}});
    second.send(RTStatePacket::FrameRate, {{"fps", 4.0f}});
    ASSERT_TRUE(waitUntil([&] { return network.averageFps() == 12.0f; }));
    network.slaves()[0]->frames = 10;
    network.slaves()[1]->frames = 5;
    network.setSyncFrames(true);

    // A third slave loads the scene: no rate, no frames yet.
    LinkSlave& late = session.add();
    ASSERT_TRUE(late.waitFor(RTStatePacket::LoadScene));
    ASSERT_TRUE(network.slaves()[2]->joining);
    // The two that have the scene: (20 + 4) / 2; the fewest frames 5, at 4 fps: trunc(4 × 500 × 0.01 + 5).
    EXPECT_EQ(network.averageFps(), 12.0f);
    network.refreshTimer();
    ASSERT_TRUE(session.slaves[0]->waitFor(RTStatePacket::SyncFrame));
    EXPECT_EQ(session.slaves[0]->of(RTStatePacket::SyncFrame).back().values.value("sync_frame"),
              QVariant(25u));

    // Once loaded it counts: (20 + 4 + 3) / 3; the fewest frames 0, at 3 fps: trunc(3 × 5 + 0).
    late.send(RTStatePacket::Loaded);
    late.send(RTStatePacket::FrameRate, {{"fps", 3.0f}});
    ASSERT_TRUE(waitUntil([&] { return network.averageFps() == 9.0f; }));
    const int ticks = session.slaves[0]->count(RTStatePacket::SyncFrame);
    network.refreshTimer();
    ASSERT_TRUE(session.slaves[0]->waitFor(RTStatePacket::SyncFrame, ticks + 1));
    EXPECT_EQ(session.slaves[0]->of(RTStatePacket::SyncFrame).back().values.value("sync_frame"),
              QVariant(15u));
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
