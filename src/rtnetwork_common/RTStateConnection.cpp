#include "RTStateConnection.h"

#include "RTStatePacket.h"
#include "RTTcpSocket.h"

RTStateConnection::RTStateConnection(RTTcpSocket* adopted) : socket(adopted)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(socket, &QAbstractSocket::disconnected, this, &RTStateConnection::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &RTStateConnection::onError);
    connect(socket, &RTTcpSocket::packetAvailable, this, &RTStateConnection::onDataAvailable);
    // The socket closes itself on a frame past its bound; that ends the slave too.
    connect(socket, &RTTcpSocket::stateChanged, this, [this](RTTcpSocket::SocketState state) {
        if (state == RTTcpSocket::Unconnected)
            onDisconnected();
    });
    socket->setReadHold(false);
    socket->onDataAvailable();
}

RTStateConnection::~RTStateConnection()
{
    socket->closeSocket();
    socket->deleteLater();
}

void RTStateConnection::send(RTStatePacket* packet)
{
    if (socket)
        socket->send(packet);
    else
        delete packet;
}

QHostAddress RTStateConnection::peerAddress() const
{
    return socket ? socket->peerAddress() : QHostAddress();
}

void RTStateConnection::onDisconnected()
{
    // The socket reports its end more than once (closed, error, state); the owner hears it once.
    if (ended)
        return;
    ended = true;
    emit disconnected();
}

void RTStateConnection::onError(QAbstractSocket::SocketError)
{
    // A broken connection ends with disconnected(), which removes the slave.
}

void RTStateConnection::onDataAvailable(const QByteArray& body)
{
    const RTStatePacket packet(body);
    emit packetAvailable(&packet);
}
