/*
 * Joins the two connections of one slave and passes on what they report as signals that carry the
 * slave, so a receiver can serve many slaves with one slot. Outgoing packets leave over the state
 * connection alone, and the last band is remembered so that an unchanged one need not go out
 * again. The frame connection arrives later or not at all, and closeConnections() clears both
 * pointers, so they are checked before use.
 */
#include "RTSlave.h"

#include "RTFrameConnection.h"
#include "RTStateConnection.h"
#include "RTStatePacket.h"

#include <QHostAddress>
#include <QThread>

RTSlave::RTSlave(RTStateConnection* connection) : stateConnection(connection)
{
    if (!stateConnection)
        return;
    connect(stateConnection, &RTStateConnection::packetAvailable, this, &RTSlave::onStateAvailable);
    connect(stateConnection, &RTStateConnection::disconnected, this, &RTSlave::onDisconnected);
}

RTSlave::~RTSlave()
{
    closeConnections();
}

// May run twice, first when the manager forgets the slave and again in the destructor; the cleared
// pointers make the second run do nothing.
void RTSlave::closeConnections()
{
    if (stateConnection) {
        // Signals are cut first, so closing is not reported as a lost connection. The deletion is
        // deferred because this call can come from within the connection's own disconnected
        // signal.
        stateConnection->disconnect(this);
        stateConnection->deleteLater();
    }
    if (frame) {
        frame->disconnect(this);
        // The frame socket belongs to its worker thread: it is closed there. Blocking, so the
        // socket is down before the caller goes on (and before the thread may be told to quit).
        QThread* home = frame->thread();
        // A blocking call into the current thread would deadlock, and one into a thread that is
        // not running would never return; in both cases shutdown is called directly.
        const bool elsewhere = home != QThread::currentThread() && home->isRunning();
        QMetaObject::invokeMethod(frame, &RTFrameConnection::shutdown,
                                  elsewhere ? Qt::BlockingQueuedConnection : Qt::DirectConnection);
    }
    stateConnection = nullptr;
    frame = nullptr;
}

void RTSlave::setFrameConnection(RTFrameConnection* connection)
{
    frame = connection;
    // The connection already lives in its worker thread, so its signals are queued and the slots
    // run in the slave's thread.
    connect(frame, &RTFrameConnection::packetAvailable, this, &RTSlave::onFrameAvailable);
    connect(frame, &RTFrameConnection::disconnected, this, &RTSlave::onDisconnected);
}

void RTSlave::sendStatePacket(RTStatePacket* packet)
{
    if (stateConnection)
        stateConnection->send(packet);
    else
        delete packet;
}

bool RTSlave::setRegion(int xMin, int yMin, int xMax, int yMax, uint screenWidth, uint screenHeight,
                        int frameId, bool resend)
{
    // Band lists both x values before the y values, unlike the parameters. Only these four are
    // compared: a call that changes just the generation, say from 7 to 8, or the screen size
    // returns false unless resend is set.
    const Band next{xMin, xMax, yMin, yMax};
    if (next == region && !resend)
        return false;
    region = next;
    auto* packet = new RTStatePacket(RTStatePacket::SetBand);
    (*packet)[QStringLiteral("x_min")] = xMin;
    (*packet)[QStringLiteral("x_max")] = xMax;
    (*packet)[QStringLiteral("y_min")] = yMin;
    (*packet)[QStringLiteral("y_max")] = yMax;
    (*packet)[QStringLiteral("screen_x")] = screenWidth;
    (*packet)[QStringLiteral("screen_y")] = screenHeight;
    (*packet)[QStringLiteral("rt_frame_id")] = frameId;
    sendStatePacket(packet);
    return true;
}

QHostAddress RTSlave::hostAddress() const
{
    return stateConnection ? stateConnection->peerAddress() : QHostAddress();
}

QString RTSlave::peerAddress() const
{
    return hostAddress().toString();
}

void RTSlave::onDisconnected()
{
    emit disconnected(this);
}

void RTSlave::onFrameAvailable(const QByteArray& body)
{
    emit framePacketAvailable(this, body);
}

void RTSlave::onStateAvailable(const RTStatePacket* packet)
{
    emit statePacketAvailable(this, packet);
}
