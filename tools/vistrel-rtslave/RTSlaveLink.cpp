#include "RTSlaveLink.h"

#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTStatePacket.h"
#include "RTTcpSocket.h"

RTSlaveLink::RTSlaveLink(const QString& host, quint16 port, quint64 id, const QByteArray& secret,
                         QObject* parent)
    : QObject(parent), host(host), port(port), id(id), secret(secret), state(new RTTcpSocket),
      frame(new RTTcpSocket)
{
    state->setParent(this);
    frame->setParent(this);
    state->setPeer(host, port);
    frame->setPeer(host, port);
    connect(state, &QTcpSocket::connected, this, [this] { onConnected(state, RTHello::StateConnection); });
    connect(frame, &QTcpSocket::connected, this, [this] { onConnected(frame, RTHello::FrameConnection); });
    connect(state, &QIODevice::readyRead, this, [this] {
        const bool before = stateAnswered;
        takeReply(state, RTHello::StateConnection, stateAnswered);
        if (!before && stateAnswered)
            frame->tryConnect();
    });
    connect(frame, &QIODevice::readyRead, this, [this] {
        const bool before = frameAnswered;
        takeReply(frame, RTHello::FrameConnection, frameAnswered);
        if (!before && frameAnswered)
            emit ready();
    });
    connect(state, &RTTcpSocket::packetAvailable, this, &RTSlaveLink::message);
    connect(state, &RTTcpSocket::errorMessage, this, &RTSlaveLink::fail);
    connect(frame, &RTTcpSocket::errorMessage, this, [this](const QString& reason) {
        // Without its frame connection a slave is of no use to the master.
        if (!frameAnswered)
            fail(reason);
    });
    connect(frame, &RTTcpSocket::packetSent, this, &RTSlaveLink::frameWritten);
}

RTSlaveLink::~RTSlaveLink()
{
    state->closeSocket();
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
    frame->clearQueuedPackets();
    frame->send(packet);
}

void RTSlaveLink::onConnected(RTTcpSocket* socket, int kind)
{
    // The hello goes before anything else on the connection.
    socket->write(RTHello::hello(kind, id));
}

void RTSlaveLink::takeReply(RTTcpSocket* socket, int kind, bool& answered)
{
    if (answered || socket->bytesAvailable() < RTHello::ReplyBytes)
        return;
    const QByteArray reply = socket->read(RTHello::ReplyBytes);
    if (!reply.startsWith(RTHello::reply().left(4))) {
        fail(tr("The master did not answer the hello"));
        return;
    }
    // The master's nonce, signed with the session secret, shows this slave was invited.
    socket->write(RTHello::proof(secret, reply, kind, id));
    answered = true;
    // Frames that came with the reply are read now.
    socket->setReadHold(false);
    socket->onDataAvailable();
}

void RTSlaveLink::fail(const QString& reason)
{
    if (ended)
        return;
    ended = true;
    emit closed(stateAnswered, reason);
}
