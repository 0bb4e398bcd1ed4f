// The modal window in which an FTP deployment of a turntable output, or a test of the FTP
// settings, runs: it owns the uploader, starts it from its constructor and turns its reports
// into a status text, a progress bar with a transfer summary, error boxes and its own closing.
#pragma once
#include "VVRFtpSettings.h"
#include "VVRFtpUploader.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class VVRSettings;

class VVRFtpDialog : public QDialog
{
    Q_OBJECT

  public:
    VVRFtpDialog(const VVRSettings* vrSettings, const VVRFtpSettings& ftpSettings, bool testOnly,
                 bool unattended, QWidget* parent = nullptr);

    // False once the local output folder was found missing: the caller then does not run it.
    bool valid = true;

    // The three lines of the transfer summary; an unknown rate (nothing sent yet) leaves the
    // time left open.
    static QString summaryText(qint64 filesDone, qint64 fileCount, qint64 sent, qint64 total, qint64 ms);

  public slots:
    void onStatusUpdate(VVRFtpUploader::VRFtpState state);
    void onUploadError(const QString& message);
    void onProgress(double progress);
    void onTransferComplete(const QString& elapsed, const QString& total);

  private:
    bool testOnly;
    bool unattended;
    QLabel* statusLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProgressBar* progressBar = nullptr;
    // The uploader reads this copy for its whole life.
    VVRFtpSettings ftpValues;
    VVRFtpUploader uploader;
};
