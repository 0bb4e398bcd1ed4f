// One library on a tab of the library window: its folders as a tree above its entries as
// icons or a list, filtered by folder and search words, kept current by the library's signals
// and by scans on an update thread while a progress panel shows over the list.
#pragma once
#include "VAbstractLibrary.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace TvkLoftBay
{
class SharedObject;
}
class QButtonGroup;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QAction;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QProgressDialog;
class QSplitter;
class LibraryUpdateThread;
class VFavoriteLibrary;
class VFavoritesLibrary;
class VFolderTreeWidget;
class VIntegerSlider;
class VLibraryListWidget;
class VPluginInterface;
class VSearchLineEdit;

class VLibraryPage : public QWidget
{
    Q_OBJECT
    Q_MOC_INCLUDE("VCloudObjects.h")

  public:
    // kind: a VLibraryPageKind.
    VLibraryPage(VAbstractLibrary* library, const QString& singleMimeType, const QString& multiMimeType,
                 float aspect, int kind);
    ~VLibraryPage() override;

    VLibraryListWidget* list() const { return listWidget; }
    VFolderTreeWidget* tree() const { return folderTree; }
    VSearchLineEdit* searchLine() const { return search; }
    int iconSize() const { return iconHeight; }
    bool isBusy() const { return progressPanel != nullptr; }
    QProgressDialog* progress() const { return progressPanel; }
    int pageKind() const { return kind; }
    bool isLibraryInitialized() const;

    // The favourite groups "Add to Favorite" offers; none: the entries add nothing.
    void setFavorites(VFavoritesLibrary* groups);
    // What the page cannot do by itself; the defaults ask the application context (or a dialog).
    // An environment chosen by double click or "Use Environment".
    std::function<void(const QString& path)> useEnvironment;
    // Whether the current scene holds a material of that name (a rename must not collide).
    std::function<bool(const QString& name)> sceneHasMaterial;
    // Opens an image in the desktop's viewer.
    std::function<void(const QString& path)> openFile;
    // Confirms deleting the entries of these names.
    std::function<bool(QWidget* parent, const QStringList& names)> confirmDelete;

  signals:
    void listModeUpdated(bool listMode);
    void iconSizeUpdated(int size);
    void splitterSizesUpdated(QList<int> sizes);
    // A cloud download of this page's kind finished; the window imports the file.
    void sharedObjectDownloaded(TvkLoftBay::SharedObject* object, VAbstractLibrary* library);

  public slots:
    void onIconSize(int size);
    void iconListResize(int delta);
    void setListMode();
    void setIconMode();
    void setSplitterSizes(const QList<int>& sizes);
    void splitterMoved(int, int);
    void sortAscending();
    void sortDescending();
    void folderChanged();
    void searchTextChanged(const QString& text);
    void refreshClicked();
    void initializeData();
    void setRefreshWhenVisible();
    void showProgressDialog(int count);
    void updateProgressDialogDirect(QString text, int value);
    void updateProgressDialogProcessEvent(QString text, int value);
    void doneUpdating();
    void updateImageList(QList<VAbstractLibraryItem*> items);
    void removeImages(QList<VAbstractLibraryItem*> items);
    void moveItemsTo(VLibraryFolder* folder, QStringList& keys);
    void showMaterialToolTip(QListWidgetItem* row);
    void hideMaterialToolTip();
    void startUpdate(int mode, VLibraryFolder* folder);
    void stopUpdateThread();

    // Cloud sharing: downloads shown as placeholder entries, uploads of the selection.
    void onLibraryInitialized();
    void abortSharedObject();
    void onUploadClicked();
    // A link to a shared object dragged onto the list or the tree is downloaded there.
    void cloudDragEnter(QDragEnterEvent* event);
    void cloudDrop(QDropEvent* event);

    // Actions on the selected entries and the tree's folder.
    // Hands the plug-in the file paths of the selected entries (an empty list when none is).
    void sendPluginSelectedItems(VPluginInterface* plugin);
    void importClicked();
    void exportClicked();
    void renameItem();
    void deleteItems();
    void renderMaterials(bool hq);
    void renderMaterials() { renderMaterials(false); }
    void renderHqMaterials() { renderMaterials(true); }
    void renderFolderThumbnails(bool hq);
    void renderFolderThumbnails() { renderFolderThumbnails(false); }
    void reloadThumbnail();
    void doubleClickItem(QListWidgetItem* row);
    void openInViewer();
    void addToFavoriteAction(QAction* action);
    void createNewFavoriteAction();

    // Drops on the list or the tree, and a material copied from an entry pasted into the
    // selected folder (materials page).
    void dragEnter(QDragEnterEvent* event);
    void drop(QDropEvent* event);
    void copyMaterial(QListWidgetItem* row);
    void pasteItem();

  public:
    void addSharedObject(TvkLoftBay::SharedObject* object);
    void removeSharedObject(TvkLoftBay::SharedObject* object, bool downloaded);
    QListWidgetItem* itemForSharedObject(TvkLoftBay::SharedObject* object) const;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void buildToolBar(QWidget* bar);
    QWidget* buildViewBar();
    void connectLibrary();
    void setRowFlags(QListWidgetItem* row, VAbstractLibraryItem* item);
    QString settingsKey() const;
    void setDefaultHooks();
    QList<VAbstractLibraryItem*> selectedItems() const;
    void addSelectionToFavorite(VFavoriteLibrary* group);
    void addFavoriteMenu(QMenu* menu);
    // Renders the items' thumbnails under a progress panel over the list.
    void renderThumbnails(const QList<VAbstractLibraryItem*>& items, bool hq);
    void openEntry(QListWidgetItem* row);
    // Cloud sharing (VLibraryPageCloud.cpp).
    void registerForCloudObjects();
    void unregisterFromCloudObjects();
    bool cloudEvent(QEvent* event);
    void applySharedObjectState(TvkLoftBay::SharedObject* object, int state);
    void showDownloadProgress(TvkLoftBay::SharedObject* object, qint64 received, qint64 total);
    // The menu of a download's entry; false when the entry is an ordinary one.
    bool cloudContextMenu(QContextMenuEvent* event);
    // Whether the drag is one of scene materials onto the materials list (not a cloud link).
    bool isSceneMaterialDrag(const QObject* source, const QMimeData* data) const;
    void connectDrops();
    // Scene materials dragged onto the materials list (not the tree).
    bool takesSceneMaterials(const QMimeData* data) const;

    VAbstractLibrary* library;
    int kind;
    QSplitter* splitter = nullptr;
    VLibraryListWidget* listWidget = nullptr;
    VFolderTreeWidget* folderTree = nullptr;
    VSearchLineEdit* search = nullptr;
    QMenu* settingsMenu = nullptr;
    QProgressDialog* progressPanel = nullptr;
    QMetaObject::Connection progressConnection;
    float aspect;
    int sortOrder = 0;
    bool refreshWhenVisible = false;
    bool shownOnce = false;
    QPointer<QFrame> toolTipFrame;
    VIntegerSlider* slider = nullptr;
    int iconHeight = 64;
    QButtonGroup* viewModes = nullptr;
    LibraryUpdateThread* updateThread = nullptr;
    QPointer<VFavoritesLibrary> favorites;
    QMap<TvkLoftBay::SharedObject*, QListWidgetItem*> sharedObjects;
    QList<TvkLoftBay::SharedObject*> pendingSharedObjects;
};
