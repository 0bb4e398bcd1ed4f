// Whole sessions from the dialog: the render context runs over an in-process render API with a
// scene loaded, a scripted queue program answers, and on the master's address two render slave
// programs on 127.0.0.1 join, load the written scene and render; the view's API becomes the
// network API until the user stops the session.
#include "NetworkDialogTestSupport.h"
#include "ContextTestSupport.h"
#include "RTNetwork.h"
#include "RenderCoreTestSupport.h"
#include "VConfigurationContext.h"
#include "VIntegerEdit.h"
#include "VPromptService.h"
#include "VRealtimeNetworkDiagnosticsDialog.h"
#include "VScriptedPromptService.h"
#include "tvkRT_network_api.h"

#include "render_api/tvkRT_api_base.h"
#include "render_api/types/tvkRT_init_parm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using rtnrtest::Received;
using rtnrtest::ScriptedQueue;
using rtnrtest::waitUntil;

constexpr int Width = 64, Height = 48;

// An in-process render API rendering a scene, as the program's general API does once a scene is
// open; the render context's own start-up leaves it as it is.
class SceneApi : public tvkRT_api_base
{
  public:
    SceneApi() : tvkRT_api_base(tvkRT_create_api())
    {
        const QByteArray path = scenePath.toUtf8();
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.thread_count = 1;
        started = inner() && inner()->init(&parm) == 0 && inner()->load_scene(path.constData()) == 0 &&
                  inner()->setup_scene(true) == 0;
        if (!started)
            return;
        // Scene writes run on the render thread, as in the program, where the view renders.
        inner()->set_resolution(Width, Height);
        inner()->set_pass_limit(2);
        started = inner()->start_rendering() == 1;
    }
    ~SceneApi() override { tvkRT_free_api(inner()); }
    int init(const tvkRT_init_parm*) override { return started ? 0 : 1; }

    static inline QString scenePath;
    bool started = false;
};

// A render slave program; killed when the test ends.
class SlaveProcess
{
  public:
    // keepErrors: the error channel is read by the test instead of shown.
    SlaveProcess(const QString& host, int port, int id, const QString& sceneDir, const QString& secret,
                 bool keepErrors = false)
    {
        process.setProcessChannelMode(keepErrors ? QProcess::ForwardedOutputChannel
                                                 : QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_RT_SECRET"), secret);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RTSLAVE),
                      {"--host", host, "--port", QString::number(port), "--id", QString::number(id),
                       "--scene-dir", sceneDir, "--cores", "1", "--passes", "2"});
    }
    ~SlaveProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QProcess process;
};

class SessionTest : public RenderCoreTest<ContextTest, SceneApi>
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SceneApi::scenePath = sceneFile();
        RenderCoreTest::SetUp();
        ASSERT_TRUE(api && api->started);
        context->setConfiguration(&configuration);
        sceneFolder = folder.filePath(QStringLiteral("scenes"));
        ASSERT_TRUE(QDir().mkpath(sceneFolder));
        configuration.sceneFolder = sceneFolder;
        qputenv("VISTREL_RT_MASTER_HOST", "127.0.0.1");
        queue = std::make_unique<ScriptedQueue>();
        dialog = std::make_unique<VRealtimeNetworkDialog>(context, nullptr);
        rtnrtest::answerAtOnce(*dialog);
        connect(dialog.get());
    }
    void TearDown() override
    {
        dialog.reset();
        slaves.clear();
        queue.reset();
        qunsetenv("VISTREL_RT_MASTER_HOST");
        context->setConfiguration(nullptr);
        RenderCoreTest::TearDown();
    }
    virtual QString sceneFile() { return QStringLiteral(VISTREL_TEST_DATA "/cube.bip"); }

    void connect(VRealtimeNetworkDialog* session)
    {
        QObject::connect(session, &VRealtimeNetworkDialog::networkRTSessionStarted, render.get(),
                         &VRenderContext::onNetworkRTSessionStarted);
        QObject::connect(session, &VRealtimeNetworkDialog::networkRTSessionEnded, render.get(),
                         &VRenderContext::onNetworkRTSessionEnded);
    }

    // Lists the clusters and chooses "Main".
    void chooseMain()
    {
        dialog->sendSlaveClusterRequest();
        ASSERT_TRUE(waitUntil([&] { return dialog->clusterList()->count() == 1; }));
        dialog->clusterList()->setCurrentRow(0);
    }

    // Every packet the dialog sent so far has reached the queue: the link keeps their order.
    void flush()
    {
        const int before = queue->count(QueueMessage::ClusterListRequest);
        dialog->sendSlaveClusterRequest();
        ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::ClusterListRequest) > before; }));
    }

    QStringList sceneFiles() const { return QDir(sceneFolder).entryList({"*.bip"}, QDir::Files); }

    QTemporaryDir folder;
    QString sceneFolder;
    VConfigurationContext configuration{5, QString()};
    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
    std::unique_ptr<ScriptedQueue> queue;
    std::unique_ptr<VRealtimeNetworkDialog> dialog;
    std::vector<std::unique_ptr<SlaveProcess>> slaves;
};

TEST_F(SessionTest, ASessionStartsRendersOnTwoSlavesAndStops)
{
    // The queue starts two slaves on the address the master gives.
    queue->onPacket = [this](const Received& packet) {
        if (packet.type != QueueMessage::SessionMasterAddress)
            return;
        for (int id : {1, 2})
            slaves.push_back(std::make_unique<SlaveProcess>(
                packet.values.value("host").toString(), packet.values.value("port").toInt(), id, sceneFolder,
                packet.values.value("secret").toString()));
    };
    const ReservedPort held;
    const int port = rtnrtest::typeHeldPort(*dialog, held);
    ASSERT_GT(port, 0);

    chooseMain();
    dialog->onRTSessionButton();
    ASSERT_EQ(queue->jobs.size(), 1u);
    const QueueJobExtended job = queue->jobs.front();
    EXPECT_EQ(QFileInfo(job.file).absolutePath(), QFileInfo(sceneFolder).absoluteFilePath());
    EXPECT_TRUE(job.file.endsWith(QStringLiteral(".bip")));
    EXPECT_TRUE(QFileInfo(job.file).isFile());
    EXPECT_EQ(job.version, QStringLiteral("5.0.80"));
    EXPECT_TRUE(job.targeted);
    EXPECT_EQ(job.target, QStringLiteral("Main"));
    EXPECT_EQ(job.typeFlags, 0);
    EXPECT_EQ(job.totalFrames, 0);
    EXPECT_TRUE(job.output.isEmpty());
    EXPECT_EQ(queue->received.back().values.value(QueueMessage::Key::ExtendedJob).toBool(), true);
    EXPECT_FALSE(dialog->sessionButton()->isEnabled());
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Sending job to slaves"));

    std::vector<tvkRT_api*> started;
    QObject::connect(dialog.get(), &VRealtimeNetworkDialog::networkRTSessionStarted, dialog.get(),
                     [&](tvkRT_api* given) { started.push_back(given); });
    queue->send(QueueMessage::SessionStart);
    ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::SessionMasterAddress) == 1; }));
    const Received address = queue->of(QueueMessage::SessionMasterAddress).front();
    EXPECT_EQ(address.values.value("host").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(address.values.value("port").toInt(), port);
    // The secret the queue hands the slaves is the master's, as 64 hexadecimal digits.
    ASSERT_NE(dialog->master(), nullptr);
    EXPECT_EQ(address.values.value("secret").toString(),
              QString::fromLatin1(dialog->master()->sessionSecret().toHex()));
    EXPECT_EQ(address.values.value("secret").toString().size(), 64);
    // Both slaves are in before the queue says they load.
    ASSERT_TRUE(waitUntil([&] { return dialog->master() && dialog->master()->slaves().size() == 2; }));
    queue->send(QueueMessage::SessionLoading);
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));

    tvkRT_network_api* facade = dialog->facade();
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(started.front(), static_cast<tvkRT_api*>(facade));
    EXPECT_EQ(render->currentApi(), static_cast<tvkRT_api*>(facade));
    // The scene stays while the session runs: a slave the queue starts late loads it too.
    EXPECT_TRUE(QFileInfo(job.file).isFile());
    EXPECT_EQ(dialog->sessionScene(), job.file);
    EXPECT_EQ(dialog->statusText(), QStringLiteral("RT Session running"));
    EXPECT_EQ(dialog->sessionButton()->text(), QStringLiteral("Stop Session"));
    EXPECT_TRUE(dialog->sessionButton()->isEnabled());
    EXPECT_TRUE(dialog->diagnosticsButton()->isEnabled());

    // The view's polling gets the slaves' picture through the network API.
    ASSERT_TRUE(waitUntil([&] { return render->currentApi()->get_frame(false) != nullptr; }));
    EXPECT_EQ(dialog->master()->width(), Width);
    EXPECT_EQ(dialog->master()->height(), Height);

    // The diagnostics show both slaves, their bands covering the picture's rows.
    VRealtimeNetworkDiagnosticsDialog* diagnostics = dialog->diagnostics();
    EXPECT_EQ(diagnostics->currentMaster(), dialog->master());
    diagnostics->onStatisticsTimeout();
    QTreeWidget* table = diagnostics->statisticsTable();
    ASSERT_EQ(table->topLevelItemCount(), 2);
    std::vector<std::pair<int, int>> bands;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(table->topLevelItem(i)->text(0), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(table->topLevelItem(i)->text(1), QStringLiteral("1"));
        bands.emplace_back(table->topLevelItem(i)->text(4).toInt(), table->topLevelItem(i)->text(5).toInt());
    }
    std::sort(bands.begin(), bands.end());
    EXPECT_EQ(bands.front().first, 0);
    EXPECT_EQ(bands.front().second, bands.back().first);
    EXPECT_EQ(bands.back().second, Height);

    // Stopping: the render context has its own API back before the network API goes.
    bool partsAliveAtEnd = false;
    QObject::connect(dialog.get(), &VRealtimeNetworkDialog::networkRTSessionEnded, dialog.get(),
                     [&] { partsAliveAtEnd = dialog->facade() && dialog->master(); });
    dialog->sessionButton()->click();
    EXPECT_TRUE(partsAliveAtEnd);
    EXPECT_EQ(render->currentApi(), static_cast<tvkRT_api*>(api));
    EXPECT_EQ(dialog->facade(), nullptr);
    EXPECT_EQ(dialog->master(), nullptr);
    EXPECT_EQ(dialog->sessionButton()->text(), QStringLiteral("Start Session"));
    EXPECT_FALSE(dialog->diagnosticsButton()->isEnabled());
    EXPECT_EQ(diagnostics->currentMaster(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::SessionEnd) == 1; }));
    EXPECT_TRUE(sceneFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(job.file));
    EXPECT_TRUE(dialog->sessionScene().isEmpty());
}

// A slave whose secret is not the session's is refused: it fails saying so, the session runs
// on the other slave, and the dialog names the refused slave's address, below the session's
// state when the refusal comes while the session runs.
TEST_F(SessionTest, ARefusedSlaveFailsAndTheDialogNamesIt)
{
    // Kept by the queue's handler, which may outlive this body.
    const auto host = std::make_shared<QString>();
    queue->onPacket = [this, host](const Received& packet) {
        if (packet.type != QueueMessage::SessionMasterAddress)
            return;
        *host = packet.values.value("host").toString();
        const int port = packet.values.value("port").toInt();
        slaves.push_back(std::make_unique<SlaveProcess>(*host, port, 1, sceneFolder,
                                                        packet.values.value("secret").toString()));
        slaves.push_back(
            std::make_unique<SlaveProcess>(*host, port, 2, sceneFolder, QString(64, QLatin1Char('7')), true));
    };
    const ReservedPort held;
    const int port = rtnrtest::typeHeldPort(*dialog, held);
    ASSERT_GT(port, 0);
    chooseMain();
    dialog->onRTSessionButton();
    queue->send(QueueMessage::SessionStart);
    ASSERT_TRUE(waitUntil([&] { return slaves.size() == 2; }));
    QProcess& refused = slaves.back()->process;
    ASSERT_TRUE(waitUntil([&] { return refused.state() == QProcess::NotRunning; }));
    EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(refused.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(refused.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("The master at 127.0.0.1:%1 refused this slave").arg(port)))
        << errors.toStdString();

    const QString notice =
        QStringLiteral("A slave at 127.0.0.1 was refused: it did not prove it knows this session's secret");
    EXPECT_TRUE(waitUntil([&] { return dialog->statusText().contains(notice); }))
        << dialog->statusText().toStdString();
    // The other slave joins, the session runs, and the notice stays on show with it.
    ASSERT_TRUE(waitUntil([&] { return dialog->master() && dialog->master()->slaves().size() == 1; }));
    queue->send(QueueMessage::SessionLoading);
    ASSERT_TRUE(waitUntil([&] { return dialog->isSessionRunning(); }));
    EXPECT_EQ(dialog->statusText().toStdString(), ("RT Session running\n" + notice).toStdString());

    // A stranger refused while the session runs leaves the session's state on show.
    QSignalSpy refusals(dialog->master(), &RTNetwork::slaveRefused);
    slaves.push_back(
        std::make_unique<SlaveProcess>(*host, port, 3, sceneFolder, QString(64, QLatin1Char('7')), true));
    ASSERT_TRUE(waitUntil([&] { return refusals.count() == 1; }));
    EXPECT_TRUE(dialog->isSessionRunning());
    EXPECT_EQ(dialog->statusText().toStdString(), ("RT Session running\n" + notice).toStdString());
    EXPECT_TRUE(errors.contains(QStringLiteral("refused this slave"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("QCommandLineParser"))) << errors.toStdString();

    dialog->sessionButton()->click();
    EXPECT_EQ(dialog->statusText().toStdString(), notice.toStdString());
}

TEST_F(SessionTest, ASceneFolderThatTakesNoFilesSendsNoJob)
{
    // A file where the folder should be: nobody, not even root, can write below it.
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    configuration.sceneFolder = blocker.fileName();

    chooseMain();
    dialog->onRTSessionButton();
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Could not write the session scene"));
    flush();
    EXPECT_EQ(queue->count(QueueMessage::SubmitJobs), 0);
    EXPECT_TRUE(dialog->sessionButton()->isEnabled());
}

TEST_F(SessionTest, ARefusedJobLeavesNoSceneFileAndForgetsTheLink)
{
    queue->acceptJobs = false;
    chooseMain();
    // The sending dialog shows the refusal until the user closes it.
    rtnrtest::FailureCloser user;
    dialog->onRTSessionButton();
    EXPECT_EQ(queue->count(QueueMessage::SubmitJobs), 1);
    EXPECT_TRUE(sceneFiles().isEmpty());
    EXPECT_EQ(dialog->queueConnection(), nullptr);
    EXPECT_EQ(dialog->master(), nullptr);
    EXPECT_TRUE(dialog->sessionButton()->isEnabled());
}

// The job lists each texture of the scene once, though two materials share one.
class TexturedSessionTest : public SessionTest
{
  protected:
    QString sceneFile() override
    {
        for (const char* name : {"wood.png", "tiles.png"}) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkYellow);
            EXPECT_TRUE(image.save(folder.filePath(QLatin1String(name))));
        }
        QFile sky(folder.filePath(QStringLiteral("sky.hdr")));
        EXPECT_TRUE(sky.open(QIODevice::WriteOnly));
        sky.write(QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n") +
                  QByteArray("\x80\x80\x80\x81\x80\x80\x80\x81", 8));
        sky.close();
        const QString scene = folder.filePath(QStringLiteral("textured.bip"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/textured.bip"), scene));
        return scene;
    }
};

TEST_F(TexturedSessionTest, TheJobListsEachTextureOnce)
{
    chooseMain();
    dialog->onRTSessionButton();
    ASSERT_EQ(queue->jobs.size(), 1u);
    QStringList names;
    for (const QString& texture : queue->jobs.front().textures)
        names << QFileInfo(texture).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{"sky.hdr", "tiles.png", "wood.png"}));
}

} // namespace

namespace
{

// The processes whose command line holds `text` (the slaves of one test: its scene folder).
int processesNaming(const QString& text)
{
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!pid.front().isDigit() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readAll().replace('\0', ' ');
        count += line.contains("vistrel-rtslave") && line.contains(text.toUtf8());
    }
    return count;
}

} // namespace

// The same session with our queue program in place of the scripted one: its local cluster starts
// two render slaves as its children, and they are gone once the session stops.
class QueueProgramSessionTest : public SessionTest
{
  protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        queue.reset(); // the program listens on the socket instead
        const QString socket = folder.filePath(QStringLiteral("queue"));
        qputenv(QueueMessage::ServerPathVariable, socket.toUtf8());
        const QString config = folder.filePath(QStringLiteral("queue.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Main]\nbackend = local\ncores = 2\nslaves = 2\nvistrel = %1/vistrel\n"
                                  "rtslave = %2\njobs = %3\n")
                       .arg(QStringLiteral(VISTREL_PROGRAM_DIR), slaveProgram(),
                            folder.filePath(QStringLiteral("jobs")))
                       .toUtf8());
        file.close();
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VISTREL_PROGRAM_DIR "/vistrel-queued"),
                      {"--config", config, "--socket", socket});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); })) << "the queue program listens";
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        qunsetenv(QueueMessage::ServerPathVariable);
    }
    // The render slave program the queue starts.
    virtual QString slaveProgram() { return QStringLiteral(RTSLAVE); }
    QProcess program;
};

// The queue's slaves prove themselves with a secret of their own, not the session's.
class StrangerSlavesSessionTest : public QueueProgramSessionTest
{
  protected:
    QString slaveProgram() override
    {
        const QString path = folder.filePath(QStringLiteral("stranger-slave.sh"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nVISTREL_RT_SECRET=%1 exec '%2' \"$@\"\n")
                         .arg(QString(64, QLatin1Char('7')), QStringLiteral(RTSLAVE))
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

TEST_F(QueueProgramSessionTest, TheQueueProgramStartsTwoSlavesForTheSessionAndEndsThemAtStop)
{
    const ReservedPort held;
    const int port = rtnrtest::typeHeldPort(*dialog, held);
    ASSERT_GT(port, 0);
    chooseMain();
    ASSERT_EQ(dialog->clusterList()->item(0)->text(), QStringLiteral("Main (2 cores)"));

    std::vector<tvkRT_api*> started;
    QObject::connect(dialog.get(), &VRealtimeNetworkDialog::networkRTSessionStarted, dialog.get(),
                     [&](tvkRT_api* given) { started.push_back(given); });
    dialog->onRTSessionButton();
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; })) << dialog->statusText().toStdString();
    ASSERT_NE(dialog->master(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return dialog->master()->slaves().size() == 2; })) << "both slaves joined";
    EXPECT_EQ(processesNaming(sceneFolder), 2);
    EXPECT_EQ(render->currentApi(), static_cast<tvkRT_api*>(dialog->facade()));
    ASSERT_TRUE(waitUntil([&] { return render->currentApi()->get_frame(false) != nullptr; }));

    dialog->sessionButton()->click();
    EXPECT_EQ(render->currentApi(), static_cast<tvkRT_api*>(api));
    EXPECT_TRUE(waitUntil([&] { return processesNaming(sceneFolder) == 0; })) << "the slaves ended";
}

// Slaves the master refuses fail, the queue fails the session, and the dialog shows both sides:
// the master's notice naming the slaves' address and the slave's own reason.
TEST_F(StrangerSlavesSessionTest, RefusedSlavesEndTheSessionWithTheReasonShown)
{
    const ReservedPort held;
    const int port = rtnrtest::typeHeldPort(*dialog, held);
    ASSERT_GT(port, 0);
    chooseMain();
    dialog->onRTSessionButton();
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText().contains(QStringLiteral("An error occured")); }))
        << dialog->statusText().toStdString();
    const QString shown = dialog->statusText();
    EXPECT_TRUE(shown.contains(QStringLiteral("All 2 render slaves failed"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QStringLiteral("exited with status 1: The master at 127.0.0.1:%1 refused this slave").arg(port)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("A slave at 127.0.0.1 was refused"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QString(64, QLatin1Char('7')))) << "never the secret";
    EXPECT_EQ(dialog->master(), nullptr);
    EXPECT_EQ(dialog->sessionButton()->text(), QStringLiteral("Start Session"));
}
