// The render slave's two connections to the session master: the state connection first, then
// the frame connection with the same id, each opened by the hello, answered by the reply and
// proven with the session secret.
//
// The master refuses a connection whose proof does not hold (a secret that is not the
// session's, or a proof that came late) with a notice and the close. A refused state
// connection ends the link with that reason at once; a closed frame connection is opened
// again, a few times at most, and then the link gives up with a reason rather than send frames
// nobody reads. Only a state connection the master closes once both connections were answered
// is the session's normal end. Messages on the state connection are taken only once the frame
// connection has been answered the first time: one of them (loading the scene) blocks the slave
// for seconds, and the master would not wait that long for the frame connection's proof.
#pragma once
#include <QObject>
#include <QString>

class RTFramePacket;
class RTStatePacket;
class RTTcpSocket;

class RTSlaveLink : public QObject
{
    Q_OBJECT

  public:
    // How many frame connections a slave opens in all before it gives up.
    static constexpr int MaxFrameAttempts = 4;
    // The pause before a closed frame connection is opened again: when the master ends the
    // session, the state connection's close is seen meanwhile and ends the link quietly.
    static constexpr int FrameRetryMs = 250;

    RTSlaveLink(const QString& host, quint16 port, quint64 id, const QByteArray& secret,
                QObject* parent = nullptr);
    ~RTSlaveLink() override;

    void start();
    void sendState(RTStatePacket* packet);
    // Pushes queued state bytes out now, before the slave blocks (loading a scene).
    void flush();
    // Frames not yet begun are dropped for the newer one: the master wants the latest.
    void sendFrame(RTFramePacket* packet);
    // The frame connection is answered and not known to be closed.
    bool frameConnected() const { return frameAnswered; }

  signals:
    // Both connections were answered (once; a frame connection opened again says nothing).
    void ready();
    void message(const QByteArray& body);
    void frameWritten(qint64 id);
    // The link is over. endedByMaster: the master closed the state connection of a session
    // this slave had joined; otherwise the master refused it, could not be reached or a
    // connection failed, and reason says why (naming the master, never the secret).
    void closed(bool endedByMaster, const QString& reason);

  private:
    void openFrame();
    void onFrameLost(const QString& reason);
    void onConnected(RTTcpSocket* socket, int kind);
    // True when the reply was read and the proof written.
    bool takeReply(RTTcpSocket* socket, int kind);
    void onStateReply();
    void onStateLost(const QString& reason);
    // The master's refusal of the state connection waits to be read.
    bool stateRefusalWaiting() const;
    void failRefused();
    QString masterName() const;
    void onFrameReply();
    void fail(bool endedByMaster, const QString& reason);

    QString host;
    quint16 port;
    quint64 id;
    QByteArray secret;
    RTTcpSocket* state;
    RTTcpSocket* frame = nullptr;
    int frameAttempts = 0;
    bool stateAnswered = false;
    bool frameAnswered = false;
    bool readyGiven = false;
    bool ended = false;
};
