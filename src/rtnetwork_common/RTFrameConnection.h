// The frame connection of one render slave, adopted after its hello. Its socket is its Qt child,
// so both move together to a worker thread, where the socket is read, cut into frame bodies and
// closed; the bodies reach the slave on the GUI thread by queued signals.
#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <memory>

class RTFramePacket;
class RTTcpSocket;

class RTFrameConnection : public QObject
{
    Q_OBJECT

  public:
    // Adopts the socket; nothing is read until start() runs in the connection's thread. Frames
    // longer than keptLength (the session's current image; null: no limit but the largest) are
    // dropped as they arrive.
    explicit RTFrameConnection(RTTcpSocket* socket,
                               std::shared_ptr<const std::atomic<qint64>> keptLength = nullptr);
    ~RTFrameConnection() override;

    // The largest frame body a peer may announce without being cut off: a band of an
    // 8192 x 8192 image.
    static qint64 maxFrameLength();

  public slots:
    // Clears the read hold and reads what already arrived (in the connection's thread).
    void start();
    // Closes the socket and schedules the deletion of the connection (in its thread).
    void shutdown();
    void onClearQueuedFrames();
    void onSendFrame(RTFramePacket* packet);
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onDataAvailable(const QByteArray& body);

  signals:
    void disconnected();
    void packetAvailable(const QByteArray& body);

  private:
    RTTcpSocket* socket;
    bool ended = false;
};
