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
    connect(state, &RTTcpSocket::errorMessage, this,
            [this](const QString& reason) { fail(stateAnswered, reason); });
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
        fail(false,
             tr("The master closed the frame connection %1 times; last: %2").arg(frameAttempts).arg(reason));
        return;
    }
    QTimer::singleShot(FrameRetryMs, this, &RTSlaveLink::openFrame);
}

void RTSlaveLink::onConnected(RTTcpSocket* socket, int kind)
{
    // The hello goes before anything else on the connection.
    socket->write(RTHello::hello(kind, id));
}

void RTSlaveLink::onStateReply()
{
    if (stateAnswered || !takeReply(state, RTHello::StateConnection))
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
        fail(false, tr("The master did not answer the hello"));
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
