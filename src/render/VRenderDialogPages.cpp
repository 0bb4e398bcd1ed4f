// The render dialog's queue and network pages and what the dialog asks of them: the local queue
// is processed and re-read from here, and jobs go to the network queue program over its link.
#include "VRenderDialog.h"

#include "LocalConnection.h"
#include "QueueJob.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPromptService.h"
#include "VQueueProgressDialog.h"
#include "VRenderMainTab.h"
#include "VRenderNetworkTab.h"
#include "VRenderQualityTab.h"
#include "VRenderQueueContextServices.h"
#include "VRenderQueueTab.h"
#include "VSystemHelpers.h"
#include "XMLPacket.h"

#include <QVariantList>

#include <memory>

VRenderQueueTab* VRenderDialog::createQueuePage()
{
    auto* page = new VRenderQueueTab(std::make_unique<VRenderQueueContextServices>(context));
    connect(page, &VRenderQueueTab::addJob, this, &VRenderDialog::addToQueue);
    connect(page, &VRenderQueueTab::addNetworkJob, this, [this] { addNetworkJob(false); });
    return page;
}

VRenderNetworkTab* VRenderDialog::createNetworkPage()
{
    auto* page = new VRenderNetworkTab(context->configuration());
    connect(page, &VRenderNetworkTab::newConnection, this, &VRenderDialog::onNewConnection);
    return page;
}

void VRenderDialog::processQueue()
{
    queueTab->processAction();
}

void VRenderDialog::queueJobAdded()
{
    queueTab->updateList(true);
}

bool VRenderDialog::networkQueueInstalled() const
{
    return networkTab && networkTab->isQueueInstalled();
}

// A link to the network queue program that is up, made (and the program started) when needed;
// null when the program refused or could not be reached. The progress dialog disposes of the
// links it gave up.
LocalConnection* VRenderDialog::queueLink()
{
    if (connection && connection->state() == LocalSocket::Connected)
        return connection;
    VQueueProgressDialog progress(new LocalConnection, networkTab->findQueueExecutable(), this);
    if (!progress.connectToQueue()) {
        networkTab->setConnection(nullptr);
        return nullptr;
    }
    LocalConnection* made = progress.connection();
    if (connection != made)
        delete connection;
    connection = made;
    connect(made, &LocalConnection::disconnected, this, &VRenderDialog::onTrayDisconnected,
            Qt::UniqueConnection);
    networkTab->setConnection(made);
    return made;
}

void VRenderDialog::sendSelectedJobsToNetwork(bool addAndSendCurrent)
{
    LocalConnection* link = queueLink();
    if (!link)
        return;
    if (addAndSendCurrent) {
        if (!addToQueue())
            return;
        queueTab->selectLastJob();
    }
    const QList<QueueJobExtended> jobs = queueTab->buildNetworkJobs();
    if (jobs.isEmpty())
        return;
    registerQueueJobMetaTypes();
    QVariantList wrapped;
    for (const QueueJobExtended& job : jobs)
        wrapped << QVariant::fromValue(job);
    auto* packet = new XMLPacket(27);
    (*packet)[QStringLiteral("jobs")] = wrapped;
    (*packet)[QStringLiteral("extendedJob")] = true;
    VQueueProgressDialog sending(link, networkTab->findQueueExecutable(), this);
    if (!sending.sendPacket(packet))
        return;
    queueTab->removeSelected();
    queueTab->updateList(false);
}

void VRenderDialog::networkConnectionChanged()
{
    const bool connected = connection && connection->state() == LocalSocket::Connected;
    queueTab->setSendToNetworkEnabled(connected || networkQueueInstalled());
    networkTab->setConnection(connection);
}

void VRenderDialog::onNewConnection(LocalConnection* conn)
{
    if (connection != conn)
        delete connection;
    connection = conn;
    if (!conn)
        return;
    connect(conn, &LocalConnection::disconnected, this, &VRenderDialog::onTrayDisconnected,
            Qt::UniqueConnection);
    mainTab->setNetworkAvailable(true);
    networkConnectionChanged();
}

void VRenderDialog::onTrayDisconnected(LocalConnection* conn)
{
    (void)conn;
    showTrayMessage(tr("Vistrel"), tr("Network Queue went offline"), QSystemTrayIcon::Information, 10000);
    // The signal may come from inside the connection: it goes once control is back.
    if (connection)
        connection->deleteLater();
    connection = nullptr;
    networkConnectionChanged();
}

void VRenderDialog::addNetworkJob(bool addAndSendCurrent)
{
    if (qualityTab->isMaximumTime()) {
        VPromptService::warning(tr("Maximum time quality setting cannot be used with network rendering.\n"
                                   "Please select another quality mode."),
                                this, tr("Vistrel 5"));
        return;
    }
    sendSelectedJobsToNetwork(addAndSendCurrent);
}
