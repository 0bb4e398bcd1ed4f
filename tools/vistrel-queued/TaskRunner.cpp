/*
 * Makes the tag that sets this process's names apart and picks the runner class for a cluster's
 * back-end.
 */
#include "TaskRunner.h"

#include "LocalTaskRunner.h"
#include "QueueConfig.h"
#include "SlurmTaskRunner.h"

#include <QCoreApplication>
#include <QRandomGenerator>

QString queueProcessTag()
{
    // Made once, so all names of the process share it. A process id can be reused, hence the 32
    // random bits, padded to eight hex digits.
    static const QString tag = QStringLiteral("%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return tag;
}

std::unique_ptr<TaskRunner> TaskRunner::forCluster(const QueueCluster& cluster)
{
    if (cluster.backend == QueueCluster::Backend::Slurm)
        return std::make_unique<SlurmTaskRunner>(cluster.partition);
    return std::make_unique<LocalTaskRunner>();
}
