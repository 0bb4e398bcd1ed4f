/*
 * Joins a state channel and a binary channel into one connection. Connecting drops the old pair,
 * attaches two new channels and starts them; their signals are then merged into one state and
 * passed on with this object as the sender. With no binary name the second channel exists but is
 * never started, and the state channel alone decides.
 */
#include "LocalConnection.h"

#include "LocalBinaryConnection.h"
#include "LocalStateConnection.h"
#include "XMLPacket.h"

LocalConnection::LocalConnection() = default;

LocalConnection::~LocalConnection()
{
    connectionState = LocalSocket::Disconnected;
    dropChannels();
}

void LocalConnection::dropChannels()
{
    // The channels' own signals may be on the call stack: they go later.
    for (LocalSocket* channel :
         {static_cast<LocalSocket*>(stateConnection), static_cast<LocalSocket*>(binaryConnection)}) {
        if (!channel)
            continue;
        // Cut first, because disconnecting the socket may raise signals that must not reach this
        // object any more.
        channel->disconnect(this);
        channel->disconnectFromServer();
        channel->deleteLater();
    }
    stateConnection = nullptr;
    binaryConnection = nullptr;
}

void LocalConnection::connectToServer(const QString& name, bool wait)
{
    stateOnly = true;
    connectToServers(name, QString(), wait);
}

void LocalConnection::connectToServers(const QString& stateName, const QString& binaryName, bool wait)
{
    // Set before the drop so that tearing down the old channels cannot be reported as a lost
    // connection.
    connectionState = LocalSocket::Disconnected;
    dropChannels();
    connectionState = LocalSocket::Unconnected;
    attachSocket(new LocalStateConnection);
    attachSocket(new LocalBinaryConnection);
    // Known before the state channel connects, which may happen at once.
    stateOnly = binaryName.isEmpty();
    stateConnection->connectTo(stateName, wait);
    if (!stateOnly)
        binaryConnection->connectTo(binaryName, wait);
}

void LocalConnection::sendXMLPacket(XMLPacket* packet)
{
    Q_ASSERT_X(stateConnection != nullptr, "LocalConnection::sendXMLPacket", "stateConnection != NULL");
    // Ownership passed with the call, so the packet is deleted even when there is no channel to
    // take it.
    if (!stateConnection) {
        delete packet;
        return;
    }
    stateConnection->sendPacket(packet);
}

bool LocalConnection::attachSocket(LocalSocket* socket)
{
    if (socket->kind() == LocalSocket::StateChannel) {
        auto* channel = qobject_cast<LocalStateConnection*>(socket);
        // A refused socket is neither connected nor deleted here; it stays with the caller.
        if (stateConnection || !channel)
            return false;
        stateConnection = channel;
        connect(channel, &LocalStateConnection::xmlPacket, this, &LocalConnection::onXMLPacket);
    } else {
        auto* channel = qobject_cast<LocalBinaryConnection*>(socket);
        if (binaryConnection || !channel)
            return false;
        binaryConnection = channel;
        connect(channel, &LocalBinaryConnection::binaryPacket, this, &LocalConnection::onBinaryPacket);
    }
    connect(socket, &LocalSocket::errorString, this, &LocalConnection::onErrorString);
    connect(socket, &LocalSocket::stateChanged, this, &LocalConnection::stateChanged);
    // Covers channels that were connected before they were attached. The state changes without a
    // connected() signal.
    if (stateConnection && binaryConnection && stateConnection->socketState() == LocalSocket::Connected &&
        binaryConnection->socketState() == LocalSocket::Connected)
        connectionState = LocalSocket::Connected;
    return true;
}

bool LocalConnection::channelsAgree() const
{
    return stateConnection && binaryConnection &&
           stateConnection->socketState() == binaryConnection->socketState();
}

void LocalConnection::stateChanged(LocalSocket::SocketState socketState)
{
    if (socketState == LocalSocket::Disconnected) {
        // The first channel to drop ends the whole connection; the second finds the state already
        // changed, so disconnected is emitted once.
        if (connectionState != LocalSocket::Disconnected) {
            connectionState = LocalSocket::Disconnected;
            emit disconnected(this);
        }
    } else if (socketState == LocalSocket::Connected) {
        // One channel has just reported Connected, so agreement means both are. If the state
        // channel comes first, the binary one is still Unconnected and the signal waits for its
        // report.
        if ((stateOnly || channelsAgree()) && connectionState != LocalSocket::Connected) {
            connectionState = LocalSocket::Connected;
            emit connected();
        }
    }
}

void LocalConnection::onErrorString(const QString& message)
{
    emit errorString(message);
}

void LocalConnection::onXMLPacket(const XMLPacket* packet)
{
    emit xmlPacket(this, packet);
}

void LocalConnection::onBinaryPacket(const BinaryPacket* packet)
{
    emit binaryPacket(this, packet);
}
