/*
 * Parses each frame body of the state channel as a text-form packet and emits the valid ones. The
 * packet is a local object, gone once the emit returns, so receivers must copy what they keep.
 */
#include "LocalStateConnection.h"

#include "XMLPacket.h"

#include <QDebug>

LocalStateConnection::LocalStateConnection(QObject* parent) : LocalSocket(StateChannel, parent)
{
    connect(this, &LocalSocket::packetAvailable, this, &LocalStateConnection::packetAvailable);
}

LocalStateConnection::~LocalStateConnection()
{
    disconnect();
}

void LocalStateConnection::packetAvailable(const QByteArray& body)
{
    const XMLPacket packet(body, XMLPacket::TextProtocol);
    if (!packet.isValid()) {
        qWarning("XMLPacket is Invalid.");
        return;
    }
    emit xmlPacket(&packet);
}
