/*
 * Runs both directions of a framed connection from Qt's socket signals. Outgoing, send() starts an
 * idle queue and bytesWritten drives sendChunk onwards. Incoming, onDataAvailable alternates
 * between reading a length and reading that many body bytes, keeping partial input in received
 * until more arrives. A frame over the kept length switches it to skipping, and a bad length ends
 * in failConnection, whose reason onDisconnected reports.
 */
#include "RTTcpSocket.h"

#include "RTHandshake.h"
#include "RTPacket.h"

#include <QtEndian>

namespace
{

constexpr int ConnectWaitMs = 30000;
constexpr int LengthBytes = 4;

} // namespace

RTTcpSocket::RTTcpSocket()
{
    connect(this, &QTcpSocket::connected, this, &RTTcpSocket::onConnected);
    connect(this, &QTcpSocket::disconnected, this, &RTTcpSocket::onDisconnected);
    connect(this, &QTcpSocket::errorOccurred, this, &RTTcpSocket::onDisconnected);
    connect(this, &QTcpSocket::bytesWritten, this, &RTTcpSocket::sendChunk);
    connect(this, &QTcpSocket::readyRead, this, &RTTcpSocket::onDataAvailable);
    connect(this, &QAbstractSocket::stateChanged, this, &RTTcpSocket::onStateChanged);
}

RTTcpSocket::~RTTcpSocket()
{
    // Queued packets go with the socket; nobody hears of the teardown.
    disconnect();
}

void RTTcpSocket::setPeer(const QString& peerHost, quint16 peerPort)
{
    host = peerHost;
    port = peerPort;
}

void RTTcpSocket::send(RTPacket* packet)
{
    sendQueue.emplace_back(packet);
    // With more than one packet queued, sending is already under way or waits for onConnected.
    if (sendQueue.size() == 1)
        sendChunk();
}

int RTTcpSocket::clearQueuedPackets()
{
    // The head stays: with 4 packets queued, 3 are deleted and 3 is returned.
    if (sendQueue.size() < 2)
        return 0;
    const int dropped = int(sendQueue.size()) - 1;
    sendQueue.erase(sendQueue.begin() + 1, sendQueue.end());
    return dropped;
}

void RTTcpSocket::closeSocket()
{
    // Must precede abort(), which would otherwise emit signals to the owner.
    disconnect();
    abort();
}

void RTTcpSocket::tryConnect()
{
    connectToHost(host, port, QIODevice::ReadWrite);
    emit connecting();
}

bool RTTcpSocket::tryConnectWait()
{
    tryConnect();
    return waitForConnected(ConnectWaitMs);
}

void RTTcpSocket::onConnected()
{
    setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    if (linkState != Connected)
        setLinkState(Connected);
    sendChunk();
}

void RTTcpSocket::onDisconnected()
{
    // Set and emitted without comparing with the old state, so stateChanged(Unconnected) can come
    // several times for one end; receivers must tolerate that.
    linkState = Unconnected;
    emit stateChanged(Unconnected);
    QString text = failure;
    if (text.isEmpty()) {
        text = error() == QAbstractSocket::NetworkError
                   ? tr("Connection timed out. Please verify IP/port is entered correctly.")
                   : errorString();
    }
    emit errorMessage(tr("Connection error: %1").arg(text));
}

void RTTcpSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectedState && linkState != Connected)
        setLinkState(Connected);
    else if (state == QAbstractSocket::UnconnectedState && linkState != Unconnected)
        setLinkState(Unconnected);
}

void RTTcpSocket::setLinkState(SocketState state)
{
    linkState = state;
    emit stateChanged(state);
}

void RTTcpSocket::sendChunk(qint64)
{
    // A 2.5 MiB frame goes out as 1, 1 and 0.5 MiB; the call after that gets size 0, drops the
    // packet and goes straight on to the next one.
    while (state() == QAbstractSocket::ConnectedState && !sendQueue.empty()) {
        qint64 size = 0;
        const char* chunk = sendQueue.front()->nextChunk(ChunkSize, &size);
        if (size > 0) {
            write(chunk, size);
            return;
        }
        // Read before pop_front, which deletes the packet.
        const qint64 id = sendQueue.front()->id();
        sendQueue.pop_front();
        emit packetSent(id);
    }
}

void RTTcpSocket::failConnection(const QString& reason)
{
    // Stored before abort(), because abort() runs onDisconnected, which reads it.
    failure = reason;
    received.clear();
    lengthRead = false;
    pendingLength = 0;
    skipping = 0;
    abort();
}

bool RTTcpSocket::takeFrameLength()
{
    if (received.size() < LengthBytes)
        return false;
    // The refusal starts with the handshake's magic, a length far beyond any frame's bound.
    if (received.startsWith(RTHello::refusal().left(LengthBytes))) {
        peerRefused = true;
        failConnection(tr("the peer refused the connection"));
        return false;
    }
    pendingLength = qFromBigEndian<qint32>(received.constData());
    received.remove(0, LengthBytes);
    // The length is the peer's word: checked before any room is set aside for the body.
    if (pendingLength < 0 || pendingLength > frameBound) {
        failConnection(tr("a frame of %1 bytes is out of bounds").arg(pendingLength));
        return false;
    }
    // Read anew for each frame, as another thread may change it. lengthRead stays false, so once
    // the body is skipped the next bytes are taken as a length.
    if (keptLength && pendingLength > keptLength->load()) {
        skipping = pendingLength;
        pendingLength = 0;
        ++dropped;
        return false;
    }
    lengthRead = true;
    return true;
}

bool RTTcpSocket::skipDroppedFrame()
{
    // Bytes already moved to received go first, then those still in the socket. With 10000 to skip
    // and 4000 waiting, 6000 remain and the next readyRead continues.
    const qint64 buffered = qMin<qint64>(skipping, received.size());
    received.remove(0, buffered);
    skipping -= buffered;
    if (skipping > 0) {
        const qint64 skipped = skip(qMin(skipping, bytesAvailable()));
        // skip() gives -1 on failure, which must not raise the count.
        skipping -= qMax<qint64>(skipped, 0);
    }
    return skipping == 0;
}

void RTTcpSocket::receiveUpTo(qint64 count, qint64 limit)
{
    count = qMin(count, bytesAvailable());
    if (count <= 0)
        return;
    const qsizetype had = received.size();
    const qint64 needed = had + count;
    // Doubling keeps reallocations few: capacity 1000 and needed 1500 ask for 2000, but never for
    // more than limit.
    if (needed > received.capacity())
        received.reserve(qsizetype(qMin(limit, qMax(needed, 2 * qint64(received.capacity())))));
    received.resize(qsizetype(needed));
    const qint64 got = read(received.data() + had, count);
    // Cuts off the room that a short or failed read left unfilled.
    received.resize(had + qsizetype(qMax<qint64>(got, 0)));
}

void RTTcpSocket::onDataAvailable()
{
    // Whoever clears the hold must call this slot itself, as RTStateConnection does: readyRead
    // does not repeat for bytes that have already arrived.
    if (holdReads)
        return;
    // Checked each round because a receiver of packetAvailable may close the socket.
    while (isOpen()) {
        if (skipping > 0 && !skipDroppedFrame())
            return;
        if (!lengthRead) {
            receiveUpTo(LengthBytes - received.size(), LengthBytes);
            if (!takeFrameLength()) {
                // A false result with skipping set means a frame to drop; otherwise the length is
                // incomplete or the connection has failed.
                if (skipping > 0)
                    continue;
                return;
            }
        }
        receiveUpTo(qint64(pendingLength) - received.size(), pendingLength);
        if (received.size() < pendingLength)
            return;
        QByteArray body;
        // The receive state is reset before the signal, so a slot that re-enters this method
        // starts at a new frame.
        body.swap(received);
        lengthRead = false;
        pendingLength = 0;
        emit packetAvailable(body);
    }
}
