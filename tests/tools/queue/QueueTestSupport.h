// The queue program started as a child on a socket in a scratch folder, a client of its
// socket that speaks the application's messages, and a stand-in session master that takes
// the render slaves' hellos on 127.0.0.1. Waits are bounded and run the event loop.
#pragma once
#include "QueueJob.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>

class LocalStateConnection;
class QTcpServer;
class QTcpSocket;

namespace QueueTest
{

// Runs the event loop until `done` holds or `timeoutMs` passed; whether it holds.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// A copy of tests/data/cube.bip made into a job scene: 64 × 64 PNG into `outputFolder`; an
// animation of `frames` frames (0 .. frames − 1) named "frame.%d.png" when frames > 0, a still
// "still.png" otherwise.
QString writeCubeJob(const QString& path, const QString& outputFolder, int frames);
// A job as the render dialog sends it.
QueueJobExtended renderJob(const QString& scene, int frames);
// The job the realtime dialog sends for a session on `cluster`.
QueueJobExtended sessionJob(const QString& scene, const QString& cluster);
// A shell script that appends its arguments as one line to `record`, writes `says` (if any) as a
// line on its error channel and ends with `status`.
QString writeRecordingProgram(const QString& path, const QString& record, int status,
                              const QByteArray& says = {});
// The lines of a text file.
QStringList fileLines(const QString& path);
// The names (or lines naming them) with the queue process's part of job names, the "<pid>-<8 hex
// digits>" in "job-<pid>-<8 hex digits>-<id>", taken out.
QStringList untagged(const QStringList& names);

class Daemon
{
  public:
    explicit Daemon(const QString& folder);
    ~Daemon();

    // Variables the queue (and so its tasks) gets beside the test's own.
    void addEnvironment(const QProcessEnvironment& added) { extra = added; }
    // Writes the configuration and starts the queue on it; false with the reason in errors().
    bool start(const QString& configText);
    QString socketPath() const;
    // Waits until the queue logged a line that holds `text`.
    bool waitForLog(const QString& text, int timeoutMs);
    QStringList log() const { return lines; }
    QString errors();

  private:
    void readLines();

    QString folder;
    QProcessEnvironment extra;
    QProcess process;
    QStringList lines;
    QByteArray pending;
};

class Client
{
  public:
    Client();
    ~Client();

    bool connectTo(const QString& socket, int timeoutMs);
    void send(int type, const QVariantMap& values = {});
    void sendJobs(const QList<QueueJobExtended>& jobs);
    // Waits for the next message of that type; its values, or nothing.
    std::optional<QVariantMap> waitFor(int type, int timeoutMs);
    QList<int> receivedTypes() const;
    void close();

  private:
    std::unique_ptr<LocalStateConnection> channel;
    QList<std::pair<int, QVariantMap>> received;
};

// Accepts the slaves' connections and answers each hello as a master does, with a session
// secret of its own.
class SlaveCatcher
{
  public:
    SlaveCatcher();
    ~SlaveCatcher();

    quint16 port() const;
    // The secret as the master hands it to the queue.
    QString secretText() const { return QString::fromLatin1(secret.toHex()); }
    // The ids of the slaves whose state connection said hello and proved the secret.
    QList<quint64> stateHellos() const { return ids; }
    // Connections whose proof did not hold.
    int refusedProofs() const { return refused; }
    // Whether every accepted connection has been closed by its slave.
    bool allClosed() const;
    int connectionCount() const { return int(sockets.size()); }

  private:
    void onConnection();

    std::unique_ptr<QTcpServer> server;
    QByteArray secret;
    QList<QTcpSocket*> sockets;
    QList<quint64> ids;
    int refused = 0;
};

} // namespace QueueTest
