// The slave transport over real connections on 127.0.0.1: the hello and its reply, framing of
// received bytes, bounded frame lengths, and chunked sending with the send queue.
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTPacket.h"
#include "RTServer.h"
#include "RTTcpSocket.h"
#include "RTTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

using rttest::hex;
using rttest::Listener;
using rttest::RawPair;
using rttest::waitFor;

namespace
{

// ---------------------------------------------------------------- hello

struct HandshakeResult {
    int kind = -1;
    quint64 id = 0;
    bool reported = false;
};

// Runs the non-blocking handshake on the server side of pair and waits for its report.
HandshakeResult handshake(RawPair& pair, int waitMs)
{
    RTHandshake watcher(pair.server, waitMs);
    QSignalSpy finished(&watcher, &RTHandshake::finished);
    HandshakeResult result;
    if (!waitFor(finished, 1))
        return result;
    result.reported = true;
    result.kind = finished.at(0).at(1).toInt();
    result.id = finished.at(0).at(2).toULongLong();
    return result;
}

TEST(RTHandshake, HelloGivesKindAndIdAndTheReplyIsExactlyTwelveBytes)
{
    const QByteArray reply = hex("56535254 00000000 00000000");
    struct Case {
        const char* name;
        QByteArray hello;
        int kind;
        quint64 id;
        QByteArray peerReceives;
    };
    const Case cases[] = {
        {"frame connection, id 42", hex("56535254 00000000 01000000 00000000 2a00000000000000"), 1, 42,
         reply},
        {"state connection, a 64-bit id", hex("56535254 ffffffff 00000000 ffffffff 0807060504030201"), 0,
         0x0102030405060708ull, reply},
        {"unknown kind: answered, then refused", hex("56535254 00000000 05000000 00000000 0700000000000000"),
         2, 7, reply},
        {"wrong magic", hex("58535254 00000000 01000000 00000000 2a00000000000000"), 2, 0, {}},
        {"only 20 bytes", hex("56535254 00000000 01000000 00000000 2a000000"), 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        RawPair pair(listener);
        ASSERT_NE(pair.server, nullptr);
        pair.peer->write(c.hello);
        pair.peer->flush();
        // A short hello is only refused once its time is up.
        const HandshakeResult result = handshake(pair, c.hello.size() < 24 ? 100 : 10000);
        ASSERT_TRUE(result.reported);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.id, c.id);
        pair.server->disconnectFromHost(); // written bytes go out before the close
        EXPECT_EQ(pair.receivedUntilClosed().toHex(), c.peerReceives.toHex());
    }
}

TEST(RTHandshake, ASilentPeerDoesNotHoldUpTheEventLoop)
{
    Listener listener;
    RawPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    RTHandshake watcher(pair.server, 200);
    QSignalSpy finished(&watcher, &RTHandshake::finished);
    // Other work runs while the hello is awaited.
    bool otherWorkRan = false;
    QTimer::singleShot(0, [&] { otherWorkRan = finished.isEmpty(); });
    ASSERT_TRUE(waitFor(finished, 1));
    EXPECT_TRUE(otherWorkRan);
    EXPECT_EQ(finished.at(0).at(1).toInt(), int(RTHello::Refused));
}

TEST(RTHandshake, BytesBehindTheHelloArriveAsFramesOnceTheHoldClears)
{
    Listener listener;
    RawPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    QSignalSpy packets(pair.server, &RTTcpSocket::packetAvailable);
    ASSERT_TRUE(pair.deliver(RTHello::hello(0, 9) + hex("00000003") + "abc" + hex("00000001") + "z"));
    EXPECT_TRUE(packets.isEmpty()); // held: nothing is framed before the hello is read
    quint64 id = 0;
    EXPECT_EQ(readHandshake(pair.server, &id), int(RTHello::StateConnection));
    EXPECT_EQ(id, 9u);
    pair.server->setReadHold(false);
    pair.server->onDataAvailable();
    ASSERT_EQ(packets.count(), 2);
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), QByteArray("abc"));
    EXPECT_EQ(packets.at(1).at(0).toByteArray(), QByteArray("z"));
}

TEST(RTHandshake, HelloOfTheSlaveSide)
{
    EXPECT_EQ(RTHello::hello(1, 42).toHex(),
              hex("56535254 00000000 01000000 00000000 2a00000000000000").toHex());
    EXPECT_EQ(RTHello::reply().toHex(), hex("56535254 0000000000000000").toHex());
}

// ---------------------------------------------------------------- framing

// A connected pair whose server side frames what it receives.
struct FramedPair : RawPair {
    explicit FramedPair(Listener& listener) : RawPair(listener)
    {
        if (server)
            server->setReadHold(false);
    }
};

TEST(RTTcpSocket, ALengthSplitOverTwoReadsAndItsBodyGiveOneFrame)
{
    Listener listener;
    FramedPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    QSignalSpy packets(pair.server, &RTTcpSocket::packetAvailable);
    ASSERT_TRUE(pair.push(hex("0000")));
    ASSERT_TRUE(pair.push(hex("0005")));
    EXPECT_TRUE(packets.isEmpty());
    ASSERT_TRUE(pair.push("hello"));
    ASSERT_EQ(packets.count(), 1);
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), QByteArray("hello"));
}

TEST(RTTcpSocket, FramesThatArriveTogetherAreAllDeliveredInOrderByOneRead)
{
    Listener listener;
    RawPair pair(listener); // held, so the bytes wait in the socket
    ASSERT_NE(pair.server, nullptr);
    QSignalSpy packets(pair.server, &RTTcpSocket::packetAvailable);
    ASSERT_TRUE(pair.deliver(hex("00000002") + "ab" + hex("00000000") + hex("00000003") + "cde"));
    pair.server->setReadHold(false);
    pair.server->onDataAvailable();
    ASSERT_EQ(packets.count(), 3);
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), QByteArray("ab"));
    EXPECT_EQ(packets.at(1).at(0).toByteArray(), QByteArray()); // a frame of length 0
    EXPECT_EQ(packets.at(2).at(0).toByteArray(), QByteArray("cde"));
}

TEST(RTTcpSocket, LengthsOutOfBoundsCloseTheConnectionBeforeAnythingIsReserved)
{
    // A frame connection of a 64 x 48 image takes its header and 3 bytes a pixel.
    const qint64 frameBound = RTFramePacket::maxBodyLength(64, 48);
    struct Case {
        const char* name;
        qint64 bound;
        qint32 length;
        bool accepted;
    };
    const Case cases[] = {
        {"2 GiB announced", RTTcpSocket::MaxStateFrameLength, qint32(0x7fffffff), false},
        {"negative", RTTcpSocket::MaxStateFrameLength, -1, false},
        {"16 MiB + 1 on a state connection", RTTcpSocket::MaxStateFrameLength, 16 * 1024 * 1024 + 1, false},
        {"one byte past a frame connection's bound", frameBound, qint32(frameBound + 1), false},
        {"a frame connection's bound", frameBound, qint32(frameBound), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        FramedPair pair(listener);
        ASSERT_NE(pair.server, nullptr);
        pair.server->setMaxFrameLength(c.bound);
        QSignalSpy packets(pair.server, &RTTcpSocket::packetAvailable);
        QSignalSpy errors(pair.server, &RTTcpSocket::errorMessage);
        QByteArray frame(4, '\0');
        qToBigEndian<qint32>(c.length, frame.data());
        if (c.accepted) {
            pair.peer->write(frame + QByteArray(c.length, 'x'));
            ASSERT_TRUE(waitFor(packets, 1));
            EXPECT_EQ(packets.at(0).at(0).toByteArray().size(), c.length);
            EXPECT_EQ(pair.server->socketState(), RTTcpSocket::Connected);
        } else {
            ASSERT_TRUE(pair.push(frame));
            EXPECT_TRUE(packets.isEmpty());
            EXPECT_EQ(pair.server->socketState(), RTTcpSocket::Unconnected);
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors.at(0).at(0).toString().startsWith(QStringLiteral("Connection error: ")));
            EXPECT_EQ(pair.receivedUntilClosed(), QByteArray());
        }
    }
}

// ---------------------------------------------------------------- sending

// Records how its frame was asked for and handed out; counts the packets deleted.
class RecordingPacket : public RTPacket
{
  public:
    RecordingPacket(const QByteArray& body, qint64 id, int* deleted = nullptr)
        : inner(body, id), deletedCount(deleted)
    {
    }
    ~RecordingPacket() override
    {
        if (deletedCount)
            ++*deletedCount;
    }
    const char* nextChunk(qint64 maxSize, qint64* size) override
    {
        asked.append(maxSize);
        const char* chunk = inner.nextChunk(maxSize, size);
        handedOut->append(*size);
        return chunk;
    }
    qint64 id() const override { return inner.id(); }

    QList<qint64> asked;
    std::shared_ptr<QList<qint64>> handedOut = std::make_shared<QList<qint64>>();

  private:
    RTFramePacket inner;
    int* deletedCount;
};

// Reads on the peer until count bytes have come (the event loop runs meanwhile).
QByteArray readAtLeast(QTcpSocket& peer, qint64 count)
{
    QByteArray bytes;
    QSignalSpy spy(&peer, &QIODevice::readyRead);
    while (bytes.size() < count) {
        bytes += peer.readAll();
        if (bytes.size() < count && !spy.wait(10000))
            break;
    }
    return bytes;
}

TEST(RTTcpSocket, ALargePacketGoesOutInChunksOfOneMebibyteThenReportsItsId)
{
    Listener listener;
    RawPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    QByteArray body(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    auto* packet = new RecordingPacket(body, 77);
    const auto handedOut = packet->handedOut;
    QSignalSpy sent(pair.server, &RTTcpSocket::packetSent);
    pair.server->send(packet);
    const QByteArray received = readAtLeast(*pair.peer, body.size() + 4);
    ASSERT_TRUE(waitFor(sent, 1));
    EXPECT_EQ(*handedOut, (QList<qint64>{1048576, 1048576, 1048576, 4, 0}));
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toLongLong(), 77);
    ASSERT_EQ(received.size(), body.size() + 4);
    EXPECT_EQ(received.left(4).toHex(), QByteArray("00300000"));
    EXPECT_TRUE(received.mid(4) == body);
}

TEST(RTTcpSocket, ClearingTheQueueKeepsItsHeadAndQueuedPacketsGoOutOnConnecting)
{
    Listener listener;
    auto socket = std::make_unique<RTTcpSocket>();
    int deleted = 0;
    for (int i = 1; i <= 4; ++i)
        socket->send(new RecordingPacket(QByteArray(1, char('0' + i)), i, &deleted));
    EXPECT_EQ(socket->clearQueuedPackets(), 3);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(socket->queuedPackets(), 1);
    EXPECT_EQ(socket->clearQueuedPackets(), 0);

    QSignalSpy sent(socket.get(), &RTTcpSocket::packetSent);
    socket->setPeer(QStringLiteral("127.0.0.1"), listener.server.serverPort());
    socket->tryConnect();
    RTTcpSocket* server = listener.next();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitFor(sent, 1));
    EXPECT_EQ(sent.at(0).at(0).toLongLong(), 1);
    EXPECT_EQ(deleted, 4);
    QSignalSpy packets(server, &RTTcpSocket::packetAvailable);
    server->setReadHold(false);
    server->onDataAvailable();
    if (packets.isEmpty()) {
        ASSERT_TRUE(waitFor(packets, 1));
    }
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), QByteArray("1"));
}

TEST(RTTcpSocket, APeerThatClosesLeavesTheSocketUnconnectedWithAConnectionError)
{
    Listener listener;
    FramedPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    QSignalSpy states(pair.server, &RTTcpSocket::stateChanged);
    QSignalSpy errors(pair.server, &RTTcpSocket::errorMessage);
    pair.peer->disconnectFromHost();
    ASSERT_TRUE(waitFor(errors, 1));
    EXPECT_EQ(pair.server->socketState(), RTTcpSocket::Unconnected);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).value<RTTcpSocket::SocketState>(), RTTcpSocket::Unconnected);
    EXPECT_TRUE(errors.at(0).at(0).toString().startsWith(QStringLiteral("Connection error: ")));
}

} // namespace
