// The body of the queue program's configuration fuzz target, shared with the tests that replay
// its corpus: the input is the INI text of a configuration file, read from a file as the queue
// program reads it at start.
#pragma once
#include "QueueConfig.h"
#include "fuzz/VFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

// folder: a folder of the caller's own for the input.
inline void readQueueConfig(const uint8_t* data, size_t size, const QString& folder)
{
    const QString path = folder + QStringLiteral("/queue.conf");
    if (!writeInput(path, data, size))
        return;
    QString error;
    const std::optional<QueueConfig> config = QueueConfig::read(path, &error);
    if (!config) {
        if (error.isEmpty())
            abort(); // a refusal says why
        return;
    }
    for (const QueueCluster& cluster : config->clusters)
        if (cluster.name.isEmpty() || config->cluster(cluster.name) == nullptr || cluster.slaves < 0 ||
            cluster.cores < 0)
            abort();
}

} // namespace VFuzz
