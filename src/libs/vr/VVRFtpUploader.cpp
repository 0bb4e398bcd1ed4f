/*
 * Runs an upload as a chain of reactions to the FTP client's signals. start() measures the local
 * folder and queues connection and login; the logged-in state starts the indexing, whose answers
 * fill the listing map, and beginTransfer() then queues the whole transfer from that map. The
 * phase field tells which step a finished command belongs to: 1 walks down to the target, 2 lists
 * the folders inside it, 3 sends. currentDir and depth change when a cd is queued, not when the
 * server answers, so every change of folder has to go through cdInto().
 */
#include "VVRFtpUploader.h"

#include "VFtpClient.h"
#include "VTextFormat.h"
#include "VVRFtpSettings.h"
#include "VVRSettings.h"

#include <QDebug>
#include <QFileInfo>

namespace
{

// Measuring and sending both use this filter, so the byte total counts the same set of files that
// is sent. Without NoDotAndDotDot the recursion would not end. Hidden entries are left out because
// QDir::Hidden is not set.
QFileInfoList entriesOf(const QDir& dir)
{
    return dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

// Both settings objects are kept as pointers and read in start(), so they must still exist when it
// runs. The client is a child of this object and is destroyed with it.
VVRFtpUploader::VVRFtpUploader(const VVRSettings* vr, const VVRFtpSettings* ftpValues, bool test,
                               QObject* parent)
    : QObject(parent), ftp(new VFtpClient(this)), vrSettings(vr), ftpSettings(ftpValues), testOnly(test)
{
    connect(ftp, &VFtpClient::stateChanged, this, &VVRFtpUploader::onStateChanged);
    connect(ftp, &VFtpClient::done, this, &VVRFtpUploader::onDone);
    connect(ftp, &VFtpClient::listInfo, this, &VVRFtpUploader::onListInfo);
    connect(ftp, &VFtpClient::commandFinished, this, &VVRFtpUploader::onCommandFinished);
    connect(ftp, &VFtpClient::dataTransferProgress, this, &VVRFtpUploader::onDataTransferProgress);
}

VVRFtpUploader::~VVRFtpUploader() = default;

// The clock starts in beginTransfer(), so the time is 0 during connection and indexing.
qint64 VVRFtpUploader::elapsedMs() const
{
    return transferStartTime.isValid() ? transferStartTime.msecsTo(QDateTime::currentDateTime()) : 0;
}

// completed, errorReported, currentDir and depth are not reset here, so each run needs an uploader
// of its own.
void VVRFtpUploader::start()
{
    startTime = QDateTime::currentDateTime();
    if (!testOnly) {
        localRoot = QDir(vrSettings->folder + QLatin1Char('/') + vrSettings->name);
        if (!localRoot.exists()) {
            emit statusUpdate(DataDirMissing);
            return;
        }
        qDebug().noquote() << "local root:" << localRoot.absolutePath();
        emit statusUpdate(LocalDataFound);
        totalBytes = 0;
        fileCount = 0;
        measureLocal(localRoot);
        targetDir = ftpSettings->remoteRoot;
        if (!targetDir.startsWith(QLatin1Char('/')))
            targetDir.prepend(QLatin1Char('/'));
        // The trailing slash matters because the keys of the listing map end in one. A remote root
        // "web" and the name "car" give "/web/car/".
        targetDir = withSlash(withSlash(targetDir) + vrSettings->name);
    }
    ftp->connectToHost(ftpSettings->host, ftpSettings->port);
    // Queued with the connection: the client logs in on the same exchange once the server greets.
    ftp->login(ftpSettings->username, ftpSettings->password);
}

void VVRFtpUploader::measureLocal(const QDir& dir)
{
    const QFileInfoList entries = entriesOf(dir);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            measureLocal(QDir(entry.absoluteFilePath()));
        } else {
            totalBytes += entry.size();
            ++fileCount;
        }
    }
}

void VVRFtpUploader::onStateChanged(int state)
{
    switch (state) {
    case VFtpClient::Unconnected:
        qDebug().noquote() << QStringLiteral("FTP - Connection closed: %1, Command: %2")
                                  .arg(ftp->errorString())
                                  .arg(int(ftp->currentCommand()));
        // A connection that closes with puts outstanding is a failure; one that closes with none
        // left is a normal end. onDone() may report the same loss, and reportError() lets only the
        // first through.
        if (!putFiles.isEmpty())
            reportError(QStringLiteral("%1,%2").arg(ftp->errorString()).arg(int(ftp->currentCommand())));
        break;
    case VFtpClient::HostLookup:
        qDebug().noquote() << "FTP - Looking up host";
        break;
    case VFtpClient::Connecting:
        qDebug().noquote() << "FTP - Connecting to host";
        emit statusUpdate(Connecting);
        break;
    case VFtpClient::Connected:
        qDebug().noquote() << "FTP - Connected!";
        emit statusUpdate(Connected);
        emit statusUpdate(Authenticating);
        break;
    case VFtpClient::LoggedIn:
        qDebug().noquote() << "FTP - Logged in!";
        // A test run stops here: nothing is queued after the login.
        if (testOnly) {
            emit statusUpdate(SettingsValid);
        } else {
            emit statusUpdate(Authenticated);
            startIndexing();
        }
        break;
    case VFtpClient::Closing:
        qDebug().noquote() << "FTP - Closing the FTP connection";
        break;
    default:
        qDebug().noquote() << "FTP - Unhandled state:" << state;
        break;
    }
}

void VVRFtpUploader::onDone(bool error)
{
    if (!error) {
        qDebug().noquote() << "FTP - Upload done";
        // With no files to send there is no last put to trigger the completion, so the end of the
        // queued folder commands does it.
        if (completeWhenDone && !completed)
            completeTransfer();
        return;
    }
    qDebug().noquote() << "FTP - Error (" << int(ftp->currentCommand()) << "):" << ftp->errorString();
    reportError(ftp->errorString());
}

void VVRFtpUploader::reportError(const QString& message)
{
    if (errorReported)
        return;
    errorReported = true;
    emit uploadError(message);
}

void VVRFtpUploader::addListEntry(QString dir, const VFtpEntry& entry)
{
    dir = withSlash(dir);
    // The subscript creates the key even when the entry is invalid. That is how an empty entry
    // marks a folder as existing before anything is known of its content.
    QList<VFtpEntry>& entries = listing[dir];
    if (entry.isValid() && !entries.contains(entry))
        entries.append(entry);
}

// A folder is known either because it has its own key in the listing or because its parent's
// entries name it as a folder. For "/web/car/" without a key, the entries of "/web/" are searched
// for "car". Relative paths are resolved against currentDir.
bool VVRFtpUploader::dirExists(const QString& path) const
{
    if (!path.isEmpty() && (listing.contains(path) || listing.contains(path + QLatin1Char('/'))))
        return true;
    if (!path.startsWith(QLatin1Char('/'))) {
        const QString relative = currentDir + path;
        if (listing.contains(relative) || listing.contains(relative + QLatin1Char('/')))
            return true;
    }
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The root has no last part to look up in a parent, so only its own key can make it known.
    if (parts.isEmpty())
        return false;
    const QString last = parts.takeLast();
    QString parent = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : currentDir;
    for (const QString& part : std::as_const(parts))
        parent += part + QLatin1Char('/');
    const auto found = listing.constFind(parent);
    if (found == listing.constEnd())
        return false;
    for (const VFtpEntry& entry : *found)
        if (entry.name == last && entry.isDir)
            return true;
    return false;
}

// Takes one path component or "..". An unknown folder is refused before anything changes, so the
// local record and the queued commands stay in step.
bool VVRFtpUploader::cdInto(const QString& name)
{
    const bool up = name == QLatin1String("..");
    if (!up && !dirExists(name))
        return false;
    // Without the closing slash the last one left marks the parent: "/web/car/" becomes
    // "/web/car", is cut to "/web" and ends as "/web/".
    if (currentDir.endsWith(QLatin1Char('/')))
        currentDir.chop(1);
    if (up) {
        --depth;
        const qsizetype slash = currentDir.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            currentDir.truncate(slash);
    } else {
        ++depth;
        currentDir += QLatin1Char('/') + name;
    }
    currentDir = withSlash(currentDir);
    ftp->cd(name);
    return true;
}

void VVRFtpUploader::cdUpTo(int level)
{
    // Going up is never refused by cdInto(), so each pass lowers depth by one and the loop ends.
    while (depth > level)
        cdInto(QStringLiteral(".."));
}

// Absolute paths are walked from the root, one cd per component. From depth 3, "/web/car/" queues
// three "..", then "web", then "car". An unknown path leaves the current folder as it is.
void VVRFtpUploader::cdPath(const QString& path)
{
    if (!dirExists(path))
        return;
    if (path.startsWith(QLatin1Char('/')))
        cdUpTo(0);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        cdInto(part);
}

// Creates what is missing of a path and returns to the level it started from, which for an
// absolute path is the root. If only "/web/" is known, "/web/car/" queues cd web, mkdir car, cd
// car and two "..".
void VVRFtpUploader::makePath(const QString& path)
{
    if (path.isEmpty() || dirExists(path))
        return;
    if (path.startsWith(QLatin1Char('/')))
        cdUpTo(0);
    const int returnLevel = depth;
    QString running = currentDir;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        running += part + QLatin1Char('/');
        if (!dirExists(running)) {
            // The folder is recorded before the server has made it, because cdInto() below would
            // refuse an unknown one.
            addListEntry(running, VFtpEntry());
            qDebug().noquote() << "FTP - mkdir :" << part;
            ftp->mkdir(part);
        }
        cdInto(part);
    }
    cdUpTo(returnLevel);
}

// The list command is given no path and reads the current folder, so the cd must be queued first.
// Marking the folder as known beforehand keeps cdPath() from refusing it.
void VVRFtpUploader::listDir(const QString& path)
{
    addListEntry(path, VFtpEntry());
    cdPath(path);
    ++pendingLists;
    listId = ftp->list();
    listDirs.insert(listId, path);
}

void VVRFtpUploader::startIndexing()
{
    emit statusUpdate(CreatingIndex);
    listing.clear();
    pendingComponents.clear();
    walkPath.clear();
    listDirs.clear();
    phase = 1;
    // "/web/car/" becomes the components web and car, which onCommandFinished() takes off one by
    // one as each parent's list ends.
    pendingComponents = targetDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    walkPath = QStringLiteral("/");
    addListEntry(walkPath, VFtpEntry());
    listId = ftp->list();
    listDirs.insert(listId, walkPath);
}

void VVRFtpUploader::onListInfo(const VFtpEntry& entry)
{
    const QString dir = listDirs.value(ftp->currentId());
    if (phase == 1) {
        addListEntry(dir, entry);
    } else if (phase == 2) {
        addListEntry(dir, entry);
        // Subfolders are queued while their parent's list is still running, so pendingLists cannot
        // fall to 0 with folders left to visit. Following "." or ".." would never end.
        if (entry.isDir && entry.name != QLatin1String(".") && entry.name != QLatin1String(".."))
            listDir(withSlash(dir) + entry.name);
    }
}

void VVRFtpUploader::onCommandFinished(int id, bool error)
{
    if (error)
        qDebug().noquote() << "Command Finished Error: " << QStringLiteral("\"%1\"").arg(ftp->errorString());
    // Finished cd commands pass through here too; only the id of the latest list moves the walk
    // on.
    if (phase == 1 && id == listId) {
        if (pendingComponents.isEmpty()) {
            emit statusUpdate(PostIndexing);
            phase = 2;
            listDirs.clear();
            pendingLists = 0;
            // listDir() adds keys to the listing while this loop runs, so the loop works on its
            // own copy of the entries.
            const QList<VFtpEntry> entries = listing.value(targetDir);
            bool anyFolder = false;
            for (const VFtpEntry& entry : entries) {
                if (!entry.isDir || entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
                    continue;
                anyFolder = true;
                listDir(targetDir + entry.name);
            }
            if (!anyFolder)
                beginTransfer();
            return;
        }
        const QString component = pendingComponents.takeFirst();
        walkPath += component + QLatin1Char('/');
        if (dirExists(walkPath)) {
            cdInto(component);
            addListEntry(walkPath, VFtpEntry());
            listId = ftp->list();
            listDirs.insert(listId, walkPath);
        } else {
            // If one component is missing, nothing below it can exist, so the rest of the walk and
            // phase 2 are skipped.
            makePath(targetDir);
            beginTransfer();
        }
    } else if (phase == 2 && listDirs.contains(id)) {
        // A list that ended in error is counted as well, so the count does not wait for it.
        if (--pendingLists == 0)
            beginTransfer();
    } else if (phase == 3 && putFiles.contains(id)) {
        qDebug().noquote() << "FTP - Transfer completed" << id << (error ? "true" : "false");
        putFiles.remove(id);
        ++filesDone;
        // The next put counts its bytes from zero again.
        lastPutBytes = 0;
        reportProgress();
        if (!putFiles.isEmpty())
            qDebug().noquote() << "FTP - Files remaining: " << putFiles.size();
        else if (!error)
            completeTransfer();
    }
}

void VVRFtpUploader::completeTransfer()
{
    completed = true;
    endTime = QDateTime::currentDateTime();
    // The first duration covers the transfer alone, the second everything since start(), including
    // login and indexing.
    emit onTransferComplete(formatDuration(transferStartTime.msecsTo(endTime)),
                            formatDuration(startTime.msecsTo(endTime)));
}

void VVRFtpUploader::beginTransfer()
{
    transferStartTime = QDateTime::currentDateTime();
    lastReportMs = 0;
    lastPutBytes = 0;
    emit statusUpdate(CommencingTransfer);
    // Indexing leaves the current folder somewhere below the root; the transfer starts from the
    // root again.
    cdUpTo(0);
    qDebug().noquote() << "FTP - Beginning transfer..";
    phase = 3;
    putFiles.clear();
    filesDone = 0;
    bytesSent = 0;
    qDebug().noquote() << "FTP - Current dir: " << currentDir;
    startDir = currentDir;
    sendDir(localRoot, targetDir);
    cdPath(startDir);
    qDebug().noquote() << "FTP - LAST PWD" << currentDir;
    // sendDir() only queues, so at this point putFiles holds every file of the output, and an
    // empty map means there was none.
    completeWhenDone = putFiles.isEmpty();
}

void VVRFtpUploader::sendDir(const QDir& local, const QString& remotePath)
{
    qDebug().noquote() << "FTP - Send dir:" << QStringLiteral("\"%1\"").arg(local.absolutePath())
                       << ",remote dir:" << QStringLiteral("\"%1\"").arg(remotePath);
    makePath(remotePath);
    // The path has to be made first, since cdPath() ignores a folder that is not known.
    cdPath(remotePath);
    const QFileInfoList entries = entriesOf(local);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            const QString separator = remotePath.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
            sendDir(QDir(entry.absoluteFilePath()), remotePath + separator + entry.fileName());
        } else {
            putFile(entry.absoluteFilePath(), remotePath);
        }
    }
    // Leaves the current folder at the parent. The caller's loop may still have files to put
    // there, as folders and files come in no fixed order.
    cdInto(QStringLiteral(".."));
}

void VVRFtpUploader::putFile(const QString& localPath, const QString& remotePath)
{
    // The client opens the file when this put starts; one it cannot read fails the upload.
    const int id = ftp->put(localPath, QFileInfo(localPath).fileName());
    putFiles.insert(id, localPath);
    qDebug().noquote() << "FTP - Send ID: " << id << ", file: " << localPath << currentDir
                       << ", Remote dir:" << remotePath;
}

void VVRFtpUploader::onDataTransferProgress(qint64 done, qint64)
{
    // done is the running count of the current file, so only its growth is added: reports of 1000
    // and then 2500 add 1000 and 1500. A report of 0 must not take earlier bytes off the sum.
    if (done != 0)
        bytesSent += done - lastPutBytes;
    lastPutBytes = done;
    reportProgress();
}

void VVRFtpUploader::reportProgress()
{
    const qint64 ms = elapsedMs();
    // At least half a second lies between two reports, so the last one may stay below 100; the end
    // is told by onTransferComplete.
    if (ms - lastReportMs < 500)
        return;
    lastReportMs = ms;
    // An output of empty files is all sent once its files are.
    const double percent = totalBytes > 0 ? double(bytesSent) / double(totalBytes) * 100.0
                                          : (filesDone >= fileCount ? 100.0 : 0.0);
    emit onProgress(percent);
}
