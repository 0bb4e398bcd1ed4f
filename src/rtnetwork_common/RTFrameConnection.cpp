/*
 * Relays a render slave's socket to its users: frame bodies come out as packetAvailable(), and
 * packets to send go in through a slot. The constructor sets the length limits before it connects
 * the socket's signals, and start() then begins the reading. However the socket reports its end,
 * the ended flag lets only one disconnected() out.
 */
#include "RTFrameConnection.h"

#include "RTFramePacket.h"
#include "RTTcpSocket.h"

namespace
{

constexpr int LargestSide = 8192;

} // namespace

RTFrameConnection::RTFrameConnection(RTTcpSocket* adopted,
                                     std::shared_ptr<const std::atomic<qint64>> keptLength)
    : socket(adopted)
{
    socket->setParent(this);
    socket->setMaxFrameLength(maxFrameLength());
    socket->setKeptFrameLength(std::move(keptLength));
    connect(socket, &QAbstractSocket::disconnected, this, &RTFrameConnection::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &RTFrameConnection::onError);
    connect(socket, &RTTcpSocket::packetAvailable, this, &RTFrameConnection::onDataAvailable);
    connect(socket, &RTTcpSocket::stateChanged, this, [this](RTTcpSocket::SocketState state) {
        if (state == RTTcpSocket::Unconnected)
            onDisconnected();
    });
}

RTFrameConnection::~RTFrameConnection()
{
    if (socket)
        socket->closeSocket();
}

qint64 RTFrameConnection::maxFrameLength()
{
    // 3 * 8192 * 8192 pixel bytes plus 281 for the length field and headers make 201326873 bytes.
    return RTFramePacket::maxBodyLength(LargestSide, LargestSide);
}

void RTFrameConnection::start()
{
    socket->setReadHold(false);
    // Bytes that came during the hold may not be announced again, so they are read now.
    socket->onDataAvailable();
}

void RTFrameConnection::shutdown()
{
    socket->closeSocket();
    deleteLater();
}

void RTFrameConnection::onClearQueuedFrames()
{
    socket->clearQueuedPackets();
}

void RTFrameConnection::onSendFrame(RTFramePacket* packet)
{
    socket->send(packet);
}

void RTFrameConnection::onDisconnected()
{
    if (ended)
        return;
    // Set before the signal, so a slot that closes the socket in turn cannot cause a second one.
    ended = true;
    emit disconnected();
}

void RTFrameConnection::onError(QAbstractSocket::SocketError)
{
    // A broken connection ends with disconnected(), which removes the slave.
}

void RTFrameConnection::onDataAvailable(const QByteArray& body)
{
    emit packetAvailable(body);
}
