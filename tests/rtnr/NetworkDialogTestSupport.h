// A scripted network queue program on a scratch socket for the session dialog's tests: it
// answers the login, the cluster request and the session job as told, records every packet it
// takes (decoding the session jobs), and lets the test send the queue's own messages.
#pragma once
#include "LocalServer.h"
#include "LocalStateConnection.h"
#include "QueueJob.h"
#include "ReservedPort.h"
#include "QueueMessages.h"
#include "VIntegerEdit.h"
#include "VQueueProgressDialog.h"
#include "VRealtimeNetworkDialog.h"
#include "XMLPacket.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace rtnrtest
{

// Types the held port into the dialog's port field; the port, or -1 when none could be had.
// The test keeps it held until the master listens, so no other socket takes it meanwhile.
inline int typeHeldPort(VRealtimeNetworkDialog& dialog, const ReservedPort& held)
{
    const int port = held.port();
    if (port <= 0)
        return -1;
    dialog.portField()->setText(QString::number(port));
    emit dialog.portField()->editingFinished();
    return port;
}

// Runs the event loop until the condition holds (or a generous limit passes).
inline bool waitUntil(const std::function<bool()>& condition, int limitMs = 30000)
{
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct Received {
    int type;
    QVariantMap values;
};

class ScriptedQueue
{
  public:
    ScriptedQueue()
    {
        EXPECT_TRUE(folder.isValid());
        registerQueueJobMetaTypes();
        socketPath = folder.filePath(QStringLiteral("queue"));
        EXPECT_TRUE(server.listen(socketPath)) << server.errorString().toStdString();
        qputenv(QueueMessage::ServerPathVariable, socketPath.toUtf8());
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            while (LocalStateConnection* channel = server.nextStateConnection())
                serve(channel);
        });
    }
    ~ScriptedQueue() { qunsetenv(QueueMessage::ServerPathVariable); }

    // The packets of one type, in the order they came.
    std::vector<Received> of(int type) const
    {
        std::vector<Received> found;
        for (const Received& packet : received)
            if (packet.type == type)
                found.push_back(packet);
        return found;
    }
    int count(int type) const { return int(of(type).size()); }

    // Sends one of the queue's messages on the latest channel.
    void send(int type, const QVariantMap& values = {})
    {
        ASSERT_TRUE(channel) << "no client";
        auto* packet = new XMLPacket(type);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            (*packet)[it.key()] = it.value();
        channel->sendPacket(packet);
    }
    // Drops the client's link.
    void dropClient()
    {
        if (channel)
            channel->disconnectFromServer();
    }

    QStringList clusters{QStringLiteral("Main")};
    QStringList clusterCores{QStringLiteral("12")};
    bool acceptJobs = true;
    std::vector<Received> received;
    std::vector<QueueJobExtended> jobs;
    // Runs after a packet was recorded (and answered).
    std::function<void(const Received&)> onPacket;
    QPointer<LocalStateConnection> channel;

  private:
    void serve(LocalStateConnection* client)
    {
        channel = client;
        QObject::connect(client, &LocalStateConnection::xmlPacket, client,
                         [this, client](const XMLPacket* p) {
                             received.push_back({p->type(), QVariantMap(p->values())});
                             answer(client, p);
                             if (onPacket)
                                 onPacket(received.back());
                         });
    }

    void answer(LocalStateConnection* client, const XMLPacket* p)
    {
        using namespace QueueMessage;
        if (p->type() == Login) {
            auto* reply = new XMLPacket(LoginAnswer);
            (*reply)[Key::ProtocolVersion] = 5;
            (*reply)[Key::HasMaster] = true;
            client->sendPacket(reply);
        } else if (p->type() == ClusterListRequest) {
            auto* reply = new XMLPacket(ClusterList);
            (*reply)[Key::Clusters] = clusters;
            (*reply)[Key::ClusterCores] = clusterCores;
            client->sendPacket(reply);
        } else if (p->type() == SubmitJobs) {
            for (const QVariant& job : p->value(Key::Jobs).toList())
                jobs.push_back(job.value<QueueJobExtended>());
            auto* reply = new XMLPacket(SubmitJobsAnswer);
            (*reply)[Key::Accepted] = acceptJobs;
            client->sendPacket(reply);
        }
    }

    QTemporaryDir folder;
    QString socketPath;
    LocalServer server;
};

// The queue connection dialogs run their delayed steps at once and never start a program.
inline void answerAtOnce(VRealtimeNetworkDialog& dialog)
{
    dialog.setQueueDialogSetup([](VQueueProgressDialog& progress) {
        progress.setScheduler([&progress](int, std::function<void()> task) {
            QTimer::singleShot(0, &progress, std::move(task));
        });
        progress.setProgramStarter([](const QString&) { return false; });
    });
}

// Plays the user who closes a queue connection dialog once it shows a failure, while it lives.
class FailureCloser
{
  public:
    FailureCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [] {
            auto* progress = qobject_cast<VQueueProgressDialog*>(QApplication::activeModalWidget());
            if (progress && progress->closeButton()->isVisible())
                progress->closeButton()->click();
        });
        timer.start();
    }

  private:
    QTimer timer;
};

} // namespace rtnrtest
