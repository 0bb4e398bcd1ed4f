// The slave manager over 127.0.0.1: slaves made from state connections, frame connections on
// worker threads, the connections a peer cannot prove it may open, and frames longer than the
// session's image.
#include "RTFrameConnection.h"
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTNetworkTestSupport.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <QtEndian>

#include <gtest/gtest.h>

namespace
{

using rtapitest::LinkSlave;
using rtapitest::waitUntil;

struct Manager {
    QObject owner;
    RTSlaveManager* manager = new RTSlaveManager(&owner);
    Manager() { EXPECT_TRUE(manager->listen(0)); }
    quint16 port() const { return manager->serverPort(); }
    const QByteArray& secret() const { return manager->secret(); }
    bool hasFrameConnection(int index) const
    {
        return manager->slaves().size() > index && manager->slaves()[index]->frameConnection();
    }
};

// A peer that writes a hello of its own, answers the reply with a proof under the given secret
// (none when it is empty) and is told whether it stays connected.
struct RawPeer {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();

    RawPeer(quint16 port, int kind, quint64 id, const QByteArray& secret, const char* from = "127.0.0.1")
    {
        socket->bind(QHostAddress(QString::fromLatin1(from)));
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write(RTHello::hello(kind, id));
        QObject::connect(socket.get(), &QIODevice::readyRead, socket.get(), [this, kind, id, secret] {
            if (reply.isEmpty()) {
                if (socket->bytesAvailable() < RTHello::ReplyBytes)
                    return;
                reply = socket->read(RTHello::ReplyBytes);
                if (!secret.isEmpty())
                    socket->write(RTHello::proof(secret, reply, kind, id));
            }
            afterReply += socket->readAll();
        });
    }
    // The reply came (the hello was read) and the proof went out.
    bool answered()
    {
        return waitUntil([&] { return !reply.isEmpty(); });
    }
    // Writes a frame body's length and as much of the body as given.
    void sendFrameStart(qint32 length, const QByteArray& bytes)
    {
        QByteArray frame(4, '\0');
        qToBigEndian<qint32>(length, frame.data());
        socket->write(frame + bytes);
    }

    QByteArray reply;
    QByteArray afterReply; // what the master wrote after its reply
    bool closedByServer()
    {
        return waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; });
    }
};

TEST(RTSlaveManager, AStateAndAFrameConnectionWithOneIdMakeOneSlave)
{
    Manager m;
    LinkSlave slave(m.port(), 5, m.secret());
    ASSERT_TRUE(waitUntil([&] { return slave.ready && m.hasFrameConnection(0); }));
    ASSERT_EQ(m.manager->slaves().size(), 1);
    RTSlave* made = m.manager->slaves().front();
    EXPECT_EQ(made->id(), 5u);
    EXPECT_EQ(made->peerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(made->frameConnection()->thread(), QThread::currentThread());
    EXPECT_NE(made->frameConnection()->thread(), nullptr);
}

TEST(RTSlaveManager, ConnectionsAPeerCannotProveAreClosed)
{
    struct Case {
        const char* name;
        int kind;
        quint64 id;
        const char* from;
        bool proven = true;     // the proof under the session's secret
        QByteArray secret = {}; // otherwise: under this one (none when empty)
    };
    // Slave 5 is connected (state and frame) from 127.0.0.1; slave 7 has its state connection only.
    const Case cases[] = {
        {"a frame connection for no slave", RTHello::FrameConnection, 9, "127.0.0.1"},
        {"an unknown kind", 2, 11, "127.0.0.1"},
        {"a second state connection under a taken id", RTHello::StateConnection, 5, "127.0.0.1"},
        {"a second frame connection under a taken id", RTHello::FrameConnection, 5, "127.0.0.1"},
        {"a frame connection from another address", RTHello::FrameConnection, 7, "127.0.0.2"},
        {"a state connection without a proof", RTHello::StateConnection, 12, "127.0.0.1", false},
        {"a state connection proven with another secret", RTHello::StateConnection, 12, "127.0.0.1", false,
         QByteArray(32, 's')},
        {"the frame connection of slave 7 without a proof", RTHello::FrameConnection, 7, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        LinkSlave five(m.port(), 5, m.secret());
        ASSERT_TRUE(waitUntil([&] { return five.ready && m.hasFrameConnection(0); }));
        RawPeer seven(m.port(), RTHello::StateConnection, 7, m.secret());
        ASSERT_TRUE(seven.answered());
        ASSERT_TRUE(waitUntil([&] { return m.manager->slaves().size() == 2; }));
        RTFrameConnection* framesOfFive = m.manager->slaves()[0]->frameConnection();

        RawPeer intruder(m.port(), c.kind, c.id, c.proven ? m.secret() : c.secret, c.from);
        EXPECT_TRUE(intruder.closedByServer());
        EXPECT_EQ(m.manager->slaves().size(), 2);
        EXPECT_EQ(m.manager->slaves()[0]->frameConnection(), framesOfFive);
        EXPECT_EQ(m.manager->slaves()[1]->frameConnection(), nullptr);
        EXPECT_FALSE(five.closed);
    }
}

TEST(RTSlaveManager, AFrameConnectionFromTheStateAddressIsTaken)
{
    Manager m;
    RawPeer state(m.port(), RTHello::StateConnection, 7, m.secret());
    ASSERT_TRUE(state.answered());
    RawPeer frame(m.port(), RTHello::FrameConnection, 7, m.secret());
    ASSERT_TRUE(frame.answered());
    EXPECT_TRUE(waitUntil([&] { return m.hasFrameConnection(0); }));
}

TEST(RTSlaveManager, ASlaveWhoseFrameSocketDropsIsRemovedWithItsStateConnection)
{
    Manager m;
    QSignalSpy gone(m.manager, &RTSlaveManager::slaveDisconnected);
    RawPeer state(m.port(), RTHello::StateConnection, 3, m.secret());
    ASSERT_TRUE(state.answered());
    RawPeer frame(m.port(), RTHello::FrameConnection, 3, m.secret());
    ASSERT_TRUE(frame.answered());
    ASSERT_TRUE(waitUntil([&] { return m.hasFrameConnection(0); }));
    frame.socket->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return gone.count() == 1; }));
    EXPECT_TRUE(m.manager->slaves().isEmpty());
    EXPECT_TRUE(state.closedByServer());
}

// Sessions do not share a secret: a slave invited to one is refused by another, and a real
// slave of the session still joins beside the refused peers.
TEST(RTSlaveManager, OnlySlavesWithTheSessionsSecretJoin)
{
    Manager m, other;
    EXPECT_NE(m.secret(), other.secret());
    LinkSlave stranger(m.port(), 4, other.secret());
    EXPECT_TRUE(waitUntil([&] { return stranger.closed; }));
    LinkSlave invited(m.port(), 5, m.secret());
    ASSERT_TRUE(waitUntil([&] { return invited.ready && m.hasFrameConnection(0); }));
    ASSERT_EQ(m.manager->slaves().size(), 1);
    EXPECT_EQ(m.manager->slaves().front()->id(), 5u);
    EXPECT_FALSE(invited.closed);
}

// A peer that knows the handshake but not the session's secret is told it was refused before
// the close, on each connection, and the session hears of it once, with the peer's address.
TEST(RTSlaveManager, AProofThatDoesNotHoldIsRefusedWithANoticeAndReportedOnce)
{
    Manager m, other;
    QSignalSpy refused(m.manager, &RTSlaveManager::slaveRefused);
    RawPeer state(m.port(), RTHello::StateConnection, 4, other.secret());
    ASSERT_TRUE(state.closedByServer());
    RawPeer frame(m.port(), RTHello::FrameConnection, 4, other.secret());
    ASSERT_TRUE(frame.closedByServer());
    EXPECT_EQ(state.afterReply, RTHello::refusal());
    EXPECT_EQ(frame.afterReply, RTHello::refusal());
    EXPECT_EQ(RTHello::refusal(), QByteArray("VSRTDENY"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(m.manager->slaves().isEmpty());
}

TEST(RTSlaveManager, ASessionTakesNoMoreSlavesThanItsLimit)
{
    Manager m;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < RTSlaveManager::MaxSlaves; ++i) {
        peers.push_back(
            std::make_unique<RawPeer>(m.port(), RTHello::StateConnection, quint64(i + 1), m.secret()));
        // A few at a time, so none waits past its hello's time.
        if (i % 16 == 15) {
            ASSERT_TRUE(waitUntil([&] { return m.manager->slaves().size() == i + 1; }));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return m.manager->slaves().size() == RTSlaveManager::MaxSlaves; }));
    RawPeer oneTooMany(m.port(), RTHello::StateConnection, 1000, m.secret());
    EXPECT_TRUE(oneTooMany.closedByServer());
    EXPECT_EQ(m.manager->slaves().size(), RTSlaveManager::MaxSlaves);
}

// A slave's frame connection announcing a frame far longer than the session's image: nothing
// is set aside for it, its bytes are dropped as they come, and the slave's next frame of the
// right size still arrives.
TEST(RTSlaveManager, FramesLongerThanTheSessionsImageAreNeverKept)
{
    Manager m;
    m.manager->setFrameSize(64, 48);
    EXPECT_EQ(m.manager->keptFrameLength(), RTFramePacket::maxBodyLength(64, 48));
    QSignalSpy frames(m.manager, &RTSlaveManager::framePacketAvailable);
    RawPeer state(m.port(), RTHello::StateConnection, 3, m.secret());
    ASSERT_TRUE(state.answered());
    RawPeer frame(m.port(), RTHello::FrameConnection, 3, m.secret());
    ASSERT_TRUE(frame.answered());
    ASSERT_TRUE(waitUntil([&] { return m.hasFrameConnection(0); }));

    // 40 MB announced (an 8192 x 8192 band may have up to 201 MB), the first 8 MB of it sent.
    constexpr qint32 announced = 40 * 1000 * 1000;
    frame.sendFrameStart(announced, QByteArray(8 * 1024 * 1024, 'x'));
    ASSERT_TRUE(waitUntil([&] { return frame.socket->bytesToWrite() == 0; }));
    EXPECT_EQ(frames.count(), 0);
    const QByteArray body =
        RTFramePacket::body({64, 0, 4, 1, RTFrameHeader::Rgb8, 0}, QByteArray(64 * 4 * 3, 'p'));
    // The rest of the long frame, then a frame of the image's size.
    qint64 left = announced - 8 * 1024 * 1024;
    const QByteArray block(4 * 1024 * 1024, 'x');
    ASSERT_TRUE(waitUntil(
        [&] {
            if (left > 0 && frame.socket->bytesToWrite() < block.size()) {
                const qint64 part = qMin<qint64>(left, block.size());
                frame.socket->write(block.constData(), part);
                left -= part;
                if (left == 0)
                    frame.sendFrameStart(qint32(body.size()), body);
            }
            return frames.count() == 1;
        },
        120000));
    EXPECT_EQ(frames.at(0).at(1).toByteArray(), body);
    EXPECT_EQ(m.manager->slaves().size(), 1);
}

TEST(RTSlaveManager, AStatePacketReachesEverySlave)
{
    Manager m;
    std::vector<std::unique_ptr<LinkSlave>> slaves;
    for (quint64 id = 1; id <= 3; ++id)
        slaves.push_back(std::make_unique<LinkSlave>(m.port(), id, m.secret()));
    ASSERT_TRUE(waitUntil([&] { return m.manager->slaves().size() == 3; }));
    auto* packet = new RTStatePacket(RTStatePacket::SetPaused);
    (*packet)["pause"] = true;
    m.manager->sendStatePacket(packet);
    for (auto& slave : slaves) {
        ASSERT_TRUE(slave->waitFor(RTStatePacket::SetPaused));
        EXPECT_EQ(slave->of(RTStatePacket::SetPaused).front().values.value("pause"), QVariant(true));
    }
}

TEST(RTSlaveManager, WorkerThreadsAreBoundedAndTakenInTurn)
{
    struct Case {
        int ideal, limit;
    };
    for (const Case& c : {Case{8, 7}, Case{4, 3}, Case{2, 1}, Case{1, 1}, Case{0, 1}, Case{-1, 1}})
        EXPECT_EQ(RTSlaveManager::poolLimit(c.ideal), c.limit) << c.ideal;

    QObject owner;
    auto* manager = new RTSlaveManager(&owner);
    const int limit = RTSlaveManager::poolLimit(QThread::idealThreadCount());
    std::vector<QThread*> given;
    for (int i = 0; i < limit + 2; ++i)
        given.push_back(manager->nextWorkerThread());
    EXPECT_EQ(manager->workerThreadCount(), limit);
    EXPECT_EQ(given[size_t(limit)], given[0]);
    EXPECT_EQ(given[size_t(limit) + 1], given[size_t(limit > 1 ? 1 : 0)]);
    for (QThread* thread : given)
        EXPECT_NE(thread, QThread::currentThread());
}

// A frame connection is moved to its worker with calls already queued for it, and moving them
// wakes the worker's event dispatcher: a new worker is handed out with that dispatcher made (in
// the thread itself), and the queued call then runs there.
TEST(RTSlaveManager, ANewWorkerIsHandedOutWithItsEventLoopReady)
{
    QObject owner;
    auto* manager = new RTSlaveManager(&owner);
    QObject connection;
    std::atomic<QThread*> ranOn{nullptr};
    QMetaObject::invokeMethod(
        &connection, [&ranOn] { ranOn.store(QThread::currentThread()); }, Qt::QueuedConnection);
    QThread* worker = manager->nextWorkerThread();
    EXPECT_NE(worker->eventDispatcher(), nullptr);
    connection.moveToThread(worker);
    EXPECT_TRUE(waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), worker);
    // Back before the worker ends with the manager.
    QMetaObject::invokeMethod(
        &connection, [&connection] { connection.moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
}

} // namespace
