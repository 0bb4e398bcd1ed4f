/*
 * Runs tasks as Slurm job arrays and follows them to their end through asynchronous tool runs. A
 * submission's job id opens an entry in waiting; a timer then lists each job, asks about the
 * indexes missing from the list, and turns to the accounting if the controller has no answer. An
 * index leaves waiting just before its end is signalled, so a late second answer finds nothing to
 * report. The counter roundRuns must be back at zero before the next poll round begins.
 */
#include "SlurmTaskRunner.h"

#include "ToolRun.h"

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

// The value for --array: indexes 0, 2 and 5 give "0,2,5", so one submission can cover any subset
// of the tasks.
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
    // Only the first word is compared, because sacct may write "CANCELLED by 1000". A state in
    // neither group, such as RUNNING or an empty one, returns false: the task has not ended,
    // whatever *succeeded holds.
    return failures.contains(state.section(QLatin1Char(' '), 0, 0));
}

} // namespace

SlurmTaskRunner::SlurmTaskRunner(const QString& partition, QObject* parent)
    : TaskRunner(parent), partition(partition)
{
    pollTimer.setInterval(kPollMs);
    connect(&pollTimer, &QTimer::timeout, this, &SlurmTaskRunner::poll);
}

// Cancels the tool runs while the members their callbacks use still exist, and tells Slurm to drop
// the arrays.
SlurmTaskRunner::~SlurmTaskRunner()
{
    stopAll();
}

// The script drops the arguments of earlier tasks, appends its own behind the rest, then shifts
// away what stood before them. With width 2, arguments a b c d e f and task 1, skip is 2 and
// leaves c d e f, so given is 4; the loop makes it c d e f c d, and the last shift leaves c d. The
// loop's word list is fixed when it starts, so the appended arguments do not lengthen it. Quoting
// "$@" keeps spaces and empty arguments intact.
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

void SlurmTaskRunner::runTool(const QString& program, const QStringList& arguments,
                              std::function<void(const ToolResult&)> done, const QProcessEnvironment& added)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An added variable replaces one of the same name from the queue's own environment.
    environment.insert(added);
    ToolRun* run = ToolRun::start(program, arguments, environment, kToolTimeoutMs, this, std::move(done));
    running.append(run);
    // A run deletes itself after reporting. Its pointer has to leave the list then, or stopAll
    // would call cancel on a freed object.
    connect(run, &QObject::destroyed, this, [this, run] { running.removeAll(run); });
}

// True means that the submission was begun, or that there was nothing to submit. A refusal by
// sbatch comes later, as a failed taskFinished for every index.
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
    // The script finds a task's arguments by multiplying this width with the index, so every task
    // must have as many arguments as the first.
    const qsizetype width = array.tasks.isEmpty() ? 0 : array.tasks.first().size();
    arguments << script << array.program << QString::number(width);
    // All tasks are passed even when few indexes start, because the script skips by the original
    // index: task 3 with width 5 skips 15 arguments.
    for (const QStringList& task : array.tasks)
        arguments << task;
    ++submitting;
    // sbatch hands its environment to the tasks: the variables reach them without ever
    // appearing in an argument list.
    runTool(
        QStringLiteral("sbatch"), arguments,
        [this, indexes](const ToolResult& result) { onSubmitted(indexes, result); }, array.environment);
    return true;
}

void SlurmTaskRunner::onSubmitted(const QList<int>& indexes, const ToolResult& result)
{
    --submitting;
    // --parsable prints "jobid" or "jobid;cluster".
    const QString jobId = result.output.trimmed().section(QLatin1Char(';'), 0, 0);
    if (!result.ok || jobId.isEmpty()) {
        const QString detail = QStringLiteral("sbatch refused the array: %1").arg(result.errors);
        for (int index : indexes)
            emit taskFinished(index, false, detail);
        return;
    }
    // Polling starts only now, as there is no job id to ask about before.
    waiting[jobId] = QSet<int>(indexes.begin(), indexes.end());
    if (!pollTimer.isActive())
        pollTimer.start();
}

void SlurmTaskRunner::poll()
{
    // The last round still waits for a tool: this tick is skipped, nothing piles up.
    if (roundRuns > 0)
        return;
    if (waiting.isEmpty()) {
        // With no task open and no submission under way there is nothing to follow; onSubmitted
        // starts the timer again.
        if (submitting == 0)
            pollTimer.stop();
        return;
    }
    const QStringList jobs = waiting.keys();
    for (const QString& jobId : jobs) {
        ++roundRuns;
        // -r lists every task of an array on a line of its own; %K is its index.
        runTool(QStringLiteral("squeue"),
                {QStringLiteral("-h"), QStringLiteral("-r"), QStringLiteral("-j"), jobId,
                 QStringLiteral("-o"), QStringLiteral("%K")},
                [this, jobId](const ToolResult& result) {
                    // The count may touch zero here before askTaskEnd raises it again. No poll can
                    // slip in between, as both happen within one callback.
                    --roundRuns;
                    onQueueListed(jobId, result);
                });
    }
}

void SlurmTaskRunner::onQueueListed(const QString& jobId, const ToolResult& result)
{
    // The controller may be busy: asked again on the next round.
    if (!result.ok || !waiting.contains(jobId))
        return;
    // An open task missing from this list has left the queue. With 0, 1 and 2 open and only 1
    // listed, 0 and 2 are asked about.
    QSet<int> queued;
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        bool number = false;
        const int index = line.trimmed().toInt(&number);
        if (number)
            queued.insert(index);
    }
    // A copy, since finishTask may change waiting while the loop runs.
    const QSet<int> open = waiting.value(jobId);
    for (int index : open)
        if (!queued.contains(index))
            askTaskEnd(jobId, index);
}

void SlurmTaskRunner::askTaskEnd(const QString& jobId, int index)
{
    // Slurm's name for one array element: index 3 of job 812 is "812_3".
    const QString task = QStringLiteral("%1_%2").arg(jobId).arg(index);
    ++roundRuns;
    runTool(QStringLiteral("scontrol"),
            {QStringLiteral("-o"), QStringLiteral("show"), QStringLiteral("job"), task},
            [this, jobId, index](const ToolResult& result) {
                --roundRuns;
                onTaskShown(jobId, index, result);
            });
}

void SlurmTaskRunner::onTaskShown(const QString& jobId, int index, const ToolResult& result)
{
    // The task may have been finished, or forgotten by stopAll, since the question was asked.
    // value() gives an empty set for an unknown job and adds no entry.
    if (!waiting.value(jobId).contains(index))
        return;
    const QString task = QStringLiteral("%1_%2").arg(jobId).arg(index);
    if (!result.ok) {
        // The controller has forgotten the task: the accounting may know its end.
        ++roundRuns;
        runTool(QStringLiteral("sacct"),
                {QStringLiteral("-n"), QStringLiteral("-P"), QStringLiteral("-X"), QStringLiteral("-j"), task,
                 QStringLiteral("-o"), QStringLiteral("State,ExitCode")},
                [this, jobId, index](const ToolResult& accounted) {
                    --roundRuns;
                    onTaskAccounted(jobId, index, accounted);
                });
        return;
    }
    // The one-line output holds fields such as "JobState=COMPLETED" and "ExitCode=0:0". Without a
    // JobState the captured text is empty, which is no final state, so the task stays open for the
    // next round.
    static const QRegularExpression stateField(QStringLiteral("\\bJobState=(\\S+)"));
    static const QRegularExpression exitField(QStringLiteral("\\bExitCode=(\\S+)"));
    const QString state = stateField.match(result.output).captured(1);
    bool succeeded = false;
    // Nothing while Slurm still counts the task as active.
    if (!finalState(state, &succeeded))
        return;
    finishTask(jobId, index, succeeded,
               QStringLiteral("Slurm task %1 ended %2 (exit %3)")
                   .arg(task, state, exitField.match(result.output).captured(1)));
}

void SlurmTaskRunner::onTaskAccounted(const QString& jobId, int index, const ToolResult& result)
{
    if (!waiting.value(jobId).contains(index))
        return;
    const QString task = QStringLiteral("%1_%2").arg(jobId).arg(index);
    // With -P the fields are split by a bar: "FAILED|1:0" gives the state FAILED and the exit code
    // 1:0.
    const QString first = result.output.section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString state = first.section(QLatin1Char('|'), 0, 0);
    if (!result.ok || state.isEmpty()) {
        // Neither tool knows the task any more: its end cannot be shown to be a success.
        finishTask(jobId, index, false,
                   QStringLiteral("Slurm task %1 left the queue without a known state").arg(task));
        return;
    }
    bool succeeded = false;
    // The index stays in waiting, so a later round asks again.
    if (!finalState(state, &succeeded))
        return;
    finishTask(jobId, index, succeeded,
               QStringLiteral("Slurm task %1 ended %2 (exit %3)")
                   .arg(task, state, first.section(QLatin1Char('|'), 1, 1)));
}

void SlurmTaskRunner::finishTask(const QString& jobId, int index, bool succeeded, const QString& detail)
{
    // The entry is removed before the signal goes out: a slot may call start or stopAll, which
    // change waiting, and the iterator is not used after that.
    auto open = waiting.find(jobId);
    if (open == waiting.end() || !open->remove(index))
        return;
    if (open->isEmpty())
        waiting.erase(open);
    emit taskFinished(index, succeeded, detail);
}

void SlurmTaskRunner::stopAll()
{
    pollTimer.stop();
    // Works on a copy with the list already empty, so nothing that happens during a cancel can
    // disturb the loop. A run that has already reported ignores the call.
    const QList<ToolRun*> runs = running;
    running.clear();
    for (ToolRun* run : runs)
        run->cancel();
    // Cancelled runs call no callback, so their decrements never come; the counters are reset by
    // hand or a later start would never be polled.
    roundRuns = 0;
    submitting = 0;
    const QStringList jobs = waiting.keys();
    waiting.clear();
    // Nobody waits for scancel's answer: the tasks are forgotten here at once.
    if (!jobs.isEmpty())
        QProcess::startDetached(QStringLiteral("scancel"), jobs);
}
