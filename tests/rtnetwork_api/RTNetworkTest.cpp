// The session master without sockets: slaves with figures set by hand, the band layouts the
// balance gives them, the generation rules, and the frame packets it takes or drops.
#include "FrameBuffer.h"
#include "RTFramePacket.h"
#include "RTNetwork.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"
#include "RTStatePacket.h"

#include "render_api/types/tvkRT_settings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{

using Rows = std::pair<int, int>;

// A session with slaves that send nowhere, their cores and frame rates given.
struct Session {
    RTNetwork network;
    std::vector<RTSlave*> slaves;

    explicit Session(const std::vector<int>& cores)
    {
        for (int count : cores) {
            auto* slave = new RTSlave(nullptr);
            slave->cores = count;
            network.slaveManager()->addSlave(slave);
            slaves.push_back(slave);
        }
    }
    std::vector<Rows> bands() const
    {
        std::vector<Rows> rows;
        for (const RTSlave* slave : slaves)
            rows.emplace_back(slave->band().yMin, slave->band().yMax);
        return rows;
    }
};

TEST(RTNetworkBalance, ByCores)
{
    struct Case {
        const char* name;
        int height;
        std::vector<int> cores;
        std::vector<Rows> bands;
    };
    const Case cases[] = {
        // 480 / 12 = 40 rows a core.
        {"cores 8 and 4", 480, {8, 4}, {{0, 320}, {320, 480}}},
        // 500 / 3 = 166 rows a core, ends rounded up to 4 rows; the last takes the rest.
        {"three single cores", 500, {1, 1, 1}, {{0, 168}, {168, 336}, {336, 500}}},
        {"one slave", 48, {8}, {{0, 48}}},
        // Cores below 1 count as 1.
        {"cores 0 and -3", 480, {0, -3}, {{0, 240}, {240, 480}}},
        {"64 x 48 over cores 8 and 4", 48, {8, 4}, {{0, 32}, {32, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(c.cores);
        session.network.setResolution(640, c.height);
        EXPECT_EQ(session.bands(), c.bands);
        for (const RTSlave* slave : session.slaves) {
            EXPECT_EQ(slave->band().xMin, 0);
            EXPECT_EQ(slave->band().xMax, 640);
        }
        EXPECT_FALSE(session.network.cameraPending());
    }
}

TEST(RTNetworkBalance, MoreSlavesThanFourRowBandsKeepTheBands)
{
    Session session(std::vector<int>(200, 1));
    // 4000 rows: 20 a slave, the last one takes 3980 to 4000.
    session.network.setResolution(64, 4000);
    const std::vector<Rows> before = session.bands();
    ASSERT_EQ(before.front(), Rows(0, 20));
    ASSERT_EQ(before.back(), Rows(3980, 4000));
    const int generation = session.network.generation();
    session.network.setResolution(64, 480);
    EXPECT_EQ(session.bands(), before);
    // Resolution and balance each start a generation.
    EXPECT_EQ(session.network.generation(), generation + 2);
}

TEST(RTNetworkBalance, ByFrameRate)
{
    struct Case {
        const char* name;
        std::vector<float> fps;
        std::vector<Rows> bands;
        bool cameraPending;
    };
    // Every case starts from two bands of 240 rows (equal cores) of a 480-row image.
    const Case cases[] = {
        // Average 7.5: the faster slave grows to 0 + 1 + trunc(240 × 1.1) = 265, rounded up to 268.
        {"10 and 5 fps", {10.0f, 5.0f}, {{0, 268}, {268, 480}}, true},
        // The slower one shrinks to 1 + trunc(240 × 0.9) = 217, rounded up to 220.
        {"5 and 10 fps", {5.0f, 10.0f}, {{0, 220}, {220, 480}}, true},
        // An average not above 0.001 assigns nothing.
        {"every slave at 0 fps", {0.0f, 0.0f}, {{0, 240}, {240, 480}}, false},
    };
    for (const Case& c : cases)
        for (const bool viewGiven : {true, false}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(viewGiven ? "after a camera" : "before any camera");
            Session session({1, 1});
            session.network.setResolution(640, 480);
            ASSERT_EQ(session.bands(), (std::vector<Rows>{{0, 240}, {240, 480}}));
            if (viewGiven) {
                const VCameraRecord view;
                session.network.setCamera(&view);
            }
            for (size_t i = 0; i < c.fps.size(); ++i)
                session.slaves[i]->fps = c.fps[i];
            const int generation = session.network.generation();
            session.network.refresh_loadbalance(true);
            EXPECT_EQ(session.bands(), c.bands);
            // The view goes out again with new bands; before any camera there is none to send.
            EXPECT_EQ(session.network.cameraPending(), c.cameraPending && viewGiven);
            EXPECT_EQ(session.network.generation(), generation + 1);
        }
}

TEST(RTNetworkBalance, ByFrameRateWithOneSlaveFallsBackToCores)
{
    Session session({2});
    session.network.setResolution(64, 48);
    session.slaves[0]->fps = 12.0f;
    session.network.refresh_loadbalance(true);
    EXPECT_EQ(session.bands(), (std::vector<Rows>{{0, 48}}));
    EXPECT_FALSE(session.network.cameraPending());
}

TEST(RTNetworkGenerations, WhatStartsANewGeneration)
{
    tvkRT_settings settings{};
    VCameraRecord camera;
    struct Case {
        const char* name;
        std::function<void(RTNetwork&)> call;
        int steps;
    };
    const Case cases[] = {
        {"a camera", [&](RTNetwork& n) { n.setCamera(&camera); }, 1},
        {"a camera switch", [](RTNetwork& n) { n.useCamera("Back"); }, 1},
        {"a scene change",
         [](RTNetwork& n) { n.sendWithFrameId(new RTStatePacket(RTStatePacket::HideObject)); }, 1},
        {"start of rendering", [](RTNetwork& n) { n.startRendering(); }, 1},
        {"a resolution, balanced", [](RTNetwork& n) { n.setResolution(64, 48); }, 2},
        {"settings", [&](RTNetwork& n) { n.sendSettings(&settings, 1, 0); }, 0},
        {"pause", [](RTNetwork& n) { n.setPaused(true); }, 0},
        {"stop", [](RTNetwork& n) { n.stopRendering(); }, 0},
        {"load", [](RTNetwork& n) { n.loadScene("cube.bip"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session({1});
        session.slaves[0]->state = RTSlave::Loaded;
        const int before = session.network.generation();
        c.call(session.network);
        EXPECT_EQ(session.network.generation(), before + c.steps);
    }
}

// A frame body of a band of a 8-pixel-wide image, every pixel grey level `level`.
QByteArray bandBody(int generation, int firstRow, int endRow, int level = 100, qint8 dataType = 0)
{
    RTFrameHeader header;
    header.width = 8;
    header.firstRow = firstRow;
    header.endRow = endRow;
    header.frames = 3;
    header.dataType = dataType;
    header.generation = generation;
    return RTFramePacket::body(header, QByteArray(3 * 8 * (endRow - firstRow), char(level)));
}

TEST(RTNetworkFrames, APacketOfAnOlderGenerationIsDropped)
{
    Session session({1});
    session.network.setResolution(8, 8);
    VCameraRecord camera;
    ASSERT_TRUE(session.network.setCamera(&camera));
    const int current = session.network.generation();
    ASSERT_TRUE(session.network.awaitingFrame());
    session.network.onSlaveFramePacket(session.slaves[0], bandBody(current - 1, 0, 8));
    EXPECT_TRUE(session.network.awaitingFrame());
    EXPECT_EQ(session.network.frame(), nullptr);
    session.network.onSlaveFramePacket(session.slaves[0], bandBody(current, 0, 8));
    EXPECT_FALSE(session.network.awaitingFrame());
    ASSERT_NE(session.network.frame(), nullptr);
    EXPECT_EQ(session.network.frame()[0], 100);
    EXPECT_EQ(session.slaves[0]->frames, 3);
}

TEST(RTNetworkFrames, HostilePacketsChangeNothing)
{
    struct Case {
        const char* name;
        std::function<QByteArray(int generation)> body;
    };
    const auto withH = [](int generation, qint32 h) {
        QByteArray body = bandBody(generation, 0, 8);
        body[0] = char(h >> 24);
        body[1] = char(h >> 16);
        body[2] = char(h >> 8);
        body[3] = char(h);
        return body;
    };
    const Case cases[] = {
        {"H 20", [&](int g) { return withH(g, 20); }},
        {"H past the body", [&](int g) { return withH(g, 21 + 3 * 8 * 8 + 1); }},
        {"a header cut short", [](int g) { return bandBody(g, 0, 8).left(20); }},
        {"end past the height", [](int g) { return bandBody(g, 0, 12); }},
        {"pixels cut short", [](int g) { return bandBody(g, 0, 8).chopped(1); }},
        {"float data", [](int g) { return bandBody(g, 0, 8, 100, 1); }},
        {"an unknown data type", [](int g) { return bandBody(g, 0, 8, 100, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session({1});
        session.network.setResolution(8, 8);
        VCameraRecord camera;
        session.network.setCamera(&camera);
        QSignalSpy complete(session.network.frameBuffer(), &FrameBuffer::newCompleteFrame);
        session.network.onSlaveFramePacket(session.slaves[0], c.body(session.network.generation()));
        EXPECT_EQ(complete.count(), 0);
        EXPECT_EQ(session.network.frame(), nullptr);
        EXPECT_TRUE(session.network.awaitingFrame());
        EXPECT_EQ(session.slaves[0]->frames, 0);
    }
}

TEST(RTNetworkCamera, CamerasWithinOneFrameWaitAsOne)
{
    Session session({1});
    session.network.setResolution(8, 8);
    VCameraRecord first, second, third;
    first.fieldOfView = 30.0f;
    second.fieldOfView = 40.0f;
    third.fieldOfView = 50.0f;
    EXPECT_TRUE(session.network.setCamera(&first));
    const int sent = session.network.generation();
    EXPECT_FALSE(session.network.setCamera(&second));
    EXPECT_FALSE(session.network.setCamera(&third));
    EXPECT_TRUE(session.network.cameraPending());
    EXPECT_EQ(session.network.generation(), sent);
    EXPECT_EQ(session.network.lastCamera().fieldOfView, 50.0f);
    // The frame of the first camera completes: the pending one goes out with it.
    session.network.onSlaveFramePacket(session.slaves[0], bandBody(sent, 0, 8));
    EXPECT_FALSE(session.network.cameraPending());
    EXPECT_TRUE(session.network.awaitingFrame());
    EXPECT_EQ(session.network.generation(), sent + 1);
}

TEST(RTNetworkSlaves, AnErrorTakesTheSlaveOutAndTheOthersShareTheImage)
{
    Session session({1, 1});
    QSignalSpy aborted(&session.network, &RTNetwork::sessionAborted);
    session.network.setResolution(64, 48);
    ASSERT_EQ(session.bands(), (std::vector<Rows>{{0, 24}, {24, 48}}));
    RTSlave* failing = session.slaves[1];
    RTStatePacket error(RTStatePacket::Error);
    error["code"] = QStringLiteral("load");
    error["error"] = QStringLiteral("no scene");
    session.network.onSlaveStatePacket(failing, &error);
    ASSERT_EQ(session.network.slaves().size(), 1);
    EXPECT_EQ(session.network.slaves().front(), session.slaves[0]);
    EXPECT_EQ(session.slaves[0]->band().yMin, 0);
    EXPECT_EQ(session.slaves[0]->band().yMax, 48);
    EXPECT_EQ(aborted.count(), 0);
    // The last one failing ends the session.
    session.network.onSlaveStatePacket(session.slaves[0], &error);
    ASSERT_EQ(aborted.count(), 1);
    EXPECT_EQ(aborted.front().front().toString(),
              QStringLiteral("The Network API have no more slaves available and is shutting down."));
}

TEST(RTNetworkSlaves, SlavesNotLoadedWhenRenderingStartsLeave)
{
    Session session({1, 1, 1});
    session.slaves[0]->state = RTSlave::Loaded;
    session.slaves[2]->state = RTSlave::Loaded;
    session.network.setResolution(64, 48);
    session.network.startRendering();
    ASSERT_EQ(session.network.slaves().size(), 2);
    EXPECT_EQ(session.slaves[0]->state, RTSlave::Rendering);
    EXPECT_EQ(session.slaves[2]->state, RTSlave::Rendering);
    EXPECT_EQ(session.slaves[0]->band().yMax - session.slaves[0]->band().yMin +
                  session.slaves[2]->band().yMax - session.slaves[2]->band().yMin,
              48);
}

// Slaves heard from by hand on a clock the test moves: one that stays silent past the limit
// loses its band to the others (every row once), one heard again is given a band again.
TEST(RTNetworkSlaves, ASilentSlaveLosesItsBandUntilItIsHeardAgain)
{
    qint64 time = 1000;
    Session session({1, 1, 1});
    session.network.setClock([&] { return time; });
    for (RTSlave* slave : session.slaves)
        slave->state = RTSlave::Loaded;
    session.network.setResolution(64, 48);
    session.network.startRendering();
    ASSERT_EQ(session.bands(), (std::vector<Rows>{{0, 16}, {16, 32}, {32, 48}}));
    const auto hear = [&](int index) {
        RTStatePacket report(RTStatePacket::FrameRate);
        report["fps"] = 0.5f;
        session.network.onSlaveStatePacket(session.slaves[size_t(index)], &report);
    };

    // Before its first frame a slave is still setting up: a long silence does not lose it yet,
    // one longer than the setup limit does.
    time += RTNetwork::SetupSilenceMs;
    hear(1);
    hear(2);
    session.network.checkSilentSlaves();
    EXPECT_FALSE(session.slaves[0]->silent);
    time += 1;
    session.network.checkSilentSlaves();
    EXPECT_TRUE(session.slaves[0]->silent);
    EXPECT_EQ(session.bands(), (std::vector<Rows>{{0, 0}, {0, 24}, {24, 48}}));
    // Its first frame (of an older generation, so it changes no pixel) takes it in again.
    for (RTSlave* slave : session.slaves)
        session.network.onSlaveFramePacket(slave, bandBody(session.network.generation() - 1, 0, 8));
    EXPECT_FALSE(session.slaves[0]->silent);
    ASSERT_EQ(session.bands(), (std::vector<Rows>{{0, 16}, {16, 32}, {32, 48}}));

    // Each sends a frame of the current generation; then the bands are balanced again. A slave
    // takes its new band before it answers (a long pass on a loaded machine): it sets up anew,
    // and 4 s of silence (beyond SilenceMs) do not lose it.
    const auto frames = [&] {
        for (RTSlave* slave : session.slaves)
            session.network.onSlaveFramePacket(slave, bandBody(session.network.generation(), 0, 8));
    };
    frames();
    session.network.refresh_loadbalance(false);
    time += 4000;
    hear(1);
    hear(2);
    session.network.checkSilentSlaves();
    EXPECT_FALSE(session.slaves[0]->silent) << "a slave taking a new band is setting up";
    frames();

    // Once it has sent a frame of its band, 4 s of silence: short of three frame periods at half
    // a frame a second (6 s).
    session.slaves[0]->fps = 0.5f;
    time += 4000;
    hear(1);
    hear(2);
    session.network.checkSilentSlaves();
    EXPECT_FALSE(session.slaves[0]->silent);

    // Silent past the limit: its rows go to the two others, under a new generation.
    session.slaves[0]->fps = 10.0f;
    time += RTNetwork::SilenceMs + 1;
    hear(1);
    hear(2);
    const int generation = session.network.generation();
    session.network.checkSilentSlaves();
    EXPECT_TRUE(session.slaves[0]->silent);
    EXPECT_EQ(session.bands(), (std::vector<Rows>{{0, 0}, {0, 24}, {24, 48}}));
    EXPECT_EQ(session.network.generation(), generation + 1);

    // Heard again: the three share the image as before.
    hear(0);
    EXPECT_FALSE(session.slaves[0]->silent);
    EXPECT_EQ(session.bands(), (std::vector<Rows>{{0, 16}, {16, 32}, {32, 48}}));
    // Past the setup limit after the new bands without a frame: silent again.
    time += RTNetwork::SetupSilenceMs + 1;
    hear(1);
    hear(2);
    session.network.checkSilentSlaves();
    EXPECT_TRUE(session.slaves[0]->silent);
    hear(0);
    frames();

    // Every slave silent: nobody to give rows to, the bands stay taken away and wait.
    time += 60000;
    session.network.checkSilentSlaves();
    EXPECT_EQ(session.bands(), (std::vector<Rows>{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(session.network.slaves().size(), 3);
    hear(2);
    EXPECT_EQ(session.bands(), (std::vector<Rows>{{0, 0}, {0, 0}, {0, 48}}));
}

TEST(RTNetworkTimers, RefreshAndBalanceTimers)
{
    Session session({1, 1});
    qint64 clock = 1000;
    session.network.setClock([&] { return clock; });
    session.network.setResolution(64, 48); // balanced at 1000
    VCameraRecord camera;
    session.network.setCamera(&camera);
    EXPECT_TRUE(session.network.refreshTimerObject().isActive());
    EXPECT_EQ(session.network.refreshTimerObject().interval(), 100);
    EXPECT_FALSE(session.network.refreshTimerObject().isSingleShot());
    // Within 2000 ms of the last balance no balance is planned.
    EXPECT_FALSE(session.network.loadBalanceTimerObject().isActive());
    clock = 3001;
    session.network.refreshTimer();     // nothing pending: a sync tick only
    session.network.setCamera(&camera); // a frame is awaited: pending
    EXPECT_FALSE(session.network.loadBalanceTimerObject().isActive());
    session.network.refreshTimer(); // sends the pending camera
    EXPECT_FALSE(session.network.cameraPending());
    EXPECT_TRUE(session.network.loadBalanceTimerObject().isActive());
    EXPECT_EQ(session.network.loadBalanceTimerObject().interval(), 100);
}

} // namespace
