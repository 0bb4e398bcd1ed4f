/*
 * Runs the tasks of an array as child processes, one per index, each writing to its own log in the
 * job folder. The running map ties an index to its process; an entry leaves it either through
 * report(), which emits taskFinished, or through stopAll(), which ends the child without a signal.
 * When a task fails with an exit status, the reason is looked up in its log.
 */
#include "LocalTaskRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace
{

// How long a child may take to end after SIGTERM before it is killed.
constexpr int kTerminateWaitMs = 3000;

// Why a task failed, from its log: the last error the program reported ("Error: ..."; it
// goes on to tidy up and log that after it), else the last line it wrote. Only the log's tail
// is read, however long it grew.
QString failureFromLog(const QString& log)
{
    constexpr qint64 kTailBytes = 16384;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A log shorter than the tail is read from its start; in a longer one the first line may be a
    // fragment.
    file.seek(qMax<qint64>(0, file.size() - kTailBytes));
    const QStringList lines =
        QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Backwards, so that the last reported error is met first.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (line->trimmed().startsWith(QLatin1String("Error:")))
            return line->trimmed();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

QString exitDetail(const QProcess& process, int code, QProcess::ExitStatus status, const QString& log)
{
    // After a crash the exit code means nothing, so it is not shown.
    if (status == QProcess::CrashExit)
        return QStringLiteral("%1 ended abnormally").arg(process.program());
    const QString detail = QStringLiteral("%1 exited with status %2").arg(process.program()).arg(code);
    const QString reason = code != 0 ? failureFromLog(log) : QString();
    return reason.isEmpty() ? detail : QStringLiteral("%1: %2").arg(detail, reason);
}

} // namespace

LocalTaskRunner::~LocalTaskRunner()
{
    stopAll();
}

bool LocalTaskRunner::start(const TaskArray& array, const QList<int>& indexes, QString* error)
{
    if (!QDir().mkpath(array.folder)) {
        *error = QStringLiteral("Cannot make the job folder %1").arg(array.folder);
        return false;
    }
    for (int index : indexes)
        running.insert(index, startOne(array, index));
    return true;
}

QProcess* LocalTaskRunner::startOne(const TaskArray& array, int index)
{
    auto* process = new QProcess(this);
    process->setProgram(array.program);
    process->setArguments(array.tasks.value(index));
    process->setWorkingDirectory(array.folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The array's variables replace inherited ones of the same name.
    environment.insert(array.environment);
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    const QString log = QDir(array.folder).filePath(QStringLiteral("%1-%2.log").arg(array.name).arg(index));
    // Both streams append to the same file, so neither overwrites the other and an earlier run's
    // log is kept.
    process->setStandardOutputFile(log, QIODevice::Append);
    process->setStandardErrorFile(log, QIODevice::Append);
    // Runs in the child before the program starts: the kernel then sends SIGTERM if the parent
    // dies without reaching stopAll().
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(process, &QProcess::finished, this,
            [this, process, index, log](int code, QProcess::ExitStatus status) {
                report(index, status == QProcess::NormalExit && code == 0,
                       exitDetail(*process, code, status, log));
            });
    connect(process, &QProcess::errorOccurred, this, [this, process, index](QProcess::ProcessError failure) {
        // Only this error is reported here, since no finished signal follows it; a crash also
        // arrives through finished.
        if (failure == QProcess::FailedToStart)
            report(index, false,
                   QStringLiteral("%1 could not be started: %2")
                       .arg(process->program(), process->errorString()));
    });
    process->start();
    return process;
}

void LocalTaskRunner::report(int index, bool succeeded, const QString& detail)
{
    // Taking the entry out makes the first report the only one for this process.
    QProcess* process = running.take(index);
    if (!process)
        return;
    process->disconnect(this);
    // Not deleted at once, because this runs inside one of the process's own signals.
    process->deleteLater();
    emit taskFinished(index, succeeded, detail);
}

void LocalTaskRunner::stopAll()
{
    // The map is emptied before any waiting, so no stopped child is still listed as running.
    const QList<QProcess*> children = running.values();
    running.clear();
    for (QProcess* process : children) {
        // Waiting below would otherwise deliver finished to the handlers.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            // Children are stopped one after another, each taking up to 3 seconds after SIGTERM
            // and 3 more after the kill.
            if (!process->waitForFinished(kTerminateWaitMs)) {
                process->kill();
                process->waitForFinished(kTerminateWaitMs);
            }
        }
        delete process;
    }
}
