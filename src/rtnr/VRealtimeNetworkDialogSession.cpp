// Starting and ending a session: the session scene, the job sent to the queue, the master and
// the network render API.
#include "VRealtimeNetworkDialog.h"

#include "LocalConnection.h"
#include "QueueJob.h"
#include "QueueMessages.h"
#include "RTNetwork.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLocalAddress.h"
#include "VOutputNaming.h"
#include "VPromptService.h"
#include "VQueueProgressDialog.h"
#include "VRealtimeNetworkDiagnosticsDialog.h"
#include "VRenderContext.h"
#include "XMLPacket.h"
#include "tvkRT_network_api.h"
#include "tvkScene_manager.h"

#include "render_api/types/tvkRT_api.h"
#include "render_api/types/tvkRT_settings.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVariantList>
#include <QtDebug>

namespace
{

// The wait between two looks at the render thread's progress: the scene write is noticed as
// finished at most about this long after it ends.
constexpr int kSceneWritePollMs = 200;

} // namespace

// One button serves both ways, and sessionRunning alone decides which. Starting goes through
// scene, then job; the master itself is made later, by startMaster, and the button's caption
// changes only when onSlavesInitialized runs.
void VRealtimeNetworkDialog::onRTSessionButton()
{
    if (sessionRunning) {
        // The queue is told first, while the session still exists here. A queue that cannot be
        // reached does not hold up the local end.
        if (connectToQueue())
            sendToQueue(queue, QueueMessage::SessionEnd);
        stopSession();
        return;
    }
    // Must come before stopSession, which ends by showing failureText: otherwise the last
    // session's failure would stay on show for the new one.
    failureText.clear();
    // A session that never got as far as running can still have left a master, a network API or a
    // scene file behind; this clears them before a new start.
    stopSession();
    const QList<QListWidgetItem*> selected = clusters->selectedItems();
    if (selected.size() != 1) {
        qDebug() << "More than 1 cluster selected";
        VPromptService::current().showMessage(
            {VPromptService::Severity::Information, tr("Select a cluster"), tr("Please select a cluster")},
            this);
        return;
    }
    const QString cluster = selected.first()->data(Qt::UserRole).toString();
    qDebug().noquote() << cluster;
    // A job for a scene that was not written would leave the slaves nothing to load.
    if (!generateSessionScene()) {
        // stopSession also deletes a scene file that was only partly written. It overwrites the
        // status line, so the message has to be set after it.
        stopSession();
        setStatus(tr("Could not write the session scene"));
        return;
    }
    if (!submitSessionJob(cluster)) {
        forgetQueue();
        stopSession();
    }
}

// Returns true only when the packet was sent. The job names the scene by sessionScenePath, so
// generateSessionScene must have succeeded first.
bool VRealtimeNetworkDialog::submitSessionJob(const QString& cluster)
{
    VRenderContext* render = context ? context->renderContext() : nullptr;
    QueueJobExtended job;
    job.file = sessionScenePath;
    job.textures = render ? render->currentTextureFiles(true) : QStringList();
    job.textures.removeDuplicates();
    job.typeFlags = 0;
    job.totalFrames = 0;
    // Gives "5.0.80".
    job.version = QStringLiteral("%1.%2.%3").arg(5).arg(0).arg(80);
    job.targeted = true;
    job.target = cluster;

    registerQueueJobMetaTypes();
    auto* packet = new XMLPacket(QueueMessage::SubmitJobs);
    (*packet)[QueueMessage::Key::Jobs] = QVariantList{QVariant::fromValue(job)};
    (*packet)[QueueMessage::Key::ExtendedJob] = true;
    // The packet belongs to this method until sendPacket takes it, so the early return has to
    // delete it.
    if (!connectToQueue()) {
        delete packet;
        return false;
    }
    // A user who closes the sending dialog has it dispose of the connection.
    VQueueProgressDialog sending(queue, queueProgram(), this);
    prepare(sending);
    if (!sending.sendPacket(packet))
        return false;
    // No second job can be submitted by a click while the slaves are being started; stopSession
    // enables the button again.
    session->setEnabled(false);
    return true;
}

// Success takes three things: save_scene accepted the request, the render API reports the scene as
// written once it is idle, and the file is on disk. It fails early without a configuration, a
// scene manager or an output name.
bool VRealtimeNetworkDialog::generateSessionScene()
{
    const VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    tvkScene_manager* scenes = context ? context->sceneManager() : nullptr;
    const QString name = nextOutputFileName(true);
    if (!configuration || !scenes || name.isEmpty())
        return false;
    // The path is kept before the write begins, so that stopSession can remove the file even when
    // the write fails halfway.
    sessionScenePath = QDir(configuration->sceneFolder).absoluteFilePath(name + QStringLiteral(".bip"));
    if (!scenes->save_scene(sessionScenePath.toUtf8().constData()))
        return false;
    waitForSceneWrite();
    return sceneWritten() && QFileInfo::exists(sessionScenePath);
}

// Blocks the caller, though not the event loop, until the render context is no longer busy. The
// context is used unchecked: generateSessionScene has already made sure that it is there. Without
// a render context the loop is skipped.
void VRealtimeNetworkDialog::waitForSceneWrite()
{
    VRenderContext* render = context->renderContext();
    QProgressDialog progress(tr("Generating scene"), QString(), 0, 100, this,
                             Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    progress.setWindowTitle(QStringLiteral("Vistrel 5"));
    progress.setCancelButton(nullptr);
    progress.setValue(0);
    int percent = 0;
    QString mode;
    // The render thread writes the file; the window stays drawn but takes no input meanwhile.
    while (render && render->busyProgress(&percent, &mode)) {
        progress.setValue(percent);
        progress.setLabelText(mode);
        QEventLoop wait;
        QTimer::singleShot(kSceneWritePollMs, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    progress.setValue(100);
    progress.close();
}

// False while the API is busy, when it cannot answer the query, or when the flag it returns is
// zero. This is why it is asked only after waitForSceneWrite.
bool VRealtimeNetworkDialog::sceneWritten() const
{
    VRenderContext* render = context->renderContext();
    tvkRT_api* api = render ? render->currentApi() : nullptr;
    tvkRT_settings settings{};
    return api && !api->is_busy() && api->get_settings(&settings, RTSET_EXTRA, RTX_SCENE_WRITTEN) &&
           settings.extra.b != 0;
}

void VRealtimeNetworkDialog::startMaster(LocalConnection* connection)
{
    setStatus(tr("Realtime Network Rendering slaves connecting"));
    // A master left from before is cut off from this dialog first, so that its late signals cannot
    // end or start the new session. The pointer is replaced just below.
    if (network) {
        disconnect(network, nullptr, this, nullptr);
        network->deleteLater();
    }
    network = new RTNetwork;
    if (!network->privateListen(portValue)) {
        // Slaves sent to a port nobody listens on would leave the session hanging.
        const int refused = portValue;
        sendToQueue(connection, QueueMessage::SessionEnd);
        stopSession();
        // The queue's answer (the session stopped) leaves this on show.
        showFailure(tr("Unable to listen to port %1").arg(refused));
        return;
    }
    connect(network, &RTNetwork::slavesInitialized, this, &VRealtimeNetworkDialog::onSlavesInitialized);
    connect(network, &RTNetwork::sessionAborted, this, &VRealtimeNetworkDialog::onSessionAborted);
    connect(network, &RTNetwork::slaveRefused, this, &VRealtimeNetworkDialog::onSlaveRefused);
    // Sent only once the port is open, so slaves given this address find a listener. The secret's
    // raw bytes travel as hexadecimal text, two characters a byte: 0x0F becomes "0f".
    auto* answer = new XMLPacket(QueueMessage::SessionMasterAddress);
    (*answer)[QueueMessage::Key::Host] = localIPv4Address();
    (*answer)[QueueMessage::Key::Port] = portValue;
    // The queue hands it to the slaves it starts; nobody else can join the session.
    (*answer)[QueueMessage::Key::Secret] = QString::fromLatin1(network->sessionSecret().toHex());
    if (connection)
        connection->sendXMLPacket(answer);
    else
        delete answer;
}

// Builds the network API over the current master, with the render context's local API beside it,
// and starts its session with the scene path. The render context does not get it here: that waits
// for onSlavesInitialized.
void VRealtimeNetworkDialog::createNetworkApi()
{
    if (!network) {
        qWarning() << "Session loading announced without a session master";
        return;
    }
    VRenderContext* render = context ? context->renderContext() : nullptr;
    delete networkApi;
    networkApi = new tvkRT_network_api(network, render ? render->localApi() : nullptr);
    // startRecord.scene_path points into these bytes. They are a member because a local array
    // would be gone when the method returns, leaving the record with a dangling pointer. Changing
    // startupScene later makes the pointer stale too.
    startupScene = sessionScenePath.toUtf8();
    startRecord = tvkRT_init_parm{};
    startRecord.scene_path = startupScene.constData();
    networkApi->initSession(&startRecord, 0);
}

void VRealtimeNetworkDialog::onSlavesInitialized()
{
    // A repeated signal must not announce the same session twice.
    if (sessionRunning)
        return;
    sessionRunning = true;
    diagnosticsOpen->setEnabled(true);
    if (diagnosticsDialog)
        diagnosticsDialog->setMaster(network);
    // The scene file stays until the session ends: a slave that joins later loads it too.
    setStatus(tr("RT Session running"));
    session->setText(tr("Stop Session"));
    if (networkApi)
        emit networkRTSessionStarted(networkApi);
}

// The one way back to idle, used after a normal end, a failed start and before a new start. Each
// part is checked before it is taken down and its pointer is cleared, so a second call finds
// nothing left to delete.
void VRealtimeNetworkDialog::stopSession()
{
    diagnosticsOpen->setEnabled(false);
    if (diagnosticsDialog) {
        // The diagnostics window lets go of the master before the master is deleted.
        diagnosticsDialog->setMaster(nullptr);
        if (diagnosticsDialog->isVisible())
            diagnosticsDialog->close();
    }
    // The render context goes back to its own API before the network API is deleted.
    if (sessionRunning) {
        // Cleared before the signal, so a call back into stopSession from a handler does not
        // announce the end a second time.
        sessionRunning = false;
        emit networkRTSessionEnded();
    }
    if (network) {
        qDebug() << "Delete rt network";
        // This may run inside one of the master's own signals: it goes once control is back.
        disconnect(network, nullptr, this, nullptr);
        network->deleteLater();
        network = nullptr;
    }
    if (networkApi) {
        qDebug() << "Delete network rt api";
        // The network API was built on the master and is deleted at once, whereas deleteLater
        // keeps the master alive until control returns to the event loop. The API therefore never
        // outlives the master it refers to.
        delete networkApi;
        networkApi = nullptr;
    }
    removeSessionScene();
    session->setText(tr("Start Session"));
    session->setEnabled(true);
    refresh->setEnabled(true);
    // Empties the status line after a plain stop, as failureText is then empty; after a failure it
    // keeps the reason on show.
    setStatus(failureText);
}

// The path is forgotten even when the file could not be deleted; that is only logged, and no later
// call tries again.
void VRealtimeNetworkDialog::removeSessionScene()
{
    if (!sessionScenePath.isEmpty() && QFileInfo::exists(sessionScenePath) &&
        !QFile::remove(sessionScenePath))
        qDebug().noquote() << "Could not remove " + sessionScenePath + " after usage";
    sessionScenePath.clear();
}
