// The render dialog's queue and network pages and what the dialog asks of them. The pages are
// plain placeholders until the queue and network-queue windows are joined in; each request
// below is the one place that calls them.
#include "VRenderDialog.h"

#include "VPromptService.h"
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
