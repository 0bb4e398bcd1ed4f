/*
 * Serves the clients of one local socket and turns their messages into render jobs and realtime
 * sessions. accept() wraps each connection in a Client, and onPacket() sends its messages on to
 * the handlers. A realtime session takes two steps: submit() creates it and sends SessionStart,
 * then the client's SessionMasterAddress makes sendMasterAddress() start the slaves. endSession()
 * is the common way out for a client's request, a failure and a lost connection. Render jobs are
 * tied to the server and not to a Client, so they go on without one.
 */
#include "QueueServer.h"

#include "LocalServer.h"
#include "LocalStateConnection.h"
#include "QueueJob.h"
#include "QueueMessages.h"
#include "RealtimeSession.h"
#include "RenderJob.h"
#include "XMLPacket.h"

#include <QFile>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace QueueMessage;

namespace
{

constexpr int kProtocolVersion = 5;
// How long a test connection to an existing socket may take.
constexpr int kProbeMs = 1000;

bool isRealtimeJob(const QueueJobExtended& job)
{
    return job.targeted;
}

// Blocks for up to kProbeMs. A plain connection is proof enough that a queue is alive; no login is
// exchanged.
bool anotherQueueAnswers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(kProbeMs);
    probe.abort();
    return answered;
}

// What stands at the socket path. Only a socket of this user's may be taken over (once no queue
// answers on it); anything else there is someone's file and is never removed.
enum class PathUse { Free, OwnSocket, Other };

PathUse pathUse(const QString& path)
{
    struct stat info {
    };
    // lstat() does not follow a symbolic link, so a link counts as Other even when it points to a
    // socket of this user's. An error other than "no such file" also counts as Other: the path is
    // then left untouched.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? PathUse::Free : PathUse::Other;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() ? PathUse::OwnSocket : PathUse::Other;
}

} // namespace

struct QueueServer::Client {
    // Turns null by itself once the connection object is deleted; send() relies on that.
    QPointer<LocalStateConnection> channel;
    // The realtime session waiting for the master's address, or running.
    RealtimeSession* session = nullptr;
    // True from the creation of the session until the first master address arrives, so that slaves
    // are started once per session.
    bool awaitingMaster = false;
};

QueueServer::QueueServer(const QueueConfig& config, QObject* parent)
    : QObject(parent), config(config), server(new LocalServer(this))
{
    connect(server, &QLocalServer::newConnection, this, &QueueServer::accept);
    connect(server, &LocalServer::clientRefused, this, &QueueServer::logLine);
}

QueueServer::~QueueServer()
{
    // Sessions are children of the server too, but are deleted here first, which stops their
    // slaves while the server is still whole.
    for (Client* client : std::as_const(clients)) {
        delete client->session;
        delete client;
    }
}

bool QueueServer::listen(const QString& path, QString* error)
{
    switch (pathUse(path)) {
    case PathUse::Free:
        break;
    case PathUse::Other:
        *error = QStringLiteral("%1 exists and is not a socket of this user; it is left as it is. Name "
                                "another socket path.")
                     .arg(path);
        return false;
    case PathUse::OwnSocket:
        // The probe has to come before the removal: unlinking the socket of a live queue would cut
        // it off from new clients. A socket that vanishes in between (ENOENT) is no error, as the
        // path is then free.
        if (anotherQueueAnswers(path)) {
            *error = QStringLiteral("Another queue already listens on %1").arg(path);
            return false;
        }
        // Left behind by a queue that ended.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            *error = QStringLiteral("Cannot remove the old socket %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        break;
    }
    if (!server->listen(path)) {
        *error = QStringLiteral("Cannot listen on %1: %2").arg(path, server->errorString());
        return false;
    }
    return true;
}

void QueueServer::accept()
{
    // One newConnection signal may stand for several waiting connections, so they are taken until
    // none is left.
    while (LocalStateConnection* channel = server->nextStateConnection()) {
        auto* client = new Client;
        client->channel = channel;
        clients.append(client);
        connect(channel, &LocalStateConnection::xmlPacket, this,
                [this, client](const XMLPacket* packet) { onPacket(client, packet); });
        connect(channel, &LocalSocket::stateChanged, this, [this, client](LocalSocket::SocketState state) {
            if (state == LocalSocket::Disconnected)
                onClientGone(client);
        });
    }
}

// Takes over the packet: callers must not touch it afterwards. Without a channel it is deleted
// here, so handlers can answer without first checking that the client is still there.
void QueueServer::send(Client* client, XMLPacket* packet)
{
    if (client->channel)
        client->channel->sendPacket(packet);
    else
        delete packet;
}

void QueueServer::onPacket(Client* client, const XMLPacket* packet)
{
    switch (packet->type()) {
    case Login: {
        auto* answer = new XMLPacket(LoginAnswer);
        (*answer)[Key::ProtocolVersion] = kProtocolVersion;
        (*answer)[Key::HasMaster] = true;
        send(client, answer);
        break;
    }
    case ClusterListRequest: {
        QStringList names;
        QStringList cores;
        for (const QueueCluster& cluster : std::as_const(config.clusters)) {
            names << cluster.name;
            cores << QString::number(cluster.cores);
        }
        auto* answer = new XMLPacket(ClusterList);
        (*answer)[Key::Clusters] = names;
        (*answer)[Key::ClusterCores] = cores;
        send(client, answer);
        break;
    }
    case SubmitJobs:
        submit(client, packet);
        break;
    case SessionMasterAddress:
        sendMasterAddress(client, packet);
        break;
    case SessionEnd:
        endSession(client, true);
        break;
    default:
        emit logLine(QStringLiteral("Unknown message %1 ignored").arg(packet->type()));
        break;
    }
}

// Only realtime jobs choose their cluster by name; a render job goes to the first one in the
// configuration.
const QueueCluster* QueueServer::clusterFor(const QueueJobExtended& job) const
{
    if (isRealtimeJob(job))
        return config.cluster(job.target);
    return config.clusters.isEmpty() ? nullptr : &config.clusters.first();
}

// An empty text means the job can be taken. submit() relies on the cluster check here when it
// dereferences clusterFor().
QString QueueServer::refusal(const QueueJobExtended& job) const
{
    const QFileInfo scene(job.file);
    if (job.file.isEmpty() || !scene.exists() || !scene.isFile())
        return QStringLiteral("the scene \"%1\" is no existing file").arg(job.file);
    if (!clusterFor(job))
        return QStringLiteral("there is no cluster \"%1\"").arg(job.target);
    return {};
}

void QueueServer::submit(Client* client, const XMLPacket* packet)
{
    const QVariantList given = packet->value(QLatin1String(Key::Jobs)).toList();
    const QMetaType jobType = QMetaType::fromType<QueueJobExtended>();
    // All jobs are checked before one is started: if the second of three names a missing scene,
    // none of them runs.
    QList<QueueJobExtended> jobs;
    QString problem = given.isEmpty() ? QStringLiteral("no jobs were given") : QString();
    int realtime = 0;
    for (const QVariant& value : given) {
        if (!problem.isEmpty())
            break;
        // The type must match exactly, because value() on another type could quietly yield a
        // default job.
        if (value.metaType() != jobType) {
            problem = QStringLiteral("a job is no %1").arg(QLatin1String(JobTypeName));
            break;
        }
        jobs << value.value<QueueJobExtended>();
        problem = refusal(jobs.last());
        realtime += isRealtimeJob(jobs.last()) ? 1 : 0;
    }
    // Client has room for one session, so two realtime jobs in one message are refused, as is one
    // job while a session exists.
    if (problem.isEmpty() && (realtime > 1 || (realtime == 1 && client->session)))
        problem = QStringLiteral("a client runs one realtime session at a time");

    auto* answer = new XMLPacket(SubmitJobsAnswer);
    (*answer)[Key::Accepted] = problem.isEmpty();
    // The answer goes out before the jobs start, so the client sees it ahead of SessionStart. It
    // says only yes or no; the reason for a refusal goes to the log.
    send(client, answer);
    if (!problem.isEmpty()) {
        emit logLine(QStringLiteral("jobs refused: %1").arg(problem));
        return;
    }
    for (const QueueJobExtended& job : std::as_const(jobs)) {
        const QueueCluster& cluster = *clusterFor(job);
        if (isRealtimeJob(job)) {
            client->session = new RealtimeSession(nextSessionId++, cluster, job.file, this);
            connect(client->session, &RealtimeSession::logLine, this, &QueueServer::logLine);
            // The log line needs the session's id, so it must come before endSession(), which
            // clears client->session.
            connect(client->session, &RealtimeSession::failed, this, [this, client](const QString& error) {
                auto* failure = new XMLPacket(SessionFailed);
                (*failure)[Key::Error] = error;
                send(client, failure);
                emit logLine(QStringLiteral("session %1 failed: %2").arg(client->session->id()).arg(error));
                endSession(client, false);
            });
            client->awaitingMaster = true;
            emit logLine(QStringLiteral("session %1 accepted on cluster %2")
                             .arg(client->session->id())
                             .arg(cluster.name));
            send(client, new XMLPacket(SessionStart));
            continue;
        }
        auto* render = new RenderJob(nextJobId++, cluster, this);
        connect(render, &RenderJob::logLine, this, &QueueServer::logLine);
        // Nothing else holds on to the job, so it deletes itself when done.
        connect(render, &RenderJob::finished, render, &QObject::deleteLater);
        QString error;
        // The client already has its answer, so a failure here is only logged. start() returns
        // without emitting finished in that case, hence the deletion below.
        if (!render->start(job, &error)) {
            emit logLine(QStringLiteral("job %1 failed: %2").arg(render->id()).arg(error));
            render->deleteLater();
            continue;
        }
        emit logLine(QStringLiteral("job %1 accepted on cluster %2: %3 (%4 tasks)")
                         .arg(render->id())
                         .arg(cluster.name, job.file)
                         .arg(render->taskCount()));
    }
}

void QueueServer::sendMasterAddress(Client* client, const XMLPacket* packet)
{
    if (!client->session || !client->awaitingMaster) {
        emit logLine(QStringLiteral("A master address came without a session; ignored"));
        return;
    }
    // Cleared before the values are looked at, so a second address for this session is ignored. A
    // missing port reads as 0, which startSlaves() refuses.
    client->awaitingMaster = false;
    const QString host = packet->value(QLatin1String(Key::Host)).toString();
    const int port = packet->value(QLatin1String(Key::Port)).toInt();
    const QString secret = packet->value(QLatin1String(Key::Secret)).toString();
    QString error;
    if (!client->session->startSlaves(host, port, secret, &error)) {
        auto* failure = new XMLPacket(SessionFailed);
        (*failure)[Key::Error] = error;
        send(client, failure);
        emit logLine(QStringLiteral("session %1 failed: %2").arg(client->session->id()).arg(error));
        endSession(client, false);
        return;
    }
    send(client, new XMLPacket(SessionLoading));
}

void QueueServer::endSession(Client* client, bool answer)
{
    if (RealtimeSession* session = client->session) {
        // Clearing the pointer lets the client ask for a new session.
        client->session = nullptr;
        client->awaitingMaster = false;
        session->stop();
        emit logLine(QStringLiteral("session %1 stopped").arg(session->id()));
        // Deleted later and not at once, because this may run inside the session's own failed
        // signal.
        session->deleteLater();
    }
    if (answer)
        send(client, new XMLPacket(SessionStopped));
}

void QueueServer::onClientGone(Client* client)
{
    // The disconnect may be reported again for a client already removed; until this test passes,
    // the pointer is only compared, not followed.
    if (!clients.removeOne(client))
        return;
    endSession(client, false);
    // This runs inside a signal of the channel, so the channel must outlive the call.
    if (client->channel)
        client->channel->deleteLater();
    delete client;
}
