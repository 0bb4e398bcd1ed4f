// The page of the library window's Colors tab: the colour groups in a tree above the colour
// list, filtered by group or search words, with every editing action on colours (add, edit,
// rename, remove, drop, store a colour sent from an editor, import, export, nearest colours).
#pragma once
#include <QWidget>

#include <functional>

class QButtonGroup;
class QDialog;
class QLabel;
class QListWidgetItem;
class QMenu;
class QSplitter;
class VColor;
class VColorGroupTree;
class VColorLibrary;
class VColorLibraryGroup;
class VColorLibraryItem;
class VColorListWidget;
class VIntegerSlider;
class VLibraryContext;
class VSearchLineEdit;
class VToolBar;

Q_MOC_INCLUDE(<QListWidgetItem>)
Q_MOC_INCLUDE("VColor.h")
Q_MOC_INCLUDE("VColorLibraryGroup.h")
Q_MOC_INCLUDE("VColorLibraryItem.h")
class VColorLibraryPage : public QWidget
{
    Q_OBJECT

  public:
    // Runs a modal dialog and returns its result; tests install their own to answer dialogs.
    using DialogRunner = std::function<int(QDialog*)>;
    static void setDialogRunner(DialogRunner runner);

    explicit VColorLibraryPage(VLibraryContext* context, QWidget* parent = nullptr);
    ~VColorLibraryPage() override;

    VColorGroupTree* groupTree() const { return m_tree; }
    VColorListWidget* colorList() const { return m_list; }
    VSearchLineEdit* searchField() const { return m_search; }
    int iconSize() const { return m_iconSize; }
    bool viewsInitialized() const { return m_viewsInitialized; }
    // The list entry of a colour, or null.
    QListWidgetItem* entryOf(const VColorLibraryItem* color) const;

  signals:
    void showMe();
    void listModeUpdated(bool listMode);
    void iconSizeUpdated(int size);

  public slots:
    void setIconSize(int size);
    void setIconMode();
    void setListMode();
    void addFolder();
    void importAction();
    void importAction(const QString& path, VColorLibraryGroup* group);
    void exportAction();
    void searchTextChanged(const QString& text);
    void folderChanged();
    void dropColor(const VColor& color);
    void refresh();
    void addColor();
    void renameItem(QListWidgetItem* entry);
    void editItem(QListWidgetItem* entry);
    void removeItems(const QList<QListWidgetItem*>& entries);
    void newItem(VColorLibraryItem* color);
    void saveColorToLibrary(const VColor& color);
    void findNearestColor();
    void initializeViews();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildToolBar();
    QWidget* buildListPane();
    QListWidgetItem* makeEntry(VColorLibraryItem* color) const;
    void addEntry(VColorLibraryItem* color);
    void dropEntriesOf(VColorLibraryGroup* group);
    VColorLibraryGroup* selectedGroup() const;
    bool warnReadOnly(const VColorLibraryGroup* group);

    VLibraryContext* m_context;
    VColorLibrary* m_library;
    VToolBar* m_toolBar = nullptr;
    QLabel* m_gammaNote = nullptr;
    QSplitter* m_splitter = nullptr;
    VColorListWidget* m_list = nullptr;
    VColorGroupTree* m_tree = nullptr;
    VSearchLineEdit* m_search = nullptr;
    QMenu* m_settingsMenu = nullptr;
    VIntegerSlider* m_slider = nullptr;
    int m_iconSize = 0;
    QButtonGroup* m_viewButtons = nullptr;
    bool m_viewsInitialized = false;
};
