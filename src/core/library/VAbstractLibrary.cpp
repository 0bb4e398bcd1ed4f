/*
 * Keeps the folder trees of a library in step with the disk and gathers, finds and moves their
 * entries. The top-level list is the starting point: searches, collection and directory listing
 * walk it in order and descend through each folder's children. The downloads folder sits in that
 * same list but is also held in its own pointer, so code that removes it must update both. Moving
 * files goes through the entries, which rebind themselves to the target folder after the rename.
 */
#include "VAbstractLibrary.h"

#include "VAbstractLibraryItem.h"
#include "VLibraryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>

namespace
{

// The entry lists cross threads in queued signals.
void registerItemListType()
{
    // The static initialiser runs once per process, so later libraries skip the registration.
    static const bool registered = [] {
        qRegisterMetaType<QList<VAbstractLibraryItem*>>("QList<VAbstractLibraryItem*>");
        qRegisterMetaType<QList<VAbstractLibraryItem*>>("ABSTRACTIONITEM_LIST");
        return true;
    }();
    (void)registered;
}

void collectItems(VLibraryFolder* folder, VLibraryItemList& out)
{
    out += folder->items();
    for (VLibraryFolder* child : folder->children())
        collectItems(child, out);
}

// Compares pointers and searches depth first. It returns right after the removal because the
// loop's iterators are no longer valid then.
bool takeOut(QList<VLibraryFolder*>& list, VLibraryFolder* folder)
{
    for (VLibraryFolder* candidate : list) {
        if (candidate == folder) {
            list.removeOne(folder);
            return true;
        }
        if (takeOut(candidate->children(), folder))
            return true;
    }
    return false;
}

// A path that does not exist still yields itself, since only its subdirectories are looked up on
// disk.
void appendDirectories(const QString& path, QStringList& out)
{
    out.append(path);
    const QFileInfoList dirs =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& dir : dirs)
        appendDirectories(QDir::toNativeSeparators(dir.absoluteFilePath()), out);
}

} // namespace

VAbstractLibrary::VAbstractLibrary(const QList<VLibraryFolder*>& folders) : topFolders(folders)
{
    registerItemListType();
}

VAbstractLibrary::~VAbstractLibrary()
{
    delete root;
}

bool VAbstractLibrary::removeFolder(VLibraryFolder* folder)
{
    // Emitted before the search, so it goes out even when the folder turns out not to be in the
    // tree. The folder must not be null.
    emit removeImages(folder->items());
    return takeOut(topFolders, folder);
}

void VAbstractLibrary::updateItems(const VLibraryItemList&, bool, bool) {}

void VAbstractLibrary::reloadItems(const VLibraryItemList&) {}

void VAbstractLibrary::setInitialized(bool on)
{
    // Stored before the signal, so a directly connected slot already sees the library as
    // initialized.
    initializedFlag.store(on);
    if (on)
        emit initialized();
}

void VAbstractLibrary::setRootFolder(VLibraryFolder* folder)
{
    if (root) {
        // Taken out of the list before the delete, or the list would keep a dangling pointer.
        removeFolder(root);
        delete root;
    }
    root = folder;
    if (root)
        topFolders.append(root);
}

VAbstractLibraryItem* VAbstractLibrary::findItem(const QString& libraryPath) const
{
    for (VLibraryFolder* folder : topFolders)
        if (VAbstractLibraryItem* item = folder->findItem(libraryPath))
            return item;
    return nullptr;
}

VLibraryItemList VAbstractLibrary::items(VLibraryFolder* folder) const
{
    VLibraryItemList out;
    if (folder) {
        collectItems(folder, out);
        return out;
    }
    for (VLibraryFolder* top : topFolders)
        collectItems(top, out);
    return out;
}

void VAbstractLibrary::pruneMissingFolders(QList<VLibraryFolder*>& list)
{
    // The index advances only past a folder that stays: removing entry 0 moves the next folder to
    // 0, which must be checked too.
    for (int i = 0; i < list.size();) {
        VLibraryFolder* folder = list.at(i);
        if (!QFileInfo(folder->path()).isDir()) {
            list.removeAt(i);
            // Configured top-level folders belong to the library context, which deletes them.
            if (folder == root) {
                // Cleared so that the destructor does not delete the folder a second time.
                root = nullptr;
                delete folder;
            } else if (folder->parentFolder()) {
                delete folder;
            }
            continue;
        }
        pruneMissingFolders(folder->children());
        ++i;
    }
}

QStringList VAbstractLibrary::folderPaths(const QString& path) const
{
    QStringList out;
    if (!path.isEmpty()) {
        appendDirectories(path, out);
        return out;
    }
    for (VLibraryFolder* folder : topFolders)
        appendDirectories(folder->path(), out);
    return out;
}

QStringList VAbstractLibrary::moveItemFiles(VLibraryFolder* folder, QStringList keys)
{
    VLibraryItemList taken;
    for (VAbstractLibraryItem* item : items()) {
        if (keys.isEmpty())
            break;
        const qsizetype key = keys.indexOf(item->dragText());
        if (key < 0)
            continue;
        taken.append(item);
        // Each key is used up by one entry, so two entries with the same drag text need the key
        // twice.
        keys.removeAt(key);
    }
    QStringList failed;
    for (VAbstractLibraryItem* item : taken) {
        const QString target =
            QDir::toNativeSeparators(QDir(folder->path()).filePath(QFileInfo(item->filePath()).fileName()));
        // The file is already in the folder, which counts as neither a move nor a failure.
        if (target == item->filePath())
            continue;
        // QFile::rename does not overwrite, so a file of that name in the target folder makes the
        // move fail and the entry keeps its old path and folder.
        if (QFile::rename(item->filePath(), target)) {
            item->setFilePath(target);
            item->setFolder(folder);
        } else {
            failed.append(item->filePath());
        }
    }
    return failed;
}

QString VAbstractLibrary::moveFailureText(const VLibraryFolder* folder, const QStringList& failed)
{
    QString text = tr("Failed to move the following files to %1:\n").arg(folder->path());
    for (const QString& path : failed)
        text += path + QLatin1Char('\n');
    text += tr("Please check write permissions for the folder and the files.");
    return text;
}
