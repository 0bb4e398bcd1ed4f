/*
 * Brings up the daemons in the order they depend on each other and polls sinfo until the node can
 * take jobs. start() makes the folders, the key and the configuration first, since the daemons
 * read them as they start. Each process goes into a list in start order, which the destructor
 * walks backwards. A failed step in start() ends in fail(), which stores the reason together with
 * the logs as they stand then. Daemons and client commands find the cluster through the same
 * environment().
 */
#include "SlurmCluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace
{

// Bounds a daemon's launch, the wait for the munge socket and each sinfo or squeue call.
constexpr int kStartMs = 15000;
constexpr int kIdleMs = 90000;
constexpr int kStopMs = 10000;
// Written as NodeName in the configuration and passed to slurmd with -N; the two must match, since
// the host name there is just localhost.
const char kNodeName[] = "vistrelnode";

// A port nobody listens on now.
quint16 freePort()
{
    // Port 0 lets the system pick a free port. The probe closes on return, which leaves the number
    // for a daemon to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString userName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString readText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so logs() shows an empty section for a daemon
    // that has written nothing yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace

SlurmCluster::SlurmCluster(const QString& folder) : folder(folder) {}

SlurmCluster::~SlurmCluster()
{
    // The node first, the controller, then munge, which both need to the end.
    for (auto it = daemons.rbegin(); it != daemons.rend(); ++it) {
        QProcess& daemon = **it;
        // Covers a daemon that ended by itself and one that never started.
        if (daemon.state() == QProcess::NotRunning)
            continue;
        // A polite request first, then a kill after kStopMs; a daemon that ignores the first can
        // hold the destructor for up to twice that time.
        daemon.terminate();
        if (!daemon.waitForFinished(kStopMs)) {
            daemon.kill();
            daemon.waitForFinished(kStopMs);
        }
    }
}

QString SlurmCluster::path(const QString& name) const
{
    return QDir(folder).filePath(name);
}

QString SlurmCluster::configPath() const
{
    return path(QStringLiteral("slurm.conf"));
}

QProcessEnvironment SlurmCluster::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any inherited value, so a cluster already configured on the machine is not
    // addressed by mistake.
    environment.insert(QStringLiteral("SLURM_CONF"), configPath());
    return environment;
}

bool SlurmCluster::writeConfig()
{
    const QString user = userName();
    // Each arg() call fills the lowest markers left, at all their places: the user goes into both
    // %1, the two ports into %2 and %3, the call with eight strings fills %4 to %11, then come the
    // processor count as %12 and the partition as %13. A new marker in the middle shifts the ones
    // after it.
    const QString text =
        QStringLiteral(
            "ClusterName=vistreltest\n"
            "SlurmctldHost=localhost(127.0.0.1)\n"
            "SlurmUser=%1\nSlurmdUser=%1\n"
            "SlurmctldPort=%2\nSlurmdPort=%3\n"
            "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=%4\n"
            "ProctrackType=proctrack/pgid\nTaskPlugin=task/none\n"
            "StateSaveLocation=%5\nSlurmdSpoolDir=%6\n"
            "SlurmctldPidFile=%7\nSlurmdPidFile=%8\n"
            "SlurmctldLogFile=%9\nSlurmdLogFile=%10\n"
            "AccountingStorageType=accounting_storage/none\nJobAcctGatherType=jobacct_gather/none\n"
            "JobCompType=jobcomp/none\nMpiDefault=none\nReturnToService=2\n"
            "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
            "NodeName=%11 NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=%12 State=UNKNOWN\n"
            "PartitionName=%13 Nodes=%11 Default=YES MaxTime=INFINITE State=UP\n")
            .arg(user)
            .arg(freePort())
            .arg(freePort())
            .arg(path(QStringLiteral("munge.socket")), path(QStringLiteral("state")),
                 path(QStringLiteral("spool")), path(QStringLiteral("slurmctld.pid")),
                 path(QStringLiteral("slurmd.pid")), path(QStringLiteral("slurmctld.log")),
                 path(QStringLiteral("slurmd.log")), QLatin1String(kNodeName))
            .arg(QThread::idealThreadCount())
            .arg(partition());
    QFile file(configPath());
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

bool SlurmCluster::startDaemon(const QString& program, const QStringList& arguments)
{
    auto daemon = std::make_unique<QProcess>();
    daemon->setProcessEnvironment(environment());
    daemon->setWorkingDirectory(folder);
    // logs() looks for these outputs by fixed names: slurmd gives slurmd.out, also when the
    // program is given with a path.
    const QString name = QFileInfo(program).fileName();
    daemon->setStandardOutputFile(path(name + QStringLiteral(".out")));
    daemon->setStandardErrorFile(path(name + QStringLiteral(".out")));
    daemon->start(program, arguments);
    const bool started = daemon->waitForStarted(kStartMs);
    // Kept even if the launch failed; the destructor skips a process that is not running.
    daemons.push_back(std::move(daemon));
    if (!started)
        fail(QStringLiteral("%1 could not be started").arg(program));
    return started;
}

bool SlurmCluster::nodeIdle() const
{
    QProcess sinfo;
    sinfo.setProcessEnvironment(environment());
    sinfo.start(QStringLiteral("sinfo"),
                {QStringLiteral("-h"), QStringLiteral("-N"), QStringLiteral("-o"), QStringLiteral("%T")});
    // A slow or absent sinfo counts as not idle, and start() simply asks again.
    if (!sinfo.waitForFinished(kStartMs))
        return false;
    // One node in one partition gives one line, which must match exactly: idle* (a node that does
    // not respond) is still not ready.
    return QString::fromLocal8Bit(sinfo.readAllStandardOutput()).trimmed() == QLatin1String("idle");
}

QStringList SlurmCluster::queue() const
{
    QProcess squeue;
    squeue.setProcessEnvironment(environment());
    squeue.start(QStringLiteral("squeue"), {QStringLiteral("-h"), QStringLiteral("-r")});
    // Failures come back as a line of text, so they cannot pass for an empty queue.
    if (!squeue.waitForFinished(kStartMs))
        return {QStringLiteral("squeue did not answer")};
    if (squeue.exitCode() != 0)
        return {QStringLiteral("squeue failed: ") + QString::fromLocal8Bit(squeue.readAllStandardError())};
    return QString::fromLocal8Bit(squeue.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool SlurmCluster::start()
{
    for (const char* sub : {"state", "spool"})
        if (!QDir(folder).mkpath(QLatin1String(sub))) {
            fail(QStringLiteral("cannot make %1").arg(path(QLatin1String(sub))));
            return false;
        }
    const QString key = path(QStringLiteral("munge.key"));
    // execute() returns a negative number when the tool cannot be started or crashes, so this test
    // covers a missing mungekey too.
    if (QProcess::execute(QStringLiteral("mungekey"), {QStringLiteral("-c"), QStringLiteral("-k"), key}) !=
        0) {
        fail(QStringLiteral("mungekey could not make %1").arg(key));
        return false;
    }
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!writeConfig()) {
        fail(QStringLiteral("cannot write %1").arg(configPath()));
        return false;
    }
    // -F here and -D below keep the daemons in the foreground. If they forked away, QProcess would
    // see them as ended and the destructor could not stop them. For munged -f means force, while
    // for the Slurm daemons it names the configuration file.
    if (!startDaemon(QStringLiteral("munged"),
                     {QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("--key-file=") + key,
                      QStringLiteral("--socket=") + path(QStringLiteral("munge.socket")),
                      QStringLiteral("--pid-file=") + path(QStringLiteral("munged.pid")),
                      QStringLiteral("--log-file=") + path(QStringLiteral("munged.log")),
                      QStringLiteral("--seed-file=") + path(QStringLiteral("munged.seed"))}))
        return false;
    // slurmctld talks to munge at once: wait for its socket.
    QDeadlineTimer mungeDeadline(kStartMs);
    // Running out of time is not reported here; it shows up later as an ended daemon or a node
    // that never becomes idle.
    while (!QFile::exists(path(QStringLiteral("munge.socket"))) && !mungeDeadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!startDaemon(QStringLiteral("slurmctld"),
                     {QStringLiteral("-D"), QStringLiteral("-f"), configPath()}) ||
        !startDaemon(QStringLiteral("slurmd"),
                     {QStringLiteral("-D"), QStringLiteral("-N"), QLatin1String(kNodeName),
                      QStringLiteral("-f"), configPath()}))
        return false;
    // The deadline is checked between polls, so a sinfo call that hangs from second 89 can stretch
    // the 90 seconds to about 104.
    QDeadlineTimer deadline(kIdleMs);
    while (!nodeIdle()) {
        // An ended daemon fails the start at once instead of using up the whole deadline.
        for (const auto& daemon : daemons)
            if (daemon->state() == QProcess::NotRunning) {
                fail(QStringLiteral("%1 ended").arg(daemon->program()));
                return false;
            }
        if (deadline.hasExpired()) {
            fail(QStringLiteral("the node did not become idle"));
            return false;
        }
        // Handling events lets QProcess notice that a daemon ended, which the state check above
        // relies on.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 200);
    }
    return true;
}

void SlurmCluster::fail(const QString& why)
{
    problem = why + QStringLiteral("\n") + logs();
}

QString SlurmCluster::logs() const
{
    QString text;
    for (const char* name :
         {"munged.log", "munged.out", "slurmctld.log", "slurmctld.out", "slurmd.log", "slurmd.out"})
        text += QStringLiteral("--- %1\n%2\n").arg(QLatin1String(name), readText(path(QLatin1String(name))));
    return text;
}
