// Runs the tasks of one job or realtime session on a cluster: each task is the same program
// with its own arguments (all tasks have the same number of them), started by index. The local
// runner starts children of this process, the Slurm runner one job array per start.
#pragma once
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

struct QueueCluster;

struct TaskArray {
    // Names the array in logs, scripts and Slurm job names ("job-<process>-3",
    // "session-<process>-2").
    QString name;
    QString program;
    QList<QStringList> tasks;
    // The working folder of every task, where its log goes.
    QString folder;
    // Variables every task gets beside the queue's own (secrets go here, not into arguments).
    QProcessEnvironment environment;
};

// A part of file and array names that no other queue process uses, now or after a restart:
// job ids start at 1 in every queue process, and queues may share a job folder.
QString queueProcessTag();

class TaskRunner : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    // The runner of the cluster's back-end.
    static std::unique_ptr<TaskRunner> forCluster(const QueueCluster& cluster);

    // Starts the tasks of the given indexes; false (with *error) when none could be started.
    virtual bool start(const TaskArray& array, const QList<int>& indexes, QString* error) = 0;
    // Ends every task still running; no taskFinished follows for them.
    virtual void stopAll() = 0;

  signals:
    // Once per started task.
    void taskFinished(int index, bool succeeded, const QString& detail);
};
