/*
 * Turns a local socket into a packet channel. On connection the peer's user id is checked before
 * the link counts as Connected and queued packets start to flow; each bytesWritten signal then
 * pulls the next chunk. Incoming bytes gather in one buffer, from which complete frames are cut
 * and emitted. A refused peer or an impossible length goes through failLink, which reports the
 * error and aborts the socket.
 */
#include "LocalSocket.h"

#include "LocalPeer.h"
#include "Packet.h"

#include <QDataStream>

namespace
{

constexpr int ConnectWaitMs = 30000;

QString connectionError(const QString& reason)
{
    return QStringLiteral("Connection error: ") + reason;
}

} // namespace

LocalSocket::LocalSocket(int kind, QObject* parent)
    : QLocalSocket(parent), channelKind(kind), expectedPeerUid(LocalPeer::ownUserId())
{
    connect(this, &QLocalSocket::connected, this, &LocalSocket::onConnected);
    connect(this, &QLocalSocket::disconnected, this, &LocalSocket::onDisconnected);
    connect(this, &QLocalSocket::errorOccurred, this, &LocalSocket::onError);
    connect(this, &QLocalSocket::bytesWritten, this, &LocalSocket::sendChunk);
    connect(this, &QLocalSocket::readyRead, this, &LocalSocket::onDataAvailable);
}

LocalSocket::~LocalSocket()
{
    // Queued packets are discarded with the channel; nobody hears of the teardown.
    disconnect();
}

void LocalSocket::connectTo(const QString& name, bool wait)
{
    targetName = name;
    resetFraming();
    connectToServer(name, QIODevice::ReadWrite);
    emit connecting();
    if (wait)
        waitForConnected(ConnectWaitMs);
}

void LocalSocket::tryConnect()
{
    resetFraming();
    connectToServer(targetName, QIODevice::ReadWrite);
    emit connecting();
}

bool LocalSocket::tryConnectWait()
{
    tryConnect();
    return waitForConnected(ConnectWaitMs);
}

bool LocalSocket::adoptDescriptor(qintptr descriptor)
{
    if (!setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite))
        return false;
    // A socket given a ready descriptor emits no connected signal, so the peer check and the state
    // change are started by hand.
    onConnected();
    return linkState == Connected;
}

void LocalSocket::sendPacket(Packet* packet)
{
    sendQueue.emplace_back(packet);
    // A longer queue means a packet is already under way, and bytesWritten will reach this one in
    // turn. A packet queued before the link is up waits for onConnected.
    if (sendQueue.size() == 1)
        sendChunk();
}

void LocalSocket::sendChunk(qint64)
{
    while (state() == QLocalSocket::ConnectedState && linkState == Connected && !sendQueue.empty()) {
        const QByteArray chunk = sendQueue.front()->nextChunk(Packet::LinkChunkSize);
        if (!chunk.isEmpty()) {
            write(chunk);
            return;
        }
        // An empty chunk means the front packet is used up; it is deleted and the loop tries the
        // next one without waiting for another write.
        sendQueue.pop_front();
    }
}

bool LocalSocket::peerIsTrusted()
{
    const auto peer = LocalPeer::userId(socketDescriptor());
    if (peer && *peer == expectedPeerUid)
        return true;
    failLink(peer ? QStringLiteral("the peer runs as another user") : QStringLiteral("the peer is unknown"));
    return false;
}

void LocalSocket::onConnected()
{
    // The refusal comes before linkState changes, so sendChunk has nothing to send to such a peer.
    if (!peerIsTrusted())
        return;
    if (linkState != Connected) {
        linkState = Connected;
        emit stateChanged(Connected);
    }
    sendChunk();
}

void LocalSocket::onDisconnected()
{
    if (linkState != Disconnected) {
        linkState = Disconnected;
        emit stateChanged(Disconnected);
    }
}

void LocalSocket::onError(QLocalSocket::LocalSocketError)
{
    emit errorString(connectionError(QLocalSocket::errorString()));
}

void LocalSocket::resetFraming()
{
    // A frame cut off by the end of an earlier connection is no part of the next one.
    received.clear();
    lengthRead = false;
    pendingLength = 0;
}

void LocalSocket::failLink(const QString& reason)
{
    // Cleared before the signal, so no rest of the bad input is parsed later.
    resetFraming();
    emit errorString(connectionError(reason));
    abort();
}

bool LocalSocket::takeFrameLength()
{
    if (received.size() < Packet::FrameLengthBytes)
        return false;
    QDataStream stream(received.left(Packet::FrameLengthBytes));
    stream.setVersion(QDataStream::Qt_4_8);
    stream >> pendingLength;
    received.remove(0, Packet::FrameLengthBytes);
    // Checked before any body is awaited: 0 to 16777216 passes, while a negative length such as -1
    // would break the size comparisons that follow.
    if (pendingLength < 0 || pendingLength > Packet::MaxFrameLength) {
        failLink(QStringLiteral("a frame of %1 bytes is out of bounds").arg(pendingLength));
        return false;
    }
    lengthRead = true;
    return true;
}

void LocalSocket::onDataAvailable()
{
    received.append(readAll());
    // One read may hold several frames or part of one, so the loop runs until bytes are short. A
    // slot may also close the socket during the emit, which ends it.
    while (isOpen()) {
        if (!lengthRead && !takeFrameLength())
            return;
        if (received.size() < pendingLength)
            return;
        const QByteArray body = received.left(pendingLength);
        received.remove(0, pendingLength);
        // Reset before the emit, so the framing state is already that of the next frame while
        // slots run. A length of 0 is legal and yields an empty body.
        lengthRead = false;
        pendingLength = 0;
        emit packetAvailable(body);
    }
}
