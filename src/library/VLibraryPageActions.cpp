// What the user does with a library page's entries: the list's context menu, import into the
// tree's folder, export, rename, delete, thumbnail renders, opening an entry and favourites.
#include "VContext.h"
#include "VDeleteItemsDialog.h"
#include "VFavoriteLibrary.h"
#include "VFavoriteMenu.h"
#include "VFavoritesLibrary.h"
#include "VFolderTreeWidget.h"
#include "VImageLibraryData.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryPageKind.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "VPluginEvent.h"
#include "VPluginInterface.h"
#include "VPromptService.h"
#include "VRenderContext.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QUrl>

namespace
{

// Keeps the order of the input and silently drops entries of another class, so the result can be
// shorter than the selection. addSelectionToFavorite relies on this to hand each group method a
// list of its own type.
template <typename T> QList<T*> itemsOfClass(const QList<VAbstractLibraryItem*>& items)
{
    QList<T*> list;
    for (VAbstractLibraryItem* item : items)
        if (auto* typed = qobject_cast<T*>(item))
            list << typed;
    return list;
}

// A null item, or one that belongs to no folder, counts as writable. contextMenuEvent passes null
// here when nothing is selected.
bool isReadOnly(const VAbstractLibraryItem* item)
{
    return item && item->folder() && item->folder()->readOnly;
}

} // namespace

// Gives the page's four replaceable hooks their standard behaviour. The callers test a hook before
// they call it, so an owner may also set one to an empty function; an empty confirmDelete then
// means that nothing is deleted.
void VLibraryPage::setDefaultHooks()
{
    useEnvironment = [](const QString& path) {
        // Without a context or its render context there is nothing to light, and choosing an
        // environment has no effect.
        if (VContext* context = VContext::instance(); context && context->renderContext())
            context->renderContext()->setEnvironmentImage(path, false);
    };
    sceneHasMaterial = [](const QString& name) {
        VContext* context = VContext::instance();
        tvkRT_api* api =
            context && context->renderContext() ? context->renderContext()->currentApi() : nullptr;
        return VMaterialLibrary::sceneHasMaterial(api, name);
    };
    openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    confirmDelete = [](QWidget* parent, const QStringList& names) {
        // The question is looked up in the dialog's translation context, because a plain lambda
        // has no tr of its own class to rely on.
        VDeleteItemsDialog dialog(parent, names, VDeleteItemsDialog::tr("Are you sure you want to delete?"));
        return dialog.exec() == QDialog::Accepted;
    };
}

// The pointer is a QPointer, so it reads as null once the favourites library is destroyed. Menus
// opened later then offer only the entry for a new group.
void VLibraryPage::setFavorites(VFavoritesLibrary* groups)
{
    favorites = groups;
}

// Works on entries rather than rows: a selected row that carries no entry is left out. Callers
// therefore test this list for being empty, not the row selection.
QList<VAbstractLibraryItem*> VLibraryPage::selectedItems() const
{
    QList<VAbstractLibraryItem*> items;
    for (QListWidgetItem* row : listWidget->selectedItems())
        if (VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row))
            items << item;
    return items;
}

void VLibraryPage::sendPluginSelectedItems(VPluginInterface* plugin)
{
    if (!plugin)
        return;
    QStringList paths;
    for (VAbstractLibraryItem* item : selectedItems())
        paths << item->filePath();
    // The event and the list are valid only during the call.
    VPluginEvent event(VPluginEvent::SelectedFiles, &paths);
    plugin->handleEvent(&event);
}

// ---------------------------------------------------------------- context menu

void VLibraryPage::contextMenuEvent(QContextMenuEvent* event)
{
    // The event's position is relative to the page, so it is mapped into the list first. A right
    // click on the tree or the bars opens no menu here.
    if (!listWidget->rect().contains(listWidget->mapFrom(this, event->pos())))
        return;
    // Shift with the right mouse button pastes at once, without a menu. The test for the mouse
    // matters because Shift+F10 commonly asks for a context menu from the keyboard and would
    // otherwise paste.
    if (kind == kMaterials && event->reason() == QContextMenuEvent::Mouse &&
        (event->modifiers() & Qt::ShiftModifier)) {
        pasteItem();
        return;
    }
    // This must come before the ordinary menu is built, since a download's placeholder must not be
    // offered Delete, Rename or Upload. A true result ends the handling even when no menu was
    // shown.
    if (cloudContextMenu(event))
        return;
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    // The first selected entry alone decides whether the menu treats the selection as read-only. A
    // mixed selection can thus still offer Delete, and deleteItems tests each entry again.
    VAbstractLibraryItem* first = rows.isEmpty() ? nullptr : VLibraryListWidget::itemOf(rows.front());
    const bool readOnly = isReadOnly(first);
    const bool any = !rows.isEmpty();
    const bool one = rows.size() == 1;
    QMenu menu;
    // Copy has no slot. It is recognised by its pointer after the menu returns, because
    // copyMaterial needs the row as its argument.
    QAction* copy = nullptr;
    if (kind == kMaterials && one) {
        copy = menu.addAction(tr("Copy"));
        menu.addSeparator();
    }
    if (any) {
        addFavoriteMenu(&menu);
        menu.addSeparator();
        menu.addAction(tr("Upload to Vistrel Cloud"), this, &VLibraryPage::onUploadClicked);
        menu.addSeparator();
    }
    if (!readOnly && any)
        menu.addAction(tr("Delete"), this, &VLibraryPage::deleteItems);
    if (!readOnly && one)
        menu.addAction(tr("Rename"), this, &VLibraryPage::renameItem);
    menu.addSeparator();
    // The two sort entries appear even for an empty selection. Their check marks mirror sortOrder,
    // where 0 is ascending and 1 is descending.
    QAction* ascending = menu.addAction(tr("Sort A-Z"), this, &VLibraryPage::sortAscending);
    QAction* descending = menu.addAction(tr("Sort Z-A"), this, &VLibraryPage::sortDescending);
    ascending->setCheckable(true);
    descending->setCheckable(true);
    ascending->setChecked(sortOrder == 0);
    descending->setChecked(sortOrder == 1);
    // Writable materials can be rendered anew; images of the other kinds, and materials in a
    // read-only folder, get a reload instead. The two entries exclude each other.
    if (!readOnly && kind == kMaterials && any) {
        menu.addSeparator();
        menu.addAction(tr("Render Thumbnails"), this, qOverload<>(&VLibraryPage::renderMaterials));
    } else if (any) {
        menu.addSeparator();
        menu.addAction(tr("Reload Thumbnail"), this, &VLibraryPage::reloadThumbnail);
    }
    if (one && (kind == kBackplates || kind == kTextures)) {
        menu.addSeparator();
        menu.addAction(tr("Open in Viewer"), this, &VLibraryPage::openInViewer);
    } else if (one && kind == kEnvironments) {
        menu.addSeparator();
        // Shares the slot of "Open in Viewer": openEntry looks at the page's kind and sends an
        // environment to the scene instead of the viewer.
        menu.addAction(tr("Use Environment"), this, &VLibraryPage::openInViewer);
    }
    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    // The row is touched only when Copy was chosen. After another choice, such as Delete, the rows
    // collected above may already be gone.
    if (copy && chosen == copy)
        copyMaterial(rows.front());
}

void VLibraryPage::addFavoriteMenu(QMenu* menu)
{
    QMenu* groups = menu->addMenu(tr("Add to Favorite"));
    groups->addAction(tr("Add to new Favorite"), this, &VLibraryPage::createNewFavoriteAction);
    groups->addSeparator();
    // Groups are loaded when a menu first needs them. As long as the list stays empty, each new
    // menu loads again.
    if (favorites && favorites->favorites().isEmpty())
        favorites->load();
    if (favorites) {
        for (VFavoriteLibrary* group : favorites->favorites()) {
            QAction* action = groups->addAction(group->name());
            // The action carries the group's address as an untyped pointer, which
            // addToFavoriteAction compares with the current groups before using it.
            action->setData(QVariant::fromValue<void*>(group));
        }
    }
    // The submenu's signal also fires for "Add to new Favorite". That action carries no data, so
    // addToFavoriteAction reads a null group and leaves the work to createNewFavoriteAction.
    connect(groups, &QMenu::triggered, this, &VLibraryPage::addToFavoriteAction);
}

// ---------------------------------------------------------------- import and export

void VLibraryPage::importClicked()
{
    // A progress panel means that an update or render is running, and an import would start
    // another update in the middle of it.
    if (isBusy())
        return;
    // The tree can have a selected row but no current one, so the first selected row stands in
    // before the user is asked to pick a folder.
    QTreeWidgetItem* current = folderTree->currentItem();
    if (!current && !folderTree->selectedItems().isEmpty())
        current = folderTree->selectedItems().front();
    VLibraryFolder* folder = VFolderTreeWidget::folderOf(current);
    if (!folder) {
        VPromptService::warning(tr("Please select a folder to import to."), this, tr("Import"));
        return;
    }
    if (folder->readOnly) {
        VPromptService::warning(tr("The folder %1 is read only.\nPlease choose another writable folder.")
                                    .arg(QDir::toNativeSeparators(folder->relativePath())),
                                this, tr("Import"));
        return;
    }
    // A false result skips the update, the sort and the change of the current row, so the tree
    // stays as it was.
    if (!library->importFiles(this, {}, folder, false, nullptr))
        return;
    startUpdate(1, folder);
    folderTree->sortItems(0, Qt::AscendingOrder);
    // The row is looked up again by its folder instead of reusing the one found above, because the
    // update has been started and the tree sorted since then.
    if (QTreeWidgetItem* row = folderTree->findFolderItem(folder)) {
        folderTree->setCurrentItem(row);
        folderTree->scrollToItem(row);
    }
}

void VLibraryPage::exportClicked()
{
    if (isBusy())
        return;
    const QList<VAbstractLibraryItem*> items = selectedItems();
    // Also reached when rows are selected but none of them carries an entry.
    if (items.isEmpty()) {
        VPromptService::information(tr("Please select one or more items to export from the icon list."),
                                    nullptr, tr("Export"));
        return;
    }
    library->exportItems(items, this);
}

// ---------------------------------------------------------------- rename and delete

void VLibraryPage::renameItem()
{
    // Only the first selected row is renamed; the context menu offers the action for a single
    // selection only.
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    if (rows.isEmpty())
        return;
    QListWidgetItem* row = rows.front();
    VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
    if (!item)
        return;
    // Taken before the rename, so the comparisons and the failure messages below keep speaking of
    // the old name.
    const QFileInfo file(item->filePath());
    const QString title = kind == kMaterials ? tr("Rename material") : tr("Rename image");
    const std::optional<QString> answer =
        VPromptService::textInput(tr("Input new name:"), file.baseName(), this, title);
    // No value means the prompt was cancelled, which is distinct from an empty answer, handled
    // below.
    if (!answer)
        return;
    // Trims the ends and folds inner white space: "  red   oak " becomes "red oak". For a file
    // oak.png, both "oak" and "oak.png" then count as unchanged and end the rename without a
    // message.
    const QString name = answer->simplified();
    if (name.isEmpty() || name == file.baseName() || name == file.fileName())
        return;
    // A separator would turn the name into a path and could move the file to another directory.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        VPromptService::warning(tr("Could not rename from %1 to %2").arg(file.fileName(), name), this,
                                tr("Rename"));
        return;
    }
    // Applies to materials only, and is skipped when no hook is set. It has to precede the
    // library's rename, after which the file would already carry the colliding name.
    if (kind == kMaterials && sceneHasMaterial && sceneHasMaterial(name)) {
        VPromptService::warning(tr("Material already exists.\nPlease choose another name"), this, title);
        return;
    }
    if (!library->renameItem(item, name)) {
        VPromptService::warning(tr("Could not rename from %1 to %2").arg(file.fileName(), name), this,
                                tr("Rename"));
        return;
    }
    row->setText(item->name());
    // The new name can break the alphabetical order, so the list is sorted again in the direction
    // the user chose.
    listWidget->sortItems(sortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void VLibraryPage::deleteItems()
{
    // A list of row pointers, not of indices, so it stays usable while rows leave the list; each
    // row is deleted only in its own turn of the loop.
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    if (rows.isEmpty())
        return;
    QStringList names;
    for (QListWidgetItem* row : rows)
        names << row->text();
    // A missing hook counts as a refusal: without a confirmation no file is removed.
    if (!confirmDelete || !confirmDelete(this, names))
        return;
    QStringList failed;
    for (QListWidgetItem* row : rows) {
        VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
        if (!item)
            continue;
        // The read-only test comes first, so such a file is never touched on disk. A failed entry
        // keeps both its item and its row: with three selected and one read-only, two disappear
        // and one is reported.
        if (isReadOnly(item) || !QFile::remove(item->filePath())) {
            failed << QDir::toNativeSeparators(item->filePath());
            continue;
        }
        // The folder lists the item, so the folder has to drop it; an item outside a folder has no
        // such owner and is freed here.
        if (VLibraryFolder* folder = item->folder())
            folder->removeItem(item);
        else
            delete item;
        // takeItem hands the row over to the caller, hence the delete. The index is asked for
        // afresh because earlier removals shift it: with rows 2 and 5 selected, the second is at 4
        // once the first is gone.
        delete listWidget->takeItem(listWidget->row(row));
    }
    if (failed.isEmpty())
        return;
    QString text = failed.size() == 1 ? tr("Could not delete file.") : tr("Could not delete files.");
    text += QLatin1Char('\n');
    for (const QString& path : failed)
        text += QStringLiteral("  ") + path + QLatin1Char('\n');
    text += tr("Check permissions for deleting files.");
    VPromptService::warning(text, this, tr("Remove"));
}

// ---------------------------------------------------------------- thumbnails

void VLibraryPage::renderMaterials(bool hq)
{
    const QList<VAbstractLibraryItem*> items = selectedItems();
    // Without this test an empty selection would still flash a progress panel and disable the page
    // for a moment.
    if (!items.isEmpty())
        renderThumbnails(items, hq);
}

void VLibraryPage::renderFolderThumbnails(bool hq)
{
    const QList<QTreeWidgetItem*> rows = folderTree->selectedItems();
    // With several folders selected it would be unclear which one is meant, so nothing is
    // rendered.
    if (rows.size() != 1)
        return;
    if (VLibraryFolder* folder = VFolderTreeWidget::folderOf(rows.front()))
        renderThumbnails(library->items(folder), hq);
}

// Renders in a single blocking call while the library's progress signal moves the panel and keeps
// events flowing. Setting progressPanel makes isBusy() true, which holds off import and export
// until the run ends.
void VLibraryPage::renderThumbnails(const QList<VAbstractLibraryItem*>& items, bool hq)
{
    auto* panel = new QProgressDialog(this, Qt::WindowFlags());
    panel->setAutoFillBackground(true);
    panel->setRange(0, 100);
    // Leaves ten pixels on either side: over a list 400 wide the panel is 380 wide and starts at
    // 10.
    panel->setFixedWidth(listWidget->width() - 20);
    panel->move(listWidget->mapTo(this, QPoint(0, 0)) + QPoint(10, 10));
    connect(panel, &QProgressDialog::canceled, library, &VAbstractLibrary::cancelUpdating);
    panel->show();
    // Lets the panel paint before the blocking work starts. User input is held back because the
    // list and the tree are still enabled at this point.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    listWidget->setEnabled(false);
    folderTree->setEnabled(false);
    progressPanel = panel;
    // The connection is kept so that exactly this link can be cut after the run; left in place, a
    // second render would report each step twice.
    const QMetaObject::Connection progress = connect(library, &VAbstractLibrary::updateProgressDialog, this,
                                                     &VLibraryPage::updateProgressDialogProcessEvent);
    library->updateItems(items, true, hq);
    disconnect(progress);
    // Cleared before the panel is deleted, so that isBusy() and progress() never refer to a dead
    // dialog.
    progressPanel = nullptr;
    listWidget->setEnabled(true);
    folderTree->setEnabled(true);
    panel->close();
    delete panel;
}

void VLibraryPage::reloadThumbnail()
{
    library->reloadItems(selectedItems());
}

// ---------------------------------------------------------------- opening entries

void VLibraryPage::openEntry(QListWidgetItem* row)
{
    VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
    if (!item)
        return;
    // Environments go to the scene and plain images to the viewer. Materials match neither branch,
    // so opening one does nothing here.
    if (kind == kEnvironments) {
        if (useEnvironment)
            useEnvironment(item->filePath());
    } else if (kind == kBackplates || kind == kTextures) {
        if (openFile)
            openFile(item->filePath());
    }
}

void VLibraryPage::doubleClickItem(QListWidgetItem* row)
{
    openEntry(row);
}

void VLibraryPage::openInViewer()
{
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    // Several selected entries open nothing; with none selected the list's current row is used
    // instead.
    if (rows.size() > 1)
        return;
    openEntry(rows.isEmpty() ? listWidget->currentItem() : rows.front());
}

// ---------------------------------------------------------------- favourites

void VLibraryPage::addToFavoriteAction(QAction* action)
{
    // An action without data, or no action at all, yields a null group. The lookup that follows
    // compares addresses only, so a stale pointer is rejected without being dereferenced.
    auto* group = static_cast<VFavoriteLibrary*>(action ? action->data().value<void*>() : nullptr);
    // Only groups of this library: the data is never trusted as a pointer by itself.
    if (group && favorites && favorites->favorites().contains(group))
        addSelectionToFavorite(group);
}

void VLibraryPage::createNewFavoriteAction()
{
    // A null result means there is no new group to fill, and the selection is left alone.
    if (VFavoriteLibrary* group = VFavoriteMenu::askNewGroup(favorites, this))
        addSelectionToFavorite(group);
}

void VLibraryPage::addSelectionToFavorite(VFavoriteLibrary* group)
{
    const QList<VAbstractLibraryItem*> items = selectedItems();
    // The page's kind selects both the group's list and the class the entries are filtered by. An
    // unknown kind returns before the save, so the group's file stays as it is.
    switch (kind) {
    case kMaterials:
        group->addMaterials(itemsOfClass<VMaterialLibraryItem>(items));
        break;
    case kEnvironments:
        group->addEnvironments(itemsOfClass<VImageLibraryData>(items));
        break;
    case kBackplates:
        group->addBackplates(itemsOfClass<VImageLibraryData>(items));
        break;
    case kTextures:
        group->addTextures(itemsOfClass<VImageLibraryData>(items));
        break;
    default:
        return;
    }
    // Saved after each addition, so the change does not wait for the window to close.
    group->save();
}
