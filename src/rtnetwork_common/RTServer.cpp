/*
 * Wraps each accepted descriptor in an RTTcpSocket; QTcpServer's pending queue is bypassed, so
 * nextPendingConnection() never yields these sockets.
 */
#include "RTServer.h"

#include "RTTcpSocket.h"

#include <unistd.h>

void RTServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new RTTcpSocket;
    socket->markConnected(); // before adoption: the new socket announces nothing
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        // The socket was not announced yet, so it is deleted here.
        delete socket;
        ::close(int(socketDescriptor));
        return;
    }
    emit newConnection(socket);
}
