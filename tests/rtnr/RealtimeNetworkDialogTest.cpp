// The session dialog against a scripted network queue program: the cluster list, starting
// without a cluster, the queue's messages while idle, the master's port and address, and the
// link to the queue failing. The render context runs over a recording render API, which never
// writes a scene file.
#include "NetworkDialogTestSupport.h"
#include "RTNetwork.h"
#include "RenderContextTestSupport.h"
#include "VIntegerEdit.h"
#include "VPromptService.h"
#include "VRealtimeNetworkDiagnosticsDialog.h"
#include "VScriptedPromptService.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace
{

using rtnrtest::ScriptedQueue;
using rtnrtest::waitUntil;

class RealtimeNetworkDialogTest : public RenderContextTest
{
  protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        qputenv("VISTREL_RT_MASTER_HOST", "127.0.0.1");
        configuration.sceneFolder = scratch.path();
        queue = std::make_unique<ScriptedQueue>();
        dialog = std::make_unique<VRealtimeNetworkDialog>(context, nullptr);
        rtnrtest::answerAtOnce(*dialog);
    }
    void TearDown() override
    {
        dialog.reset();
        queue.reset();
        qunsetenv("VISTREL_RT_MASTER_HOST");
        RenderContextTest::TearDown();
    }

    // Asks for the clusters and waits for the answer to be shown. A marker item put in first
    // goes only when the dialog rebuilds the list from the answer: the list's length alone can
    // match the answer's before the answer arrives (a loaded machine answers late).
    void refresh()
    {
        dialog->clusterList()->addItem(kMarker);
        const int before = queue->count(QueueMessage::ClusterListRequest);
        dialog->sendSlaveClusterRequest();
        ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::ClusterListRequest) > before; }));
        ASSERT_TRUE(waitUntil([&] {
            return dialog->clusterList()->findItems(kMarker, Qt::MatchExactly).isEmpty() &&
                   dialog->clusterList()->count() == queue->clusters.size() &&
                   (!queue->clusters.isEmpty() || !dialog->statusText().isEmpty());
        }));
    }
    static inline const QString kMarker = QStringLiteral("stale");

    // Hands the dialog one of the queue's messages as its link would.
    void deliver(int type, const QVariantMap& values = {})
    {
        XMLPacket packet(type);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            packet[it.key()] = it.value();
        dialog->xmlPacket(dialog->queueConnection(), &packet);
    }
    // Every packet the dialog sent so far has reached the queue: the link keeps their order.
    void flush()
    {
        const int before = queue->count(QueueMessage::ClusterListRequest);
        dialog->sendSlaveClusterRequest();
        ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::ClusterListRequest) > before; }));
    }

    QStringList itemTexts() const
    {
        QStringList texts;
        for (int i = 0; i < dialog->clusterList()->count(); ++i)
            texts << dialog->clusterList()->item(i)->text();
        return texts;
    }

    bool idle() const
    {
        return !dialog->isSessionRunning() && !dialog->master() && !dialog->facade() &&
               dialog->sessionButton()->text() == QStringLiteral("Start Session") &&
               dialog->sessionButton()->isEnabled() && !dialog->diagnosticsButton()->isEnabled();
    }

    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
    std::unique_ptr<ScriptedQueue> queue;
    std::unique_ptr<VRealtimeNetworkDialog> dialog;
};

TEST_F(RealtimeNetworkDialogTest, StartsIdleWithTheDefaultPortAndNothingToPress)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Realtime Network Rendering"));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(dialog->port(), 33331);
    EXPECT_EQ(dialog->portField()->text(), QStringLiteral("33331"));
    EXPECT_FALSE(dialog->sessionButton()->isEnabled());
    EXPECT_EQ(dialog->sessionButton()->text(), QStringLiteral("Start Session"));
    EXPECT_FALSE(dialog->diagnosticsButton()->isEnabled());
}

TEST_F(RealtimeNetworkDialogTest, TheClusterListShowsEachClusterWithItsCores)
{
    const QString configure =
        QStringLiteral("No clusters returned, please make sure to configure the clusters in the Queue");
    struct Case {
        const char* name;
        QStringList clusters;
        QStringList cores;
        QStringList items;
        QString status;
    };
    const Case cases[] = {
        {"one cluster", {"Main"}, {"12"}, {"Main (12 cores)"}, QString()},
        {"two clusters", {"Main", "Side"}, {"12", "4"}, {"Main (12 cores)", "Side (4 cores)"}, QString()},
        {"no clusters", {}, {}, {}, configure},
        {"cores list too short", {"Main", "Side"}, {"12"}, {"Main (12 cores)", "Side (? cores)"}, QString()},
        {"cores list missing", {"Main"}, {}, {"Main (? cores)"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue->clusters = c.clusters;
        queue->clusterCores = c.cores;
        refresh();
        EXPECT_EQ(itemTexts(), c.items);
        for (int i = 0; i < dialog->clusterList()->count(); ++i)
            EXPECT_EQ(dialog->clusterList()->item(i)->data(Qt::UserRole).toString(), c.clusters.at(i));
        if (!c.status.isEmpty()) {
            EXPECT_EQ(dialog->statusText(), c.status);
        }
    }
    // One login for all: the link is kept between requests.
    EXPECT_EQ(queue->count(QueueMessage::Login), 1);
}

TEST_F(RealtimeNetworkDialogTest, SelectingAClusterEnablesTheSessionButton)
{
    refresh();
    EXPECT_FALSE(dialog->sessionButton()->isEnabled());
    dialog->clusterList()->setCurrentRow(0);
    EXPECT_TRUE(dialog->sessionButton()->isEnabled());
}

TEST_F(RealtimeNetworkDialogTest, StartingWithoutAClusterAsksForOneAndSendsNothing)
{
    refresh();
    dialog->onRTSessionButton();
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("information: Select a cluster: Please select a cluster")});
    flush();
    EXPECT_EQ(queue->count(QueueMessage::SubmitJobs), 0);
    EXPECT_TRUE(QDir(scratch.path()).entryList({"*.bip"}, QDir::Files).isEmpty());
    EXPECT_TRUE(idle());
}

TEST_F(RealtimeNetworkDialogTest, ASceneTheRenderApiDidNotWriteSendsNoJob)
{
    refresh();
    dialog->clusterList()->setCurrentRow(0);
    dialog->onRTSessionButton();
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Could not write the session scene"));
    flush();
    EXPECT_EQ(queue->count(QueueMessage::SubmitJobs), 0);
    EXPECT_TRUE(dialog->sessionButton()->isEnabled());
}

TEST_F(RealtimeNetworkDialogTest, TheQueuesEndAndErrorMessagesWhileIdleLeaveItIdle)
{
    refresh();
    deliver(QueueMessage::SessionStopped);
    EXPECT_TRUE(idle());
    deliver(QueueMessage::SessionFailed, {{QueueMessage::Key::Error, QStringLiteral("x")}});
    EXPECT_TRUE(idle());
    EXPECT_EQ(dialog->statusText(), QStringLiteral("An error occured: x"));
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(RealtimeNetworkDialogTest, TheMasterListensOnThePortOfTheFieldAndGivesItsAddress)
{
    // A port held for the master, typed into the field.
    const ReservedPort held;
    const int port = rtnrtest::typeHeldPort(*dialog, held);
    ASSERT_GT(port, 0);
    ASSERT_EQ(dialog->port(), port);

    refresh();
    queue->send(QueueMessage::SessionStart);
    ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::SessionMasterAddress) == 1; }));
    const rtnrtest::Received address = queue->of(QueueMessage::SessionMasterAddress).front();
    EXPECT_EQ(address.values.value(QueueMessage::Key::Host).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(address.values.value(QueueMessage::Key::Port).toInt(), port);
    ASSERT_NE(dialog->master(), nullptr);
    EXPECT_EQ(dialog->master()->serverPort(), port);
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Realtime Network Rendering slaves connecting"));
}

// The queue answers the session's end with "stopped", as the queue program does: the reason
// stays on show after it.
TEST_F(RealtimeNetworkDialogTest, APortInUseEndsTheSessionInsteadOfSendingAnAddress)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    dialog->portField()->setText(QString::number(holder.serverPort()));
    emit dialog->portField()->editingFinished();
    queue->onPacket = [this](const rtnrtest::Received& packet) {
        if (packet.type == QueueMessage::SessionEnd)
            queue->send(QueueMessage::SessionStopped);
    };

    refresh();
    queue->send(QueueMessage::SessionStart);
    ASSERT_TRUE(waitUntil([&] { return queue->count(QueueMessage::SessionEnd) == 1; }));
    // The queue's "stopped" went out before its answer to this request: once the list is back,
    // the dialog has taken it.
    dialog->clusterList()->clear();
    dialog->sendSlaveClusterRequest();
    ASSERT_TRUE(waitUntil([&] { return dialog->clusterList()->count() > 0; }));
    EXPECT_EQ(queue->count(QueueMessage::SessionMasterAddress), 0);
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Unable to listen to port %1").arg(holder.serverPort()));
    EXPECT_TRUE(idle());
}

TEST_F(RealtimeNetworkDialogTest, TheQueueLinkDroppingResetsTheDialog)
{
    refresh();
    queue->send(QueueMessage::SessionStart);
    ASSERT_TRUE(waitUntil([&] { return dialog->master() != nullptr; }));
    queue->dropClient();
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == QStringLiteral("Disconnected from Queue"); }));
    EXPECT_TRUE(idle());
}

TEST_F(RealtimeNetworkDialogTest, WithoutAQueueTheClusterRequestClosesTheDialog)
{
    queue.reset();
    qputenv(QueueMessage::ServerPathVariable, scratch.filePath(QStringLiteral("nobody")).toUtf8());
    dialog->show();
    // The connection dialog stays with its failure until the user closes it.
    rtnrtest::FailureCloser user;
    dialog->sendSlaveClusterRequest();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->queueConnection(), nullptr);
    qunsetenv(QueueMessage::ServerPathVariable);
}

} // namespace

// The diagnostics open beside the session dialog, not over its status and buttons.
TEST_F(RealtimeNetworkDialogTest, TheDiagnosticsOpenBesideTheDialog)
{
    dialog->resize(dialog->minimumSizeHint());
    dialog->move(0, 0);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    VRealtimeNetworkDiagnosticsDialog* diagnostics = dialog->diagnostics();
    ASSERT_NE(diagnostics, nullptr);
    const QRect room = dialog->screen()->availableGeometry();
    ASSERT_GE(room.width(), dialog->frameGeometry().width() + diagnostics->sizeHint().width() + 16)
        << "the screen has room for both side by side";
    dialog->diagnosticsButton()->setEnabled(true);
    dialog->diagnosticsButton()->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(diagnostics));
    EXPECT_FALSE(diagnostics->frameGeometry().intersects(dialog->frameGeometry()))
        << "diagnostics at " << diagnostics->frameGeometry().x() << "," << diagnostics->frameGeometry().y()
        << ", the dialog " << dialog->frameGeometry().width() << " wide";
    EXPECT_TRUE(room.contains(diagnostics->frameGeometry()));
    diagnostics->close();
}
