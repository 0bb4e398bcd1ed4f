#include "LocalBinaryConnection.h"

#include "BinaryPacket.h"

#include <QDebug>
#include <QtEndian>

namespace
{
constexpr int IdBytes = 8;
}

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
    if (body.size() < IdBytes) {
        qWarning("BinaryPacket is Invalid.");
        return;
    }
    const BinaryPacket packet(qFromBigEndian<qint64>(body.constData()), body.mid(IdBytes));
    emit binaryPacket(&packet);
}
