#include "RTHandshake.h"

#include "RTTcpSocket.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <sys/ioctl.h>

namespace
{

constexpr char Magic[] = "VSRT";
constexpr int MagicBytes = 4;
constexpr int KindOffset = 8;
constexpr int IdOffset = 16;
constexpr char Refusal[] = "VSRTDENY";

} // namespace

QByteArray RTHello::hello(int kind, quint64 slaveId)
{
    QByteArray bytes(HelloBytes, '\0');
    memcpy(bytes.data(), Magic, MagicBytes);
    qToLittleEndian<qint32>(kind, bytes.data() + KindOffset);
    qToLittleEndian<quint64>(slaveId, bytes.data() + IdOffset);
    return bytes;
}

QByteArray RTHello::reply(const QByteArray& nonce)
{
    QByteArray bytes(ReplyBytes, '\0');
    memcpy(bytes.data(), Magic, MagicBytes);
    memcpy(bytes.data() + MagicBytes, nonce.constData(), size_t(qMin<qsizetype>(nonce.size(), NonceBytes)));
    return bytes;
}

QByteArray RTHello::refusal()
{
    return QByteArray(Refusal, RefusalBytes);
}

namespace
{

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

// Equal bytes, compared in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray RTHello::newNonce()
{
    return randomBytes(NonceBytes);
}

QByteArray RTHello::newSecret()
{
    return randomBytes(SecretBytes);
}

QByteArray RTHello::proof(const QByteArray& secret, const QByteArray& reply, int kind, quint64 slaveId)
{
    QByteArray message = reply;
    char numbers[12];
    qToLittleEndian<qint32>(kind, numbers);
    qToLittleEndian<quint64>(slaveId, numbers + 4);
    message.append(numbers, sizeof numbers);
    return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256);
}

QByteArray RTHello::secretFromText(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!digits.match(text).hasMatch())
        return {};
    return QByteArray::fromHex(text.toLatin1());
}

int readHandshake(QIODevice* socket, quint64* slaveId, const QByteArray& nonce)
{
    if (socket->bytesAvailable() < RTHello::HelloBytes)
        return RTHello::Refused;
    const QByteArray hello = socket->read(RTHello::HelloBytes);
    if (hello.size() < RTHello::HelloBytes || !hello.startsWith(Magic))
        return RTHello::Refused;
    *slaveId = qFromLittleEndian<quint64>(hello.constData() + IdOffset);
    const qint32 kind = qFromLittleEndian<qint32>(hello.constData() + KindOffset);
    // Answered before the kind is looked at: a hello of an unknown kind hears the reply too.
    socket->write(RTHello::reply(nonce));
    if (kind == RTHello::StateConnection || kind == RTHello::FrameConnection)
        return kind;
    return RTHello::Refused;
}

RTHandshake::RTHandshake(RTTcpSocket* socket, const QByteArray& sessionSecret, int wait, QObject* parent)
    : QObject(parent), watched(socket), secret(sessionSecret), waitMs(wait)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &RTHandshake::onTimeout);
    connect(socket, &QIODevice::readyRead, this, &RTHandshake::onBytes);
    connect(socket, &QAbstractSocket::disconnected, this, &RTHandshake::onDisconnected);
    deadline.start(waitMs);
    // Bytes may have come with the connection itself.
    QMetaObject::invokeMethod(this, &RTHandshake::onBytes, Qt::QueuedConnection);
}

void RTHandshake::onBytes()
{
    if (done)
        return;
    if (!helloRead && watched->bytesAvailable() >= RTHello::HelloBytes)
        readHello();
    if (!done && helloRead && watched->bytesAvailable() >= RTHello::ProofBytes)
        readProof();
}

void RTHandshake::takeWaitingBytes()
{
    // A busy thread may see its timer before the socket's news of bytes that came in time:
    // what the system holds for the socket is read in first. Only when there is some: a wait
    // that finds nothing reports a time-out error on the socket.
    int waiting = 0;
    const qintptr descriptor = watched->socketDescriptor();
    if (watched->state() == QAbstractSocket::ConnectedState && descriptor >= 0 &&
        ::ioctl(int(descriptor), FIONREAD, &waiting) == 0 && waiting > 0)
        watched->waitForReadyRead(0);
    onBytes();
}

void RTHandshake::onTimeout()
{
    if (done)
        return;
    const bool waitedForProof = helloRead;
    takeWaitingBytes();
    if (done)
        return;
    // A hello that did not come whole in time, or a proof that did not, refuses the connection.
    // A hello read only now came in time: its proof has a window of its own from the reply.
    if (!helloRead)
        report(RTHello::Refused);
    else if (waitedForProof)
        refuseProof();
}

void RTHandshake::onDisconnected()
{
    if (done)
        return;
    // Bytes that came before the close are judged; nothing more can come.
    onBytes();
    if (!done)
        report(RTHello::Refused);
}

void RTHandshake::readHello()
{
    helloRead = true;
    const QByteArray nonce = RTHello::newNonce();
    kind = readHandshake(watched, &slaveId, nonce);
    askedKind = kind;
    if (kind == RTHello::Refused || secret.isEmpty()) {
        report(RTHello::Refused);
        return;
    }
    sentReply = RTHello::reply(nonce);
    deadline.start(waitMs);
}

void RTHandshake::readProof()
{
    const QByteArray given = watched->read(RTHello::ProofBytes);
    const bool proven = sameBytes(given, RTHello::proof(secret, sentReply, kind, slaveId));
    if (proven)
        report(kind);
    else
        refuseProof();
}

void RTHandshake::refuseProof()
{
    // Pushed out now: the owner closes the socket as soon as it hears, and a close discards
    // what is still waiting to be written. Everything the peer sent has been read by now, so
    // the close comes after these bytes rather than resetting the connection.
    refusedProof = true;
    watched->write(RTHello::refusal());
    watched->flush();
    report(RTHello::Refused);
}

void RTHandshake::report(int result)
{
    done = true;
    deadline.stop();
    disconnect(watched, nullptr, this, nullptr);
    emit finished(watched, result, slaveId);
}
