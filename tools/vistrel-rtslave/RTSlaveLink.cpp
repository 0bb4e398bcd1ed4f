#include "RTSlaveLink.h"

#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTStatePacket.h"
#include "RTTcpSocket.h"

#include <QTimer>

RTSlaveLink::RTSlaveLink(const QString& host, quint16 port, quint64 id, const QByteArray& secret,
                         QObject* parent)
    : QObject(parent), host(host), port(port), id(id), secret(secret), state(new RTTcpSocket)
{
    state->setParent(this);
    state->setPeer(host, port);
    connect(state, &QTcpSocket::connected, this, [this] { onConnected(state, RTHello::StateConnection); });
    connect(state, &QIODevice::readyRead, this, &RTSlaveLink::onStateReply);
    connect(state, &RTTcpSocket::packetAvailable, this, &RTSlaveLink::message);
    connect(state, &RTTcpSocket::errorMessage, this, &RTSlaveLink::onStateLost);
}

RTSlaveLink::~RTSlaveLink()
{
    state->closeSocket();
    if (frame)
        frame->closeSocket();
}

void RTSlaveLink::start()
{
    state->tryConnect();
}

void RTSlaveLink::sendState(RTStatePacket* packet)
{
    state->send(packet);
}

void RTSlaveLink::flush()
{
    state->flush();
}

void RTSlaveLink::sendFrame(RTFramePacket* packet)
{
    if (!frame) {
        delete packet;
        return;
    }
    frame->clearQueuedPackets();
    frame->send(packet);
}

void RTSlaveLink::openFrame()
{
    if (ended)
        return;
    ++frameAttempts;
    frame = new RTTcpSocket;
    frame->setParent(this);
    frame->setPeer(host, port);
    RTTcpSocket* socket = frame;
    connect(socket, &QTcpSocket::connected, this,
            [this, socket] { onConnected(socket, RTHello::FrameConnection); });
    connect(socket, &QIODevice::readyRead, this, &RTSlaveLink::onFrameReply);
    connect(socket, &RTTcpSocket::errorMessage, this, &RTSlaveLink::onFrameLost);
    connect(socket, &RTTcpSocket::packetSent, this, &RTSlaveLink::frameWritten);
    socket->tryConnect();
}

void RTSlaveLink::onFrameLost(const QString& reason)
{
    if (ended || !frame)
        return;
    // The socket is on the call stack: it stops talking now and goes once control is back.
    frame->closeSocket();
    frame->deleteLater();
    frame = nullptr;
    frameAnswered = false;
    if (frameAttempts >= MaxFrameAttempts) {
        fail(false, tr("The master at %1 closed the frame connection %2 times; last: %3")
                        .arg(masterName())
                        .arg(frameAttempts)
                        .arg(reason));
        return;
    }
    QTimer::singleShot(FrameRetryMs, this, &RTSlaveLink::openFrame);
}

void RTSlaveLink::onConnected(RTTcpSocket* socket, int kind)
{
    // The hello goes before anything else on the connection.
    socket->write(RTHello::hello(kind, id));
}

QString RTSlaveLink::masterName() const
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

bool RTSlaveLink::stateRefusalWaiting() const
{
    // Until the link is ready nothing reads the state connection after the reply, so the
    // refusal is the first thing waiting there; later the socket itself recognises it.
    return stateAnswered && !readyGiven && state->bytesAvailable() >= RTHello::RefusalBytes &&
           state->peek(RTHello::RefusalBytes) == RTHello::refusal();
}

void RTSlaveLink::failRefused()
{
    fail(false, tr("The master at %1 refused this slave: its proof of the session's secret did not hold "
                   "(the secret it was given is not the session's, or the proof came too late)")
                    .arg(masterName()));
}

void RTSlaveLink::onStateLost(const QString& reason)
{
    if (state->refusedByPeer() || stateRefusalWaiting())
        failRefused();
    else if (!stateAnswered)
        fail(false, tr("Could not reach the master at %1: %2").arg(masterName(), reason));
    else if (!readyGiven)
        fail(false, tr("The master at %1 closed the connection before this slave joined the session: %2")
                        .arg(masterName(), reason));
    else
        fail(true, reason);
}

void RTSlaveLink::onStateReply()
{
    if (stateAnswered) {
        if (stateRefusalWaiting())
            failRefused();
        return;
    }
    if (!takeReply(state, RTHello::StateConnection))
        return;
    stateAnswered = true;
    openFrame();
}

void RTSlaveLink::onFrameReply()
{
    if (frameAnswered || !frame || !takeReply(frame, RTHello::FrameConnection))
        return;
    frameAnswered = true;
    // Frames are only sent on this connection; nothing the master sends on it is read.
    frame->setReadHold(false);
    if (readyGiven)
        return;
    readyGiven = true;
    emit ready();
    // The master's messages, held until now, are taken: the first may block for a while.
    state->setReadHold(false);
    state->onDataAvailable();
}

bool RTSlaveLink::takeReply(RTTcpSocket* socket, int kind)
{
    if (socket->bytesAvailable() < RTHello::ReplyBytes)
        return false;
    const QByteArray reply = socket->read(RTHello::ReplyBytes);
    if (!reply.startsWith(RTHello::reply().left(4))) {
        fail(false, tr("The master at %1 did not answer the hello").arg(masterName()));
        return false;
    }
    // The master's nonce, signed with the session secret, shows this slave was invited. It goes
    // out at once: the slave may block before its event loop would write it.
    socket->write(RTHello::proof(secret, reply, kind, id));
    socket->flush();
    return true;
}

void RTSlaveLink::fail(bool endedByMaster, const QString& reason)
{
    if (ended)
        return;
    ended = true;
    emit closed(endedByMaster, reason);
}
