/*
 * Adds files to a zip archive through QuaZip and extracts them again under path, size and
 * disk-space checks. One QuaZip object serves both directions, so openForZip and openForUnzip
 * close the other mode before switching. The adding calls lead to addEntry and the extracting
 * calls to extractCurrent, which works on whatever entry the archive's cursor stands on; the
 * callers move that cursor. State lasts as long as the object: addedFolders avoids repeated folder
 * entries, unpackedBytes draws down one budget over all extractions, and problem keeps a text for
 * the user.
 */
#include "Zip.h"

#include "VTextFormat.h"
#include "ZipDirectory.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>

namespace
{

constexpr qint64 kCopyBlock = 65536;
// What one archive may unpack to: any archive up to kFreeUnpack bytes, beyond that at most
// kMaxUnpackRatio times its own size (real packages of images and scenes stay far below; a
// bomb of zeros reaches a thousand times).
constexpr qint64 kFreeUnpack = qint64(256) << 20;
constexpr qint64 kMaxUnpackRatio = 100;
// Longest archive comment we store; the zip format allows 65535 bytes.
constexpr int kMaxCommentLength = 65513;

// Copies the record field by field into a plain struct, so that callers of entryList and
// extractEach need no QuaZip types.
ZipEntryInfo toEntryInfo(const QuaZipFileInfo& info)
{
    ZipEntryInfo entry;
    entry.name = info.name;
    entry.versionCreated = info.versionCreated;
    entry.versionNeeded = info.versionNeeded;
    entry.flags = info.flags;
    entry.method = info.method;
    entry.dateTime = info.dateTime;
    entry.crc = info.crc;
    entry.compressedSize = info.compressedSize;
    entry.uncompressedSize = info.uncompressedSize;
    entry.diskNumberStart = info.diskNumberStart;
    entry.internalAttr = info.internalAttr;
    entry.externalAttr = info.externalAttr;
    entry.comment = info.comment;
    entry.extra = info.extra;
    return entry;
}

bool isSymbolicLinkEntry(const QuaZipFileInfo& info)
{
    // The upper 16 bits hold the Unix mode when the entry was made with one. Attributes of
    // 0xA1FF0000 give mode 0120777, whose type bits 0170000 come to 0120000, a link. An entry with
    // zero there is not taken for a link.
    const quint32 unixMode = info.externalAttr >> 16;
    return (unixMode & 0170000) == 0120000;
}

// Why an entry may not be written below root, or an empty text when it may.
QString unsafeEntryReason(const QString& root, const QString& entryName)
{
    // Backslashes count as separators too, so "..\x" is judged like "../x" on every platform.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("absolute path");
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return QStringLiteral("drive prefix");
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    // The name is resolved as text only, without touching the disk. With root "/out", "a/../b"
    // becomes "/out/b" and passes, while "../out2/b" becomes "/out2/b" and is refused; the slash
    // added to base is what keeps "/out2" from matching "/out".
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (target != base && !target.startsWith(base + QLatin1Char('/')))
        return QStringLiteral("path outside the destination");
    return QString();
}

// A link already in the destination could still lead the write elsewhere.
bool staysInside(const QString& root, const QString& destinationFile)
{
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath follows links but returns an empty text for a path that does not exist, so
    // the parent folder must have been created before this is called.
    const QString parentReal = QFileInfo(QFileInfo(destinationFile).absolutePath()).canonicalFilePath();
    if (rootReal.isEmpty() || parentReal.isEmpty())
        return false;
    if (QFileInfo(destinationFile).isSymLink())
        return false;
    return parentReal == rootReal || parentReal.startsWith(rootReal + QLatin1Char('/'));
}

// Whether the deepest folder of the destination's path that exists already lies inside root
// once links are followed.
bool existingPartStaysInside(const QString& root, const QString& destinationFile)
{
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    QString folder = QFileInfo(destinationFile).absolutePath();
    // Climbs until something exists. With only "/out" present, "/out/a/b/f.png" goes from
    // "/out/a/b" over "/out/a" to "/out". A link whose target is gone does not count as existing,
    // so it is tested separately to stop the climb; its canonical path is then empty and the
    // answer is false.
    while (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
        if (folder == rootPath)
            return true; // a new target: everything is made below it
        const QString parent = QFileInfo(folder).absolutePath();
        // The top of the file system is its own parent; without this test the loop would not end.
        if (parent == folder)
            return false;
        folder = parent;
    }
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    const QString folderReal = QFileInfo(folder).canonicalFilePath();
    if (rootReal.isEmpty() || folderReal.isEmpty())
        return false;
    return folderReal == rootReal || folderReal.startsWith(rootReal + QLatin1Char('/'));
}

} // namespace

// Neither constructor opens the archive; that is left to the first operation that needs it. With a
// device, progress signals are still sent but no events are processed.
Zip::Zip(const QString& archivePath, bool processEvents, bool excludeUserInput)
    : archive(new QuaZip(archivePath)), processEvents(processEvents), excludeUserInput(excludeUserInput)
{
}

Zip::Zip(QIODevice* device)
    : archive(new QuaZip(device)), processEvents(false), excludeUserInput(true), device(device)
{
}

Zip::~Zip()
{
    // Closing through close() rather than leaving it to QuaZip gets a failure logged and a broken
    // new archive removed. The result is lost here, so a caller who must know whether the archive
    // was completed calls close() first.
    close();
    delete archive;
}

bool Zip::close()
{
    if (!archive->isOpen())
        return true;
    // Taken before closing, since a closed archive no longer reports a write mode.
    const bool writing = isOpenForWriting();
    archive->close();
    if (archive->getZipError() == UNZ_OK)
        return true;
    qWarning() << "Could not close zipfile:" << archive->getZipName() << archive->getZipError();
    // Only a file this object created is deleted. An archive that existed before is left in place
    // even when closing it fails.
    if (writing && createdArchive) {
        // A directory that was not written leaves an archive nothing can read.
        QFile::remove(archive->getZipName());
        createdArchive = false;
    }
    return false;
}

bool Zip::isOpenForWriting() const
{
    const QuaZip::Mode mode = archive->getMode();
    return mode == QuaZip::mdCreate || mode == QuaZip::mdAdd || mode == QuaZip::mdAppend;
}

bool Zip::isOpenForReading() const
{
    return archive->getMode() == QuaZip::mdUnzip;
}

bool Zip::openForZip()
{
    if (isOpenForWriting())
        return true;
    if (isOpenForReading())
        close();
    // mdAdd keeps the entries of an existing file, whereas mdCreate would start it afresh, so the
    // choice hangs on whether the file is there.
    const QuaZip::Mode mode = QFileInfo::exists(archive->getZipName()) ? QuaZip::mdAdd : QuaZip::mdCreate;
    if (!archive->open(mode)) {
        qWarning() << "Could not open zipfile:" << archive->getZipError();
        return false;
    }
    // Stays set once true: after a close and a second openForZip the mode is mdAdd, but the file
    // is still one this object made.
    createdArchive = createdArchive || mode == QuaZip::mdCreate;
    return true;
}

bool Zip::openForUnzip()
{
    // Entries being added become readable only once the directory is written, so a pending write
    // is finished first, and a failure there ends the attempt.
    if (isOpenForWriting() && !close())
        return false;
    if (isOpenForReading())
        return true;
    // Runs before QuaZip opens the archive, so a directory with a reported problem is not handed
    // to it. The assignment also clears the text of an earlier failure.
    problem = directoryProblem();
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Could not open zipfile:" << problem;
        return false;
    }
    if (!archive->open(QuaZip::mdUnzip)) {
        qWarning() << "Could not open zipfile:" << archive->getZipError();
        problem = tr("the archive cannot be read (error %1)").arg(archive->getZipError());
        return false;
    }
    return true;
}

QString Zip::directoryProblem()
{
    if (device) {
        // A device the caller has not opened is opened here for reading.
        if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
            return QString(); // the zip library reports it
        return ZipDirectory::problem(*device);
    }
    QFile file(archive->getZipName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return ZipDirectory::problem(file);
}

void Zip::setMetaData(const QString& text)
{
    // The second test keeps texts with many non-ASCII characters inside the format's limit.
    if (text.size() > kMaxCommentLength || text.toUtf8().size() > kMaxCommentLength) {
        qCritical() << "Can't store more than 65513 bytes as meta data!";
        return;
    }
    if (!openForZip()) {
        qCritical() << "Could not prepare file for compression.";
        return;
    }
    // The limit above was measured in UTF-8 bytes, so the comment has to be stored in that
    // encoding for the check to hold.
    archive->setCommentCodec("UTF-8");
    archive->setComment(text);
}

bool Zip::addFile(const QString& filePath, const QString& archiveFolder)
{
    qint64 done = 0;
    return addFileWithProgress(filePath, done, QFileInfo(filePath).size(), archiveFolder);
}

bool Zip::addFiles(const QStringList& filePaths, const QString& archiveFolder)
{
    // Sizes are summed up front and done is shared by all the calls, so the percentage runs once
    // over the whole batch: with files of 100 and 300 bytes, the end of the first is 25 percent.
    qint64 total = 0;
    for (const QString& path : filePaths)
        total += QFile(path).size();
    qint64 done = 0;
    bool allAdded = true;
    for (const QString& path : filePaths) {
        // A failure is remembered but does not stop the rest of the list.
        if (!addFileWithProgress(path, done, total, archiveFolder))
            allAdded = false;
    }
    return allAdded;
}

bool Zip::addFileWithProgress(const QString& filePath, qint64& bytesDone, qint64 bytesTotal,
                              const QString& archiveFolder)
{
    if (!openForZip())
        return false;
    QString prefix;
    if (!archiveFolder.isEmpty())
        prefix = archiveFolder.endsWith(QLatin1Char('/')) ? archiveFolder : archiveFolder + QLatin1Char('/');
    // Writes the folder's own entry the first time the folder is used. The nested addFile passes
    // an empty archiveFolder, so it goes no deeper than one call, and addEntry records the prefix
    // so that contains finds it next time.
    if (!archiveFolder.isEmpty() && !contains(archiveFolder)) {
        if (!addFile(prefix, QString()))
            return false;
    }
    return addEntry(filePath, bytesDone, bytesTotal, prefix);
}

bool Zip::addEntry(const QString& filePath, qint64& bytesDone, qint64 bytesTotal, const QString& prefix)
{
    const QFileInfo info(filePath);
    // The trailing slash matters for archive folders made by addFileWithProgress, which need not
    // exist on disk and so fail isDir().
    const bool folderEntry = info.isDir() || filePath.endsWith(QLatin1Char('/'));
    QFile source(filePath);
    QString entryName;
    if (folderEntry) {
        entryName = info.fileName() + QLatin1Char('/');
        // QFileInfo finds no file name after a trailing slash. For "tex/wood/" the name would be
        // just "/", so the whole path is used as the entry name.
        if (entryName == QLatin1String("/"))
            entryName = filePath;
        entryName.prepend(prefix);
        addedFolders.insert(entryName, true);
    } else {
        // Opened before the archive entry is, so that an unreadable source leaves no empty entry
        // behind.
        if (!source.open(QIODevice::ReadOnly)) {
            qWarning() << "Could not open file for reading:" << filePath;
            return false;
        }
        entryName = prefix + info.fileName();
    }

    QuaZipFile entry(archive);
    // Given the file path, QuaZipNewInfo takes the entry's time from the file; a folder entry has
    // a name only.
    const QuaZipNewInfo newInfo = folderEntry ? QuaZipNewInfo(entryName) : QuaZipNewInfo(entryName, filePath);
    if (!entry.open(QIODevice::WriteOnly, newInfo)) {
        qWarning() << "Could not zip this file:" << filePath;
        return false;
    }

    bool copied = true;
    if (!folderEntry) {
        int lastPercent = 0;
        for (;;) {
            const QByteArray block = source.read(kCopyBlock);
            // An empty block means either the end of the file or a read error, and only the error
            // state tells them apart. Without that test a truncated copy would pass as complete.
            if (block.isEmpty()) {
                if (source.error() != QFileDevice::NoError) {
                    qWarning() << "Could not read file while zipping:" << filePath << source.errorString();
                    copied = false;
                }
                break;
            }
            const qint64 written = entry.write(block);
            // A failed write returns -1, which must not be subtracted from the progress.
            if (written > 0)
                bytesDone += written;
            reportProgress(bytesDone, bytesTotal, lastPercent, true);
            if (written != block.size()) {
                copied = false;
                break;
            }
        }
    }

    if (entry.getZipError() != UNZ_OK) {
        qWarning() << "An error occurred while zipping:" << entry.getZipError();
        return false;
    }
    // Closing writes the entry's last block and its sizes: a full disk shows here.
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        qWarning() << "An error occurred while zipping:" << filePath << entry.getZipError();
        return false;
    }
    if (!copied)
        qWarning() << "Could not zip all of this file:" << filePath;
    return copied;
}

void Zip::reportProgress(qint64 done, qint64 total, int& lastPercent, bool zipping)
{
    // Sizes can be misreported (zero or too small); never show a bogus figure.
    int percent = total > 0 ? int(float(done) / float(total) * 100.0f) : 100;
    percent = qBound(0, percent, 100);
    // Signals only when the whole percentage has grown, so thousands of blocks cause at most about
    // a hundred signals per run of lastPercent. At 50 of 200 bytes percent is 25, and nothing more
    // is sent until it reaches 26.
    if (percent - lastPercent < 1)
        return;
    lastPercent = percent;
    if (zipping)
        emit zipProgress(percent);
    else
        emit unzipProgress(percent);
    // Handlers run inside the copy loop here. Leaving out user input keeps clicks from starting
    // another operation on this object half-way; with excludeUserInput false the caller has to
    // prevent that.
    if (processEvents)
        QCoreApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents
                                                         : QEventLoop::AllEvents);
}

bool Zip::contains(const QString& name)
{
    // Outside unzip mode the answer comes from addedFolders, which holds folder entries with their
    // trailing slash. "tex" is therefore also looked up as "tex/". Plain files are not recorded
    // there.
    if (!isOpenForReading())
        return addedFolders.contains(name) || addedFolders.contains(name + QLatin1Char('/'));
    return archive->getFileNameList().contains(name);
}

QList<ZipEntryInfo> Zip::entryList()
{
    QList<ZipEntryInfo> entries;
    // A failed open gives an empty list, the same as an archive without entries; lastProblem can
    // tell the two apart.
    if (!openForUnzip())
        return entries;
    const QList<QuaZipFileInfo> infos = archive->getFileInfoList();
    for (const QuaZipFileInfo& info : infos)
        entries.append(toEntryInfo(info));
    return entries;
}

bool Zip::extractAll(const QString& destination, bool overwrite, const QString& excludePattern)
{
    // openForUnzip returns early when the archive is already open for reading and then leaves
    // problem alone, so the old text is cleared here.
    problem.clear();
    if (!openForUnzip())
        return false;

    const QRegularExpression exclude(excludePattern);
    if (!excludePattern.isEmpty() && !exclude.isValid())
        qWarning() << "Invalid exclude pattern:" << excludePattern << exclude.errorString();
    // An invalid pattern is only warned about and then excludes nothing.
    auto excluded = [&](const QString& name) {
        return !excludePattern.isEmpty() && exclude.isValid() && exclude.match(name).hasMatch();
    };
    auto refused = [&](const QuaZipFileInfo& info) {
        return isSymbolicLinkEntry(info) || !unsafeEntryReason(destination, info.name).isEmpty();
    };

    // The first pass only adds up declared sizes. Excluded entries, folders and refused entries
    // are left out because they will write no data; the second pass visits refused ones again so
    // that they are logged and counted.
    qint64 total = 0;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile()) {
        QuaZipFileInfo info;
        archive->getCurrentFileInfo(&info);
        if (excluded(info.name) || info.name.endsWith(QLatin1Char('/')) || refused(info))
            continue;
        // The declared size is a 32-bit field and is widened before summing, so large entries
        // cannot wrap the total.
        total += qint64(info.uncompressedSize);
    }
    // Refused whole before anything is written: an archive that unpacks beyond its budget or
    // beyond the free space of the target.
    problem = unpackProblem(total, destination);
    if (!problem.isEmpty()) {
        qWarning() << "Refusing to extract" << archive->getZipName() << ":" << problem;
        return false;
    }

    qint64 done = 0;
    int lastPercent = 0;
    int entries = 0, skipped = 0;
    bool failed = false;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile()) {
        const QString name = archive->getCurrentFileName();
        if (excluded(name)) {
            qDebug() << "Exclude" << name;
            continue;
        }
        ++entries;
        switch (extractCurrent(name, destination + QDir::separator() + name, overwrite, destination, done,
                               total, lastPercent)) {
        case Extracted::yes:
            break;
        case Extracted::skipped:
            ++skipped;
            break;
        // A failed entry makes the result false but the walk goes on, so the remaining entries are
        // still extracted. Skipped entries alone leave the result true.
        case Extracted::failed:
            ++skipped;
            failed = true;
            break;
        }
    }
    if (skipped > 0)
        qWarning() << "Skipped" << skipped << "of" << entries << "zip entries extracting to" << destination;
    return !failed;
}

bool Zip::extractFile(const QString& name, const QString& destination, bool overwrite, bool flatten)
{
    problem.clear();
    if (!openForUnzip())
        return false;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile()) {
        QuaZipFileInfo info;
        archive->getCurrentFileInfo(&info);
        // Names are compared exactly, including case and folder part.
        if (info.name != name)
            continue;
        // Flattening drops the folders and keeps the full suffix: "tex/wood.diffuse.png" lands as
        // "wood.diffuse.png" directly in destination.
        const QString relative = flatten ? baseFileName(info.name, true) : info.name;
        qint64 done = 0;
        int lastPercent = 0;
        // The first entry of the name is the one extracted; what happens to it is the answer.
        return extractCurrent(info.name, destination + QDir::separator() + relative, overwrite, destination,
                              done, info.uncompressedSize, lastPercent) == Extracted::yes;
    }
    qWarning() << "Did not find file in archive:" << name;
    problem = tr("the archive holds no entry \"%1\"").arg(name);
    return false;
}

bool Zip::extractEach(const QString& destination, const std::function<bool(const ZipEntryInfo&)>& wanted)
{
    if (!openForUnzip())
        return false;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile()) {
        QuaZipFileInfo info;
        archive->getCurrentFileInfo(&info);
        // The callback runs in the middle of the walk and must not start another extraction on
        // this object, since that would move the cursor this loop relies on.
        if (!wanted(toEntryInfo(info)))
            continue;
        qint64 done = 0;
        int lastPercent = 0;
        extractCurrent(info.name, destination + QDir::separator() + info.name, true, destination, done,
                       info.uncompressedSize, lastPercent);
    }
    return true;
}

Zip::Extracted Zip::extractCurrent(const QString& entryName, QString destinationFile, bool overwrite,
                                   const QString& root, qint64& bytesDone, qint64 bytesTotal,
                                   int& lastPercent)
{
    QuaZipFileInfo info;
    archive->getCurrentFileInfo(&info);
    if (isSymbolicLinkEntry(info)) {
        qWarning() << "Refusing symbolic link in zip:" << entryName;
        problem = tr("the entry \"%1\" is a symbolic link").arg(entryName);
        return Extracted::skipped;
    }
    // Callers pass root, one separator and the relative name, and this cuts the first two off:
    // root "/out" and "/out/tex/a.png" leave "tex/a.png". The target is checked rather than
    // entryName because flattening may have changed it.
    const QString relative = destinationFile.mid(root.size() + 1);
    const QString reason = unsafeEntryReason(root, relative);
    if (!reason.isEmpty()) {
        qWarning() << "Skipping zip entry with" << reason << ":" << entryName;
        problem = tr("the entry \"%1\" has %2").arg(entryName, reason);
        return Extracted::skipped;
    }
    // "a/../b" names stay inside (checked above) but need their ".." resolved to be created.
    destinationFile = QDir::cleanPath(destinationFile);
    // Folders are made only below one that is inside: a link already in the target must not
    // lead the new folders elsewhere.
    if (!existingPartStaysInside(root, destinationFile)) {
        qWarning() << "Skipping zip entry that leads through a link outside the destination:" << entryName;
        return Extracted::skipped;
    }
    if (!createPath(destinationFile))
        return Extracted::failed;
    // Checked again now that the parent folder exists and its real path can be resolved. This also
    // refuses a target that is itself a link.
    if (!staysInside(root, destinationFile)) {
        qWarning() << "Skipping zip entry that leads through a link outside the destination:" << entryName;
        return Extracted::skipped;
    }

    // createPath made only the parent, as cleanPath removed the trailing slash, so the folder
    // itself is made here. Folder entries end at this point and use none of the budget.
    if (entryName.endsWith(QLatin1Char('/')))
        return QDir().mkpath(QDir(root).filePath(relative)) ? Extracted::yes : Extracted::failed;

    // askOverwrite may put another path into destinationFile, which is why the space check below
    // looks at that file's folder and not at root.
    if (!overwrite && QFileInfo::exists(destinationFile) && !askOverwrite(destinationFile))
        return Extracted::skipped;

    // The entry's declared size counts against the archive's budget before a byte is written,
    // and no more than it is written.
    const qint64 declared = qint64(info.uncompressedSize);
    if (const QString refusal = unpackProblem(declared, QFileInfo(destinationFile).absolutePath());
        !refusal.isEmpty()) {
        qWarning() << "Refusing zip entry" << entryName << ":" << refusal;
        problem = tr("the entry \"%1\" is refused: %2").arg(entryName, refusal);
        return Extracted::failed;
    }
    // Counted before the copy and not given back if it fails, so repeated attempts use up the same
    // budget.
    unpackedBytes += declared;
    QuaZipFile entry(archive);
    if (!entry.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not read from zip:" << entryName;
        return Extracted::failed;
    }
    QFile output(destinationFile);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Could not unzip to:" << output.fileName();
        return Extracted::failed;
    }
    // Whatever goes wrong below, the half-written file goes.
    auto fail = [&](const char* what) {
        qWarning() << what << entryName << "->" << output.fileName();
        problem = tr("the entry \"%1\" could not be unpacked to %2").arg(entryName, output.fileName());
        output.close();
        output.remove();
        return Extracted::failed;
    };
    qint64 entryBytes = 0;
    for (;;) {
        const QByteArray block = entry.read(kCopyBlock);
        if (block.isEmpty())
            break;
        entryBytes += block.size();
        // Tested before the block is written, so the output does not grow past the declared size,
        // on which the budget and space checks were based.
        if (entryBytes > declared)
            return fail("Zip entry holds more than it declares:");
        const qint64 written = output.write(block);
        if (written > 0)
            bytesDone += written;
        reportProgress(bytesDone, bytesTotal, lastPercent, false);
        if (written != block.size())
            return fail("Could not unzip to:");
    }
    if (entry.getZipError() != UNZ_OK)
        return fail("Could not read from zip:");
    // The data's check is made when the entry is closed.
    entry.close();
    if (entry.getZipError() != UNZ_OK)
        return fail("Damaged zip entry (its data fails its check):");
    // QFile buffers, so a write that accepted the whole block can still fail when the data reaches
    // the disk. The error is therefore checked after the flush and once more after closing.
    if (!output.flush() || output.error() != QFileDevice::NoError)
        return fail("Could not unzip to:");
    output.close();
    if (output.error() != QFileDevice::NoError)
        return fail("Could not unzip to:");
    return Extracted::yes;
}

qint64 Zip::unpackBudget() const
{
    qint64 size = 0;
    if (device)
        size = device->size();
    else if (archive)
        size = QFileInfo(archive->getZipName()).size();
    // A 1 MB archive gets the floor of 256 MB, a 10 MB archive gets 1000 MB.
    return std::max(kFreeUnpack, kMaxUnpackRatio * std::max<qint64>(size, 0));
}

QString Zip::unpackProblem(qint64 bytes, const QString& folder) const
{
    const qint64 budget = unpackBudget();
    // Subtracting from the budget instead of adding to bytes avoids an overflow. After 200 of 256
    // MB are used, an entry of 57 MB is refused and one of 56 MB passes.
    if (bytes < 0 || bytes > budget - unpackedBytes)
        return tr("the archive would unpack to more than %1 MB, more than %2 times its own size")
            .arg(budget >> 20)
            .arg(kMaxUnpackRatio);
    // The nearest folder that exists tells the free space (the target may not be made yet).
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString up = QFileInfo(existing).absolutePath();
        // Stops at the top of the file system, where the parent is the same path.
        if (up == existing)
            break;
        existing = up;
    }
    const QStorageInfo storage(existing);
    // When the storage cannot tell its free space, the entry is let through and a full disk shows
    // up as a failed write instead.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && bytes > storage.bytesAvailable())
        return tr("%1 MB are needed and %2 MB are free").arg(bytes >> 20).arg(storage.bytesAvailable() >> 20);
    return {};
}

bool Zip::createPath(const QString& destinationFile)
{
    const QString absolute = QFileInfo(destinationFile).absoluteFilePath();
    const QString lastComponent = QFileInfo(absolute).fileName();
    // Cuts off the last component and keeps the slash: "/out/a/f.png" gives "/out/a/". mkpath also
    // succeeds when the folder is already there.
    const QString folder = absolute.left(absolute.size() - lastComponent.size());
    if (!QDir().mkpath(folder)) {
        qWarning() << "Could not create path: " << folder;
        return false;
    }
    return true;
}

bool Zip::askOverwrite(QString& destination)
{
    // The file dialog is a widget and needs a QApplication. In other programs the answer is yes,
    // so there overwrite = false does not protect existing files.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning() << "This isn't a GUI application so can't do user interaction!"
                   << "Overwrites file.";
        return true;
    }
    const QString chosen = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), tr("File exists. Choose new destination for extraction."), destination);
    if (chosen.isEmpty()) {
        qCritical() << "User canceled."
                    << "Skipping file:" << destination;
        return false;
    }
    destination = chosen;
    return true;
}
