/*
 * Starts the slaves of one session as a single task array and watches how they end. startSlaves()
 * checks the master's address, port and secret before it creates a runner, so bad input starts
 * nothing. The runner reports each end to onSlaveFinished(), which counts failures against
 * started. A started of 0 means that no session is being counted, and ends reported then are only
 * logged.
 */
#include "RealtimeSession.h"

#include "RTHandshake.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>

namespace
{

// Slave ids are unique to this queue process: its id in the high bits, a running count below.
quint64 nextSlaveId()
{
    static quint64 count = 0;
    // Process id 1000 gives 16777216001 for its first slave. The count has the low 24 bits to
    // itself, up to 16777215, and is shared by all sessions of the process.
    return (quint64(QCoreApplication::applicationPid()) << 24) + ++count;
}

} // namespace

RealtimeSession::RealtimeSession(int id, const QueueCluster& cluster, const QString& scenePath,
                                 QObject* parent)
    : QObject(parent), sessionId(id), cluster(cluster), sceneFolder(QFileInfo(scenePath).absolutePath())
{
}

RealtimeSession::~RealtimeSession()
{
    stop();
}

bool RealtimeSession::startSlaves(const QString& host, int port, const QString& secret, QString* error)
{
    QHostAddress address;
    // setAddress() only reads numeric addresses and looks up no names, so "localhost" is refused.
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        *error = QStringLiteral("The master reported no IPv4 address (\"%1\")").arg(host);
        return false;
    }
    if (port < 1 || port > 65535) {
        *error = QStringLiteral("The master reported no usable port (%1)").arg(port);
        return false;
    }
    if (RTHello::secretFromText(secret).isEmpty()) {
        *error = QStringLiteral("The master gave no session secret for its slaves");
        return false;
    }
    TaskArray array;
    array.environment.insert(QLatin1String(RTHello::SecretVariable), secret);
    array.name = QStringLiteral("session-%1-%2").arg(queueProcessTag()).arg(sessionId);
    array.program = cluster.slaveProgram;
    array.folder = cluster.jobFolder;
    QList<int> all;
    for (int i = 0; i < cluster.slaves; ++i) {
        array.tasks << QStringList{QStringLiteral("--host"),      address.toString(),
                                   QStringLiteral("--port"),      QString::number(port),
                                   QStringLiteral("--id"),        QString::number(nextSlaveId()),
                                   QStringLiteral("--scene-dir"), sceneFolder};
        // Task i gets index i, the number onSlaveFinished() receives later.
        all << i;
    }
    runner = TaskRunner::forCluster(cluster);
    connect(runner.get(), &TaskRunner::taskFinished, this, &RealtimeSession::onSlaveFinished);
    if (!runner->start(array, all, error))
        return false;
    started = cluster.slaves;
    failures = 0;
    emit logLine(QStringLiteral("session %1: %2 slaves started for %3:%4")
                     .arg(sessionId)
                     .arg(started)
                     .arg(host)
                     .arg(port));
    return true;
}

// Can be called before any slave was started and more than once.
void RealtimeSession::stop()
{
    if (runner)
        runner->stopAll();
    started = 0;
}

void RealtimeSession::onSlaveFinished(int index, bool succeeded, const QString& detail)
{
    emit logLine(QStringLiteral("session %1 slave %2 ended: %3").arg(sessionId).arg(index).arg(detail));
    if (succeeded || started == 0)
        return;
    // A slave that succeeded is not counted, so with 4 slaves a single success keeps failures at 3
    // or below and the session does not fail.
    if (++failures == started) {
        // Reset before the signal, so that the failure is reported once.
        started = 0;
        emit failed(QStringLiteral("All %1 render slaves failed; the last: %2").arg(failures).arg(detail));
    }
}
