// The slave manager over 127.0.0.1: slaves made from state connections, frame connections on
// worker threads, and the connections a peer cannot prove it may open.
#include "RTFrameConnection.h"
#include "RTHandshake.h"
#include "RTNetworkTestSupport.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>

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
    bool hasFrameConnection(int index) const
    {
        return manager->slaves().size() > index && manager->slaves()[index]->frameConnection();
    }
};

// A peer that writes a hello of its own and is told whether it stays connected.
struct RawPeer {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();

    RawPeer(quint16 port, int kind, quint64 id, const char* from = "127.0.0.1")
    {
        socket->bind(QHostAddress(QString::fromLatin1(from)));
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write(RTHello::hello(kind, id));
    }
    // The reply came (the hello was read).
    bool answered()
    {
        return waitUntil([&] { return socket->bytesAvailable() >= RTHello::ReplyBytes; });
    }
    bool closedByServer()
    {
        return waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; });
    }
};

TEST(RTSlaveManager, AStateAndAFrameConnectionWithOneIdMakeOneSlave)
{
    Manager m;
    LinkSlave slave(m.port(), 5);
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
    };
    // Slave 5 is connected (state and frame) from 127.0.0.1; slave 7 has its state connection only.
    const Case cases[] = {
        {"a frame connection for no slave", RTHello::FrameConnection, 9, "127.0.0.1"},
        {"an unknown kind", 2, 11, "127.0.0.1"},
        {"a second state connection under a taken id", RTHello::StateConnection, 5, "127.0.0.1"},
        {"a second frame connection under a taken id", RTHello::FrameConnection, 5, "127.0.0.1"},
        {"a frame connection from another address", RTHello::FrameConnection, 7, "127.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        LinkSlave five(m.port(), 5);
        ASSERT_TRUE(waitUntil([&] { return five.ready && m.hasFrameConnection(0); }));
        RawPeer seven(m.port(), RTHello::StateConnection, 7);
        ASSERT_TRUE(seven.answered());
        ASSERT_TRUE(waitUntil([&] { return m.manager->slaves().size() == 2; }));
        RTFrameConnection* framesOfFive = m.manager->slaves()[0]->frameConnection();

        RawPeer intruder(m.port(), c.kind, c.id, c.from);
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
    RawPeer state(m.port(), RTHello::StateConnection, 7);
    ASSERT_TRUE(state.answered());
    RawPeer frame(m.port(), RTHello::FrameConnection, 7);
    ASSERT_TRUE(frame.answered());
    EXPECT_TRUE(waitUntil([&] { return m.hasFrameConnection(0); }));
}

TEST(RTSlaveManager, ASlaveWhoseFrameSocketDropsIsRemovedWithItsStateConnection)
{
    Manager m;
    QSignalSpy gone(m.manager, &RTSlaveManager::slaveDisconnected);
    RawPeer state(m.port(), RTHello::StateConnection, 3);
    ASSERT_TRUE(state.answered());
    RawPeer frame(m.port(), RTHello::FrameConnection, 3);
    ASSERT_TRUE(frame.answered());
    ASSERT_TRUE(waitUntil([&] { return m.hasFrameConnection(0); }));
    frame.socket->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return gone.count() == 1; }));
    EXPECT_TRUE(m.manager->slaves().isEmpty());
    EXPECT_TRUE(state.closedByServer());
}

TEST(RTSlaveManager, AStatePacketReachesEverySlave)
{
    Manager m;
    std::vector<std::unique_ptr<LinkSlave>> slaves;
    for (quint64 id = 1; id <= 3; ++id)
        slaves.push_back(std::make_unique<LinkSlave>(m.port(), id));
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

} // namespace
