// The hello that opens every connection of a render slave, and the master's reply.
//
// Hello, 24 bytes: "VSRT", 4 bytes not read, the connection kind (int32 little-endian: 0 state,
// 1 frame), 4 bytes not read, the slave id (uint64 little-endian). Reply, 12 bytes: "VSRT" and
// 8 zero bytes, written once the magic matched, whatever the kind.
//
// RTHandshake waits for the hello without blocking: it watches an accepted socket until the
// 24 bytes are there or its time runs out, then reads them with readHandshake and reports.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>

class QIODevice;
class RTTcpSocket;

namespace RTHello
{
constexpr int HelloBytes = 24;
constexpr int ReplyBytes = 12;
enum Kind { StateConnection = 0, FrameConnection = 1, Refused = 2 };
// How long an accepted connection may take to send its hello.
constexpr int DefaultWaitMs = 500;

// The hello a slave sends on a connection of the given kind.
QByteArray hello(int kind, quint64 slaveId);
// The reply the master writes.
QByteArray reply();
} // namespace RTHello

// Reads the hello from the bytes already received (never waits) and writes the reply.
// Returns RTHello::StateConnection, FrameConnection or Refused; *slaveId is set once the magic
// matched.
int readHandshake(QIODevice* socket, quint64* slaveId);

class RTHandshake : public QObject
{
    Q_OBJECT

  public:
    // Watches socket (not owned) for its hello for at most waitMs.
    explicit RTHandshake(RTTcpSocket* socket, int waitMs = RTHello::DefaultWaitMs, QObject* parent = nullptr);

    RTTcpSocket* socket() const { return watched; }

  signals:
    // Once per socket: its kind (RTHello::Kind) and the id the hello carried.
    void finished(RTTcpSocket* socket, int kind, quint64 slaveId);

  private:
    void onBytes();
    void conclude();

    RTTcpSocket* watched;
    QTimer deadline;
    bool done = false;
};
