// One render job on a cluster. At submission the scene the client names is copied into the
// queue's own job folder, under a name no other queue process uses; the job renders and removes
// only files it created, never the client's file nor another queue's copy. Each task runs
// `vistrel -render` on a copy of its own (a split animation gives every range one), made from
// the job's copy, and so is confined to its render folder as any command-line render is; the
// copies go once the job is over. A failed task is tried once more; a second failure fails the
// job.
#pragma once
#include "QueueConfig.h"
#include "TaskRunner.h"

#include <QList>
#include <QObject>
#include <QSet>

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
    // Copies the job's scene to a task's; false when it cannot be written.
    bool copyTaskScene(int index);
    // A task's copy made again after it went missing.
    bool remakeTaskScene(int index);
    void removeCopies();

    int jobId;
    QueueCluster cluster;
    std::unique_ptr<TaskRunner> runner;
    TaskArray array;
    // The job's copy of the client's scene, in the job folder.
    QString scenePath;
    // Per task: the copy it renders and its attempts.
    QStringList taskScenes;
    // The tasks whose copy this job created (and so removes).
    QSet<int> taskCopies;
    QList<int> attempts;
    int remaining = 0;
    bool done = false;
};
