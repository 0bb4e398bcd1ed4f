// The common base of the browsable asset libraries: configured top-level folders plus the
// library's own downloads folder, each a tree of folders listing the library's entries. Worker
// threads fill the trees and hand entry lists to the GUI thread through the signals.
#pragma once
#include "VAbstractLibraryItem.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>

class QWidget;
class VLibraryFolder;

using VLibraryItemList = QList<VAbstractLibraryItem*>;

class VAbstractLibrary : public QObject
{
    Q_OBJECT

  public:
    // Copies the configured folder list (owned by the library context).
    explicit VAbstractLibrary(const QList<VLibraryFolder*>& folders);
    // Deletes the downloads folder only.
    ~VAbstractLibrary() override;

    // Re-reads the library, reporting progress.
    virtual void refresh(bool renderThumbnails) = 0;
    virtual bool isInitialized() { return initializedFlag.load(); }
    // Announces the folder's own entries as removed and takes it out of the tree (the
    // caller owns it then); false when it is nowhere in the tree.
    virtual bool removeFolder(VLibraryFolder* folder);
    // Brings one folder (null: all) in line with the disk.
    virtual void scanFolder(VLibraryFolder* folder) = 0;
    virtual void updateItems(const VLibraryItemList& items, bool force, bool unused);
    virtual void reloadItems(const VLibraryItemList& items);
    // Moves the entries whose drag text is one of the keys into the folder.
    virtual void moveItems(VLibraryFolder* folder, QStringList keys) = 0;
    virtual bool renameItem(VAbstractLibraryItem* item, const QString& newName) = 0;
    virtual bool exportItems(const VLibraryItemList& items, QWidget* parent) = 0;
    virtual bool importFiles(QWidget* parent, const QStringList& files, VLibraryFolder* folder, bool direct,
                             QStringList* names) = 0;

    // Emits initialized() when the flag turns true.
    void setInitialized(bool on);
    QList<VLibraryFolder*>& folders() { return topFolders; }
    VLibraryFolder* rootFolder() const { return root; }
    // Replaces the downloads folder, which joins the end of the top-level list.
    void setRootFolder(VLibraryFolder* folder);
    // The first entry with that library path in the top-level folders in order.
    VAbstractLibraryItem* findItem(const QString& libraryPath) const;
    // A folder's entries, then its descendants' depth first; null: every top-level folder's.
    VLibraryItemList items(VLibraryFolder* folder = nullptr) const;
    // Deletes the folders of the list whose directory is gone, recursively.
    void pruneMissingFolders(QList<VLibraryFolder*>& list);
    // The path and every directory below it (each followed by its own); empty: each top-level
    // folder's.
    QStringList folderPaths(const QString& path = {}) const;

    bool isAborted() const { return abortFlag.load(); }

  signals:
    void initialized();
    void updateImageList(QList<VAbstractLibraryItem*> items);
    void removeImages(QList<VAbstractLibraryItem*> items);
    void rebuildFolder(VLibraryFolder* folder);
    void showProgressDialog(int count);
    void updateProgressDialog(QString text, int value);
    void doneUpdating();

  public slots:
    void cancelUpdating() { abortFlag.store(true); }

  protected:
    // Renames the files of the entries whose drag text is one of the keys into the folder and
    // rebinds those entries; the paths that could not be moved.
    QStringList moveItemFiles(VLibraryFolder* folder, QStringList keys);
    // The message that lists the files a move left behind.
    static QString moveFailureText(const VLibraryFolder* folder, const QStringList& failed);
    void clearAbort() { abortFlag.store(false); }

  private:
    QList<VLibraryFolder*> topFolders;
    VLibraryFolder* root = nullptr;
    std::atomic<bool> initializedFlag{false};
    std::atomic<bool> abortFlag{false};
};
