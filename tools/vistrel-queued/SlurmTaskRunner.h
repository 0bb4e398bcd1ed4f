// Tasks as a Slurm job array: every start submits one array (sbatch --array) of a script the
// runner writes into the task folder. The script takes the program and every task's arguments
// as its own arguments and picks its task's by SLURM_ARRAY_TASK_ID, so no argument is ever
// read as shell text. Tasks are followed with squeue; the end state of one that left the
// queue comes from scontrol, or from sacct once the controller has forgotten it.
//
// Every Slurm tool runs as a process of its own while the queue goes on serving its clients:
// a slow controller delays only the news about tasks. A submission sbatch refuses ends its
// tasks as failed.
#pragma once
#include "TaskRunner.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QSet>
#include <QTimer>

struct ToolResult;
class ToolRun;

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
    void onSubmitted(const QList<int>& indexes, const ToolResult& result);
    void poll();
    void onQueueListed(const QString& jobId, const ToolResult& result);
    void askTaskEnd(const QString& jobId, int index);
    void onTaskShown(const QString& jobId, int index, const ToolResult& result);
    void onTaskAccounted(const QString& jobId, int index, const ToolResult& result);
    void finishTask(const QString& jobId, int index, bool succeeded, const QString& detail);
    // Runs a Slurm tool with the variables added to the queue's own; the result comes to `done`
    // unless the runner stops first.
    void runTool(const QString& program, const QStringList& arguments,
                 std::function<void(const ToolResult&)> done,
                 const QProcessEnvironment& added = QProcessEnvironment());

    QString partition;
    QTimer pollTimer;
    // Submitted job id → the task indexes not yet finished.
    QMap<QString, QSet<int>> waiting;
    // sbatch runs whose job id is not known yet.
    int submitting = 0;
    // Tool runs of the current poll round, or submissions; a new round waits for the last.
    QList<ToolRun*> running;
    int roundRuns = 0;
};
