#include "TaskRunner.h"

#include "LocalTaskRunner.h"
#include "QueueConfig.h"
#include "SlurmTaskRunner.h"

std::unique_ptr<TaskRunner> TaskRunner::forCluster(const QueueCluster& cluster)
{
    if (cluster.backend == QueueCluster::Backend::Slurm)
        return std::make_unique<SlurmTaskRunner>(cluster.partition);
    return std::make_unique<LocalTaskRunner>();
}
