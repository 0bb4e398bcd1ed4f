// The Favorites tab: the favourite groups in a tree above the items of the chosen group or
// kind. The first show loads every library the groups refer to, resolves the groups and fills
// the tree; "Refresh" does it again. Items a library removes or replaces never stay listed: the
// groups are resolved again once the library is done, and on every later show.
#pragma once
#include <QList>
#include <QWidget>

class QButtonGroup;
class QListWidgetItem;
class QMenu;
class QProgressDialog;
class QSplitter;
class VAbstractLibrary;
class VAbstractLibraryItem;
class VFavoriteLibrary;
class VFavoritesLibrary;
class VFavoritesListWidget;
class VFavoritesTreeWidget;
class VIntegerSlider;
class VLibraryContext;
class VToolBar;

Q_MOC_INCLUDE(<QListWidgetItem>)
Q_MOC_INCLUDE("VAbstractLibraryItem.h")
Q_MOC_INCLUDE("VFavoriteLibrary.h")
class VFavoritesPage : public QWidget
{
    Q_OBJECT

  public:
    // The event that runs the loading of every library.
    static constexpr int LoadingEvent = 1000;

    explicit VFavoritesPage(VLibraryContext* libraries, QWidget* parent = nullptr);
    ~VFavoritesPage() override;

    VFavoritesTreeWidget* tree() const { return treeWidget; }
    VFavoritesListWidget* list() const { return listWidget; }
    VFavoriteLibrary* currentFavorite() const { return current; }
    bool isInitialized() const { return initialized; }
    int iconSize() const { return size; }
    QMenu* settingsMenu() const { return menu; }
    void setSplitterSizes(const QList<int>& sizes);

  signals:
    void listModeUpdated(bool value);
    void iconSizeUpdated(int value);
    void splitterSizesUpdated(const QList<int>& sizes);
    // A step of the loading began: its label and the progress value.
    void loadingStep(const QString& label, int value);

  public slots:
    void onIconSize(int s);
    void setListMode();
    void setIconMode();
    void favoriteSelected(VFavoriteLibrary* group, int type);
    void splitterMoved(int pos, int index);
    void refreshClicked();
    void deleteItems(const QList<QListWidgetItem*>& items);

  protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void buildToolBar(VToolBar* toolBar);
    QWidget* buildListPane();
    void addRow(const QString& text, const QPixmap& icon, int kind, void* item);
    // The loading of every library, then of the groups (runs in the loading event).
    void loadLibraries();
    void loadingStepStarted(const QString& label, int value, const char* logLine);
    void watchLibrary(VAbstractLibrary* library);
    // Items a library took away leave the groups' resolved lists and the list at once.
    void forgetItems(const QList<VAbstractLibraryItem*>& items);
    void libraryDone();
    // Every group found anew from its keys, and the list refilled.
    void resolveAgain();

    VFavoritesTreeWidget* treeWidget = nullptr;
    VFavoritesListWidget* listWidget = nullptr;
    QMenu* menu = nullptr;
    QSplitter* splitter = nullptr;
    VFavoritesLibrary* favorites = nullptr;
    VFavoriteLibrary* current = nullptr;
    int currentType = 0;
    bool initialized = false;
    QProgressDialog* progress = nullptr;
    VIntegerSlider* slider = nullptr;
    int size = 0;
    QButtonGroup* viewButtons = nullptr;
    VLibraryContext* libraries;
    // A library changed its items since the groups were last resolved.
    bool resolvePending = false;
};
