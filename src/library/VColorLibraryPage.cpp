/*
 * Joins the group tree, the colour list and the search field into one page and carries out the
 * edits they ask for. The list holds an entry for every colour of the library at once; selecting a
 * group or typing a search merely hides and shows entries. Entries store raw colour pointers, so
 * whatever deletes colours must also remove their entries or call initializeViews. The first show
 * scans the library if needed and then fills the views from a timer. Dialogs run through a
 * replaceable runner, and most edits end with saveAll.
 */
#include "VColorLibraryPage.h"

#include "VLibraryViewBar.h"
#include "VAddColorDialog.h"
#include "VColor.h"
#include "VColorDialog.h"
#include "VColorGamma.h"
#include "VColorGroupTree.h"
#include "VColorImportDialog.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VColorListWidget.h"
#include "VIntegerSlider.h"
#include "VLibraryContext.h"
#include "VPromptService.h"
#include "VSaveColorToLibraryDialog.h"
#include "VSearchLineEdit.h"
#include "VToolBar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Settings key for the path of the last selected group: folderChanged writes it, and
// initializeViews uses it to select the same group again.
const char* const lastFolderKey = "LastColorLibraryFolder";

// A function-local static is built on first use, so the runner is ready no matter when
// setDialogRunner is called. It is shared by all pages in the process.
VColorLibraryPage::DialogRunner& dialogRunner()
{
    static VColorLibraryPage::DialogRunner runner = [](QDialog* dialog) { return dialog->exec(); };
    return runner;
}

int runDialog(QDialog* dialog)
{
    return dialogRunner()(dialog);
}

// The hover image is used for the active state and the optional third one for a checked button, so
// "on" has an effect only on checkable buttons.
QToolButton* flatButtonFromPaths(const QString& normal, const QString& hover, const QString& on = {})
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
    if (!on.isEmpty())
        icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(hover, QSize(), QIcon::Active, QIcon::Off);
    button->setIcon(icon);
    return button;
}

// Climbs to the group without a parent; null in gives null out. Editable entries and exportable
// colours are judged by this top group.
const VColorLibraryGroup* topGroupOf(const VColorLibraryGroup* group)
{
    while (group && group->parentGroup())
        group = group->parentGroup();
    return group;
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

// An empty function puts the default back, which runs the dialog with exec(), so runDialog never
// calls an empty one.
void VColorLibraryPage::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = runner ? std::move(runner) : [](QDialog* dialog) { return dialog->exec(); };
}

VColorLibraryPage::VColorLibraryPage(VLibraryContext* context, QWidget* parent)
    : QWidget(parent), m_context(context), m_library(context->colorLibrary())
{
    // The order matters: buildToolBar places m_search, and buildListPane places m_list and gives
    // the slider the address of m_iconSize, so these must be set before the two calls.
    m_list = new VColorListWidget(context);
    m_tree = new VColorGroupTree(m_library);
    m_search = new VSearchLineEdit;
    m_iconSize = m_list->iconSize().height();
    buildToolBar();

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(buildListPane());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(5);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_splitter);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &VColorLibraryPage::folderChanged);
    connect(m_tree, &VColorGroupTree::newItem, this, &VColorLibraryPage::newItem);
    // importAction has two overloads, so the one taking a path and a group has to be named
    // explicitly.
    connect(m_tree, &VColorGroupTree::importFile, this,
            qOverload<const QString&, VColorLibraryGroup*>(&VColorLibraryPage::importAction));
    // This must stay a direct call: the slot reads the group's colours, which are still there only
    // while the signal is being emitted.
    connect(m_tree, &VColorGroupTree::groupAboutToBeRemoved, this, &VColorLibraryPage::dropEntriesOf);
    connect(m_list, &VColorListWidget::dropColor, this, &VColorLibraryPage::dropColor);
    connect(m_list, &VColorListWidget::addColor, this, &VColorLibraryPage::addColor);
    connect(m_list, &VColorListWidget::renameItem, this, &VColorLibraryPage::renameItem);
    connect(m_list, &VColorListWidget::editItem, this, &VColorLibraryPage::editItem);
    connect(m_list, &VColorListWidget::removeItems, this, &VColorLibraryPage::removeItems);
    connect(m_list, &VColorListWidget::listModeUpdated, this, &VColorLibraryPage::listModeUpdated);
    connect(m_list, &VColorListWidget::iconSizeUpdated, this, &VColorLibraryPage::setIconSize);
    connect(m_search, &QLineEdit::textChanged, this, &VColorLibraryPage::searchTextChanged);
    if (m_library)
        connect(m_library, &VColorLibrary::addColorToLibrary, this, &VColorLibraryPage::saveColorToLibrary);
}

VColorLibraryPage::~VColorLibraryPage()
{
    // The menu and the button group were created without a parent, and neither setMenu nor
    // addButton takes ownership, so they are deleted by hand.
    delete m_settingsMenu;
    delete m_viewButtons;
}

void VColorLibraryPage::buildToolBar()
{
    m_toolBar = new VToolBar(true);
    m_toolBar->setIconSize(QSize(20, 20));
    m_toolBar->addWidget(m_search);

    QToolButton* newGroup = flatButtonFromPaths(QStringLiteral(":/ui/library/add_folder_icon_inactive.png"),
                                                QStringLiteral(":/ui/library/add_folder_icon_hover.png"));
    newGroup->setToolTip(tr("New folder"));
    connect(newGroup, &QToolButton::clicked, this, &VColorLibraryPage::addFolder);
    m_toolBar->addWidget(newGroup);

    m_settingsMenu = new QMenu;
    // Naming this page as the receiver makes Qt drop the connections when the page goes away.
    m_settingsMenu->addAction(tr("Refresh"), this, &VColorLibraryPage::refresh);
    m_settingsMenu->addSeparator();
    m_settingsMenu->addAction(tr("Import"), this, qOverload<>(&VColorLibraryPage::importAction));
    m_settingsMenu->addAction(tr("Export"), this, &VColorLibraryPage::exportAction);
    QToolButton* settings =
        flatButtonFromPaths(QStringLiteral(":ui/library/settings_dropdown_icon_inactive.png"),
                            QStringLiteral(":ui/library/settings_dropdown_icon_hover.png"));
    settings->setMenu(m_settingsMenu);
    // The button has no action of its own, so a press opens the menu at once.
    settings->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(settings);

    QToolButton* nearest = flatButtonFromPaths(QStringLiteral(":/ui/project/select_icon_inactive.png"),
                                               QStringLiteral(":/ui/project/select_icon_hover.png"));
    nearest->setToolTip(tr("Find perceptual nearest colors in selected group"));
    connect(nearest, &QToolButton::clicked, this, &VColorLibraryPage::findNearestColor);
    m_toolBar->addWidget(nearest);
}

QWidget* VColorLibraryPage::buildListPane()
{
    // Whether the note is visible is decided in showEvent, because gamma correction can be
    // switched while the page exists.
    m_gammaNote = new QLabel(tr("Color from the library will be gamma corrected in the image."));
    m_gammaNote->setWordWrap(true);
    m_gammaNote->setContentsMargins(1, 1, 1, 1);
    QFont italic = m_gammaNote->font();
    italic.setItalic(true);
    m_gammaNote->setFont(italic);
    QPalette palette = m_gammaNote->palette();
    palette.setColor(QPalette::WindowText, QColor(100, 0, 0));
    m_gammaNote->setPalette(palette);

    QToolButton* listView = flatButtonFromPaths(QStringLiteral(":/ui/library/list_toggle_icon_inactive.png"),
                                                QStringLiteral(":/ui/library/list_toggle_icon_hover.png"),
                                                QStringLiteral(":/ui/library/list_toggle_icon_active.png"));
    listView->setCheckable(true);
    listView->setToolTip(tr("List view"));
    QToolButton* iconView =
        flatButtonFromPaths(QStringLiteral(":/ui/library/thumbnail_toggle_icon_inactive.png"),
                            QStringLiteral(":/ui/library/thumbnail_toggle_icon_hover.png"),
                            QStringLiteral(":/ui/library/thumbnail_toggle_icon_active.png"));
    iconView->setCheckable(true);
    iconView->setToolTip(tr("Icon view"));
    // The ids 0 for list and 1 for icons are used again by setListMode and setIconMode. Being
    // exclusive, the group unchecks one button when the other is checked.
    m_viewButtons = new QButtonGroup;
    m_viewButtons->setExclusive(true);
    m_viewButtons->addButton(listView, 0);
    m_viewButtons->addButton(iconView, 1);
    connect(listView, &QToolButton::clicked, this, &VColorLibraryPage::setListMode);
    connect(iconView, &QToolButton::clicked, this, &VColorLibraryPage::setIconMode);

    QToolButton* zoomOut =
        flatButtonFromPaths(QStringLiteral(":ui/timeline/animation_zoom_out_icon_inactive.png"),
                            QStringLiteral(":ui/timeline/animation_zoom_out_icon_hover.png"));
    QToolButton* zoomIn =
        flatButtonFromPaths(QStringLiteral(":ui/timeline/animation_zoom_in_icon_inactive.png"),
                            QStringLiteral(":ui/timeline/animation_zoom_in_icon_hover.png"));
    // The slider is given the address of m_iconSize, so page and slider share one value and
    // setIconSize has to keep it current.
    m_slider = new VIntegerSlider(nullptr, 16, 128, &m_iconSize);
    m_slider->setSingleStep(16);
    // The zoom buttons only step the slider; the new size reaches the list through this one
    // connection, just as when the slider is dragged.
    connect(m_slider, &QSlider::valueChanged, this, &VColorLibraryPage::setIconSize);
    connect(zoomOut, &QToolButton::clicked, m_slider, &VIntegerSlider::singleStepDecrease);
    connect(zoomIn, &QToolButton::clicked, m_slider, &VIntegerSlider::singleStepIncrease);

    QWidget* bar = makeLibraryViewBar(listView, iconView, zoomOut, m_slider, zoomIn);

    auto* pane = new QWidget;
    pane->setContentsMargins(0, 0, 0, 0);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(m_gammaNote);
    paneLayout->addWidget(m_list);
    paneLayout->addWidget(bar);
    return pane;
}

void VColorLibraryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scan is left until the page is first shown, and is skipped if the library has been
    // initialized elsewhere.
    if (m_library && !m_library->initialized())
        m_library->scanFolders();
    // Filling the views is put off by a timer so that the show event can finish first. The flag is
    // set at the end of initializeViews, so later shows keep the existing entries.
    if (!m_viewsInitialized)
        QTimer::singleShot(1, this, &VColorLibraryPage::initializeViews);
    m_gammaNote->setVisible(VCOLOR::isGammaCorrectionEnabled());
}

void VColorLibraryPage::setIconMode()
{
    // Icon mode has a higher minimum than list mode. A size of 16 chosen in the list is raised to
    // 32 by the new range, and the slider's valueChanged then passes that on to setIconSize.
    m_slider->setRange(32, 128);
    m_list->setIconMode();
    m_viewButtons->button(1)->setChecked(true);
}

void VColorLibraryPage::setListMode()
{
    m_slider->setRange(16, 128);
    m_list->setListMode();
    // Keeps the button right when the mode is set by code instead of a click. setChecked does not
    // emit clicked, so the slot is not entered again.
    m_viewButtons->button(0)->setChecked(true);
}

// Reached from the slider and from the list's own size signal, so it brings both up to date. The
// member is set before updateValue because the slider was given its address.
void VColorLibraryPage::setIconSize(int size)
{
    m_list->setIconSize(QSize(size, size));
    m_iconSize = size;
    m_slider->updateValue();
    emit iconSizeUpdated(size);
}

void VColorLibraryPage::addFolder()
{
    m_tree->onNewGroup();
}

void VColorLibraryPage::refresh()
{
    m_library->reload();
    // Rows and entries carry raw pointers into the library, so both views are rebuilt right after
    // a reload.
    initializeViews();
}

// Creates an entry that belongs to nobody until it is added to the list. The pointer goes under
// Qt::UserRole, where VColorItemDelegate looks for it, and must be cast to void* from exactly this
// type.
QListWidgetItem* VColorLibraryPage::makeEntry(VColorLibraryItem* color) const
{
    auto* entry = new QListWidgetItem(color->name());
    entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(color)));
    entry->setToolTip(color->toolTip());
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    // In-place renaming is allowed only when the topmost group is writable; a colour without a
    // group gets no edit flag.
    if (const VColorLibraryGroup* top = topGroupOf(color->group()); top && !top->readOnly())
        flags |= Qt::ItemIsEditable;
    entry->setFlags(flags);
    return entry;
}

void VColorLibraryPage::addEntry(VColorLibraryItem* color)
{
    m_list->addItem(makeEntry(color));
}

// A linear search that also covers hidden entries; null when the colour has no entry.
QListWidgetItem* VColorLibraryPage::entryOf(const VColorLibraryItem* color) const
{
    for (int row = 0; row < m_list->count(); ++row)
        if (VColorListWidget::colorOf(m_list->item(row)) == color)
            return m_list->item(row);
    return nullptr;
}

void VColorLibraryPage::dropEntriesOf(VColorLibraryGroup* group)
{
    // The group deletes its colours: their entries go with them, so none points at a dead colour.
    const QList<VColorLibraryItem*> colors = group->allItems();
    // Runs from the last row up, because taking a row out moves the later ones down. takeItem
    // hands over ownership, hence the delete.
    for (int row = m_list->count() - 1; row >= 0; --row)
        if (colors.contains(VColorListWidget::colorOf(m_list->item(row))))
            delete m_list->takeItem(row);
}

// Rebuilds both views from the library and restores the last selected group. The existing entries
// are deleted, so pointers to them must not be kept across this call.
void VColorLibraryPage::initializeViews()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    // Populating and selecting would otherwise run folderChanged while the list is only partly
    // filled. It is called once by hand below, and the connection is made again at the very end.
    disconnect(m_tree, &QTreeWidget::itemSelectionChanged, this, &VColorLibraryPage::folderChanged);
    m_tree->populate(true);
    m_list->clear();
    // With sorting on, each insertion would have to find its sorted place; here the entries are
    // appended and sorted once.
    m_list->setSortingEnabled(false);
    QList<QListWidgetItem*> entries;
    // Merely a capacity to avoid repeated growth, not a limit.
    entries.reserve(10000);
    for (const VColorLibrary::GroupFile& file : m_library->groupFiles())
        for (VColorLibraryItem* color : file.second->allItems())
            entries << makeEntry(color);
    for (QListWidgetItem* entry : std::as_const(entries))
        m_list->addItem(entry);
    m_list->setSortingEnabled(true);
    m_list->sortItems(Qt::AscendingOrder);
    setUpdatesEnabled(true);
    const QString last = QSettings().value(QLatin1String(lastFolderKey)).toString();
    // If the stored group no longer exists, selectPath settles for the part of the path it can
    // find, or for the first row.
    if (!last.isEmpty())
        m_tree->selectPath(last);
    else if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setSelected(true);
    folderChanged();
    QApplication::restoreOverrideCursor();
    m_viewsInitialized = true;
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &VColorLibraryPage::folderChanged);
}

VColorLibraryGroup* VColorLibraryPage::selectedGroup() const
{
    return m_tree->selectedGroup();
}

// Applies the selected group to the list and ends a search or nearest-colour display, both of
// which leave entries hidden or out of order.
void VColorLibraryPage::folderChanged()
{
    // Clearing the field would emit textChanged, and searchTextChanged answers empty text by
    // calling this method again.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    // Entries about to be hidden must not stay selected, since the export works on the list's
    // selection.
    m_list->clearSelection();
    // Sorting is off after findNearestColor, which orders by distance; this brings back the order
    // by name.
    if (!m_list->isSortingEnabled()) {
        m_list->setSortingEnabled(true);
        m_list->sortItems(Qt::AscendingOrder);
    }
    VColorLibraryGroup* group = selectedGroup();
    // With no group selected the entries keep their present visibility.
    if (!group)
        return;
    QSettings().setValue(QLatin1String(lastFolderKey), group->path());
    // A locked group shows its own colours only, other groups also those of their subgroups.
    const QList<VColorLibraryItem*> shown = group->locked() ? group->items() : group->allItems();
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setHidden(!shown.contains(VColorListWidget::colorOf(m_list->item(row))));
}

// Searches the whole library, not just the selected group. Each word must occur somewhere in the
// name, in any order and case: "red dark" finds "Dark Red 2". Text of blanks alone yields no
// words, so every entry is shown. Emptying the field returns to the selected group.
void VColorLibraryPage::searchTextChanged(const QString& text)
{
    if (text.isEmpty()) {
        folderChanged();
        return;
    }
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* entry = m_list->item(row);
        const bool match = std::all_of(words.cbegin(), words.cend(), [entry](const QString& word) {
            return entry->text().contains(word, Qt::CaseInsensitive);
        });
        entry->setHidden(!match);
    }
}

// Shows up to five colours of the selected group that lie closest to a chosen one, nearest first,
// and hides the other entries until the next group change or search.
void VColorLibraryPage::findNearestColor()
{
    VColorLibraryGroup* group = selectedGroup();
    if (!group) {
        VPromptService::information(tr("Please select a color group."), this, tr("Colors"));
        return;
    }
    VColorDialog dialog(VColor(), this, true, false, false);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    QList<QPair<float, VColorLibraryItem*>> distances =
        m_library->colorDistances(dialog.currentColor(), *group);
    // Only the distance is compared, and the stable sort keeps equal distances in the order the
    // library delivered them.
    std::stable_sort(distances.begin(), distances.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<VColorLibraryItem*> kept;
    for (int i = 0; i < std::min<qsizetype>(5, distances.size()); ++i)
        kept << distances.at(i).second;

    // With sorting on, the entries inserted below would be put back in order of name.
    m_list->setSortingEnabled(false);
    // Runs parallel to kept: slot 0 receives the entry of the nearest colour. A slot stays null if
    // its colour has no entry.
    QList<QListWidgetItem*> taken(kept.size(), nullptr);
    // Going upwards keeps the remaining row numbers valid while entries are taken out. From
    // takeItem until insertItem the entries belong to nobody but this array.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        const qsizetype place = kept.indexOf(VColorListWidget::colorOf(m_list->item(row)));
        if (place >= 0 && !taken[place])
            taken[place] = m_list->takeItem(row);
        else
            m_list->item(row)->setHidden(true);
    }
    // Inserting at row 0 from the farthest to the nearest leaves the nearest on top: for A, B, C
    // the steps give C, then B C, then A B C.
    for (qsizetype place = taken.size() - 1; place >= 0; --place) {
        if (!taken[place])
            continue;
        m_list->insertItem(0, taken[place]);
        // Visibility is kept by the view, so it can be set only once the entry is back in the
        // list.
        taken[place]->setHidden(false);
    }
}

// Handles a request sent through the library. showMe goes out first so that the page can be
// brought up before the dialog opens. The target is the group chosen in that dialog, not the one
// selected in the tree.
void VColorLibraryPage::saveColorToLibrary(const VColor& color)
{
    emit showMe();
    VSaveColorToLibraryDialog dialog(m_context);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    VColorLibraryGroup* group = dialog.selectedGroup();
    if (!group)
        return;
    // The colour is gamma corrected before it is stored; addColor returns the new library item,
    // which the entry then points to.
    addEntry(group->addColor(dialog.name(), VCOLOR::gammaCorrect(color)));
    m_library->saveAll();
}

// Does nothing without a writable selected group. Unlike the other dialogs here this one lives on
// the heap, and deleteLater is reached after accepting and cancelling alike.
void VColorLibraryPage::addColor()
{
    VColorLibraryGroup* group = selectedGroup();
    if (!group || group->readOnly())
        return;
    auto* dialog = new VAddColorDialog(this, group, VColor(1, 1, 1), false);
    if (runDialog(dialog) == QDialog::Accepted) {
        addEntry(group->addColor(dialog->name(), VCOLOR::gammaCorrect(dialog->color())));
        m_library->saveAll();
    }
    dialog->deleteLater();
}

// Accepting with the same name changes the colour in place. A different name adds a second colour
// to the group and keeps the first: saving "Sky" as "Sky 2" leaves both.
void VColorLibraryPage::editItem(QListWidgetItem* entry)
{
    VColorLibraryItem* color = VColorListWidget::colorOf(entry);
    if (!color || !color->group() || color->group()->readOnly())
        return;
    VAddColorDialog dialog(this, color->group(), color->color(), true);
    dialog.nameField()->setText(color->name());
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    const VColor value = VCOLOR::gammaCorrect(dialog.color());
    if (dialog.name() == color->name()) {
        color->setColor(value);
        entry->setToolTip(color->toolTip());
        // The entry holds just a pointer, so the view cannot tell that the swatch has changed and
        // must be told to repaint.
        m_list->viewport()->update();
    } else {
        addEntry(color->group()->addColor(dialog.name(), value));
    }
    m_library->saveAll();
}

// Repeats the prompt until the name is free or the user gives up. Cancelling, a blank name and an
// unchanged name all end it without saving.
void VColorLibraryPage::renameItem(QListWidgetItem* entry)
{
    VColorLibraryItem* color = VColorListWidget::colorOf(entry);
    if (!color || !color->group() || color->group()->readOnly())
        return;
    for (;;) {
        const std::optional<QString> answer =
            VPromptService::textInput(tr("Rename color:"), entry->text(), this, tr("Rename"));
        if (!answer)
            return;
        // Trims the ends and reduces inner runs of blanks to one, so "  Deep   Blue " is compared
        // and stored as "Deep Blue".
        const QString name = answer->simplified();
        if (name.isEmpty() || name == color->name())
            return;
        // The name must be unique within the colour's own group only; subgroups and other groups
        // may use it too. The colour itself is left out of the comparison.
        const QList<VColorLibraryItem*>& siblings = color->group()->items();
        if (std::any_of(siblings.cbegin(), siblings.cend(), [&](const VColorLibraryItem* other) {
                return other != color && other->name() == name;
            })) {
            VPromptService::warning(tr("Color name already exists.") + QLatin1Char('\n') +
                                        tr("Please specify another name."),
                                    this, tr("Color Name"));
            continue;
        }
        color->setName(name);
        entry->setText(name);
        // Fetched after setName, so that the tooltip is asked for once the colour has its new
        // name.
        entry->setToolTip(color->toolTip());
        m_library->saveAll();
        return;
    }
}

// Asks once for the whole selection, with No as the default answer. Entries without a group or in
// a read-only one are passed over.
void VColorLibraryPage::removeItems(const QList<QListWidgetItem*>& entries)
{
    if (VPromptService::question(tr("Delete the selected colors?"), VPromptService::Yes | VPromptService::No,
                                 VPromptService::No, this, tr("Remove Colors")) != VPromptService::Yes)
        return;
    for (QListWidgetItem* entry : entries) {
        VColorLibraryItem* color = VColorListWidget::colorOf(entry);
        if (!color || !color->group() || color->group()->readOnly())
            continue; // the model keeps read-only colours; so does the list
        // The colour leaves its group before its entry goes. Deleting the entry also removes its
        // row from the list widget, so the same entry must not occur twice in the argument.
        color->group()->removeItem(color);
        delete entry;
        m_library->saveAll();
    }
}

// Needs a writable selected group. An empty name brings the prompt back after a warning, while
// cancelling drops the colour.
void VColorLibraryPage::dropColor(const VColor& color)
{
    VColorLibraryGroup* group = selectedGroup();
    if (!group) {
        VPromptService::information(tr("Please select a color group."), this, tr("Colors"));
        return;
    }
    if (group->readOnly())
        return;
    for (;;) {
        const std::optional<QString> answer =
            VPromptService::textInput(tr("Please input a name for the color"), QString(), this, tr("Colors"));
        if (!answer)
            return;
        if (answer->isEmpty()) {
            VPromptService::warning(tr("Please specify a valid name."), this, tr("Colors"));
            continue;
        }
        addEntry(group->addColor(*answer, color));
        return;
    }
}

// The tree reports only colours added from a read-only group. A colour moved between writable
// groups keeps its present entry.
void VColorLibraryPage::newItem(VColorLibraryItem* color)
{
    addEntry(color);
}

// True means that the user has been warned and the caller must stop.
bool VColorLibraryPage::warnReadOnly(const VColorLibraryGroup* group)
{
    if (!group->readOnly())
        return false;
    VPromptService::warning(tr("Cannot import color library into the read only group: %1").arg(group->name()),
                            this, tr("Import Color Library"));
    return true;
}

void VColorLibraryPage::importAction()
{
    VColorLibraryGroup* group = selectedGroup();
    if (!group) {
        VPromptService::warning(tr("Please select a group to import into to."), this,
                                tr("Import Color Library"));
        return;
    }
    // Checked before the file dialog opens, so that nobody picks a file for a group that cannot
    // take it.
    if (warnReadOnly(group))
        return;
    const QString path = VPromptService::openFileName(
        this, tr("Import Color Library"), desktopFolder(),
        tr("All Formats (*.vcp *.csv);;Vistrel Color Library (*.vcp);;Comma Separated File (*.csv)"));
    if (!path.isEmpty())
        importAction(path, group);
}

// Shared by the menu and by files dropped on the tree. Drops do not pass through the other
// overload, so the group is checked again here.
void VColorLibraryPage::importAction(const QString& path, VColorLibraryGroup* group)
{
    if (!group || warnReadOnly(group))
        return;
    qsizetype added = 0;
    // A csv suffix in any case leads to the dialog; every other file is handed to readPackage.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("csv")) {
        VColorImportDialog dialog(path, this);
        if (runDialog(&dialog) != QDialog::Accepted)
            return;
        // The dialog has closed but still exists, so its checked buttons supply separator and
        // format for parsing the whole file.
        for (const VImportedColor& entry : dialog.importedColors()) {
            group->addItem(new VColorLibraryItem(entry.name, entry.color));
            ++added;
        }
        if (added > 0)
            m_library->saveAll();
    } else {
        added = m_library->readPackage(path, group).size();
    }
    // Nothing imported leaves views, search text and selection alone; otherwise the list is built
    // anew, because the colours were added to the group without entries.
    if (added > 0)
        initializeViews();
}

// Exports the colours selected in the list, not the whole group. A group must still be selected in
// the tree, and a locked one stops the export at once.
void VColorLibraryPage::exportAction()
{
    VColorLibraryGroup* group = selectedGroup();
    if (!group)
        return;
    if (group->locked()) {
        VPromptService::warning(tr("The color library of this type cannot be exported."), this,
                                tr("Export Color Library"));
        return;
    }
    QList<VColorLibraryItem*> colors;
    for (QListWidgetItem* entry : m_list->selectedItems()) {
        VColorLibraryItem* color = VColorListWidget::colorOf(entry);
        // A search can select colours from any group, so each colour is judged by its own top
        // group as well. From a mixed selection the locked ones are left out without a message;
        // the warning below appears only if none remain.
        const VColorLibraryGroup* top = color ? topGroupOf(color->group()) : nullptr;
        if (color && !(top && top->locked()))
            colors << color; // locked colours never leave, also when a search selected them
    }
    if (colors.isEmpty()) {
        VPromptService::warning(tr("Please select colors from the list to export."), this,
                                tr("Export Color Library"));
        return;
    }
    const QString path = VPromptService::saveFileName(this, tr("Export Color Library"), desktopFolder(),
                                                      tr("Vistrel Color Library (*.vcp)"));
    if (path.isEmpty())
        return;
    if (!m_library->writePackage(path, colors))
        VPromptService::warning(
            tr("Failed to export selected colors to file: %1").arg(QDir::toNativeSeparators(path)), this,
            tr("Export Color Library"));
}
