// The queue's messages: answers read from bytes built by hand, jobs as user types in a list,
// the socket's name, and a login and cluster request against a queue peer in another process.
#include "LinkTestSupport.h"
#include "LocalConnection.h"
#include "QueueMessages.h"
#include "TestJob.h"
#include "TestWaits.h"

#include <QProcess>

namespace
{

using namespace QueueMessage;

// Checks queue messages at three levels: single packets against fixed text, a job list through
// serialize() and back, and a whole exchange over a local socket. In that exchange QueueClient is
// driven by signals: connecting sends the login, a good login answer sends the cluster request,
// and the cluster list ends the wait. The tests that change the environment variable behind
// serverPath() put it back before they end.
TEST(QueueMessages, LoginAnswerReadFromHandBuiltBytes)
{
    // protocol_version: int 5; has_master: bool true.
    const XMLPacket answer("<packet type='30' has_master='AAAAAQAB' protocol_version='AAAAAgAAAAAF' />",
                           XMLPacket::TextProtocol);
    EXPECT_EQ(answer.type(), LoginAnswer);
    // The attribute is base64 of a streamed QVariant: 00000002 for an int, a null flag of 00, then
    // 00000005.
    EXPECT_EQ(answer.value(Key::ProtocolVersion).toInt(), 5);
    EXPECT_TRUE(answer.value(Key::HasMaster).toBool());
    // An answer without the key counts as refused.
    EXPECT_FALSE(answer.value(Key::Accepted).toBool());
    EXPECT_EQ(answer.value(Key::Accepted).toInt(), 0);
}

TEST(QueueMessages, MasterAddressIsWrittenAsTheQueueReadsIt)
{
    XMLPacket address(SessionMasterAddress);
    address[Key::Host] = QStringLiteral("127.0.0.1");
    address[Key::Port] = 33331;
    // The prefix counts the text behind it: 0x54 is 84 characters. The port's last four bytes are
    // 00008233, which is 33331; the host's length 00000012 is 18 bytes for nine UTF-16 characters.
    EXPECT_EQ(address.nextChunk(Packet::LinkChunkSize),
              QByteArray::fromHex("00000054") +
                  "<packet type='44' host='AAAACgAAAAASADEAMgA3AC4AMAAuADAALgAx' port='AAAAAgAAAIIz' />");
}

TEST(QueueMessages, JobsTravelAsUserTypesInAList)
{
    // QVariant looks a streamed user type up by its name, so the type has to be registered before
    // the list is read back.
    registerQueueJob();
    const QueueJobExtended job{QStringLiteral("Realtime Session"), 240, true};
    XMLPacket submit(SubmitJobs);
    submit[Key::Jobs] = QVariantList{QVariant::fromValue(job)};
    submit[Key::ExtendedJob] = true;
    submit.serialize();

    const XMLPacket received(submit.body(), XMLPacket::TextProtocol);
    ASSERT_EQ(received.type(), SubmitJobs);
    EXPECT_TRUE(received.value(Key::ExtendedJob).toBool());
    const QVariantList jobs = received.value(Key::Jobs).toList();
    ASSERT_EQ(jobs.size(), 1);
    ASSERT_EQ(jobs[0].metaType().name(), QByteArray(JobTypeName));
    const auto decoded = jobs[0].value<QueueJobExtended>();
    EXPECT_EQ(decoded.name, job.name);
    EXPECT_EQ(decoded.frames, job.frames);
    EXPECT_EQ(decoded.realtime, job.realtime);
}

TEST(QueueMessages, SocketPathCanBePointedElsewhere)
{
    const QByteArray saved = qgetenv(ServerPathVariable);
    qunsetenv(ServerPathVariable);
    EXPECT_TRUE(serverPath().endsWith("/VISTREL_LOCAL_TRAY_SERVER"));
    qputenv(ServerPathVariable, "/tmp/elsewhere/queue");
    EXPECT_EQ(serverPath(), "/tmp/elsewhere/queue");
    // A null array means the variable was not set at all; writing it back would leave it set but
    // empty.
    if (saved.isNull())
        qunsetenv(ServerPathVariable);
    else
        qputenv(ServerPathVariable, saved);
}

// The client side of a login and a cluster request, as the dialogs run them.
struct QueueClient {
    LocalConnection connection;
    bool loggedIn = false;
    QStringList clusters;
    QStringList cores;

    QueueClient()
    {
        QObject::connect(&connection, &LocalConnection::connected, &connection,
                         [this] { connection.sendXMLPacket(new XMLPacket(Login)); });
        QObject::connect(&connection, &LocalConnection::xmlPacket, &connection,
                         [this](LocalConnection*, const XMLPacket* packet) { answer(*packet); });
    }

    void answer(const XMLPacket& packet)
    {
        if (packet.type() == LoginAnswer) {
            // Both conditions must hold. If either fails, no cluster request goes out and clusters
            // stays empty, so a wait on it runs into its limit.
            loggedIn = packet.value(Key::ProtocolVersion).toInt() >= MinimumProtocolVersion &&
                       packet.value(Key::HasMaster).toBool();
            if (loggedIn)
                connection.sendXMLPacket(new XMLPacket(ClusterListRequest));
        } else if (packet.type() == ClusterList) {
            // Both lists are filled in one call, so a wait that sees clusters filled can read
            // cores as well.
            clusters = packet.value(Key::Clusters).toStringList();
            cores = packet.value(Key::ClusterCores).toStringList();
        }
    }
};

TEST(QueueMessages, LoginAndClusterListAgainstAQueueInAnotherProcess)
{
    ScratchSocket scratch;
    QProcess queue;
    queue.start(QStringLiteral(QUEUE_PEER_PROGRAM), {scratch.path("queue")});
    ASSERT_TRUE(queue.waitForStarted(10000));
    // The peer prints its line only after listen() succeeded, so the client cannot connect too
    // early.
    ASSERT_TRUE(queue.waitForReadyRead(10000)) << queue.readAllStandardError().toStdString();
    ASSERT_EQ(queue.readLine().trimmed(), "listening");

    // Only EXPECTs stand between here and the restore: a failing ASSERT would return and leave the
    // changed path to later tests.
    const QByteArray saved = qgetenv(ServerPathVariable);
    qputenv(ServerPathVariable, scratch.path("queue").toLocal8Bit());
    {
        // The inner scope ends the client's connection, which is what makes the peer quit.
        QueueClient client;
        client.connection.connectToServer(serverPath(), false);
        EXPECT_TRUE(waitUntil([&] { return !client.clusters.isEmpty(); }));
        EXPECT_TRUE(client.loggedIn);
        EXPECT_EQ(client.clusters, QStringList{"Main"});
        EXPECT_EQ(client.cores, QStringList{"12"});
    }
    if (saved.isNull())
        qunsetenv(ServerPathVariable);
    else
        qputenv(ServerPathVariable, saved);
    // The connection's channels go with the events deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The queue quits once its client has left.
    EXPECT_TRUE(queue.waitForFinished(TestWaits::kProgramEndMs));
    // The peer returns 1 when it cannot listen and 2 on a wrong argument count.
    EXPECT_EQ(queue.exitCode(), 0);
}

} // namespace
