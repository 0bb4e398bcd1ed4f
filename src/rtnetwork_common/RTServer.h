// The session master's listening socket: every accepted connection becomes an RTTcpSocket,
// connected, with its read hold set, handed to the receiver of newConnection, which owns it.
#pragma once
#include <QTcpServer>

class RTTcpSocket;

class RTServer : public QTcpServer
{
    Q_OBJECT

  public:
    using QTcpServer::QTcpServer;

  signals:
    void newConnection(RTTcpSocket* socket);

  protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
