#include "VFolderTreeWidget.h"

#include "VAbstractLibrary.h"
#include "VFolderItemDelegate.h"
#include "VLibraryFolder.h"
#include "VLibraryPageKind.h"

#include <QFontMetrics>

namespace
{

constexpr Qt::ItemFlags kWritableFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                                         Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags kReadOnlyFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

QTreeWidgetItem* findIn(QTreeWidgetItem* row, VLibraryFolder* folder)
{
    if (VFolderTreeWidget::folderOf(row) == folder)
        return row;
    for (int i = 0; i < row->childCount(); ++i)
        if (QTreeWidgetItem* found = findIn(row->child(i), folder))
            return found;
    return nullptr;
}

void expandUp(QTreeWidgetItem* row)
{
    for (; row; row = row->parent())
        row->setExpanded(true);
}

} // namespace

VFolderTreeWidget::VFolderTreeWidget(VAbstractLibrary* lib, const QString& single, const QString& multi,
                                     int libraryKind)
    : kind(libraryKind), library(lib), mimeType(single), multiMimeType(multi),
      readOnlyIcon(QStringLiteral(":ui/library/read_only_icon.png"))
{
    setHeaderHidden(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoExpandDelay(200);
    setItemDelegate(new VFolderItemDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setAutoScroll(true);
    connect(library, &VAbstractLibrary::rebuildFolder, this, &VFolderTreeWidget::rebuildFolder);
}

VLibraryFolder* VFolderTreeWidget::folderOf(const QTreeWidgetItem* row)
{
    return row ? static_cast<VLibraryFolder*>(row->data(0, FolderRole).value<void*>()) : nullptr;
}

void VFolderTreeWidget::buildTree(VLibraryFolder* select, VLibraryFolder* folder, QTreeWidgetItem* parentRow)
{
    const bool full = !folder && !parentRow;
    const QList<VLibraryFolder*> shown = folder ? folder->children() : library->folders();
    if (full)
        clear();
    VLibraryFolder* downloads = library->rootFolder();
    if (full && downloads) {
        auto* row = new QTreeWidgetItem(this, QStringList{tr("Downloads")});
        QFont italic = row->font(0);
        italic.setItalic(true);
        row->setFont(0, italic);
        row->setFlags(kReadOnlyFlags);
        row->setData(0, FolderRole, QVariant::fromValue<void*>(downloads));
        buildTree(select, downloads, row);
    }
    bool anyDownloads = false;
    for (const VLibraryFolder* f : shown)
        anyDownloads = anyDownloads || f->downloads;
    bool headingDone = false;
    for (VLibraryFolder* f : shown) {
        if (f == downloads)
            continue;
        // The texture supplier's folder is shown read-only.
        if (kind == kTextures && f->name() == QLatin1String("Welt-Form"))
            f->readOnly = true;
        QTreeWidgetItem* row = nullptr;
        if (parentRow) {
            for (int i = 0; i < parentRow->childCount() && !row; ++i)
                if (parentRow->child(i)->text(0) == f->name())
                    row = parentRow->child(i);
            if (!row)
                row = new QTreeWidgetItem(parentRow);
        } else {
            row = new QTreeWidgetItem(this);
        }
        fillRow(row, f);
        if (f == select) {
            row->setSelected(true);
            expandUp(row);
        }
        buildTree(select, f, row);
        if (!parentRow && !headingDone) {
            headingDone = true;
            if (shown.size() - (anyDownloads ? 1 : 0) > 1) {
                auto* heading = new QTreeWidgetItem(this);
                heading->setSizeHint(0, QSize(-1, QFontMetrics(font()).height() + 10));
                heading->setFlags(Qt::NoItemFlags);
                heading->setData(0, HeadingRole, 1);
            }
        }
    }
    if (full && !select) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            VLibraryFolder* f = folderOf(topLevelItem(i));
            if (f && !f->downloads) {
                topLevelItem(i)->setSelected(true);
                topLevelItem(i)->setExpanded(true);
                break;
            }
        }
    }
}

void VFolderTreeWidget::fillRow(QTreeWidgetItem* row, VLibraryFolder* folder)
{
    row->setText(0, folder->name());
    row->setData(0, FolderRole, QVariant::fromValue<void*>(folder));
    if (folder->readOnly) {
        row->setData(0, ReadOnlyIconRole, QVariant::fromValue<void*>(&readOnlyIcon));
        row->setFlags(kReadOnlyFlags);
    } else {
        row->setFlags(kWritableFlags);
    }
}

QTreeWidgetItem* VFolderTreeWidget::findFolderItem(VLibraryFolder* folder) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = findIn(topLevelItem(i), folder))
            return found;
    return nullptr;
}

void VFolderTreeWidget::selectFolder(VLibraryFolder* folder)
{
    if (QTreeWidgetItem* row = findFolderItem(folder))
        setCurrentItem(row);
}

void VFolderTreeWidget::selectFolderByPath(const QString& path)
{
    QTreeWidgetItem* found = nullptr;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const int count = found ? found->childCount() : topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* row = found ? found->child(i) : topLevelItem(i);
            if (row->text(0) == part) {
                found = row;
                break;
            }
        }
    }
    if (!found)
        return;
    clearSelection();
    found->setSelected(true);
    setCurrentItem(found);
    scrollToItem(found);
}

void VFolderTreeWidget::rebuildFolder(VLibraryFolder* folder)
{
    if (QTreeWidgetItem* row = findFolderItem(folder))
        buildTree(nullptr, folder, row);
}
