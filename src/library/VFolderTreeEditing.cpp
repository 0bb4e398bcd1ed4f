// The folder tree as the place where folders are added, renamed, removed and moved on disk, and
// where entries of the page's list and files from the desktop are dropped.
#include "VAbstractLibrary.h"
#include "VFileHelpers.h"
#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VLibraryPageKind.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace
{

// Marks dragged folder rows. mimeData writes the tree's address, a row count and the row
// addresses, and moveFolders reads them back in the same order and widths.
const QString kFolderMove = QStringLiteral("internal_folder_move");

// Fills a table from address to row for a whole branch, so that moveFolders can check a dragged
// address without dereferencing it.
void collectRows(QTreeWidgetItem* row, QHash<qint64, QTreeWidgetItem*>& rows)
{
    rows.insert(qint64(reinterpret_cast<quintptr>(row)), row);
    for (int i = 0; i < row->childCount(); ++i)
        collectRows(row->child(i), rows);
}

// Dropped files by what they hold.
struct DroppedFiles {
    QStringList packages, materials, hdrImages, images;
};

// Sorts by file ending, ignoring case: Sky.HDR lands in hdrImages, while notes.txt and URLs that
// are not local files land nowhere.
DroppedFiles classify(const QList<QUrl>& urls)
{
    DroppedFiles files;
    for (const QUrl& url : urls) {
        qWarning().noquote() << url.toString();
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (path.endsWith(QLatin1String(".vmp"), Qt::CaseInsensitive))
            files.packages << path;
        else if (path.endsWith(QLatin1String(".mtl"), Qt::CaseInsensitive))
            files.materials << path;
        else if (suffix == QLatin1String("hdr") || suffix == QLatin1String("hdz") ||
                 suffix == QLatin1String("exr"))
            files.hdrImages << path;
        else if (QStringList{"jpeg", "jpg", "png", "tif", "tiff"}.contains(suffix))
            files.images << path;
    }
    return files;
}

} // namespace

// Gives the folder of the first selected row, or null if there is no selection, no folder, a
// read-only folder or the library's root. rowOut is written only on success.
VLibraryFolder* VFolderTreeWidget::editableFolder(QTreeWidgetItem** rowOut) const
{
    const QList<QTreeWidgetItem*> rows = selectedItems();
    if (rows.isEmpty())
        return nullptr;
    VLibraryFolder* folder = folderOf(rows.front());
    if (!folder || folder->readOnly || folder == library->rootFolder())
        return nullptr;
    if (rowOut)
        *rowOut = rows.front();
    return folder;
}

// ---------------------------------------------------------------- menu and keys

void VFolderTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!editableFolder())
        return;
    QMenu menu;
    menu.addAction(tr("Add"), this, &VFolderTreeWidget::addFolder);
    menu.addAction(tr("Remove"), this, &VFolderTreeWidget::removeFolder);
    menu.addAction(tr("Rename"), this, &VFolderTreeWidget::renameFolder);
    if (kind == kMaterials && selectedItems().size() == 1) {
        menu.addSeparator();
        menu.addAction(tr("Render Thumbnails"), this, &VFolderTreeWidget::renderThumbnails);
    }
    VPromptService::menu(&menu, event->globalPos());
}

void VFolderTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // The base class handles the key first. removeFolder makes its own checks and asks for
    // confirmation, so the key does nothing on the root or a read-only folder.
    QTreeWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        removeFolder();
}

// ---------------------------------------------------------------- add, rename, remove

void VFolderTreeWidget::addFolder()
{
    const QList<QTreeWidgetItem*> rows = selectedItems();
    if (rows.size() != 1)
        return;
    QTreeWidgetItem* parentRow = rows.front();
    VLibraryFolder* parentFolder = folderOf(parentRow);
    if (!parentFolder)
        return;
    const std::optional<QString> answer = VPromptService::textInput(
        tr("Add folder to %1").arg(parentFolder->name()), QString(), this, tr("Add folder"));
    if (!answer || answer->isEmpty())
        return;
    // mkdir also fails when the directory exists, so a duplicate name ends in the same warning.
    // The folder object and its row are made only after the directory is there.
    const QString name = *answer;
    // A typed name is one folder inside the parent, never a path.
    if (hasPathSeparator(name) || name == QLatin1String("..") || !QDir(parentFolder->path()).mkdir(name)) {
        VPromptService::warning(tr("Failed to add folder\n%1\nto\n%2").arg(name, parentFolder->path()), this,
                                tr("Add folder"));
        return;
    }
    auto* folder =
        new VLibraryFolder(QDir::toNativeSeparators(QDir(parentFolder->path()).filePath(name)), parentFolder);
    auto* row = new QTreeWidgetItem(parentRow, QStringList{QFileInfo(name).baseName()});
    // Taking the parent's flags lets the new row be edited, dragged and dropped on just as its
    // parent is.
    row->setFlags(parentRow->flags());
    // Stored as an untyped pointer, the form in which VFolderItemDelegate reads this role.
    row->setData(0, FolderRole, QVariant::fromValue<void*>(folder));
    parentRow->setSelected(false);
    row->setSelected(true);
    parentRow->setExpanded(true);
    // Sorting can move the new row, so scrolling to it comes afterwards.
    sortItems(0, Qt::AscendingOrder);
    scrollToItem(row);
}

void VFolderTreeWidget::renameFolder()
{
    const QList<QTreeWidgetItem*> rows = selectedItems();
    if (rows.size() != 1 || !folderOf(rows.front()))
        return;
    QTreeWidgetItem* row = rows.front();
    VLibraryFolder* folder = folderOf(row);
    const QString oldPath = folder->path();
    QString name = row->text(0);
    QString label = tr("Rename folder");
    // Repeats until a rename succeeds or the answer is empty; a cancelled prompt counts as empty.
    // After a failure the prompt starts with the refused name, ready to be corrected.
    for (;;) {
        name = VPromptService::textInput(label, name, this, tr("Rename")).value_or(QString());
        if (name.isEmpty())
            return;
        if (!hasPathSeparator(name) && folder->rename(name)) {
            row->setText(0, name);
            return;
        }
        // Built only for the warning: the refused name placed beside the old directory, so Wood in
        // lib refused as Oak shows the path of Oak in lib.
        const QString target = QDir::toNativeSeparators(QFileInfo(oldPath).dir().filePath(name));
        VPromptService::warning(tr("Could not rename from %1 to %2.").arg(oldPath, target), this,
                                tr("Rename"));
        label = tr("Failed to rename folder to %1.\nPlease choose another name").arg(name);
    }
}

void VFolderTreeWidget::removeFolder()
{
    // The order matters: directory, row, list entries, library, and the folder object last,
    // because the steps before still use it. If the directory cannot be removed, row and object
    // stay.
    QTreeWidgetItem* row = nullptr;
    VLibraryFolder* folder = selectedItems().size() == 1 ? editableFolder(&row) : nullptr;
    if (!folder)
        return;
    VPromptService::Question question;
    question.title = tr("Remove folder");
    question.text = tr("Remove folder %1 from disk?").arg(folder->name());
    question.buttons = VPromptService::Ok | VPromptService::Cancel;
    question.defaultButton = VPromptService::Cancel;
    question.buttonTexts = {{VPromptService::Ok, tr("Remove")}};
    if (VPromptService::current().ask(question, this) != VPromptService::Ok)
        return;
    if (!removeDirectoryTree(folder->path())) {
        VPromptService::warning(tr("Failed to remove folder %1.\nPlease check permissions.")
                                    .arg(QDir::toNativeSeparators(folder->relativePath())),
                                this, tr("Remove folder"));
        return;
    }
    // Deleting the item takes it out of the tree together with its child rows; the folder object
    // is not touched by this.
    delete row;
    // The library announces the folder's own entries; those of its sub-folders leave the
    // page's list too, before their objects go.
    QList<VAbstractLibraryItem*> below = library->items(folder);
    // With a and b in the folder itself and c in a sub-folder, only c is left to announce here.
    for (VAbstractLibraryItem* item : folder->items())
        below.removeOne(item);
    if (!below.isEmpty())
        emit library->removeImages(below);
    // The object is deleted only when the library reports that it has let go of it.
    if (library->removeFolder(folder))
        delete folder;
}

bool VFolderTreeWidget::removeDirectoryTree(const QString& path)
{
    // Works depth first, because rmdir removes only an empty directory. It carries on after a
    // failure, removing what it can, and returns true only if everything went.
    QDir dir(path);
    bool removed = true;
    // QDir::System also lists broken links and special files, which would otherwise go unnoticed
    // and make rmdir fail.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        // A link is removed itself, never followed.
        if (entry.isDir() && !entry.isSymLink())
            removed = removeDirectoryTree(entry.absoluteFilePath()) && removed;
        else
            removed = QFile::remove(entry.absoluteFilePath()) && removed;
    }
    return dir.rmdir(dir.absolutePath()) && removed;
}

// ---------------------------------------------------------------- drags

QStringList VFolderTreeWidget::mimeTypes() const
{
    // The view accepts drags by this list and carriesOwnType tests against it, so a format added
    // here also needs a branch in dropMimeData.
    return {mimeType, multiMimeType, QStringLiteral("text/uri-list"), kFolderMove};
}

Qt::DropActions VFolderTreeWidget::supportedDropActions() const
{
    // The copy action has to be offered, because dropEvent turns a folder move into one and the
    // view refuses actions outside this set.
    return Qt::CopyAction | Qt::MoveAction;
}

QMimeData* VFolderTreeWidget::mimeData(const QList<QTreeWidgetItem*>& rows) const
{
    // Row addresses serve as identities only. The stream version must stay equal to the one in
    // moveFolders.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << qint64(reinterpret_cast<quintptr>(this)) << qint32(rows.size());
    for (QTreeWidgetItem* row : rows)
        out << qint64(reinterpret_cast<quintptr>(row));
    auto* data = new QMimeData;
    data->setData(kFolderMove, bytes);
    // Remembered so that moveFolders can tell this very object from other data that has the same
    // format.
    ownDragData = data;
    return data;
}

bool VFolderTreeWidget::carriesOwnType(const QMimeData* data) const
{
    for (const QString& type : mimeTypes())
        if (data && data->hasFormat(type))
            return true;
    return false;
}

void VFolderTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // dragMoveEvent makes the row under the pointer current, so the row from before the drag is
    // kept for dragLeaveEvent to restore.
    savedCurrent = currentItem();
    if (carriesOwnType(event->mimeData())) {
        QTreeWidget::dragEnterEvent(event);
        return;
    }
    // Ignored before the signal goes out, so a receiver handed the event can still accept it.
    event->ignore();
    emit dragEnter(event);
}

void VFolderTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // The row under the pointer becomes current and so shows where the drop would go. Over empty
    // space the event is refused, as a drop needs a target row.
    if (QTreeWidgetItem* row = itemAt(event->position().toPoint())) {
        setCurrentItem(row);
        event->accept();
    } else {
        event->ignore();
    }
}

void VFolderTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (savedCurrent)
        setCurrentItem(savedCurrent);
    savedCurrent = nullptr;
    event->accept();
}

void VFolderTreeWidget::dropEvent(QDropEvent* event)
{
    // A finished drop leaves the target current, so there is nothing to restore any more.
    savedCurrent = nullptr;
    if (!carriesOwnType(event->mimeData())) {
        event->ignore();
        emit drop(event);
        return;
    }
    // A folder move is done on disk by dropMimeData; the view's own row move (a move action
    // within the tree) would bypass it.
    if (event->mimeData()->hasFormat(kFolderMove))
        event->setDropAction(Qt::CopyAction);
    // With the copy action the base class passes the data on to dropMimeData along with the target
    // row.
    QTreeWidget::dropEvent(event);
}

bool VFolderTreeWidget::dropMimeData(QTreeWidgetItem* target, int, const QMimeData* data, Qt::DropAction)
{
    if (!target || !data)
        return false;
    // The tree's own formats are tested before the URL list, so data carrying both an entry and
    // its URL moves the entry instead of importing a file. The position among the target's
    // children plays no part.
    if (data->hasFormat(kFolderMove))
        return moveFolders(target, data);
    if (data->hasFormat(mimeType) || data->hasFormat(multiMimeType))
        return moveItems(target, data);
    if (data->hasFormat(QStringLiteral("text/uri-list")))
        return importUrls(folderOf(target), data);
    return false;
}

bool VFolderTreeWidget::moveFolders(QTreeWidgetItem* target, const QMimeData* data)
{
    VLibraryFolder* targetFolder = folderOf(target);
    QByteArray bytes = data->data(kFolderMove);
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_4_8);
    qint64 tree = 0;
    qint32 count = 0;
    in >> tree >> count;
    // Only what this tree dragged itself: the addresses are looked up among its own rows,
    // never used as pointers.
    if (data != ownDragData || tree != qint64(reinterpret_cast<quintptr>(this))) {
        qWarning("Can only move folders within the same process.");
        return false;
    }
    // Built from the rows that exist at the time of the drop, so a row deleted during the drag is
    // not found and the move is refused.
    QHash<qint64, QTreeWidgetItem*> known;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collectRows(topLevelItem(i), known);
    QList<QTreeWidgetItem*> rows;
    // Stops at the end of the data even if the count promises more rows. One unknown address, or a
    // row without a folder, refuses the whole drop.
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        qint64 address = 0;
        in >> address;
        QTreeWidgetItem* row = known.value(address);
        if (!row || !folderOf(row)) {
            qWarning("Can only move folders within the same process.");
            return false;
        }
        rows << row;
    }
    // Every source is checked before the first one moves, so a refusal here leaves the disk as it
    // was. A folder cannot go below itself: Wood may not move into Wood/Oak.
    for (QTreeWidgetItem* row : rows) {
        VLibraryFolder* source = folderOf(row);
        if (!targetFolder || source->contains(targetFolder) || source->readOnly) {
            qWarning("Cannot move parent to child.");
            return false;
        }
        qWarning().nospace() << "Moving folder " << source->path() << " to folder " << targetFolder->path();
    }
    // Each row follows as soon as its directory has moved. If the second of three fails, the first
    // stays moved on disk and in the tree, and the third is not tried.
    for (QTreeWidgetItem* row : rows) {
        VLibraryFolder* source = folderOf(row);
        const QString from = source->path();
        if (!VLibraryFolder::moveFolderTo(targetFolder, source)) {
            qWarning().nospace() << "Could not move " << from << " to " << targetFolder->path();
            return false;
        }
        if (QTreeWidgetItem* parentRow = row->parent()) {
            // addChild does not take a row that still has a parent, so it is detached first; its
            // child rows come along.
            parentRow->removeChild(row);
            target->addChild(row);
        }
        clearSelection();
        row->setSelected(true);
        scrollToItem(row);
    }
    return true;
}

bool VFolderTreeWidget::moveItems(QTreeWidgetItem* target, const QMimeData* data)
{
    QStringList keys;
    // The single format yields one text, taken as it stands. The other is a run of texts up to the
    // end of the data, each converted to native separators, so on Windows Wood/oak becomes
    // Wood\oak.
    const bool single = data->hasFormat(mimeType);
    QByteArray bytes = data->data(single ? mimeType : multiMimeType);
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_4_8);
    while (!in.atEnd()) {
        QString text;
        in >> text;
        // A text cut short is dropped, while the keys read before it are still used.
        if (in.status() != QDataStream::Ok)
            break;
        keys << (single ? text : QDir::toNativeSeparators(text));
        if (single)
            break;
    }
    // Nothing is moved here: the receivers of the signal get the target folder and the keys.
    emit moveItemsTo(folderOf(target), keys);
    clearSelection();
    target->setSelected(true);
    return true;
}

bool VFolderTreeWidget::importUrls(VLibraryFolder* folder, const QMimeData* data)
{
    if (!folder)
        return false;
    const DroppedFiles files = classify(data->urls());
    // The tree's kind decides which group of files is taken and the rest is passed over without a
    // message: a png dropped on an environment folder is not imported.
    if (kind == kMaterials) {
        if (!files.packages.isEmpty())
            library->importFiles(this, files.packages, folder, false, nullptr);
        if (!files.materials.isEmpty())
            library->importFiles(this, files.materials, folder, false, nullptr);
    } else if (kind == kEnvironments) {
        if (!files.hdrImages.isEmpty())
            library->importFiles(this, files.hdrImages, folder, false, nullptr);
    } else if (!files.images.isEmpty()) {
        library->importFiles(this, files.images, folder, false, nullptr);
    }
    if (kind == kMaterials)
        library->updateItems(folder->items(), false, false);
    // Runs for every kind, even when no dropped file matched, and the drop then counts as handled.
    library->scanFolder(folder);
    return true;
}
