/*
 * Turns the INI text into a list of clusters, or into one message saying what is wrong with it.
 * read() loads the file and hands its text to parse(), which walks the lines once, opening a
 * cluster at each section header and applying each key to the cluster opened last. Required paths
 * are checked only after the last line, because keys may come in any order. Paths are made
 * absolute in read() alone, so a direct caller of parse() gets them as written. The first problem
 * ends the reading, and no partial configuration is returned.
 */
#include "QueueConfig.h"

#include "runtime/tvk_threads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace
{

QString lineError(const QString& origin, int line, const QString& what)
{
    return QStringLiteral("%1:%2: %3").arg(origin).arg(line).arg(what);
}

// Writes *into only for a whole number from minimum to 100000, so a refused value leaves the
// default standing. With a minimum of 1, "0", "100001", "4x" and an empty text are all refused.
bool readCount(const QString& value, int minimum, int* into)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < minimum || number > 100000)
        return false;
    *into = number;
    return true;
}

// Sets one key of a cluster; an empty text when it was understood, otherwise why not.
QString applyKey(QueueCluster& cluster, const QString& key, const QString& value)
{
    // Keys and backend names are matched with their case. A key given twice in one section keeps
    // the later value.
    if (key == QLatin1String("backend")) {
        if (value == QLatin1String("local"))
            cluster.backend = QueueCluster::Backend::Local;
        else if (value == QLatin1String("slurm"))
            cluster.backend = QueueCluster::Backend::Slurm;
        else
            return QStringLiteral("backend is \"local\" or \"slurm\", not \"%1\"").arg(value);
    } else if (key == QLatin1String("cores")) {
        if (!readCount(value, 1, &cluster.cores))
            return QStringLiteral("cores needs a whole number of at least 1");
    } else if (key == QLatin1String("slaves")) {
        if (!readCount(value, 1, &cluster.slaves))
            return QStringLiteral("slaves needs a whole number of at least 1");
    } else if (key == QLatin1String("partition")) {
        // Text values are taken as they are, even empty; parse() looks for empty required paths at
        // the end.
        cluster.partition = value;
    } else if (key == QLatin1String("vistrel")) {
        cluster.vistrelProgram = value;
    } else if (key == QLatin1String("rtslave")) {
        cluster.slaveProgram = value;
    } else if (key == QLatin1String("jobs")) {
        cluster.jobFolder = value;
    } else {
        return QStringLiteral("unknown key \"%1\"").arg(key);
    }
    return {};
}

// Relative paths are read against the configuration file's folder.
void resolvePaths(QueueCluster& cluster, const QDir& base)
{
    // An empty path has to stay empty, since absoluteFilePath() would turn it into the base folder
    // itself. A bare program name is not searched for: "vistrel" under /etc/queue becomes
    // /etc/queue/vistrel, and "../jobs" becomes /etc/jobs.
    for (QString* path : {&cluster.vistrelProgram, &cluster.slaveProgram, &cluster.jobFolder})
        if (!path->isEmpty())
            *path = QDir::cleanPath(base.absoluteFilePath(*path));
}

QString missingPaths(const QueueCluster& cluster)
{
    if (cluster.vistrelProgram.isEmpty())
        return QStringLiteral("cluster \"%1\" needs vistrel").arg(cluster.name);
    if (cluster.slaveProgram.isEmpty())
        return QStringLiteral("cluster \"%1\" needs rtslave").arg(cluster.name);
    if (cluster.jobFolder.isEmpty())
        return QStringLiteral("cluster \"%1\" needs jobs").arg(cluster.name);
    return {};
}

} // namespace

// The pointer leads into the clusters list, so it holds only until that list changes or goes away.
const QueueCluster* QueueConfig::cluster(const QString& name) const
{
    for (const QueueCluster& entry : clusters)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

QueueConfig QueueConfig::localDefault(const QString& programFolder, const QString& jobFolder)
{
    const QDir programs(programFolder);
    QueueCluster cluster;
    cluster.name = QStringLiteral("Local");
    cluster.cores = tvk_hardware_threads();
    // 16 threads give 8 slaves; 2 threads would give 1 and are raised to 2.
    cluster.slaves = std::max(2, cluster.cores / 2);
    cluster.vistrelProgram = programs.filePath(QStringLiteral("vistrel"));
    cluster.slaveProgram = programs.filePath(QStringLiteral("vistrel-rtslave"));
    cluster.jobFolder = jobFolder;
    QueueConfig config;
    config.clusters << cluster;
    return config;
}

std::optional<QueueConfig> QueueConfig::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the configuration %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    std::optional<QueueConfig> config = parse(QString::fromUtf8(file.readAll()), path, error);
    if (!config)
        return config;
    // Built from the absolute form of the path, so a configuration named by a relative path still
    // yields absolute program and job paths.
    const QDir base = QFileInfo(path).absoluteDir();
    for (QueueCluster& cluster : config->clusters)
        resolvePaths(cluster, base);
    return config;
}

std::optional<QueueConfig> QueueConfig::parse(const QString& text, const QString& origin, QString* error)
{
    static const QRegularExpression section(QStringLiteral("^\\[([^\\]]+)\\]$"));
    QueueConfig config;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Comments take whole lines, so paths may hold ';' and '#'.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // Headers are tested before keys, so "[a=b]" opens a cluster named "a=b". "[]" does not
        // match and ends in the "expected" error below; "[ ]" matches and is refused for its empty
        // name.
        if (const QRegularExpressionMatch match = section.match(line); match.hasMatch()) {
            const QString name = match.captured(1).trimmed();
            if (name.isEmpty() || config.cluster(name)) {
                *error = lineError(origin, i + 1,
                                   QStringLiteral("cluster \"%1\" is empty or given twice").arg(name));
                return std::nullopt;
            }
            config.clusters.append(QueueCluster{});
            config.clusters.last().name = name;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // -1 means there is no '=', 0 that nothing stands before it. A key ahead of the first
        // header has no cluster to go to, and last() below needs a list that is not empty.
        if (equals <= 0 || config.clusters.isEmpty()) {
            *error = lineError(origin, i + 1, QStringLiteral("expected [cluster] or key = value"));
            return std::nullopt;
        }
        // Only the first '=' splits the line, so a value may hold more of them.
        const QString problem =
            applyKey(config.clusters.last(), line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        if (!problem.isEmpty()) {
            *error = lineError(origin, i + 1, problem);
            return std::nullopt;
        }
    }
    if (config.clusters.isEmpty()) {
        *error = QStringLiteral("%1: no cluster is configured").arg(origin);
        return std::nullopt;
    }
    for (const QueueCluster& cluster : config.clusters)
        if (const QString missing = missingPaths(cluster); !missing.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(origin, missing);
            return std::nullopt;
        }
    return config;
}
