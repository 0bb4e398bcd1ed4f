#include "RTHandshake.h"

#include "RTTcpSocket.h"

#include <QIODevice>
#include <QtEndian>

namespace
{

constexpr char Magic[] = "VSRT";
constexpr int MagicBytes = 4;
constexpr int KindOffset = 8;
constexpr int IdOffset = 16;

} // namespace

QByteArray RTHello::hello(int kind, quint64 slaveId)
{
    QByteArray bytes(HelloBytes, '\0');
    memcpy(bytes.data(), Magic, MagicBytes);
    qToLittleEndian<qint32>(kind, bytes.data() + KindOffset);
    qToLittleEndian<quint64>(slaveId, bytes.data() + IdOffset);
    return bytes;
}

QByteArray RTHello::reply()
{
    QByteArray bytes(ReplyBytes, '\0');
    memcpy(bytes.data(), Magic, MagicBytes);
    return bytes;
}

int readHandshake(QIODevice* socket, quint64* slaveId)
{
    if (socket->bytesAvailable() < RTHello::HelloBytes)
        return RTHello::Refused;
    const QByteArray hello = socket->read(RTHello::HelloBytes);
    if (hello.size() < RTHello::HelloBytes || !hello.startsWith(Magic))
        return RTHello::Refused;
    *slaveId = qFromLittleEndian<quint64>(hello.constData() + IdOffset);
    const qint32 kind = qFromLittleEndian<qint32>(hello.constData() + KindOffset);
    // Answered before the kind is looked at: a hello of an unknown kind hears the reply too.
    socket->write(RTHello::reply());
    if (kind == RTHello::StateConnection || kind == RTHello::FrameConnection)
        return kind;
    return RTHello::Refused;
}

RTHandshake::RTHandshake(RTTcpSocket* socket, int waitMs, QObject* parent) : QObject(parent), watched(socket)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &RTHandshake::conclude);
    connect(socket, &QIODevice::readyRead, this, &RTHandshake::onBytes);
    connect(socket, &QAbstractSocket::disconnected, this, &RTHandshake::conclude);
    deadline.start(waitMs);
    // Bytes may have come with the connection itself.
    QMetaObject::invokeMethod(this, &RTHandshake::onBytes, Qt::QueuedConnection);
}

void RTHandshake::onBytes()
{
    if (watched->bytesAvailable() >= RTHello::HelloBytes)
        conclude();
}

void RTHandshake::conclude()
{
    if (done)
        return;
    done = true;
    deadline.stop();
    disconnect(watched, nullptr, this, nullptr);
    quint64 id = 0;
    const int kind = readHandshake(watched, &id);
    emit finished(watched, kind, id);
}
