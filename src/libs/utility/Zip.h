// Zip archives (scene, material and template packages). One object is one archive file,
// either adding entries (zip mode) or listing and extracting them (unzip mode); every
// operation opens the mode it needs. Long copies report progress in whole percent.
//
// Adding to an existing archive appends, and extraction takes the first entry of a name:
// to save a package again under an existing path, remove the old file first, or the old
// content is what comes back out.
//
// Every failure is reported (a warning) and returned as false: unreadable sources, entries
// whose data fails its check (a CRC mismatch shows only when the entry is closed), a write
// that falls short (a full disk shows when the entry or the archive is closed). A file that
// failed half-way is removed, never left looking complete. Extraction is bounded: an entry
// yields no more than the size it declares, and an archive unpacks to at most 256 MB or a
// hundred times its own size, and never to more than the free space of the target.
#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QIODevice;
class QuaZip;

// Central-directory record of one entry.
struct ZipEntryInfo {
    QString name;
    quint16 versionCreated = 0;
    quint16 versionNeeded = 0;
    quint16 flags = 0;
    quint16 method = 0;
    QDateTime dateTime;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    quint16 diskNumberStart = 0;
    quint16 internalAttr = 0;
    quint32 externalAttr = 0;
    QString comment;
    QByteArray extra;
};

class Zip : public QObject
{
    Q_OBJECT
  public:
    Zip(const QString& archivePath, bool processEvents = false, bool excludeUserInput = true);
    // The archive on a device of the caller's, which outlives this object.
    explicit Zip(QIODevice* device);
    ~Zip() override;

    // Closes the archive; false when writing its directory failed.
    bool close();
    bool openForZip();
    bool openForUnzip();

    // The archive comment, written when the archive is next closed.
    void setMetaData(const QString& text);

    // Adds a file under archiveFolder (may be empty); a folder path adds only a folder entry.
    bool addFile(const QString& filePath, const QString& archiveFolder = QString());
    // Adds every path; true only when each one was added.
    bool addFiles(const QStringList& filePaths, const QString& archiveFolder = QString());
    bool addFileWithProgress(const QString& filePath, qint64& bytesDone, qint64 bytesTotal,
                             const QString& archiveFolder);

    bool contains(const QString& name);
    QList<ZipEntryInfo> entryList();

    // Entries whose name the regular expression excludePattern matches anywhere are skipped.
    // Entries that would land outside destination, and symbolic links, are refused; the
    // count of refused or declined entries is reported. False when an entry failed (bad data,
    // a write that fell short).
    bool extractAll(const QString& destination, bool overwrite, const QString& excludePattern = QString());
    // True only when the entry was written: false when it is missing, refused, declined or failed.
    bool extractFile(const QString& name, const QString& destination, bool overwrite, bool flatten = false);
    // Walks the directory once, in archive order: each entry `wanted` accepts is extracted into
    // destination at once (overwriting, refused as extractFile refuses). Its work grows with the
    // number of entries, where extractFile per listed entry walks the directory again each
    // time. False when the archive cannot be read; a failed entry is only reported.
    bool extractEach(const QString& destination, const std::function<bool(const ZipEntryInfo&)>& wanted);

    // Why the last extraction (or opening for it) refused or failed, for the user; empty when
    // nothing went wrong.
    QString lastProblem() const { return problem; }

    bool createPath(const QString& destinationFile);
    bool askOverwrite(QString& destination);

  signals:
    void zipProgress(int percent);
    void unzipProgress(int percent);

  private:
    bool isOpenForWriting() const;
    bool isOpenForReading() const;
    // Why the archive's directory is unsafe to hand to the zip library, or an empty text.
    QString directoryProblem();
    bool addEntry(const QString& filePath, qint64& bytesDone, qint64 bytesTotal, const QString& prefix);
    enum class Extracted { yes, skipped, failed };
    // Copies the current entry to a file.
    Extracted extractCurrent(const QString& entryName, QString destinationFile, bool overwrite,
                             const QString& root, qint64& bytesDone, qint64 bytesTotal, int& lastPercent);
    void reportProgress(qint64 done, qint64 total, int& lastPercent, bool zipping);
    // The most bytes this archive may unpack to, over all its extractions.
    qint64 unpackBudget() const;
    // Why unpacking `bytes` more into folder is refused (over the budget, or more than the free
    // space there), or an empty text.
    QString unpackProblem(qint64 bytes, const QString& folder) const;

    QuaZip* archive;
    bool processEvents;
    bool excludeUserInput;
    QIODevice* device = nullptr; // the caller's, when the archive is not named by a path
    QMap<QString, bool> addedFolders;
    bool createdArchive = false; // this object created the file: a failed close removes it
    qint64 unpackedBytes = 0;    // declared sizes of the entries extracted so far
    QString problem;             // see lastProblem
};
