// The render slave's two connections to the session master: the state connection first, then
// the frame connection with the same id, each opened by the hello, answered by the reply and
// proven with the session secret.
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
    RTSlaveLink(const QString& host, quint16 port, quint64 id, const QByteArray& secret,
                QObject* parent = nullptr);
    ~RTSlaveLink() override;

    void start();
    void sendState(RTStatePacket* packet);
    // Pushes queued state bytes out now, before the slave blocks (loading a scene).
    void flush();
    // Frames not yet begun are dropped for the newer one: the master wants the latest.
    void sendFrame(RTFramePacket* packet);
    bool frameConnected() const { return frameAnswered; }

  signals:
    // Both connections were answered.
    void ready();
    void message(const QByteArray& body);
    void frameWritten(qint64 id);
    // The state connection ended or never came up; wasUp tells which.
    void closed(bool wasUp, const QString& reason);

  private:
    void onConnected(RTTcpSocket* socket, int kind);
    void takeReply(RTTcpSocket* socket, int kind, bool& answered);
    void onStateReply();
    void fail(const QString& reason);

    QString host;
    quint16 port;
    quint64 id;
    QByteArray secret;
    RTTcpSocket* state;
    RTTcpSocket* frame;
    bool stateAnswered = false;
    bool frameAnswered = false;
    bool ended = false;
};
