// One render job on a cluster: its tasks run `vistrel -render -remove`, each on a scene of its
// own (a split animation gives every range a copy of the scene beside it, so the job's scene is
// removed only once every range is rendered). A failed task is tried once more; a second
// failure fails the job.
#pragma once
#include "QueueConfig.h"
#include "TaskRunner.h"

#include <QList>
#include <QObject>

#include <memory>

struct QueueJob;

class RenderJob : public QObject
{
    Q_OBJECT

  public:
    RenderJob(int id, const QueueCluster& cluster, QObject* parent = nullptr);
    ~RenderJob() override;

    // Plans the tasks of the job and starts them; false (with *error) when nothing started.
    bool start(const QueueJob& job, QString* error);
    int id() const { return jobId; }
    int taskCount() const { return int(array.tasks.size()); }

  signals:
    // Once: every task rendered, or one failed twice.
    void finished(int id, bool succeeded);
    void logLine(const QString& line);

  private:
    void onTaskFinished(int index, bool succeeded, const QString& detail);
    void finish(bool succeeded);
    void removeRangeScenes();

    int jobId;
    QueueCluster cluster;
    std::unique_ptr<TaskRunner> runner;
    TaskArray array;
    QString scenePath;
    // Per task: the scene it renders (the job's scene, or a range's copy) and its attempts.
    QStringList taskScenes;
    QList<int> attempts;
    int remaining = 0;
    bool done = false;
};
