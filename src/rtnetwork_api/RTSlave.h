// One render slave of a realtime network session: its state connection (GUI thread), its
// frame connection (a worker thread, once it arrived), its id, the figures it reports and the
// row band it was last given.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class RTFrameConnection;
class RTStateConnection;
class RTStatePacket;
class QHostAddress;

class RTSlave : public QObject
{
    Q_OBJECT

  public:
    // Slave states the session writes.
    enum State { NotLoaded = 0, Loaded = 3, Rendering = 4 };

    struct Band {
        int xMin = 0, xMax = 0; // x_max and y_max are exclusive
        int yMin = 0, yMax = 0;
        bool operator==(const Band&) const = default;
    };

    // The slave owns the connection; a null one makes a slave that sends nowhere (tests).
    explicit RTSlave(RTStateConnection* connection);
    ~RTSlave() override;

    void setFrameConnection(RTFrameConnection* connection);
    // Closes both connections (the frame socket in its own thread); the slave sends nowhere then.
    void closeConnections();
    RTFrameConnection* frameConnection() const { return frame; }
    // The slave takes the packet.
    void sendStatePacket(RTStatePacket* packet);
    // Sends message 2 when the band differs from the one last sent (or always, with resend);
    // true when it was sent.
    bool setRegion(int xMin, int yMin, int xMax, int yMax, uint screenWidth, uint screenHeight, int frameId,
                   bool resend = false);
    // The slave renders no band (it stopped answering); nothing is sent.
    void clearRegion() { region = Band{}; }
    QString peerAddress() const;
    QHostAddress hostAddress() const;

    const Band& band() const { return region; }
    quint64 id() const { return slaveId; }
    void setId(quint64 id) { slaveId = id; }

    float fps = 0.0f;
    int cores = 1;
    float latency = 0.0f;
    int frames = 0;
    int state = NotLoaded;
    // When the session last heard from the slave (the session's clock), and whether it has
    // stopped answering: a silent slave keeps its connections but renders no band.
    qint64 heardAt = 0;
    bool silent = false;
    // A frame came since rendering started: until then the slave is still setting up.
    bool framed = false;
    // Sent the scene after the others had loaded it, and not loaded yet: it shares no rows.
    bool joining = false;

  public slots:
    void onDisconnected();
    void onFrameAvailable(const QByteArray& body);
    void onStateAvailable(const RTStatePacket* packet);

  signals:
    void disconnected(RTSlave* slave);
    void statePacketAvailable(RTSlave* slave, const RTStatePacket* packet);
    void framePacketAvailable(RTSlave* slave, const QByteArray& body);

  private:
    RTStateConnection* stateConnection;
    RTFrameConnection* frame = nullptr;
    Band region;
    quint64 slaveId = 0;
};
