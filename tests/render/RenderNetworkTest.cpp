// The network queue link: the program lookup over settings and install paths, the connection
// dialog against a fake queue on a scratch socket, and the Network page's status.
#include "LocalConnection.h"
#include "LocalServer.h"
#include "LocalStateConnection.h"
#include "QueueMessages.h"
#include "VConfigurationContext.h"
#include "VPromptService.h"
#include "VQueueProgram.h"
#include "VQueueProgressDialog.h"
#include "VRenderNetworkTab.h"
#include "VScriptedPromptService.h"
#include "XMLPacket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace
{

void touch(const QString& path)
{
    // Opening for writing is enough to create the empty file. A failed ASSERT returns from this
    // helper alone, so the calling test carries on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A queue program stand-in: answers each login with the next prepared answer (the last one
// repeats) and each job packet with "accepted".
class FakeQueue
{
  public:
    explicit FakeQueue(const QString& path)
    {
        EXPECT_TRUE(server.listen(path)) << server.errorString().toStdString();
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            // Several connections may be waiting when the signal arrives, so the loop takes them
            // until none is left.
            while (LocalStateConnection* channel = server.nextStateConnection())
                serve(channel);
        });
    }

    struct Login {
        int protocol;
        bool hasMaster;
    };
    // Must hold at least one entry before a login arrives, because the index is capped at size() -
    // 1, which wraps around for an empty list.
    std::vector<Login> logins;
    bool acceptJobs = true;
    int loginCount = 0;
    int jobCount = 0;
    QStringList jobFiles;

  private:
    void serve(LocalStateConnection* channel)
    {
        // The channel is the context object, so the handler goes away with it. The handler also
        // writes to this object's counters, so the fake queue has to be alive while packets
        // arrive.
        QObject::connect(
            channel, &LocalStateConnection::xmlPacket, channel, [this, channel](const XMLPacket* p) {
                if (p->type() == QueueMessage::Login) {
                    // With one prepared answer and a fourth login this is min(3, 0) = 0, so the
                    // same answer is given again; that is how a queue that stays without a master
                    // is played.
                    const Login login = logins[std::min<size_t>(size_t(loginCount), logins.size() - 1)];
                    ++loginCount;
                    auto* answer = new XMLPacket(QueueMessage::LoginAnswer);
                    (*answer)[QueueMessage::Key::ProtocolVersion] = login.protocol;
                    (*answer)[QueueMessage::Key::HasMaster] = login.hasMaster;
                    channel->sendPacket(answer);
                } else if (p->type() == QueueMessage::SubmitJobs) {
                    ++jobCount;
                    auto* answer = new XMLPacket(QueueMessage::SubmitJobsAnswer);
                    (*answer)[QueueMessage::Key::Accepted] = acceptJobs;
                    channel->sendPacket(answer);
                }
            });
    }

    LocalServer server;
};

// Holds what a queue test shares: the socket path, the records of delays and started programs, and
// the scripted prompts. A test calls prepare() on a dialog before using it, then compares the
// records.
class QueueLinkTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        socket = scratch.filePath("queue.sock");
        // Set before a dialog is created, since this variable is how the application learns where
        // the queue's socket is. TearDown unsets it, so no later test is pointed at a scratch
        // folder that is gone.
        qputenv(QueueMessage::ServerPathVariable, socket.toUtf8());
    }
    void TearDown() override { qunsetenv(QueueMessage::ServerPathVariable); }

    // Runs delayed steps on the next turn of the event loop, recording the delays; records
    // program starts; closes the dialog once a failure shows its "Close" button.
    void prepare(VQueueProgressDialog& dialog)
    {
        dialog.setScheduler([this, &dialog](int delayMs, std::function<void()> task) {
            // Keeps the delay the dialog asked for, not the time that passed: a wait of 5000 ms is
            // recorded as such and still runs on the next turn of the loop.
            delays << delayMs;
            // The dialog is the timer's context, so a step still pending when the dialog is
            // destroyed is dropped and not run on a dead object.
            QTimer::singleShot(0, &dialog, std::move(task));
        });
        // Nothing is launched here; the dialog is merely told that the start worked, so no socket
        // appears as a result.
        dialog.setProgramStarter([this](const QString& program) {
            started << program;
            return startSucceeds;
        });
        // A second prepare() in the same test destroys the earlier dialog's filter, and Qt then
        // removes it from its button. That is fine once the earlier dialog has finished, so
        // dialogs are prepared one after another, not side by side.
        closer = std::make_unique<CloseOnShow>(&dialog);
        dialog.closeButton()->installEventFilter(closer.get());
    }

    struct CloseOnShow : QObject {
        explicit CloseOnShow(QDialog* dialog) : dialog(dialog) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Nobody is there to press the button, so showing it has to end the dialog. The reject
            // waits for the next turn of the loop, when the code that is showing the button has
            // returned, and the event itself is passed on unchanged.
            if (event->type() == QEvent::Show)
                QTimer::singleShot(0, dialog, &QDialog::reject);
            return QObject::eventFilter(watched, event);
        }
        QDialog* dialog;
    };

    QTemporaryDir scratch;
    QString socket;
    QList<int> delays;
    QStringList started;
    bool startSucceeds = true;
    std::unique_ptr<CloseOnShow> closer;
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
};

} // namespace

TEST(QueueProgramLookup, TakesTheNewestVersionedKeyThenTheNodeKeyThenInstallPathsThenTheConfiguredOne)
{
    QTemporaryDir scratch;
    const QString nodeProgram = scratch.filePath("node_queue");
    const QString installed = scratch.filePath("installed_queue");
    touch(nodeProgram);
    touch(installed);
    struct Case {
        std::vector<std::pair<QString, QString>> keys;
        QStringList installPaths;
        QString expected;
    };
    // In the first case 5.2 beats 5 and 4.9, and its made-up path is returned, so versioned keys
    // are not checked against the disk. The second passes over version 0 and takes the node key,
    // whose file exists. In the third the node key names an absent file, so the install paths are
    // tried in order and the first existing one wins. With nothing found, the configured path is
    // returned as it stands.
    const Case cases[] = {
        {{{"Vistrel 5 Network Rendering/Executable", "/five"},
          {"Vistrel 5.2 Network Rendering/Executable", "/five-two"},
          {"Vistrel 4.9 Network Rendering/Executable", "/four-nine"}},
         {installed},
         "/five-two"},
        {{{"Vistrel 0 Network Rendering/Executable", "/zero"},
          {"Vistrel Render Node/queue/Executable", nodeProgram}},
         {installed},
         nodeProgram},
        {{{"Vistrel Render Node/queue/Executable", scratch.filePath("gone")}},
         {scratch.filePath("missing"), installed},
         installed},
        {{}, {scratch.filePath("missing")}, "/configured/queue"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own file, system0.ini, system1.ini and so on, so the keys of one case
        // cannot answer for the next.
        QSettings settings(scratch.filePath(QString("system%1.ini").arg(index++)), QSettings::IniFormat);
        for (const auto& [key, value] : c.keys)
            settings.setValue(key, value);
        EXPECT_EQ(VQueueProgram::find(settings, c.installPaths, "/configured/queue"), c.expected);
    }
}

TEST_F(QueueLinkTest, LoginWithAMasterIsAcceptedAndAJobIsSent)
{
    FakeQueue queue(socket);
    // The queue is already listening, but its handlers run from the event loop, which is not
    // entered until the dialog connects; setting the answers now is early enough.
    queue.logins = {{5, true}};
    auto* connection = new LocalConnection;
    VQueueProgressDialog login(connection, QString(), nullptr);
    prepare(login);
    ASSERT_TRUE(login.connectToQueue()) << login.statusText().toStdString();
    EXPECT_EQ(queue.loginCount, 1);
    // A first try that succeeds asks for one delay of 1000 ms and for none of the 5000 ms waits
    // that follow a program start.
    EXPECT_EQ(delays, QList<int>({1000}));

    // The second dialog takes over the connection that the first one left logged in. It belongs to
    // neither of them, so the test deletes it at the end.
    VQueueProgressDialog send(login.connection(), QString(), nullptr);
    prepare(send);
    auto* packet = new XMLPacket(QueueMessage::SubmitJobs);
    (*packet)[QueueMessage::Key::ExtendedJob] = true;
    EXPECT_TRUE(send.sendPacket(packet)) << send.statusText().toStdString();
    EXPECT_EQ(queue.jobCount, 1);
    delete connection;
}

TEST_F(QueueLinkTest, LoginAnswersThatFail)
{
    struct Case {
        std::vector<FakeQueue::Login> logins;
        int expectedLogins;
        QString status;
    };
    const QString notSent =
        "Could not send job to Vistrel Network Queue.\nCheck if Queue is connected to the Network Master.";
    // A queue of the right protocol but without a master is asked four times before the dialog
    // gives up, since a master may still turn up. Protocol 4 is refused after a single login even
    // though a master is there, because asking again cannot change the version, and the text
    // points to the version instead.
    const Case cases[] = {
        {{{5, false}}, 4, notSent},
        {{{4, true}},
         1,
         "Could not connect to Vistrel Network Queue.\nCheck if Queue is connected to the Network "
         "Master.\nAlso "
         "check if Queue version is newer than 5.0.16 [May 29, 2014]"},
    };
    for (const Case& c : cases) {
        FakeQueue queue(socket);
        queue.logins = c.logins;
        VQueueProgressDialog dialog(new LocalConnection, QString(), nullptr);
        prepare(dialog);
        EXPECT_FALSE(dialog.connectToQueue());
        EXPECT_EQ(queue.loginCount, c.expectedLogins);
        EXPECT_EQ(dialog.statusText(), c.status);
        // A timeout still running could fire after the dialog has given its answer.
        EXPECT_FALSE(dialog.timeoutTimer()->isActive());
        // The next case listens on the same path, where a socket file left behind could make
        // listen() fail.
        QFile::remove(socket);
    }
}

TEST_F(QueueLinkTest, NoQueueWithoutProgramFailsWithoutStartingAnything)
{
    VQueueProgressDialog dialog(new LocalConnection, QString(), nullptr);
    prepare(dialog);
    EXPECT_FALSE(dialog.connectToQueue());
    EXPECT_EQ(dialog.statusText(), "Failed to connect to the Vistrel Network Queue.\nPlease check if the "
                                   "Queue is installed and running.");
    // The status text is the same as after starts that brought no queue, so the record of starts
    // is what tells the two outcomes apart.
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(QueueLinkTest, NoQueueStartsTheProgramTwiceBeforeGivingUp)
{
    const QString program = scratch.filePath("vistrel_network_queue");
    VQueueProgressDialog dialog(new LocalConnection, program, nullptr);
    prepare(dialog);
    EXPECT_FALSE(dialog.connectToQueue());
    // Three attempts to connect enclose two starts: try, start, wait 5000 ms, try, start, wait
    // 5000 ms, try. The 1000 ms delay is missing from the list because no connection ever came
    // about.
    EXPECT_EQ(started, QStringList({program, program}));
    EXPECT_EQ(delays, QList<int>({5000, 5000}));
    EXPECT_EQ(dialog.attempts(), 3);
    EXPECT_EQ(dialog.statusText(), "Failed to connect to the Vistrel Network Queue.\nPlease check if the "
                                   "Queue is installed and running.");
}

TEST_F(QueueLinkTest, NetworkPageShowsWhetherTheProgramIsFoundAndAcceptsOnlyQueuePrograms)
{
    VConfigurationContext configuration(5, scratch.path());
    // Keeps this configuration, which the test changes, from being saved when it is destroyed.
    configuration.saveOnExit = false;
    VRenderNetworkTab page(&configuration);
    // Needed before the visibility checks: in Qt a child of a window that is not shown reports
    // itself as not visible.
    page.show();
    EXPECT_EQ(page.statusLabel()->text(), "Status: Not Found");
    EXPECT_FALSE(page.openButton()->isVisible());
    EXPECT_TRUE(page.locateButton()->isVisible());

    const QString render = scratch.filePath("render.exe");
    const QString queueProgram = scratch.filePath("myqueue.exe");
    touch(render);
    touch(queueProgram);
    // One answer for each findQueue() call, in order: a program with the wrong name, a cancelled
    // file dialog, and a queue program.
    prompts.files = {{render}, {}, {queueProgram}};
    page.findQueue();
    // Both files exist and are empty, so it is the name render.exe that is refused. The location
    // stays unset after the warning.
    EXPECT_EQ(prompts.log.last(),
              "warning: Error in filename: Please select the network rendering queue program.");
    EXPECT_TRUE(configuration.networkQueueLocation.isEmpty());
    page.findQueue();
    // An empty choice changes nothing either.
    EXPECT_TRUE(configuration.networkQueueLocation.isEmpty());
    page.findQueue();
    EXPECT_EQ(configuration.networkQueueLocation, queueProgram);
    EXPECT_EQ(page.statusLabel()->text(), "Status: Installed");
    EXPECT_TRUE(page.openButton()->isVisible());
    EXPECT_FALSE(page.locateButton()->isVisible());
}

TEST_F(QueueLinkTest, OpeningTheQueueFromThePageHandsOnTheConnection)
{
    FakeQueue queue(socket);
    queue.logins = {{5, true}};
    VConfigurationContext configuration(5, scratch.path());
    configuration.saveOnExit = false;
    VRenderNetworkTab page(&configuration);
    // The page creates its dialog inside openQueue(), out of the test's reach, so the preparation
    // is passed in as a callback.
    page.setDialogSetup([this](VQueueProgressDialog* dialog) { prepare(*dialog); });
    LocalConnection* handed = nullptr;
    QObject::connect(&page, &VRenderNetworkTab::newConnection, &page,
                     [&](LocalConnection* c) { handed = c; });
    page.openQueue();
    // An ASSERT, because the checks that follow dereference the pointer.
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(page.connection(), handed);
    EXPECT_EQ(handed->state(), int(LocalSocket::Connected));
    EXPECT_EQ(page.statusLabel()->text(), "Status: Connected");
    EXPECT_FALSE(page.openButton()->isEnabled());
    delete handed;
}

// No queue runs: the dialog starts our queue program, which listens on the socket the
// application looks at, and the login succeeds against it. The started queue is ended by its id.
TEST_F(QueueLinkTest, NoQueueStartsOurQueueProgramAndLogsIntoIt)
{
    const QString program = QStringLiteral(VISTREL_PROGRAM_DIR "/vistrel-queued");
    ASSERT_TRUE(QFile::exists(program));
    // The started queue reads no configuration of the user's and keeps its job folder here.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // A child process inherits the environment as it is at its start, so both folders must be
    // redirected before the dialog launches the queue.
    qputenv("XDG_CONFIG_HOME", scratch.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", scratch.filePath("data").toUtf8());
    QList<qint64> pids;
    {
        VQueueProgressDialog dialog(new LocalConnection, program, nullptr);
        prepare(dialog);
        // Comes after prepare(), which installs its own starter and scheduler; in the other order
        // these replacements would be lost.
        dialog.setProgramStarter([&](const QString& path) {
            qint64 pid = 0;
            // A detached process does not end with the test, so its id is kept to stop it later.
            const bool ok = QProcess::startDetached(path, {}, QString(), &pid);
            if (ok)
                pids << pid;
            return ok;
        });
        // The wait after a start lasts until the queue's socket is there (or its 5 s passed).
        dialog.setScheduler([this, &dialog](int delayMs, std::function<void()> task) {
            delays << delayMs;
            // Just the wait after a start needs real time. Other delays, such as the 1000 ms one,
            // are still cut to the next turn of the loop.
            if (delayMs == 5000) {
                QDeadlineTimer deadline(delayMs);
                while (!QFile::exists(socket) && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            QTimer::singleShot(0, &dialog, std::move(task));
        });
        EXPECT_TRUE(dialog.connectToQueue()) << dialog.statusText().toStdString();
        // The first try finds no socket, which leads to the start and its 5000 ms wait; the second
        // connects and goes on to the 1000 ms step.
        EXPECT_EQ(delays, QList<int>({5000, 1000}));
        delete dialog.connection();
    }
    // An EXPECT and not an ASSERT, so that on failure the started processes are still stopped and
    // the environment is still put back.
    EXPECT_EQ(pids.size(), 1);
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGTERM);
    // A variable that was unset before comes back as an empty one, which the XDG base directory
    // rules treat the same as unset.
    qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("XDG_DATA_HOME", dataHome);
}
