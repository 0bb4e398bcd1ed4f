// Copies a finished turntable output folder to an FTP server, into a folder named after the
// output under the remote root, or in test mode only connects and logs in. It first indexes the
// remote target so that only missing folders are created, then queues every cd, mkdir and put at
// once and follows them. Nothing remote is deleted; every file is sent again on each run. The
// owner cancels by destroying the uploader, which ends the connection.
#pragma once
#include "VFtpListing.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QObject>
#include <QStringList>

class VFtpClient;
class VVRSettings;
struct VVRFtpSettings;

class VVRFtpUploader : public QObject
{
    Q_OBJECT

  public:
    enum VRFtpState {
        DataDirMissing = 0,
        CreatingIndex = 1,
        PostIndexing = 2,
        SettingsValid = 4,
        Connected = 5,
        Authenticated = 6,
        Authenticating = 7,
        Connecting = 8,
        LocalDataFound = 9,
        CommencingTransfer = 10,
    };
    Q_ENUM(VRFtpState)

    VVRFtpUploader(const VVRSettings* vrSettings, const VVRFtpSettings* ftpSettings, bool testOnly,
                   QObject* parent = nullptr);
    ~VVRFtpUploader() override;

    void start();
    QDir localDir() const { return localRoot; }
    qint64 elapsedMs() const;

    qint64 bytesSent = 0;
    qint64 filesDone = 0;
    qint64 totalBytes = 0;
    qint64 fileCount = 0;

  signals:
    void statusUpdate(VVRFtpUploader::VRFtpState state);
    void uploadError(const QString& message);
    void onProgress(double progress);
    void onTransferComplete(const QString& elapsed, const QString& total);

  private:
    void onStateChanged(int state);
    void onDone(bool error);
    void onListInfo(const VFtpEntry& entry);
    void onCommandFinished(int id, bool error);
    void onDataTransferProgress(qint64 done, qint64 total);

    void measureLocal(const QDir& dir);
    void addListEntry(QString dir, const VFtpEntry& entry);
    bool dirExists(const QString& path) const;
    bool cdInto(const QString& name);
    void cdUpTo(int level);
    void cdPath(const QString& path);
    void makePath(const QString& path);
    void listDir(const QString& path);
    void startIndexing();
    void beginTransfer();
    void sendDir(const QDir& local, const QString& remotePath);
    void putFile(const QString& localPath, const QString& remotePath);
    void reportProgress();
    void completeTransfer();
    void reportError(const QString& message);

    int phase = 0;
    VFtpClient* ftp = nullptr;
    const VVRSettings* vrSettings = nullptr;
    const VVRFtpSettings* ftpSettings = nullptr;
    QMap<QString, QList<VFtpEntry>> listing;
    QString walkPath;
    QStringList pendingComponents;
    int listId = 0;
    int pendingLists = 0;
    QMap<int, QString> listDirs;
    // Put id to the local file it sends; each file is opened only while its own put runs, so an
    // output of many frames never holds many descriptors.
    QMap<int, QString> putFiles;
    QDir localRoot;
    QString targetDir;
    QString currentDir = QStringLiteral("/");
    QString startDir;
    int depth = 0;
    bool testOnly = false;
    QDateTime startTime;
    QDateTime transferStartTime;
    QDateTime endTime;
    qint64 lastReportMs = 0;
    qint64 lastPutBytes = 0;
    // A transfer without puts completes when its folders are made.
    bool completeWhenDone = false;
    bool completed = false;
    // The first failure is reported; a second report of the same failure is not.
    bool errorReported = false;
};
