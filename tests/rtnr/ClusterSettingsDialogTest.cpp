// The cluster settings dialog: new cluster names checked before they are asked for, slaves
// added without repeats and kept sorted, saving and deleting only with a cluster chosen, data
// that does not fit ignored, and the notice clearing itself.
#include "VPromptService.h"
#include "VRTClusterSettingsDialog.h"
#include "VScriptedPromptService.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

// The scripted service logs a warning as "warning: title: text", so this is the whole log line and
// not just the message shown.
const QString IllegalText =
    QStringLiteral("warning: Error in cluster name: Illegal character entered, please don't use any of the "
                   "following characters: \" \\ / \" '\" and whitespaces");

class ClusterSettingsDialogTest : public ::testing::Test
{
  protected:
    // Names in row order, so comparing the result also checks the sorting.
    QStringList texts(QListWidget* list) const
    {
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    }
    // The MAC values kept with the items under Qt::UserRole, in the same row order as the names.
    QList<QVariant> macs(QListWidget* list) const
    {
        QList<QVariant> result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->data(Qt::UserRole);
        return result;
    }

    // Order matters: members are built from top to bottom and destroyed in reverse. The guard
    // needs the service's address, and the dialog goes first while both still exist.
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
    VRTClusterSettingsDialog dialog;
};

TEST_F(ClusterSettingsDialogTest, NewClusterNamesAreCheckedBeforeTheyAreAskedFor)
{
    dialog.onClusterListReceived({"Main", "Side"});
    // createCluster names both the call that asks for a name and the signal that carries it, so
    // the spy has to pick the overload with the string.
    QSignalSpy created(&dialog, qOverload<const QString&>(&VRTClusterSettingsDialog::createCluster));
    struct Case {
        QString entered;
        QString warning; // empty: the name is asked for
    };
    const Case cases[] = {
        {"a b", IllegalText},
        {"a/b", IllegalText},
        {"a\\b", IllegalText},
        {"a\"b", IllegalText},
        {"a'b", IllegalText},
        {"a_b", QString()},
        {"", "warning: Error in cluster name: No cluster name was entered"},
        {"Main", "warning: Error in cluster name: Cluster already exists, please enter a unique name"},
        {"main", QString()},
        // Only the blank counts as whitespace here.
        {"a\tb", QString()},
    };
    // Log, spy and answer are set afresh for each name, so every case is judged alone. The answer
    // must be queued before createCluster() asks for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered.toStdString());
        prompts.log.clear();
        created.clear();
        prompts.texts.push_back(c.entered);
        dialog.createCluster();
        QStringList expectedLog{QStringLiteral("text: Enter Cluster name: Cluster name:")};
        if (!c.warning.isEmpty())
            expectedLog << c.warning;
        EXPECT_EQ(prompts.log, expectedLog);
        // An assertion rather than an expectation, because front() below needs a recorded signal.
        ASSERT_EQ(created.count(), c.warning.isEmpty() ? 1 : 0);
        if (c.warning.isEmpty()) {
            EXPECT_EQ(created.front().front().toString(), c.entered);
        }
    }
    // The box waits for the queue's new list.
    EXPECT_EQ(dialog.clusterBox()->count(), 2);
}

TEST_F(ClusterSettingsDialogTest, CancellingTheNameDoesNothing)
{
    QSignalSpy created(&dialog, qOverload<const QString&>(&VRTClusterSettingsDialog::createCluster));
    // nullopt stands for a cancelled prompt. It differs from an empty answer, which the test above
    // expects to bring a warning.
    prompts.texts.push_back(std::nullopt);
    dialog.createCluster();
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("text: Enter Cluster name: Cluster name:")});
    EXPECT_EQ(created.count(), 0);
}

TEST_F(ClusterSettingsDialogTest, AddedSlavesNeverRepeatAndStaySorted)
{
    dialog.onClusterListReceived({"Main"});
    // These details are taken because receiving the list has already made Main the current
    // cluster. They put delta in the cluster before anything is added.
    dialog.onClusterDetailsReceived("Main", {"delta"}, {QVariant(QByteArray("mac-d"))});
    dialog.onSlaveListReceived({"charlie", "alpha", "delta", "bravo"},
                               {QVariant(QByteArray("mac-c")), QVariant(QByteArray("mac-a")),
                                QVariant(QByteArray("mac-d")), QVariant(QByteArray("mac-b"))});
    QListWidget* available = dialog.availableSlavesList();
    // Nothing current: nothing added, though a slave is selected.
    available->setCurrentItem(nullptr);
    // Row 1 is alpha, as the available list keeps the order in which the slaves were received;
    // only the cluster's list is sorted.
    available->item(1)->setSelected(true);
    dialog.addSlaveToCluster();
    EXPECT_EQ(texts(dialog.clusterSlavesList()), QStringList{"delta"});

    available->setCurrentRow(0);
    // Rows 0 to 2 are charlie, alpha and delta. Delta is already in the cluster, so only two are
    // added, and they land sorted around it.
    for (int row : {0, 1, 2})
        available->item(row)->setSelected(true);
    dialog.addSlaveToCluster();
    EXPECT_EQ(texts(dialog.clusterSlavesList()), (QStringList{"alpha", "charlie", "delta"}));
    dialog.addSlaveToCluster();
    EXPECT_EQ(texts(dialog.clusterSlavesList()), (QStringList{"alpha", "charlie", "delta"}));
    // Each slave keeps its own MAC value, which is what saving sends.
    QSignalSpy saved(
        &dialog, qOverload<const QString&, const QList<QVariant>&>(&VRTClusterSettingsDialog::saveCluster));
    dialog.saveCluster();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.front().at(0).toString(), QStringLiteral("Main"));
    // Sorting has to move each MAC along with its name: charlie was added from the row before
    // alpha, yet mac-a is sent first. A value left at its old row would save the wrong slave.
    EXPECT_EQ(saved.front().at(1).value<QList<QVariant>>(),
              (QList<QVariant>{QByteArray("mac-a"), QByteArray("mac-c"), QByteArray("mac-d")}));

    // Row 1 of the sorted cluster list is charlie, so removal must take the selected item and
    // leave its neighbours.
    dialog.clusterSlavesList()->item(1)->setSelected(true);
    dialog.removeSlaveFromCluster();
    EXPECT_EQ(texts(dialog.clusterSlavesList()), (QStringList{"alpha", "delta"}));
}

TEST_F(ClusterSettingsDialogTest, SavingOrDeletingWithoutAClusterWarnsAndSendsNothing)
{
    QSignalSpy saved(
        &dialog, qOverload<const QString&, const QList<QVariant>&>(&VRTClusterSettingsDialog::saveCluster));
    QSignalSpy removed(&dialog, &VRTClusterSettingsDialog::removeCluster);
    // No list has been received yet, so the box has no cluster to choose. Saving and deleting must
    // each give the same warning, hence two equal entries in the log.
    dialog.saveCluster();
    dialog.deleteCluster();
    const QString warning = QStringLiteral("warning: Select a cluster: No cluster have been selected.");
    EXPECT_EQ(prompts.log, (QStringList{warning, warning}));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(removed.count(), 0);

    dialog.onClusterListReceived({"Main", "Side"});
    // Moves away from the first entry, so the signal has to carry the chosen name and not simply
    // the first one.
    dialog.clusterBox()->setCurrentIndex(1);
    dialog.deleteCluster();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.front().front().toString(), QStringLiteral("Side"));
}

TEST_F(ClusterSettingsDialogTest, ChoosingAClusterAsksForItsSlaves)
{
    // The spy must exist before the list arrives, because filling the box already chooses Main and
    // sends the first request.
    QSignalSpy asked(&dialog, &VRTClusterSettingsDialog::clusterDetailsRequest);
    dialog.onClusterListReceived({"Main", "Side"});
    dialog.onClusterDetailsReceived("Main", {"alpha"}, {QVariant(1)});
    dialog.clusterBox()->setCurrentIndex(1);
    // The slaves of Main must be gone as soon as Side is chosen, before any answer for Side.
    // Otherwise they would be shown, and could be saved, under the wrong cluster.
    EXPECT_TRUE(dialog.clusterSlavesList()->count() == 0);
    QStringList names;
    for (const QList<QVariant>& call : asked)
        names << call.front().toString();
    EXPECT_EQ(names, (QStringList{"Main", "Side"}));
    // An empty name asks for nothing.
    dialog.requestSlaveListForCluster(QString());
    EXPECT_EQ(asked.count(), 2);
}

TEST_F(ClusterSettingsDialogTest, DataThatDoesNotFitIsIgnoredWithAWarning)
{
    // The handler is a plain function pointer, so the lambda can capture nothing; a static list
    // can be used without capture. It outlives the test, hence the clear() for repeated runs.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg)
                warnings << message;
        });
    // These three calls fit and set the state that must survive. The full comparison of the
    // warnings below also shows that they caused none.
    dialog.onClusterListReceived({"Main", "Side"});
    dialog.onClusterDetailsReceived("Main", {"alpha"}, {QVariant(1)});
    dialog.onSlaveListReceived({"alpha", "bravo"}, {QVariant(1), QVariant(2)});

    // Three misfits in turn: details for a cluster that is not current, two names with one MAC,
    // and one name with none. Their warnings are expected in this order.
    dialog.onClusterDetailsReceived("Side", {"bravo"}, {QVariant(2)});
    dialog.onClusterDetailsReceived("Main", {"alpha", "bravo"}, {QVariant(1)});
    dialog.onSlaveListReceived({"charlie"}, {});
    // Put back before the checks, so that later messages reach the earlier handler again. Nothing
    // between the two installs may leave the test early.
    qInstallMessageHandler(previous);

    EXPECT_EQ(texts(dialog.clusterSlavesList()), QStringList{"alpha"});
    EXPECT_EQ(macs(dialog.clusterSlavesList()), QList<QVariant>{QVariant(1)});
    EXPECT_EQ(texts(dialog.availableSlavesList()), (QStringList{"alpha", "bravo"}));
    EXPECT_EQ(
        warnings,
        (QStringList{"Cluster details does not correspond to the currently selected cluster. Current: Main, "
                     "Received: Side",
                     "Cluster onClusterDetailsResponse: There's a mismatch between the number of slaves and "
                     "mac addresses: SlaveCount 2 MacCount 1",
                     "Cluster onSlaveListReceived: There's a mismatch between the number of slaves and mac "
                     "addresses: SlaveCount 1 MacCount 0"}));
}

TEST_F(ClusterSettingsDialogTest, TheNoticeShowsTheClusterAndClearsAfterThreeSeconds)
{
    dialog.onClusterSettingsMessage(QStringLiteral("Saved cluster"), QStringLiteral("Main"));
    EXPECT_EQ(dialog.messageLabel()->text(), QStringLiteral("Saved cluster Main"));
    EXPECT_TRUE(dialog.messageTimer().isActive());
    EXPECT_EQ(dialog.messageTimer().interval(), 3000);
    EXPECT_TRUE(dialog.messageTimer().isSingleShot());
    // Fires the timeout by name instead of waiting three seconds; it is a private signal of
    // QTimer, so a test cannot emit it directly. The assertion catches a call that did not go
    // through, which would leave the notice standing.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog.messageTimer(), "timeout"));
    EXPECT_TRUE(dialog.messageLabel()->text().isEmpty());
}

} // namespace
