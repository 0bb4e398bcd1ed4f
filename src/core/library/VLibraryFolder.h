// One folder of a library tree: the entries found directly in it and its sub-folders, both
// owned. Paths are held in native separators.
#pragma once
#include <QList>
#include <QObject>
#include <QString>

class VAbstractLibraryItem;

class VLibraryFolder : public QObject
{
    Q_OBJECT

  public:
    // A top-level (configured) folder.
    VLibraryFolder(const QString& path, bool readOnly, bool extraFolder, bool downloads);
    // A sub-folder: joins the parent's children and takes over its flags.
    VLibraryFolder(const QString& path, VLibraryFolder* parent);
    // Deletes the children, then the entries. Nothing leaves its parent's list by itself.
    ~VLibraryFolder() override;

    // The last path component up to the first dot ("Metal.old" is named "Metal").
    QString name() const;
    QString path() const { return folderPath; }
    // The names from the top-level folder down, joined by "/".
    QString relativePath() const;
    VLibraryFolder* parentFolder() const { return parent; }
    QList<VAbstractLibraryItem*>& items() { return entries; }
    QList<VLibraryFolder*>& children() { return subFolders; }

    // The first own entry with exactly this file path (not recursive).
    VAbstractLibraryItem* findItemByPath(const QString& filePath) const;
    // The first entry with this library path, own entries first, then each child depth first.
    VAbstractLibraryItem* findItem(const QString& libraryPath) const;
    // A child whose last path component or whole path is the text; with recursion a child's
    // subtree is searched before the next child.
    VLibraryFolder* findChild(const QString& name, bool recursive) const;
    // The child of that name, made (in memory only) when there is none.
    VLibraryFolder* childFolder(const QString& name);
    // Takes the entry out of the list and deletes it.
    void removeItem(VAbstractLibraryItem* item);
    // Takes the child out of the list and deletes it with its subtree.
    void removeChild(VLibraryFolder* child);
    // This folder or any folder below it.
    bool contains(const VLibraryFolder* folder) const;

    // The folder, its entries' files and every sub-folder carry the user's write permission.
    bool isWritable() const;
    // Replaces the text in the path of this folder and every folder below; entries follow.
    void replacePath(const QString& oldText, const QString& newText);
    // Renames the directory on disk; nothing changes in memory when that fails.
    bool rename(const QString& newName);
    // Moves the source directory into this folder on disk, copying when a rename cannot.
    bool moveFolder(VLibraryFolder* source);
    // A folder dropped onto another: moved on disk and, when it has a parent, re-parented.
    static bool moveFolderTo(VLibraryFolder* destination, VLibraryFolder* source);

    // How directories are renamed; tests put a refusing rename here to reach the copy.
    using DirectoryRename = bool (*)(const QString& from, const QString& to);
    static DirectoryRename directoryRename;

    bool readOnly = false;
    bool extraFolder = false;
    bool downloads = false;

  private:
    VLibraryFolder* parent = nullptr;
    QString folderPath;
    QList<VAbstractLibraryItem*> entries;
    QList<VLibraryFolder*> subFolders;
};
