// The queue program's configuration: an INI file with one section per cluster, in the order
// the file gives them; lines starting with ';' or '#' are comments. Relative paths are read
// against the file's folder.
//
//   [Local]
//   backend = local
//   cores = 8
//   slaves = 3
//   partition = render
//   vistrel = /opt/vistrel/bin/vistrel
//   rtslave = /opt/vistrel/bin/vistrel-rtslave
//   jobs = /shared/vistrel-jobs
//
// backend: "local" (children of the queue) or "slurm" (job arrays); cores: reported with the
// cluster list; slaves: the render slots and the realtime slaves; partition: Slurm only, the
// site's default when empty; jobs: the folder for the queue's scripts and logs.
#pragma once
#include <QList>
#include <QString>

#include <optional>

struct QueueCluster {
    enum class Backend { Local, Slurm };

    QString name;
    Backend backend = Backend::Local;
    int cores = 1;
    int slaves = 1;
    QString partition;
    QString vistrelProgram;
    QString slaveProgram;
    QString jobFolder;
};

struct QueueConfig {
    QList<QueueCluster> clusters;

    // The named cluster, or null.
    const QueueCluster* cluster(const QString& name) const;

    // Reads the file; on failure returns nothing and says why in *error.
    static std::optional<QueueConfig> read(const QString& path, QString* error);
    // One local cluster "Local" over the programs in programFolder, with a slave per two cores
    // (at least two) and its job folder in jobFolder: the queue the application starts when
    // the user has configured none.
    static QueueConfig localDefault(const QString& programFolder, const QString& jobFolder);
    // Reads the text itself; `origin` names it in messages.
    static std::optional<QueueConfig> parse(const QString& text, const QString& origin, QString* error);
};
