/*
 * Shows the items of one favourite group and keeps that view in step with the libraries the items
 * come from. The tree's favoriteSelected signal sets the current group and kind and refills the
 * list from the group's resolved items. Removing rows changes the group first and saves it
 * afterwards. When a library announces removed items, their pointers are dropped from the groups
 * and the list at once, and the groups are resolved again when that library reports it is done.
 * The resolvePending flag links these two steps.
 */
#include "VFavoritesPage.h"

#include "VLibraryViewBar.h"
#include "VAbstractLibraryItem.h"
#include "VColorLibraryItem.h"
#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VFavoritesListWidget.h"
#include "VFavoritesTreeWidget.h"
#include "VGuiHelpers.h"
#include "VImageLibrary.h"
#include "VImageLibraryData.h"
#include "VIntegerSlider.h"
#include "VLibraryContext.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "VToolBar.h"

#include <QButtonGroup>
#include <QSet>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr int kThumbnailSize = 128;

QToolButton* flatButtonFromFiles(const char* normal, const char* hover, const char* checked = nullptr)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setIcon(iconFromFiles(normal, hover, checked));
    return button;
}

QPixmap thumbnail(VAbstractLibraryItem* item)
{
    // A null pixmap is returned unscaled, so the row simply gets an empty icon.
    const QPixmap pixmap = item->pixmap();
    if (pixmap.isNull())
        return pixmap;
    // The result is always square: a 256 by 128 image is squeezed to 128 by 128.
    return pixmap.scaled(kThumbnailSize, kThumbnailSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

template <class T> QList<T*> without(QList<T*> items, const QSet<const VAbstractLibraryItem*>& gone)
{
    // The list is a copy, so the group keeps its own until the caller sets the result. Each
    // pointer is converted to the common class before the lookup, because the set holds pointers
    // of that class.
    items.removeIf(
        [&gone](T* item) { return gone.contains(static_cast<const VAbstractLibraryItem*>(item)); });
    return items;
}

// List rows hold library entries by their common class, colours as themselves.
void* rowItem(VAbstractLibraryItem* item)
{
    // The conversion to the common class takes place before the type is lost in void*. Whoever
    // reads the pointer must therefore cast it to VAbstractLibraryItem first and only then to the
    // real class, as deleteItems does.
    return item;
}

} // namespace

VFavoritesPage::VFavoritesPage(VLibraryContext* libraries, QWidget* parent)
    : QWidget(parent), libraries(libraries)
{
    // Without a context there are no favourites; the page still builds, and later uses of this
    // pointer check it.
    favorites = libraries ? libraries->favoritesLibrary() : nullptr;
    treeWidget = new VFavoritesTreeWidget(favorites);
    listWidget = new VFavoritesListWidget;
    // Read before buildListPane runs, because the slider made there is given the address of size.
    size = listWidget->iconSize().height();

    auto* toolBar = new VToolBar(true);
    // The Add button is connected to treeWidget, so the tree must exist by now.
    buildToolBar(toolBar);

    splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(treeWidget);
    splitter->addWidget(buildListPane());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(5);
    layout->addWidget(toolBar);
    layout->addWidget(splitter);

    connect(treeWidget, &VFavoritesTreeWidget::favoriteSelected, this, &VFavoritesPage::favoriteSelected);
    // Groups created elsewhere, such as through the "Add to Favorite" menu, get their row this
    // way; the tree ignores a group that already has one.
    if (favorites)
        connect(favorites, &VFavoritesLibrary::newFavoriteLibrary, treeWidget,
                qOverload<VFavoriteLibrary*>(&VFavoritesTreeWidget::addFavorite));
    connect(listWidget, &VFavoritesListWidget::deleteItems, this, &VFavoritesPage::deleteItems);
    // The slider exists only after buildListPane, so this connection cannot move above it.
    connect(slider, &QSlider::valueChanged, this, &VFavoritesPage::onIconSize);
    connect(splitter, &QSplitter::splitterMoved, this, &VFavoritesPage::splitterMoved);

    // The colour library is not watched, and forgetItems leaves colours alone to match.
    if (libraries) {
        watchLibrary(libraries->materialLibrary());
        watchLibrary(libraries->textureLibrary());
        watchLibrary(libraries->environmentLibrary());
        watchLibrary(libraries->backplateLibrary());
    }
}

VFavoritesPage::~VFavoritesPage()
{
    // Both were created without a parent, and neither the tool button nor the toggles take
    // ownership of them.
    delete menu;
    delete viewButtons;
}

void VFavoritesPage::buildToolBar(VToolBar* toolBar)
{
    toolBar->setIconSize(QSize(20, 20));
    QToolButton* add = flatButtonFromFiles(":/ui/library/add_folder_icon_inactive.png",
                                           ":/ui/library/add_folder_icon_hover.png");
    add->setToolTip(tr("Add Favorite Group"));
    connect(add, &QToolButton::clicked, treeWidget, qOverload<>(&VFavoritesTreeWidget::addFavorite));
    toolBar->addWidget(add);

    menu = new QMenu;
    menu->addAction(tr("Refresh"), this, &VFavoritesPage::refreshClicked);
    QToolButton* settings = flatButtonFromFiles(":ui/library/settings_dropdown_icon_inactive.png",
                                                ":ui/library/settings_dropdown_icon_hover.png");
    settings->setMenu(menu);
    settings->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(settings);
}

QWidget* VFavoritesPage::buildListPane()
{
    QToolButton* listView = flatButtonFromFiles(":/ui/library/list_toggle_icon_inactive.png",
                                                ":/ui/library/list_toggle_icon_hover.png",
                                                ":/ui/library/list_toggle_icon_active.png");
    listView->setToolTip(tr("List view"));
    QToolButton* iconView = flatButtonFromFiles(":/ui/library/thumbnail_toggle_icon_inactive.png",
                                                ":/ui/library/thumbnail_toggle_icon_hover.png",
                                                ":/ui/library/thumbnail_toggle_icon_active.png");
    iconView->setToolTip(tr("Icon view"));
    viewButtons = new QButtonGroup;
    viewButtons->setExclusive(true);
    for (QToolButton* toggle : {listView, iconView}) {
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
    }
    // The ids 0 for list and 1 for icons are what setListMode and setIconMode use to find the
    // button to check.
    viewButtons->addButton(listView, 0);
    viewButtons->addButton(iconView, 1);
    connect(listView, &QToolButton::clicked, this, &VFavoritesPage::setListMode);
    connect(iconView, &QToolButton::clicked, this, &VFavoritesPage::setIconMode);

    QToolButton* zoomOut = flatButtonFromFiles(":ui/timeline/animation_zoom_out_icon_inactive.png",
                                               ":ui/timeline/animation_zoom_out_icon_hover.png");
    QToolButton* zoomIn = flatButtonFromFiles(":ui/timeline/animation_zoom_in_icon_inactive.png",
                                              ":ui/timeline/animation_zoom_in_icon_hover.png");
    zoomOut->setAutoRaise(true);
    zoomIn->setAutoRaise(true);
    // The slider keeps to 16 to 128 and steps by 16, so the zoom buttons move from 48 to 64, for
    // example. It receives a pointer to size, a member that must stay in place while the slider
    // lives.
    slider = new VIntegerSlider(nullptr, 16, 128, &size);
    slider->setSingleStep(16);
    connect(zoomOut, &QToolButton::clicked, slider, &VIntegerSlider::singleStepDecrease);
    connect(zoomIn, &QToolButton::clicked, slider, &VIntegerSlider::singleStepIncrease);

    QWidget* bar = makeLibraryViewBar(listView, iconView, zoomOut, slider, zoomIn);

    auto* pane = new QWidget;
    pane->setContentsMargins(0, 0, 0, 0);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(listWidget);
    paneLayout->addWidget(bar);
    return pane;
}

// ---------------------------------------------------------------- view settings

void VFavoritesPage::onIconSize(int s)
{
    listWidget->setIconSize(QSize(s, s));
    // Set before updateValue, since the slider was given the address of this member.
    size = s;
    slider->updateValue();
    emit iconSizeUpdated(s);
}

void VFavoritesPage::setListMode()
{
    // List rows may shrink to 16, while icon mode stops at 32.
    slider->setRange(16, 128);
    if (listWidget->viewMode() != QListView::ListMode) {
        listWidget->setViewMode(QListView::ListMode);
        listWidget->setFlow(QListView::TopToBottom);
        listWidget->setTextElideMode(Qt::ElideNone);
        listWidget->setWrapping(false);
    }
    // Needed when the mode is set by a call and not by a click; the exclusive group then unchecks
    // the other button.
    viewButtons->button(0)->setChecked(true);
    emit listModeUpdated(true);
}

void VFavoritesPage::setIconMode()
{
    // Raising the minimum also lifts a smaller value: a size of 16 chosen in list mode becomes 32,
    // and valueChanged carries that to onIconSize, which resizes the icons and emits
    // iconSizeUpdated.
    slider->setRange(32, 128);
    if (listWidget->viewMode() != QListView::IconMode) {
        listWidget->setViewMode(QListView::IconMode);
        listWidget->setFlow(QListView::LeftToRight);
        listWidget->setTextElideMode(Qt::ElideRight);
        listWidget->setWrapping(true);
    }
    viewButtons->button(1)->setChecked(true);
    // Emitted even when the view was in icon mode already, so a listener may hear the same value
    // twice.
    emit listModeUpdated(false);
}

void VFavoritesPage::setSplitterSizes(const QList<int>& sizes)
{
    splitter->setSizes(sizes);
}

void VFavoritesPage::splitterMoved(int, int)
{
    emit splitterSizesUpdated(splitter->sizes());
}

// ---------------------------------------------------------------- the list

void VFavoritesPage::addRow(const QString& text, const QPixmap& icon, int kind, void* item)
{
    auto* row = new QListWidgetItem(QIcon(icon), text);
    // These two roles are the ones kindOf and itemOf read in VFavoritesListWidget; change them
    // together.
    row->setData(Qt::UserRole, kind);
    row->setData(Qt::UserRole + 1, QVariant::fromValue(item));
    listWidget->addItem(row);
}

void VFavoritesPage::favoriteSelected(VFavoriteLibrary* group, int type)
{
    // Cleared before the null check, so a null group leaves an empty list and not the rows of the
    // previous one.
    listWidget->clear();
    current = group;
    currentType = type;
    if (!group)
        return;
    // Type 0 lists all kinds; another value lists the kind with that number, so 3 shows textures
    // only.
    auto wanted = [type](int kind) { return type == 0 || type == kind; };
    if (wanted(VFavoritesListWidget::Material))
        for (VMaterialLibraryItem* item : group->materials())
            addRow(item->name(), thumbnail(item), VFavoritesListWidget::Material, rowItem(item));
    // Colours skip rowItem and are stored as VColorLibraryItem pointers, which is the type the
    // drag and removal code casts them back to.
    if (wanted(VFavoritesListWidget::Color))
        for (VColorLibraryItem* item : group->colors())
            addRow(item->name(), item->pixmap(QSize(kThumbnailSize, kThumbnailSize)),
                   VFavoritesListWidget::Color, item);
    const struct {
        int kind;
        QList<VImageLibraryData*> items;
    } images[] = {{VFavoritesListWidget::Texture, group->textures()},
                  {VFavoritesListWidget::Environment, group->environments()},
                  {VFavoritesListWidget::Backplate, group->backplates()}};
    for (const auto& kind : images)
        if (wanted(kind.kind))
            for (VImageLibraryData* item : kind.items)
                addRow(item->name(), thumbnail(item), kind.kind, rowItem(item));
}

void VFavoritesPage::deleteItems(const QList<QListWidgetItem*>& items)
{
    // The rows belong to the current group, so without one there is nothing to remove them from.
    if (!current)
        return;
    for (QListWidgetItem* row : items) {
        void* item = VFavoritesListWidget::itemOf(row);
        // This cast is meant for the library entries only; the Color case ignores entry and casts
        // the raw pointer instead.
        auto* entry = static_cast<VAbstractLibraryItem*>(item);
        switch (VFavoritesListWidget::kindOf(row)) {
        case VFavoritesListWidget::Material:
            current->removeMaterial(static_cast<VMaterialLibraryItem*>(entry));
            break;
        case VFavoritesListWidget::Color:
            current->removeColor(static_cast<VColorLibraryItem*>(item));
            break;
        case VFavoritesListWidget::Texture:
            current->removeTexture(static_cast<VImageLibraryData*>(entry));
            break;
        case VFavoritesListWidget::Environment:
            current->removeEnvironment(static_cast<VImageLibraryData*>(entry));
            break;
        case VFavoritesListWidget::Backplate:
            current->removeBackplate(static_cast<VImageLibraryData*>(entry));
            break;
        default:
            break;
        }
        // takeItem hands the row over to the caller, so it is deleted here. The pointers in items
        // are dangling once the loop is done and must not be used by the sender.
        delete listWidget->takeItem(listWidget->row(row));
    }
    // Saved once after the loop, however many rows were removed.
    current->save();
}

// ---------------------------------------------------------------- library changes

void VFavoritesPage::watchLibrary(VAbstractLibrary* library)
{
    if (!library)
        return;
    // The order of the signals matters: removals and list updates only mark the groups as
    // outdated, and doneUpdating then triggers the new resolving.
    connect(library, &VAbstractLibrary::removeImages, this, &VFavoritesPage::forgetItems);
    connect(library, &VAbstractLibrary::updateImageList, this, [this] { resolvePending = true; });
    connect(library, &VAbstractLibrary::doneUpdating, this, &VFavoritesPage::libraryDone);
}

// The items may be gone already (a scan deletes them right after announcing it): they are only
// compared, never read.
void VFavoritesPage::forgetItems(const QList<VAbstractLibraryItem*>& items)
{
    // A set makes each lookup independent of the number of removed items, which counts when a
    // large folder goes.
    const QSet<const VAbstractLibraryItem*> gone(items.cbegin(), items.cend());
    if (favorites)
        for (VFavoriteLibrary* group : favorites->favorites()) {
            group->setMaterials(without(group->materials(), gone));
            group->setImages(VFavoriteLibrary::Textures, without(group->textures(), gone));
            group->setImages(VFavoriteLibrary::Environments, without(group->environments(), gone));
            group->setImages(VFavoriteLibrary::Backplates, without(group->backplates(), gone));
        }
    // Runs from the end because taking a row moves the later ones up: after row 4 is taken, rows 0
    // to 3 keep their index. Color rows are skipped before the cast, as their pointer is of
    // another class.
    for (int i = listWidget->count() - 1; i >= 0; --i)
        if (VFavoritesListWidget::kindOf(listWidget->item(i)) != VFavoritesListWidget::Color &&
            gone.contains(
                static_cast<const VAbstractLibraryItem*>(VFavoritesListWidget::itemOf(listWidget->item(i)))))
            delete listWidget->takeItem(i);
    // Items with the same keys may come back under new pointers, so the groups have to be resolved
    // again later.
    resolvePending = true;
}

void VFavoritesPage::libraryDone()
{
    // Before the first loading there is nothing to update, and during a loading loadLibraries
    // resolves the groups itself at its end. Without the progress check, each library that
    // finishes would resolve them in the middle of it.
    if (resolvePending && initialized && !progress)
        resolveAgain();
}

void VFavoritesPage::resolveAgain()
{
    // Cleared first, so a change announced while the groups are being resolved sets it again and
    // is not lost.
    resolvePending = false;
    if (!favorites)
        return;
    favorites->resolveItems();
    // Only the pointer is compared, so this works even if the group no longer exists. A null
    // current then empties the list below.
    if (!favorites->favorites().contains(current))
        current = nullptr;
    // Refills with the kind shown before, so a view of textures alone stays that way.
    favoriteSelected(current, currentType);
}
