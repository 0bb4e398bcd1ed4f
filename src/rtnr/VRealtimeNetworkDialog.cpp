// The dialog, its link to the network queue program and the queue's messages.
#include "VRealtimeNetworkDialog.h"

#include "LocalConnection.h"
#include "QueueMessages.h"
#include "RTNetwork.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VIntegerEdit.h"
#include "VLocalAddress.h"
#include "VPromptService.h"
#include "VQueueProgram.h"
#include "VQueueProgressDialog.h"
#include "VRealtimeNetworkDiagnosticsDialog.h"
#include "XMLPacket.h"
#include "tvkRT_network_api.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QtDebug>

#include <algorithm>

// Builds the widgets and connects them; the queue is not contacted here. The port field is limited
// to 0 to 65535 and is given portValue to work on. The diagnostics dialog gets this dialog's
// parent as its own, so it is a sibling window and not a child.
VRealtimeNetworkDialog::VRealtimeNetworkDialog(VContext* appContext, QWidget* parent)
    : QDialog(parent, Qt::Tool), context(appContext), status(new QLabel(this)),
      clusters(new QListWidget(this)), session(new QPushButton(tr("Start Session"), this)),
      refresh(new QPushButton(tr("Refresh"), this)), portEdit(new VIntegerEdit(this, 0, 65535, &portValue)),
      diagnosticsOpen(new QPushButton(tr("Enable diagnostics"), this)),
      diagnosticsDialog(new VRealtimeNetworkDiagnosticsDialog(parent))
{
    setWindowTitle(tr("Realtime Network Rendering"));
    // Names the real-input tests find the fields by.
    clusters->setObjectName(QStringLiteral("NetworkClusters"));
    portEdit->setObjectName(QStringLiteral("NetworkPort"));
    status->setWordWrap(true);
    // There is nothing to start a session on until a cluster is selected; onItemSelectionChanged
    // enables the button.
    session->setEnabled(false);
    diagnosticsOpen->setEnabled(false);

    auto* layout = new QGridLayout(this);
    layout->setColumnStretch(0, 1);
    layout->addWidget(new QLabel(tr("Network Clusters:"), this), 0, 0, 1, 2);
    layout->addWidget(refresh, 0, 2);
    layout->addWidget(clusters, 1, 0, 2, 3);
    layout->addWidget(new QLabel(tr("Port:"), this), 3, 0);
    layout->addWidget(portEdit, 3, 1);
    layout->addWidget(session, 3, 2);
    layout->addWidget(status, 4, 0, 2, 3);
    layout->addWidget(diagnosticsOpen, 7, 0, 1, 3);

    connect(session, &QPushButton::clicked, this, &VRealtimeNetworkDialog::onRTSessionButton);
    connect(clusters, &QListWidget::itemSelectionChanged, this,
            &VRealtimeNetworkDialog::onItemSelectionChanged);
    connect(clusters, &QListWidget::itemDoubleClicked, this, &VRealtimeNetworkDialog::onItemDoubleClicked);
    connect(refresh, &QPushButton::clicked, this, &VRealtimeNetworkDialog::sendSlaveClusterRequest);
    connect(diagnosticsOpen, &QPushButton::clicked, this, &VRealtimeNetworkDialog::showDiagnostics);
    // The shared parent may destroy the diagnostics dialog first. Resetting the pointer keeps the
    // destructor from deleting it a second time and lets showDiagnostics notice that it is gone.
    connect(diagnosticsDialog, &QObject::destroyed, this, [this] { diagnosticsDialog = nullptr; });
}

VRealtimeNetworkDialog::~VRealtimeNetworkDialog()
{
    if (sessionRunning) {
        // Cleared before the signal, so a receiver that leads back into this dialog finds the
        // session already ended.
        sessionRunning = false;
        emit networkRTSessionEnded();
    }
    delete networkApi;
    delete queue;
    delete network;
    removeSessionScene();
    // Made over this dialog's parent, but it goes with this dialog.
    delete diagnosticsDialog;
}

QString VRealtimeNetworkDialog::statusText() const
{
    return status->text();
}

// Shows progress and remembers it in progressText. With the failure "X" on record,
// setStatus("Loading") displays "Loading" with "X" on the line below. Passing the failure text
// itself shows it once and leaves no progress remembered.
void VRealtimeNetworkDialog::setStatus(const QString& text)
{
    progressText = text == failureText ? QString() : text;
    // What went wrong in this session stays on show below the session's progress.
    if (failureText.isEmpty() || text == failureText)
        status->setText(text);
    else
        status->setText(text + QLatin1Char('\n') + failureText);
}

void VRealtimeNetworkDialog::showFailure(const QString& text)
{
    // Each distinct failure is kept once, one per line, so a repeated notice does not make the
    // label grow. The comparison is by whole lines, so it finds only texts without a line break of
    // their own.
    if (!failureText.split(QLatin1Char('\n')).contains(text))
        failureText = failureText.isEmpty() ? text : failureText + QLatin1Char('\n') + text;
    // Set on the label directly and not through setStatus, so progressText keeps the last progress
    // for onSlaveRefused to bring back.
    status->setText(failureText);
}

void VRealtimeNetworkDialog::onSlaveRefused(const QString& address)
{
    showFailure(
        tr("A slave at %1 was refused: it did not prove it knows this session's secret").arg(address));
    // A refused stranger does not end the session: its state stays on show above the notice.
    if (sessionRunning)
        setStatus(progressText);
}

// Both the context and its configuration may be null; the search then starts from an empty
// location.
QString VRealtimeNetworkDialog::queueProgram() const
{
    const VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    return VQueueProgram::findQueueExecutable(configuration ? configuration->networkQueueLocation
                                                            : QString());
}

// Lets an optional hook adjust the progress dialog before it begins to connect.
void VRealtimeNetworkDialog::prepare(VQueueProgressDialog& dialog) const
{
    if (queueDialogSetup)
        queueDialogSetup(dialog);
}

// Returns true with queue connected and its signals wired to this dialog, or false with queue
// null. A live connection is reused, so callers may call this before each request.
bool VRealtimeNetworkDialog::connectToQueue()
{
    if (queue && queue->state() == LocalSocket::Connected)
        return true;
    if (queue) {
        // The old connection is silenced first, so that its end can't reach disconnected() and
        // stop a session. deleteLater puts the deletion off until the event loop, in case this
        // call came from one of its own signals.
        disconnect(queue, nullptr, this, nullptr);
        queue->deleteLater();
        queue = nullptr;
    }
    // The connection dialog disposes of the connection when the login fails.
    VQueueProgressDialog progress(new LocalConnection, queueProgram(), this);
    prepare(progress);
    if (!progress.connectToQueue())
        return false;
    // Taken over only after a successful login; until then the member stays null.
    queue = progress.connection();
    connect(queue, &LocalConnection::disconnected, this, &VRealtimeNetworkDialog::disconnected);
    connect(queue, &LocalConnection::errorString, this, &VRealtimeNetworkDialog::errorString);
    connect(queue, &LocalConnection::xmlPacket, this, &VRealtimeNetworkDialog::xmlPacket);
    return true;
}

// Lets go of the connection without closing or deleting it. Its signals are cut first, so whatever
// happens to it later no longer changes this dialog.
void VRealtimeNetworkDialog::forgetQueue()
{
    if (queue)
        disconnect(queue, nullptr, this, nullptr);
    queue = nullptr;
}

// Sends a message that is its type alone, with no values, in the text body form that XMLPacket
// uses by default. A null connection sends nothing.
void VRealtimeNetworkDialog::sendToQueue(LocalConnection* connection, int type)
{
    if (connection)
        connection->sendXMLPacket(new XMLPacket(type));
}

void VRealtimeNetworkDialog::sendSlaveClusterRequest()
{
    // Without the queue there are no clusters to choose from, so the dialog closes instead of
    // staying open empty.
    if (!connectToQueue()) {
        close();
        return;
    }
    sendToQueue(queue, QueueMessage::ClusterListRequest);
}

void VRealtimeNetworkDialog::onItemSelectionChanged()
{
    session->setEnabled(true);
}

void VRealtimeNetworkDialog::onItemDoubleClicked(QListWidgetItem* item)
{
    // The clicked row is made current before the handler of the session button runs, so a double
    // click acts like selecting the cluster and pressing the button.
    if (item)
        clusters->setCurrentItem(item);
    onRTSessionButton();
}

// Handles the queue's messages by type. Where a case both stops the session and reports something,
// it stops first and writes the text last, so the report is what stays on show.
void VRealtimeNetworkDialog::xmlPacket(LocalConnection* connection, const XMLPacket* packet)
{
    using namespace QueueMessage;
    switch (packet->type()) {
    case SubmitJobsAnswer:
        if (packet->value(Key::Accepted).toBool()) {
            qDebug() << "Job add success";
            setStatus(tr("Sending job to slaves"));
        } else {
            qDebug() << "Job add failed";
            stopSession();
            setStatus(tr("Failed to start Realtime Network"));
        }
        break;
    case SessionStart:
        // The master is started with the connection the message came in on, not with the queue
        // member.
        startMaster(connection);
        break;
    case SessionLoading:
        setStatus(tr("Realtime Network Rendering loading scene"));
        createNetworkApi();
        session->setEnabled(true);
        // A message that arrives while a session is running must not relabel the button, which
        // then doesn't stand for starting one.
        if (!sessionRunning)
            session->setText(tr("Start Session"));
        break;
    case SessionStopped:
        stopSession();
        break;
    case SessionFailed: {
        const QString error = packet->value(Key::Error).toString();
        qDebug().noquote() << "An RT error occured: " + error;
        stopSession();
        // Recorded as a failure and not as progress, so later status texts are shown above it
        // instead of replacing it.
        showFailure(tr("An error occured: %1").arg(error));
        break;
    }
    case ClusterList:
        showClusters(packet);
        break;
    default:
        qDebug() << "Unknown packet received";
        break;
    }
}

// Rebuilds the list from two parallel lists. Names A and B with the single count 16 give "A (16
// cores)" and "B (? cores)".
void VRealtimeNetworkDialog::showClusters(const XMLPacket* packet)
{
    const QStringList names = packet->value(QueueMessage::Key::Clusters).toStringList();
    const QStringList cores = packet->value(QueueMessage::Key::ClusterCores).toStringList();
    qDebug().noquote() << QStringLiteral("RT cluster list received, with %1 clusters").arg(names.size());
    if (names.isEmpty())
        setStatus(tr("No clusters returned, please make sure to configure the clusters in the Queue"));
    clusters->clear();
    for (int i = 0; i < names.size(); ++i) {
        // The lists go by position; a count the queue left out shows as unknown.
        const QString count = i < cores.size() ? cores.at(i) : QStringLiteral("?");
        auto* item = new QListWidgetItem(tr("%1 (%2 cores)").arg(names.at(i), count), clusters);
        // The shown text includes the core count, so the bare name is kept beside it for code that
        // needs to name the cluster.
        item->setData(Qt::UserRole, names.at(i));
    }
}

void VRealtimeNetworkDialog::disconnected(LocalConnection* connection)
{
    Q_UNUSED(connection);
    // Losing the queue ends the session too; the status is set afterwards so that it gives the
    // reason.
    stopSession();
    setStatus(tr("Disconnected from Queue"));
}

void VRealtimeNetworkDialog::errorString(const QString& error)
{
    qWarning().noquote() << "VRealtimeNetworkDialog - An error occured on the local connection: " + error;
    stopSession();
    setStatus(tr("Unable to connect to the Network Queue."));
}

void VRealtimeNetworkDialog::onSessionAborted(const QString& cause)
{
    // Stopped before the message is shown, so the session does not run on while the user reads it.
    stopSession();
    VPromptService::current().showMessage(
        {VPromptService::Severity::Information, tr("Realtime Network Session Ended"), cause}, this);
}

void VRealtimeNetworkDialog::showDiagnostics()
{
    // The pointer is null once the shared parent has destroyed the window.
    if (!diagnosticsDialog) {
        qCritical() << "Diagnostics window not created";
        return;
    }
    // Opened, it stands beside this dialog rather than over its status and buttons.
    if (!diagnosticsDialog->isVisible()) {
        // Sized first, because the place is worked out from the window's size. A window already
        // open is only raised, so it stays where the user moved it.
        diagnosticsDialog->adjustSize();
        diagnosticsDialog->move(besideThis(diagnosticsDialog->frameGeometry().size()));
    }
    diagnosticsDialog->show();
    diagnosticsDialog->raise();
}

// Returns the top left corner for a window of the given size. QRect::right() is the last column
// inside, hence the + 1 throughout. On a screen 1920 wide, a dialog at 100 that is 300 wide puts a
// 500 wide window at 408, which ends at 908 and fits.
QPoint VRealtimeNetworkDialog::besideThis(QSize size) const
{
    constexpr int kGap = 8;
    const QRect own = frameGeometry();
    const QScreen* shown = screen();
    // Without a screen, an area three times this dialog's size from its own corner stands in for
    // one.
    const QRect room = shown ? shown->availableGeometry() : QRect(own.topLeft(), own.size() * 3);
    // Right of this dialog where the screen has room, else left of it, else at the side with
    // more room, kept on the screen.
    int x = own.right() + 1 + kGap;
    if (x + size.width() > room.right() + 1) {
        // For a dialog at 1500 that is 300 wide, the right side would start at 1808 and end at
        // 2308, past 1920. The left side gives 1500 - 8 - 500 = 992, which fits.
        const int left = own.left() - kGap - size.width();
        x = left >= room.left()
                ? left
                : (room.right() - own.right() >= own.left() - room.left() ? room.right() + 1 - size.width()
                                                                          : room.left());
    }
    // Level with this dialog's top, moved up if the window would reach below the screen.
    // std::clamp needs its upper bound not to be less than the lower; std::max ensures that when
    // the window is taller than the screen, which then puts it at the top edge.
    const int y = std::clamp(own.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    // The same guard for the width: a window wider than the screen starts at the left edge.
    return {std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width())), y};
}
