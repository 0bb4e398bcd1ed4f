// The state connection of one render slave, adopted after its hello: every frame body that
// arrives becomes an RTStatePacket, handed on by a direct signal and deleted after it. Lives on
// the GUI thread with its socket.
#pragma once
#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>

class RTStatePacket;
class RTTcpSocket;

class RTStateConnection : public QObject
{
    Q_OBJECT

  public:
    // Adopts the socket (its read hold is cleared and what already arrived is read).
    explicit RTStateConnection(RTTcpSocket* socket);
    ~RTStateConnection() override;

    // The socket owns the packet from now on; without a socket the packet is deleted.
    void send(RTStatePacket* packet);
    QHostAddress peerAddress() const;

  public slots:
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onDataAvailable(const QByteArray& body);

  signals:
    void disconnected();
    // The packet lives only while this signal is delivered.
    void packetAvailable(const RTStatePacket* packet);

  private:
    RTTcpSocket* socket;
    bool ended = false;
};
