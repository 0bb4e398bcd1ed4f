// Tasks as children of the queue program. A child ends with the queue: it is asked to end when
// its parent dies.
#pragma once
#include "TaskRunner.h"

#include <QMap>

class QProcess;

class LocalTaskRunner : public TaskRunner
{
    Q_OBJECT

  public:
    using TaskRunner::TaskRunner;
    ~LocalTaskRunner() override;

    bool start(const TaskArray& array, const QList<int>& indexes, QString* error) override;
    void stopAll() override;

  private:
    QProcess* startOne(const TaskArray& array, int index);
    void report(int index, bool succeeded, const QString& detail);

    QMap<int, QProcess*> running;
};
