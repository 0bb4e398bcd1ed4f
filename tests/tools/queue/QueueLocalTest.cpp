// The queue program on its local back-end: a client on a scratch socket logs in, lists the
// clusters, and sends render jobs that real renders of the cube scene carry out, and realtime
// sessions whose slaves say hello to a stand-in master on 127.0.0.1. Stand-in Slurm tools on
// the PATH show that a slow controller never holds up the queue's clients.
#include "QueueMessages.h"
#include "QueueTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace QueueTest;
using namespace QueueMessage;

namespace
{

constexpr int kRenderWaitMs = 180000;
constexpr int kAnswerWaitMs = 60000;

// Writes an executable shell script.
bool writeScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + text) < 0)
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class QueueLocal : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    QString path(const QString& name) const { return scratch.filePath(name); }
    // A folder below the Renderings folder of the renders' configuration: where the program's
    // own scenes write, by an absolute path.
    QString rendered(const QString& name) const
    {
        return scratch.filePath(QStringLiteral("resources/Vistrel 5/Renderings/") + name);
    }

    // One cluster section of the configuration.
    QString cluster(const QString& name, int cores, int slaves,
                    const QString& vistrel = QStringLiteral(VISTREL_PROGRAM),
                    const QString& slave = QStringLiteral(RTSLAVE_PROGRAM)) const
    {
        return QStringLiteral(
                   "[%1]\nbackend = local\ncores = %2\nslaves = %3\nvistrel = %4\nrtslave = %5\njobs = %6\n")
            .arg(name)
            .arg(cores)
            .arg(slaves)
            .arg(vistrel, slave, path(QStringLiteral("jobs")));
    }

    // Starts the queue on the configuration and logs the client in.
    void startAndLogIn(const QString& config)
    {
        ASSERT_TRUE(daemon.start(config)) << daemon.errors().toStdString();
        ASSERT_TRUE(client.connectTo(daemon.socketPath(), kAnswerWaitMs));
        client.send(Login);
        const auto answer = client.waitFor(LoginAnswer, kAnswerWaitMs);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->value(QLatin1String(Key::ProtocolVersion)).toInt(), 5);
        EXPECT_TRUE(answer->value(QLatin1String(Key::HasMaster)).toBool());
    }

    // The cluster's vistrel: records its arguments as a line of `calls`, runs `first` (shell
    // text, may end the script), then renders.
    QString recordingVistrel(const QString& calls, const QByteArray& first = {})
    {
        const QString program = path(QStringLiteral("vistrel-wrapper"));
        EXPECT_TRUE(writeScript(program, "echo \"$*\" >> '" + calls.toUtf8() + "'\n" + first +
                                             "exec '" VISTREL_PROGRAM "' \"$@\"\n"));
        return program;
    }

    bool submitted(const QList<QueueJobExtended>& jobs)
    {
        client.sendJobs(jobs);
        const auto answer = client.waitFor(SubmitJobsAnswer, kAnswerWaitMs);
        return answer && answer->value(QLatin1String(Key::Accepted)).toBool();
    }

    QTemporaryDir scratch;
    Daemon daemon{scratch.path()};
    Client client;
};

} // namespace

TEST_F(QueueLocal, LogsInAndListsTheConfiguredClustersInOrder)
{
    startAndLogIn(cluster(QStringLiteral("Zeta"), 12, 3) + cluster(QStringLiteral("Alpha"), 4, 2));
    client.send(ClusterListRequest);
    const auto list = client.waitFor(ClusterList, kAnswerWaitMs);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->value(QLatin1String(Key::Clusters)).toStringList(), (QStringList{"Zeta", "Alpha"}));
    EXPECT_EQ(list->value(QLatin1String(Key::ClusterCores)).toStringList(), (QStringList{"12", "4"}));
}

// The scene is copied into the queue's job folder when the job is taken: the client may change
// or delete its file at once, and the queue removes only its own copies.
TEST_F(QueueLocal, StillJobRendersACopyTakenAtSubmissionAndLeavesTheClientsFile)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 3, recordingVistrel(calls)));
    const QString scene = writeCubeJob(path(QStringLiteral("still.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_FALSE(scene.isEmpty());
    QFile original(scene);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray sceneBytes = original.readAll();
    original.close();
    ASSERT_TRUE(submitted({renderJob(scene, 0)}));
    // The client's file is no longer needed by the job once it was taken.
    ASSERT_TRUE(QFile::rename(scene, path(QStringLiteral("kept.bip"))));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kRenderWaitMs))
        << daemon.errors().toStdString();
    const QImage image(rendered(QStringLiteral("out/still.png")));
    ASSERT_FALSE(image.isNull()) << daemon.errors().toStdString();
    EXPECT_EQ(image.size(), QSize(64, 64));

    const QString jobs = path(QStringLiteral("jobs"));
    EXPECT_EQ(untagged(fileLines(calls)),
              QStringList{QStringLiteral("-render ") + jobs + QStringLiteral("/job-1-still.task.bip")});
    QFile kept(path(QStringLiteral("kept.bip")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), sceneBytes) << "the client's file was changed";
    EXPECT_EQ(QDir(jobs).entryList({QStringLiteral("*.bip")}), QStringList{}) << "a copy was left";
}

// A client that names a file of its own for a render that succeeds gets the file back untouched.
TEST_F(QueueLocal, TheFileAClientNamesIsNeverRemoved)
{
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 3));
    const QString scene =
        writeCubeJob(path(QStringLiteral("precious.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(submitted({renderJob(scene, 0)}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kRenderWaitMs))
        << daemon.errors().toStdString();
    EXPECT_FALSE(QImage(rendered(QStringLiteral("out/still.png"))).isNull());
    EXPECT_TRUE(QFile::exists(scene));
}

// Six frames on three slots: three ranges of two frames, each rendered by its own child on
// its own copy of the scene in the job folder; the copies go once all are rendered.
TEST_F(QueueLocal, AnimationIsSplitIntoOneFrameRangePerSlot)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 3, recordingVistrel(calls)));

    const QString scene =
        writeCubeJob(path(QStringLiteral("anim.bip")), rendered(QStringLiteral("frames")), 6);
    ASSERT_TRUE(submitted({renderJob(scene, 6)}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kRenderWaitMs))
        << daemon.errors().toStdString();

    QStringList made = untagged(fileLines(calls));
    made.sort();
    QStringList expected;
    for (const char* range : {"0-1", "2-3", "4-5"}) {
        const QString part = QString::fromLatin1(range);
        expected << QStringLiteral("-render -frames %1 %2")
                        .arg(QString(part).replace('-', ':'),
                             path(QStringLiteral("jobs/job-1-anim.frames-%1.bip").arg(part)));
    }
    EXPECT_EQ(made, expected);
    for (int frame = 0; frame < 6; ++frame) {
        const QImage image(rendered(QStringLiteral("frames/frame.%1.png").arg(frame)));
        EXPECT_EQ(image.size(), QSize(64, 64)) << "frame " << frame;
    }
    EXPECT_FALSE(QFile::exists(rendered(QStringLiteral("frames/frame.6.png"))));
    EXPECT_EQ(QDir(scratch.path()).entryList({QStringLiteral("*.bip")}),
              QStringList{QStringLiteral("anim.bip")});
    EXPECT_EQ(QDir(path(QStringLiteral("jobs"))).entryList({QStringLiteral("*.bip")}), QStringList{})
        << "copies left";
}

// A job scene is outside input: its tasks are confined to the render folder as a command-line
// render is. A scene whose output names an absolute file outside it, or climbs out with "..",
// fails, and the file it named keeps its bytes.
TEST_F(QueueLocal, AJobWritingOutsideItsRenderFolderFailsAndOverwritesNothing)
{
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 2));
    const QByteArray own("the user's own bytes");
    const struct {
        const char* what;
        QString renderFolder;
        QString output; // as the scene declares it; tasks run in the job folder
        QString target; // the file that output would overwrite
    } cases[] = {
        {"an absolute output", rendered(QStringLiteral("out")), path(QStringLiteral("precious.png")),
         path(QStringLiteral("precious.png"))},
        {"an output climbing out with ..", QStringLiteral("out"), QStringLiteral("../notes.txt"),
         path(QStringLiteral("notes.txt"))},
    };
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile target(c.target);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write(own) == own.size());
        target.close();
        const QString scene = writeCubeJob(path(QStringLiteral("escape.bip")), c.renderFolder, 0);
        ASSERT_FALSE(scene.isEmpty());
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        const qsizetype declared = text.lastIndexOf("output \"");
        ASSERT_GE(declared, 0);
        text.truncate(declared);
        text += "output \"" + c.output.toUtf8() + "\" \"png\" \"rgb\"\n";
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
        file.close();

        ASSERT_TRUE(submitted({renderJob(scene, 0)}));
        ++job;
        ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job %1 failed").arg(job), kRenderWaitMs))
            << daemon.errors().toStdString();
        EXPECT_TRUE(daemon.log().filter(QStringLiteral("job %1 done").arg(job)).isEmpty());
        // The log tells why the task failed, not what the program did last.
        const QStringList failures = daemon.log().filter(QStringLiteral("job %1 task 0 failed").arg(job));
        ASSERT_FALSE(failures.isEmpty());
        EXPECT_TRUE(failures.first().contains(
            QStringLiteral(": Error: The job's output \"%1\" is refused").arg(c.output)))
            << failures.first().toStdString();
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), own) << "the job overwrote " << c.target.toStdString();
        target.close();
    }
}

// The folder the user chose for a job in the render dialog, outside the Renderings folder, is
// the job's render folder: the job renders there. It is still confined to it: a job that names
// that folder but writes elsewhere fails, and the file it named keeps its bytes.
TEST_F(QueueLocal, AJobRendersIntoTheFolderTheUserChoseAndNowhereElse)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 2, recordingVistrel(calls)));
    const QString chosen = path(QStringLiteral("my renders"));
    const QString scene = writeCubeJob(path(QStringLiteral("still.bip")), chosen, 0);
    ASSERT_FALSE(scene.isEmpty());
    QueueJobExtended job = renderJob(scene, 0);
    job.output = chosen + QStringLiteral("/still.png");
    ASSERT_TRUE(submitted({job}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kRenderWaitMs))
        << daemon.log().join(QLatin1Char('\n')).toStdString() << daemon.errors().toStdString();
    EXPECT_EQ(QImage(chosen + QStringLiteral("/still.png")).size(), QSize(64, 64));
    EXPECT_EQ(untagged(fileLines(calls)),
              QStringList{QStringLiteral("-render -renderfolder %1 %2")
                              .arg(chosen, path(QStringLiteral("jobs/job-1-still.task.bip")))});

    // The same folder chosen, the scene's image elsewhere.
    const QByteArray own("the user's own bytes");
    const QString victim = path(QStringLiteral("precious.png"));
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write(own) == own.size());
    target.close();
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace((chosen + QStringLiteral("/still.png")).toUtf8(), victim.toUtf8());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    file.close();
    ASSERT_TRUE(submitted({job}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 2 failed"), kRenderWaitMs))
        << daemon.errors().toStdString();
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), own);
}

// Job ids start at 1 in every queue process, and queues may share a job folder: the copies
// another queue left there (under the names an older queue gave them) keep their bytes, and
// this queue's copies carry a name part of its own.
TEST_F(QueueLocal, AnotherQueuesCopiesInTheJobFolderAreNeverTouched)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 2, recordingVistrel(calls)));
    const QString jobs = path(QStringLiteral("jobs"));
    ASSERT_TRUE(QDir().mkpath(jobs));
    const QByteArray theirs("another queue's live job");
    const QStringList names{QStringLiteral("job-1-still.bip"), QStringLiteral("job-1-still.task.bip")};
    for (const QString& name : names) {
        QFile file(QDir(jobs).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(theirs) == theirs.size());
    }
    const QString scene = writeCubeJob(path(QStringLiteral("still.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(submitted({renderJob(scene, 0)}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kRenderWaitMs))
        << daemon.errors().toStdString();
    EXPECT_EQ(QImage(rendered(QStringLiteral("out/still.png"))).size(), QSize(64, 64));

    for (const QString& name : names) {
        QFile file(QDir(jobs).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString() << " was removed";
        EXPECT_EQ(file.readAll(), theirs) << name.toStdString() << " was overwritten";
    }
    EXPECT_EQ(QDir(jobs).entryList({QStringLiteral("*.bip")}, QDir::Files, QDir::Name), names)
        << "a copy of this queue's was left";
    const QStringList made = fileLines(calls);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(/job-\d+-[0-9a-f]{8}-1-still\.task\.bip$)"))
                    .match(made.first())
                    .hasMatch())
        << made.first().toStdString();
}

TEST_F(QueueLocal, JobsThatCannotRunAreRefusedAndNothingStarts)
{
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 2));
    const QString scene = writeCubeJob(path(QStringLiteral("good.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("folder.bip")));
    const struct {
        const char* what;
        QList<QueueJobExtended> jobs;
    } cases[] = {
        {"a missing scene", {renderJob(path(QStringLiteral("missing.bip")), 0)}},
        {"a folder for a scene", {renderJob(path(QStringLiteral("folder.bip")), 0)}},
        {"a good job beside a missing scene",
         {renderJob(scene, 0), renderJob(path(QStringLiteral("gone.bip")), 0)}},
        {"a session on an unknown cluster", {sessionJob(scene, QStringLiteral("Elsewhere"))}},
        {"no job at all", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(submitted(c.jobs));
    }
    const auto refusals = [&] { return daemon.log().filter(QStringLiteral("jobs refused")).size(); };
    ASSERT_TRUE(waitFor([&] { return refusals() == qsizetype(std::size(cases)); }, kAnswerWaitMs))
        << daemon.errors().toStdString();
    EXPECT_TRUE(daemon.log().filter(QStringLiteral("accepted")).isEmpty()) << daemon.errors().toStdString();
    EXPECT_TRUE(QFile::exists(scene));
    EXPECT_FALSE(QDir(rendered(QStringLiteral("out"))).exists());
}

TEST_F(QueueLocal, AFailingTaskIsTriedTwiceThenTheJobFailsAndKeepsItsScene)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    const QString failing = writeRecordingProgram(path(QStringLiteral("failing")), calls, 3);
    startAndLogIn(cluster(QStringLiteral("Local"), 4, 2, failing));
    const QString scene = writeCubeJob(path(QStringLiteral("still.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(submitted({renderJob(scene, 0)}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 failed"), kAnswerWaitMs))
        << daemon.errors().toStdString();
    const QString once = QStringLiteral("-render ") + path(QStringLiteral("jobs/job-1-still.task.bip"));
    EXPECT_EQ(untagged(fileLines(calls)), (QStringList{once, once}));
    EXPECT_TRUE(QFile::exists(scene));
    EXPECT_EQ(QDir(path(QStringLiteral("jobs"))).entryList({QStringLiteral("*.bip")}), QStringList{});
}

// One range of a split animation fails twice: the job fails, its scene stays for another try
// and the range copies are cleaned away.
TEST_F(QueueLocal, ARangeThatFailsTwiceFailsTheJobAndKeepsItsScene)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    startAndLogIn(
        cluster(QStringLiteral("Local"), 4, 3, recordingVistrel(calls, "[ \"$3\" = 2:3 ] && exit 3\n")));

    const QString scene =
        writeCubeJob(path(QStringLiteral("anim.bip")), rendered(QStringLiteral("frames")), 6);
    ASSERT_TRUE(submitted({renderJob(scene, 6)}));
    ASSERT_TRUE(daemon.waitForLog(QStringLiteral("job 1 failed"), kRenderWaitMs))
        << daemon.errors().toStdString();
    const QString failing =
        QStringLiteral("-render -frames 2:3 ") + path(QStringLiteral("jobs/job-1-anim.frames-2-3.bip"));
    EXPECT_EQ(untagged(fileLines(calls)).filter(failing).size(), 2)
        << fileLines(calls).join('\n').toStdString();
    EXPECT_EQ(QDir(scratch.path()).entryList({QStringLiteral("*.bip")}),
              QStringList{QStringLiteral("anim.bip")});
    EXPECT_EQ(QDir(path(QStringLiteral("jobs"))).entryList({QStringLiteral("*.bip")}), QStringList{});
}

TEST_F(QueueLocal, RealtimeSessionStartsTheClustersSlavesAndStopEndsThem)
{
    startAndLogIn(cluster(QStringLiteral("Big"), 16, 3) + cluster(QStringLiteral("Pair"), 4, 2));
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("session")));
    const QString scene =
        writeCubeJob(path(QStringLiteral("session/scene.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_FALSE(scene.isEmpty());
    ASSERT_TRUE(submitted({sessionJob(scene, QStringLiteral("Pair"))}));
    ASSERT_TRUE(client.waitFor(SessionStart, kAnswerWaitMs).has_value());

    SlaveCatcher master;
    client.send(SessionMasterAddress, {{QLatin1String(Key::Host), QStringLiteral("127.0.0.1")},
                                       {QLatin1String(Key::Port), int(master.port())},
                                       {QLatin1String(Key::Secret), master.secretText()}});
    ASSERT_TRUE(client.waitFor(SessionLoading, kAnswerWaitMs).has_value());
    ASSERT_TRUE(waitFor([&] { return master.stateHellos().size() == 2; }, kAnswerWaitMs))
        << daemon.errors().toStdString();
    const QList<quint64> ids = master.stateHellos();
    EXPECT_NE(ids[0], ids[1]);
    // The slaves proved the secret the master gave; it is on no command line.
    EXPECT_EQ(master.refusedProofs(), 0);
    EXPECT_FALSE(daemon.log().join('\n').contains(master.secretText()));

    client.send(SessionEnd);
    EXPECT_TRUE(client.waitFor(SessionStopped, kAnswerWaitMs).has_value());
    EXPECT_TRUE(waitFor([&] { return master.allClosed(); }, kAnswerWaitMs)) << "a slave still runs";
    EXPECT_TRUE(QFile::exists(scene)) << "the session scene is the client's to remove";
}

TEST_F(QueueLocal, AClientThatLeavesEndsItsSlaves)
{
    startAndLogIn(cluster(QStringLiteral("Pair"), 4, 2));
    const QString scene = writeCubeJob(path(QStringLiteral("scene.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(submitted({sessionJob(scene, QStringLiteral("Pair"))}));
    ASSERT_TRUE(client.waitFor(SessionStart, kAnswerWaitMs).has_value());
    SlaveCatcher master;
    client.send(SessionMasterAddress, {{QLatin1String(Key::Host), QStringLiteral("127.0.0.1")},
                                       {QLatin1String(Key::Port), int(master.port())},
                                       {QLatin1String(Key::Secret), master.secretText()}});
    ASSERT_TRUE(waitFor([&] { return master.stateHellos().size() == 2; }, kAnswerWaitMs));
    client.close();
    EXPECT_TRUE(waitFor([&] { return master.allClosed(); }, kAnswerWaitMs)) << "a slave outlived its client";
}

TEST_F(QueueLocal, ASessionFailsWhenEverySlaveFailsOrTheMasterHasNoAddressOrSecret)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    // A slave that fails says why last, and the failure carries its reason.
    const QByteArray reason = "The master at 127.0.0.1:33331 refused this slave";
    const QString failing = writeRecordingProgram(path(QStringLiteral("failing-slave")), calls, 1, reason);
    startAndLogIn(cluster(QStringLiteral("Broken"), 4, 2, QStringLiteral(VISTREL_PROGRAM), failing) +
                  cluster(QStringLiteral("Pair"), 4, 2));
    const QString scene = writeCubeJob(path(QStringLiteral("scene.bip")), rendered(QStringLiteral("out")), 0);
    const QString secret(64, QLatin1Char('a'));
    const struct {
        const char* cluster;
        const char* host;
        QString secret;
        const char* error;
    } cases[] = {
        {"Broken", "127.0.0.1", secret, "All 2 render slaves failed; the last: "},
        {"Pair", "", secret, "no IPv4 address"},
        {"Pair", "127.0.0.1", QString(), "no session secret"},
        {"Pair", "127.0.0.1", QStringLiteral("not hexadecimal"), "no session secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(submitted({sessionJob(scene, QLatin1String(c.cluster))}));
        ASSERT_TRUE(client.waitFor(SessionStart, kAnswerWaitMs).has_value());
        client.send(SessionMasterAddress, {{QLatin1String(Key::Host), QLatin1String(c.host)},
                                           {QLatin1String(Key::Port), 33331},
                                           {QLatin1String(Key::Secret), c.secret}});
        const auto failure = client.waitFor(SessionFailed, kAnswerWaitMs);
        ASSERT_TRUE(failure.has_value()) << daemon.errors().toStdString();
        const QString error = failure->value(QLatin1String(Key::Error)).toString();
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        if (QLatin1String(c.cluster) == QLatin1String("Broken")) {
            EXPECT_TRUE(error.endsWith(failing + QStringLiteral(" exited with status 1: ") +
                                       QString::fromLatin1(reason)))
                << error.toStdString();
        }
    }
    // Each failing slave was started once, towards the address the client gave, the secret
    // nowhere among its arguments.
    const QStringList started = fileLines(calls);
    ASSERT_EQ(started.size(), 2);
    for (const QString& line : started) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("--host 127.0.0.1 --port 33331 --id ")) &&
                    line.endsWith(QStringLiteral(" --scene-dir ") + scratch.path()))
            << line.toStdString();
        EXPECT_FALSE(line.contains(secret));
    }
}

// A Slurm cluster whose squeue answers only when the test lets it: while it hangs, a second
// client logs in and is answered; once it answers, the job's end is still followed through
// scontrol.
TEST_F(QueueLocal, ASlowSqueueNeverHoldsUpAClientsLogin)
{
    const QString tools = path(QStringLiteral("slurm-tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    const QByteArray at = (scratch.path() + QLatin1Char('/')).toUtf8();
    ASSERT_TRUE(writeScript(tools + "/sbatch", "echo 4242\n"));
    ASSERT_TRUE(writeScript(tools + "/squeue", "touch '" + at +
                                                   "squeue-asked'\n"
                                                   "while [ ! -e '" +
                                                   at +
                                                   "release' ]; do sleep 0.05; done\n"
                                                   "touch '" +
                                                   at + "squeue-answered'\n"));
    ASSERT_TRUE(writeScript(tools + "/scontrol", "echo 'JobId=4242 JobState=COMPLETED ExitCode=0:0'\n"));
    ASSERT_TRUE(writeScript(tools + "/scancel", "exit 0\n"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    daemon.addEnvironment(environment);
    startAndLogIn(
        QStringLiteral(
            "[Farm]\nbackend = slurm\ncores = 4\nslaves = 1\nvistrel = %1\nrtslave = %2\njobs = %3\n")
            .arg(QStringLiteral(VISTREL_PROGRAM), QStringLiteral(RTSLAVE_PROGRAM),
                 path(QStringLiteral("jobs"))));
    const QString scene = writeCubeJob(path(QStringLiteral("still.bip")), rendered(QStringLiteral("out")), 0);
    ASSERT_TRUE(submitted({renderJob(scene, 0)}));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path(QStringLiteral("squeue-asked"))); }, kAnswerWaitMs))
        << daemon.errors().toStdString() << daemon.log().join('\n').toStdString();

    Client second;
    ASSERT_TRUE(second.connectTo(daemon.socketPath(), kAnswerWaitMs));
    second.send(Login);
    // Well within the 30 s a queue that waited for squeue would hold the login (squeue only
    // answers once the test releases it, after the login).
    const auto answer = second.waitFor(LoginAnswer, 20000);
    ASSERT_TRUE(answer.has_value()) << daemon.errors().toStdString();
    EXPECT_EQ(answer->value(QLatin1String(Key::ProtocolVersion)).toInt(), 5);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("squeue-answered")))) << "the login waited for squeue";

    QFile release(path(QStringLiteral("release")));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    // Only scontrol knew the end: the round went on after squeue answered.
    EXPECT_TRUE(daemon.waitForLog(QStringLiteral("job 1 done"), kAnswerWaitMs))
        << daemon.errors().toStdString();
}

namespace
{

// The queue started on a socket path of the test's, by --socket or by the variable; its exit
// code, or −1 when it still ran after the wait (then it is ended).
struct QueueStart {
    int exitCode = -1;
    QString errors;
    bool listening = false;
};

QueueStart startQueueOn(const QTemporaryDir& scratch, const QString& socket, bool byVariable)
{
    const QString config = scratch.filePath(QStringLiteral("queue.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("[Local]\nbackend = local\ncores = 1\nslaves = 1\nvistrel = " VISTREL_PROGRAM
               "\nrtslave = " RTSLAVE_PROGRAM "\njobs = " +
               scratch.filePath(QStringLiteral("jobs")).toUtf8() + "\n");
    file.close();
    QProcess queue;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(ServerPathVariable));
    QStringList arguments{QStringLiteral("--config"), config};
    if (byVariable)
        environment.insert(QLatin1String(ServerPathVariable), socket);
    else
        arguments << QStringLiteral("--socket") << socket;
    queue.setProcessEnvironment(environment);
    queue.start(QStringLiteral(QUEUE_PROGRAM), arguments);
    QueueStart result;
    QByteArray output;
    const bool ended = waitFor(
        [&] {
            output += queue.readAllStandardOutput();
            result.listening = output.contains("listening on");
            return result.listening || queue.state() == QProcess::NotRunning;
        },
        60000);
    if (ended && queue.state() == QProcess::NotRunning)
        result.exitCode = queue.exitCode();
    result.errors = QString::fromLocal8Bit(queue.readAllStandardError());
    if (queue.state() != QProcess::NotRunning) {
        queue.terminate();
        if (!queue.waitForFinished(10000))
            queue.kill();
    }
    return result;
}

bool hasBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

} // namespace

// The socket path comes from the command line or the environment: a file standing there is the
// user's and stays, and the queue refuses to start with a message naming the path.
TEST(QueueSocket, AFileAtTheSocketPathIsLeftAloneAndTheQueueDoesNotStart)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray own("the user's notes");
    const QString notes = scratch.filePath(QStringLiteral("notes.txt"));
    const struct {
        const char* what;
        bool link;
        bool byVariable;
    } cases[] = {
        {"a file named by --socket", false, false},
        {"a file named by VISTREL_QUEUE_SOCKET", false, true},
        {"a link to a file named by --socket", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(own) == own.size());
        file.close();
        QString socket = notes;
        if (c.link) {
            socket = scratch.filePath(QStringLiteral("link.socket"));
            QFile::remove(socket);
            ASSERT_TRUE(QFile::link(notes, socket));
        }
        const QueueStart start = startQueueOn(scratch, socket, c.byVariable);
        EXPECT_FALSE(start.listening);
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_TRUE(start.errors.contains(socket) && start.errors.contains(QStringLiteral("not a socket")))
            << start.errors.toStdString();
        EXPECT_TRUE(hasBytes(notes, own)) << "the file at the socket path was removed or changed";
        EXPECT_TRUE(QFileInfo(socket).isSymLink() == c.link) << "the link was removed";
    }
}

// A socket of this user's that no queue answers on was left by a queue that ended: it is taken
// over.
TEST(QueueSocket, AStaleSocketOfTheUsersIsTakenOver)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString socket = scratch.filePath(QStringLiteral("stale.socket"));
    const QByteArray name = QFile::encodeName(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(handle); // the socket file stays, with nobody listening
    ASSERT_TRUE(QFileInfo::exists(socket));

    const QueueStart start = startQueueOn(scratch, socket, false);
    EXPECT_TRUE(start.listening) << start.errors.toStdString();
}
