/*
 * Takes each incoming socket through a handshake, whose result makes it the state connection of a
 * new slave, the frame connection of a slave already listed, or a closed socket. A slave's state
 * connection must therefore be adopted before its frame connection arrives. The slave list serves
 * broadcasts, id lookups and removal, and what the slaves report is passed on through this
 * object's signals. Frame connections are spread over worker threads that are kept until the
 * destructor, which closes the connections first and stops the threads after.
 */
#include "RTSlaveManager.h"

#include "RTFrameConnection.h"
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTServer.h"
#include "RTSlave.h"
#include "RTStateConnection.h"
#include "RTStatePacket.h"
#include "RTTcpSocket.h"
#include "runtime/tvk_threads.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QThread>
#include <QtDebug>

// The length limit is atomic and shared because it is set here while frame connections on worker
// threads hold it too; shared ownership keeps it valid whichever side goes first. It starts at the
// limit for an image of 0 × 0.
RTSlaveManager::RTSlaveManager(QObject* parent)
    : QObject(parent), server(new RTServer(this)), sessionSecret(RTHello::newSecret()),
      keptLength(std::make_shared<std::atomic<qint64>>(RTFramePacket::maxBodyLength(0, 0)))
{
    connect(server, &RTServer::newConnection, this, &RTSlaveManager::onNewConnection);
}

RTSlaveManager::~RTSlaveManager()
{
    server->disconnect();
    server->close();
    // The list is emptied before the slaves are deleted, so nothing that calls back meanwhile
    // finds a half-destroyed slave in it.
    const QList<RTSlave*> all = slaveList;
    slaveList.clear();
    // Deleting a slave closes its frame connection in the worker thread and waits for that, so the
    // workers must still be running here.
    for (RTSlave* slave : all) {
        slave->disconnect(this);
        delete slave;
    }
    // The frame connections are closed: the threads end now, so none outlives the session.
    for (QThread* worker : std::as_const(workers)) {
        worker->quit();
        worker->wait();
        delete worker;
    }
    workers.clear();
}

bool RTSlaveManager::listen(int port)
{
    return server->listen(QHostAddress::AnyIPv4, quint16(port));
}

void RTSlaveManager::setFrameSize(int width, int height)
{
    // Frame connections already attached share this value, so the new limit needs no message to
    // them.
    keptLength->store(RTFramePacket::maxBodyLength(width, height));
}

quint16 RTSlaveManager::serverPort() const
{
    return server->serverPort();
}

void RTSlaveManager::sendStatePacket(RTStatePacket* packet)
{
    // A slave takes ownership of what it is sent, hence a copy for each; the original is deleted
    // even when the list is empty.
    for (RTSlave* slave : std::as_const(slaveList))
        slave->sendStatePacket(new RTStatePacket(*packet));
    delete packet;
}

int RTSlaveManager::poolLimit(int idealThreadCount)
{
    // For example, 8 gives 7 threads, while 1 gives max(1, 0) = 1, so there is a thread to hand
    // out even on a single processor.
    return qMax(1, idealThreadCount - 1);
}

QThread* RTSlaveManager::nextWorkerThread()
{
    if (workers.size() >= poolLimit(tvk_hardware_threads())) {
        // The front thread moves to the back: with A, B, C the call returns A and leaves B, C, A,
        // so the next connection gets B.
        QThread* next = workers.takeFirst();
        workers.append(next);
        return next;
    }
    auto* worker = new QThread;
    workers.append(worker);
    // Handed out only once the thread runs: Qt makes a thread's event dispatcher in the thread
    // itself, and an object moved there with calls queued wakes that dispatcher, which must not
    // be half made then. started() comes after the dispatcher is made.
    QSemaphore running;
    // The direct connection makes the release run in the new thread. A queued one would wait for
    // this thread's event loop, which is blocked in acquire() below, and neither would go on.
    const QMetaObject::Connection started = connect(
        worker, &QThread::started, worker, [&running] { running.release(); }, Qt::DirectConnection);
    worker->start(QThread::InheritPriority);
    running.acquire();
    // The lambda refers to the semaphore on this stack frame, so the connection must not outlive
    // the function.
    disconnect(started);
    return worker;
}

void RTSlaveManager::onNewConnection(RTTcpSocket* socket)
{
    qDebug() << "Peer connected: " << socket->peerAddress().toString();
    if (pending >= MaxPendingConnections) {
        refuse(socket);
        return;
    }
    // Counts handshakes under way; the slot is given back in the finished handler below, whatever
    // the outcome.
    ++pending;
    auto* handshake = new RTHandshake(socket, sessionSecret, RTHello::DefaultWaitMs, this);
    connect(handshake, &RTHandshake::finished, this, [this, handshake](RTTcpSocket* s, int kind, quint64 id) {
        handshake->deleteLater();
        --pending;
        if (handshake->proofRefused() && handshake->helloKind() == RTHello::StateConnection) {
            // The address is read before onHandshake(), which may close the socket.
            const QString address = s->peerAddress().toString();
            qWarning().noquote() << "The proof of a slave at" << address << "did not hold, disconnecting";
            emit slaveRefused(address);
        }
        onHandshake(s, kind, id);
    });
}

void RTSlaveManager::onHandshake(RTTcpSocket* socket, int kind, quint64 slaveId)
{
    qDebug() << "Handshake initiated, connection from: " << slaveId;
    if (kind == RTHello::StateConnection)
        adoptStateConnection(socket, slaveId);
    else if (kind == RTHello::FrameConnection)
        attachFrameConnection(socket, slaveId);
    else {
        qDebug() << "Unknown connection, disconnecting";
        refuse(socket);
    }
}

void RTSlaveManager::adoptStateConnection(RTTcpSocket* socket, quint64 slaveId)
{
    // Ids must be unique among the listed slaves, because a frame connection finds its slave by id
    // alone. The id is free again once its slave has left the list.
    if (slaveWithId(slaveId)) {
        qDebug() << "A slave with id" << slaveId << "is connected already, disconnecting";
        refuse(socket);
        return;
    }
    if (slaveList.size() >= MaxSlaves) {
        qDebug() << "The session has" << MaxSlaves << "slaves already, disconnecting" << slaveId;
        refuse(socket);
        return;
    }
    auto* slave = new RTSlave(new RTStateConnection(socket));
    slave->setId(slaveId);
    addSlave(slave);
}

void RTSlaveManager::addSlave(RTSlave* slave)
{
    // Listed and connected before slaveConnected is emitted, so a receiver can already send to the
    // slave or remove it.
    slaveList.append(slave);
    connect(slave, &RTSlave::disconnected, this, &RTSlaveManager::onSlaveDisconnected);
    connect(slave, &RTSlave::statePacketAvailable, this, &RTSlaveManager::statePacketAvailable);
    connect(slave, &RTSlave::framePacketAvailable, this, &RTSlaveManager::framePacketAvailable);
    qDebug() << "Slave state connection";
    emit slaveConnected(slave);
}

void RTSlaveManager::attachFrameConnection(RTTcpSocket* socket, quint64 slaveId)
{
    RTSlave* slave = slaveWithId(slaveId);
    if (!slave) {
        qDebug() << "Frame connection for a slave not yet connected arrived";
        refuse(socket);
        return;
    }
    if (slave->frameConnection() || slave->hostAddress() != socket->peerAddress()) {
        qDebug() << "Frame connection refused for slave" << slaveId;
        refuse(socket);
        return;
    }
    qDebug() << "Frame connection attached to slave " << slaveId;
    auto* connection = new RTFrameConnection(socket, keptLength);
    connection->moveToThread(nextWorkerThread());
    slave->setFrameConnection(connection);
    // Queued, so start() runs in the worker thread, and only after the slave has connected to the
    // signals; otherwise early frames could be lost.
    QMetaObject::invokeMethod(connection, &RTFrameConnection::start, Qt::QueuedConnection);
}

void RTSlaveManager::refuse(RTTcpSocket* socket)
{
    socket->closeSocket();
    socket->deleteLater();
}

RTSlave* RTSlaveManager::slaveWithId(quint64 slaveId) const
{
    for (RTSlave* slave : slaveList)
        if (slave->id() == slaveId)
            return slave;
    return nullptr;
}

void RTSlaveManager::forget(RTSlave* slave)
{
    slaveList.removeAll(slave);
    // The slave may be on the call stack (its own disconnect): it goes once control is back.
    slave->disconnect(this);
    slave->disconnect();
    slave->closeConnections();
    slave->deleteLater();
}

// Losing either connection ends the slave; a report for one no longer listed is ignored.
void RTSlaveManager::onSlaveDisconnected(RTSlave* slave)
{
    if (!slaveList.contains(slave))
        return;
    // Out of the list before the signal, so receivers see and balance only the remaining slaves,
    // and a removeSlave() from one of them does nothing. The connections are closed after the
    // signal, in forget().
    slaveList.removeAll(slave);
    emit slaveDisconnected(slave);
    forget(slave);
}

void RTSlaveManager::removeSlave(RTSlave* slave)
{
    if (slaveList.contains(slave))
        forget(slave);
}
