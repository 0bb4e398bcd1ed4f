/*
 * Keeps an in-memory tree of library folders in step with the directories on disk. A folder enters
 * the tree through the constructor that takes a parent, and from then on the parent's list owns
 * it. Changes go to the disk first and reach memory only when the disk accepted them: rename, and
 * moveFolderTo for a folder with a parent, end in replacePath, which carries the new path down the
 * subtree. Lookups compare paths as plain text, so they rely on the separators set at
 * construction.
 */
#include "VLibraryFolder.h"

#include "VAbstractLibraryItem.h"
#include "VFolderCopy.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace
{

bool renameOnDisk(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

// QFileInfo splits at forward slashes, so native separators are converted first. A path ending in
// a separator gives an empty name.
QString lastComponent(const QString& path)
{
    return QFileInfo(QDir::fromNativeSeparators(path)).fileName();
}

// A path that does not exist counts as not writable.
bool userMayWrite(const QString& path)
{
    return QFileInfo(path).permission(QFileDevice::WriteUser);
}

} // namespace

VLibraryFolder::DirectoryRename VLibraryFolder::directoryRename = &renameOnDisk;

VLibraryFolder::VLibraryFolder(const QString& path, bool readOnlyFolder, bool extra, bool downloadsFolder)
    : readOnly(readOnlyFolder), extraFolder(extra), downloads(downloadsFolder),
      folderPath(QDir::toNativeSeparators(path))
{
}

VLibraryFolder::VLibraryFolder(const QString& path, VLibraryFolder* parentFolder)
    : parent(parentFolder), folderPath(QDir::toNativeSeparators(path))
{
    if (!parent)
        return;
    parent->subFolders.append(this);
    // The flags are copied once; a later change in the parent does not reach this folder.
    readOnly = parent->readOnly;
    extraFolder = parent->extraFolder;
    downloads = parent->downloads;
}

VLibraryFolder::~VLibraryFolder()
{
    qDeleteAll(subFolders);
    qDeleteAll(entries);
}

QString VLibraryFolder::name() const
{
    return lastComponent(folderPath).section(QLatin1Char('.'), 0, 0);
}

QString VLibraryFolder::relativePath() const
{
    return parent ? parent->relativePath() + QLatin1Char('/') + name() : name();
}

VAbstractLibraryItem* VLibraryFolder::findItemByPath(const QString& filePath) const
{
    for (VAbstractLibraryItem* item : entries)
        if (item->filePath() == filePath)
            return item;
    return nullptr;
}

VAbstractLibraryItem* VLibraryFolder::findItem(const QString& libraryPath) const
{
    for (VAbstractLibraryItem* item : entries)
        if (item->libraryPath() == libraryPath)
            return item;
    for (const VLibraryFolder* child : subFolders)
        if (VAbstractLibraryItem* item = child->findItem(libraryPath))
            return item;
    return nullptr;
}

VLibraryFolder* VLibraryFolder::findChild(const QString& childName, bool recursive) const
{
    for (VLibraryFolder* child : subFolders) {
        // The last component is compared with its suffix, unlike name(): a folder "Metal.old" is
        // found as "Metal.old", not as "Metal".
        if (lastComponent(child->folderPath) == childName || child->folderPath == childName)
            return child;
        if (recursive)
            if (VLibraryFolder* found = child->findChild(childName, true))
                return found;
    }
    return nullptr;
}

VLibraryFolder* VLibraryFolder::childFolder(const QString& childName)
{
    // Converted the same way as in the constructor, so the text comparison below finds a child
    // made by an earlier call.
    const QString wanted = QDir::toNativeSeparators(folderPath + QDir::separator() + childName);
    for (VLibraryFolder* child : subFolders)
        if (child->folderPath == wanted)
            return child;
    return new VLibraryFolder(wanted, this);
}

void VLibraryFolder::removeItem(VAbstractLibraryItem* item)
{
    // The entry is deleted even when it was not in the list, while removeChild deletes only a
    // child it found.
    entries.removeOne(item);
    delete item;
}

void VLibraryFolder::removeChild(VLibraryFolder* child)
{
    if (subFolders.removeOne(child))
        delete child;
}

bool VLibraryFolder::contains(const VLibraryFolder* folder) const
{
    // Compares objects, not paths.
    if (folder == this)
        return true;
    for (const VLibraryFolder* child : subFolders)
        if (child->contains(folder))
            return true;
    return false;
}

bool VLibraryFolder::isWritable() const
{
    if (!userMayWrite(folderPath))
        return false;
    for (const VAbstractLibraryItem* item : entries)
        if (!userMayWrite(item->filePath()))
            return false;
    for (const VLibraryFolder* child : subFolders)
        if (!child->isWritable())
            return false;
    return true;
}

void VLibraryFolder::replacePath(const QString& oldText, const QString& newText)
{
    // The own path changes first because the entries' paths are rebuilt from it, each keeping only
    // its file name.
    folderPath.replace(oldText, newText);
    for (VAbstractLibraryItem* item : entries)
        item->setFilePath(
            QDir::toNativeSeparators(QDir(folderPath).filePath(QFileInfo(item->filePath()).fileName())));
    for (VLibraryFolder* child : subFolders)
        child->replacePath(oldText, newText);
}

bool VLibraryFolder::rename(const QString& newName)
{
    const QFileInfo info(QDir::fromNativeSeparators(folderPath));
    const QString container = info.absolutePath();
    if (!directoryRename(QDir(container).filePath(info.fileName()), QDir(container).filePath(newName)))
        return false;
    // A copy is needed: replacePath changes folderPath at once, and the sub-folders must still be
    // given the old text.
    const QString oldPath = folderPath;
    replacePath(oldPath, QDir::toNativeSeparators(QDir(container).filePath(newName)));
    return true;
}

bool VLibraryFolder::moveFolder(VLibraryFolder* source)
{
    const QString sourceName = lastComponent(source->folderPath);
    const QString target = QDir::toNativeSeparators(QDir(folderPath).filePath(sourceName));
    if (directoryRename(source->folderPath, target))
        return true;
    qWarning().noquote() << QStringLiteral("Failed to rename folder ") << source->folderPath
                         << QStringLiteral(" to ") << target;
    if (!source->isWritable()) {
        qWarning("Failed to move folder because of permissions.");
        return false;
    }
    QDir destination(folderPath);
    // Creating the target tests whether the destination can be written. mkdir also fails when the
    // directory already exists, so a folder that was there before is neither merged into nor
    // deleted by the clean-up below.
    if (!destination.mkdir(sourceName)) {
        qWarning("Failed to move folder because destination folder is read only.");
        return false;
    }
    destination.rmdir(sourceName);
    // Copy instead; the source goes only when every file arrived, else the partial copy goes.
    if (!VFolderCopy::copyTree(source->folderPath, folderPath)) {
        VFolderCopy::removeTree(target);
        return false;
    }
    VFolderCopy::removeTree(source->folderPath);
    return true;
}

bool VLibraryFolder::moveFolderTo(VLibraryFolder* destination, VLibraryFolder* source)
{
    const QString oldPath = source->folderPath;
    const QString target = destination->folderPath + QLatin1Char('/') + lastComponent(source->folderPath);
    if (!destination->moveFolder(source)) {
        qWarning().noquote() << QStringLiteral("Could not create folder: ")
                             << QDir(destination->folderPath).filePath(source->name());
        return false;
    }
    if (!source->parent)
        return true;
    // The source leaves its old parent's list before it joins the new one, so that only one
    // destructor deletes it.
    source->parent->subFolders.removeOne(source);
    destination->subFolders.append(source);
    source->parent = destination;
    source->replacePath(oldPath, target);
    return true;
}
