// The render slave: its band and preview pixels, its command line, and the built program
// against a test master made of the transport classes, on 127.0.0.1.
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTServer.h"
#include "RTSlaveFrameRate.h"
#include "RTSlaveFrames.h"
#include "RTSlaveOptions.h"
#include "RTStatePacket.h"
#include "RTTcpSocket.h"
#include "TestWaits.h"

#include "render_api/types/tvkRT_api.h"
#include "render_api/types/tvkRT_init_parm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{

// The sockets of the test master run on this application's event loop.
class ApplicationEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { application.reset(); }

  private:
    int argc = 1;
    char name[24] = "vistrel_rtslave_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
};

const auto* registered = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The session secret the test master and the slaves share.
const QByteArray Secret =
    QByteArray::fromHex("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
const QString SecretText = QString::fromLatin1(Secret.toHex());

// ---------------------------------------------------------------- pixels

TEST(RTSlaveFrames, BandRowsDropAlphaAndKeepTheFramesRowOrder)
{
    // A 2 x 3 frame with alpha: pixel (x, y) = (10y + x, 100 + y, 200, 255).
    unsigned char frame[2 * 3 * 4];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            unsigned char* pixel = frame + (y * 2 + x) * 4;
            pixel[0] = uchar(10 * y + x);
            pixel[1] = uchar(100 + y);
            pixel[2] = 200;
            pixel[3] = 255;
        }
    EXPECT_EQ(RTSlaveFrames::band(frame, 2, 4, 1, 3).toHex(),
              QByteArray::fromHex("0a65c8 0b65c8 1466c8 1566c8").toHex());
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(RTSlaveFrames::band(rgb, 1, 3, 1, 2).toHex(), QByteArray("040506"));
}

TEST(RTSlaveFrames, QuarterPreviewTakesTheRoundedMeanOfEachBlock)
{
    struct Case {
        const char* name;
        int width, rows;
        std::function<int(int x, int y)> red; // green and blue are 0
        QByteArray expectedRed;               // one value a preview pixel
    };
    const Case cases[] = {
        {"8 x 4: two blocks", 8, 4, [](int x, int) { return x < 4 ? 10 : 20; }, QByteArray::fromHex("0a14")},
        {"4 x 4 ramp: mean 7.5 rounds up", 4, 4, [](int x, int y) { return x + 4 * y; },
         QByteArray::fromHex("08")},
        {"10 x 5: edge blocks are smaller", 10, 5,
         [](int x, int y) { return x >= 8 ? 50 : (y == 4 ? 30 : 0); }, QByteArray::fromHex("000032 1e1e32")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rgb;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.width; ++x)
                rgb += QByteArray(1, char(c.red(x, y))) + QByteArray(2, '\0');
        const QByteArray preview = RTSlaveFrames::quarterPreview(rgb, c.width, c.rows);
        QByteArray red;
        for (qsizetype i = 0; i < preview.size(); i += 3)
            red += preview[i];
        EXPECT_EQ(red.toHex(), c.expectedRed.toHex());
        EXPECT_EQ(preview.size(), qsizetype((c.width + 3) / 4) * ((c.rows + 3) / 4) * 3);
    }
}

// ---------------------------------------------------------------- frame rate

TEST(RTSlaveFrameRate, TakenOverTheLastFramesSoSlowSlavesReportTheirRate)
{
    struct Case {
        const char* name;
        double periodMs; // between frames, sent from the start on
        int frames;
        qint64 reportAfterMs; // after the last frame
        double low, high;     // the rate expected, in frames per second
    };
    // Seven periods of the last eight frames, and the time since the last one.
    const Case cases[] = {
        {"a frame every five seconds", 5000.0, 12, 0, 0.2, 0.2},
        {"the same, just before the next frame", 5000.0, 12, 4999, 7.0 / 40.0, 0.2},
        {"thirty frames a second", 1000.0 / 30.0, 60, 20, 26.25, 30.0},
        {"three frames in the first half second", 100.0, 3, 200, 6.0, 6.0},
        {"frames stopped three seconds ago", 1000.0 / 30.0, 60, 3000, 7.0 / 3.3, 7.0 / 3.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RTSlaveFrameRate rate;
        rate.start(0);
        EXPECT_EQ(rate.rate(0), 0.0);
        qint64 last = 0;
        for (int i = 1; i <= c.frames; ++i) {
            last = qint64(i * c.periodMs + 0.5);
            rate.frameSent(last);
        }
        const double reported = rate.rate(last + c.reportAfterMs);
        EXPECT_GE(reported, c.low - 1e-9);
        EXPECT_LE(reported, c.high + 1e-9);
    }
    // A slave sending a frame every five seconds reported nought in four seconds of five when
    // it counted the frames of the last second: the master then allowed it the least silence.
    RTSlaveFrameRate slow;
    slow.start(0);
    for (qint64 t = 5000; t <= 60000; t += 5000)
        slow.frameSent(t);
    for (qint64 t = 60000; t < 65000; t += 1000)
        EXPECT_GT(slow.rate(t), 0.17) << t;
}

// ---------------------------------------------------------------- command line

TEST(RTSlaveOptions, CommandLines)
{
    const QStringList base = {"vistrel-rtslave", "--host", "127.0.0.1", "--port", "4000", "--id", "5",
                              "--scene-dir",     "."};
    struct Case {
        const char* name;
        QStringList arguments;
        bool usable;
    };
    const Case cases[] = {
        {"the needed options", base, true},
        {"every option",
         base + QStringList{"--cores", "2", "--fps", "12.5", "--passes", "8", "--preview", "--log-messages",
                            "log.txt"},
         true},
        {"no scene folder", base.mid(0, 7), false},
        {"port 0", QStringList{"x", "--host", "h", "--port", "0", "--id", "5", "--scene-dir", "."}, false},
        {"port past 65535",
         QStringList{"x", "--host", "h", "--port", "65536", "--id", "5", "--scene-dir", "."}, false},
        {"id not a number",
         QStringList{"x", "--host", "h", "--port", "1", "--id", "five", "--scene-dir", "."}, false},
        {"no cores", base + QStringList{"--cores", "0"}, false},
        {"an unknown option", base + QStringList{"--turbo"}, false},
    };
    for (const Case& c : cases) {
        QString error;
        const auto options = RTSlaveOptions::parse(c.arguments, SecretText, &error);
        EXPECT_EQ(options.has_value(), c.usable) << c.name << ": " << error.toStdString();
    }
    QString error;
    const auto options =
        RTSlaveOptions::parse(base + QStringList{"--passes", "8", "--fps", "12.5"}, SecretText, &error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->port, 4000);
    EXPECT_EQ(options->id, 5u);
    EXPECT_EQ(options->passes, 8);
    EXPECT_EQ(options->fps, 12.5);
    EXPECT_EQ(options->secret, Secret);
    // Without the session's secret a slave could prove nothing: the command line is refused.
    for (const QString& secret : {QString(), QStringLiteral("abc"), SecretText.left(63) + "x"}) {
        EXPECT_FALSE(RTSlaveOptions::parse(base, secret, &error));
        EXPECT_TRUE(error.contains("VISTREL_RT_SECRET")) << error.toStdString();
    }
    // The faults the master's tests ask for are unknown to the shipped program; its test build
    // takes them.
    for (const QStringList& fault :
         {QStringList{"--fail-load"}, QStringList{"--exit-after-frames", "3"},
          QStringList{"--stale-generation"}, QStringList{"--float"}, QStringList{"--bad-band"}}) {
        SCOPED_TRACE(fault.front().toStdString());
        EXPECT_FALSE(RTSlaveOptions::parse(base + fault, SecretText, &error));
        EXPECT_TRUE(error.contains(fault.front().mid(2))) << error.toStdString();
        EXPECT_TRUE(RTSlaveOptions::parse(base + fault, SecretText, &error, RTSlaveOptions::Faults::Offered))
            << error.toStdString();
    }
    // A command line of the shipped program leaves the parser nothing to warn about (it warns of
    // every option asked for that it was not given), with or without the faults.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    for (const RTSlaveOptions::Faults faults :
         {RTSlaveOptions::Faults::Refused, RTSlaveOptions::Faults::Offered})
        RTSlaveOptions::parse(base + QStringList{"--cores", "2"}, SecretText, &error, faults);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // Asking for help needs nothing else.
    const auto help = RTSlaveOptions::parse({"vistrel-rtslave", "--help"}, QString(), &error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
}

// ---------------------------------------------------------------- the program

// Waits, running the event loop, until done() holds or a generous limit passes.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer limit(20000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

struct Received {
    int type;
    QMap<QString, QVariant> values;
};

// A session master made of the transport classes: takes the slave's two connections and
// records what comes on them.
class TestMaster
{
  public:
    struct Hello {
        int kind;
        quint64 id;
    };

    TestMaster()
    {
        QObject::connect(&server, &RTServer::newConnection, &server, [this](RTTcpSocket* socket) {
            sockets.push_back(socket);
            if (!holdFrameReply) {
                watch(socket);
                return;
            }
            // The hello is looked at first: a frame connection's reply waits for the gate.
            QObject::connect(socket, &QIODevice::readyRead, &server, [this, socket] { gateHello(socket); });
            gateHello(socket);
        });
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    ~TestMaster()
    {
        for (RTTcpSocket* socket : sockets) {
            socket->closeSocket();
            delete socket;
        }
    }

    quint16 port() const { return server.serverPort(); }

    void send(int type, const QMap<QString, QVariant>& values = {})
    {
        auto* packet = new RTStatePacket(type);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            (*packet)[it.key()] = it.value();
        state->send(packet);
    }

    // Both connections are up and the slave has reported its cores.
    bool connected()
    {
        return waitUntil([this] { return state && frame; }) && waitForState(RTStatePacket::Cores) >= 0;
    }
    // The index of the first state message of this type from index on, -1 if none comes.
    int waitForState(int type, int from = 0)
    {
        int found = -1;
        waitUntil([&] {
            for (int i = from; i < int(states.size()); ++i)
                if (states[size_t(i)].type == type) {
                    found = i;
                    return true;
                }
            return false;
        });
        return found;
    }
    void closeState() { state->closeSocket(); }
    void closeFrame() { frame->closeSocket(); }
    void stopListening() { server.close(); }
    int frameHellos() const
    {
        return int(std::count_if(hellos.begin(), hellos.end(),
                                 [](const Hello& hello) { return hello.kind == RTHello::FrameConnection; }));
    }

    std::vector<Hello> hellos;
    std::vector<Received> states;
    std::vector<QByteArray> frames;
    // Proven frame connections closed at once, as a master closes one it does not take.
    int refuseFrames = 0;
    // Connections whose proof did not hold are closed at once, as the session master does;
    // otherwise they stay open and only the refusal tells the slave.
    bool closeRefused = false;
    // A frame connection's reply waits until the slave has said something on its state
    // connection, or for FrameReplyGateMs.
    bool holdFrameReply = false;
    static constexpr int FrameReplyGateMs = 2000;
    // Sent on the state connection as soon as it is taken, as a master does while the
    // others load.
    std::optional<Received> onStateTaken;
    // The state messages that had come when the frame connection was taken.
    QList<int> statesBeforeFrame;

  private:
    void watch(RTTcpSocket* socket)
    {
        auto* watcher = new RTHandshake(socket, Secret, 10000, &server);
        QObject::connect(watcher, &RTHandshake::finished, &server,
                         [this, watcher](RTTcpSocket* s, int kind, quint64 id) {
                             watcher->deleteLater();
                             adopt(s, kind, id);
                         });
    }
    void gateHello(RTTcpSocket* socket)
    {
        if (socket->bytesAvailable() < RTHello::HelloBytes)
            return;
        QObject::disconnect(socket, &QIODevice::readyRead, &server, nullptr);
        const QByteArray hello = socket->peek(RTHello::HelloBytes);
        if (qFromLittleEndian<qint32>(hello.constData() + 8) != RTHello::FrameConnection) {
            watch(socket);
            return;
        }
        const auto opened = std::make_shared<bool>(false);
        const auto open = [this, socket, opened] {
            if (!*opened) {
                *opened = true;
                watch(socket);
            }
        };
        QTimer::singleShot(FrameReplyGateMs, &server, open);
        if (!states.empty())
            open();
        else
            stateGate.push_back(open);
    }
    void adopt(RTTcpSocket* socket, int kind, quint64 id)
    {
        hellos.push_back({kind, id});
        if (kind == RTHello::Refused && closeRefused) {
            socket->closeSocket();
            return;
        }
        if (kind == RTHello::FrameConnection && refused < refuseFrames) {
            ++refused;
            socket->closeSocket();
            return;
        }
        if (kind == RTHello::StateConnection && !state) {
            state = socket;
            QObject::connect(socket, &RTTcpSocket::packetAvailable, &server, [this](const QByteArray& body) {
                const RTStatePacket packet(body);
                states.push_back({packet.type(), packet.values()});
                for (const auto& open : std::exchange(stateGate, {}))
                    open();
            });
            if (onStateTaken)
                send(onStateTaken->type, onStateTaken->values);
        } else if (kind == RTHello::FrameConnection && !frame) {
            for (const Received& received : states)
                statesBeforeFrame.append(received.type);
            frame = socket;
            socket->setMaxFrameLength(RTFramePacket::maxBodyLength(1024, 1024));
            QObject::connect(socket, &RTTcpSocket::packetAvailable, &server,
                             [this](const QByteArray& body) { frames.push_back(body); });
        } else {
            return;
        }
        socket->setReadHold(false);
        socket->onDataAvailable();
    }

    RTServer server;
    RTTcpSocket* state = nullptr;
    RTTcpSocket* frame = nullptr;
    std::vector<RTTcpSocket*> sockets;
    std::vector<std::function<void()>> stateGate;
    int refused = 0;
};

// The slave program, ended when the test is.
// The slave program: the test build when the options ask for one of its faults.
QString slaveProgramFor(const QStringList& options)
{
    for (const char* fault :
         {"--fail-load", "--exit-after-frames", "--stale-generation", "--float", "--bad-band"})
        if (options.contains(QLatin1String(fault)))
            return QStringLiteral(RTSLAVE_FAULTS);
    return QStringLiteral(RTSLAVE);
}

class Slave
{
  public:
    // keepErrors: the error channel is read by the test instead of shown.
    // secret: the one the slave proves itself with (the session's unless given).
    Slave(quint16 port, const QStringList& extra, bool keepErrors = false, const QString& secret = SecretText)
    {
        process.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_RT_SECRET"), secret);
        process.setProcessEnvironment(environment);
        process.start(slaveProgramFor(extra),
                      QStringList{"--host", "127.0.0.1", "--port", QString::number(port), "--id", "5",
                                  "--scene-dir", QStringLiteral(VISTREL_TEST_DATA), "--cores", "2"} +
                          extra);
    }
    ~Slave()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QProcess process;
};

struct FrameSeen {
    RTFrameHeader header;
    qsizetype pixelOffset = 0;
    int passes = 0;
    // The rows the slave's render API rendered for the frame (further header fields).
    int renderedFirst = -1, renderedEnd = -1;
    QByteArray pixels;
};

FrameSeen decode(const QByteArray& body)
{
    FrameSeen seen;
    if (RTFramePacket::readHeader(body, &seen.header, &seen.pixelOffset)) {
        if (seen.pixelOffset >= 29)
            seen.passes = qFromBigEndian<qint32>(body.constData() + 25);
        if (seen.pixelOffset >= 37) {
            seen.renderedFirst = qFromBigEndian<qint32>(body.constData() + 29);
            seen.renderedEnd = qFromBigEndian<qint32>(body.constData() + 33);
        }
        seen.pixels = body.mid(seen.pixelOffset);
    }
    return seen;
}

QMap<QString, QVariant> bandValues(int firstRow, int endRow, int width, int height, int generation)
{
    return {{"x_min", 0},
            {"x_max", width},
            {"y_min", firstRow},
            {"y_max", endRow},
            {"screen_x", uint(width)},
            {"screen_y", uint(height)},
            {"rt_frame_id", generation}};
}

TEST(RTSlaveProgram, HelpPrintsTheUsageAndSucceeds)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        QProcess process;
        process.start(QStringLiteral(RTSLAVE), {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput());
        EXPECT_TRUE(printed.startsWith("usage: vistrel-rtslave --host H")) << printed.toStdString();
        for (const char* named : {"--scene-dir D", "--log-messages FILE", "-h, --help"})
            EXPECT_TRUE(printed.contains(QLatin1String(named))) << named;
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
    }
    // A command line that cannot be used still fails, with the usage on the error channel; the
    // shipped program knows no fault of the test build.
    for (const char* option : {"--turbo", "--fail-load"}) {
        SCOPED_TRACE(option);
        QProcess wrong;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_RT_SECRET"), SecretText);
        wrong.setProcessEnvironment(environment);
        wrong.start(QStringLiteral(RTSLAVE), {"--host", "127.0.0.1", "--port", "9", "--id", "5",
                                              "--scene-dir", ".", QString::fromLatin1(option)});
        ASSERT_TRUE(wrong.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(wrong.exitCode(), 2);
        EXPECT_TRUE(wrong.readAllStandardOutput().isEmpty());
        const QByteArray errors = wrong.readAllStandardError();
        EXPECT_TRUE(errors.contains("usage: vistrel-rtslave")) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QByteArray(option).mid(2))) << errors.toStdString();
    }
}

TEST(RTSlaveProgram, OpensStateThenFrameWithOneIdAndReportsCoresThenFrameRate)
{
    TestMaster master;
    Slave slave(master.port(), {"--fps", "12.5"});
    ASSERT_TRUE(master.connected());
    ASSERT_EQ(master.hellos.size(), 2u);
    EXPECT_EQ(master.hellos[0].kind, int(RTHello::StateConnection));
    EXPECT_EQ(master.hellos[1].kind, int(RTHello::FrameConnection));
    EXPECT_EQ(master.hellos[0].id, 5u);
    EXPECT_EQ(master.hellos[1].id, 5u);
    const int rate = master.waitForState(RTStatePacket::FrameRate);
    ASSERT_GE(rate, 1);
    EXPECT_EQ(master.states[0].type, int(RTStatePacket::Cores));
    EXPECT_EQ(master.states[0].values.value("cores").toInt(), 2);
    EXPECT_EQ(master.states[0].values.value("refresh_balance"), QVariant(false));
    EXPECT_EQ(master.states[size_t(rate)].values.value("fps").toFloat(), 12.5f);
    // The report comes again every second.
    EXPECT_GE(master.waitForState(RTStatePacket::FrameRate, rate + 1), rate + 1);
}

TEST(RTSlaveProgram, LoadsOnlySceneFilesOfItsFolder)
{
    struct Case {
        const char* name;
        QString fileName;
        QStringList options;
        bool loads;
        QList<int> answers; // every state message but the frame-rate reports
    };
    const Case cases[] = {
        {"a scene of the folder", "cube.bip", {}, true, {11, 12, 13}},
        {"a folder part", "../x.bip", {}, false, {11, 14}},
        {"a name that leaves the folder", "..", {}, false, {11, 14}},
        {"a scene that is not there", "nothere.bip", {}, false, {11, 12, 14}},
        {"a slave told to fail", "cube.bip", {"--fail-load"}, false, {11, 12, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMaster master;
        Slave slave(master.port(), c.options);
        ASSERT_TRUE(master.connected());
        master.send(RTStatePacket::LoadScene, {{"filename", c.fileName}});
        const int answer = master.waitForState(c.loads ? RTStatePacket::Loaded : RTStatePacket::Error);
        ASSERT_GE(answer, 0);
        QList<int> types;
        for (const Received& received : master.states)
            if (received.type != RTStatePacket::FrameRate)
                types.append(received.type);
        EXPECT_EQ(types, c.answers);
        if (!c.loads) {
            EXPECT_FALSE(master.states[size_t(answer)].values.value("code").toString().isEmpty());
            EXPECT_FALSE(master.states[size_t(answer)].values.value("error").toString().isEmpty());
        }
    }
}

TEST(RTSlaveProgram, EndsQuietlyWhenTheMasterEndsTheSession)
{
    for (const bool wholeSession : {false, true}) {
        SCOPED_TRACE(wholeSession ? "both connections, the frame connection first, and the port"
                                  : "the state connection");
        TestMaster master;
        Slave slave(master.port(), {}, true);
        ASSERT_TRUE(master.connected());
        if (wholeSession) {
            master.closeFrame();
            master.stopListening();
        }
        master.closeState();
        ASSERT_TRUE(slave.process.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(slave.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(slave.process.exitCode(), 0);
        // The engine's banner may be there, no complaint about a connection.
        const QString errors = QString::fromLocal8Bit(slave.process.readAllStandardError());
        EXPECT_FALSE(errors.contains("connection", Qt::CaseInsensitive)) << errors.toStdString();
    }
}

// A slave that cannot join fails (status 1) and says why, naming the master it tried, never
// the secret.
TEST(RTSlaveProgram, FailsNamingTheMasterWhenItIsRefusedOrCannotReachIt)
{
    const QString otherSecret = QString(64, QLatin1Char('7'));
    struct Case {
        const char* name;
        bool listening;
        bool closeRefused;
        const char* printed;
    };
    const Case cases[] = {
        {"a secret that is not the session's, the connection left open", true, false,
         "refused this slave: its proof of the session's secret did not hold"},
        {"a secret that is not the session's, the connection closed", true, true,
         "refused this slave: its proof of the session's secret did not hold"},
        {"nobody listening on the port", false, false, "Could not reach the master at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto master = std::make_unique<TestMaster>();
        master->closeRefused = c.closeRefused;
        const quint16 port = master->port();
        if (!c.listening)
            master.reset();
        Slave slave(port, {}, true, otherSecret);
        ASSERT_TRUE(waitUntil([&] { return slave.process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(slave.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(slave.process.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(slave.process.readAllStandardError());
        EXPECT_TRUE(errors.contains(QLatin1String(c.printed))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(otherSecret, Qt::CaseInsensitive)) << errors.toStdString();
        // The shipped program takes its command line without a word from the parser, and
        // announces the version of this build, as every program of it does.
        EXPECT_FALSE(errors.contains(QLatin1String("QCommandLineParser"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String("Vistrel [64 bit] v" VISTREL_PROJECT_VERSION)))
            << errors.toStdString();
        if (master) {
            ASSERT_FALSE(master->hellos.empty());
            EXPECT_EQ(master->hellos.front().kind, int(RTHello::Refused));
        }
    }
}

// Renders cube.bip at 64 x 48 in this process until the frame of `passes` passes.
QByteArray renderInProcess(int passes)
{
    tvkRT_api* api = tvkRT_create_api();
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    parm.thread_count = 2;
    QByteArray frame;
    if (api->init(&parm) == 0 && api->load_scene(VISTREL_TEST_DATA "/cube.bip") == 0 &&
        api->setup_scene(true) == 0) {
        api->set_pass_limit(passes);
        api->set_resolution(64, 48);
        if (api->start_rendering() == 1) {
            waitUntil([&] {
                const unsigned char* bytes = api->get_frame(true);
                const tvkRT_frame_size size = api->held_frame_size();
                if (!bytes || size.passes != passes || size.width != 64 || size.height != 48)
                    return false;
                frame = QByteArray(reinterpret_cast<const char*>(bytes), 64 * 48 * size.channels);
                return true;
            });
            api->stop_rendering();
        }
    }
    tvkRT_free_api(api);
    return frame;
}

void saveArtifact(const QByteArray& rgb, int width, int rows, const QString& name)
{
    QDir().mkpath(QStringLiteral(RTSLAVE_ARTIFACTS));
    QImage image(reinterpret_cast<const uchar*>(rgb.constData()), width, rows, width * 3,
                 QImage::Format_RGB888);
    image.save(QDir(QStringLiteral(RTSLAVE_ARTIFACTS)).filePath(name));
}

// A band of full resolution, not a preview.
bool wholeBand(const FrameSeen& seen)
{
    return seen.pixels.size() ==
           qsizetype(seen.header.width) * (seen.header.endRow - seen.header.firstRow) * 3;
}

// Waits for the whole band of `passes` passes of the generation; checks every such band of that
// generation on the way (from index `from` of the master's frames).
FrameSeen finalFrame(TestMaster& master, size_t from, int generation, int passes)
{
    FrameSeen last;
    const bool done = waitUntil([&] {
        for (; from < master.frames.size(); ++from) {
            const FrameSeen seen = decode(master.frames[from]);
            if (seen.header.generation == generation && wholeBand(seen))
                last = seen;
            if (last.passes == passes)
                return true;
        }
        return false;
    });
    EXPECT_TRUE(done) << master.frames.size() << " frames, the last of " << last.passes << " passes";
    return last;
}

// How many bytes of the band differ from rows firstRow on of the reference, and by how much
// at most.
std::pair<int, int> differences(const QByteArray& band, const QByteArray& reference, int firstRow)
{
    int differing = 0, largest = 0;
    for (qsizetype i = 0; i < band.size(); ++i) {
        const int difference = qAbs(int(uchar(band[i])) - int(uchar(reference[firstRow * 64 * 3 + i])));
        differing += difference != 0;
        largest = qMax(largest, difference);
    }
    return {differing, largest};
}

TEST(RTSlaveProgram, FailsWithTheReasonWhenTheMasterEndsTheSessionAfterItsSceneDidNotLoad)
{
    struct Case {
        const char* name;
        QStringList scenes; // named one after the other, each answered before the next
        QStringList options;
        int exitCode;
        const char* printed; // on the error channel; null: nothing about the scene
    };
    const Case cases[] = {
        {"a scene that is not there", {"nothere.bip"}, {}, 1, "nothere.bip\" is not in the scene folder"},
        {"a scene that fails to load",
         {"cube.bip"},
         {"--fail-load"},
         1,
         "Failed reading input file \"cube.bip\""},
        {"a failed load, then one that loads", {"nothere.bip", "cube.bip"}, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMaster master;
        Slave slave(master.port(), c.options, true);
        ASSERT_TRUE(master.connected());
        int answered = 0;
        for (const QString& scene : c.scenes) {
            master.send(RTStatePacket::LoadScene, {{"filename", scene}});
            // Its answer: loaded or an error.
            ASSERT_TRUE(waitUntil([&] {
                for (int i = answered; i < int(master.states.size()); ++i) {
                    const int type = master.states[size_t(i)].type;
                    if (type == RTStatePacket::Error || type == RTStatePacket::Loaded) {
                        answered = i + 1;
                        return true;
                    }
                }
                return false;
            }));
        }
        EXPECT_EQ(master.states[size_t(answered - 1)].type,
                  c.exitCode == 0 ? int(RTStatePacket::Loaded) : int(RTStatePacket::Error));
        // The master drops the slave, as it does one whose scene did not load.
        master.closeState();
        ASSERT_TRUE(slave.process.waitForFinished(TestWaits::kProgramEndMs));
        EXPECT_EQ(slave.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(slave.process.exitCode(), c.exitCode);
        const QString errors = QString::fromLocal8Bit(slave.process.readAllStandardError());
        if (c.printed) {
            EXPECT_TRUE(errors.contains("could not be loaded")) << errors.toStdString();
            EXPECT_TRUE(errors.contains(QLatin1String(c.printed))) << errors.toStdString();
        } else {
            EXPECT_FALSE(errors.contains("scene", Qt::CaseInsensitive)) << errors.toStdString();
        }
    }
}

TEST(RTSlaveProgram, RendersItsBandForTheGenerationItWasGiven)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString log = scratch.filePath("messages.txt");
    TestMaster master;
    Slave slave(master.port(), {"--passes", "8", "--log-messages", log});
    ASSERT_TRUE(master.connected());
    master.send(RTStatePacket::LoadScene, {{"filename", "cube.bip"}});
    ASSERT_GE(master.waitForState(RTStatePacket::Loaded), 0);
    master.send(RTStatePacket::SetBand, bandValues(0, 16, 64, 48, 3));
    master.send(RTStatePacket::StartRendering, {{"rt_frame_id", 3u}});
    const FrameSeen first = finalFrame(master, 0, 3, 8);
    ASSERT_EQ(first.passes, 8);
    for (const QByteArray& body : master.frames) {
        const FrameSeen seen = decode(body);
        EXPECT_EQ(seen.header.width, 64);
        EXPECT_EQ(seen.header.firstRow, 0);
        EXPECT_EQ(seen.header.endRow, 16);
        EXPECT_EQ(seen.header.dataType, RTFrameHeader::Rgb8);
        EXPECT_EQ(seen.header.generation, 3);
        EXPECT_EQ(seen.pixels.size(), 3072);
        // The render API rendered these rows and no others.
        EXPECT_EQ(seen.renderedFirst, 0);
        EXPECT_EQ(seen.renderedEnd, 16);
    }
    // The cube stands in front of the background: the band is no flat fill.
    EXPECT_NE(first.pixels.count(first.pixels.at(0)), first.pixels.size());
    saveArtifact(first.pixels, 64, 16, QStringLiteral("rtslave-band.png"));

    // A new band of the same image size, once refining has stopped: the image starts over
    // and the new rows come with the new generation.
    const size_t before = master.frames.size();
    master.send(RTStatePacket::SetBand, bandValues(16, 32, 64, 48, 4));
    const FrameSeen second = finalFrame(master, before, 4, 8);
    ASSERT_EQ(second.passes, 8);
    EXPECT_EQ(second.header.firstRow, 16);
    EXPECT_EQ(second.header.endRow, 32);
    EXPECT_EQ(second.renderedFirst, 16);
    EXPECT_EQ(second.renderedEnd, 32);

    // A band off the image's 4 x 4 cells is rendered over whole cells and sent as asked.
    const size_t third = master.frames.size();
    master.send(RTStatePacket::SetBand, bandValues(18, 29, 64, 48, 5));
    const FrameSeen odd = finalFrame(master, third, 5, 8);
    ASSERT_EQ(odd.passes, 8);
    EXPECT_EQ(odd.header.firstRow, 18);
    EXPECT_EQ(odd.header.endRow, 29);
    EXPECT_EQ(odd.renderedFirst, 16);
    EXPECT_EQ(odd.renderedEnd, 32);
    EXPECT_EQ(odd.pixels.size(), 11 * 64 * 3);

    // Every message the slave took, with its values in key order.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"1 filename=cube.bip",
                           "2 rt_frame_id=3 screen_x=64 screen_y=48 x_max=64 x_min=0 y_max=16 y_min=0",
                           "5 rt_frame_id=3",
                           "2 rt_frame_id=4 screen_x=64 screen_y=48 x_max=64 x_min=0 y_max=32 y_min=16",
                           "2 rt_frame_id=5 screen_x=64 screen_y=48 x_max=64 x_min=0 y_max=29 y_min=18"}));

    // The same view rendered here, to the same pass, gives the same rows.
    const QByteArray reference = renderInProcess(8);
    ASSERT_EQ(reference.size(), 64 * 48 * 3);
    saveArtifact(reference, 64, 48, QStringLiteral("rtslave-reference.png"));
    const auto [firstDiffering, firstLargest] = differences(first.pixels, reference, 0);
    EXPECT_EQ(firstDiffering, 0) << "largest difference " << firstLargest;
    const auto [secondDiffering, secondLargest] = differences(second.pixels, reference, 16);
    EXPECT_EQ(secondDiffering, 0) << "largest difference " << secondLargest;
    const auto [oddDiffering, oddLargest] = differences(odd.pixels, reference, 18);
    EXPECT_EQ(oddDiffering, 0) << "largest difference " << oddLargest;
}

TEST(RTSlaveProgram, FaultsTheMastersTestsAskFor)
{
    struct Case {
        const char* option;
        std::function<bool(const FrameSeen&)> shows;
    };
    const Case cases[] = {
        {"--stale-generation", [](const FrameSeen& f) { return f.header.generation == 2; }},
        {"--float", [](const FrameSeen& f) { return f.header.dataType == RTFrameHeader::Float; }},
        {"--bad-band", [](const FrameSeen& f) { return f.header.endRow > 48 && f.header.firstRow == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        TestMaster master;
        Slave slave(master.port(), {"--passes", "2", c.option});
        ASSERT_TRUE(master.connected());
        master.send(RTStatePacket::LoadScene, {{"filename", "cube.bip"}});
        ASSERT_GE(master.waitForState(RTStatePacket::Loaded), 0);
        master.send(RTStatePacket::SetBand, bandValues(0, 16, 64, 48, 3));
        master.send(RTStatePacket::StartRendering, {{"rt_frame_id", 3u}});
        ASSERT_TRUE(waitUntil([&] { return !master.frames.empty(); }));
        EXPECT_TRUE(c.shows(decode(master.frames.front())));
    }

    // A slave that ends after two frames.
    TestMaster master;
    Slave slave(master.port(), {"--exit-after-frames", "2"});
    ASSERT_TRUE(master.connected());
    master.send(RTStatePacket::LoadScene, {{"filename", "cube.bip"}});
    ASSERT_GE(master.waitForState(RTStatePacket::Loaded), 0);
    master.send(RTStatePacket::SetBand, bandValues(0, 16, 64, 48, 3));
    master.send(RTStatePacket::StartRendering, {{"rt_frame_id", 3u}});
    // The master's event loop runs meanwhile: its band and start go out, the frames come in.
    ASSERT_TRUE(waitUntil([&] { return slave.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(slave.process.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return master.frames.size() >= 2; }));
    EXPECT_EQ(master.frames.size(), 2u);
}

TEST(RTSlaveProgram, APreviewComesFirstAfterAChange)
{
    // With a hundred passes the slave as a rule first polls an image still refining; with two,
    // refining has as a rule stopped by then, and the whole band must follow its preview. (A
    // pass takes well under a millisecond here, but far longer on a loaded machine.)
    for (const char* passes : {"100", "2"}) {
        SCOPED_TRACE(passes);
        TestMaster master;
        Slave slave(master.port(), {"--passes", passes, "--preview"});
        ASSERT_TRUE(master.connected());
        master.send(RTStatePacket::LoadScene, {{"filename", "cube.bip"}});
        ASSERT_GE(master.waitForState(RTStatePacket::Loaded), 0);
        master.send(RTStatePacket::SetBand, bandValues(0, 16, 64, 48, 1));
        master.send(RTStatePacket::StartRendering, {{"rt_frame_id", 1u}});
        const FrameSeen last = finalFrame(master, 0, 1, QByteArray(passes).toInt());
        ASSERT_GE(master.frames.size(), 2u);
        // 16 preview pixels a row, 4 preview rows.
        EXPECT_EQ(decode(master.frames.front()).pixels.size(), 16 * 4 * 3);
        EXPECT_EQ(last.pixels.size(), 3072);
    }
}

TEST(RTSlaveProgram, TakesNoMessageBeforeItsFrameConnectionIsAnswered)
{
    // The master asks for the scene as soon as it takes the state connection; loading blocks
    // the slave, and a frame connection whose proof waits for it is closed by the master. Here
    // the frame connection's reply waits until the slave answers on the state connection.
    TestMaster master;
    master.holdFrameReply = true;
    master.onStateTaken = Received{RTStatePacket::LoadScene, {{"filename", "cube.bip"}}};
    Slave slave(master.port(), {});
    ASSERT_TRUE(master.connected());
    // Its cores may be read before the proof (they follow it at once), its answers to the
    // scene may not.
    EXPECT_FALSE(master.statesBeforeFrame.contains(RTStatePacket::Loading));
    EXPECT_FALSE(master.statesBeforeFrame.contains(RTStatePacket::Loaded));
    EXPECT_EQ(master.states.front().type, int(RTStatePacket::Cores));
    // The message waited, and is taken now.
    EXPECT_GE(master.waitForState(RTStatePacket::Loaded), 1);
}

TEST(RTSlaveProgram, OpensTheFrameConnectionAgainWhenTheMasterClosesIt)
{
    TestMaster master;
    master.refuseFrames = 2;
    Slave slave(master.port(), {"--passes", "2"});
    ASSERT_TRUE(master.connected());
    EXPECT_EQ(master.frameHellos(), 3);
    for (const TestMaster::Hello& hello : master.hellos)
        EXPECT_EQ(hello.id, 5u);
    // Its frames come on the connection the master took.
    master.send(RTStatePacket::LoadScene, {{"filename", "cube.bip"}});
    ASSERT_GE(master.waitForState(RTStatePacket::Loaded), 0);
    master.send(RTStatePacket::SetBand, bandValues(0, 16, 64, 48, 3));
    master.send(RTStatePacket::StartRendering, {{"rt_frame_id", 3u}});
    const FrameSeen last = finalFrame(master, 0, 3, 2);
    EXPECT_EQ(last.header.firstRow, 0);
    EXPECT_EQ(last.header.endRow, 16);
}

TEST(RTSlaveProgram, GivesUpWithAReasonWhenTheMasterKeepsClosingTheFrameConnection)
{
    TestMaster master;
    master.refuseFrames = 1000;
    Slave slave(master.port(), {}, true);
    ASSERT_TRUE(waitUntil([&] { return slave.process.state() == QProcess::NotRunning; }))
        << master.frameHellos() << " frame connections, the slave still runs";
    EXPECT_EQ(slave.process.exitCode(), 1);
    EXPECT_EQ(master.frameHellos(), 4);
    const QString printed = QString::fromLocal8Bit(slave.process.readAllStandardError());
    EXPECT_TRUE(printed.contains("closed the frame connection 4 times")) << printed.toStdString();
}

} // namespace
