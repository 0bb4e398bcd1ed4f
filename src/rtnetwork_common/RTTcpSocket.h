// One TCP connection between the session master and a render slave: cuts the incoming byte
// stream into frames ([int32 big-endian length][body]) and writes queued packets one after the
// other, one chunk of at most 1 MiB outstanding, never interleaved. The peer is another machine:
// a frame longer than the socket's bound closes the connection, and room for a frame is taken
// only as its bytes arrive, never on the peer's word. A frame within the bound but longer than
// the kept length (a session that became smaller) is read and dropped as it comes. Where a
// length is due, the handshake's refusal (see RTHandshake.h) closes the connection as refused.
#pragma once
#include <QTcpSocket>

#include <atomic>
#include <deque>
#include <memory>

class RTPacket;

class RTTcpSocket : public QTcpSocket
{
    Q_OBJECT

  public:
    enum SocketState { Unconnected = 0, Connected = 1 };
    Q_ENUM(SocketState)

    // The largest chunk written at once.
    static constexpr qint64 ChunkSize = 0x100000;
    // The bound of a frame body on a state connection (and the default).
    static constexpr qint64 MaxStateFrameLength = 16 * 1024 * 1024;

    RTTcpSocket();
    ~RTTcpSocket() override;

    SocketState socketState() const { return linkState; }
    // Accepted sockets start connected without a signal.
    void markConnected() { linkState = Connected; }

    // While held, received bytes stay in the socket (the hello is read first).
    bool readHold() const { return holdReads; }
    void setReadHold(bool hold) { holdReads = hold; }

    // Frame bodies above this length close the connection.
    qint64 maxFrameLength() const { return frameBound; }
    void setMaxFrameLength(qint64 bound) { frameBound = bound; }
    // Frame bodies above this length are dropped as they arrive; the owner may change it from
    // another thread. Null (the default): every frame within the bound is kept.
    void setKeptFrameLength(std::shared_ptr<const std::atomic<qint64>> length)
    {
        keptLength = std::move(length);
    }
    int droppedFrames() const { return dropped; }
    // The peer's refusal of the handshake came where a frame was due.
    bool refusedByPeer() const { return peerRefused; }
    // Room set aside for the frame being received.
    qint64 receiveCapacity() const { return received.capacity(); }

    // The peer of outgoing connections.
    void setPeer(const QString& host, quint16 port);

    // Queues the packet; the socket owns it from now on and deletes it once written.
    void send(RTPacket* packet);
    // Deletes every queued packet but the head (it may be half written); returns how many.
    int clearQueuedPackets();
    int queuedPackets() const { return int(sendQueue.size()); }

  public slots:
    // Cuts every signal of the socket, then aborts: no slot runs on a half-destroyed owner.
    void closeSocket();
    void tryConnect();
    bool tryConnectWait();
    void onConnected();
    void onDisconnected();
    void onDataAvailable();
    void sendChunk(qint64 written = 0);
    void onStateChanged(QAbstractSocket::SocketState state);

  signals:
    void stateChanged(RTTcpSocket::SocketState state);
    void connecting();
    // One complete frame body.
    void packetAvailable(const QByteArray& body);
    // The id of a packet written completely.
    void packetSent(qint64 id);
    void errorMessage(const QString& message);

  private:
    void setLinkState(SocketState state);
    bool takeFrameLength();
    // Drops the rest of a frame that is not kept; false while bytes of it are still to come.
    bool skipDroppedFrame();
    void failConnection(const QString& reason);
    // Moves up to count waiting bytes to the end of `received`. Its room grows with the bytes
    // that came, never past limit (the length being read): a frame costs at most its length.
    void receiveUpTo(qint64 count, qint64 limit);

    SocketState linkState = Unconnected;
    bool holdReads = true;
    QString host;
    quint16 port = 0;
    std::deque<std::unique_ptr<RTPacket>> sendQueue;
    QByteArray received;
    qint32 pendingLength = 0;
    bool lengthRead = false;
    qint64 frameBound = MaxStateFrameLength;
    std::shared_ptr<const std::atomic<qint64>> keptLength;
    qint64 skipping = 0; // bytes of a dropped frame still to come
    int dropped = 0;
    bool peerRefused = false;
    QString failure; // why this side closed the connection, reported once it is down
};
