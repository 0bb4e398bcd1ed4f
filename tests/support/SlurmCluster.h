// A throw-away single-node Slurm cluster on 127.0.0.1 for tests: munged with its own key and
// socket, slurmctld and slurmd from a slurm.conf written into a scratch folder (one node with
// this machine's processors, one default partition, free ports, the current user as Slurm
// user, process tracking by process group, no accounting). Everything the daemons write stays
// in the folder; the destructor stops the three daemons by their process ids.
#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <vector>

class SlurmCluster
{
  public:
    // folder: an empty scratch folder the cluster owns.
    explicit SlurmCluster(const QString& folder);
    ~SlurmCluster();

    // Starts the daemons and waits (boundedly) for the node to be idle. false when that fails:
    // report() then holds the reason and the daemons' logs.
    bool start();
    QString report() const { return problem; }
    // The environment Slurm's commands need to reach this cluster (SLURM_CONF).
    QProcessEnvironment environment() const;
    QString configPath() const;
    QString partition() const { return QStringLiteral("vistrel"); }
    // The lines squeue lists for the whole cluster (no header).
    QStringList queue() const;

  private:
    bool startDaemon(const QString& program, const QStringList& arguments);
    bool writeConfig();
    bool nodeIdle() const;
    void fail(const QString& why);
    QString logs() const;
    QString path(const QString& name) const;

    QString folder;
    QString problem;
    std::vector<std::unique_ptr<QProcess>> daemons;
};
