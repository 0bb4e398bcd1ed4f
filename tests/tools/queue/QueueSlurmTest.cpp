// The queue program on its Slurm back-end, against a real single-node Slurm cluster started
// on 127.0.0.1 for the test: render jobs run as job arrays, realtime slaves as array tasks.
// The test never skips: a cluster that cannot start fails it with the daemons' logs.
#include "QueueMessages.h"
#include "QueueTestSupport.h"
#include "SlurmCluster.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QueueTest;
using namespace QueueMessage;

namespace
{

constexpr int kRenderWaitMs = 240000;
constexpr int kAnswerWaitMs = 60000;

} // namespace

TEST(QueueSlurm, JobsAndSessionsRunAsArraysOnASingleNodeCluster)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const auto path = [&](const QString& name) { return scratch.filePath(name); };
    // The Renderings folder of the renders' configuration, where the program's own scenes write.
    const auto rendered = [&](const QString& name) {
        return scratch.filePath(QStringLiteral("resources/Vistrel 5/Renderings/") + name);
    };
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("slurm")));
    SlurmCluster slurm(path(QStringLiteral("slurm")));
    ASSERT_TRUE(slurm.start()) << slurm.report().toStdString();

    Daemon daemon(scratch.path());
    daemon.addEnvironment(slurm.environment());
    const QString clusters =
        QStringLiteral(
            "[Farm]\nbackend = slurm\ncores = 8\nslaves = 3\npartition = %1\nvistrel = %2\n"
            "rtslave = %3\njobs = %4\n"
            "[Pair]\nbackend = slurm\ncores = 2\nslaves = 2\nvistrel = %2\nrtslave = %3\njobs = %4\n")
            .arg(slurm.partition(), QStringLiteral(VISTREL_PROGRAM), QStringLiteral(RTSLAVE_PROGRAM),
                 path(QStringLiteral("jobs")));
    ASSERT_TRUE(daemon.start(clusters)) << daemon.errors().toStdString();
    Client client;
    ASSERT_TRUE(client.connectTo(daemon.socketPath(), kAnswerWaitMs));
    const auto submitted = [&](const QueueJobExtended& job) {
        client.sendJobs({job});
        const auto answer = client.waitFor(SubmitJobsAnswer, kAnswerWaitMs);
        return answer && answer->value(QLatin1String(Key::Accepted)).toBool();
    };

    // Six frames on three slots: one array of three tasks, each writing its own Slurm log.
    const QString animation =
        writeCubeJob(path(QStringLiteral("anim.bip")), rendered(QStringLiteral("frames")), 6);
    ASSERT_TRUE(submitted(renderJob(animation, 6)));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kRenderWaitMs))
        << daemon.errors().toStdString() << slurm.report().toStdString();
    for (int frame = 0; frame < 6; ++frame)
        EXPECT_EQ(QImage(rendered(QStringLiteral("frames/frame.%1.png").arg(frame))).size(), QSize(64, 64))
            << "frame " << frame;
    // The scene copies the queue made are gone; the client's own scene stays.
    EXPECT_EQ(
        untagged(
            QDir(path(QStringLiteral("jobs"))).entryList({QStringLiteral("job-*")}, QDir::Files, QDir::Name)),
        (QStringList{"job-1-0.log", "job-1-1.log", "job-1-2.log", "job-1.sh"}));
    EXPECT_TRUE(QFile::exists(animation));

    // A scene the renderer cannot read: the task fails, is run once more, and the job fails.
    const QString broken = path(QStringLiteral("broken.bip"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("//---tarvik:tsk:7---\nobject \"a\" { geometry \"triangles\" { \"vertices\" point[] { 1 2 ");
    file.close();
    ASSERT_TRUE(submitted(renderJob(broken, 0)));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 2 failed"), kRenderWaitMs))
        << daemon.errors().toStdString();
    EXPECT_EQ(daemon.log().filter(QStringLiteral("job 2 task 0 failed")).size(), 2)
        << daemon.errors().toStdString();
    EXPECT_TRUE(QFile::exists(broken));

    // A realtime session: two slaves as array tasks say hello to the master; Stop empties the queue.
    const QString scene =
        writeCubeJob(path(QStringLiteral("session.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(submitted(sessionJob(scene, QStringLiteral("Pair"))));
    ASSERT_TRUE(client.waitFor(SessionStart, kAnswerWaitMs).has_value());
    SlaveCatcher master;
    client.send(SessionMasterAddress, {{QLatin1String(Key::Host), QStringLiteral("127.0.0.1")},
                                       {QLatin1String(Key::Port), int(master.port())},
                                       {QLatin1String(Key::Secret), master.secretText()}});
    ASSERT_TRUE(client.waitFor(SessionLoading, kAnswerWaitMs).has_value());
    ASSERT_TRUE(waitFor([&] { return master.stateHellos().size() == 2; }, kAnswerWaitMs))
        << daemon.errors().toStdString() << slurm.queue().join('\n').toStdString();
    EXPECT_EQ(slurm.queue().size(), 2) << slurm.queue().join('\n').toStdString();
    client.send(SessionEnd);
    EXPECT_TRUE(client.waitFor(SessionStopped, kAnswerWaitMs).has_value());
    EXPECT_TRUE(waitFor([&] { return slurm.queue().isEmpty(); }, kAnswerWaitMs))
        << slurm.queue().join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return master.allClosed(); }, kAnswerWaitMs)) << "a slave still runs";
}
