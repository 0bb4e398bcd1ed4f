// Copying a directory tree file by file, for folder moves a rename cannot make (another drive).
#pragma once
#include <QFileInfoList>
#include <QList>
#include <QString>

namespace VFolderCopy
{

// A directory while it is being copied: its name, its files and its sub-directories.
struct FolderTreeNode {
    QString name;
    QFileInfoList files;
    QList<FolderTreeNode*> children;
    ~FolderTreeNode() { qDeleteAll(children); }
};

// Fills the node from the directory at the path.
void buildFolderTree(const QString& path, FolderTreeNode* node);
// Makes the node's directory inside the parent path and copies into it; never overwrites.
// False when a directory or a file could not be made (each failure is logged, the rest goes on).
bool copyFolderTree(const QString& parentPath, const FolderTreeNode* node);
// The directory at the source path copied into the destination directory under its own name.
bool copyTree(const QString& source, const QString& destination);
// Removes a directory with everything in it.
void removeTree(const QString& path);

} // namespace VFolderCopy
