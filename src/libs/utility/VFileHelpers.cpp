/*
 * Wraps Qt's file classes to copy, compare and delete on disk, with no state shared between calls.
 * copyFile reports a failure by warning and result, while the two folder functions pass silently
 * over entries that fail. Both folder functions call themselves for each subfolder: copying
 * creates a folder before its children, removing deletes it after them.
 */
#include "VFileHelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool copyFile(const QString& source, const QString& destination, bool removeExisting)
{
    // Opened only to prove the source readable before the old destination is deleted; otherwise a
    // missing source would cost the caller the existing copy.
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        qWarning() << "Source file not readable:" << source;
        return false;
    }
    input.close();

    if (removeExisting && QFileInfo::exists(destination) && !QFile::remove(destination)) {
        qWarning() << "Destination file could not be removed:" << destination;
        return false;
    }
    if (!QFile::copy(source, destination)) {
        qWarning() << "Could not copy" << source << "to" << destination;
        return false;
    }
    return true;
}

bool filesIdentical(const QString& pathA, const QString& pathB)
{
    if (pathA.isEmpty() || pathB.isEmpty())
        return false;
    const QFileInfo infoA(pathA);
    const QFileInfo infoB(pathB);
    if (infoA.isDir() || infoB.isDir())
        return false;
    // Two empty files pass this test, skip the loop below and count as identical.
    if (infoA.size() != infoB.size())
        return false;

    QFile fileA(pathA);
    QFile fileB(pathB);
    if (!fileA.open(QIODevice::ReadOnly) || !fileB.open(QIODevice::ReadOnly))
        return false;

    const qint64 blockSize = 1024 * 1024;
    // Blocks of 1 MiB keep large files out of memory: a pair of 2.5 MiB takes three rounds.
    for (qint64 done = 0; done < infoA.size(); done += blockSize) {
        const QByteArray blockA = fileA.read(blockSize);
        const QByteArray blockB = fileB.read(blockSize);
        if (blockA != blockB)
            return false;
        if (blockA.isEmpty())
            break; // the file shrank while we read it; what was there matched
    }
    return true;
}

void copyDirectory(const QString& source, const QString& destination)
{
    const QDir from(source);
    if (!from.exists())
        return;
    // mkdir makes a single level, so the parent of destination must already exist.
    QDir to(destination);
    if (!to.exists())
        to.mkdir(to.absolutePath());

    const QFileInfoList files = from.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& file : files)
        QFile::copy(file.filePath(), to.filePath(file.fileName()));

    // Linked folders are skipped so that a link back up the tree cannot make a loop.
    const QFileInfoList folders =
        from.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& folder : folders)
        copyDirectory(folder.filePath(), to.filePath(folder.fileName()));
}

void removeDirectory(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    // isDir() follows links, so without the link test a link to a folder would have its target's
    // contents deleted.
    if (info.isSymLink() || !info.isDir())
        return;

    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // A link (to a file or a folder, even a dangling one) goes as a file: the link, not its target.
        if (entry.isDir() && !entry.isSymLink())
            removeDirectory(entry.absoluteFilePath());
        else
            QFile::remove(entry.absoluteFilePath());
    }
    // rmdir removes only an empty folder, so an entry that was not listed or not deleted keeps
    // this folder and its parents in place.
    dir.rmdir(dir.absolutePath());
}

bool hasPathSeparator(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}
