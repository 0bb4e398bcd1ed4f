// One channel of the local link: a local socket that frames packets ([int32 length][body]) and
// sends the queued packets one after the other, one chunk per completed write, never
// interleaved. The peer is another process: frames out of bounds close the channel with an
// error, and a peer that runs as another user is refused before anything is sent.
#pragma once
#include <QLocalSocket>

#include <deque>
#include <memory>
#include <sys/types.h>

class Packet;

class LocalSocket : public QLocalSocket
{
    Q_OBJECT

  public:
    enum SocketState { Unconnected = 0, Disconnected = 1, Connected = 2 };
    Q_ENUM(SocketState)
    enum Kind { StateChannel = 0, BinaryChannel = 1 };

    explicit LocalSocket(int kind, QObject* parent = nullptr);
    ~LocalSocket() override;

    int kind() const { return channelKind; }
    SocketState socketState() const { return linkState; }

    // Connects to the named server; with wait, blocks until connected (30 s at most).
    void connectTo(const QString& name, bool wait);
    // Queues the packet; the socket owns it from now on and deletes it once sent.
    void sendPacket(Packet* packet);

    // Adopts an accepted descriptor as a connected channel, after checking its peer.
    bool adoptDescriptor(qintptr descriptor);
    // The user a peer must run as; the own user unless a test says otherwise.
    void setExpectedPeerUid(uid_t uid) { expectedPeerUid = uid; }

  public slots:
    void tryConnect();
    bool tryConnectWait();
    void onConnected();
    void onDisconnected();
    void onDataAvailable();
    void sendChunk(qint64 written = 0);
    void onError(QLocalSocket::LocalSocketError socketError);

  signals:
    void stateChanged(LocalSocket::SocketState state);
    void connecting();
    // One complete frame body.
    void packetAvailable(const QByteArray& body);
    void errorString(const QString& message);

  private:
    bool peerIsTrusted();
    void failLink(const QString& reason);
    void resetFraming();
    bool takeFrameLength();

    SocketState linkState = Unconnected;
    QString targetName;
    int channelKind = StateChannel;
    std::deque<std::unique_ptr<Packet>> sendQueue;
    QByteArray received;
    qint32 pendingLength = 0;
    bool lengthRead = false;
    uid_t expectedPeerUid;
};
