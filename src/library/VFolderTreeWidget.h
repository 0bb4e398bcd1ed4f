// The folders of one library as a tree above the page's icon list: the downloads folder as
// "Downloads" first, the main folder, and the shared folders under a heading.
#pragma once
#include <QPixmap>
#include <QTreeWidget>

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

  public slots:
    void rebuildFolder(VLibraryFolder* folder);

  signals:
    void renderThumbnails();
    void moveItemsTo(VLibraryFolder* folder, QStringList& keys);
    void dragEnter(QDragEnterEvent* event);
    void drop(QDropEvent* event);

  private:
    void fillRow(QTreeWidgetItem* row, VLibraryFolder* folder);

    int kind;
    VAbstractLibrary* library;
    QString mimeType;
    QString multiMimeType;
    QPixmap readOnlyIcon;
};
