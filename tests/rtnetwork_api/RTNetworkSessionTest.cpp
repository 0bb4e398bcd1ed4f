// Whole sessions over 127.0.0.1: render slave programs render cube.bip (and sky_cube.bip, the
// cube under an environment image) in bands, the facade over a running in-process API drives
// them, and the assembled frames are compared with the same view rendered in this process.
#include "FrameBuffer.h"
#include "RTFramePacket.h"
#include "RTNetwork.h"
#include "RTNetworkTestSupport.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"
#include "tvkRT_network_api.h"

#include "render_api/tvkRT_scene_probe.h"
#include "render_api/types/tvkRT_api.h"
#include "render_api/types/tvkRT_init_parm.h"
#include "render_api/types/tvkRT_settings.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>

namespace
{

using rtapitest::waitUntil;

constexpr int Width = 64, Height = 48, Passes = 8;
constexpr int CubeObject = 7001;
const char* const ScenePath = VISTREL_TEST_DATA "/cube.bip";
const char* const SkyScenePath = VISTREL_TEST_DATA "/sky_cube.bip";

// A started in-process API with the scene (cube.bip) loaded at 64 x 48, its images found
// beside it as when the application opens it; null when it did not start.
tvkRT_api* startLocalApi(int threads = 2, const char* scene = ScenePath)
{
    tvkRT_api* api = tvkRT_create_api();
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    parm.thread_count = threads;
    tvkRT_add_scene_folder_to_search_path(scene);
    if (!api || api->init(&parm) != 0 || api->load_scene(scene) != 0 || api->setup_scene(true) != 0) {
        tvkRT_free_api(api);
        return nullptr;
    }
    api->set_resolution(Width, Height);
    return api;
}

// The scene (cube.bip) rendered in this process to the frame of `Passes` passes (the object hidden or not)
// with as many render threads as the slave it stands for: the pixels depend on the count. The
// renderer repeats its pixels to the byte with one or two threads (not with more), so the
// slaves render with one and two: cores 2 and 1 split 48 rows as cores 8 and 4 do.
QByteArray renderHere(bool hideCube, int threads, const char* scene = ScenePath)
{
    QByteArray frame;
    tvkRT_api* api = startLocalApi(threads, scene);
    if (!api)
        return frame;
    api->set_pass_limit(Passes);
    if (hideCube)
        api->hide_object(CubeObject);
    if (api->start_rendering() == 1) {
        waitUntil([&] {
            const unsigned char* bytes = api->get_frame(true);
            const tvkRT_frame_size size = api->held_frame_size();
            if (!bytes || size.passes != Passes || size.width != Width || size.height != Height)
                return false;
            for (int i = 0; i < Width * Height; ++i)
                frame.append(reinterpret_cast<const char*>(bytes) + i * size.channels, 3);
            return true;
        });
        api->stop_rendering();
    }
    tvkRT_free_api(api);
    return frame;
}

// A render slave program; killed when the test ends.
class SlaveProcess
{
  public:
    SlaveProcess(const RTNetwork& session, quint64 id, int cores, const QString& log,
                 const QStringList& extra = {})
        : logPath(log)
    {
        const quint16 port = session.serverPort();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_RT_SECRET"),
                           QString::fromLatin1(session.sessionSecret().toHex()));
        process.setProcessEnvironment(environment);
        // Extra options may ask for a fault: the program's test build takes those and all the others.
        process.start(extra.isEmpty() ? QStringLiteral(RTSLAVE) : QStringLiteral(RTSLAVE_FAULTS),
                      QStringList{"--host", "127.0.0.1", "--port", QString::number(port), "--id",
                                  QString::number(id), "--scene-dir", QStringLiteral(VISTREL_TEST_DATA),
                                  "--cores", QString::number(cores), "--passes", QString::number(Passes),
                                  "--log-messages", log} +
                          extra);
    }
    ~SlaveProcess() { kill(); }
    void kill()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Every message the slave took, one line each.
    QStringList log() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString& line) const
    {
        return waitUntil([&] { return log().contains(line); });
    }

    QProcess process;
    QString logPath;
};

// What the slaves send, as the session sees it: the generation and passes of each slave's
// last band, and the rows its render API rendered for it (further header fields).
struct FrameWatch {
    struct Band {
        int generation = -1;
        int passes = 0;
        int renderedFirst = -1, renderedEnd = -1;
    };
    RTNetwork& network;
    std::map<quint64, Band> passes;
    int lastPasses = 0; // of the last band of any generation

    explicit FrameWatch(RTNetwork& session) : network(session)
    {
        QObject::connect(network.slaveManager(), &RTSlaveManager::framePacketAvailable,
                         network.slaveManager(), [this](RTSlave* slave, const QByteArray& body) {
                             RTFrameHeader header;
                             qsizetype offset = 0;
                             if (!RTFramePacket::readHeader(body, &header, &offset))
                                 return;
                             lastPasses = offset >= 29 ? qFromBigEndian<qint32>(body.constData() + 25) : 0;
                             // A late band of an older generation does not hide a newer one.
                             Band& band = passes[slave->id()];
                             if (int(header.generation) >= band.generation && offset >= 37)
                                 band = {int(header.generation), lastPasses,
                                         qFromBigEndian<qint32>(body.constData() + 29),
                                         qFromBigEndian<qint32>(body.constData() + 33)};
                         });
    }
    // Every slave's last band is of the current generation and holds all passes: bands of an
    // older generation, final or not, do not count, nor do slaves that stopped answering.
    bool allFinal() const
    {
        int final = 0, answering = 0;
        for (const RTSlave* slave : network.slaves()) {
            if (slave->silent)
                continue;
            ++answering;
            const auto band = passes.find(slave->id());
            final += band != passes.end() && band->second.generation == network.generation() &&
                     band->second.passes == Passes;
        }
        return answering > 0 && final == answering;
    }
    // The rows each slave's render API rendered for its last band of the current generation.
    std::map<quint64, std::pair<int, int>> renderedRows() const
    {
        std::map<quint64, std::pair<int, int>> rows;
        for (const auto& [id, band] : passes)
            if (band.generation == network.generation())
                rows[id] = {band.renderedFirst, band.renderedEnd};
        return rows;
    }
};

QByteArray networkFrame(tvkRT_api& api)
{
    const unsigned char* frame = api.get_frame(true);
    return frame ? QByteArray(reinterpret_cast<const char*>(frame), Width * Height * 3) : QByteArray();
}

// Waits for the final bands of every slave: the published frame is then the expected one (a
// frame still on its way is taken first).
bool showsFinally(tvkRT_network_api& api, FrameWatch& watch, const QByteArray& expected)
{
    return waitUntil([&] { return watch.allFinal(); }) &&
           waitUntil([&] { return watch.allFinal() && networkFrame(api) == expected; });
}

int differingBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}

class RTNetworkSession : public testing::Test
{
  protected:
    void SetUp() override
    {
        for (int threads : {2, 1}) {
            rendered[threads] = renderHere(false, threads);
            ASSERT_EQ(rendered[threads].size(), Width * Height * 3);
        }
        local = startLocalApi();
        ASSERT_NE(local, nullptr);
        ASSERT_EQ(local->start_rendering(), 1);
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(network.privateListen(0));
    }
    void TearDown() override
    {
        facade.reset();
        if (local) {
            local->stop_rendering();
            tvkRT_free_api(local);
        }
    }
    // A slave program, once connected with both connections and its cores reported: the
    // slaves are listed in the order they are added.
    SlaveProcess* addSlave(quint64 id, int cores, const QStringList& extra = {})
    {
        slaves.push_back(std::make_unique<SlaveProcess>(
            network, id, cores, scratch.filePath(QString("slave%1.txt").arg(id)), extra));
        EXPECT_TRUE(connected({{id, cores}}));
        return slaves.back().get();
    }
    // The frame the slaves should assemble: each slave's rows from the render here with its
    // thread count (its cores).
    QByteArray expected(const std::map<int, QByteArray>& byThreads) const
    {
        QByteArray frame(Width * Height * 3, '\0');
        for (const RTSlave* s : network.slaves()) {
            const qsizetype at = qsizetype(s->band().yMin) * Width * 3;
            const qsizetype length = qsizetype(s->band().yMax - s->band().yMin) * Width * 3;
            frame.replace(at, length, byThreads.at(s->cores).mid(at, length));
        }
        return frame;
    }
    RTSlave* slave(quint64 id) const
    {
        for (RTSlave* s : network.slaves())
            if (s->id() == id)
                return s;
        return nullptr;
    }
    // Every slave connected with both connections and its cores reported.
    bool connected(const std::map<quint64, int>& cores)
    {
        return waitUntil([&] {
            for (const auto& [id, count] : cores) {
                const RTSlave* s = slave(id);
                if (!s || !s->frameConnection() || s->cores != count)
                    return false;
            }
            return true;
        });
    }
    // The session scene loaded on every slave, then the render context's switch: the local
    // resolution to the facade, rendering started through it.
    bool startSession(const char* scene = ScenePath)
    {
        facade = std::make_unique<tvkRT_network_api>(&network, local);
        QSignalSpy initialized(&network, &RTNetwork::slavesInitialized);
        tvkRT_init_parm parm;
        parm.scene_path = scene;
        facade->initSession(&parm, 0);
        if (!waitUntil([&] { return initialized.count() == 1; }))
            return false;
        facade->set_resolution(Width, Height);
        return facade->start_rendering() == 1;
    }

    std::map<int, QByteArray> rendered; // by thread count
    tvkRT_api* local = nullptr;
    QTemporaryDir scratch;
    RTNetwork network;
    std::unique_ptr<tvkRT_network_api> facade;
    std::vector<std::unique_ptr<SlaveProcess>> slaves;
};

TEST_F(RTNetworkSession, TwoSlavesRenderTheViewInBandsThroughTheFacade)
{
    SlaveProcess* two = addSlave(1, 2);
    SlaveProcess* one = addSlave(2, 1);
    FrameWatch watch(network);
    ASSERT_TRUE(startSession());
    // 48 rows over 3 cores: 16 rows a core.
    EXPECT_EQ(slave(1)->band().yMin, 0);
    EXPECT_EQ(slave(1)->band().yMax, 32);
    EXPECT_EQ(slave(2)->band().yMin, 32);
    EXPECT_EQ(slave(2)->band().yMax, 48);
    EXPECT_TRUE(local->is_paused());

    const QByteArray reference = expected(rendered);
    ASSERT_TRUE(showsFinally(*facade, watch, reference))
        << differingBytes(networkFrame(*facade), reference) << " bytes differ";
    // Each slave rendered its own rows and no others: together every row once.
    EXPECT_EQ(watch.renderedRows(), (std::map<quint64, std::pair<int, int>>{{1, {0, 32}}, {2, {32, 48}}}));
    // No new frame in between: the same frame again.
    const unsigned char* shown = facade->get_frame(true);
    EXPECT_EQ(facade->get_frame(true), shown);

    // Hiding the cube: every slave hears it with a new generation, the local scene too, and
    // the picture becomes the one rendered here without the cube.
    const int generation = network.generation();
    EXPECT_TRUE(facade->hide_object(CubeObject));
    const QString hidden = QString("15 obj_id=%1 rt_frame_id=%2").arg(CubeObject).arg(generation + 1);
    EXPECT_TRUE(two->waitForLine(hidden));
    EXPECT_TRUE(one->waitForLine(hidden));
    const QByteArray withoutCube = expected({{2, renderHere(true, 2)}, {1, renderHere(true, 1)}});
    ASSERT_TRUE(showsFinally(*facade, watch, withoutCube))
        << differingBytes(networkFrame(*facade), withoutCube) << " bytes differ";
    EXPECT_NE(withoutCube, reference);

    // Resuming goes to the slaves; the local renderer stays paused.
    facade->set_paused(false, true);
    EXPECT_TRUE(two->waitForLine("7 pause=false"));
    EXPECT_TRUE(local->is_paused());

    // Settings go out within the generation.
    const int beforeSettings = network.generation();
    tvkRT_settings settings{};
    facade->set_settings(&settings, 0, 0);
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& line : one->log())
            if (line.startsWith("4 flags=00000000 flags2=00000000 settings="))
                return true;
        return false;
    }));
    EXPECT_EQ(network.generation(), beforeSettings);
}

// A slave that connects while the session renders (the queue program started it late) loads
// the scene, is told the change the other was given (the cube hidden), takes its share of the
// rows and renders it: the picture is the two slaves' bands of the view without the cube.
TEST_F(RTNetworkSession, ASlaveJoiningWhileTheOtherRendersIsGivenTheSessionAndItsRows)
{
    addSlave(1, 2);
    FrameWatch watch(network);
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(showsFinally(*facade, watch, rendered[2]))
        << differingBytes(networkFrame(*facade), rendered[2]) << " bytes differ";
    EXPECT_TRUE(facade->hide_object(CubeObject));
    const std::map<int, QByteArray> withoutCube = {{2, renderHere(true, 2)}, {1, renderHere(true, 1)}};
    ASSERT_TRUE(showsFinally(*facade, watch, withoutCube.at(2)))
        << differingBytes(networkFrame(*facade), withoutCube.at(2)) << " bytes differ";

    SlaveProcess* late = addSlave(2, 1);
    EXPECT_TRUE(late->waitForLine("1 filename=cube.bip"));
    ASSERT_TRUE(waitUntil([&] { return slave(2)->band().yMax == 48; }));
    EXPECT_EQ(slave(1)->band().yMin, 0);
    EXPECT_EQ(slave(1)->band().yMax, 32);
    EXPECT_EQ(slave(2)->band().yMin, 32);
    const QByteArray reference = expected(withoutCube);
    ASSERT_TRUE(showsFinally(*facade, watch, reference))
        << differingBytes(networkFrame(*facade), reference) << " bytes differ";
    EXPECT_EQ(watch.renderedRows(), (std::map<quint64, std::pair<int, int>>{{1, {0, 32}}, {2, {32, 48}}}));
}

// A slave finds the images the scene names beside the scene in its scene folder, as the
// application does: the environment image lights the slaves' frame as it lights the one
// rendered here. sky.hdr is orange in one half and blue in the other, which the background's
// top and bottom corners show (without the image both would be the same colour).
TEST_F(RTNetworkSession, SlavesLightTheSceneWithTheEnvironmentImageBesideIt)
{
    const std::map<int, QByteArray> lit = {{2, renderHere(false, 2, SkyScenePath)},
                                           {1, renderHere(false, 1, SkyScenePath)}};
    ASSERT_EQ(lit.at(2).size(), Width * Height * 3);
    // Red less blue at a pixel of the render here.
    const auto warmth = [&](int x, int y) {
        const QByteArray pixel = lit.at(2).mid((y * Width + x) * 3, 3);
        return int(quint8(pixel[0])) - int(quint8(pixel[2]));
    };
    const int top = warmth(0, 0), bottom = warmth(0, Height - 1);
    EXPECT_GT(std::max(top, bottom), 100);
    EXPECT_LT(std::min(top, bottom), -100);

    addSlave(1, 2);
    addSlave(2, 1);
    FrameWatch watch(network);
    ASSERT_TRUE(startSession(SkyScenePath));
    const QByteArray reference = expected(lit);
    ASSERT_TRUE(showsFinally(*facade, watch, reference))
        << differingBytes(networkFrame(*facade), reference) << " bytes differ";
}

// The same bands given again under a new generation (a balance that changes no band) start
// every slave over, however soon its render thread takes the change: each time the picture
// completes from bands of the new generation.
TEST_F(RTNetworkSession, BandsGivenAgainUnchangedStartEverySlaveOver)
{
    addSlave(1, 2);
    addSlave(2, 1);
    FrameWatch watch(network);
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)));
    for (int round = 0; round < 6; ++round) {
        const int generation = network.generation();
        network.refresh_loadbalance(false);
        EXPECT_EQ(network.generation(), generation + 1);
        ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)))
            << "round " << round << ": " << differingBytes(networkFrame(*facade), expected(rendered))
            << " bytes differ";
    }
}

// The balance by frame rate sizes the rows each slave renders: the faster slave (10 frames a
// second against 5) is given a tenth more rows, the other the rest, and the picture is whole.
TEST_F(RTNetworkSession, TheBalanceByFrameRateSizesTheRowsEachSlaveRenders)
{
    addSlave(1, 2, {"--fps", "10"});
    addSlave(2, 1, {"--fps", "5"});
    ASSERT_TRUE(waitUntil([&] { return slave(1)->fps == 10.0f && slave(2)->fps == 5.0f; }));
    FrameWatch watch(network);
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)));
    EXPECT_EQ(watch.renderedRows(), (std::map<quint64, std::pair<int, int>>{{1, {0, 32}}, {2, {32, 48}}}));

    // 0 + 1 + trunc(32 x 1.1) = 36, a multiple of 4 already.
    network.refresh_loadbalance(true);
    EXPECT_EQ(slave(1)->band().yMax, 36);
    EXPECT_EQ(slave(2)->band().yMin, 36);
    ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)))
        << differingBytes(networkFrame(*facade), expected(rendered)) << " bytes differ";
    EXPECT_EQ(watch.renderedRows(), (std::map<quint64, std::pair<int, int>>{{1, {0, 36}}, {2, {36, 48}}}));
}

// A slave that stops answering (stopped, as a machine whose network went away) loses its rows to
// the other within the silence limit, and the picture completes without it; once it answers
// again it is given its rows back. The session's clock is moved on instead of waiting.
TEST_F(RTNetworkSession, ASlaveThatStopsAnsweringLosesItsRowsUntilItAnswersAgain)
{
    qint64 skipped = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto sessionTime = [&] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now() - start).count() + skipped;
    };
    network.setClock(sessionTime);
    SlaveProcess* stopping = addSlave(1, 2);
    addSlave(2, 1);
    FrameWatch watch(network);
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)));

    ASSERT_EQ(::kill(pid_t(stopping->process.processId()), SIGSTOP), 0);
    // The clock moves past the stopped slave's silence limit (its own: on a loaded machine its
    // frame rate may be low, which lengthens it); the slave still running reports within a
    // second, the stopped one cannot. What it sent just before it stopped may still come in
    // after a move, so the clock moves again until it has been quiet for a whole limit. (The
    // session's own silence watch may look in between and find both quiet: hearing the running
    // one takes it in again.)
    const auto quietPastTheLimit = [&] {
        skipped += RTNetwork::silenceLimit(slave(1)) + 1000;
        const qint64 after = sessionTime();
        if (!waitUntil([&] { return slave(2)->heardAt >= after; }))
            return false;
        network.checkSilentSlaves();
        return slave(1)->silent;
    };
    bool quiet = false;
    for (int moves = 0; moves < 5 && !quiet; ++moves)
        quiet = quietPastTheLimit();
    EXPECT_TRUE(quiet);
    EXPECT_FALSE(slave(2)->silent);
    EXPECT_EQ(slave(1)->band().yMax, 0);
    EXPECT_EQ(slave(2)->band().yMin, 0);
    EXPECT_EQ(slave(2)->band().yMax, 48);
    ASSERT_TRUE(showsFinally(*facade, watch, rendered[1]))
        << differingBytes(networkFrame(*facade), rendered[1]) << " bytes differ";
    EXPECT_EQ(watch.renderedRows()[2], (std::pair<int, int>{0, 48}));

    ASSERT_EQ(::kill(pid_t(stopping->process.processId()), SIGCONT), 0);
    ASSERT_TRUE(waitUntil([&] { return !slave(1)->silent; }));
    EXPECT_EQ(slave(1)->band().yMax, 32);
    EXPECT_EQ(slave(2)->band().yMin, 32);
    ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)))
        << differingBytes(networkFrame(*facade), expected(rendered)) << " bytes differ";
    EXPECT_EQ(watch.renderedRows(), (std::map<quint64, std::pair<int, int>>{{1, {0, 32}}, {2, {32, 48}}}));
}

TEST_F(RTNetworkSession, SlavesLeavingShareTheImageUntilTheLastEndsTheSession)
{
    SlaveProcess* two = addSlave(1, 2);
    SlaveProcess* one = addSlave(2, 1);
    FrameWatch watch(network);
    QSignalSpy aborted(&network, &RTNetwork::sessionAborted);
    ASSERT_TRUE(startSession());
    ASSERT_TRUE(showsFinally(*facade, watch, expected(rendered)));

    two->kill();
    ASSERT_TRUE(waitUntil([&] { return network.slaves().size() == 1; }));
    // The bands were given out again with the leave: frames published from now on are the
    // new generation's.
    QSignalSpy published(network.frameBuffer(), &FrameBuffer::newCompleteFrame);
    EXPECT_EQ(slave(2)->band().yMin, 0);
    EXPECT_EQ(slave(2)->band().yMax, 48);
    EXPECT_TRUE(
        one->waitForLine(QString("2 rt_frame_id=%1 screen_x=64 screen_y=48 x_max=64 x_min=0 y_max=48 y_min=0")
                             .arg(network.generation())));
    // The slave left renders the whole view; its frames complete the picture alone.
    ASSERT_TRUE(showsFinally(*facade, watch, rendered[1]))
        << differingBytes(networkFrame(*facade), rendered[1]) << " bytes differ";
    EXPECT_GT(published.count(), 0);
    EXPECT_EQ(aborted.count(), 0);

    one->kill();
    ASSERT_TRUE(waitUntil([&] { return aborted.count() == 1; }));
    EXPECT_EQ(aborted.front().front().toString(),
              QStringLiteral("The Network API have no more slaves available and is shutting down."));
}

TEST_F(RTNetworkSession, AHostileSlaveChangesNoPixel)
{
    for (const char* option : {"--bad-band", "--stale-generation"}) {
        SCOPED_TRACE(option);
        RTNetwork session;
        ASSERT_TRUE(session.privateListen(0));
        SlaveProcess hostile(session, 9, 2, scratch.filePath(QString(option).mid(2) + ".txt"), {option});
        ASSERT_TRUE(
            waitUntil([&] { return !session.slaves().isEmpty() && session.slaves()[0]->frameConnection(); }));
        FrameWatch watch(session);
        tvkRT_network_api api(&session, local);
        QSignalSpy initialized(&session, &RTNetwork::slavesInitialized);
        tvkRT_init_parm parm;
        parm.scene_path = ScenePath;
        api.initSession(&parm, 0);
        ASSERT_TRUE(waitUntil([&] { return initialized.count() == 1; }));
        api.set_resolution(Width, Height);
        api.start_rendering();
        // Its frames come (the last one tells refining has stopped), and none lands.
        ASSERT_TRUE(waitUntil([&] { return watch.lastPasses == Passes; }));
        EXPECT_EQ(api.get_frame(true), nullptr);
        EXPECT_EQ(session.frameBuffer()->publishedIndex(), -1);
    }
}

} // namespace
