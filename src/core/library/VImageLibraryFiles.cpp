// The image libraries' file operations: rename, move, export and import (with zip archives).
#include "VImageLibrary.h"
#include "VFileHelpers.h"
#include "VImageLibraryData.h"
#include "VLibraryFolder.h"
#include "VLibraryUi.h"
#include "Zip.h"
#include "render_api/types/tvkRT_api.h"
#include "shading/tvk_scene_images.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace
{

// Native separators matter beyond display: importFiles and reloadBackplate compare such paths as
// plain strings.
QString nativeJoin(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

// Why the library shows no picture of an image file it holds: a picture larger than the
// program takes is told by its size, read from the file's header; anything else the program
// cannot read as a picture.
QString unreadableImageReason(const QString& path)
{
    // QImageReader takes the size from the header without decoding the pixels, so asking is cheap
    // even for a huge picture. An invalid size falls through to the general reason. The product is
    // 64-bit because two large int sides could overflow.
    const QSize size = QImageReader(path).size();
    if (size.isValid() && qint64(size.width()) * size.height() > tvkMAX_PICTURE_PIXELS)
        return VImageLibrary::tr("the picture is too large (%1 x %2 pixels, at most %3 pixels)")
            .arg(size.width())
            .arg(size.height())
            .arg(tvkMAX_PICTURE_PIXELS);
    return VImageLibrary::tr("it cannot be read as a picture");
}

// Without an installed user interface the message goes to the log, so callers need not check for
// one.
void warn(const QString& title, const QString& text)
{
    if (VLibraryUi* ui = VLibraryUi::current())
        ui->warning(nullptr, title, text);
    else
        qWarning().noquote() << title << text;
}

} // namespace

// Renames the file first and changes the entry only once that has worked, so a failure leaves both
// as they were. The old suffix is kept: "sky.hdr" renamed to "dawn" becomes "dawn.hdr", while
// "dawn.HDR" is taken as it is because the suffix is compared without regard to case.
bool VImageLibrary::renameItem(VAbstractLibraryItem* item, const QString& newName)
{
    // A name is a name: a separator would move the file into another folder.
    if (!item || newName.isEmpty() || hasPathSeparator(newName)) {
        qWarning().noquote() << "could not rename" << (item ? item->filePath() : QString()) << "to"
                             << newName;
        return false;
    }
    const QFileInfo old(item->filePath());
    QString target = QDir(old.absolutePath()).filePath(newName);
    if (!old.suffix().isEmpty() && !target.endsWith(QLatin1Char('.') + old.suffix(), Qt::CaseInsensitive))
        target += QLatin1Char('.') + old.suffix();
    // QFile::rename does not overwrite, so a name already taken in the folder ends up here as a
    // failure.
    if (!QFile::rename(old.absoluteFilePath(), target)) {
        qWarning().noquote() << "could not rename" << old.absoluteFilePath() << "to" << target;
        return false;
    }
    item->setFilePath(QDir::toNativeSeparators(target));
    // baseName stops at the first dot, so a file renamed to "dawn.v2.hdr" is shown as "dawn".
    if (auto* entry = qobject_cast<VImageLibraryData*>(item))
        entry->baseName = QFileInfo(target).baseName();
    return true;
}

// The cache is written even when some keys failed, because the others may have moved and cache
// records hold file paths.
void VImageLibrary::moveItems(VLibraryFolder* folder, QStringList keys)
{
    const QStringList failed = moveItemFiles(folder, keys);
    if (!failed.isEmpty())
        warn(tr("Failed to move"), moveFailureText(folder, failed));
    writeCache();
}

// Returns false only when no target folder was chosen. Failed copies are listed in the closing
// message and still give true.
bool VImageLibrary::exportItems(const VLibraryItemList& list, QWidget* parent)
{
    VLibraryUi* ui = VLibraryUi::current();
    const QString target = ui ? ui->existingDirectory(parent, tr("Export to folder")) : QString();
    // An empty target covers both a cancelled dialog and a missing user interface, so ui is not
    // null from here on.
    if (target.isEmpty())
        return false;
    QStringList copied, failed;
    for (VAbstractLibraryItem* item : list) {
        const QString destination = QDir(target).filePath(QFileInfo(item->filePath()).fileName());
        // QFile::copy never replaces an existing file. Of two items with the same file name from
        // different folders, the second therefore counts as failed.
        if (QFile::copy(item->filePath(), destination))
            copied.append(item->name());
        else
            failed.append(item->name());
    }
    QString text;
    if (!copied.isEmpty()) {
        text += tr("Copied to following files:\n");
        for (const QString& name : copied)
            text += name + QLatin1Char('\n');
        text += tr("to the folder %1").arg(target);
    }
    if (!failed.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += tr("Could not copy the following files (a file of that name may exist already):\n");
        for (const QString& name : failed)
            text += name + QLatin1Char('\n');
    }
    ui->information(parent, tr("Export"), text);
    return true;
}

// Collects copy jobs from plain files and unpacked archives, runs them in one go, then brings the
// folder's entries and thumbnails up to date. A refused file does not stop the others, and the
// result is still true; false means that nothing was selected or that the library has no folder.
bool VImageLibrary::importFiles(QWidget* parent, const QStringList& givenFiles, VLibraryFolder* folder, bool,
                                QStringList* names)
{
    VLibraryUi* ui = VLibraryUi::current();
    QStringList files = givenFiles;
    if (files.isEmpty() && ui)
        files = ui->openFileNames(tr("Select files to import"), nameFilter);
    if (files.isEmpty())
        return false;
    if (folders().isEmpty()) {
        warn(tr("Root folder"), tr("No root folder specified?"));
        return false;
    }
    // Without a folder the import goes to the library's first one, and folder is set to match so
    // that the scan below looks where the files were put.
    const QString targetDirectory = folder ? folder->path() : folders().front()->path();
    if (!folder)
        folder = folders().front();

    // Each archive gets a private folder of its own, gone when the import ends.
    std::vector<std::unique_ptr<QTemporaryDir>> extracted;
    VLibraryUi::CopyJobs jobs;
    // What could not be imported, and why: told once the import is over.
    QStringList refused;
    for (const QString& file : files) {
        if (!file.toLower().endsWith(QLatin1String(".zip"))) {
            jobs.append({file, nativeJoin(targetDirectory, QFileInfo(file).fileName())});
            continue;
        }
        // Leaving the loop round early destroys the scratch folder at once, which also clears away
        // a half-unpacked archive.
        auto scratch =
            std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("VistrelImport-XXXXXX")));
        if (!scratch->isValid()) {
            refused << tr("%1: no scratch folder to unpack it into").arg(QDir::toNativeSeparators(file));
            continue;
        }
        Zip archive(file);
        if (!archive.extractAll(scratch->path(), true)) {
            refused << tr("%1: %2").arg(QDir::toNativeSeparators(file), archive.lastProblem());
            continue;
        }
        // Only files at the top level of the scratch folder are listed; those in subfolders give
        // no copy job.
        const QFileInfoList members =
            QDir(scratch->path()).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& member : members)
            jobs.append({member.absoluteFilePath(), nativeJoin(targetDirectory, member.fileName())});
        // The jobs name files inside this folder that are not copied yet, so it has to outlive the
        // loop round.
        extracted.push_back(std::move(scratch));
    }

    if (ui)
        ui->copyFiles(jobs, parent, tr("Import"));
    else
        qWarning() << "Import: no copy dialog installed";

    // The list is built from the planned jobs, not from the outcome of the copying.
    QStringList destinations;
    for (const auto& job : jobs)
        destinations.append(QDir::toNativeSeparators(job.second));
    reloadBackplate(destinations);
    // The scratch folders may go only now, after copyFiles has read from them.
    extracted.clear();

    scanDirectory(folder, nameFilter);
    // The scan adds entries for new files, but a file copied over an existing one already had an
    // entry with its old picture. Thumbnails are therefore made for every destination found. The
    // loop runs over a copy of the list, so changes to the folder's items cannot disturb it.
    for (VAbstractLibraryItem* item : QList<VAbstractLibraryItem*>(folder->items())) {
        auto* entry = qobject_cast<VImageLibraryData*>(item);
        if (entry && destinations.contains(entry->filePath()) &&
            !generateThumbnail(entry, entry->filePath(), false, true))
            refused << tr("%1: %2").arg(entry->filePath(), unreadableImageReason(entry->filePath()));
    }
    if (!refused.isEmpty())
        warn(tr("Import"),
             tr("These files cannot be shown in the library:\n") + refused.join(QLatin1Char('\n')));
    if (names)
        names->append(destinations);
    return true;
}

// An import may overwrite the very file shown as backplate, in which case the realtime API is made
// to load it again. Without an API or a current backplate nothing happens.
void VImageLibrary::reloadBackplate(const QStringList& destinations)
{
    tvkRT_api* api = realtimeSource ? realtimeSource() : nullptr;
    const char* current = api ? api->backplate() : nullptr;
    if (!current || !*current)
        return;
    // The path is held in a QString of its own, so the last call does not depend on the text
    // behind current outliving the reload.
    const QString path = QDir::toNativeSeparators(QString::fromUtf8(current));
    if (!destinations.contains(path))
        return;
    api->reload_backplate();
    api->wait_for_commands();
    api->set_backplate(path.toUtf8().constData());
}
