// Tasks as a Slurm job array: every start submits one array (sbatch --array) of a script the
// runner writes into the task folder. The script takes the program and every task's arguments
// as its own arguments and picks its task's by SLURM_ARRAY_TASK_ID, so no argument is ever
// read as shell text. Tasks are followed with squeue; the end state of one that left the
// queue comes from scontrol, or from sacct once the controller has forgotten it.
#pragma once
#include "TaskRunner.h"

#include <QMap>
#include <QSet>
#include <QTimer>

class SlurmTaskRunner : public TaskRunner
{
    Q_OBJECT

  public:
    explicit SlurmTaskRunner(const QString& partition, QObject* parent = nullptr);
    ~SlurmTaskRunner() override;

    bool start(const TaskArray& array, const QList<int>& indexes, QString* error) override;
    void stopAll() override;

    // The script every array runs.
    static QByteArray scriptText();

  private:
    void poll();
    // The task ids squeue still lists for a job.
    QSet<int> queuedTasks(const QString& jobId, bool* ok);
    // The end of a task that left the queue: nothing while Slurm still counts it as active.
    bool taskEnded(const QString& jobId, int index, bool* succeeded, QString* detail);

    QString partition;
    QTimer pollTimer;
    // Submitted job id → the task indexes not yet finished.
    QMap<QString, QSet<int>> waiting;
};
