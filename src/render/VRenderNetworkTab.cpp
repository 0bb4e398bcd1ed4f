/*
 * Keeps a status line and two buttons in step with whether the queue program's file exists and
 * whether a connection is up. The shared state is `link`: openQueue() fills it through a progress
 * dialog and announces a different connection with newConnection(), while setConnection() lets the
 * owner replace or clear it. findQueue() stores a hand-picked path in the configuration, which the
 * next lookup then receives. refreshStatus() turns both facts into text and button states, and
 * runs again at each show.
 */
#include "VRenderNetworkTab.h"

#include "LocalConnection.h"
#include "VConfigurationContext.h"
#include "VPromptService.h"
#include "VQueueProgram.h"
#include "VQueueProgressDialog.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VRenderNetworkTab::VRenderNetworkTab(VConfigurationContext* configuration, QWidget* parent)
    : QWidget(parent), configuration(configuration), status(new QLabel(this)),
      openQueueButton(new QPushButton(tr("Open network queue"), this)),
      findQueueButton(new QPushButton(tr("Set Network Queue Location"), this))
{
    auto* group = new QGroupBox(tr("Network Rendering"), this);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(status);
    inner->addWidget(openQueueButton, 0, Qt::AlignLeft);
    inner->addWidget(findQueueButton, 0, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    connect(openQueueButton, &QPushButton::clicked, this, &VRenderNetworkTab::openQueue);
    connect(findQueueButton, &QPushButton::clicked, this, &VRenderNetworkTab::findQueue);
}

QString VRenderNetworkTab::findQueueExecutable() const
{
    // Without a configuration the lookup is given an empty location.
    return VQueueProgram::findQueueExecutable(configuration ? configuration->networkQueueLocation
                                                            : QString());
}

bool VRenderNetworkTab::isQueueInstalled() const
{
    const QString path = findQueueExecutable();
    // A path alone is not enough: if the file is gone, the page offers the locate button again.
    return !path.isEmpty() && QFileInfo::exists(path);
}

void VRenderNetworkTab::setConnection(LocalConnection* conn)
{
    // Only the pointer is swapped; the previous connection is not deleted here. A non-null
    // connection leaves the text as it is until the next refresh.
    link = conn;
    if (!conn)
        refreshStatus();
}

void VRenderNetworkTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshStatus();
}

void VRenderNetworkTab::refreshStatus()
{
    const bool installed = isQueueInstalled();
    openQueueButton->setVisible(installed);
    findQueueButton->setVisible(!installed);
    if (!installed) {
        status->setText(tr("Status: Not Found"));
        return;
    }
    // Holding a connection object does not count as connected; its socket state decides.
    const bool connected = link && link->state() == LocalSocket::Connected;
    openQueueButton->setEnabled(!connected);
    status->setText(connected ? tr("Status: Connected") : tr("Status: Installed"));
}

void VRenderNetworkTab::openQueue()
{
    // Remembered so that newConnection() goes out only for a connection the owner has not been
    // given: if the dialog comes back with the same pointer, nothing is emitted.
    LocalConnection* held = link;
    if (!link)
        link = new LocalConnection;
    VQueueProgressDialog dialog(link, findQueueExecutable(), this);
    if (dialogSetup)
        dialogSetup(&dialog);
    if (dialog.connectToQueue()) {
        // Read back from the dialog, not assumed to be the one passed in.
        link = dialog.connection();
        openQueueButton->setEnabled(false);
        status->setText(tr("Status: Connected"));
        if (link != held)
            emit newConnection(link);
        return;
    }
    // Rejecting the dialog already scheduled its connection for deletion.
    link = nullptr;
}

void VRenderNetworkTab::findQueue()
{
    const QString chosen = VPromptService::openFileName(this, tr("Find Vistrel Network Queue"),
                                                        QStringLiteral("."), tr("All files (*.*)"));
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    const QFileInfo info(chosen);
    // Only the name is compared: "MyQueue.bin" passes because case is ignored, "notes.txt" gets
    // the warning.
    if (info.baseName() == QLatin1String("vistrel_network_queue") ||
        info.fileName().contains(QLatin1String("queue"), Qt::CaseInsensitive)) {
        if (configuration) {
            configuration->set(&VConfigurationContext::networkQueueLocation, chosen);
            configuration->save();
        }
    } else {
        VPromptService::warning(tr("Please select the network rendering queue program."), this,
                                tr("Error in filename"));
    }
    // Also reached after the warning. With a program found, the refresh swaps the locate button
    // for the open button; otherwise the page already shows the right state.
    if (isQueueInstalled())
        refreshStatus();
}
