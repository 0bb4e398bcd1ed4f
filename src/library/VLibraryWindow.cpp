/*
 * Builds the library dock with one tab for each kind of library and keeps the view settings of
 * each tab in the configuration. The constructor creates the pages in tab order and gives them
 * their stored settings before it connects their signals. Later changes arrive in slots shared by
 * the pages, which find the page's key from sender() through the pages map and store the value
 * through a pointer to the matching configuration field. A library that is absent gets an empty
 * placeholder, so its key still has a tab. The window geometry goes its own way through QSettings,
 * written by the destructor and read by loadGeometry.
 */
#include "VLibraryWindow.h"

#include "VCloudObjects.h"
#include "VColorLibraryPage.h"
#include "VFavoritesPage.h"

#include "VConfigurationContext.h"
#include "VImageLibrary.h"
#include "VLibraryContext.h"
#include "VLibraryPage.h"
#include "VMaterialLibrary.h"
#include "VTextIconTabBar.h"
#include "VTextIconTabWidget.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace
{

const char kGeometryKey[] = "VLibraryWindow.geometry";
constexpr QSize kDefaultSize(391, 700);

QIcon tabIcon(const QString& name)
{
    QIcon icon;
    const QString active = QStringLiteral(":ui/library/library_%1_icon_active.png").arg(name);
    icon.addFile(active, {}, QIcon::Selected);
    icon.addFile(active, {}, QIcon::Active);
    icon.addFile(QStringLiteral(":ui/library/library_%1_icon_inactive.png").arg(name), {}, QIcon::Normal);
    return icon;
}

QString iconName(int key)
{
    // Indexed by the page key, so the order must follow the key values. Keys 1 to 6 have a name;
    // anything else gives an empty one.
    static const char* const names[] = {"",           "materials", "colors",   "environments",
                                        "backplates", "textures",  "favorites"};
    return QString::fromLatin1(key >= 1 && key <= 6 ? names[key] : "");
}

// The dock stands beside the realtime view, whose size the user sets: a page takes the height
// it is given (clipped when small) and asks for none, or the view could not be made lower.
void letHeightFollowTheDock(QWidget* page)
{
    // By default a layout forces its own minimum size on the widget, which would undo the zero
    // minimum set below.
    if (page->layout())
        page->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    page->setMinimumSize(0, 0);
    // Ignored makes the dock disregard the height in the page's size hint, while the width is
    // still used as a preference.
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

} // namespace

// What addLibraryPage needs to build one tab. A null library is allowed and leads to a
// placeholder.
struct VLibraryWindow::PageSetup {
    int key;
    // Untranslated, marked with QT_TR_NOOP where it is given; addLibraryPage passes it through
    // tr().
    const char* title;
    VAbstractLibrary* library;
    const char* mimeType;
    const char* multiMimeType;
    float aspect;
    // A VLibraryPageKind value, 0 for materials to 3 for textures. It is separate from key, which
    // names the tab and also covers colors and favorites.
    int kind;
};

VLibraryWindow::VLibraryWindow(QWidget* parent, VLibraryContext* libs, VConfigurationContext* config)
    : VDockWidget(tr("Library"), parent), libraries(libs), configuration(config)
{
    setObjectName(QStringLiteral("VLibraryWindow"));
    setGroupName(tr("Library"));
    setWindowTitle(tr("Library"));
    setAcceptDrops(true);

    tabs = new VTextIconTabWidget;
    connect(tabs, &VTextIconTabWidget::tabHeaderStyleUpdated, this, &VLibraryWindow::tabHeaderStyleUpdated);
    if (configuration)
        tabs->textIconTabBar()->setTabHeaderStyle(configuration->tabHeaderStyleLibrary);
    tabs->textIconTabBar()->update();
    tabs->setIconSize(QSize(16, 16));

    VMaterialLibrary* materials = libraries ? libraries->materialLibrary() : nullptr;
    // The order of these calls is the order of the tabs, which is why the color page is added
    // between two library pages.
    addLibraryPage({Materials, QT_TR_NOOP("Materials"), materials, "vistrel/material-data",
                    "vistrel/multi-material-data", 2.0f, 0});
    addColorPage();
    addLibraryPage({Environments, QT_TR_NOOP("Environments"),
                    libraries ? libraries->environmentLibrary() : nullptr, "vistrel/hdri-data",
                    "vistrel/multi-hdri-data", 2.0f, 1});
    addLibraryPage({Backplates, QT_TR_NOOP("Backplates"), libraries ? libraries->backplateLibrary() : nullptr,
                    "vistrel/backplate-data", "vistrel/multi-backplate-data", 4.0f / 3.0f, 2});
    addLibraryPage({Textures, QT_TR_NOOP("Textures"), libraries ? libraries->textureLibrary() : nullptr,
                    "vistrel/texture-data", "vistrel/multi-texture-data", 1.0f, 3});
    addFavoritesPage();

    auto* layout = new QVBoxLayout(contentsWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
    contentsWidget()->setMinimumWidth(200);
    letHeightFollowTheDock(contentsWidget());

    for (int key : {Materials, Environments, Backplates, Textures}) {
        VLibraryPage* libraryView = libraryPage(key);
        // A placeholder is a plain widget, so libraryPage gives null for it and there is nothing
        // to connect.
        if (!libraryView)
            continue;
        connect(libraryView, &VLibraryPage::iconSizeUpdated, this, &VLibraryWindow::onIconSize);
        connect(libraryView, &VLibraryPage::listModeUpdated, this, &VLibraryWindow::onListMode);
        connect(libraryView, &VLibraryPage::splitterSizesUpdated, this, &VLibraryWindow::onSplitterSizes);
        connect(libraryView, &VLibraryPage::sharedObjectDownloaded, this,
                &VLibraryWindow::onSharedObjectDownloaded);
    }
    // The signal runs from the material library straight to the Textures page. Either one can be
    // absent without the other, so both are checked.
    if (materials && libraryPage(Textures))
        connect(materials, &VMaterialLibrary::refreshTextures, libraryPage(Textures),
                &VLibraryPage::setRefreshWhenVisible);
    connect(tabs, &QTabWidget::currentChanged, this, &VLibraryWindow::currentTabChanged);
    // The first tab became current while the pages were being added, before the connection above
    // existed, so the header title has to be set once by hand.
    currentTabChanged(tabs->currentIndex());
}

VLibraryWindow::~VLibraryWindow()
{
    // Saved under the same key that loadGeometry reads.
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
}

void VLibraryWindow::addLibraryPage(const PageSetup& setup)
{
    if (!setup.library) {
        addPlaceholderPage(setup.key, tr(setup.title));
        return;
    }
    auto* view = new VLibraryPage(setup.library, QString::fromLatin1(setup.mimeType),
                                  QString::fromLatin1(setup.multiMimeType), setup.aspect, setup.kind);
    // The stored settings first; the signals they send are connected only afterwards.
    if (configuration) {
        // The key functions return pointers to members, and ->* reads the field they point to.
        // They give null for a key they do not know, and reading through null is undefined, so
        // this method may only be called with keys that all three functions cover; Colors, for
        // example, has no splitter field.
        if (configuration->*listModeKey(setup.key))
            view->setListMode();
        else
            view->setIconMode();
        view->onIconSize(configuration->*iconSizeKey(setup.key));
        view->setSplitterSizes(configuration->*splitterKey(setup.key));
    } else {
        view->setIconMode();
    }
    if (libraries)
        view->setFavorites(libraries->favoritesLibrary());
    letHeightFollowTheDock(view);
    addTab(setup.key, view, tr(setup.title));
}

void VLibraryWindow::addColorPage()
{
    if (!libraries || !libraries->colorLibrary()) {
        addPlaceholderPage(Colors, tr("Colors"));
        return;
    }
    // The color page is set up apart from the others: it is built from the whole library context
    // and has no splitter sizes to restore or store.
    auto* view = new VColorLibraryPage(libraries);
    if (configuration) {
        if (configuration->colorListMode)
            view->setListMode();
        else
            view->setIconMode();
        view->setIconSize(configuration->colorIconSize);
    } else {
        view->setIconMode();
    }
    connect(view, &VColorLibraryPage::iconSizeUpdated, this, &VLibraryWindow::onIconSize);
    connect(view, &VColorLibraryPage::listModeUpdated, this, &VLibraryWindow::onListMode);
    // Lets the page bring its own tab to the front. With the window as context, the connection
    // ends when the window is destroyed.
    connect(view, &VColorLibraryPage::showMe, this, [this] { showPage(Colors); });
    letHeightFollowTheDock(view);
    addTab(Colors, view, tr("Colors"));
}

void VLibraryWindow::addFavoritesPage()
{
    if (!libraries || !libraries->favoritesLibrary()) {
        addPlaceholderPage(Favorites, tr("Favorites"));
        return;
    }
    auto* view = new VFavoritesPage(libraries);
    // The stored settings first; the signals they send are connected only afterwards.
    if (configuration) {
        if (configuration->favoritesListMode)
            view->setListMode();
        else
            view->setIconMode();
        view->onIconSize(configuration->favoritesIconSize);
        view->setSplitterSizes(configuration->favoritesLibrarySizes);
    } else {
        view->setIconMode();
    }
    connect(view, &VFavoritesPage::iconSizeUpdated, this, &VLibraryWindow::onIconSize);
    connect(view, &VFavoritesPage::listModeUpdated, this, &VLibraryWindow::onListMode);
    connect(view, &VFavoritesPage::splitterSizesUpdated, this, &VLibraryWindow::onSplitterSizes);
    letHeightFollowTheDock(view);
    addTab(Favorites, view, tr("Favorites"));
}

void VLibraryWindow::addPlaceholderPage(int key, const QString& title)
{
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("LibraryPlaceholder%1").arg(key));
    // The placeholder is registered like a real page, so showPage can still select it by its key.
    addTab(key, placeholder, title);
}

void VLibraryWindow::addTab(int key, QWidget* view, const QString& title)
{
    view->setContentsMargins(3, 0, 3, 0);
    const int index = tabs->addTab(view, tabIcon(iconName(key)), title);
    // currentTabChanged reads the tool tip back as the header title, so it must stay the plain
    // page title.
    tabs->setTabToolTip(index, title);
    // Entered only now, so keyOf cannot find a page before this point, and a view setting it
    // signalled earlier could not be matched to a field.
    pages.insert(key, view);
}

VLibraryPage* VLibraryWindow::libraryPage(int key) const
{
    return qobject_cast<VLibraryPage*>(pages.value(key));
}

int VLibraryWindow::keyOf(QObject* view) const
{
    // Searches by value, which is cheap for so few pages. The result 0 means not found, also for a
    // null view, so no page may use 0 as its key.
    for (auto it = pages.begin(); it != pages.end(); ++it)
        if (it.value() == view)
            return it.key();
    return 0;
}

int VLibraryWindow::currentPageKey() const
{
    return keyOf(tabs->currentWidget());
}

// ---------------------------------------------------------------- view settings

bool VConfigurationContext::*VLibraryWindow::listModeKey(int key)
{
    // The result is a pointer to a member and not a value, so one table serves both reading and
    // storing. An unknown key, such as the 0 from keyOf, gives null. A new kind of page needs its
    // case here and in iconSizeKey.
    switch (key) {
    case Materials:
        return &VConfigurationContext::materialListMode;
    case Colors:
        return &VConfigurationContext::colorListMode;
    case Environments:
        return &VConfigurationContext::environmentListMode;
    case Backplates:
        return &VConfigurationContext::backplateListMode;
    case Textures:
        return &VConfigurationContext::textureListMode;
    case Favorites:
        return &VConfigurationContext::favoritesListMode;
    default:
        return nullptr;
    }
}

int VConfigurationContext::*VLibraryWindow::iconSizeKey(int key)
{
    switch (key) {
    case Materials:
        return &VConfigurationContext::materialIconSize;
    case Colors:
        return &VConfigurationContext::colorIconSize;
    case Environments:
        return &VConfigurationContext::environmentIconSize;
    case Backplates:
        return &VConfigurationContext::backplateIconSize;
    case Textures:
        return &VConfigurationContext::textureIconSize;
    case Favorites:
        return &VConfigurationContext::favoritesIconSize;
    default:
        return nullptr;
    }
}

QList<int> VConfigurationContext::*VLibraryWindow::splitterKey(int key)
{
    // Colors is left out because its page has no splitter setting, so it falls to the default and
    // gives null.
    switch (key) {
    case Materials:
        return &VConfigurationContext::materialLibrarySizes;
    case Environments:
        return &VConfigurationContext::environmentLibrarySizes;
    case Backplates:
        return &VConfigurationContext::backplateLibrarySizes;
    case Textures:
        return &VConfigurationContext::textureLibrarySizes;
    case Favorites:
        return &VConfigurationContext::favoritesLibrarySizes;
    default:
        return nullptr;
    }
}

template <typename T> void VLibraryWindow::storeViewSetting(T VConfigurationContext::*key, const T& value)
{
    // A null key comes from a sender that is not in the pages map or has no such setting; the
    // value is then dropped. T must be the exact type of the field for both arguments to agree.
    if (configuration && key)
        configuration->set(key, value);
}

void VLibraryWindow::onIconSize(int size)
{
    // sender() is valid only while a signal is being delivered, so this slot must not be called
    // directly. If the Textures page sends 64, keyOf gives Textures, iconSizeKey gives
    // textureIconSize, and 64 is stored there.
    storeViewSetting(iconSizeKey(keyOf(sender())), size);
}

void VLibraryWindow::onListMode(bool listMode)
{
    storeViewSetting(listModeKey(keyOf(sender())), listMode);
}

void VLibraryWindow::onSplitterSizes(const QList<int>& sizes)
{
    storeViewSetting(splitterKey(keyOf(sender())), sizes);
}

void VLibraryWindow::tabHeaderStyleUpdated(int style)
{
    if (configuration)
        configuration->set(&VConfigurationContext::tabHeaderStyleLibrary, style);
}

void VLibraryWindow::currentTabChanged(int index)
{
    setHeaderTitle(tabs->tabToolTip(index));
}

// ---------------------------------------------------------------- showing

void VLibraryWindow::loadGeometry()
{
    // With nothing stored the byte array is empty and restoreGeometry returns false, so the
    // defaults below apply.
    if (restoreGeometry(QSettings().value(QLatin1String(kGeometryKey)).toByteArray()))
        return;
    resize(kDefaultSize);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Only the top left corner is tested, and only the height is corrected. If the available area
    // starts at y = 30, below a menu bar, a window at (100, 0) is moved to (100, 30).
    if (!available.contains(pos()))
        move(pos().x(), available.top());
}

void VLibraryWindow::showPage(int key)
{
    // For an unknown key the current tab stays, but the window is still shown and opened is still
    // sent. The signal also goes out when the window was already visible.
    if (QWidget* view = pages.value(key))
        tabs->setCurrentWidget(view);
    show();
    raise();
    emit opened();
}

void VLibraryWindow::toggle(bool on)
{
    // Only a call with on set, while the window is not hidden, can hide it, and then only from the
    // Materials tab or when the current tab has no known key. From another tab, say Textures, the
    // first call switches to Materials and the next one hides the window. In the remaining cases
    // the window is shown with Materials.
    if (!isHidden() && on) {
        const int current = currentPageKey();
        if (current == Materials || current == 0)
            hide();
        else
            showPage(Materials);
        return;
    }
    showPage(Materials);
}

void VLibraryWindow::addMaterial(const QList<int>& materialIds)
{
    showPage(Materials);
    // Lets the page just shown handle its pending events before materials are added. User input is
    // held back so that no click gets in between, but timers and other slots can run here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    VMaterialLibrary* materials = libraries ? libraries->materialLibrary() : nullptr;
    // The null folder is the same as for a drop with no folder selected.
    if (materials)
        materials->addSceneMaterials(materialIds, materialPage(), nullptr);
}

void VLibraryWindow::stopUpdateThreads()
{
    for (int key : {Materials, Environments, Backplates, Textures})
        if (VLibraryPage* view = libraryPage(key))
            view->stopUpdateThread();
}
