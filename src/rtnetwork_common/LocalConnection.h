// The link to the network queue program as the rest of the program holds it: a state channel
// and an optional binary channel with one connection state and one set of signals. The link
// never reconnects by itself; callers that retry connect again or make a new connection.
#pragma once
#include "BinaryPacket.h"
#include "LocalSocket.h"
#include "XMLPacket.h"

#include <QObject>

class LocalBinaryConnection;
class LocalStateConnection;

class LocalConnection : public QObject
{
    Q_OBJECT

  public:
    LocalConnection();
    ~LocalConnection() override;

    // The connection's state, with the values of LocalSocket::SocketState.
    int state() const { return connectionState; }

    // Connects the state channel only.
    void connectToServer(const QString& name, bool wait);
    // Connects the state channel, and the binary channel when binaryName is not empty.
    void connectToServers(const QString& stateName, const QString& binaryName, bool wait);
    // Sends on the state channel, which owns the packet from now on. Only after a connect.
    void sendXMLPacket(XMLPacket* packet);
    // Adopts a channel by its kind; a second channel of a kind is refused.
    bool attachSocket(LocalSocket* socket);

  public slots:
    void stateChanged(LocalSocket::SocketState socketState);
    void onErrorString(const QString& message);
    void onXMLPacket(const XMLPacket* packet);
    void onBinaryPacket(const BinaryPacket* packet);

  signals:
    void errorString(const QString& message);
    // The packet lives only while the signal is delivered.
    void xmlPacket(LocalConnection* connection, const XMLPacket* packet);
    void binaryPacket(LocalConnection* connection, const BinaryPacket* packet);
    void connected();
    void connecting();
    void disconnected(LocalConnection* connection);
    void macSet(LocalConnection* connection);

  private:
    void dropChannels();
    bool channelsAgree() const;

    int connectionState = LocalSocket::Unconnected;
    LocalStateConnection* stateConnection = nullptr;
    LocalBinaryConnection* binaryConnection = nullptr;
    bool stateOnly = false;
};
