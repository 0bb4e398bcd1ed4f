// The library dock: every asset library on one tabbed widget, six pages keyed by PAGETYPE.
// Each page's view settings (list or icon mode, icon size, splitter sizes) are restored from
// the configuration and stored back when the user changes them. A page whose library is
// missing (a window made without libraries) is an empty placeholder.
#pragma once
#include "VDockWidget.h"

#include <QList>
#include <QMap>
#include <QPair>

namespace TvkLoftBay
{
class SharedObject;
}
class QDragEnterEvent;
class VAbstractLibrary;
class VConfigurationContext;
class VLibraryContext;
class VLibraryPage;
class VTextIconTabWidget;

class VLibraryWindow : public VDockWidget
{
    Q_OBJECT
    Q_MOC_INCLUDE("VAbstractLibrary.h")
    Q_MOC_INCLUDE("VCloudObjects.h")

  public:
    enum PAGETYPE {
        Materials = 1,
        Colors = 2,
        Environments = 3,
        Backplates = 4,
        Textures = 5,
        Favorites = 6
    };

    // Without libraries the library pages are left out; without a configuration the view
    // settings are neither restored nor stored.
    explicit VLibraryWindow(QWidget* parent = nullptr, VLibraryContext* libraries = nullptr,
                            VConfigurationContext* configuration = nullptr);
    // Stores the window's geometry.
    ~VLibraryWindow() override;

    VLibraryPage* materialPage() const { return libraryPage(Materials); }
    // The library page of that key; null for the other pages and for pages left out.
    VLibraryPage* libraryPage(int key) const;
    QWidget* page(int key) const { return pages.value(key); }
    VTextIconTabWidget* tabWidget() const { return tabs; }
    // The key of the current page; 0 when none is.
    int currentPageKey() const;

    // The stored geometry, or 391 x 700 inside the screen's available area.
    void loadGeometry();
    void updateColorTabEnabled(bool) {}
    void stopUpdateThreads();

  public slots:
    // Brings the page of that key to the front and shows the window.
    void showPage(int key);
    // on: whether the window is in view now. A visible window showing Materials hides;
    // showing another page it turns to Materials; otherwise it shows Materials.
    void toggle(bool on);
    void onIconSize(int size);
    void onListMode(bool listMode);
    void onSplitterSizes(const QList<int>& sizes);
    // Scene materials dropped on the library: the Materials page is shown and they are added there.
    void addMaterial(const QList<int>& materialIds);
    void tabHeaderStyleUpdated(int style);
    void currentTabChanged(int index);
    // A page's download finished: the file is imported once those before it are.
    void onSharedObjectDownloaded(TvkLoftBay::SharedObject* object, VAbstractLibrary* library);

  protected:
    // A link to a shared object brings the page of its kind forward; the page under the
    // cursor takes the drop.
    void dragEnterEvent(QDragEnterEvent* event) override;

  private:
    struct PageSetup;
    void addLibraryPage(const PageSetup& setup);
    void addPlaceholderPage(int key, const QString& title);
    void addColorPage();
    void addFavoritesPage();
    void addTab(int key, QWidget* page, const QString& title);
    // The configuration keys of a page's view settings; null for a page without them.
    static bool VConfigurationContext::*listModeKey(int key);
    static int VConfigurationContext::*iconSizeKey(int key);
    static QList<int> VConfigurationContext::*splitterKey(int key);
    // Stores one view setting of the page that sent it.
    template <typename T> void storeViewSetting(T VConfigurationContext::*key, const T& value);
    int keyOf(QObject* page) const;
    // Imports the queued downloads, oldest first, until none is left (VLibraryWindowCloud.cpp).
    void importPendingDownloads();
    void importDownload(TvkLoftBay::SharedObject* object, VAbstractLibrary* library);

    VTextIconTabWidget* tabs = nullptr;
    QMap<int, QWidget*> pages;
    VLibraryContext* libraries;
    VConfigurationContext* configuration;
    QList<QPair<TvkLoftBay::SharedObject*, VAbstractLibrary*>> pendingDownloads;
    bool importing = false;
};
