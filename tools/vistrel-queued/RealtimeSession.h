// The render slaves of one realtime session: started on the cluster once the client says where
// its master listens, each `vistrel-rtslave --host --port --id <unique> --scene-dir <the
// scene's folder>`. The session fails when every slave failed.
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

    // Starts the slaves towards the master at host:port; false (with *error) when they cannot
    // be started or the address is no IPv4 address and port.
    bool startSlaves(const QString& host, int port, QString* error);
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
