// The render slaves of one realtime session: started on the cluster once the client says where
// its master listens, each `vistrel-rtslave --host --port --id <unique> --scene-dir <the
// scene's folder>` with the session secret the master gave in its environment (never on the
// command line). The session fails when every slave failed.
#pragma once
#include "QueueConfig.h"
#include "TaskRunner.h"

#include <QObject>

#include <memory>

class RealtimeSession : public QObject
{
    Q_OBJECT

  public:
    RealtimeSession(int id, const QueueCluster& cluster, const QString& scenePath, QObject* parent = nullptr);
    ~RealtimeSession() override;

    // Starts the slaves towards the master at host:port, proving themselves with the secret (64
    // hexadecimal digits); false (with *error) when they cannot be started, the address is no
    // IPv4 address and port or the secret is none.
    bool startSlaves(const QString& host, int port, const QString& secret, QString* error);
    // Ends every slave still running.
    void stop();
    int id() const { return sessionId; }

  signals:
    void failed(const QString& error);
    void logLine(const QString& line);

  private:
    void onSlaveFinished(int index, bool succeeded, const QString& detail);

    int sessionId;
    QueueCluster cluster;
    QString sceneFolder;
    std::unique_ptr<TaskRunner> runner;
    int started = 0;
    int failures = 0;
};
