// The query server against a fake daemon and a client, both QTcp peers in this process, with a
// scratch settings home and a host whose answers are known.
#include "fuzz/VFuzzSupport.h"
#include "fuzz/VFuzzQueryServer.h"
#include "VImportHost.h"
#include "ReservedPort.h"
#include "capture_sink.h"
#include "VQueryServer.h"
#include "tvkImport_manager.h"
#include "VLiveLinkListenerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace
{

// Runs the event loop until the condition holds or the limit (10 s) passed.
bool waitFor(const std::function<bool()>& condition, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Whether a socket listens on the loopback port now, as the kernel lists its TCP sockets (a
// connect would start a stream on the link).
bool listensOn(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QByteArray(":") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    table.readLine(); // the heading
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local address, remote address, state (0A: listening)
        if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "0A")
            return true;
    }
    return false;
}

// A host whose answers the tests know by heart.
class KnownHost : public VImportHost
{
  public:
    tvkRT_api* importApi() override { return nullptr; }
    void activateCamera(const char*) override {}
    void fitCameraToBox(const double*, const double*) override {}
    tvkGroup* activeSceneSetGroup() override { return nullptr; }
    bool queryCamera(double* position, double* direction, double* up) override
    {
        const double p[3] = {1.5, -2, 3e-7}, d[3] = {0, 0, 1}, u[3] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            position[i] = p[i];
            direction[i] = d[i];
            up[i] = u[i];
        }
        return true;
    }
    std::vector<VQueryNode> querySceneNodes() override { return nodes; }
    bool writeMaterialInfo(qint64 id, QXmlStreamWriter& writer) override
    {
        askedIds.push_back(id);
        if (id != 0)
            return false;
        writer.writeTextElement(QStringLiteral("name"), QStringLiteral("Zero"));
        return true;
    }
    // Called on the server's worker thread.
    bool renderMaterialPreview(qint64 id, int size, QByteArray& rgba) override
    {
        ++renderings;
        if (id != 7)
            return false;
        rgba.resize(size * size * 4);
        for (int i = 0; i < rgba.size(); ++i)
            rgba[i] = char(i % 253);
        return true;
    }
    std::vector<VQueryNode> nodes;
    std::vector<qint64> askedIds;
    std::atomic<int> renderings{0};
};

// A host whose previews wait inside the rendering until the test opens the gate or the server
// asks them to stop (then they render nothing). The bound only keeps a broken server from
// hanging the test: nothing waits on it when all goes well.
class GatedHost : public KnownHost
{
  public:
    bool renderMaterialPreview(qint64 id, int size, QByteArray& rgba) override
    {
        std::unique_lock lock(mutex);
        // A stop request is for the preview that renders when it comes.
        stopped = false;
        renderThreads.push_back(QThread::currentThread());
        ++entered;
        changed.notify_all();
        const bool released =
            changed.wait_for(lock, std::chrono::minutes(2), [this] { return open || stopped; });
        ++left;
        if (!released || stopped)
            return false;
        lock.unlock();
        return KnownHost::renderMaterialPreview(id, size, rgba);
    }
    void stopMaterialPreview() override
    {
        std::lock_guard lock(mutex);
        stopped = true;
        ++stops;
        changed.notify_all();
    }
    void openGate()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    int enteredCount()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
    int leftCount()
    {
        std::lock_guard lock(mutex);
        return left;
    }
    int stopCount()
    {
        std::lock_guard lock(mutex);
        return stops;
    }
    std::vector<QThread*> threads()
    {
        std::lock_guard lock(mutex);
        return renderThreads;
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false, stopped = false;
    int entered = 0, left = 0, stops = 0;
    std::vector<QThread*> renderThreads;
};

VQueryNode node(const char* name, int type, int material = -1, std::vector<VQueryNode> children = {},
                bool shown = true)
{
    VQueryNode n;
    n.name = name;
    n.type = type;
    n.materialId = material;
    n.children = std::move(children);
    n.shown = shown;
    return n;
}

// The answer's XML without the whitespace between elements.
QString compact(const QByteArray& xml)
{
    return QString::fromUtf8(xml)
        .replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"))
        .trimmed();
}

class QueryServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        application = std::make_unique<QCoreApplication>(argc, argv);
        server.setHost(&host);
        // No daemon program in this folder.
        server.setDaemonFolder(home.path());
    }
    void TearDown() override
    {
        server.stop();
        application.reset();
    }
    void useDaemonPort(quint16 port)
    {
        QSettings(QStringLiteral("Tarvik"), QStringLiteral("Vistrel Daemon")).setValue("daemon port", port);
    }

    // One request frame; the answers the server sends back are collected in answers.
    void ask(QTcpSocket& client, const QByteArray& body)
    {
        const qint32 n = qToLittleEndian(qint32(body.size()));
        client.write(reinterpret_cast<const char*>(&n), 4);
        client.write(body);
        client.flush();
    }
    std::vector<QByteArray> answers(QTcpSocket& client, size_t count)
    {
        std::vector<QByteArray> out;
        QByteArray buffer;
        waitFor([&] {
            buffer.append(client.readAll());
            while (buffer.size() >= 4) {
                const qint32 n = qFromLittleEndian<qint32>(buffer.constData());
                if (buffer.size() < 4 + n)
                    break;
                out.push_back(buffer.mid(4, n));
                buffer.remove(0, 4 + n);
            }
            return out.size() >= count;
        });
        return out;
    }
    void connectClient(QTcpSocket& client)
    {
        client.connectToHost(QStringLiteral("127.0.0.1"), server.queryPort());
        ASSERT_TRUE(client.waitForConnected(5000));
    }

    QTemporaryDir home;
    int argc = 1;
    char name[16] = "query_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    KnownHost host;
    VQueryServer server;
};

// The fake daemon: takes connections, keeps what each sends.
struct FakeDaemon {
    explicit FakeDaemon(QByteArray answer) : reply(std::move(answer))
    {
        listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = listener.nextPendingConnection()) {
                const size_t index = received.size();
                received.emplace_back();
                sockets.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, index] {
                    received[index].append(s->readAll());
                    if (received[index].size() >= 17 && !answered.count(index)) {
                        answered.insert({index, true});
                        s->write(reply);
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, [this] { ++disconnects; });
            }
        });
    }
    // The instance frames that followed the hello on connection i.
    std::vector<QByteArray> frames(size_t i) const
    {
        std::vector<QByteArray> out;
        QByteArray rest = received[i].mid(17);
        while (rest.size() >= 9 && rest.startsWith("VISD1")) {
            const qint32 n = qFromLittleEndian<qint32>(rest.constData() + 5);
            if (rest.size() < 9 + n)
                break;
            out.push_back(rest.mid(9, n));
            rest.remove(0, 9 + n);
        }
        return out;
    }
    QTcpServer listener;
    QByteArray reply;
    std::vector<QByteArray> received;
    std::vector<QTcpSocket*> sockets;
    std::map<size_t, bool> answered;
    int disconnects = 0;
};

std::map<QString, QString> instanceFields(const QByteArray& xml)
{
    std::map<QString, QString> fields;
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    EXPECT_EQ(reader.name(), QStringLiteral("vistrel_instance"));
    while (reader.readNextStartElement())
        fields[reader.name().toString()] = reader.readElementText();
    return fields;
}

TEST_F(QueryServerTest, TheDaemonGetsOneHelloThenTheInstanceFrame)
{
    FakeDaemon daemon("VISTREL-DAEMON-01ACK");
    useDaemonPort(daemon.listener.serverPort());
    server.setLiveLinkPort(4000);
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor([&] { return daemon.received.size() == 1 && daemon.frames(0).size() == 1; }));
    EXPECT_EQ(daemon.received[0].left(17), QByteArray("VISTREL-DAEMON-01"));
    const QByteArray xml = daemon.frames(0).front();
    // Compact: no declaration, no line breaks.
    EXPECT_TRUE(xml.startsWith("<vistrel_instance><title"));
    EXPECT_FALSE(xml.contains('\n'));
    const std::map<QString, QString> expected = {
        {"title", ""},
        {"version_major", "5"},
        {"version_minor", "0"},
        {"version_build", "80"},
        {"process_id", QString::number(::getpid())},
        {"livelink_port", "4000"},
        {"query_port", QString::number(server.queryPort())},
    };
    EXPECT_EQ(instanceFields(xml), expected);
    EXPECT_NE(server.queryPort(), 0);

    // A new title is announced at once; the same title again is not.
    server.setTitle(QStringLiteral("Scene A"));
    server.setTitle(QStringLiteral("Scene A"));
    server.setTitle(QStringLiteral("Scene B"));
    ASSERT_TRUE(waitFor([&] { return daemon.frames(0).size() == 3; }));
    EXPECT_EQ(instanceFields(daemon.frames(0)[1])["title"], QStringLiteral("Scene A"));
    EXPECT_EQ(instanceFields(daemon.frames(0)[2])["title"], QStringLiteral("Scene B"));
}

TEST_F(QueryServerTest, AWrongHelloAnswerDisconnectsAndTheServerComesBack)
{
    FakeDaemon daemon("SOMETHING-ELSE-20BY");
    daemon.reply.append('!');
    useDaemonPort(daemon.listener.serverPort());
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor([&] { return daemon.received.size() >= 2; }));
    EXPECT_GE(daemon.disconnects, 1);
    EXPECT_FALSE(server.daemonHandshakeDone());
    // Every attempt sent a hello and no instance frame.
    for (const QByteArray& bytes : daemon.received) {
        if (!bytes.isEmpty()) {
            EXPECT_EQ(bytes, QByteArray("VISTREL-DAEMON-01"));
        }
    }
}

// A daemon that keeps sending after its answer: every byte is read and dropped as it comes,
// the link never holds more than its small read limit, and it stays usable.
TEST_F(QueryServerTest, DataTheDaemonWasNotAskedForIsDroppedAsItComes)
{
    constexpr qint64 junk = 8 * 1024 * 1024;
    FakeDaemon daemon(QByteArray("VISTREL-DAEMON-01ACK") + QByteArray(4096, 'x'));
    useDaemonPort(daemon.listener.serverPort());
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor([&] { return !daemon.sockets.empty() && server.daemonHandshakeDone(); }));
    QTcpSocket* pushing = daemon.sockets.front();
    qint64 pushed = 4096;
    qint64 mostHeld = 0;
    const QByteArray block(1024 * 1024, 'y');
    // Written a block at a time, as fast as the link takes it.
    ASSERT_TRUE(waitFor(
        [&] {
            mostHeld = std::max(mostHeld, server.daemonBufferedBytes());
            if (pushing->bytesToWrite() < qint64(block.size()) && pushed < junk + 4096) {
                pushing->write(block);
                pushed += block.size();
            }
            return server.daemonBytesIgnored() == junk + 4096;
        },
        60000))
        << server.daemonBytesIgnored() << " of " << junk + 4096 << " bytes taken";
    EXPECT_LE(mostHeld, VQueryServer::DaemonReadLimit);
    // The link still carries the announcements.
    server.setTitle(QStringLiteral("After the noise"));
    ASSERT_TRUE(waitFor([&] { return daemon.frames(0).size() == 2; }));
    EXPECT_EQ(instanceFields(daemon.frames(0)[1])["title"], QStringLiteral("After the noise"));
}

TEST_F(QueryServerTest, ARestartAnnouncesTheNewQueryPortAndTheLinkSwitchedOff)
{
    FakeDaemon daemon("VISTREL-DAEMON-01ACK");
    useDaemonPort(daemon.listener.serverPort());
    server.setLiveLinkPort(4000);
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor([&] { return daemon.received.size() == 1 && daemon.frames(0).size() == 1; }));
    server.setLiveLinkPort(-1);
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor([&] { return daemon.received.size() == 2 && daemon.frames(1).size() == 1; }));
    const auto fields = instanceFields(daemon.frames(1).front());
    EXPECT_EQ(fields.at("livelink_port"), QStringLiteral("-1"));
    EXPECT_EQ(fields.at("query_port"), QString::number(server.queryPort()));
}

// Every Qt message of the process while an instance of this collector lives.
class QtMessages
{
  public:
    QtMessages() { previous = qInstallMessageHandler(&QtMessages::keep); }
    ~QtMessages() { qInstallMessageHandler(previous); }
    static QStringList& texts()
    {
        static QStringList kept;
        return kept;
    }

  private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) { texts() << text; }
    QtMessageHandler previous = nullptr;
};

// An installation without the daemon program (this one builds none): the refused connection
// is noted once, and the log names no program to start.
TEST_F(QueryServerTest, WithoutTheDaemonProgramNothingIsStartedOrNamed)
{
    // Bound but never listening: the connection is refused, and no other socket can take it.
    const ReservedPort closed;
    ASSERT_GT(closed.port(), 0);
    useDaemonPort(quint16(closed.port()));
    QtMessages messages;
    QtMessages::texts().clear();
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor([&] { return QtMessages::texts().join('\n').contains("not announced"); }))
        << QtMessages::texts().join('\n').toStdString();
    for (const QString& text : QtMessages::texts()) {
        EXPECT_FALSE(text.contains("vistrel_daemon")) << text.toStdString();
        EXPECT_FALSE(text.contains("start", Qt::CaseInsensitive)) << text.toStdString();
    }
}

TEST_F(QueryServerTest, TheQueryServerListensOnTheLoopbackOnly)
{
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    // Another local address of the machine (127.0.0.2 is not the listening 127.0.0.1) is refused.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.queryPort());
    inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
    EXPECT_NE(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(other);
}

TEST_F(QueryServerTest, ClientsGetTheCameraTheObjectsAndTheMaterials)
{
    host.nodes = {node("Assembly", 1, -1, {node("A", 2, 3), node("B", 2, -1)}),
                  node("Solo", 1, -1, {node("C", 2, 5)}), node("Hidden", 2, 9, {}, false)};
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    QTcpSocket client;
    connectClient(client);

    ask(client, "<get_active_camera/>");
    std::vector<QByteArray> got = answers(client, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(compact(got[0]),
              QStringLiteral("<camera><position x=\"1.5\" y=\"-2\" z=\"3e-07\"/>"
                             "<direction x=\"0\" y=\"0\" z=\"1\"/><up x=\"0\" y=\"1\" z=\"0\"/></camera>"));
    // Indented, one element a line.
    EXPECT_TRUE(got[0].contains("\n    <position"));

    ask(client, "<wrap><get_object_list/></wrap>");
    got = answers(client, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], QByteArray("Unknown command: wrap"));
    EXPECT_EQ(compact(got[1]),
              QStringLiteral("<objects><group name=\"Assembly\"><group><object name=\"A\" "
                             "material_id=\"3\"/><object name=\"B\"/></group></group>"
                             "<group name=\"Solo\"><object name=\"C\" material_id=\"5\"/></group>"
                             "</objects>"));

    ask(client, "<get_material_info id=\"abc\"/>");
    got = answers(client, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(host.askedIds, std::vector<qint64>{0});
    EXPECT_EQ(compact(got[0]), QStringLiteral("<material_info><name>Zero</name></material_info>"));

    // A second root element is an XML error: the camera after it goes unanswered, and the
    // client hears why.
    ask(client, "<get_material_info id=\"12\"/><get_active_camera/>");
    ask(client, "<get_material_info/>");
    got = answers(client, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(compact(got[0]),
              QStringLiteral("<material_info><error>Could not find material_id: 12</error></material_info>"));
    EXPECT_EQ(got[1], QByteArray("Malformed request: Extra content at end of document."));
    EXPECT_EQ(got[2], QByteArray("<get_material_info/> is missing the id attribute"));
}

TEST_F(QueryServerTest, MaterialRenderingsAreBase64OfSizeSquaredPixels)
{
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    QTcpSocket client;
    connectClient(client);
    ask(client, "<get_material_rendering id=\"7\" size=\"64\"/>");
    std::vector<QByteArray> got = answers(client, 1);
    ASSERT_EQ(got.size(), 1u);
    QXmlStreamReader reader(got[0]);
    ASSERT_TRUE(reader.readNextStartElement());
    EXPECT_EQ(reader.name(), QStringLiteral("image_data"));
    const QByteArray pixels = QByteArray::fromBase64(reader.readElementText().toLatin1());
    ASSERT_EQ(pixels.size(), 16384);
    for (int i = 0; i < pixels.size(); i += 997)
        EXPECT_EQ(pixels[i], char(i % 253)) << i;

    struct Case {
        QByteArray request;
        QString answer;
    };
    const Case cases[] = {
        {"<get_material_rendering id=\"8\" size=\"4\"/>",
         "<image_data><error>Could not find material: 8</error></image_data>"},
        {"<get_material_rendering id=\"7\" size=\"0\"/>", "The rendering size must lie between 1 and 1024"},
        {"<get_material_rendering id=\"7\" size=\"1025\"/>",
         "The rendering size must lie between 1 and 1024"},
        {"<get_material_rendering id=\"7\"/>",
         "<get_material_rendering/> is missing the id or the size attribute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        ask(client, c.request);
        got = answers(client, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(compact(got[0]), c.answer);
    }
}

TEST_F(QueryServerTest, RequestsArriveInPiecesOrTogetherAndOversizedOnesAreRefused)
{
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    QTcpSocket client;
    connectClient(client);
    // One frame in two writes, the second after the server has seen the first.
    const QByteArray body = "<get_material_info id=\"0\"/>";
    const qint32 n = qToLittleEndian(qint32(body.size()));
    client.write(reinterpret_cast<const char*>(&n), 4);
    client.write(body.left(10));
    client.flush();
    EXPECT_TRUE(answers(client, 1).empty());
    client.write(body.mid(10));
    // Then two frames in one write.
    QByteArray two;
    for (int i = 0; i < 2; ++i) {
        two.append(reinterpret_cast<const char*>(&n), 4);
        two.append(body);
    }
    client.write(two);
    client.flush();
    const std::vector<QByteArray> got = answers(client, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(host.askedIds, (std::vector<qint64>{0, 0, 0}));

    const qint32 huge = qToLittleEndian(qint32(2 * 1024 * 1024));
    client.write(reinterpret_cast<const char*>(&huge), 4);
    client.flush();
    const std::vector<QByteArray> refused = answers(client, 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], QByteArray("Request too large"));
    EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

// A request is outside input: one that breaks off is answered with the reason, and one with
// more commands than a request may hold is refused whole, none of them carried out.
TEST_F(QueryServerTest, MalformedAndOverlongRequestsAreAnsweredWithTheReason)
{
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    QTcpSocket client;
    connectClient(client);
    struct Case {
        const char* what;
        QByteArray request;
        QByteArray answer;
    };
    const Case cases[] = {
        {"an element that breaks off", "<get_active_camera", "Malformed request: Premature end of document."},
        {"no XML at all", "camera please", "Malformed request: Start tag expected."},
        {"one command more than a request holds",
         "<r>" + QByteArray("<get_material_info id=\"0\"/>").repeated(VQueryServer::MaxCommandsPerRequest) +
             "</r>",
         "A request may hold at most 32 commands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ask(client, c.request);
        const std::vector<QByteArray> got = answers(client, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.answer);
    }
    EXPECT_TRUE(host.askedIds.empty()) << "a command of a refused request was carried out";
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
}

// One client asks for renderings by the hundred in frames it sends at once and never reads an
// answer: the window goes on serving another client meanwhile, the greedy client is dropped once
// its unread answers pass the bound, and what it still asked is not carried out.
TEST_F(QueryServerTest, AClientThatReadsNoAnswersIsDroppedAndOthersAreServed)
{
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    QTcpSocket greedy;
    // It takes in no more than this: the rest stays with the server.
    greedy.setReadBufferSize(64 * 1024);
    connectClient(greedy);
    const QByteArray renderings =
        "<r>" + QByteArray("<get_material_rendering id=\"7\" size=\"1024\"/>").repeated(20) + "</r>";
    constexpr int kFrames = 10;
    for (int i = 0; i < kFrames; ++i)
        ask(greedy, renderings);

    QTcpSocket other;
    connectClient(other);
    ask(other, "<get_active_camera/>");
    const std::vector<QByteArray> got = answers(other, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(compact(got[0]).startsWith(QStringLiteral("<camera>")));
    EXPECT_LT(host.renderings, 20 * kFrames) << "the camera waited for every rendering";

    // Never read: dropped, with renderings still asked left undone (the one rendering when it
    // was dropped ends first).
    ASSERT_TRUE(
        waitFor([&] { return !VFuzz::QueryServerDetail::serverEnd(server, greedy.localPort()); }, 120000));
    ASSERT_TRUE(waitFor([&] { return !server.isRenderingPreview(); }, 120000));
    const int done = host.renderings;
    EXPECT_LT(done, 20 * kFrames);
    ask(other, "<get_active_camera/>");
    ASSERT_EQ(answers(other, 1).size(), 1u);
    EXPECT_EQ(host.renderings, done) << "the dropped client's renderings went on";
}

// Previews render on a worker thread: the window goes on answering while one renders.
class QueryServerPreviewTest : public QueryServerTest
{
  protected:
    void SetUp() override
    {
        QueryServerTest::SetUp();
        server.setHost(&gated);
        useDaemonPort(1);
        ASSERT_TRUE(server.restart());
    }
    // The image_data answer's pixels (empty for an error answer).
    static QByteArray pixelsOf(const QByteArray& answer)
    {
        QXmlStreamReader reader(answer);
        if (!reader.readNextStartElement() || reader.name() != QStringLiteral("image_data"))
            return {};
        return QByteArray::fromBase64(reader.readElementText().toLatin1());
    }
    static QByteArray knownPixels(int size)
    {
        QByteArray rgba(size * size * 4, '\0');
        for (int i = 0; i < rgba.size(); ++i)
            rgba[i] = char(i % 253);
        return rgba;
    }

    GatedHost gated;
};

// While one client's preview renders, the event loop turns, another client is answered, and
// that client's own rendering waits its turn; the first client's answers keep its order.
TEST_F(QueryServerPreviewTest, WhileAPreviewRendersTheWindowAnswersOthersAndEachClientKeepsItsOrder)
{
    QTcpSocket first, second;
    connectClient(first);
    connectClient(second);
    for (const QByteArray& command : QByteArrayList{"<get_material_rendering id=\"7\" size=\"16\"/>",
                                                    "<get_active_camera/>", "<get_material_info id=\"0\"/>"})
        ask(first, command);
    ASSERT_TRUE(waitFor([&] { return gated.enteredCount() == 1; }));
    ASSERT_EQ(gated.threads().size(), 1u);
    EXPECT_NE(gated.threads()[0], QThread::currentThread()) << "the preview rendered on the window's thread";

    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    for (const QByteArray& command : QByteArrayList{
             "<get_active_camera/>", "<get_material_rendering id=\"7\" size=\"8\"/>", "<get_object_list/>"})
        ask(second, command);
    const std::vector<QByteArray> meanwhile = answers(second, 1);
    ASSERT_EQ(meanwhile.size(), 1u);
    EXPECT_TRUE(compact(meanwhile[0]).startsWith(QStringLiteral("<camera>")));
    EXPECT_TRUE(waitFor([&] { return turns >= 3; }));
    // Nothing came back before the preview was let go: the first client's camera and the
    // second's rendering wait behind the preview.
    EXPECT_EQ(gated.leftCount(), 0);
    EXPECT_EQ(gated.enteredCount(), 1);
    EXPECT_TRUE(first.readAll().isEmpty());

    gated.openGate();
    const std::vector<QByteArray> firstGot = answers(first, 3);
    ASSERT_EQ(firstGot.size(), 3u);
    EXPECT_EQ(pixelsOf(firstGot[0]), knownPixels(16));
    EXPECT_TRUE(compact(firstGot[1]).startsWith(QStringLiteral("<camera>")));
    EXPECT_EQ(compact(firstGot[2]), QStringLiteral("<material_info><name>Zero</name></material_info>"));
    const std::vector<QByteArray> secondGot = answers(second, 2);
    ASSERT_EQ(secondGot.size(), 2u);
    EXPECT_EQ(pixelsOf(secondGot[0]), knownPixels(8));
    EXPECT_EQ(compact(secondGot[1]), QStringLiteral("<objects/>"));
    EXPECT_EQ(gated.enteredCount(), 2);
}

// A client that leaves while its preview renders: the rendering is asked to stop, its answer
// goes nowhere, and the next client gets its own answers, not the left one's.
TEST_F(QueryServerPreviewTest, AClientThatLeavesWhileItsPreviewRendersLosesTheAnswer)
{
    QTcpSocket leaving;
    connectClient(leaving);
    ask(leaving, "<get_material_rendering id=\"7\" size=\"32\"/>");
    ask(leaving, "<get_object_list/>");
    ASSERT_TRUE(waitFor([&] { return gated.enteredCount() == 1; }));
    const quint16 port = leaving.localPort();
    leaving.abort();
    ASSERT_TRUE(waitFor([&] { return !VFuzz::QueryServerDetail::serverEnd(server, port); }));
    ASSERT_TRUE(waitFor([&] { return !server.isRenderingPreview(); }));
    EXPECT_GE(gated.stopCount(), 1);
    EXPECT_EQ(gated.leftCount(), 1);

    gated.openGate();
    QTcpSocket next;
    connectClient(next);
    ask(next, "<get_active_camera/>");
    ask(next, "<get_material_rendering id=\"7\" size=\"4\"/>");
    const std::vector<QByteArray> got = answers(next, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(compact(got[0]).startsWith(QStringLiteral("<camera>")));
    EXPECT_EQ(pixelsOf(got[1]), knownPixels(4));
}

// Quitting while a preview renders: the server asks it to stop, waits for the worker and ends.
TEST_F(QueryServerPreviewTest, StoppingTheServerWhileAPreviewRendersEndsTheWorker)
{
    QTcpSocket client;
    connectClient(client);
    ask(client, "<get_material_rendering id=\"7\" size=\"1024\"/>");
    ASSERT_TRUE(waitFor([&] { return gated.enteredCount() == 1; }));
    server.stop();
    EXPECT_FALSE(server.isRenderingPreview());
    EXPECT_GE(gated.stopCount(), 1);
    EXPECT_EQ(gated.leftCount(), 1);
    EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.bytesAvailable(), 0);
}

// The listener against the query server: a taken port, and switching off.
TEST_F(QueryServerTest, TheListenerAnnouncesItsPortAndEndsWhenSwitchedOff)
{
    useDaemonPort(1);
    CaptureSink sink;
    tvkImport_manager manager(nullptr);
    manager.set_query_server(&server);

    // A port another program holds: the listener gives up and no thread stays.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const int taken = ntohs(address.sin_port);
    manager.set_live_link(true, taken);
    EXPECT_EQ(manager.live_link_listener(), nullptr);
    const std::string warnings = sink.texts("warning");
    const std::string refusal = "Port " + std::to_string(taken) + " is not available";
    ASSERT_NE(warnings.find(refusal), std::string::npos);
    EXPECT_EQ(warnings.find(refusal, warnings.find(refusal) + 1), std::string::npos) << "said once";
    ::close(holder);

    // A free port: the link listens on it by the time it is announced (a plug-in that reads the
    // announcement connects at once); switching off joins the thread and announces -1.
    server.setLiveLinkPort(0);
    manager.set_live_link(true, taken);
    EXPECT_EQ(server.announcedLiveLinkPort(), taken);
    EXPECT_TRUE(listensOn(taken));
    ASSERT_TRUE(manager.live_link_listener());
    manager.set_live_link(false, -1);
    EXPECT_EQ(manager.live_link_listener(), nullptr);
    EXPECT_EQ(server.announcedLiveLinkPort(), -1);
}

// Every request stream the query server's fuzz target starts from or once found is sent by a
// client that then leaves; the server answers it from a small scene.
TEST_F(QueryServerTest, FuzzCorpusReplays)
{
    VFuzz::SmallSceneHost smallScene;
    server.setHost(&smallScene);
    useDaemonPort(1);
    ASSERT_TRUE(server.restart());
    EXPECT_GE(VFuzz::replayCorpus(
                  QStringLiteral(VISTREL_TEST_DATA "/fuzz/query_server"),
                  [this](const uint8_t* data, size_t size) { VFuzz::askQueryServer(server, data, size); }),
              3);
    server.stop();
}

} // namespace
