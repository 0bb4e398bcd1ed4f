// The render dialog's queue and network pages and what the dialog asks of them. The pages are
// plain placeholders until the queue and network-queue windows are joined in; each request
// below is the one place that calls them.
#include "VRenderDialog.h"

#include "LocalConnection.h"
#include "VPromptService.h"
#include "VRenderMainTab.h"
#include "VSystemHelpers.h"
#include "VRenderQualityTab.h"

#include <QLabel>
#include <QVBoxLayout>

namespace
{

QWidget* placeholderPage(const QString& text)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(text, page));
    layout->addStretch();
    return page;
}

} // namespace

QWidget* VRenderDialog::createQueuePage()
{
    return placeholderPage(tr("The local render queue is not available."));
}

QWidget* VRenderDialog::createNetworkPage()
{
    return placeholderPage(tr("Network rendering is not available."));
}

void VRenderDialog::processQueue() {}

void VRenderDialog::queueJobAdded() {}

bool VRenderDialog::networkQueueInstalled() const
{
    return false;
}

void VRenderDialog::sendSelectedJobsToNetwork(bool addAndSendCurrent)
{
    (void)addAndSendCurrent;
}

void VRenderDialog::networkConnectionChanged() {}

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
