#include "RenderJob.h"

#include "QueueJob.h"
#include "RenderPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

// A failed task is run once more before the job fails.
constexpr int kAttemptsPerTask = 2;

// A task's copy beside the job's: "<job copy>.<part>.<suffix>".
QString taskScenePath(const QString& scene, const QString& part)
{
    const QFileInfo info(scene);
    return info.dir().filePath(QStringLiteral("%1.%2.%3").arg(info.completeBaseName(), part, info.suffix()));
}

QString rangePart(const RenderPlan::FrameRange& range)
{
    return QStringLiteral("frames-%1-%2").arg(range.first).arg(range.last);
}

// The job's copy: in the job folder, named after the job (whose name holds this queue
// process's tag) and the client's file.
QString jobScenePath(const QString& jobFolder, const QString& jobName, const QString& clientScene)
{
    const QFileInfo info(clientScene);
    return QDir(jobFolder).filePath(
        QStringLiteral("%1-%2.%3").arg(jobName, info.completeBaseName(), info.suffix()));
}

// Copies into a file this call creates: whatever already sits at `to` belongs to someone else
// (another queue sharing the folder) and is neither replaced nor removed.
bool copyIntoNewFile(const QString& from, const QString& to)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.close();
            target.remove();
            return false;
        }
    }
    return true;
}

QList<RenderPlan::FrameRange> plannedRanges(const QueueJob& job, const QString& scene, int slotCount)
{
    if (!RenderPlan::splitsIntoRanges(job))
        return {};
    RenderPlan::FrameRange frames;
    if (!RenderPlan::sceneFrameRange(scene, &frames)) {
        if (job.totalFrames < 1)
            return {};
        frames = {0, job.totalFrames - 1};
    }
    const QList<RenderPlan::FrameRange> ranges =
        RenderPlan::splitFrames(frames.first, frames.last, slotCount);
    return ranges.size() > 1 ? ranges : QList<RenderPlan::FrameRange>{};
}

// The folder the user chose for the job's output: the folder of the image (or first frame) the
// job names, when it names one by an absolute path; otherwise none.
QString jobRenderFolder(const QueueJob& job)
{
    if (job.output.isEmpty() || !QDir::isAbsolutePath(job.output))
        return {};
    return QDir::cleanPath(QFileInfo(job.output).absolutePath());
}

} // namespace

RenderJob::RenderJob(int id, const QueueCluster& cluster, QObject* parent)
    : QObject(parent), jobId(id), cluster(cluster)
{
}

RenderJob::~RenderJob() = default;

bool RenderJob::start(const QueueJob& job, QString* error)
{
    array.name = QStringLiteral("job-%1-%2").arg(queueProcessTag()).arg(jobId);
    array.program = cluster.vistrelProgram;
    array.folder = cluster.jobFolder;
    if (!QDir().mkpath(cluster.jobFolder)) {
        *error = QStringLiteral("Cannot make the job folder %1").arg(cluster.jobFolder);
        return false;
    }
    // Taken now: what the client does with its file from here on changes nothing of the job.
    const QString jobCopy = jobScenePath(cluster.jobFolder, array.name, job.file);
    if (!copyIntoNewFile(job.file, jobCopy)) {
        *error = QStringLiteral("Cannot copy the scene %1 to %2").arg(job.file, jobCopy);
        return false;
    }
    scenePath = jobCopy;
    // The tasks render into the folder the user chose for the job's image and are confined to it.
    QStringList render{QStringLiteral("-render")};
    if (const QString folder = jobRenderFolder(job); !folder.isEmpty())
        render << QStringLiteral("-renderfolder") << folder;
    const QList<RenderPlan::FrameRange> ranges = plannedRanges(job, scenePath, cluster.slaves);
    if (ranges.isEmpty()) {
        const QString copy = taskScenePath(scenePath, QStringLiteral("task"));
        taskScenes << copy;
        array.tasks << render + QStringList{copy};
    }
    for (const RenderPlan::FrameRange& range : ranges) {
        const QString copy = taskScenePath(scenePath, rangePart(range));
        taskScenes << copy;
        array.tasks << render + QStringList{QStringLiteral("-frames"), RenderPlan::rangeText(range), copy};
    }
    for (int index = 0; index < taskScenes.size(); ++index)
        if (!copyTaskScene(index)) {
            *error = QStringLiteral("Cannot copy the scene to %1").arg(taskScenes[index]);
            removeCopies();
            return false;
        }
    attempts = QList<int>(array.tasks.size(), 1);
    remaining = int(array.tasks.size());
    runner = TaskRunner::forCluster(cluster);
    connect(runner.get(), &TaskRunner::taskFinished, this, &RenderJob::onTaskFinished);
    QList<int> all;
    for (int i = 0; i < array.tasks.size(); ++i)
        all << i;
    if (!runner->start(array, all, error)) {
        removeCopies();
        return false;
    }
    return true;
}

bool RenderJob::copyTaskScene(int index)
{
    if (!copyIntoNewFile(scenePath, taskScenes[index]))
        return false;
    taskCopies.insert(index);
    return true;
}

void RenderJob::onTaskFinished(int index, bool succeeded, const QString& detail)
{
    if (done)
        return;
    if (succeeded) {
        emit logLine(QStringLiteral("job %1 task %2 rendered").arg(jobId).arg(index));
        if (--remaining == 0)
            finish(true);
        return;
    }
    emit logLine(QStringLiteral("job %1 task %2 failed (attempt %3): %4")
                     .arg(jobId)
                     .arg(index)
                     .arg(attempts[index])
                     .arg(detail));
    if (attempts[index] >= kAttemptsPerTask) {
        finish(false);
        return;
    }
    ++attempts[index];
    // A render that failed keeps its copy; one that went missing is made again.
    if (!QFileInfo::exists(taskScenes[index]) && !remakeTaskScene(index)) {
        emit logLine(QStringLiteral("job %1 task %2: cannot copy the scene to %3")
                         .arg(jobId)
                         .arg(index)
                         .arg(taskScenes[index]));
        finish(false);
        return;
    }
    QString error;
    if (!runner->start(array, {index}, &error)) {
        emit logLine(
            QStringLiteral("job %1 task %2 could not be started again: %3").arg(jobId).arg(index).arg(error));
        finish(false);
    }
}

void RenderJob::finish(bool succeeded)
{
    done = true;
    runner->stopAll();
    removeCopies();
    emit logLine(QStringLiteral("job %1 %2")
                     .arg(jobId)
                     .arg(succeeded ? QStringLiteral("done") : QStringLiteral("failed")));
    emit finished(jobId, succeeded);
}

bool RenderJob::remakeTaskScene(int index)
{
    taskCopies.remove(index);
    return copyTaskScene(index);
}

void RenderJob::removeCopies()
{
    for (const int index : std::as_const(taskCopies))
        QFile::remove(taskScenes[index]);
    taskCopies.clear();
    if (!scenePath.isEmpty())
        QFile::remove(scenePath);
    scenePath.clear();
}
