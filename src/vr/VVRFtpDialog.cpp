/*
 * Builds the window for either a deployment or a settings test, then lets the uploader's signals
 * drive it. Status and progress reports only change the label and the bar, while a missing folder,
 * or an upload error outside a test, ends the dialog with reject(). A finished transfer swaps
 * Cancel for OK, or accepts at once when unattended. Widgets a test does not create stay null, so
 * slots shared by both modes check them first.
 */
#include "VVRFtpDialog.h"

#include "VPromptService.h"
#include "VTextFormat.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The uploader gets a pointer to the member copy, not to the caller's settings. ftpValues is
// declared before uploader, so it is constructed first and destroyed last; swapping the two
// declarations would break that.
VVRFtpDialog::VVRFtpDialog(const VVRSettings* vrSettings, const VVRFtpSettings& ftpSettings, bool test,
                           bool alone, QWidget* parent)
    : QDialog(parent), testOnly(test), unattended(alone), ftpValues(ftpSettings),
      uploader(vrSettings, &ftpValues, test)
{
    setWindowTitle(testOnly ? tr("Testing FTP settings") : tr("VR FTP Deployment"));
    auto* layout = new QVBoxLayout(this);
    if (!testOnly) {
        progressBar = new QProgressBar;
        progressBar->setRange(0, 100);
        progressBar->hide();
        layout->addWidget(progressBar);
    }
    statusLabel = new QLabel;
    layout->addWidget(statusLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    if (!testOnly) {
        cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // In a deployment OK stays hidden until onTransferComplete, so Cancel is the only button
        // while files are moving. A test has OK from the start.
        okButton->hide();
    }
    layout->addWidget(buttons);

    connect(&uploader, &VVRFtpUploader::statusUpdate, this, &VVRFtpDialog::onStatusUpdate);
    connect(&uploader, &VVRFtpUploader::uploadError, this, &VVRFtpDialog::onUploadError);
    connect(&uploader, &VVRFtpUploader::onProgress, this, &VVRFtpDialog::onProgress);
    connect(&uploader, &VVRFtpUploader::onTransferComplete, this, &VVRFtpDialog::onTransferComplete);
    // Started last, so that a report sent from within start() finds its slot connected and the
    // widgets built.
    uploader.start();
}

void VVRFtpDialog::onStatusUpdate(VVRFtpUploader::VRFtpState state)
{
    switch (state) {
    case VVRFtpUploader::DataDirMissing:
        if (!unattended)
            VPromptService::critical(tr("Could not find data directory at %1!\n\nAborting deployment..")
                                         .arg(uploader.localDir().absolutePath()),
                                     parentWidget(), tr("Error"));
        // Rejecting a dialog that is not yet running does not stop a later exec(), so the flag
        // tells the caller about a failure during construction.
        valid = false;
        reject();
        break;
    case VVRFtpUploader::CreatingIndex:
        statusLabel->setText(tr("Creating index.."));
        break;
    case VVRFtpUploader::PostIndexing:
        statusLabel->setText(tr("Post indexing.."));
        break;
    case VVRFtpUploader::SettingsValid:
        statusLabel->setText(tr("Settings are valid and working!"));
        break;
    case VVRFtpUploader::Connected:
        statusLabel->setText(tr("Connected"));
        break;
    case VVRFtpUploader::Authenticated:
        statusLabel->setText(tr("Authenticated.."));
        break;
    case VVRFtpUploader::Authenticating:
        statusLabel->setText(tr("Authenticating.."));
        break;
    case VVRFtpUploader::Connecting:
        statusLabel->setText(tr("Connecting to server.."));
        break;
    case VVRFtpUploader::LocalDataFound:
        break;
    case VVRFtpUploader::CommencingTransfer:
        statusLabel->setText(tr("Commencing transfer.."));
        break;
    }
}

void VVRFtpDialog::onUploadError(const QString& message)
{
    if (testOnly) {
        // A failed test is a result to read, so the dialog stays open and no error box appears.
        statusLabel->setText(tr("Settings are not valid..\n\n%1").arg(message));
        return;
    }
    if (!unattended)
        VPromptService::critical(tr("%1\n\nAborting deployment..").arg(message), this, tr("Error"));
    reject();
}

QString VVRFtpDialog::summaryText(qint64 filesDone, qint64 fileCount, qint64 sent, qint64 total, qint64 ms)
{
    // For example, 1000000 of 3000000 bytes in 2000 ms give 500000 bytes per second, and the
    // remaining 2000000 bytes give 4000 ms. No elapsed time or nothing sent makes the rate 0,
    // which also avoids the division below.
    const double rate = ms > 0 ? double(sent) / (double(ms) / 1000.0) : 0.0;
    const QString left =
        rate > 0.0 ? formatDuration(qint64(double(total - sent) / rate * 1000.0)) : QStringLiteral("-");
    // The two single arg() calls fill %1 and %2; the last call fills %3 to %7 in argument order,
    // so the rate comes last although it is shown on the second line.
    return tr("%1 of %2 files transferred\n%3 of %4 @ %7/s\n%5 elapsed, %6 ETR")
        .arg(filesDone)
        .arg(fileCount)
        .arg(formatByteSize(sent, 2), formatByteSize(total, 2), formatDuration(ms), left,
             formatByteSize(qint64(rate), 2));
}

void VVRFtpDialog::onProgress(double progress)
{
    if (progressBar) {
        // The fraction is cut off, not rounded: 99.9 shows as 99.
        progressBar->setValue(int(progress));
        progressBar->show();
    }
    statusLabel->setText(summaryText(uploader.filesDone, uploader.fileCount, uploader.bytesSent,
                                     uploader.totalBytes, uploader.elapsedMs()));
}

void VVRFtpDialog::onTransferComplete(const QString& elapsed, const QString& total)
{
    statusLabel->setText(tr("Transmission finished in %1 (%2 in total)").arg(elapsed, total));
    if (progressBar)
        progressBar->hide();
    okButton->show();
    if (cancelButton)
        cancelButton->hide();
    if (unattended)
        accept();
}
