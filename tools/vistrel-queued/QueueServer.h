// The queue's side of the local link: answers the login and the cluster request, takes render
// jobs and realtime session jobs, and runs a session's exchange with the client that asked for
// it. Render jobs outlive the client that sent them; a client's realtime slaves end with it.
#pragma once
#include "QueueConfig.h"

#include <QObject>
#include <QPointer>

class LocalServer;
class LocalStateConnection;
class RealtimeSession;
class RenderJob;
class XMLPacket;
struct QueueJobExtended;

class QueueServer : public QObject
{
    Q_OBJECT

  public:
    explicit QueueServer(const QueueConfig& config, QObject* parent = nullptr);
    ~QueueServer() override;

    // Listens on the socket path; false (with *error) when another queue answers there, a file
    // other than a socket of this user's stands there, or the socket cannot be made. A socket of
    // this user's that nobody answers on is taken over.
    bool listen(const QString& path, QString* error);

  signals:
    void logLine(const QString& line);

  private:
    struct Client;

    void accept();
    void onPacket(Client* client, const XMLPacket* packet);
    void onClientGone(Client* client);
    void submit(Client* client, const XMLPacket* packet);
    void sendMasterAddress(Client* client, const XMLPacket* packet);
    void endSession(Client* client, bool answer);
    // The cluster a job runs on, or null when it names none of ours.
    const QueueCluster* clusterFor(const QueueJobExtended& job) const;
    QString refusal(const QueueJobExtended& job) const;
    void send(Client* client, XMLPacket* packet);

    QueueConfig config;
    LocalServer* server;
    QList<Client*> clients;
    int nextJobId = 1;
    int nextSessionId = 1;
};
