// The slave transport over real connections on 127.0.0.1: the hello and its reply, framing of
// received bytes, bounded frame lengths, and chunked sending with the send queue.
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTPacket.h"
#include "RTServer.h"
#include "RTTcpSocket.h"
#include "RTTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/ioctl.h>
#include <thread>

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
    bool proofRefused = false;
    QByteArray reply; // what the peer received before the proof went out
};

const QByteArray Secret =
    QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// How the test peer answers the master's reply.
enum class Proof { Right, None, OtherSecret, OtherKind, Replayed };

// Runs the non-blocking handshake under Secret on the server side of pair, the peer writing
// `hello` and then answering the reply as `proof` says; waits for the report.
HandshakeResult handshake(RawPair& pair, const QByteArray& hello, Proof proof, int waitMs,
                          const QByteArray& replayed = {})
{
    HandshakeResult result;
    RTHandshake watcher(pair.server, Secret, waitMs);
    QObject::connect(pair.peer.get(), &QIODevice::readyRead, &watcher, [&] {
        if (!result.reply.isEmpty() || pair.peer->bytesAvailable() < RTHello::ReplyBytes)
            return;
        result.reply = pair.peer->read(RTHello::ReplyBytes);
        const int kind = qFromLittleEndian<qint32>(hello.constData() + 8);
        const quint64 id = qFromLittleEndian<quint64>(hello.constData() + 16);
        switch (proof) {
        case Proof::Right:
            pair.peer->write(RTHello::proof(Secret, result.reply, kind, id));
            break;
        case Proof::None:
            break;
        case Proof::OtherSecret:
            pair.peer->write(RTHello::proof(QByteArray(32, 'k'), result.reply, kind, id));
            break;
        case Proof::OtherKind:
            pair.peer->write(RTHello::proof(Secret, result.reply, 1 - kind, id));
            break;
        case Proof::Replayed:
            pair.peer->write(replayed);
            break;
        }
    });
    QSignalSpy finished(&watcher, &RTHandshake::finished);
    pair.peer->write(hello);
    pair.peer->flush();
    if (!waitFor(finished, 1))
        return result;
    result.reported = true;
    result.kind = finished.at(0).at(1).toInt();
    result.id = finished.at(0).at(2).toULongLong();
    result.proofRefused = watcher.proofRefused();
    return result;
}

TEST(RTHandshake, HelloGivesKindAndIdOnceTheProofHolds)
{
    const QByteArray frameHello = hex("56535254 00000000 01000000 00000000 2a00000000000000");
    const QByteArray stateHello = hex("56535254 ffffffff 00000000 ffffffff 0807060504030201");
    struct Case {
        const char* name;
        QByteArray hello;
        Proof proof;
        int kind;
        quint64 id;
        bool replied;
        // The proof did not hold: the peer is told so after the reply.
        bool proofRefused;
    };
    const Case cases[] = {
        {"frame connection, id 42", frameHello, Proof::Right, 1, 42, true, false},
        {"state connection, a 64-bit id", stateHello, Proof::Right, 0, 0x0102030405060708ull, true, false},
        {"unknown kind: answered, then refused", hex("56535254 00000000 05000000 00000000 0700000000000000"),
         Proof::Right, 2, 7, true, false},
        {"wrong magic", hex("58535254 00000000 01000000 00000000 2a00000000000000"), Proof::Right, 2, 0,
         false, false},
        {"only 20 bytes", hex("56535254 00000000 01000000 00000000 2a000000"), Proof::Right, 2, 0, false,
         false},
        {"no proof", frameHello, Proof::None, 2, 42, true, true},
        {"a proof under another secret", frameHello, Proof::OtherSecret, 2, 42, true, true},
        {"a proof for the other kind", stateHello, Proof::OtherKind, 2, 0x0102030405060708ull, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        RawPair pair(listener);
        ASSERT_NE(pair.server, nullptr);
        // A short hello or a missing proof is only refused once its time is up.
        const bool waits = c.hello.size() < 24 || c.proof == Proof::None;
        const HandshakeResult result = handshake(pair, c.hello, c.proof, waits ? 100 : 10000);
        ASSERT_TRUE(result.reported);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.id, c.id);
        EXPECT_EQ(result.proofRefused, c.proofRefused);
        pair.server->disconnectFromHost(); // written bytes go out before the close
        const QByteArray received = result.reply + pair.receivedUntilClosed();
        if (c.replied) {
            // "VSRT" and the connection's nonce, then "VSRTDENY" when the proof did not hold.
            ASSERT_EQ(received.size(), RTHello::ReplyBytes + (c.proofRefused ? 8 : 0));
            EXPECT_TRUE(received.startsWith("VSRT"));
            EXPECT_EQ(received.mid(RTHello::ReplyBytes), QByteArray(c.proofRefused ? "VSRTDENY" : ""));
        } else {
            EXPECT_EQ(received.toHex(), QByteArray());
        }
    }
}

TEST(RTHandshake, EveryConnectionHasItsOwnNonceSoAProofCannotBeReplayed)
{
    const QByteArray hello = RTHello::hello(0, 5);
    Listener listener;
    RawPair first(listener);
    ASSERT_NE(first.server, nullptr);
    const HandshakeResult proven = handshake(first, hello, Proof::Right, 10000);
    ASSERT_EQ(proven.kind, int(RTHello::StateConnection));
    const QByteArray recorded = RTHello::proof(Secret, proven.reply, 0, 5);

    RawPair second(listener);
    ASSERT_NE(second.server, nullptr);
    const HandshakeResult replayed = handshake(second, hello, Proof::Replayed, 10000, recorded);
    ASSERT_TRUE(replayed.reported);
    EXPECT_EQ(replayed.kind, int(RTHello::Refused));
    EXPECT_NE(replayed.reply, proven.reply);
}

TEST(RTHandshake, WithoutASecretNothingIsProven)
{
    Listener listener;
    RawPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    RTHandshake watcher(pair.server, QByteArray(), 10000);
    QSignalSpy finished(&watcher, &RTHandshake::finished);
    pair.peer->write(RTHello::hello(0, 5));
    ASSERT_TRUE(waitFor(finished, 1));
    EXPECT_EQ(finished.at(0).at(1).toInt(), int(RTHello::Refused));
}

TEST(RTHandshake, TheProofIsTheHmacOfReplyKindAndId)
{
    // HMAC-SHA256 under the secret of "VSRT", the nonce, kind 1 and id 42 as little-endian
    // integers; worked out apart from the code under test with Python's hmac module.
    const QByteArray reply = hex("56535254 0102030405060708");
    EXPECT_EQ(RTHello::proof(Secret, reply, 1, 42).toHex(),
              QByteArray("48f5f5f66e44473732386e076df8bc372715b9226c3937cb63facd420a078c11"));
    EXPECT_EQ(RTHello::secretFromText(QString::fromLatin1(Secret.toHex())), Secret);
    EXPECT_TRUE(RTHello::secretFromText(QStringLiteral("00ff")).isEmpty());
    EXPECT_TRUE(RTHello::secretFromText(QString(64, QLatin1Char('g'))).isEmpty());
    EXPECT_NE(RTHello::newSecret(), RTHello::newSecret());
    EXPECT_EQ(RTHello::newSecret().size(), RTHello::SecretBytes);
}

TEST(RTHandshake, ASilentPeerDoesNotHoldUpTheEventLoop)
{
    Listener listener;
    RawPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    RTHandshake watcher(pair.server, Secret, 200);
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

// Waits (bounded) until the system holds at least count bytes for the socket that its thread
// has not read yet.
bool waitingInSystem(RTTcpSocket* socket, int count)
{
    QDeadlineTimer deadline(10000);
    int waiting = 0;
    while (::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting < count) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::yield();
    }
    return waiting >= count;
}

TEST(RTHandshake, BytesThatCameInTimeAreJudgedWhenTheWindowEndsBeforeTheThreadHeardOfThem)
{
    // A busy master thread may handle its deadline before the socket's news of bytes that came
    // in time: the window's end reads what waits in the system before it judges.
    enum class Waiting { Hello, Proof, PartOfTheHello, NoProof };
    const struct {
        const char* name;
        Waiting waiting;
        int kind;
    } cases[] = {
        {"the hello: answered then, and the proof has a window of its own", Waiting::Hello,
         RTHello::StateConnection},
        {"the proof", Waiting::Proof, RTHello::StateConnection},
        {"20 bytes of the hello", Waiting::PartOfTheHello, RTHello::Refused},
        {"nothing after the hello", Waiting::NoProof, RTHello::Refused},
    };
    const QByteArray hello = RTHello::hello(RTHello::StateConnection, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        RawPair pair(listener);
        ASSERT_NE(pair.server, nullptr);
        // The window does not end by itself within the test: the test ends it.
        RTHandshake watcher(pair.server, Secret, 600000);
        QSignalSpy finished(&watcher, &RTHandshake::finished);
        const auto takeReply = [&] {
            return QTest::qWaitFor([&] { return pair.peer->bytesAvailable() >= RTHello::ReplyBytes; }, 10000)
                       ? pair.peer->read(RTHello::ReplyBytes)
                       : QByteArray();
        };
        const auto prove = [&](const QByteArray& reply) {
            pair.peer->write(RTHello::proof(Secret, reply, RTHello::StateConnection, 5));
            pair.peer->flush();
        };
        int waiting = 0;
        if (c.waiting == Waiting::Proof || c.waiting == Waiting::NoProof) {
            pair.peer->write(hello);
            pair.peer->flush();
            const QByteArray reply = takeReply();
            ASSERT_EQ(reply.size(), RTHello::ReplyBytes);
            if (c.waiting == Waiting::Proof) {
                prove(reply);
                waiting = RTHello::ProofBytes;
            }
        } else {
            waiting = c.waiting == Waiting::Hello ? RTHello::HelloBytes : 20;
            pair.peer->write(hello.left(waiting));
            pair.peer->flush();
        }
        ASSERT_TRUE(waitingInSystem(pair.server, waiting));
        ASSERT_TRUE(finished.isEmpty());
        watcher.onTimeout();
        if (c.waiting == Waiting::Hello) {
            EXPECT_TRUE(finished.isEmpty()) << "refused before its proof could come";
            const QByteArray reply = takeReply();
            ASSERT_EQ(reply.size(), RTHello::ReplyBytes);
            prove(reply);
        }
        ASSERT_TRUE(waitFor(finished, 1));
        EXPECT_EQ(finished.at(0).at(1).toInt(), c.kind);
    }
}

TEST(RTHandshake, HelloOfTheSlaveSide)
{
    EXPECT_EQ(RTHello::hello(1, 42).toHex(),
              hex("56535254 00000000 01000000 00000000 2a00000000000000").toHex());
    EXPECT_EQ(RTHello::reply().toHex(), hex("56535254 0000000000000000").toHex());
    EXPECT_EQ(RTHello::reply(hex("0102030405060708")).toHex(), hex("56535254 0102030405060708").toHex());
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

// Waits until the spy saw count frames of the server side, as long as bytes keep arriving: a
// frame of many megabytes may take longer than one wait on a slow build, ten seconds without
// a byte fail.
bool waitForFramesWhileBytesCome(RTTcpSocket* server, QSignalSpy& frames, int count)
{
    QSignalSpy arriving(server, &QIODevice::readyRead);
    while (frames.count() < count) {
        if (!arriving.wait(10000))
            return frames.count() >= count;
    }
    return true;
}

// A peer announcing a frame within the bound buys no memory with the announcement: room comes
// as the bytes do, up to the frame's length. A frame longer than the kept length (the session shrank) is read
// and dropped as it comes, and the frames behind it are delivered.
TEST(RTTcpSocket, RoomForAFrameComesWithItsBytesAndFramesPastTheKeptLengthAreDropped)
{
    constexpr qint32 announced = 32 * 1024 * 1024;
    const auto kept = std::make_shared<std::atomic<qint64>>(qint64(announced));
    Listener listener;
    FramedPair pair(listener);
    ASSERT_NE(pair.server, nullptr);
    pair.server->setMaxFrameLength(RTFramePacket::maxBodyLength(8192, 8192));
    pair.server->setKeptFrameLength(kept);
    QSignalSpy packets(pair.server, &RTTcpSocket::packetAvailable);
    QByteArray length(4, '\0');
    qToBigEndian<qint32>(announced, length.data());

    // Kept, but only 64 KiB of it came: that much room, not 32 MiB.
    ASSERT_TRUE(pair.push(length + QByteArray(64 * 1024, 'a')));
    EXPECT_LT(pair.server->receiveCapacity(), 1024 * 1024);
    EXPECT_TRUE(packets.isEmpty());
    ASSERT_TRUE(pair.push(QByteArray(announced - 64 * 1024, 'a')));
    ASSERT_TRUE(waitForFramesWhileBytesCome(pair.server, packets, 1));
    EXPECT_EQ(packets.at(0).at(0).toByteArray().size(), announced);
    // The room grew with the bytes up to the frame's length, never past it (doubling as bytes
    // come would have set aside twice the frame).
    EXPECT_LE(packets.at(0).at(0).toByteArray().capacity(), qsizetype(announced));

    // The session became smaller: the same frame again is dropped as it arrives.
    kept->store(1000);
    QByteArray small(4, '\0');
    qToBigEndian<qint32>(2, small.data());
    ASSERT_TRUE(pair.push(length + QByteArray(64 * 1024, 'b')));
    EXPECT_LT(pair.server->receiveCapacity(), 1024 * 1024);
    ASSERT_TRUE(pair.push(QByteArray(announced - 64 * 1024, 'b') + small + "ok"));
    ASSERT_TRUE(waitForFramesWhileBytesCome(pair.server, packets, 2));
    EXPECT_EQ(packets.at(1).at(0).toByteArray(), QByteArray("ok"));
    EXPECT_EQ(pair.server->droppedFrames(), 1);
    EXPECT_EQ(pair.server->socketState(), RTTcpSocket::Connected);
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
