// The local link between real sockets in a scratch folder: framing, queueing, the connection's
// state and signals, frames out of bounds, and peers of another user.
#include "BinaryPacket.h"
#include "LinkTestSupport.h"
#include "LocalBinaryConnection.h"
#include "LocalConnection.h"
#include "LocalPeer.h"

#include <QBuffer>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

namespace
{

// Runs clients and servers in one process over real sockets, with a listening server and a log of
// what its channels deliver ready for each test. Since both ends share one event loop, a test must
// wait with waitUntil or waitForSignals before it looks at the other side. Member order matters:
// the log's holder takes the server by reference, so the server is built before it, and the
// scratch folder outlives both.
class LocalLinkTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(scratch.path())) << server.errorString().toStdString();
    }

    // Connects a plain client and waits until the server holds its channel.
    void connectRawClient(QLocalSocket& client)
    {
        // Being connected on the client's side does not mean the server has handled its
        // newConnection signal yet, hence the second wait. It expects exactly one channel, so the
        // list must be empty before the call.
        client.connectToServer(scratch.path());
        ASSERT_TRUE(client.waitForConnected(10000));
        ASSERT_TRUE(waitUntil([&] { return accepted.channels.size() == 1; }));
    }

    ScratchSocket scratch;
    LocalServer server;
    AcceptedChannels accepted{server};
};

TEST_F(LocalLinkTest, FrameArrivingInPiecesIsOnePacket)
{
    QLocalSocket client;
    connectRawClient(client);
    QSignalSpy reads(accepted.channels[0], &QLocalSocket::readyRead);
    const QByteArray frame = QByteArray::fromHex("00000014") + "<packet type='46' />";
    // The 24 bytes are cut into 2, 3 and 19: the first cut falls inside the length, the second
    // just after the body's first character.
    const QList<QByteArray> pieces{frame.left(2), frame.mid(2, 3), frame.mid(5)};
    for (int i = 0; i < pieces.size(); ++i) {
        client.write(pieces[i]);
        client.flush();
        // Waiting for a read after each piece keeps the pieces apart; written back to back, they
        // could arrive as a single read and the test would prove nothing about partial frames.
        ASSERT_TRUE(waitForSignals(reads, i + 1));
        EXPECT_EQ(accepted.log.types.size(), i == 2 ? 1 : 0) << "after piece " << i;
    }
    EXPECT_EQ(accepted.log.types, QList<int>{46});
}

TEST_F(LocalLinkTest, FramesOfOneReadComeOutInOrder)
{
    QLocalSocket client;
    connectRawClient(client);
    // A frame of length 0 between them is no packet: dropped with a warning, nothing else lost.
    WarningRecorder recorder;
    client.write(frameOf("<packet type='29' />") + frameOf(QByteArray()) + frameOf("<packet type='51' />"));
    client.flush();
    ASSERT_TRUE(waitUntil([&] { return accepted.log.types.size() == 2; }));
    EXPECT_EQ(accepted.log.types, (QList<int>{29, 51}));
    EXPECT_EQ(recorder.warnings, QStringList{"XMLPacket is Invalid."});
}

TEST_F(LocalLinkTest, PacketsQueuedBeforeConnectingGoOutWholeAndInOrder)
{
    const QByteArray jobs(100000, 'j');
    LocalStateConnection client;
    // These packets are handed over while there is no connection, so they have to be held until
    // connectTo succeeds. The large one sits between two small ones to show that a long body
    // neither gets cut nor lets the next packet overtake it.
    client.sendPacket(new XMLPacket(29));
    auto* large = new XMLPacket(27);
    (*large)["jobs"] = jobs;
    client.sendPacket(large);
    client.sendPacket(new XMLPacket(51));

    client.connectTo(scratch.path(), false);
    ASSERT_TRUE(waitUntil([&] { return accepted.log.types.size() == 3; }));
    EXPECT_EQ(accepted.log.types, (QList<int>{29, 27, 51}));
    EXPECT_EQ(accepted.log.values[1].value("jobs").toByteArray(), jobs);
}

TEST_F(LocalLinkTest, AnswersTravelBackToTheClient)
{
    LocalConnection connection;
    PacketLog received;
    QObject::connect(&connection, &LocalConnection::xmlPacket, &connection,
                     [&](LocalConnection* from, const XMLPacket* packet) {
                         EXPECT_EQ(from, &connection);
                         received.record(packet);
                     });
    connection.connectToServer(scratch.path(), false);
    // The answer is sent through the server's channel object, which exists only once the
    // connection has been accepted.
    ASSERT_TRUE(waitUntil([&] { return accepted.channels.size() == 1; }));
    auto* answer = new XMLPacket(52);
    (*answer)["clusters"] = QStringList{"Main"};
    (*answer)["clusterCores"] = QStringList{"12"};
    accepted.channels[0]->sendPacket(answer);

    ASSERT_TRUE(waitUntil([&] { return received.types.size() == 1; }));
    EXPECT_EQ(received.types[0], 52);
    EXPECT_EQ(received.values[0].value("clusters").toStringList(), QStringList{"Main"});
    EXPECT_EQ(received.values[0].value("clusterCores").toStringList(), QStringList{"12"});
}

struct BoundsCase {
    const char* label;
    QByteArray header;
};

TEST_F(LocalLinkTest, FrameLengthOutOfBoundsClosesTheLink)
{
    // The header is read as a signed big-endian length: 02625a00 is 40000000 and ffffffff is -1.
    const BoundsCase cases[] = {
        {"40 MB", QByteArray::fromHex("02625a00")},
        {"negative", QByteArray::fromHex("ffffffff")},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the pointers are dropped, no channel is deleted. Without this the second case would
        // count two channels and connectRawClient would time out. The packet log is kept, so it
        // must stay empty over both cases.
        accepted.channels.clear();
        QLocalSocket client;
        connectRawClient(client);
        QSignalSpy errors(accepted.channels[0], &LocalSocket::errorString);
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        // Just 64 bytes follow the header, far fewer than 40000000, so the link has to close on
        // the length alone and not after waiting for the body.
        client.write(c.header + QByteArray(64, 'x'));
        client.flush();
        ASSERT_TRUE(waitForSignals(errors, 1));
        EXPECT_TRUE(errors[0][0].toString().startsWith("Connection error: "));
        EXPECT_EQ(accepted.channels[0]->socketState(), LocalSocket::Disconnected);
        ASSERT_TRUE(waitForSignals(closed, 1));
        EXPECT_TRUE(accepted.log.types.isEmpty());
    }
}

TEST_F(LocalLinkTest, ReconnectStartsFramingAfresh)
{
    LocalStateConnection client;
    PacketLog received;
    received.listenTo(&client);
    client.connectTo(scratch.path(), false);
    ASSERT_TRUE(waitUntil([&] { return accepted.channels.size() == 1; }));

    // The first connection ends in the middle of a frame's length.
    QSignalSpy reads(&client, &QLocalSocket::readyRead);
    accepted.channels[0]->write(QByteArray::fromHex("0000"));
    accepted.channels[0]->flush();
    // The client must have read the two bytes before the link drops, otherwise there would be no
    // half-read length to forget.
    ASSERT_TRUE(waitForSignals(reads, 1));
    accepted.channels[0]->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return client.socketState() == LocalSocket::Disconnected; }));

    client.tryConnect();
    ASSERT_TRUE(waitUntil([&] { return accepted.channels.size() == 2; }));
    // Were the two old zero bytes kept, the new header 00000014 would be read as a length of 0,
    // and the next four bytes, 00143c70, as a length of 1326192, so packet 47 would never come
    // out.
    accepted.channels[1]->write(frameOf("<packet type='47' />"));
    accepted.channels[1]->flush();
    ASSERT_TRUE(waitUntil([&] { return received.types.size() == 1; }));
    EXPECT_EQ(received.types, QList<int>{47});
}

TEST_F(LocalLinkTest, NobodyListeningIsOneErrorAndNoConnection)
{
    LocalConnection connection;
    QSignalSpy errors(&connection, &LocalConnection::errorString);
    QSignalSpy connected(&connection, &LocalConnection::connected);
    connection.connectToServer(scratch.path("nobody"), false);
    ASSERT_TRUE(waitForSignals(errors, 1));
    // Gives a second error or a late connected signal the chance to arrive before the counts are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors[0][0].toString().startsWith("Connection error: "));
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(connection.state(), LocalSocket::Unconnected);
}

TEST_F(LocalLinkTest, TwoChannelsConnectTogetherAndDropOnce)
{
    LocalServer binaryServer;
    ASSERT_TRUE(binaryServer.listen(scratch.path("binary")));
    AcceptedChannels binaryAccepted(binaryServer);

    LocalConnection connection;
    QSignalSpy connected(&connection, &LocalConnection::connected);
    QSignalSpy disconnected(&connection, &LocalConnection::disconnected);
    connection.connectToServers(scratch.path(), scratch.path("binary"), false);
    ASSERT_TRUE(waitForSignals(connected, 1));
    EXPECT_EQ(connection.state(), LocalSocket::Connected);
    // The client's connected signal can come before the server objects have taken their channels,
    // and both lists are indexed below.
    ASSERT_TRUE(
        waitUntil([&] { return accepted.channels.size() == 1 && binaryAccepted.channels.size() == 1; }));

    // Both channels drop; the connection reports it once.
    accepted.channels[0]->disconnectFromServer();
    binaryAccepted.channels[0]->disconnectFromServer();
    ASSERT_TRUE(waitForSignals(disconnected, 1));
    // Repeats the state change by hand after the drop was reported: a connection that is already
    // disconnected must not emit its signal a second time.
    connection.stateChanged(LocalSocket::Disconnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(disconnected[0][0].value<LocalConnection*>(), &connection);
    EXPECT_EQ(connection.state(), LocalSocket::Disconnected);
}

TEST_F(LocalLinkTest, SecondChannelMissingMeansNotConnected)
{
    LocalConnection connection;
    QSignalSpy errors(&connection, &LocalConnection::errorString);
    QSignalSpy connected(&connection, &LocalConnection::connected);
    connection.connectToServers(scratch.path(), scratch.path("nobody"), false);
    ASSERT_TRUE(waitForSignals(errors, 1));
    // The first channel really does reach its server, so the checks below see a half-made
    // connection and not two failures.
    ASSERT_TRUE(waitUntil([&] { return accepted.channels.size() == 1; }));
    EXPECT_EQ(connected.count(), 0);
    EXPECT_NE(connection.state(), LocalSocket::Connected);
}

TEST_F(LocalLinkTest, ServerRefusesClientOfAnotherUser)
{
    // Both ends run in this process and so under the same user; expecting the next user id makes
    // an ordinary client look foreign without needing a second account.
    server.setExpectedPeerUid(LocalPeer::ownUserId() + 1);
    QSignalSpy refused(&server, &LocalServer::clientRefused);
    QLocalSocket client;
    QSignalSpy closed(&client, &QLocalSocket::disconnected);
    client.connectToServer(scratch.path());
    ASSERT_TRUE(waitForSignals(refused, 1));
    ASSERT_TRUE(waitForSignals(closed, 1));
    EXPECT_TRUE(accepted.channels.isEmpty());
    EXPECT_TRUE(accepted.log.types.isEmpty());
}

TEST_F(LocalLinkTest, ClientRefusesServerOfAnotherUserAndSendsNothing)
{
    LocalStateConnection client;
    client.setExpectedPeerUid(LocalPeer::ownUserId() + 1);
    QSignalSpy errors(&client, &LocalSocket::errorString);
    // Queued before connecting, this packet would go out as soon as the link counted as connected,
    // so it shows whether the peer's user is checked before anything is sent.
    client.sendPacket(new XMLPacket(29));
    client.connectTo(scratch.path(), false);
    ASSERT_TRUE(waitForSignals(errors, 1));
    EXPECT_TRUE(errors[0][0].toString().startsWith("Connection error: "));
    EXPECT_NE(client.socketState(), LocalSocket::Connected);

    // The server's end sees the link close without a byte.
    ASSERT_TRUE(waitUntil([&] { return accepted.channels.size() == 1; }));
    LocalStateConnection* serverEnd = accepted.channels[0];
    ASSERT_TRUE(waitUntil([&] { return serverEnd->socketState() == LocalSocket::Disconnected; }));
    EXPECT_TRUE(accepted.log.types.isEmpty());
    EXPECT_EQ(serverEnd->bytesAvailable(), 0);
}

TEST_F(LocalLinkTest, BinaryChannelDeliversOnePacketPerFrame)
{
    // A plain Qt server is enough, because the test writes the raw frames itself and only the
    // client's reading is under test.
    QLocalServer plainServer;
    ASSERT_TRUE(plainServer.listen(scratch.path("binary")));
    LocalBinaryConnection client;
    QList<qint64> ids;
    QByteArray joined;
    QObject::connect(&client, &LocalBinaryConnection::binaryPacket, &client, [&](const BinaryPacket* packet) {
        ids.append(packet->id());
        joined += packet->data();
    });
    client.connectTo(scratch.path("binary"), true);
    ASSERT_TRUE(plainServer.waitForNewConnection(10000));
    QLocalSocket* serverEnd = plainServer.nextPendingConnection();

    QByteArray content(70000, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    auto device = std::make_unique<QBuffer>();
    device->setData(content);
    device->open(QIODevice::ReadOnly);
    BinaryPacket packet(42, std::move(device));
    // The frames are written without pauses, so reads need not match frame borders and the client
    // has to split the stream by the lengths. The pattern repeats every 253 bytes, which does not
    // divide the 32756 payload bytes of a full frame, so swapped frames would be caught.
    for (QByteArray frame = packet.nextChunk(0x8000); !frame.isEmpty(); frame = packet.nextChunk(0x8000))
        serverEnd->write(frame);
    serverEnd->flush();

    ASSERT_TRUE(waitUntil([&] { return joined.size() == content.size(); }));
    // 70000 bytes make three frames, each delivered as a packet of its own with the same id;
    // putting them together is left to the receiver, as the handler above does.
    EXPECT_EQ(ids, (QList<qint64>{42, 42, 42}));
    EXPECT_EQ(joined, content);
}

} // namespace
