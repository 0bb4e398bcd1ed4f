// The hello that opens every connection of a render slave, the master's reply, and the slave's
// proof that it was invited to the session.
//
// Hello, 24 bytes: "VSRT", 4 bytes not read, the connection kind (int32 little-endian: 0 state,
// 1 frame), 4 bytes not read, the slave id (uint64 little-endian). Reply, 12 bytes: "VSRT" and
// an 8-byte nonce the master draws for this connection, written once the magic matched,
// whatever the kind. Proof, 32 bytes: HMAC-SHA256 under the session secret of the reply, the
// kind (int32 little-endian) and the id (uint64 little-endian). The queue program that starts
// the slaves hands each the secret of its session; a connection whose proof is missing, late or
// wrong is refused, so reaching the port does not make a peer a slave. Refusal, 8 bytes
// "VSRTDENY": written where the proof was due but did not hold, just before the close, so the
// slave can tell that its secret is not the session's from a session that ended.
//
// RTHandshake waits for hello and proof without blocking: it watches an accepted socket until
// the bytes are there or its time runs out, and reports.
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
constexpr int NonceBytes = 8;
constexpr int ProofBytes = 32;
constexpr int SecretBytes = 32;
constexpr int RefusalBytes = 8;
enum Kind { StateConnection = 0, FrameConnection = 1, Refused = 2 };
// How long an accepted connection may take to send its hello, and then its proof. A slave on a
// busy machine answers late (half a second was seen to refuse a slave that knew the secret);
// the time only bounds how long a peer that proves nothing holds a connection.
constexpr int DefaultWaitMs = 5000;
// The variable a render slave finds its session's secret in (hexadecimal): never a command-line
// argument, which every user of the machine can read.
inline constexpr char SecretVariable[] = "VISTREL_RT_SECRET";

// The hello a slave sends on a connection of the given kind.
QByteArray hello(int kind, quint64 slaveId);
// The reply the master writes, with its nonce (zeros when none is given).
QByteArray reply(const QByteArray& nonce = QByteArray(NonceBytes, '\0'));
// What the master writes on a connection whose proof did not hold, before it closes it.
QByteArray refusal();
// A fresh nonce, and a fresh session secret, from the system's random source.
QByteArray newNonce();
QByteArray newSecret();
// The proof a slave answers the reply with on a connection of the given kind.
QByteArray proof(const QByteArray& secret, const QByteArray& reply, int kind, quint64 slaveId);
// The secret of a text (64 hexadecimal digits), or an empty array for any other text.
QByteArray secretFromText(const QString& text);
} // namespace RTHello

// Reads the hello from the bytes already received (never waits) and writes the reply with the
// nonce. Returns RTHello::StateConnection, FrameConnection or Refused; *slaveId is set once the
// magic matched.
int readHandshake(QIODevice* socket, quint64* slaveId,
                  const QByteArray& nonce = QByteArray(RTHello::NonceBytes, '\0'));

class RTHandshake : public QObject
{
    Q_OBJECT

  public:
    // Watches socket (not owned) for its hello, then its proof under secret, for at most waitMs
    // each. An empty secret proves nothing: every connection is refused.
    RTHandshake(RTTcpSocket* socket, const QByteArray& secret, int waitMs = RTHello::DefaultWaitMs,
                QObject* parent = nullptr);

    RTTcpSocket* socket() const { return watched; }
    // What the deadline does when it runs out: the bytes waiting for the socket are read, then a
    // connection whose hello, or whose proof, is still missing is refused (a hello read only now
    // gives its proof a window of its own). Tests call it to end a window when they choose.
    void onTimeout();
    // The hello was read, but the proof that followed did not hold (wrong, or none in time):
    // the peer knows the handshake but not the session's secret. The refusal has been written.
    bool proofRefused() const { return refusedProof; }
    // The kind the hello asked for (RTHello::Kind), whatever the verdict.
    int helloKind() const { return askedKind; }

  signals:
    // Once per socket: its kind (RTHello::Kind, Refused unless the proof held) and the id the
    // hello carried.
    void finished(RTTcpSocket* socket, int kind, quint64 slaveId);

  private:
    void onBytes();
    void onDisconnected();
    void takeWaitingBytes();
    void readHello();
    void readProof();
    void report(int kind);
    void refuseProof();

    RTTcpSocket* watched;
    QByteArray secret;
    int waitMs;
    QTimer deadline;
    bool helloRead = false;
    bool done = false;
    int kind = RTHello::Refused;
    int askedKind = RTHello::Refused;
    bool refusedProof = false;
    quint64 slaveId = 0;
    QByteArray sentReply;
};
