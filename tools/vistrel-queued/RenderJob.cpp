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

QString rangeScenePath(const QString& scene, const RenderPlan::FrameRange& range)
{
    const QFileInfo info(scene);
    return info.dir().filePath(QStringLiteral("%1.frames-%2-%3.%4")
                                   .arg(info.completeBaseName())
                                   .arg(range.first)
                                   .arg(range.last)
                                   .arg(info.suffix()));
}

bool copyScene(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

QList<RenderPlan::FrameRange> plannedRanges(const QueueJob& job, int slotCount)
{
    if (!RenderPlan::splitsIntoRanges(job))
        return {};
    RenderPlan::FrameRange frames;
    if (!RenderPlan::sceneFrameRange(job.file, &frames)) {
        if (job.totalFrames < 1)
            return {};
        frames = {0, job.totalFrames - 1};
    }
    const QList<RenderPlan::FrameRange> ranges =
        RenderPlan::splitFrames(frames.first, frames.last, slotCount);
    return ranges.size() > 1 ? ranges : QList<RenderPlan::FrameRange>{};
}

} // namespace

RenderJob::RenderJob(int id, const QueueCluster& cluster, QObject* parent)
    : QObject(parent), jobId(id), cluster(cluster)
{
}

RenderJob::~RenderJob() = default;

bool RenderJob::start(const QueueJob& job, QString* error)
{
    scenePath = QFileInfo(job.file).absoluteFilePath();
    array.name = QStringLiteral("job-%1").arg(jobId);
    array.program = cluster.vistrelProgram;
    array.folder = cluster.jobFolder;
    const QList<RenderPlan::FrameRange> ranges = plannedRanges(job, cluster.slaves);
    if (ranges.isEmpty()) {
        taskScenes << scenePath;
        array.tasks << QStringList{QStringLiteral("-render"), QStringLiteral("-remove"), scenePath};
    }
    for (const RenderPlan::FrameRange& range : ranges) {
        const QString copy = rangeScenePath(scenePath, range);
        if (!copyScene(scenePath, copy)) {
            *error = QStringLiteral("Cannot copy the scene to %1").arg(copy);
            removeRangeScenes();
            return false;
        }
        taskScenes << copy;
        array.tasks << QStringList{QStringLiteral("-render"), QStringLiteral("-remove"),
                                   QStringLiteral("-frames"), RenderPlan::rangeText(range), copy};
    }
    attempts = QList<int>(array.tasks.size(), 1);
    remaining = int(array.tasks.size());
    runner = TaskRunner::forCluster(cluster);
    connect(runner.get(), &TaskRunner::taskFinished, this, &RenderJob::onTaskFinished);
    QList<int> all;
    for (int i = 0; i < array.tasks.size(); ++i)
        all << i;
    if (!runner->start(array, all, error)) {
        removeRangeScenes();
        return false;
    }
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
    // A render that failed keeps its scene; one that ended badly after removing it gets a new copy.
    if (taskScenes[index] != scenePath && !QFileInfo::exists(taskScenes[index]))
        copyScene(scenePath, taskScenes[index]);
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
    if (succeeded && taskScenes.size() > 1)
        QFile::remove(scenePath);
    if (!succeeded)
        removeRangeScenes();
    emit logLine(QStringLiteral("job %1 %2")
                     .arg(jobId)
                     .arg(succeeded ? QStringLiteral("done") : QStringLiteral("failed")));
    emit finished(jobId, succeeded);
}

void RenderJob::removeRangeScenes()
{
    for (const QString& scene : std::as_const(taskScenes))
        if (scene != scenePath)
            QFile::remove(scene);
}
