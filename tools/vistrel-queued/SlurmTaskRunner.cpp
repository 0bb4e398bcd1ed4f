#include "SlurmTaskRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace
{

constexpr int kPollMs = 1000;
// A Slurm tool that does not answer within this time counts as failed.
constexpr int kToolTimeoutMs = 30000;

struct ToolResult {
    bool ok = false;
    QString output;
    QString errors;
};

ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForStarted(kToolTimeoutMs)) {
        result.errors = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return result;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("%1 did not answer").arg(program);
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

QString arrayText(const QList<int>& indexes)
{
    QStringList parts;
    for (int index : indexes)
        parts << QString::number(index);
    return parts.join(QLatin1Char(','));
}

// Slurm states that end a task, and whether each is a success.
bool finalState(const QString& state, bool* succeeded)
{
    static const QStringList failures = {
        QStringLiteral("FAILED"),    QStringLiteral("CANCELLED"),     QStringLiteral("TIMEOUT"),
        QStringLiteral("NODE_FAIL"), QStringLiteral("OUT_OF_MEMORY"), QStringLiteral("BOOT_FAIL"),
        QStringLiteral("DEADLINE"),  QStringLiteral("PREEMPTED"),     QStringLiteral("REVOKED"),
    };
    if (state == QLatin1String("COMPLETED")) {
        *succeeded = true;
        return true;
    }
    *succeeded = false;
    return failures.contains(state.section(QLatin1Char(' '), 0, 0));
}

} // namespace

SlurmTaskRunner::SlurmTaskRunner(const QString& partition, QObject* parent)
    : TaskRunner(parent), partition(partition)
{
    pollTimer.setInterval(kPollMs);
    connect(&pollTimer, &QTimer::timeout, this, &SlurmTaskRunner::poll);
}

SlurmTaskRunner::~SlurmTaskRunner()
{
    stopAll();
}

QByteArray SlurmTaskRunner::scriptText()
{
    return QByteArrayLiteral(
        "#!/bin/sh\n"
        "# One task of a Vistrel queue array: the program, the number of arguments of each task,\n"
        "# then every task's arguments. The task's own are picked by SLURM_ARRAY_TASK_ID.\n"
        "program=\"$1\"\n"
        "width=\"$2\"\n"
        "shift 2\n"
        "skip=$((width * ${SLURM_ARRAY_TASK_ID:-0}))\n"
        "if [ \"$skip\" -gt \"$#\" ]; then echo \"no arguments for task ${SLURM_ARRAY_TASK_ID}\" >&2; exit "
        "2; fi\n"
        "shift \"$skip\"\n"
        "given=$#\n"
        "kept=0\n"
        "for argument do\n"
        "  if [ \"$kept\" -lt \"$width\" ]; then set -- \"$@\" \"$argument\"; kept=$((kept + 1)); fi\n"
        "done\n"
        "shift \"$given\"\n"
        "exec \"$program\" \"$@\"\n");
}

bool SlurmTaskRunner::start(const TaskArray& array, const QList<int>& indexes, QString* error)
{
    if (indexes.isEmpty())
        return true;
    if (!QDir().mkpath(array.folder)) {
        *error = QStringLiteral("Cannot make the job folder %1").arg(array.folder);
        return false;
    }
    const QString script = QDir(array.folder).filePath(array.name + QStringLiteral(".sh"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(scriptText()) < 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(script, file.errorString());
        return false;
    }
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup);

    QStringList arguments{
        QStringLiteral("--parsable"), QStringLiteral("--array=") + arrayText(indexes),
        QStringLiteral("--job-name=vistrel-") + array.name, QStringLiteral("--chdir=") + array.folder,
        QStringLiteral("--output=") + QDir(array.folder).filePath(array.name + QStringLiteral("-%a.log"))};
    if (!partition.isEmpty())
        arguments << QStringLiteral("--partition=") + partition;
    const qsizetype width = array.tasks.isEmpty() ? 0 : array.tasks.first().size();
    arguments << script << array.program << QString::number(width);
    for (const QStringList& task : array.tasks)
        arguments << task;
    const ToolResult submitted = runTool(QStringLiteral("sbatch"), arguments);
    // --parsable prints "jobid" or "jobid;cluster".
    const QString jobId = submitted.output.trimmed().section(QLatin1Char(';'), 0, 0);
    if (!submitted.ok || jobId.isEmpty()) {
        *error = QStringLiteral("sbatch refused the array: %1").arg(submitted.errors);
        return false;
    }
    waiting[jobId] = QSet<int>(indexes.begin(), indexes.end());
    pollTimer.start();
    return true;
}

QSet<int> SlurmTaskRunner::queuedTasks(const QString& jobId, bool* ok)
{
    // -r lists every task of an array on a line of its own; %K is its index.
    const ToolResult listed =
        runTool(QStringLiteral("squeue"), {QStringLiteral("-h"), QStringLiteral("-r"), QStringLiteral("-j"),
                                           jobId, QStringLiteral("-o"), QStringLiteral("%K")});
    QSet<int> tasks;
    *ok = listed.ok;
    const QStringList lines = listed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        bool number = false;
        const int index = line.trimmed().toInt(&number);
        if (number)
            tasks.insert(index);
    }
    return tasks;
}

bool SlurmTaskRunner::taskEnded(const QString& jobId, int index, bool* succeeded, QString* detail)
{
    const QString task = QStringLiteral("%1_%2").arg(jobId).arg(index);
    static const QRegularExpression stateField(QStringLiteral("\\bJobState=(\\S+)"));
    static const QRegularExpression exitField(QStringLiteral("\\bExitCode=(\\S+)"));
    QString state;
    QString exitCode;
    const ToolResult shown =
        runTool(QStringLiteral("scontrol"),
                {QStringLiteral("-o"), QStringLiteral("show"), QStringLiteral("job"), task});
    if (shown.ok) {
        state = stateField.match(shown.output).captured(1);
        exitCode = exitField.match(shown.output).captured(1);
    } else {
        const ToolResult accounted =
            runTool(QStringLiteral("sacct"),
                    {QStringLiteral("-n"), QStringLiteral("-P"), QStringLiteral("-X"), QStringLiteral("-j"),
                     task, QStringLiteral("-o"), QStringLiteral("State,ExitCode")});
        const QString first = accounted.output.section(QLatin1Char('\n'), 0, 0).trimmed();
        state = first.section(QLatin1Char('|'), 0, 0);
        exitCode = first.section(QLatin1Char('|'), 1, 1);
        if (!accounted.ok || state.isEmpty()) {
            // Neither tool knows the task any more: its end cannot be shown to be a success.
            *succeeded = false;
            *detail = QStringLiteral("Slurm task %1 left the queue without a known state").arg(task);
            return true;
        }
    }
    if (!finalState(state, succeeded))
        return false;
    *detail = QStringLiteral("Slurm task %1 ended %2 (exit %3)").arg(task, state, exitCode);
    return true;
}

void SlurmTaskRunner::poll()
{
    const QStringList jobs = waiting.keys();
    for (const QString& jobId : jobs) {
        bool listed = false;
        const QSet<int> queued = queuedTasks(jobId, &listed);
        if (!listed)
            continue; // the controller may be busy; ask again on the next round
        const QSet<int> open = waiting.value(jobId);
        for (int index : open) {
            if (queued.contains(index))
                continue;
            bool succeeded = false;
            QString detail;
            if (!taskEnded(jobId, index, &succeeded, &detail))
                continue;
            waiting[jobId].remove(index);
            if (waiting[jobId].isEmpty())
                waiting.remove(jobId);
            emit taskFinished(index, succeeded, detail);
            if (!waiting.contains(jobId))
                break;
        }
    }
    if (waiting.isEmpty())
        pollTimer.stop();
}

void SlurmTaskRunner::stopAll()
{
    pollTimer.stop();
    const QStringList jobs = waiting.keys();
    waiting.clear();
    if (!jobs.isEmpty())
        runTool(QStringLiteral("scancel"), jobs);
}
