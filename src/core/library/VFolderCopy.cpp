/*
 * Copies a directory in two passes: the whole source tree is first listed into nodes, then the
 * directories are made and the files copied from that list. Because the listing is complete before
 * anything is written, what the copy creates is not picked up as source. The source is left in
 * place; removing it is a separate call to removeTree().
 */
#include "VFolderCopy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VFolderCopy
{

void buildFolderTree(const QString& path, FolderTreeNode* node)
{
    // The path must not end in a separator, or the name comes out empty.
    node->name = QFileInfo(QDir::fromNativeSeparators(path)).fileName();
    // Links that lead nowhere are listed too: they count as files that cannot be copied.
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::System |
                                                               QDir::Hidden | QDir::NoDotAndDotDot,
                                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a directory is copied as a real directory with its
        // contents.
        if (entry.isDir()) {
            auto* child = new FolderTreeNode;
            // Attached before the recursion, so the parent node's destructor frees it.
            node->children.append(child);
            buildFolderTree(entry.absoluteFilePath(), child);
        } else if (entry.isFile() || entry.isSymLink()) {
            node->files.append(entry);
        }
    }
}

bool copyFolderTree(const QString& parentPath, const FolderTreeNode* node)
{
    QDir parent(parentPath);
    const QString folder = parent.filePath(node->name);
    // mkdir() fails for a directory that already exists, so a copy is never merged into one.
    if (!parent.mkdir(node->name)) {
        qWarning().noquote() << QStringLiteral("Could not create folder: ")
                             << QDir::toNativeSeparators(folder);
        return false;
    }
    bool complete = true;
    for (const QFileInfo& file : node->files) {
        const QString target = QDir(folder).filePath(file.fileName());
        if (!QFile::copy(file.absoluteFilePath(), target)) {
            qWarning().noquote() << QStringLiteral("Could not copy file ") << file.absoluteFilePath()
                                 << QStringLiteral(" to ") << target;
            complete = false;
        }
    }
    const QString made = QFileInfo(folder).absoluteFilePath();
    // The call stands before the && so that an earlier failure does not skip the remaining
    // children.
    for (const FolderTreeNode* child : node->children)
        complete = copyFolderTree(made, child) && complete;
    return complete;
}

bool copyTree(const QString& source, const QString& destination)
{
    FolderTreeNode root;
    buildFolderTree(source, &root);
    return copyFolderTree(destination, &root);
}

void removeTree(const QString& path)
{
    QDir(path).removeRecursively();
}

} // namespace VFolderCopy
