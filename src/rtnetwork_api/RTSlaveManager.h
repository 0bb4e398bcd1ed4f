// The server side of a realtime network session: accepts the slaves' connections, reads each
// hello, makes a slave of every state connection and gives it the frame connection with its id.
// Slaves come from other machines, so a peer proves itself: every connection answers the
// hello's nonce with the session secret the queue program gave the slaves it started; a state
// hello with an id already taken, or one past the most slaves a session takes, is refused, and a
// frame connection is taken only once per slave, only under its id and only from the address
// its state connection came from; every other connection is closed. A state connection whose
// proof did not hold is told so (RTHello::refusal) and reported. Frame connections run on a
// small pool of worker threads; the rest stays on the GUI thread. A frame longer than the
// session's image needs is never kept.
#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

class QThread;
class RTServer;
class RTSlave;
class RTStatePacket;
class RTTcpSocket;

class RTSlaveManager : public QObject
{
    Q_OBJECT

  public:
    // Connections that may wait for their hello at once; more are closed on arrival.
    static constexpr int MaxPendingConnections = 64;
    // The most slaves one session takes: each needs a band of 4 rows at least.
    static constexpr int MaxSlaves = 128;

    // The server is the manager's own and goes with it. The session secret is drawn here.
    explicit RTSlaveManager(QObject* parent);
    ~RTSlaveManager() override;

    // What a slave proves its connections with (RTHello::proof).
    const QByteArray& secret() const { return sessionSecret; }
    // Frames of an image of this size are kept, longer ones dropped as they arrive.
    void setFrameSize(int width, int height);
    qint64 keptFrameLength() const { return keptLength->load(); }

    // Listens on every IPv4 address of this machine (port 0: one the system chooses).
    bool listen(int port);
    quint16 serverPort() const;
    const QList<RTSlave*>& slaves() const { return slaveList; }
    // One copy to every slave in list order; the packet is deleted.
    void sendStatePacket(RTStatePacket* packet);
    // The thread for a new frame connection: round robin over at most poolLimit() threads.
    QThread* nextWorkerThread();
    // max(1, the ideal thread count - 1): one processor stays with the GUI thread.
    static int poolLimit(int idealThreadCount);
    int workerThreadCount() const { return int(workers.size()); }
    // Takes a slave made elsewhere into the list, as a state connection would.
    void addSlave(RTSlave* slave);
    // Takes a slave out of the session: out of the list, its connections closed. No signal.
    void removeSlave(RTSlave* slave);

  public slots:
    void onNewConnection(RTTcpSocket* socket);
    void onSlaveDisconnected(RTSlave* slave);

  signals:
    void statePacketAvailable(RTSlave* slave, const RTStatePacket* packet);
    void framePacketAvailable(RTSlave* slave, const QByteArray& body);
    void slaveDisconnected(RTSlave* slave);
    // A state connection became a slave (it is in the list already).
    void slaveConnected(RTSlave* slave);
    // A peer that knows the handshake opened a state connection whose proof did not hold (a
    // secret that is not this session's, or a proof that came late): it is refused. Its frame
    // connections are refused too, without a word: one notice per slave.
    void slaveRefused(const QString& address);

  private:
    void onHandshake(RTTcpSocket* socket, int kind, quint64 slaveId);
    void adoptStateConnection(RTTcpSocket* socket, quint64 slaveId);
    void attachFrameConnection(RTTcpSocket* socket, quint64 slaveId);
    static void refuse(RTTcpSocket* socket);
    RTSlave* slaveWithId(quint64 slaveId) const;
    void forget(RTSlave* slave);

    RTServer* server;
    QByteArray sessionSecret;
    std::shared_ptr<std::atomic<qint64>> keptLength;
    QList<RTSlave*> slaveList;
    QList<QThread*> workers;
    int pending = 0;
};
