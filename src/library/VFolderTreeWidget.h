// The folders of one library as a tree above the page's icon list: the downloads folder as
// "Downloads" first, the main folder, and the shared folders under a heading.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

class QMimeData;
class VAbstractLibrary;
class VLibraryFolder;

class VFolderTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    enum Roles {
        FolderRole = Qt::UserRole,
        HeadingRole = Qt::UserRole + 1,
        ReadOnlyIconRole = Qt::UserRole + 2
    };
    // Library kinds: 0 materials, 1 environments, 2 backplates, 3 textures.
    VFolderTreeWidget(VAbstractLibrary* library, const QString& mimeType, const QString& multiMimeType,
                      int kind);

    static VLibraryFolder* folderOf(const QTreeWidgetItem* row);
    // Fills the rows of the folder's children under the row; without both, rebuilds the tree
    // from the library's top-level folders. The folder to select is selected and expanded.
    void buildTree(VLibraryFolder* select, VLibraryFolder* folder = nullptr,
                   QTreeWidgetItem* parentRow = nullptr);
    // Makes the folder's first row current.
    void selectFolder(VLibraryFolder* folder);
    // Walks down the rows by the "/"-separated names and selects where the walk ends.
    void selectFolderByPath(const QString& path);
    // The row of the folder: each top-level row and its descendants, depth first.
    QTreeWidgetItem* findFolderItem(VLibraryFolder* folder) const;

    // Removes the visible files and sub-directories, then the directory; true only when all
    // of it went (what was removed stays removed).
    static bool removeDirectoryTree(const QString& path);

  public slots:
    void rebuildFolder(VLibraryFolder* folder);
    // Editing on disk: a new sub-folder of the selected folder, its rename and removal.
    void addFolder();
    void renameFolder();
    void removeFolder();

  signals:
    void renderThumbnails();
    void moveItemsTo(VLibraryFolder* folder, QStringList& keys);
    void dragEnter(QDragEnterEvent* event);
    void drop(QDropEvent* event);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& rows) const override;
    bool dropMimeData(QTreeWidgetItem* target, int index, const QMimeData* data,
                      Qt::DropAction action) override;
    Qt::DropActions supportedDropActions() const override;

  private:
    void fillRow(QTreeWidgetItem* row, VLibraryFolder* folder);
    // The selected row's folder when it may be edited: it exists, is writable and is not the
    // downloads folder.
    VLibraryFolder* editableFolder(QTreeWidgetItem** row = nullptr) const;
    bool carriesOwnType(const QMimeData* data) const;
    bool moveFolders(QTreeWidgetItem* target, const QMimeData* data);
    bool moveItems(QTreeWidgetItem* target, const QMimeData* data);
    bool importUrls(VLibraryFolder* folder, const QMimeData* data);

    int kind;
    VAbstractLibrary* library;
    QString mimeType;
    QString multiMimeType;
    QPixmap readOnlyIcon;
    QTreeWidgetItem* savedCurrent = nullptr;
    // The drag data this tree made last: folder moves are taken only from it.
    mutable QPointer<QMimeData> ownDragData;
};
