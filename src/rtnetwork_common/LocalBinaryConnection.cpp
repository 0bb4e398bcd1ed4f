/*
 * Splits each frame body of the binary channel into a big-endian id and the payload after it, and
 * emits them as a packet. The packet sits on the stack, so receivers must copy what they keep.
 */
#include "LocalBinaryConnection.h"

#include "BinaryPacket.h"

#include <QDebug>
#include <QtEndian>

LocalBinaryConnection::LocalBinaryConnection(QObject* parent) : LocalSocket(BinaryChannel, parent)
{
    connect(this, &LocalSocket::packetAvailable, this, &LocalBinaryConnection::packetAvailable);
}

LocalBinaryConnection::~LocalBinaryConnection()
{
    disconnect();
}

void LocalBinaryConnection::packetAvailable(const QByteArray& body)
{
    if (body.size() < BinaryPacket::IdBytes) {
        qWarning("BinaryPacket is Invalid.");
        return;
    }
    const BinaryPacket packet(qFromBigEndian<qint64>(body.constData()), body.mid(BinaryPacket::IdBytes));
    emit binaryPacket(&packet);
}
